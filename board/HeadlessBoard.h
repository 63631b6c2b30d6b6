// A board member without a window: a client and a canvas built from the
// board's stream in stream order (its own entries included, as they come
// back). Tests and benchmarks run several in one process.
//
//   CHeadlessBoard member(address, 640, 480);
//   member.Start();
//   member.Send({StrokeOp(BoardOpKind::Down, 10, 10, 0)});
//   member.Pump();            // draws what has been read
//   member.Bits();            // the surface
//
// A window's canvas also shows its own ink before the round trip; putting
// that right where the stream ordered strokes differently re-renders a
// region in stream order, which needs the document's record of operations.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/BoardClient.h"
#include "board/BoardInk.h"
#include "board/SnapshotPolicy.h"
#include "engine/InkCanvas.h"
#include "platform/DeviceContext.h"

constexpr uint32_t kBoardBackground = 0xF0F0F0;

class CHeadlessBoard {
public:
    CHeadlessBoard(BoardAddress address, int width, int height, BoardClientOptions options = {});
    CHeadlessBoard(const CHeadlessBoard&) = delete;
    CHeadlessBoard& operator=(const CHeadlessBoard&) = delete;

    void Start() { m_client.Start(); }
    void Stop() { m_client.Stop(); }
    uint64_t Send(std::vector<BoardOp> ops)
    {
        m_snapshotTimer.Activity(CSnapshotTimer::Clock::now(), 0);
        return m_client.Send(std::move(ops));
    }

    // Draws every event read so far; returns the entries drawn.
    size_t Pump();
    // Hands everything drawn so far to the client as the board's snapshot.
    void WriteSnapshot();
    // Writes the snapshot when the policy says it is time; true if it did.
    bool MaybeWriteSnapshot(CSnapshotTimer::Clock::time_point now);
    void SetSnapshotPolicy(SnapshotPolicy policy) { m_snapshotTimer = CSnapshotTimer(policy, m_client.ClientId()); }

    CBoardClient& Client() { return m_client; }
    CInkCanvas& Canvas() { return *m_pCanvas; }
    const BYTE* Bits() const { return m_pCanvas->m_pBits; }
    size_t SurfaceBytes() const { return size_t(m_pCanvas->m_nStride) * size_t(m_pCanvas->m_nHeight); }
    const std::vector<StreamEntry>& Applied() const { return m_applied; }
    std::string LastAppliedId() const { return m_applied.empty() ? std::string() : m_applied.back().id; }
    size_t Refused() const { return m_nRefused; }
    size_t Resets() const { return m_nResets; }

private:
    // A fresh canvas: the state every member starts the picture from.
    void NewCanvas();

    CBoardClient m_client;
    CDC m_dc;   // before the canvas, which is bound to it
    std::unique_ptr<CInkCanvas> m_pCanvas;
    std::unique_ptr<CBoardInk> m_pInk;
    std::vector<StreamEntry> m_applied;   // what the picture is made of
    CSnapshotTimer m_snapshotTimer;
    StreamId m_snapshotId;                // what the latest snapshot read covers
    size_t m_nRefused = 0;
    size_t m_nResets = 0;
    int m_nWidth;
    int m_nHeight;
};
