// Squares of the surface, marked or not: a drawing limit that follows what an
// edit changed (a few strokes across the canvas) far closer than their
// bounding rectangle, and the record of which squares an operation's stamps
// reached.
//
//   CClipTiles tiles;
//   tiles.Reset(canvas.m_nWidth, canvas.m_nHeight);
//   tiles.MarkPixels(RECT{40, 40, 90, 60});
//   canvas.SetClipTiles(tiles);   // stamps now change only marked squares
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/WinTypes.h"

class CClipTiles {
public:
    static constexpr int kShift = 4;
    static constexpr int kSize = 1 << kShift;   // pixels on a side

    // A square as one number (row above, column below), as the canvas notes
    // the squares its stamps reach; surfaces are at most 32767 pixels a side.
    static uint32_t Key(int64_t column, int64_t row) { return uint32_t(row) << 16 | uint32_t(column); }

    // No square marked, on a grid over a surface of width x height.
    void Reset(int width, int height)
    {
        m_columns = std::max(0, (width + kSize - 1) >> kShift);
        m_rows = std::max(0, (height + kSize - 1) >> kShift);
        m_width = width;
        m_height = height;
        m_marked.assign(size_t(m_columns) * size_t(m_rows), 0);
        m_bounds = RECT{0, 0, 0, 0};
    }

    void MarkKey(uint32_t key) { MarkTile(key & 0xFFFF, key >> 16); }

    // Every square that holds a pixel of rect (right and bottom exclusive).
    void MarkPixels(const RECT& rect)
    {
        const int64_t left = std::max<int64_t>(rect.left, 0), top = std::max<int64_t>(rect.top, 0);
        const int64_t right = std::min<int64_t>(rect.right, m_width), bottom = std::min<int64_t>(rect.bottom, m_height);
        if (left >= right || top >= bottom)
            return;
        for (int64_t row = top >> kShift; row <= (bottom - 1) >> kShift; ++row) {
            for (int64_t column = left >> kShift; column <= (right - 1) >> kShift; ++column)
                MarkTile(column, row);
        }
    }

    // Marked squares in all, and in the rows of squares above row.
    size_t Marked() const { return MarkedAbove(m_rows); }
    size_t MarkedAbove(int row) const
    {
        const size_t end = size_t(std::clamp(row, 0, m_rows)) * size_t(m_columns);
        return size_t(std::count(m_marked.begin(), m_marked.begin() + ptrdiff_t(end), uint8_t(1)));
    }
    int Rows() const { return m_rows; }

    // Only the marked squares of the rows of squares [top, bottom) stay marked.
    void KeepRows(int top, int bottom)
    {
        top = std::clamp(top, 0, m_rows);
        bottom = std::clamp(bottom, top, m_rows);
        const size_t columns = size_t(m_columns);
        std::fill(m_marked.begin(), m_marked.begin() + ptrdiff_t(size_t(top) * columns), uint8_t(0));
        std::fill(m_marked.begin() + ptrdiff_t(size_t(bottom) * columns), m_marked.end(), uint8_t(0));
        m_bounds = RECT{0, 0, 0, 0};
        for (int row = top; row < bottom; ++row) {
            for (int column = 0; column < m_columns; ++column) {
                if (m_marked[size_t(row) * columns + size_t(column)])
                    MarkTile(column, row);
            }
        }
    }

    // The pixels of the marked squares on the surface, as one rectangle.
    const RECT& Bounds() const { return m_bounds; }
    bool Empty() const { return m_bounds.right <= m_bounds.left; }

    // Calls part(x0, y0, x1, y1) for the pieces of the span [x0, x1] x [y0, y1]
    // (inclusive, on the surface) that lie in marked squares: one per run of
    // marked squares in each row of squares, top to bottom, left to right.
    template <class Part>
    void ForEachPart(int64_t x0, int64_t y0, int64_t x1, int64_t y1, Part&& part) const
    {
        x0 = std::max<int64_t>(x0, 0);
        y0 = std::max<int64_t>(y0, 0);
        x1 = std::min<int64_t>(x1, int64_t(m_columns) * kSize - 1);
        y1 = std::min<int64_t>(y1, int64_t(m_rows) * kSize - 1);
        if (x0 > x1 || y0 > y1)
            return;
        const int64_t lastColumn = x1 >> kShift;
        for (int64_t row = y0 >> kShift; row <= y1 >> kShift; ++row) {
            const uint8_t* marks = m_marked.data() + size_t(row) * size_t(m_columns);
            const int64_t top = std::max(y0, row << kShift), bottom = std::min(y1, ((row + 1) << kShift) - 1);
            for (int64_t column = x0 >> kShift; column <= lastColumn; ++column) {
                if (!marks[column])
                    continue;
                int64_t end = column;
                while (end < lastColumn && marks[end + 1])
                    ++end;
                part(std::max(x0, column << kShift), top, std::min(x1, ((end + 1) << kShift) - 1), bottom);
                column = end;
            }
        }
    }

    // Whether a marked square holds a pixel of [x0, x1] x [y0, y1] (inclusive).
    bool AnyMarked(int64_t x0, int64_t y0, int64_t x1, int64_t y1) const
    {
        x0 = std::max<int64_t>(x0, 0);
        y0 = std::max<int64_t>(y0, 0);
        x1 = std::min<int64_t>(x1, int64_t(m_columns) * kSize - 1);
        y1 = std::min<int64_t>(y1, int64_t(m_rows) * kSize - 1);
        if (x0 > x1 || y0 > y1)
            return false;
        for (int64_t row = y0 >> kShift; row <= y1 >> kShift; ++row) {
            const uint8_t* marks = m_marked.data() + size_t(row) * size_t(m_columns);
            for (int64_t column = x0 >> kShift; column <= x1 >> kShift; ++column) {
                if (marks[column])
                    return true;
            }
        }
        return false;
    }

    // Whether the square of a key (as Key makes them) is marked.
    bool KeyMarked(uint32_t key) const
    {
        const uint32_t column = key & 0xFFFF, row = key >> 16;
        return column < uint32_t(m_columns) && row < uint32_t(m_rows) && m_marked[size_t(row) * size_t(m_columns) + column];
    }

private:
    void MarkTile(int64_t column, int64_t row)
    {
        if (column < 0 || row < 0 || column >= m_columns || row >= m_rows)
            return;
        m_marked[size_t(row) * size_t(m_columns) + size_t(column)] = 1;
        const RECT tile{int(column << kShift), int(row << kShift), int(std::min<int64_t>((column + 1) << kShift, m_width)),
                        int(std::min<int64_t>((row + 1) << kShift, m_height))};
        if (Empty()) {
            m_bounds = tile;
            return;
        }
        m_bounds.left = std::min(m_bounds.left, tile.left);
        m_bounds.top = std::min(m_bounds.top, tile.top);
        m_bounds.right = std::max(m_bounds.right, tile.right);
        m_bounds.bottom = std::max(m_bounds.bottom, tile.bottom);
    }

    int m_columns = 0, m_rows = 0, m_width = 0, m_height = 0;
    std::vector<uint8_t> m_marked;
    RECT m_bounds{0, 0, 0, 0};
};
