// One machine's link to a board: appends this machine's entries to the
// board's stream and follows the stream for everyone's, on two worker threads
// (a blocking read never holds up the thread that draws).
//
//   CBoardClient client(address);
//   client.SetNotify([&] { /* worker thread: wake the UI thread */ });
//   client.Start();
//   client.Send({PenTypeOp(3), WidthOp(9), ColorOp(0), StrokeOp(OpKind::Down, 10, 10, 0)});
//   for (BoardEvent& event : client.TakeEvents()) ...   // on the UI thread
//
// Entries drawn while the server is away wait in a local queue and go out, in
// order, once it is back (past a bound, the queue waits in a temporary file,
// so a long time offline costs disk, not memory); a resend after a lost reply repeats a sequence
// number, which readers drop. The reader resumes after the last id it saw;
// when a snapshot has replaced entries it had not read, it starts again from
// the snapshot (a Reset event).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "board/BoardAddress.h"
#include "board/BoardEntry.h"
#include "board/RedisLink.h"

enum class BoardState {
    Offline,        // not started, stopped, refused, or the server away for a while
    Reconnecting,   // the server went away a moment ago; trying again
    Connected,
};
const char* BoardStateName(BoardState state);   // "offline", "reconnecting", "connected"

struct BoardEvent {
    enum class Kind {
        Reset,   // forget the picture: what follows rebuilds it from the start
                 // (stored.id: the id the snapshot covers, "" without one)
        Entry,
    };
    Kind kind = Kind::Entry;
    StreamEntry stored;
    // Where the entry's time went, on the steady clock: the reader had the
    // server's reply holding it, and had checked it and queued it for
    // TakeEvents().
    std::chrono::steady_clock::time_point received;
    std::chrono::steady_clock::time_point queued;
};

// How one entry of this machine's went out, on the steady clock: the writer
// began the write that held it, and read the server's reply giving it `id`.
struct BoardSentTimes {
    uint64_t seq = 0;
    std::chrono::steady_clock::time_point written;
    std::chrono::steady_clock::time_point stored;
    std::string id;
};

struct BoardClientOptions {
    std::string clientId;            // empty: a random one
    int connectTimeoutMs = 1000;
    int blockMs = 250;               // longest wait of one read; bounds Stop()
    int backoffMinMs = 50;           // first retry after a fault, doubling ...
    int backoffMaxMs = 2000;         // ... up to this
    int offlineAfterMs = 1000;       // "reconnecting" turns "offline" after this
    int sendBatch = 64;              // entries per pipelined write
    // Entries waiting to be sent that are kept in memory; the newer ones
    // wait in a temporary file until these have gone.
    size_t maxPendingInMemory = 4096;
    int readCount = 256;             // entries per read
    // The reader stops reading while this many operations wait for
    // TakeEvents(): a flood stays on the server, not in this process.
    size_t maxQueuedOps = size_t(1) << 20;
    // Follows the board without ever writing to it: no writer, no entries
    // sent, no snapshot written (a member that only watches, which a user
    // with the reading commands alone may run).
    bool readOnly = false;
};

class CBoardClient {
public:
    explicit CBoardClient(BoardAddress address, BoardClientOptions options = {});
    ~CBoardClient();
    CBoardClient(const CBoardClient&) = delete;
    CBoardClient& operator=(const CBoardClient&) = delete;

    void Start();
    // Bounded: the workers finish their current call (at most about the
    // connect timeout or blockMs) and end. Entries not yet stored stay queued.
    void Stop();

    // Queues one entry of this machine's operations; returns its sequence
    // number. Never blocks on the network. A read-only client sends
    // nothing: 0, with a logged reason.
    uint64_t Send(std::vector<BoardOp> ops);
    // Everything read since the last call, in stream order. Refused entries
    // are logged and left out.
    std::vector<BoardEvent> TakeEvents();
    // Whether anything read waits for TakeEvents().
    bool HasEvents() const;
    // Whether the reader has read to the board's end since it last (re)joined:
    // a read found nothing more after what it brought. Everything stored
    // before that read is among the events handed over or waiting.
    bool ReadToEnd() const;

    // Replaces the board's snapshot with these entries (everything up to and
    // including lastId) and trims the stream of what it covers, unless the
    // board already has a snapshot as recent. Done on the writer thread;
    // never by a read-only client.
    void WriteSnapshot(std::vector<StreamEntry> entries, std::string lastId);

    // Reads the board again from its snapshot, as at joining (a Reset event
    // first, then everything after it).
    void ReadAgain();

    // Called on a worker thread when events arrive, the state changes or an
    // entry was stored; it must only wake the owner.
    void SetNotify(std::function<void()> notify);
    // Called on the writer thread for every entry stored; set before Start().
    void SetSentHook(std::function<void(const BoardSentTimes&)> hook) { m_sentHook = std::move(hook); }

