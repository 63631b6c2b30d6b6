// Reading PDF pages with poppler-qt6, built into the media module and
// loaded the first time a PDF is opened (see PdfReader.h).
#include <poppler-qt6.h>

#include <mutex>

#include "document/PdfReader.h"

namespace {

class CPopplerReader final : public IPdfReader {
public:
    explicit CPopplerReader(std::unique_ptr<Poppler::Document> document) : m_document(std::move(document)) {}
    int PageCount() const override { return m_document->numPages(); }
    QSizeF PageSize(int index) const override
    {
        const std::unique_ptr<Poppler::Page> page = m_document->page(index);
        return page ? page->pageSizeF() : QSizeF();
    }
    QImage Render(int index, double xres, double yres, int width, int height) const override
    {
        const std::unique_ptr<Poppler::Page> page = m_document->page(index);
        return page ? page->renderToImage(xres, yres, 0, 0, width, height) : QImage();
    }

private:
    std::unique_ptr<Poppler::Document> m_document;
};

} // namespace

extern "C" __attribute__((visibility("default"))) IPdfReader* InkoraMediaOpenPdfReader(const QByteArray* bytes,
                                                                                        QString* why)
{
    // What the library finds wrong with a hostile file is told by the
    // caller, not on the console.
    static std::once_flag quiet;
    std::call_once(quiet, [] { Poppler::setDebugErrorFunction([](const QString&, const QVariant&) {}, QVariant()); });
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(*bytes);
    if (!document) {
        *why = QStringLiteral("the PDF is damaged or cut short");
        return nullptr;
    }
    if (document->isLocked()) {
        *why = QStringLiteral("the PDF is protected by a password");
        return nullptr;
    }
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    return new CPopplerReader(std::move(document));
}
