// A shown view with a canvas, a clock the test sets, and a record of the
// repaint requests it makes.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <QByteArray>
#include <QRegion>
#include <QTest>

#include "shell/InkoraView.h"

// Exposes the view's protected parts and counts its repaint requests.
class ProbeView : public CInkoraView {
public:
    int invalidates = 0;        // calls of Invalidate: one per repaint request
    QRegion requested;          // surface pixels a repaint was scheduled for
    bool bindTouch = false;     // run the real touch binding at initial updates

protected:
    // Mouse mode, whatever touch screens earlier tests registered: the touch
    // binding has tests of its own, which set bindTouch before the first
    // initial update.
    void RunTouchSetup() override
    {
        if (bindTouch)
            CInkoraView::RunTouchSetup();
    }

    void Invalidate() override
    {
        ++invalidates;
        CInkoraView::Invalidate();
    }
    void RequestRepaint(const QRegion& surfacePixels) override
    {
        requested += surfacePixels;
        CInkoraView::RequestRepaint(surfacePixels);
    }
};

class ViewTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;

    void SetUp() override
    {
        CRepaintThrottle::SetClockSource([this] { return now; });
        view.Throttle().SetLastAsk(0);
        view.resize(kWidth, kHeight);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.OnInitialUpdate();
        QCoreApplication::processEvents();   // the first paints
        ResetCounts();
    }
    void TearDown() override { CRepaintThrottle::SetClockSource(nullptr); }

    void ResetCounts()
    {
        view.invalidates = 0;
        view.requested = QRegion();
    }

    // The surface's bytes (blue, green, red rows).
    QByteArray Snapshot() const
    {
        const CInkCanvas& c = view.m_canvas;
        return QByteArray(reinterpret_cast<const char*>(c.m_pBits), qsizetype(c.m_nStride) * c.m_nHeight);
    }
    // A surface pixel as 0x00BBGGRR.
    COLORREF Pixel(int x, int y) const
    {
        const CInkCanvas& c = view.m_canvas;
        const BYTE* p = c.m_pBits + size_t(y) * c.m_nStride + 3 * size_t(x);
        return RGB(p[2], p[1], p[0]);
    }
    // Ink blends through 8-bit tables, so a fully covered pixel can be a
    // step or two off the pen colour.
    static bool NearColor(COLORREF a, COLORREF b, int tolerance = 3)
    {
        for (int shift = 0; shift < 24; shift += 8) {
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
                return false;
        }
        return true;
    }
    // Surface pixels that differ between two snapshots.
    QRegion Changed(const QByteArray& before, const QByteArray& after) const
    {
        const CInkCanvas& c = view.m_canvas;
        QRegion region;
        for (int y = 0; y < c.m_nHeight; ++y) {
            int runStart = -1;
            for (int x = 0; x <= c.m_nWidth; ++x) {
                const qsizetype at = qsizetype(y) * c.m_nStride + 3 * x;
                const bool differs = x < c.m_nWidth && std::memcmp(before.constData() + at, after.constData() + at, 3) != 0;
                if (differs && runStart < 0)
                    runStart = x;
                if (!differs && runStart >= 0) {
                    region += QRect(runStart, y, x - runStart, 1);
                    runStart = -1;
                }
            }
        }
        return region;
    }
    int CountChanged(const QByteArray& before, const QByteArray& after) const
    {
        int n = 0;
        for (const QRect& rect : Changed(before, after))
            n += rect.width() * rect.height();
        return n;
    }

    int64_t now = 5000000;   // microseconds
    ProbeView view;
};
