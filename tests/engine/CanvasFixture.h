// A canvas bound to a memory context, with direct pixel access for tests.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "engine/InkCanvas.h"

struct TestCanvas {
    CDC dc;
    CInkCanvas canvas;

    explicit TestCanvas(int width = 64, int height = 64)
    {
        dc.CreateCompatibleDC(nullptr);
        canvas.Attach(&dc, width, height);
    }

    // Every byte of the surface (padding included) set to value.
    void Fill(BYTE value)
    {
        std::memset(canvas.m_pBits, value, size_t(canvas.m_nStride) * size_t(canvas.m_nHeight));
    }

    const BYTE* Pixel(int x, int y) const
    {
        return canvas.m_pBits + size_t(y) * canvas.m_nStride + 3 * size_t(x);
    }

    // Blue, green, red of one pixel.
    std::array<BYTE, 3> Bgr(int x, int y) const
    {
        const BYTE* p = Pixel(x, y);
        return {p[0], p[1], p[2]};
    }

    std::vector<BYTE> Bytes() const
    {
        return std::vector<BYTE>(canvas.m_pBits, canvas.m_pBits + size_t(canvas.m_nStride) * canvas.m_nHeight);
    }

    int CountPixelsNot(BYTE value) const
    {
        int count = 0;
        for (int y = 0; y < canvas.m_nHeight; ++y)
            for (int x = 0; x < canvas.m_nWidth; ++x) {
                const BYTE* p = Pixel(x, y);
                count += p[0] != value || p[1] != value || p[2] != value;
            }
        return count;
    }

    // Turns the current tip into a single full cell, so a stamp of strength s
    // on white leaves exactly 255 - s in its one pixel: a stamp trace.
    void UseSingleCellTip()
    {
        CPenTip& tip = *canvas.m_pTip;
        std::memset(tip.m_pMask, 0, size_t(tip.m_nSize) * tip.m_nSize);
        tip.m_pMask[tip.m_nCenter * tip.m_nSize + tip.m_nCenter] = 255;
        tip.m_nReach = 0;
        tip.SetColor(0);
    }

    // Strength a single-cell stamp left at (x, y) on white.
    int StrengthAt(int x, int y) const { return 255 - Pixel(x, y)[0]; }
};
