// A drawing shared through a board: what this machine's contacts do goes to
// the board's stream as it reaches the drawing (so it shows at once, with no
// round trip), and other machines' entries are drawn through the same
// drawing as extra contacts with their own pens.
//
//   CBoardDrawing board(drawing, host, address);
//   board.Client().SetNotify([&] { /* worker thread: have Pump run soon */ });
//   board.Start();            // the host starts the picture over as the board's
//   board.Pump();             // whenever woken, and now and then
//
// Once everything is quiet (no contact of this machine down, every entry of
// ours back from the server), the surface is what a replay of the stream in
// stream order gives. Where the server put another machine's entry before
// ours that we had drawn first, only the area those entries touch is drawn
// again, in stream order, from the record's nearest pixel copy (Settle).
// At quiet moments the board's snapshot is written as a member without a
// window does, so a board of windows alone stays short to join.
//
// Everything here runs on one thread, the one the host runs Pump and Flush
// on; only the client's notify comes from its worker threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "board/BoardClient.h"
#include "board/BoardHistory.h"
#include "board/BoardInk.h"
#include "document/Drawing.h"

// What only the window showing the board can do.
class CBoardDrawingHost {
public:
    virtual ~CBoardDrawingHost() = default;
    // Starts the picture over: a new drawing of the window's size with this
    // background and the window's pen settings.
    virtual void RestartDrawing(COLORREF background) = 0;
    // Shows what the board's entries drew and what replays of the record put back.
    virtual void ShowChanges() = 0;
    // Have Flush (FlushSoon) or Pump (PumpSoon) run soon, after the input
    // waiting now: operations of one input event go out as one entry, and a
    // flood of entries is drawn in slices.
    virtual void FlushSoon() = 0;
    virtual void PumpSoon() = 0;
    // The client's state or its refusal changed.
    virtual void StateChanged() = 0;
};

// How a member takes part besides drawing the board.
struct BoardMemberRole {
    // Draws input of its own through the drawing and sends it, with its pen
    // (a window). Without, nothing of the drawing's goes to the board.
    bool input = true;
    // Writes the board's snapshot at quiet moments, by itself.
    bool snapshots = true;
    // Keeps the entries the picture is made of, for the snapshots it writes
    // (up to the largest snapshot): a member that writes none needs not.
    bool keepEntries = true;
};

class CBoardDrawing : private CDrawingListener {
public:
    CBoardDrawing(CDrawing& drawing, CBoardDrawingHost& host, BoardAddress address, BoardClientOptions options = {},
                  BoardMemberRole role = {});
    ~CBoardDrawing() override;
    CBoardDrawing(const CBoardDrawing&) = delete;
    CBoardDrawing& operator=(const CBoardDrawing&) = delete;

    // Starts the picture over as the board's, listens to the drawing and
    // connects.
    void Start();
    // Disconnects and stops listening (the destructor does it too).
    void Stop();

    // Draws what was read, sends what was drawn, and at rest puts the order
    // right. Returns the entries of others (or ours, when the picture was
    // started again) drawn.
    size_t Pump();
    // Sends operations this drawing has not drawn: they are drawn as they
    // come back from the stream, as anyone else's (a member without a window
    // drawing for tests and benchmarks). Returns the entry's sequence number.
    uint64_t SendUndrawn(std::vector<BoardOp> ops);
    // Where a drawn entry's time went after the reader queued it (steady
    // clock): Pump took it from the client, began drawing it, and was done.
    struct DrawnTimes {
        std::chrono::steady_clock::time_point taken;
        std::chrono::steady_clock::time_point began;
        std::chrono::steady_clock::time_point ended;
    };
    // Called by Pump for every entry drawn, before it is kept.
    void SetDrawnHook(std::function<void(const BoardEvent&, const DrawnTimes&)> hook) { m_drawnHook = std::move(hook); }
    // Sends what this machine drew since the last time.
    void Flush();
    // The re-render in stream order, when everything of ours is back; true
    // when the surface was drawn again.
    bool Settle();
    // No entry of ours waits to be sent, stored or read back, and nothing
    // read waits to be drawn.
    bool IsQuiet() const;

    CBoardClient& Client() { return m_client; }
    const CBoardClient& Client() const { return m_client; }
    size_t Resettles() const { return m_nResettles; }
    // Entries kept for putting the order right. Past this many (a long time
    // offline) the picture is read again from the board instead, once
    // everything of ours is stored.
    void SetMaxTail(size_t blocks) { m_nMaxTail = blocks; }
    size_t TailLength() const { return m_tail.size(); }
    size_t Rereads() const { return m_nRereads; }
    // How long one Pump draws what was read before the host's own input gets
    // its turn; the rest follows at once after that (at least one entry a time).
    void SetPumpSlice(std::chrono::microseconds slice) { m_pumpSlice = slice; }
    void SetSnapshotPolicy(SnapshotPolicy policy) { m_history.SetPolicy(policy, m_client.ClientId()); }
    // The stream entries the picture is made of, as a snapshot would hold them.
    const CBoardHistory& History() const { return m_history; }
    // Hands them to the client as the board's snapshot: at once, or when the
    // policy says it is time (true if it did). Pump does the second by
    // itself where the role says so.
    void WriteSnapshot() { m_history.Write(m_client); }
    bool MaybeWriteSnapshot(CSnapshotTimer::Clock::time_point now) { return m_history.MaybeWrite(m_client, now); }
    // Entries of others refused by the limits every reader keeps, and the
    // times the picture was started from the stream (the join included).
    size_t Refused() const { return m_nRefused; }
    size_t Resets() const { return m_nResets; }
    // Whether everything stored when the reader last found the board's end
    // is drawn: the picture is the board's as of that moment.
    bool DrawnToEnd() const;

