// Writing a document's PDF with qpdf, built into the media module and
// loaded the first time a PDF is exported (see PdfWriter.h).

// Only qpdf's own smart pointers (std::shared_ptr) are used here.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "document/PdfWriter.h"

namespace {

QPDFObjectHandle ImageStream(QPDF& qpdf, int width, int height, const std::string& data, bool gray)
{
    QPDFObjectHandle image = QPDFObjectHandle::newStream(&qpdf);
    QPDFObjectHandle dict = image.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(height));
    dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(gray ? "/DeviceGray" : "/DeviceRGB"));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    image.replaceStreamData(data, QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
    return image;
}

QPDFObjectHandle InkImage(QPDF& qpdf, const PdfInkPicture& ink)
{
    QPDFObjectHandle image = ImageStream(qpdf, ink.width, ink.height, *ink.rgb, false);
    if (ink.alpha && !ink.alpha->empty())
        image.getDict().replaceKey("/SMask", ImageStream(qpdf, ink.width, ink.height, *ink.alpha, true));
    return image;
}

std::string Number(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", value);
    std::string s = text;
    // Trailing zeros say nothing.
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s == "-0" ? "0" : s;
}

// The matrix from the page as it is shown (origin bottom-left, its shown
// width and height) to its own space: its visible box, turned by /Rotate
// (degrees clockwise as it is shown).
std::string ShownToPageSpace(const QPDFObjectHandle::Rectangle& box, int rotate)
{
    const double w = box.urx - box.llx, h = box.ury - box.lly;
    double m[6] = {1, 0, 0, 1, box.llx, box.lly};
    switch (rotate) {
    case 90: m[0] = 0, m[1] = 1, m[2] = -1, m[3] = 0, m[4] = box.llx + w, m[5] = box.lly; break;
    case 180: m[0] = -1, m[1] = 0, m[2] = 0, m[3] = -1, m[4] = box.llx + w, m[5] = box.lly + h; break;
    case 270: m[0] = 0, m[1] = -1, m[2] = 1, m[3] = 0, m[4] = box.llx, m[5] = box.lly + h; break;
    default: break;
    }
    std::string out;
    for (double v : m)
        out += Number(v) + " ";
    return out + "cm\n";
}

QPDFObjectHandle::Rectangle VisibleBox(QPDFPageObjectHelper& page)
{
    QPDFObjectHandle box = page.getCropBox(false, false);
    QPDFObjectHandle::Rectangle r = box.isRectangle() ? box.getArrayAsRectangle() : QPDFObjectHandle::Rectangle(0, 0, 612, 792);
    // Corners in any order.
    return QPDFObjectHandle::Rectangle(std::min(r.llx, r.urx), std::min(r.lly, r.ury), std::max(r.llx, r.urx),
                                       std::max(r.lly, r.ury));
}

int PageRotation(QPDFPageObjectHelper& page)
{
    QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
    int degrees = rotate.isInteger() ? int(rotate.getIntValue() % 360) : 0;
    if (degrees < 0)
        degrees += 360;
    return degrees % 90 == 0 ? degrees : 0;
}

// A name for the ink among the page's pictures that none of them has.
std::string FreeName(QPDFObjectHandle xobjects)
{
    for (int n = 0;; ++n) {
        const std::string name = "/InkoraInk" + (n ? std::to_string(n) : std::string());
        if (!xobjects.isDictionary() || !xobjects.hasKey(name))
            return name;
    }
}

// Lays the ink over a page of the PDF: its contents kept whole (inside a
// saved graphics state, so nothing they set reaches the ink), then the ink
// over the whole visible page.
void LayInkOver(QPDF& qpdf, QPDFPageObjectHelper& page, const PdfInkPicture& ink)
{
    QPDFObjectHandle object = page.getObjectHandle();
    // The page's own resources, so that pages sharing them get no ink of ours.
    QPDFObjectHandle resources = object.getKey("/Resources");
    resources = resources.isDictionary() ? resources.shallowCopy() : QPDFObjectHandle::newDictionary();
    QPDFObjectHandle xobjects = resources.getKey("/XObject");
    xobjects = xobjects.isDictionary() ? xobjects.shallowCopy() : QPDFObjectHandle::newDictionary();
    const std::string name = FreeName(xobjects);
    xobjects.replaceKey(name, qpdf.makeIndirectObject(InkImage(qpdf, ink)));
    resources.replaceKey("/XObject", xobjects);
    object.replaceKey("/Resources", resources);

    const QPDFObjectHandle::Rectangle box = VisibleBox(page);
    const int rotate = PageRotation(page);
    const bool turned = rotate == 90 || rotate == 270;
    const double shownWidth = turned ? box.ury - box.lly : box.urx - box.llx;
    const double shownHeight = turned ? box.urx - box.llx : box.ury - box.lly;
    const std::string overlay = "\nQ\nq\n" + ShownToPageSpace(box, rotate) + Number(shownWidth) + " 0 0 " +
                                Number(shownHeight) + " 0 0 cm\n" + name + " Do\nQ\n";
    // A contents array of the page's own (one shared with another page
    // would take the ink there too).
    QPDFObjectHandle contents = object.getKey("/Contents");
    QPDFObjectHandle array = QPDFObjectHandle::newArray();
    array.appendItem(qpdf.makeIndirectObject(QPDFObjectHandle::newStream(&qpdf, "q\n")));
    if (contents.isStream())
        array.appendItem(contents);
    else if (contents.isArray())
        for (const QPDFObjectHandle& item : contents.getArrayAsVector())
            array.appendItem(item);
    array.appendItem(qpdf.makeIndirectObject(QPDFObjectHandle::newStream(&qpdf, overlay)));
    object.replaceKey("/Contents", array);
}

