// The frame's Export PDF: every page of the document, each at its own size,
// a PDF's page kept as the PDF has it with the ink over it
// (document/PdfExport.h).
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>

#include "document/PdfExport.h"
#include "shell/InkoraApp.h"
#include "shell/InkoraDoc.h"
#include "shell/InkoraView.h"
#include "shell/MainFrm.h"

void CMainFrame::OnFileExportPdf()
{
    if (!m_pView || !m_pDoc)
        return;
    // A PDF named after the drawing, beside its file; never the name of the
    // PDF the drawing was opened from, which one Enter would replace.
    const QString from = m_pDoc->GetPathName();
    const QFileInfo named(from.isEmpty() ? m_pDoc->GetTitle() : from);
    const bool fromPdf = named.suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0;
    const QString base = named.completeBaseName() + (fromPdf ? QStringLiteral("-ink.pdf") : QStringLiteral(".pdf"));
    QString target = from.isEmpty() ? base : QFileInfo(from).dir().filePath(base);
    if (!AfxPromptPdfName(target) || target.isEmpty())
        return;
    if (QFileInfo(target).suffix().isEmpty())
        target += QStringLiteral(".pdf");
    const CPages& pages = m_pView->m_pages;
    std::vector<QByteArray> texts;
    texts.reserve(pages.Count());
    for (size_t i = 0; i < pages.Count(); ++i)
        texts.push_back(pages.PageScript(i));
    QProgressDialog progress(QCoreApplication::translate("PdfExport", "正在导出 PDF..."),
                             QCoreApplication::translate("PdfExport", "取消"), 0, int(texts.size()), this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    PdfExportOptions options;
    options.progress = [&](size_t done, size_t) {
        progress.setValue(int(done));   // lets the dialog paint and take Cancel
        return !progress.wasCanceled();
    };
    QString error;
    const bool written = ExportDocumentPdf(texts, pages.Pdf(), target, options, &error);
    progress.reset();
    if (!written && error != QLatin1String("cancelled"))
        AfxMessageBox(QCoreApplication::translate("PdfExport", "无法导出 PDF“%1”。\n%2")
                          .arg(QDir::toNativeSeparators(target), error));
}