    // Undo on a board: this machine's own last step, on every machine.
    bool CanUndo() const;
    bool Undo();

    // An edit of ink on a board (move, scale, recolour, delete, duplicate,
    // paste), carried out here as every member carries it out; *added gets
    // the units it appended. False, nothing sent, when a board cannot carry
    // it (a picture pasted, nothing of the board's ink named) or a stroke of
    // ours is down.
    bool Edit(const InkEdit& edit, std::vector<uint32_t>* added);
    // Of these units, the ones an edit on the board may name, and their
    // names; and the units names stand for now (a re-render in stream
    // order draws them again as other units).
    std::vector<BoardUnitName> NamesOf(const std::vector<uint32_t>& units) const;
    std::vector<uint32_t> UnitsNamed(const std::vector<BoardUnitName>& names) const;

private:
    // An entry as this machine drew it, for putting the order right.
    struct Block {
        BoardEntry entry;
        size_t firstOp = 0;    // where its operations begin in the record
        bool own = false;
        std::string streamId;  // "" until read back from the stream
    };

    // Sends ops as one entry of ours and draws it here as others will;
    // *added (when given) gets the units of ink it drew.
    bool SendOwn(const std::vector<BoardOp>& ops, std::vector<uint32_t>* added);
    // A paste: the ink drawn as strokes of ours, in as many entries as it takes.
    bool PasteInk(const InkEdit& edit, std::vector<uint32_t>* added);
    // The units of ink begun by queued operations [from, end), at these
    // operations of the record.
    std::vector<uint32_t> BegunUnits(const std::vector<size_t>& at, size_t from, size_t end) const;
    void OnDrawingOp(const RecordOp& op, ChangeOrigin origin) override;
    void OnStrokeErase(int x, int y, int radius, ChangeOrigin origin) override;
    void BeforeDrawingOp(const RecordOp& op, ChangeOrigin origin) override;
    void Queue(BoardOp op, size_t recordOp);
    // Draws an entry read from the stream; true when it is part of the
    // picture (not refused, not a repeat).
    bool ApplyRemote(const StreamEntry& stored);
    void KeepBlock(Block block);
    // For the next snapshot, where the role keeps entries.
    void KeepEntry(StreamEntry stored, CSnapshotTimer::Clock::time_point now);
    // Tells the ink about an entry of ours drawn here, or holds it back
    // while the picture is read again (see m_nRereadOwnSeq).
    void NoteOwn(uint64_t seq, const std::vector<BoardOp>& ops, const std::vector<uint32_t>& units);
    void ReleaseHeldOwn();
    // Releases them too once the server has answered for our entries from
    // before the picture was started again and none of them is to come back.
    void ReleaseHeldOwnIfAnswered(const std::string& readBefore);
    // announcePen: send our pen first (on joining).
    void StartPicture(bool announcePen);

    CDrawing& m_drawing;
    CBoardDrawingHost& m_host;
    const BoardMemberRole m_role;
    CBoardClient m_client;
    CBoardInk m_ink;
    CBoardHistory m_history;
    bool m_bListening = false;
    uint64_t m_nOwnReadSeq = 0;       // our newest entry read back since the picture started
    // While the picture is read again: our newest entry sent before it was
    // started again (0 when none is awaited). Ours up to it come back from
    // the stream to be drawn; those drawn here since are held back from the
    // ink until then, or their newer sequence numbers would mark the older
    // ones as drawn.
    uint64_t m_nRereadOwnSeq = 0;
    struct OwnEntry {
        uint64_t seq = 0;
        std::vector<BoardOp> ops;
        std::vector<uint32_t> units;
    };
    std::vector<OwnEntry> m_heldOwn;
    // A Reset read while a stroke of ours was down, and what followed it.
    std::vector<BoardEvent> m_waitingReset;
    // Read, and left for the next Pump when this one's slice ran out.
    std::vector<BoardEvent> m_deferred;
    std::chrono::microseconds m_pumpSlice;
    bool m_bOpened = false;     // the reader has opened the board (its first Reset)
    std::vector<BoardOp> m_outgoing;
    std::vector<size_t> m_outgoingAt;   // the record's operation of each (units begun there get names)
    size_t m_nOutgoingFirstOp = 0;
    size_t m_nPenPutAt = SIZE_MAX;    // our pen went in place here for the next entry
    std::vector<uint32_t> m_outgoingUnits;
    bool m_bFlushQueued = false;
    std::set<uint32_t> m_localDown;   // this machine's contacts in a stroke
    std::vector<Block> m_tail;        // since the first entry of ours not yet settled
    CBoardInk::State m_tailState;     // the ink's state where the tail begins
    BoardPen m_localPen;              // what this machine draws with now
    BoardState m_lastState = BoardState::Offline;
    bool m_bLastRefused = false;
    size_t m_nResettles = 0;
    size_t m_nMaxTail = 4096;
    bool m_bReread = false;          // the tail went past its bound: read the board again
    bool m_bRereadAsked = false;
    size_t m_nRereads = 0;
    size_t m_nRefused = 0;
    size_t m_nResets = 0;
    std::function<void(const BoardEvent&, const DrawnTimes&)> m_drawnHook;
};
