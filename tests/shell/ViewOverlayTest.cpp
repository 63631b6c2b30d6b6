// The provisional ink of strokes in progress: it reaches the pointer after
// every move, leaves with the release, and never touches the surface.
#include <QPainter>

#include "ViewTestSupport.h"
#include "platform/SurfaceImage.h"

namespace {

using ViewOverlay = ViewTest;

// The committed ink alone, in the same RGB32 format as Painted, so that comparing the two images
// shows exactly what the overlay adds on screen.
QImage Expected(const CInkoraView& view)
{
    return SurfaceImage(view.m_canvas.m_hBitmap).convertToFormat(QImage::Format_RGB32);
}

QImage Painted(CInkoraView& view)
{
    QImage image(view.m_canvas.m_nWidth, view.m_canvas.m_nHeight, QImage::Format_RGB32);
    // A pixel OnDraw fails to cover stays magenta and so differs from the surface.
    image.fill(Qt::magenta);
    QPainter painter(&image);
    view.OnDraw(painter, QRegion(image.rect()));
    return image;
}

// COLORREF keeps red in its lowest byte and QRgb keeps blue there, so the channels are swapped:
// 0xFFFF00 becomes red 0, green 255, blue 255, which is cyan.
QRgb Rgb(COLORREF color)
{
    return qRgb(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

bool Near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

struct Point {
    int x, y;
};
// Both paths need the same number of points: the loops take their bound from kPathA but index
// both, and the releases use element 6 of each.
const Point kPathA[] = {{30, 40}, {70, 48}, {110, 60}, {150, 80}, {185, 95}, {220, 100}, {260, 120}};
const Point kPathB[] = {{40, 200}, {80, 190}, {120, 170}, {160, 160}, {200, 150}, {240, 145}, {280, 140}};

TEST_F(ViewOverlay, AfterEveryMoveTheOverlayEndsAtThePointer)
{
    for (UINT tool : {UINT(ID_PEN), UINT(ID_BRUSH), UINT(ID_HIGHLIGHTER), UINT(ID_WATERPEN)}) {
        SCOPED_TRACE(tool);
        view.OnCmdMsg(tool);
        view.PointerDown(0, kPathA[0].x, kPathA[0].y, 3);
        view.PointerDown(0, kPathB[0].x, kPathB[0].y, 8);
        for (size_t i = 1; i < std::size(kPathA); ++i) {
            // The contacts move in turn, so each tail is checked while the other stroke is also in
            // progress. The arrays decay to pointers in the pairs, which is why the bound comes
            // from kPathA.
            for (auto [id, path] : {std::pair{3u, kPathA}, std::pair{8u, kPathB}}) {
                view.PointerMove(MK_LBUTTON, path[i].x, path[i].y, id);
                const auto& tails = view.Overlay().Tails();
                // Must stop the test on failure, because at(id) below throws for a contact without
                // a tail.
                ASSERT_EQ(tails.count(id), 1u) << i;
                EXPECT_EQ(tails.at(id).to, QPointF(path[i].x, path[i].y));
                // It starts where the committed ink ends.
                const CSplineWindow& w = *view.m_canvas.m_windows.at(id);
                // Starting at the spline window's end point and ending at the pointer, the tail
                // spans just the gap the smoothing leaves open.
                EXPECT_EQ(tails.at(id).from, QPointF(w.m_endPoint.x, w.m_endPoint.y));
                EXPECT_EQ(tails.at(id).color, view.m_canvas.m_tips.at(id)->GetColor());
            }
            // Its area is asked to be repainted.
            for (const auto& [id, tail] : view.Overlay().Tails())
                EXPECT_TRUE(view.requested.contains(tail.to.toPoint()) || view.HasUnrequestedChanges());
        }
        view.PointerUp(0, kPathA[6].x, kPathA[6].y, 3);
        view.PointerUp(0, kPathB[6].x, kPathB[6].y, 8);
        view.OnEraseAll();
    }
}

TEST_F(ViewOverlay, ThePenShowsInkAtThePointerAtOnce)
{
    // The smoothed stroke trails the pointer; the screen must not.
    view.OnPen();
    // Three pixels to each side at ratio 1 and six at ratio 2, so the sample at x + 8 stays clear
    // of the ink in both.
    view.SetPenWidth(6);
    const QRgb cyan = Rgb(0xFFFF00);
    view.PointerDown(0, 40, 120, 0);
    for (int x = 70; x <= 250; x += 30) {
        view.PointerMove(MK_LBUTTON, x, 120, 0);
        const QImage surface = Expected(view);
        const QImage shown = Painted(view);
        // The samples sit inside the last 30-pixel step: for x = 70 they are at 69, just short of
        // the pointer, and at 55, halfway back to the press at 40.
        EXPECT_FALSE(Near(surface.pixel(x - 1, 120), cyan, 40)) << "no ink yet on the surface at " << x;
        EXPECT_TRUE(Near(shown.pixel(x - 1, 120), cyan, 40)) << "the pen's cyan at " << x;
        EXPECT_TRUE(Near(shown.pixel(x - 15, 120), cyan, 40)) << "and on the way to it";
        EXPECT_EQ(shown.pixel(x + 8, 120), surface.pixel(x + 8, 120)) << "nothing beyond the pointer";
    }
    view.PointerUp(0, 250, 120, 0);
}

TEST_F(ViewOverlay, AfterPenUpNoOverlayRemains)
{
    view.OnBrush();
    for (DWORD id : {0u, 5u}) {
        const int y = id ? 160 : 40;
        view.PointerDown(0, 30, y, id);
        for (int i = 1; i < 6; ++i)
            view.PointerMove(MK_LBUTTON, 30 + 40 * i, y + 7 * i, id);
    }
    // Makes sure both tails exist before the releases, otherwise finding none afterwards would
    // prove nothing.
    EXPECT_EQ(view.Overlay().Tails().size(), 2u);
    EXPECT_NE(Painted(view), Expected(view));
    ResetCounts();
    // Each release repeats its contact's last move: x is 30 + 40 * 5 = 230, and y is 40 + 35 = 75
    // or 160 + 35 = 195.
    view.PointerUp(0, 230, 75, 0);
    view.PointerUp(0, 230, 195, 5);
    EXPECT_TRUE(view.Overlay().IsEmpty());
    EXPECT_EQ(Painted(view), Expected(view));
    // The release asks to repaint where the tails were.
    EXPECT_TRUE(view.requested.contains(QPoint(229, 75)));
    EXPECT_TRUE(view.requested.contains(QPoint(229, 195)));
}

TEST_F(ViewOverlay, TheSurfaceIsTheSameWithAndWithoutIt)
{
    // Draws the same strokes with the overlay on or off and returns the surface. It is erased only
    // once at the start, so the result holds the ink of all three tools.
    auto draw = [this](bool overlay) {
        view.Overlay().SetEnabled(overlay);
        view.OnEraseAll();
        QImage printed;
        for (UINT tool : {UINT(ID_PEN), UINT(ID_BRUSH), UINT(ID_WATERPEN)}) {
            view.OnCmdMsg(tool);
            view.PointerDown(0, kPathA[0].x, kPathA[0].y, 1);
            view.PointerDown(0, kPathB[0].x, kPathB[0].y, 2);
            for (size_t i = 1; i < std::size(kPathA); ++i) {
                view.PointerMove(MK_LBUTTON, kPathA[i].x, kPathA[i].y, 1);
                view.PointerMove(MK_LBUTTON, kPathB[i].x, kPathB[i].y, 2);
                // The image is dropped on purpose: painting in mid-stroke is the moment when an
                // overlay could leave marks on the surface.
                Painted(view);
                QCoreApplication::processEvents();
            }
            // A print while the fingers are down shows the surface only.
            printed = QImage(view.m_canvas.m_nWidth, view.m_canvas.m_nHeight, QImage::Format_RGB32);
            QPainter painter(&printed);
            view.RenderTo(painter, printed.rect());
            // Finishes painting before the image is compared.
            painter.end();
            EXPECT_EQ(printed, Expected(view));
            // The release point is far from the path, but it is the same in both runs, so their
            // surfaces stay comparable.
            view.PointerUp(0, 0, 0, 1);
            view.PointerUp(0, 0, 0, 2);
        }
        return Snapshot();
    };
    const QByteArray with = draw(true);
    const QByteArray without = draw(false);
    EXPECT_EQ(with, without);
    view.Overlay().SetEnabled(true);
}

} // namespace
