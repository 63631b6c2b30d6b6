// The line tool's rubber band and its press-drag-release, and the tip's
// footprint shown at a press: all on the screen only, never in the surface.
#include <QPainter>

#include "support/TimingLines.h"
#include "ViewTestSupport.h"
#include "document/RecordText.h"
#include "platform/SurfaceImage.h"

namespace {

class ViewLineAndPress : public ViewTest {
protected:
    // What the view paints, overlay included.
    QImage Painted()
    {
        QImage image(view.m_canvas.m_nWidth, view.m_canvas.m_nHeight, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        QPainter painter(&image);
        view.OnDraw(painter, QRegion(image.rect()));
        return image;
    }
    static QRgb Rgb(COLORREF color)
    {
        return qRgb(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
    }
    QByteArray Record() const { return WithoutTimingLines(RecordToScript(view.m_drawing.Record())); }
    // The record's lines after its first `from` bytes.
    QByteArray AddedSince(const QByteArray& before) const
    {
        const QByteArray now = Record();
        EXPECT_TRUE(now.startsWith(before));
        return now.mid(before.size());
    }
};

TEST_F(ViewLineAndPress, RubberBandFollowsTheHoveringMouseAndStaysOutOfTheSurface)
{
    view.OnLine();
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(60, 190));
    ASSERT_TRUE(view.m_bLinePending);
    const QByteArray surface = Snapshot();
    const QByteArray record = Record();

    QTest::mouseMove(&view, QPoint(300, 230));
    ASSERT_TRUE(view.Overlay().HasRubberBand());
    EXPECT_EQ(view.Overlay().RubberBand().from, QPointF(60, 190));
    EXPECT_EQ(view.Overlay().RubberBand().to, QPointF(300, 230));
    EXPECT_EQ(view.Overlay().RubberBand().color, COLORREF(0xFF0000));   // the line's blue
    EXPECT_EQ(view.Overlay().RubberBand().width, 4);
    // Shown half-way along, painted only: the surface and record are as they were.
    EXPECT_EQ(Painted().pixel(180, 210), Rgb(0xFF0000));
    EXPECT_FALSE(NearColor(Pixel(180, 210), 0xFF0000));
    EXPECT_EQ(Snapshot(), surface);
    EXPECT_EQ(Record(), record);
    // The repaint covered the band.
    EXPECT_TRUE(view.requested.contains(QPoint(180, 210)));

    // It follows the pointer; the old band's pixels are asked to repaint.
    ResetCounts();
    QTest::mouseMove(&view, QPoint(300, 150));
    EXPECT_EQ(view.Overlay().RubberBand().to, QPointF(300, 150));
    EXPECT_TRUE(view.requested.contains(QPoint(180, 210)));
    EXPECT_EQ(Painted().pixel(180, 210), Rgb(Pixel(180, 210)));

    // The second click draws the line in the surface, and the band goes.
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(300, 150));
    EXPECT_FALSE(view.m_bLinePending);
    EXPECT_FALSE(view.Overlay().HasRubberBand());
    EXPECT_TRUE(NearColor(Pixel(180, 170), 0xFF0000));
    EXPECT_EQ(Painted().pixel(180, 170), Rgb(Pixel(180, 170)));
    // A tool command drops a pending band too.
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(20, 220));
    QTest::mouseMove(&view, QPoint(120, 220));
    EXPECT_TRUE(view.Overlay().HasRubberBand());
    view.OnPen();
    EXPECT_FALSE(view.Overlay().HasRubberBand());
}

TEST_F(ViewLineAndPress, PressDragReleaseMakesTheLineTheTwoClicksMake)
{
    view.OnLine();
    const QByteArray start = Record();
    // Two clicks.
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(30, 40));
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(260, 180));
    const QByteArray byClicks = AddedSince(start);
    const QByteArray clicked = Snapshot();
    ASSERT_FALSE(byClicks.isEmpty());

    view.OnEraseAll();
    const QByteArray erased = Record();
    // Press, drag with the band shown, release.
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(30, 40));
    for (int i = 1; i <= 5; ++i) {
        QTest::mouseMove(&view, QPoint(30 + 46 * i, 40 + 28 * i));
        ASSERT_TRUE(view.Overlay().HasRubberBand());
        EXPECT_EQ(view.Overlay().RubberBand().to, QPointF(30 + 46 * i, 40 + 28 * i));
    }
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(260, 180));
    EXPECT_FALSE(view.m_bLinePending);
    EXPECT_FALSE(view.Overlay().HasRubberBand());
    EXPECT_EQ(AddedSince(erased).toStdString(), byClicks.toStdString());
    EXPECT_EQ(Snapshot(), clicked);

    // A press released where it was is a click: the line waits.
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(100, 200));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(101, 201));
    EXPECT_TRUE(view.m_bLinePending);
    // The second press ends it; its own release draws nothing more.
    const QByteArray beforeEnd = Record();
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(200, 100));
    QTest::mouseMove(&view, QPoint(220, 120));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(220, 120));
    EXPECT_FALSE(view.m_bLinePending);
    EXPECT_EQ(AddedSince(beforeEnd).count("line "), 1);
}

