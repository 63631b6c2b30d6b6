// A PDF's pages in a window's drawing, the first shown and the others as
// their text, as opening a PDF puts them.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "document/Drawing.h"
#include "document/Pages.h"
#include "document/PdfSource.h"
#include "document/RecordText.h"

inline void OpenPdfPages(CDC& dc, CDrawing& drawing, CPages& pages, const std::shared_ptr<const CPdfSource>& pdf,
                         int viewWidth)
{
    std::vector<QByteArray> texts = PdfPageTexts(*pdf, viewWidth);
    ParsedRecord first;
    QString error;
    ASSERT_TRUE(ParseRecordScript(texts.front(), QStringLiteral("made.pdf"), &first, &error)) << error.toStdString();
    RenderPdfPictures(first.ops, first.pictures, pdf.get());
    drawing.Load(&dc, first.ops, first.hidden, first.pictures, ChangeOrigin::Open, first.notices, first.history);
    pages.Adopt(std::move(texts), 0, pdf);
}