// A page of its own: the picture filling it.
QPDFObjectHandle PageOfItsOwn(QPDF& qpdf, const PdfInkPicture& ink)
{
    const double w = ink.pointsWidth, h = ink.pointsHeight;
    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey("/InkoraPage", qpdf.makeIndirectObject(InkImage(qpdf, ink)));
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", xobjects);
    QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox", QPDFObjectHandle::newFromRectangle(QPDFObjectHandle::Rectangle(0, 0, w, h)));
    page.replaceKey("/Resources", resources);
    const std::string content = "q\n" + Number(w) + " 0 0 " + Number(h) + " 0 0 cm\n/InkoraPage Do\nQ\n";
    page.replaceKey("/Contents", qpdf.makeIndirectObject(QPDFObjectHandle::newStream(&qpdf, content)));
    return qpdf.makeIndirectObject(page);
}

class CQpdfWriter final : public IPdfWriter {
public:
    bool Open(const QByteArray* original, QString* why)
    {
        return Guard(why, [&] {
            m_qpdf.setSuppressWarnings(true);
            if (original)
                m_qpdf.processMemoryFile("the document's PDF", original->constData(), size_t(original->size()));
            else
                m_qpdf.emptyPDF();
            m_tree = std::make_unique<QPDFPageDocumentHelper>(m_qpdf);
            m_tree->pushInheritedAttributesToPage();
            // The document's pages in their order take the PDF's place; a
            // PDF page shown twice is copied for its second showing.
            m_original = m_tree->getAllPages();
            for (QPDFPageObjectHelper& page : m_original)
                m_tree->removePage(page);
            m_used.assign(m_original.size(), false);
        });
    }
    int OriginalPageCount() const override { return int(m_original.size()); }
    bool AddOriginalPage(int n, const PdfInkPicture* ink, QString* why) override
    {
        if (n < 0 || size_t(n) >= m_original.size()) {
            *why = QStringLiteral("the PDF has no page %1").arg(n + 1);
            return false;
        }
        return Guard(why, [&] {
            QPDFPageObjectHelper shown = m_used[size_t(n)] ? m_original[size_t(n)].shallowCopyPage() : m_original[size_t(n)];
            m_used[size_t(n)] = true;
            if (ink)
                LayInkOver(m_qpdf, shown, *ink);
            m_tree->addPage(shown, false);
        });
    }
    bool AddPageOfItsOwn(const PdfInkPicture& ink, QString* why) override
    {
        return Guard(why, [&] { m_qpdf.addPage(PageOfItsOwn(m_qpdf, ink), false); });
    }
    bool Write(QByteArray* out, QString* why) override
    {
        return Guard(why, [&] {
            QPDFWriter writer(m_qpdf);
            writer.setOutputMemory();
            writer.setCompressStreams(true);
            writer.setDecodeLevel(qpdf_dl_none);   // the PDF's own streams as they were
            writer.setObjectStreamMode(qpdf_o_preserve);
            writer.write();
            const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
            *out = QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
        });
    }

private:
    // qpdf tells what it cannot do by throwing: told here as a reason.
    template <typename Work>
    static bool Guard(QString* why, Work work)
    {
        try {
            work();
            return true;
        } catch (const std::bad_alloc&) {
            *why = QStringLiteral("out of memory");
        } catch (const std::exception& e) {
            *why = QStringLiteral("the PDF's pages could not be copied: %1").arg(QString::fromLocal8Bit(e.what()));
        }
        return false;
    }

    QPDF m_qpdf;
    std::unique_ptr<QPDFPageDocumentHelper> m_tree;
    std::vector<QPDFPageObjectHelper> m_original;
    std::vector<bool> m_used;
};

} // namespace

extern "C" __attribute__((visibility("default"))) IPdfWriter* InkoraMediaOpenPdfWriter(const QByteArray* original,
                                                                                        QString* why)
{
    auto writer = std::make_unique<CQpdfWriter>();
    return writer->Open(original, why) ? writer.release() : nullptr;
}