TEST_F(ViewLineAndPress, PressShowsTheFootprintAtOnceAndTheSurfaceStaysTheEngines)
{
    struct Case {
        const char* what;
        UINT command;
        COLORREF color;
    };
    const Case cases[] = {{"brush", ID_BRUSH, 0x000000}, {"brush in red at 15", 0, 0x0000FF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.command) {
            view.OnCmdMsg(c.command);
        } else {
            view.SetPenColor(c.color);
            view.SetPenWidth(15);
        }
        // A tap with the overlay switched off, then the same with it on.
        view.Overlay().SetEnabled(false);
        view.OnEraseAll();
        const QByteArray before = Snapshot();
        view.PointerDown(0, 220, 200, kMouseContact);
        const QByteArray pressedWithout = Snapshot();
        view.PointerUp(0, 220, 200, kMouseContact);
        const QByteArray tappedWithout = Snapshot();

        view.Overlay().SetEnabled(true);
        view.OnEraseAll();
        ASSERT_EQ(Snapshot(), before);
        ResetCounts();
        view.PointerDown(0, 220, 200, kMouseContact);
        // Shown in the same repaint as the press, of the pen's colour and width.
        ASSERT_EQ(view.Overlay().Tails().count(kMouseContact), 1u);
        const InkTail& footprint = view.Overlay().Tails().at(kMouseContact);
        EXPECT_EQ(footprint.from, QPointF(220, 200));
        EXPECT_EQ(footprint.width, view.m_canvas.m_nPenWidth);
        EXPECT_EQ(footprint.color, c.color);
        EXPECT_EQ(view.invalidates, 1);
        EXPECT_TRUE(view.requested.contains(QPoint(220, 200)));
        const QImage painted = Painted();
        EXPECT_EQ(painted.pixel(220, 200), Rgb(c.color));
        EXPECT_EQ(painted.pixel(220 + view.m_canvas.m_nPenWidth / 2 - 1 , 200), Rgb(c.color));
        EXPECT_EQ(painted.pixel(220 + view.m_canvas.m_nPenWidth / 2 + 2 , 200), Rgb(0xF0F0F0));
        // Byte for byte what the engine drew without it.
        EXPECT_EQ(Snapshot(), pressedWithout);
        ResetCounts();
        view.PointerUp(0, 220, 200, kMouseContact);
        EXPECT_TRUE(view.Overlay().IsEmpty());
        EXPECT_TRUE(view.requested.contains(QPoint(220, 200)));
        EXPECT_EQ(Snapshot(), tappedWithout);
        EXPECT_EQ(Painted().pixel(220, 200), Rgb(Pixel(220, 200)));
    }
}

TEST_F(ViewLineAndPress, PensThatStampAtThePressShowTheirOwnInk)
{
    // The pen, highlighter and water pen lay their tip at the press
    // themselves: that is what shows, with no overlay beside it.
    for (UINT command : {UINT(ID_PEN), UINT(ID_HIGHLIGHTER), UINT(ID_WATERPEN)}) {
        SCOPED_TRACE(command);
        view.OnCmdMsg(command);
        view.OnEraseAll();
        ResetCounts();
        view.PointerDown(0, 200, 210, kMouseContact);
        EXPECT_NE(Pixel(200, 210), COLORREF(0xF0F0F0));
        EXPECT_TRUE(view.Overlay().IsEmpty());
        EXPECT_TRUE(view.requested.contains(QPoint(200, 210)));
        EXPECT_EQ(Painted().pixel(200, 210), Rgb(Pixel(200, 210)));
        view.PointerUp(0, 200, 210, kMouseContact);
    }
}

} // namespace
