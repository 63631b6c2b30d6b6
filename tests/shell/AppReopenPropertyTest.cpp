// Long random sessions in the window, saved at many points and opened again
// the way a user opens a file from the command line, in a fresh window whose
// frame is sized again after showing: at every depth of the history, undoing
// to the start and redoing to the end, the reopened drawing shows what the
// drawing it was saved from shows.
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QImage>

#include <random>

#include "AppFixture.h"
#include "document/RecordTestSupport.h"
#include "document/RecordText.h"

namespace {

using recordtest::BasicRandomDrawer;

// What the canvas shows, as a short fingerprint, with its size.
std::string Fingerprint(const CInkCanvas& canvas)
{
    const QByteArray bytes(reinterpret_cast<const char*>(canvas.m_pBits),
                           qsizetype(size_t(canvas.m_nStride) * size_t(canvas.m_nHeight)));
    return std::to_string(canvas.m_nWidth) + "x" + std::to_string(canvas.m_nHeight) + " " +
           QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().toStdString();
}

// The surfaces along the whole history: undone to the start, redone to the
// end, and undone again to where it was (so the drawing goes on unchanged).
struct History {
    std::vector<std::string> back, forward;
    size_t redoable = 0;
};

History WalkHistory(CDrawing& drawing)
{
    History history;
    while (drawing.CanRedo()) {
        drawing.Redo();
        ++history.redoable;
    }
    for (size_t i = 0; i < history.redoable; ++i)
        drawing.Undo();
    history.back.push_back(Fingerprint(drawing.Canvas()));
    while (drawing.Undo())
        history.back.push_back(Fingerprint(drawing.Canvas()));
    while (drawing.Redo())
        history.forward.push_back(Fingerprint(drawing.Canvas()));
    for (size_t i = 0; i < history.redoable; ++i)
        drawing.Undo();
    return history;
}

QImage PictureFor(std::mt19937& rng, QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    const int a = int(rng() % 7) + 1, b = int(rng() % 5) + 1;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y, qRgb((x * a) % 256, (y * b) % 256, (x + y) % 256));
    return picture;
}

class AppReopenPropertyTest : public AppFixture, public ::testing::WithParamInterface<unsigned> {
protected:
    void ResizeAfterShowing()
    {
        m_frame->showNormal();
        QCoreApplication::processEvents();
        m_frame->resize(640, 480);
        QCoreApplication::processEvents();
        m_frame->showMaximized();
        QCoreApplication::processEvents();
    }
};

TEST_P(AppReopenPropertyTest, EveryDepthOfTheHistorySurvivesSaveAndReopen)
{
    const unsigned seed = GetParam();
    std::mt19937 rng(seed);
    // Chains of a new drawing, saved and reopened, drawn on, saved and
    // reopened again (the history stays short enough to walk at every depth).
    constexpr int kChains = 2, kRoundsPerChain = 2, kStepsPerRound = 90;
    for (int round = 0; round < kChains * kRoundsPerChain; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        if (round > 0 && round % kRoundsPerChain == 0)
            StartApp({});
        CDrawing& drawing = m_view->m_drawing;
        const int width = m_view->m_canvas.m_nWidth, height = m_view->m_canvas.m_nHeight;
        BasicRandomDrawer<CDrawing> drawer(drawing, seed * 100 + unsigned(round), width, height);
        drawer.EnableEdits();   // ink moved, scaled, recoloured, deleted, duplicated and pasted
        for (int step = 0; step < kStepsPerRound; ++step) {
            const unsigned pick = rng() % 100;
            if (pick < 2) {
                // A picture opened into the drawing's background, sometimes larger than it.
                const QSize size(int(rng() % unsigned(width + 200)) + 10, int(rng() % unsigned(height / 2)) + 10);
                RecordPicture picture;
                ASSERT_TRUE(m_view->HoldCanvasSize(size));
                ASSERT_TRUE(RecordPictureFromImage(PictureFor(rng, size), &picture));
                drawing.Picture(std::move(picture), ChangeOrigin::Local);
            } else if (pick < 4) {
                // The canvas grows as the window makes it grow.
                ASSERT_TRUE(m_view->HoldCanvasSize(QSize(m_view->m_canvas.m_nWidth + int(rng() % 40),
                                                         m_view->m_canvas.m_nHeight + int(rng() % 40))));
            } else {
                drawer.Step();
            }
        }
        drawer.Finish();

        const QString path = Path(round % 2 ? QStringLiteral("session.ink") : QStringLiteral("session.png"));
        ASSERT_TRUE(m_doc->DoSave(path));
        const History saved = WalkHistory(drawing);
        const std::string shown = Fingerprint(m_view->m_canvas);

        StartApp({path});
        ResizeAfterShowing();
        ASSERT_TRUE(m_boxes.empty()) << Str(m_boxes.front());
        ASSERT_EQ(Fingerprint(m_view->m_canvas), shown);
        const History reopened = WalkHistory(m_view->m_drawing);
        EXPECT_EQ(reopened.redoable, saved.redoable);
        ASSERT_EQ(reopened.back.size(), saved.back.size());
        for (size_t depth = 0; depth < saved.back.size(); ++depth)
            ASSERT_EQ(reopened.back[depth], saved.back[depth]) << "undo depth " << depth;
        ASSERT_EQ(reopened.forward.size(), saved.forward.size());
        for (size_t depth = 0; depth < saved.forward.size(); ++depth)
            ASSERT_EQ(reopened.forward[depth], saved.forward[depth]) << "redo step " << depth;
        ASSERT_EQ(Fingerprint(m_view->m_canvas), shown);
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, AppReopenPropertyTest, ::testing::Values(1u, 2u, 3u, 4u, 5u));

} // namespace
