// A board member without a window: a drawing built from the board's stream
// in stream order (its own entries included, as they come back), through
// the same CBoardDrawing a window's board goes through. Tests and benchmarks
// run several in one process; inkora-board is one that only watches.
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
#include <optional>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board/BoardClient.h"
#include "board/BoardDrawing.h"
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
void StartBoardDrawing(CDrawing& drawing, CDC* pDC, int width, int height, COLORREF background = kBoardBackground);
// A board's picture starts blank: no notice text where a clear draws one.
void UseBoardBanner(CInkCanvas& canvas);

// How a member without a window takes part: tests and benchmarks send entries
// of their own (drawn as they come back) and write snapshots when they ask;
// a member that only watches (inkora-board) reads and never writes, and so
// keeps no entries for a snapshot (Applied() stays empty).
enum class HeadlessRole {
    Member,
    Watcher,
};

class CHeadlessBoard : private CBoardDrawingHost {
public:
    CHeadlessBoard(BoardAddress address, int width, int height, BoardClientOptions options = {},
                   HeadlessRole role = HeadlessRole::Member);
    CHeadlessBoard(const CHeadlessBoard&) = delete;
    CHeadlessBoard& operator=(const CHeadlessBoard&) = delete;
    ~CHeadlessBoard() override;

    void Start() { m_board.Start(); }
    void Stop() { m_board.Stop(); }
    // Drawn once it comes back from the stream, as everyone's is.
    uint64_t Send(std::vector<BoardOp> ops) { return m_board.SendUndrawn(std::move(ops)); }

    // Draws every event read so far; returns the entries drawn.
    size_t Pump() { return m_board.Pump(); }
    using DrawnTimes = CBoardDrawing::DrawnTimes;
    // Called by Pump for every entry drawn, before it is kept.
    void SetDrawnHook(std::function<void(const BoardEvent&, const DrawnTimes&)> hook)
    {
        m_board.SetDrawnHook(std::move(hook));
    }
    // Hands everything drawn so far to the client as the board's snapshot.
    void WriteSnapshot() { m_board.WriteSnapshot(); }
    // Writes the snapshot when the policy says it is time; true if it did.
    bool MaybeWriteSnapshot(CSnapshotTimer::Clock::time_point now) { return m_board.MaybeWriteSnapshot(now); }
    void SetSnapshotPolicy(SnapshotPolicy policy) { m_board.SetSnapshotPolicy(policy); }
    // Told (on the thread of Pump) when the client's state or refusal changed.
    void SetStateHook(std::function<void()> hook) { m_stateHook = std::move(hook); }
    // Whether everything the reader had read when it found the board's end
    // is drawn.
    bool DrawnToEnd() const { return m_board.DrawnToEnd(); }
    // Pump has more to draw at once (a slice ran out).
    bool PumpWanted() const { return m_bPumpWanted; }

    CBoardClient& Client() { return m_board.Client(); }
    const CBoardClient& Client() const { return m_board.Client(); }
    CInkCanvas& Canvas() { return m_drawing.Canvas(); }
    const CInkRecord& Record() const { return m_drawing.Record(); }
    CDrawing& Drawing() { return m_drawing; }
    const BYTE* Bits() const { return m_drawing.Canvas().m_pBits; }
    size_t SurfaceBytes() const
    {
        return size_t(m_drawing.Canvas().m_nStride) * size_t(m_drawing.Canvas().m_nHeight);
    }
    // The newest entries drawn (all of them, up to kAppliedUnpacked at least).
    const std::vector<StreamEntry>& Applied() const { return m_board.History().Newest(); }
    // Every entry the picture is made of, packed ones included.
    size_t AppliedCount() const { return m_board.History().Count(); }
    size_t PackedBytes() const { return m_board.History().PackedBytes(); }
    bool SnapshotsGivenUp() const { return m_board.History().GivenUp(); }
    std::string LastAppliedId() const { return m_board.History().LastId(); }
    size_t Refused() const { return m_board.Refused(); }
    size_t Resets() const { return m_board.Resets(); }

private:
    // A new picture: the state every member starts the board's from.
    void RestartDrawing(COLORREF background) override;
    void ShowChanges() override {}
    // Nothing waits for input here: what is drawn is sent at once, and the
    // rest of a flood at the next Pump.
    void FlushSoon() override { m_board.Flush(); }
    void PumpSoon() override { m_bPumpWanted = true; }
    void StateChanged() override;

    CDC m_dc;   // before the drawing, which is bound to it
    CDrawing m_drawing;
    int m_nWidth;
    int m_nHeight;
    std::function<void()> m_stateHook;
    bool m_bPumpWanted = false;
    CBoardDrawing m_board;   // last: it draws into everything above
};