    BoardState State() const;
    bool Refused() const { return m_bRefused; }
    std::string LastError() const;
    const std::string& ClientId() const { return m_clientId; }
    const BoardAddress& Address() const { return m_address; }
    // Entries sent but not yet stored by the server.
    size_t Pending() const;
    // Of those, the ones kept in memory.
    size_t PendingInMemory() const;
    // The sequence number of the newest entry queued (0 before any).
    uint64_t LastSeq() const;
    // Stream id of the newest entry read ("" before any).
    std::string LastReadId() const;
    // The sequence number of the newest entry the server has stored (0
    // before any) and the stream id it gave it.
    std::pair<uint64_t, std::string> LastStored() const;
    uint64_t SnapshotsWritten() const { return m_nSnapshotsWritten; }
    // Reset events handed over so far (the first one at joining).
    uint64_t Resets() const { return m_nResets; }

private:
    // One worker's connection and its back-off.
    struct WorkerLink;

    void ReadLoop();
    void WriteLoop();
    // Opens the worker's link unless it is open, waiting between attempts;
    // false when the worker must end (stopping, or refused).
    bool Connect(WorkerLink& worker);
    // Closes the link after a fault and waits before the next attempt; false
    // when the worker must end.
    bool Retry(WorkerLink& worker, const std::string& error, bool refused);
    bool Lost(WorkerLink& worker);
    bool ReadSnapshot(WorkerLink& worker, std::vector<BoardEvent>* events, StreamId* lastId);
    // Reads the entries after *lastId into *events, and then the id of the
    // board's snapshot into *snapshotId; false after a fault (the link is
    // closed then, or opened again without *snapshotId).
    // *atEnd: the read found nothing more after what it brought.
    bool ReadEntries(WorkerLink& worker, StreamId* lastId, std::vector<BoardEvent>* events, RedisReply* snapshotId,
                     bool* atEnd);
    // After a read past the limits (the link open again): how the reader
    // goes on, so that it meets the entry too large to read once.
    void AfterReadPastLimits(WorkerLink& worker, StreamId* lastId);
    // After a read within them: steps over that entry when it comes next,
    // and sets the size of the next read.
    void AfterRead(WorkerLink& worker, StreamId* lastId);
    void StepOver(StreamId* lastId, StreamId tooLarge);
    // Steps over the entry after *lastId.
    bool SkipUnreadable(WorkerLink& worker, StreamId* lastId);
    bool WriteBatch(WorkerLink& worker, const std::vector<BoardEntry>& batch);
    bool WriteSnapshotNow(WorkerLink& worker, const std::vector<StreamEntry>& entries, const std::string& lastId);
    // atEnd: the read that brought them found the board's end.
    void Deliver(std::vector<BoardEvent>& events, const std::string& lastReadId, bool atEnd = false);
    void LinkUp(bool reader);
    void LinkDown(bool reader, const std::string& error, bool refused);
    void Notify();
    // With m_mutex held: queues an entry behind the others, in the file once
    // the memory bound is reached; brings entries back from the file as
    // room is made.
    void QueueLocked(BoardEntry entry);
    void RefillLocked();
    // Waits up to ms or until Stop(); false when stopping.
    bool Pause(const WorkerLink& worker, int ms);
    // Whether Stop() has not been called, without waiting.
    bool Running() const;
    std::condition_variable& WakeOf(const WorkerLink& worker);

    const BoardAddress m_address;
    const BoardClientOptions m_options;
    std::string m_clientId;

    mutable std::mutex m_mutex;
    // Each worker has its own, so that what concerns one does not wake the
    // other: the reader waits for room in m_events, the writer for entries.
    std::condition_variable m_readerWake;
    std::condition_variable m_writerWake;
    std::deque<BoardEntry> m_pending;
    std::FILE* m_pSpill = nullptr;       // entries queued behind m_pending, oldest first
    long m_nSpillRead = 0;               // where the next one to bring back starts
    long m_nSpillWrite = 0;              // where the next one to queue goes
    size_t m_nSpilled = 0;
    bool m_bSpillFailed = false;         // no file to be had: the queue stays in memory
    std::vector<BoardEvent> m_events;
    size_t m_nQueuedOps = 0;              // operations in m_events
    std::vector<StreamEntry> m_snapshotEntries;
    std::string m_snapshotId;
    uint64_t m_nNextSeq = 1;
    std::function<void()> m_notify;
    std::function<void(const BoardSentTimes&)> m_sentHook;
    std::string m_lastError;
    std::string m_lastReadId;
    uint64_t m_nLastStoredSeq = 0;
    std::string m_lastStoredId;
    bool m_bReaderUp = false;
    bool m_bWriterUp = false;
    std::chrono::steady_clock::time_point m_downSince;
    bool m_bRunning = false;
    bool m_bReadToEnd = false;

    std::atomic<bool> m_bRefused{false};
    std::atomic<bool> m_bReadAgain{false};
    std::atomic<uint64_t> m_nSnapshotsWritten{0};
    std::atomic<uint64_t> m_nResets{0};
    std::thread m_reader;
    std::thread m_writer;
};
