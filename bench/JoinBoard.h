// The board that joins are timed on, shared by the benchmarks that join it:
// 2,000 strokes of 30 samples, every pen, width and colour among them, spread
// over 1920 x 1080.
//
//   if (!inkbench::WriteJoinBoard(address)) ...   // then join `address` and time it
#pragma once

#include <chrono>
#include <thread>
#include <vector>

#include "board/BoardClient.h"

namespace inkbench {

constexpr int kJoinStrokes = 2000;
constexpr int kJoinSamples = 30;

inline std::vector<BoardOp> JoinStroke(int s)
{
    std::vector<BoardOp> ops{PenTypeOp(2 + s % 4), WidthOp(1 + s % 20), ColorOp(uint32_t(s * 2654435761u) & 0xFFFFFF)};
    const int x = (s * 97) % 1800, y = (s * 31) % 1000;
    ops.push_back(StrokeOp(OpKind::Down, x, y, 0));
    for (int i = 1; i < kJoinSamples; ++i)
        ops.push_back(StrokeOp(OpKind::Move, x + 4 * i, y + (i * i) % 50, 0));
    ops.push_back(StrokeOp(OpKind::Up, 0, 0, 0));
    return ops;
}

// Sends every stroke to the board; false unless all are stored within 60 s.
inline bool WriteJoinBoard(const BoardAddress& board)
{
    CBoardClient writer(board);
    writer.Start();
    for (int s = 0; s < kJoinStrokes; ++s)
        writer.Send(JoinStroke(s));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (writer.Pending() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool stored = writer.Pending() == 0;
    writer.Stop();
    return stored;
}

} // namespace inkbench
