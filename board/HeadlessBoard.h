// A board member without a window: a client and a canvas built from the
// board's stream in stream order (its own entries included, as they come
// back). Tests and benchmarks run several in one process.
//
//   CHeadlessBoard member(address, 640, 480);
//   member.Start();
//   member.Send({StrokeOp(OpKind::Down, 10, 10, 0)});
//   member.Pump();            // draws what has been read
//   member.Bits();            // the surface
//
// The picture is drawn through a record of operations, as a window's is, so
// the stroke eraser and undo work as they do there and the two surfaces agree.
// The entries the picture is made of are kept for the next snapshot.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board/BoardClient.h"
#include "board/BoardHistory.h"
#include "board/BoardInk.h"
#include "board/SnapshotPolicy.h"
#include "document/Drawing.h"
#include "engine/InkCanvas.h"
#include "platform/DeviceContext.h"

constexpr uint32_t kBoardBackground = 0xF0F0F0;
// Bytes of pixel copies a member's record may keep for its edits.
constexpr size_t kHeadlessHistoryBudget = size_t(24) << 20;

// How every member's drawing of a board begins: a canvas of this size, the
// board's background, cleared.
void StartBoardDrawing(CDrawing& drawing, CDC* pDC, int width, int height);
// A board's picture starts blank: no notice text where a clear draws one.
void UseBoardBanner(CInkCanvas& canvas);

class CHeadlessBoard {
public:
    CHeadlessBoard(BoardAddress address, int width, int height, BoardClientOptions options = {});
    CHeadlessBoard(const CHeadlessBoard&) = delete;
    CHeadlessBoard& operator=(const CHeadlessBoard&) = delete;

    void Start() { m_client.Start(); }
    void Stop() { m_client.Stop(); }
    uint64_t Send(std::vector<BoardOp> ops)
    {
        m_history.Activity(CSnapshotTimer::Clock::now());
        return m_client.Send(std::move(ops));
    }

    // Draws every event read so far; returns the entries drawn.
    size_t Pump();
    // Where a drawn entry's time went after the reader queued it (steady
    // clock): Pump took it from the client, began drawing it, and was done.
    struct DrawnTimes {
        std::chrono::steady_clock::time_point taken;
        std::chrono::steady_clock::time_point began;
        std::chrono::steady_clock::time_point ended;
    };
    // Called by Pump for every entry drawn, before it is kept.
    void SetDrawnHook(std::function<void(const BoardEvent&, const DrawnTimes&)> hook) { m_drawnHook = std::move(hook); }
    // Hands everything drawn so far to the client as the board's snapshot.
    void WriteSnapshot() { m_history.Write(m_client); }
    // Writes the snapshot when the policy says it is time; true if it did.
    bool MaybeWriteSnapshot(CSnapshotTimer::Clock::time_point now) { return m_history.MaybeWrite(m_client, now); }
    void SetSnapshotPolicy(SnapshotPolicy policy) { m_history.SetPolicy(policy, m_client.ClientId()); }

    CBoardClient& Client() { return m_client; }
    CInkCanvas& Canvas() { return m_pDrawing->Canvas(); }
    const CInkRecord& Record() const { return m_pDrawing->Record(); }
    CDrawing& Drawing() { return *m_pDrawing; }
    const BYTE* Bits() const { return m_pDrawing->Canvas().m_pBits; }
    size_t SurfaceBytes() const
    {
        return size_t(m_pDrawing->Canvas().m_nStride) * size_t(m_pDrawing->Canvas().m_nHeight);
    }
    // The newest entries drawn (all of them, up to kAppliedUnpacked at least).
    const std::vector<StreamEntry>& Applied() const { return m_history.Newest(); }
    // Every entry the picture is made of, packed ones included.
    size_t AppliedCount() const { return m_history.Count(); }
    size_t PackedBytes() const { return m_history.PackedBytes(); }
    bool SnapshotsGivenUp() const { return m_history.GivenUp(); }
    std::string LastAppliedId() const { return m_history.LastId(); }
    size_t Refused() const { return m_nRefused; }
    size_t Resets() const { return m_nResets; }

private:
    // A fresh canvas: the state every member starts the picture from.
    void NewCanvas();

    CBoardClient m_client;
    CDC m_dc;   // before the canvas, which is bound to it
    std::unique_ptr<CDrawing> m_pDrawing;
    std::unique_ptr<CBoardInk> m_pInk;
    CBoardHistory m_history;
    std::function<void(const BoardEvent&, const DrawnTimes&)> m_drawnHook;
    size_t m_nRefused = 0;
    size_t m_nResets = 0;
    int m_nWidth;
    int m_nHeight;
};
