#include "board/BoardClient.h"

#include <hiredis/hiredis.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include <pthread.h>
#include <signal.h>

#include "board/BoardLog.h"
#include "board/BoardSnapshot.h"
#include "board/RedisLink.h"

namespace {

// Replaces the snapshot and trims what it covers in one step, so a joining
// reader sees either the old snapshot with its entries or the new one, and
// an older snapshot never replaces a newer one.
// KEYS: stream, snapshot. ARGV: id covered, data, first id kept.
constexpr const char* kWriteSnapshotScript = R"lua(
local function parse(id)
  local ms, sq = string.match(id, '^(%d+)-(%d+)$')
  return tonumber(ms), tonumber(sq)
end
local nms, nsq = parse(ARGV[1])
if not nms then return redis.error_reply('ERR bad snapshot id') end
local current = redis.call('HGET', KEYS[2], 'id')
if current then
  local cms, csq = parse(current)
  if cms and (cms > nms or (cms == nms and csq >= nsq)) then return 0 end
end
redis.call('HSET', KEYS[2], 'id', ARGV[1], 'data', ARGV[2])
redis.call('XTRIM', KEYS[1], 'MINID', ARGV[3])
return 1
)lua";

std::string RandomClientId()
{
    std::random_device device;
    std::mt19937_64 generator((uint64_t(device()) << 32) ^ device());
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(generator()));
    return text;
}

// The id of the first entry after ARGV[1], without the entry itself: how a
// reader steps over an entry too large to read.
// KEYS: stream. ARGV: the last id read.
constexpr const char* kNextIdScript = R"lua(
local next = redis.call('XRANGE', KEYS[1], '(' .. ARGV[1], '+', 'COUNT', 1)
if #next == 0 then return false end
return next[1][1]
)lua";

// Where the first entry too large to read lies among the next ARGV[2]
// entries after ARGV[1], so that a reader whose batch went past the limits
// reads the entries before it in one batch and steps over it, rather than
// meeting it again with every read. An entry is too large when its strings
// and ARGV[4] bytes for each reply element come to more than ARGV[3], or it
// has more than ARGV[5] fields. The entries are looked at one at a time:
// the server holds one in the script, not the batch.
// Returns {entries before it, the id before it (ARGV[1] when it comes
// first), its id}, or false when there is none.
// KEYS: stream.
constexpr const char* kFindTooLargeScript = R"lua(
local last = ARGV[1]
local limit, perElement, maxFields = tonumber(ARGV[3]), tonumber(ARGV[4]), tonumber(ARGV[5])
for i = 1, tonumber(ARGV[2]) do
  local next = redis.call('XRANGE', KEYS[1], '(' .. last, '+', 'COUNT', 1)
  if #next == 0 then return false end
  local id, fields = next[1][1], next[1][2]
  local size = #id + (2 + #fields) * perElement
  for j = 1, #fields do size = size + #fields[j] end
  if size > limit or #fields > maxFields then return {i - 1, last, id} end
  last = id
end
return false
)lua";

constexpr int kStepOverMs = 5000;

// A server that goes away while a worker writes to it must not end the
// program: the write fails with EPIPE, which the link reports, rather than
// raising SIGPIPE (whose default is to end the process). Blocked in the
// worker's own thread, so the program's handling of it stays as it was.
void BlockBrokenPipeSignal()
{
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
}

// What one entry may cost a read: the largest entry readers accept, with
// room for its id and field names; and the fields of one entry.
constexpr size_t kReadBytesPerEntry = kMaxEntryBytes + (4u << 10);
constexpr size_t kReadElements = 4096;

// What one read of `count` entries may bring.
ReplyLimits ReadLimits(int count)
{
    ReplyLimits limits;
    limits.bytes = (64u << 10) + size_t(count) * kReadBytesPerEntry;
    limits.elements = std::max<size_t>(size_t(count), kReadElements);
    return limits;
}

// What the reply budget charges for each element besides its bytes (see
// RedisLink.cpp), and a little more.
constexpr size_t kReplyElementCost = sizeof(redisReply) + sizeof(redisReply*) + 8;

std::vector<std::string> XaddArgv(const std::string& streamKey, const BoardEntry& entry)
{
    std::vector<std::string> argv{"XADD", streamKey, "*"};
    for (auto& [name, value] : EncodeBoardEntry(entry)) {
        argv.push_back(name);
        argv.push_back(value);
    }
    return argv;
}

bool ReadFields(const redisReply* array, StreamFields* fields)
{
    if (!array || array->type != REDIS_REPLY_ARRAY || array->elements % 2 != 0)
        return false;
    fields->clear();
    fields->reserve(array->elements / 2);
    for (size_t i = 0; i + 1 < array->elements; i += 2) {
        const redisReply* name = array->element[i];
        const redisReply* value = array->element[i + 1];
        if (name->type != REDIS_REPLY_STRING || value->type != REDIS_REPLY_STRING)
            return false;
        fields->emplace_back(std::string(name->str, name->len), std::string(value->str, value->len));
    }
    return true;
}

} // namespace

struct CBoardClient::WorkerLink {
    explicit WorkerLink(bool isReader, int backoffMs) : reader(isReader), backoff(backoffMs) {}
    CRedisLink link;
    const bool reader;
    int backoff;
    // Entries for the next read: 0 for a full batch; after a read past the
    // limits, those before the entry too large to read, or 1 while none has
    // been found.
    int readCount = 0;
    // After a read past the limits: the entry too large to read, stepped
    // over once the reader has read up to afterId ...
    StreamId tooLarge;
    StreamId tooLargeAfter;
    bool stepOver = false;
    // ... or, where it could not be found, entries to read one at a time.
    int oneByOne = 0;
};

const char* BoardStateName(BoardState state)
{
    switch (state) {
    case BoardState::Offline: return "offline";
    case BoardState::Reconnecting: return "reconnecting";
    case BoardState::Connected: return "connected";
    }
    return "offline";
}

CBoardClient::CBoardClient(BoardAddress address, BoardClientOptions options)
    : m_address(std::move(address)), m_options(std::move(options))
{
    m_clientId = IsValidClientId(m_options.clientId) ? m_options.clientId : RandomClientId();
}

CBoardClient::~CBoardClient()
{
    Stop();
    if (m_pSpill)
        std::fclose(m_pSpill);
}

void CBoardClient::Start()
{
    std::lock_guard lock(m_mutex);
    if (m_bRunning || m_reader.joinable())
        return;
    m_bRunning = true;
    m_downSince = std::chrono::steady_clock::now();
    m_reader = std::thread([this] { ReadLoop(); });
    if (!m_options.readOnly)
        m_writer = std::thread([this] { WriteLoop(); });
}

void CBoardClient::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_bRunning = false;
    }
    m_readerWake.notify_all();
    m_writerWake.notify_all();
    if (m_reader.joinable())
        m_reader.join();
    if (m_writer.joinable())
        m_writer.join();
    std::lock_guard lock(m_mutex);
    m_bReaderUp = m_bWriterUp = false;
}

uint64_t CBoardClient::Send(std::vector<BoardOp> ops)
{
    if (m_options.readOnly) {
        BoardLog("board '" + m_address.name + "': an entry was not sent: this member only reads the board");
        return 0;
    }
    uint64_t seq;
    {
        std::lock_guard lock(m_mutex);
        seq = m_nNextSeq++;
        QueueLocked(BoardEntry{m_clientId, seq, std::move(ops)});
    }
    m_writerWake.notify_all();
    return seq;
}

std::vector<BoardEvent> CBoardClient::TakeEvents()
{
    std::vector<BoardEvent> events;
    {
        std::lock_guard lock(m_mutex);
        events.swap(m_events);
        m_nQueuedOps = 0;
    }
    // A reader held back by a full queue goes on. Only the reader: the
    // owner takes events as often as it draws, and the writer has nothing
    // to do with them.
    m_readerWake.notify_all();
    return events;
}

bool CBoardClient::HasEvents() const
{
    std::lock_guard lock(m_mutex);
    return !m_events.empty();
}

bool CBoardClient::ReadToEnd() const
{
    std::lock_guard lock(m_mutex);
    return m_bReadToEnd;
}

void CBoardClient::WriteSnapshot(std::vector<StreamEntry> entries, std::string lastId)
{
    if (m_options.readOnly)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_snapshotEntries = std::move(entries);
        m_snapshotId = std::move(lastId);
    }
    m_writerWake.notify_all();
}

void CBoardClient::ReadAgain()
{
    m_bReadAgain = true;
    m_readerWake.notify_all();
}

void CBoardClient::SetNotify(std::function<void()> notify)
{
    std::lock_guard lock(m_mutex);
    m_notify = std::move(notify);
}

BoardState CBoardClient::State() const
{
    std::lock_guard lock(m_mutex);
    if (m_bReaderUp && (m_bWriterUp || m_options.readOnly))
        return BoardState::Connected;
    if (!m_bRunning || m_bRefused)
        return BoardState::Offline;
    const auto down = std::chrono::steady_clock::now() - m_downSince;
    return down < std::chrono::milliseconds(m_options.offlineAfterMs) ? BoardState::Reconnecting
                                                                       : BoardState::Offline;
}

std::string CBoardClient::LastError() const
{
    std::lock_guard lock(m_mutex);
    return m_lastError;
}

size_t CBoardClient::Pending() const
{
    std::lock_guard lock(m_mutex);
    return m_pending.size() + m_nSpilled;
}

size_t CBoardClient::PendingInMemory() const
{
    std::lock_guard lock(m_mutex);
    return m_pending.size();
}

// Operations of one entry read back from the file at most: only a damaged
// file has more (what Send accepts is not limited, what it is given is).
constexpr uint64_t kMaxSpilledOps = uint64_t(1) << 24;

// One entry in the file: its sequence number, how many operations, and the
// operations as they are in memory (the file never leaves this process).
void CBoardClient::QueueLocked(BoardEntry entry)
{
    if (m_nSpilled == 0 && m_pending.size() < std::max<size_t>(1, m_options.maxPendingInMemory)) {
        m_pending.push_back(std::move(entry));
        return;
    }
    if (!m_pSpill && !m_bSpillFailed) {
        m_pSpill = std::tmpfile();
        m_nSpillRead = m_nSpillWrite = 0;
        if (!m_pSpill) {
            m_bSpillFailed = true;
            BoardLog("board '" + m_address.name
                     + "': no temporary file for entries waiting to be sent; they wait in memory");
        }
    }
    const uint64_t count = entry.ops.size();
    const bool written = m_pSpill && std::fseek(m_pSpill, m_nSpillWrite, SEEK_SET) == 0
        && std::fwrite(&entry.seq, sizeof entry.seq, 1, m_pSpill) == 1
        && std::fwrite(&count, sizeof count, 1, m_pSpill) == 1
        && (count == 0 || std::fwrite(entry.ops.data(), sizeof(BoardOp), count, m_pSpill) == count);
    if (!written) {
        // A full disk: nothing drawn is given up. What waits in the file
        // comes back to memory, ahead of this entry, and the queue stays there.
        if (!m_bSpillFailed)
            BoardLog("board '" + m_address.name + "': entries waiting to be sent could not be kept in a temporary "
                     "file; they wait in memory");
        m_bSpillFailed = true;
        RefillLocked();
        m_pending.push_back(std::move(entry));
        return;
    }
    m_nSpillWrite = std::ftell(m_pSpill);
    ++m_nSpilled;
}

void CBoardClient::RefillLocked()
{
    const size_t bound = std::max<size_t>(1, m_options.maxPendingInMemory);
    while (m_nSpilled > 0 && (m_pending.size() < bound || m_bSpillFailed)) {
        BoardEntry entry{m_clientId, 0, {}};
        uint64_t count = 0;
        bool read = std::fseek(m_pSpill, m_nSpillRead, SEEK_SET) == 0
            && std::fread(&entry.seq, sizeof entry.seq, 1, m_pSpill) == 1
            && std::fread(&count, sizeof count, 1, m_pSpill) == 1 && count <= kMaxSpilledOps;
        if (read) {
            entry.ops.resize(count);
            read = count == 0 || std::fread(entry.ops.data(), sizeof(BoardOp), count, m_pSpill) == count;
        }
        if (!read) {
            BoardLog("board '" + m_address.name + "': " + std::to_string(m_nSpilled)
                     + " entries waiting in a temporary file could not be read back");
            m_nSpilled = 0;
            break;
        }
        m_nSpillRead = std::ftell(m_pSpill);
        --m_nSpilled;
        m_pending.push_back(std::move(entry));
    }
    if (m_nSpilled == 0 && m_pSpill) {
        // Emptied: the next entries to wait start the file again.
        std::fclose(m_pSpill);
        m_pSpill = nullptr;
    }
}

uint64_t CBoardClient::LastSeq() const
{
    std::lock_guard lock(m_mutex);
    return m_nNextSeq - 1;
}

std::string CBoardClient::LastReadId() const
{
    std::lock_guard lock(m_mutex);
    return m_lastReadId;
}

std::pair<uint64_t, std::string> CBoardClient::LastStored() const
{
    std::lock_guard lock(m_mutex);
    return {m_nLastStoredSeq, m_lastStoredId};
}

void CBoardClient::Notify()
{
    std::function<void()> notify;
    {
        std::lock_guard lock(m_mutex);
        notify = m_notify;
    }
    if (notify)
        notify();
}

bool CBoardClient::Pause(const WorkerLink& worker, int ms)
{
    std::unique_lock lock(m_mutex);
    WakeOf(worker).wait_for(lock, std::chrono::milliseconds(ms), [this] { return !m_bRunning; });
    return m_bRunning;
}

bool CBoardClient::Running() const
{
    std::lock_guard lock(m_mutex);
    return m_bRunning;
}

std::condition_variable& CBoardClient::WakeOf(const WorkerLink& worker)
{
    return worker.reader ? m_readerWake : m_writerWake;
}

void CBoardClient::LinkUp(bool reader)
{
    {
        std::lock_guard lock(m_mutex);
        (reader ? m_bReaderUp : m_bWriterUp) = true;
    }
    Notify();
}

void CBoardClient::LinkDown(bool reader, const std::string& error, bool refused)
{
    bool report;
    {
        std::lock_guard lock(m_mutex);
        if (m_bReaderUp && (m_bWriterUp || m_options.readOnly))
            m_downSince = std::chrono::steady_clock::now();
        bool& up = reader ? m_bReaderUp : m_bWriterUp;
        report = up || refused || error != m_lastError;
        up = false;
        m_lastError = error;
        if (refused)
            m_bRefused = true;
    }
    if (report)
        BoardLog("board '" + m_address.name + "': " + error);
    Notify();
}

bool CBoardClient::Connect(WorkerLink& worker)
{
    while (!worker.link.IsOpen()) {
        if (!Running() || m_bRefused)
            return false;
        std::string error;
        bool refused = false;
        if (worker.link.Open(m_address, m_options.connectTimeoutMs, &error, &refused)) {
            worker.backoff = m_options.backoffMinMs;
            LinkUp(worker.reader);
            return true;
        }
        if (!Retry(worker, error, refused))
            return false;
    }
    return Running() && !m_bRefused;
}

bool CBoardClient::Retry(WorkerLink& worker, const std::string& error, bool refused)
{
    worker.link.Close();
    LinkDown(worker.reader, error, refused);
    if (refused)
        return false;
    const bool running = Pause(worker, worker.backoff);
    worker.backoff = std::min(worker.backoff * 2, m_options.backoffMaxMs);
    return running;
}

bool CBoardClient::Lost(WorkerLink& worker)
{
    return Retry(worker, "connection lost: " + worker.link.Error(), false);
}

void CBoardClient::Deliver(std::vector<BoardEvent>& events, const std::string& lastReadId, bool atEnd)
{
    const auto queued = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(m_mutex);
        // A rejoin starts with its Reset: the end is to be read again.
        if (!events.empty() && events.front().kind == BoardEvent::Kind::Reset)
            m_bReadToEnd = false;
        m_bReadToEnd = m_bReadToEnd || atEnd;
        for (BoardEvent& event : events) {
            event.queued = queued;
            m_nQueuedOps += event.stored.entry.ops.size();
            if (event.kind == BoardEvent::Kind::Reset)
                ++m_nResets;
            m_events.push_back(std::move(event));
        }
        m_lastReadId = lastReadId;
    }
    Notify();
}

bool CBoardClient::ReadSnapshot(WorkerLink& worker, std::vector<BoardEvent>* events, StreamId* lastId)
{
    CRedisLink& link = worker.link;
    const std::string key = BoardSnapshotKey(m_address.name);
    events->push_back(BoardEvent{BoardEvent::Kind::Reset, {}, {}, {}});
    *lastId = StreamId{};
    // Its size first: one too large to read is refused without reading it.
    RedisReply size = link.Command({"HSTRLEN", key, "data"});
    if (!size || IsErrorReply(size.get()))
        return false;
    if (size->type == REDIS_REPLY_INTEGER && size->integer > int64_t(kMaxSnapshotBytes)) {
        BoardLog("board '" + m_address.name + "': snapshot refused: " + std::to_string(size->integer)
                 + " bytes is more than a member reads");
        return true;
    }
    ReplyLimits limits;
    limits.bytes = kMaxSnapshotBytes + (64u << 10);
    link.SetReplyLimits(limits);
    RedisReply reply = link.Command({"HMGET", key, "id", "data"});
    link.SetReplyLimits(ReplyLimits{});
    if (!reply || IsErrorReply(reply.get()) || reply->type != REDIS_REPLY_ARRAY || reply->elements != 2)
        return false;
    const redisReply* id = reply->element[0];
    const redisReply* data = reply->element[1];
    if (id->type == REDIS_REPLY_NIL && data->type == REDIS_REPLY_NIL)
        return true;   // none yet
    std::vector<StreamEntry> entries;
    std::string error;
    StreamId snapshotId;
    if (id->type != REDIS_REPLY_STRING || data->type != REDIS_REPLY_STRING
        || !ParseStreamId(ReplyText(id), &snapshotId)) {
        BoardLog("board '" + m_address.name + "': snapshot refused: no valid id and data");
        return true;
    }
    if (!DecodeBoardSnapshot(std::string_view(data->str, data->len), &entries, &error)) {
        BoardLog("board '" + m_address.name + "': snapshot refused: " + error);
        return true;
    }
    (*events)[0].stored.id = ReplyText(id);   // the Reset says what the snapshot covers
    for (StreamEntry& stored : entries)
        events->push_back(BoardEvent{BoardEvent::Kind::Entry, std::move(stored), {}, {}});
    *lastId = snapshotId;
    return true;
}

bool CBoardClient::ReadEntries(WorkerLink& worker, StreamId* lastId, std::vector<BoardEvent>* events,
                               RedisReply* snapshotId, bool* atEnd)
{
    *atEnd = false;
    CRedisLink& link = worker.link;
    int& count = worker.readCount;
    if (count <= 0)
        count = std::max(1, m_options.readCount);
    link.SetReplyLimits(ReadLimits(count));
    // The snapshot's id goes in the same write: the server looks it up
    // once the read is done, as a second round trip would, for one wake-up.
    std::vector<RedisReply> replies = link.Pipeline(
        {{"XREAD", "COUNT", std::to_string(count), "BLOCK", std::to_string(m_options.blockMs), "STREAMS",
          BoardStreamKey(m_address.name), FormatStreamId(*lastId)},
         {"HGET", BoardSnapshotKey(m_address.name), "id"}});
    link.SetReplyLimits(ReplyLimits{});
    const auto received = std::chrono::steady_clock::now();
    RedisReply& reply = replies[0];
    *snapshotId = std::move(replies[1]);
    if (!reply && !link.OverLimit()) {
        Lost(worker);
        return false;
    }
    if (!reply) {
        BoardLog("board '" + m_address.name + "': read refused: " + link.Error());
        if (Connect(worker))
            AfterReadPastLimits(worker, lastId);
        return false;
    }
    if (IsErrorReply(reply.get())) {
        const std::string text = ReplyText(reply.get());
        worker.readCount = worker.oneByOne = 0;
        worker.stepOver = false;
        Retry(worker, "the server refused to read the board: " + text, IsRefusal(text));
        return false;
    }
    // [[key, [[id, [field, value, ...]], ...]]]
    if (reply->type != REDIS_REPLY_ARRAY || reply->elements != 1 || reply->element[0]->type != REDIS_REPLY_ARRAY
        || reply->element[0]->elements != 2 || reply->element[0]->element[1]->type != REDIS_REPLY_ARRAY) {
        // Nothing new within blockMs (unless a step over comes next).
        *atEnd = !worker.stepOver;
        AfterRead(worker, lastId);
        return true;
    }
    const redisReply* list = reply->element[0]->element[1];
    // Fewer than asked for: nothing more was stored when the server read.
    *atEnd = list->elements < size_t(count) && !worker.stepOver;
    for (size_t i = 0; i < list->elements; ++i) {
        const redisReply* item = list->element[i];
        StreamId id;
        if (item->type != REDIS_REPLY_ARRAY || item->elements != 2 || item->element[0]->type != REDIS_REPLY_STRING
            || !ParseStreamId(std::string_view(item->element[0]->str, item->element[0]->len), &id)) {
            BoardLog("board '" + m_address.name + "': unreadable stream reply");
            continue;
        }
        const std::string idText(item->element[0]->str, item->element[0]->len);
        if (id > *lastId)
            *lastId = id;
        StreamFields fields;
        StreamEntry stored{idText, {}};
        std::string reason;
        if (!ReadFields(item->element[1], &fields)) {
            BoardLog("board '" + m_address.name + "': entry " + idText + " refused: fields are not name/value strings");
            continue;
        }
        if (!DecodeBoardEntry(fields, &stored.entry, &reason)) {
            BoardLog("board '" + m_address.name + "': entry " + idText + " refused: " + reason);
            continue;
        }
        events->push_back(BoardEvent{BoardEvent::Kind::Entry, std::move(stored), received, {}});
    }
    AfterRead(worker, lastId);
    return true;
}

void CBoardClient::AfterReadPastLimits(WorkerLink& worker, StreamId* lastId)
{
    const int count = worker.readCount;
    worker.readCount = worker.oneByOne = 0;
    worker.stepOver = false;
    if (count == 1) {
        // The next entry alone is too large.
        SkipUnreadable(worker, lastId);
        return;
    }
    // Find the entry that made it so: read what comes before it in one
    // batch, then step over it.
    worker.link.SetTimeout(m_options.connectTimeoutMs + kStepOverMs);
    RedisReply found = worker.link.Command(
        {"EVAL", kFindTooLargeScript, "1", BoardStreamKey(m_address.name), FormatStreamId(*lastId),
         std::to_string(count), std::to_string(kReadBytesPerEntry), std::to_string(kReplyElementCost),
         std::to_string(kReadElements)});
    worker.link.SetTimeout(m_options.blockMs + m_options.connectTimeoutMs);
    if (!found) {
        Lost(worker);
        return;
    }
    StreamId after;
    StreamId tooLarge;
    if (found->type == REDIS_REPLY_ARRAY && found->elements == 3 && found->element[0]->type == REDIS_REPLY_INTEGER
        && found->element[0]->integer >= 0 && found->element[0]->integer < count
        && found->element[1]->type == REDIS_REPLY_STRING && found->element[2]->type == REDIS_REPLY_STRING
        && ParseStreamId(ReplyText(found->element[1]), &after) && ParseStreamId(ReplyText(found->element[2]), &tooLarge)
        && !(after < *lastId) && after < tooLarge) {
        if (found->element[0]->integer == 0) {
            StepOver(lastId, tooLarge);
            return;
        }
        worker.readCount = int(found->element[0]->integer);
        worker.tooLargeAfter = after;
        worker.tooLarge = tooLarge;
        worker.stepOver = true;
        return;
    }
    // None found (a server that answers otherwise, or the entry gone): one
    // at a time through what the refused read held.
    worker.readCount = 1;
    worker.oneByOne = count;
}

void CBoardClient::AfterRead(WorkerLink& worker, StreamId* lastId)
{
    if (worker.stepOver && *lastId == worker.tooLargeAfter)
        StepOver(lastId, worker.tooLarge);
    worker.stepOver = false;
    worker.readCount = worker.oneByOne > 1 ? 1 : 0;
    worker.oneByOne = std::max(0, worker.oneByOne - 1);
}

void CBoardClient::StepOver(StreamId* lastId, StreamId tooLarge)
{
    BoardLog("board '" + m_address.name + "': entry " + FormatStreamId(tooLarge)
             + " refused: larger than a reader accepts; stepped over");
    *lastId = tooLarge;
}

bool CBoardClient::SkipUnreadable(WorkerLink& worker, StreamId* lastId)
{
    // The server copies the whole entry into the script: give it time.
    worker.link.SetTimeout(m_options.connectTimeoutMs + kStepOverMs);
    RedisReply next = worker.link.Command(
        {"EVAL", kNextIdScript, "1", BoardStreamKey(m_address.name), FormatStreamId(*lastId)});
    if (!next)
        return Lost(worker);
    StreamId id;
    worker.link.SetTimeout(m_options.blockMs + m_options.connectTimeoutMs);
    if (next->type != REDIS_REPLY_STRING || !ParseStreamId(ReplyText(next.get()), &id) || !(id > *lastId))
        return true;   // gone meanwhile (trimmed): read on
    StepOver(lastId, id);
    return true;
}

void CBoardClient::ReadLoop()
{
    BlockBrokenPipeSignal();
    WorkerLink worker(true, m_options.backoffMinMs);
    worker.link.SetTimeout(m_options.connectTimeoutMs);
    StreamId lastId;
    bool joined = false;
    const std::string snapshotKey = BoardSnapshotKey(m_address.name);
    while (Connect(worker)) {
        worker.link.SetTimeout(m_options.blockMs + m_options.connectTimeoutMs);
        if (m_bReadAgain.exchange(false))
            joined = false;
        if (!joined) {
            std::vector<BoardEvent> events;
            if (!ReadSnapshot(worker, &events, &lastId)) {
                if (!Retry(worker, "cannot read the board's snapshot: " + worker.link.Error(), false))
                    return;
                continue;
            }
            Deliver(events, lastId == StreamId{} ? std::string() : FormatStreamId(lastId));
            joined = true;
        }
        {
            std::unique_lock lock(m_mutex);
            m_readerWake.wait(lock, [this] { return !m_bRunning || m_nQueuedOps < m_options.maxQueuedOps; });
        }
        const StreamId before = lastId;
        std::vector<BoardEvent> events;
        RedisReply snapshotId;
        bool atEnd = false;
        if (!ReadEntries(worker, &lastId, &events, &snapshotId, &atEnd)) {
            if (!worker.link.IsOpen())
                continue;   // connect again
            // A reply past the limits has reconnected already.
            snapshotId = worker.link.Command({"HGET", snapshotKey, "id"});
        }
        // A snapshot beyond what this reader had seen may have trimmed
        // entries it never read: start again from that snapshot.
        if (!snapshotId) {
            lastId = before;   // read again once back, with the check
            if (!Lost(worker))
                return;
            continue;
        }
        StreamId covered;
        if (snapshotId->type == REDIS_REPLY_STRING && ParseStreamId(ReplyText(snapshotId.get()), &covered)
            && covered > before) {
            joined = false;
            continue;   // the entries just read come again after the snapshot
        }
        if (!events.empty() || lastId != before || (atEnd && !ReadToEnd()))
            Deliver(events, lastId == StreamId{} ? std::string() : FormatStreamId(lastId), atEnd);
    }
}

bool CBoardClient::WriteBatch(WorkerLink& worker, const std::vector<BoardEntry>& batch)
{
    CRedisLink& link = worker.link;
    const std::string streamKey = BoardStreamKey(m_address.name);
    std::vector<BoardSentTimes> times(m_sentHook ? batch.size() : 0);
    const auto written = std::chrono::steady_clock::now();
    const auto noteStored = [&](size_t i, const redisReply* reply) {
        if (i < times.size())
            times[i] = BoardSentTimes{batch[i].seq, written, std::chrono::steady_clock::now(), ReplyText(reply)};
    };
    bool appended = true;
    for (const BoardEntry& entry : batch)
        appended = appended && link.Append(XaddArgv(streamKey, entry));
    size_t stored = 0;
    std::string storedId;   // the id the server gave the newest one stored
    std::string failure;
    bool refused = false;
    bool redirected = false;
    for (size_t i = 0; appended && i < batch.size(); ++i) {
        RedisReply reply = link.Reply();
        if (!reply) {
            failure = "connection lost: " + link.Error();
            break;
        }
        if (IsErrorReply(reply.get())) {
            const std::string text = ReplyText(reply.get());
            RedisRedirect redirect;
            redirected = redirected || ParseRedirect(text, &redirect);
            refused = refused || IsRefusal(text);
            if (failure.empty())
                failure = "the server refused an entry: " + text;
            continue;   // read the rest of the replies; resend from here
        }
        if (failure.empty()) {
            stored = i + 1;
            storedId = ReplyText(reply.get());
            noteStored(i, reply.get());
        }
    }
    if (!appended && failure.empty())
        failure = "connection lost: " + link.Error();
    if (redirected && !refused) {
        // The board's slot has moved or is moving: the rest one at a time,
        // each following the cluster to where it now goes.
        failure.clear();
        for (size_t i = stored; i < batch.size() && failure.empty(); ++i) {
            RedisReply reply = link.Command(XaddArgv(streamKey, batch[i]));
            if (!reply)
                failure = "connection lost: " + link.Error();
            else if (IsErrorReply(reply.get()))
                failure = "the server refused an entry: " + ReplyText(reply.get());
            else {
                stored = i + 1;
                storedId = ReplyText(reply.get());
                noteStored(i, reply.get());
            }
        }
    }
    if (stored > 0) {
        {
            std::lock_guard lock(m_mutex);
            m_nLastStoredSeq = batch[stored - 1].seq;
            m_lastStoredId = std::move(storedId);
            m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(stored));
            RefillLocked();
        }
        for (size_t i = 0; i < stored && i < times.size(); ++i)
            m_sentHook(times[i]);
        Notify();
    }
    return failure.empty() || Retry(worker, failure, refused);
}

bool CBoardClient::WriteSnapshotNow(WorkerLink& worker, const std::vector<StreamEntry>& entries,
                                    const std::string& lastId)
{
    CRedisLink& link = worker.link;
    const std::string streamKey = BoardStreamKey(m_address.name);
    const std::string snapshotKey = BoardSnapshotKey(m_address.name);
    StreamId covered;
    if (!ParseStreamId(lastId, &covered))
        return true;
    // Most often another member has written it already: skip the upload.
    RedisReply current = link.Command({"HGET", snapshotKey, "id"});
    if (!current)
        return Lost(worker);
    StreamId currentId;
    if (current->type == REDIS_REPLY_STRING && ParseStreamId(ReplyText(current.get()), &currentId)
        && !(currentId < covered))
        return true;
    const std::string data = EncodeBoardSnapshot(entries);
    if (data.size() > kMaxSnapshotBytes) {
        // No member could read it back: keep the stream as it is.
        BoardLog("board '" + m_address.name + "': snapshot not written: " + std::to_string(data.size())
                 + " bytes is more than a member reads");
        return true;
    }
    RedisReply reply = link.Command({"EVAL", kWriteSnapshotScript, "2", streamKey, snapshotKey, lastId, data,
                                     FormatStreamId(NextStreamId(covered))});
    if (!reply)
        return Lost(worker);
    if (IsErrorReply(reply.get())) {
        const std::string text = ReplyText(reply.get());
        BoardLog("board '" + m_address.name + "': snapshot not written: " + text);
        return !IsRefusal(text) || Retry(worker, "the server refused the snapshot: " + text, true);
    }
    if (reply->type == REDIS_REPLY_INTEGER && reply->integer == 1)
        ++m_nSnapshotsWritten;
    Notify();
    return true;
}

void CBoardClient::WriteLoop()
{
    BlockBrokenPipeSignal();
    WorkerLink worker(false, m_options.backoffMinMs);
    while (Connect(worker)) {
        std::vector<BoardEntry> batch;
        std::vector<StreamEntry> snapshotEntries;
        std::string snapshotId;
        {
            std::unique_lock lock(m_mutex);
            const bool woken = m_writerWake.wait_for(lock, std::chrono::seconds(1), [this] {
                return !m_bRunning || !m_pending.empty() || !m_snapshotId.empty();
            });
            if (!m_bRunning)
                return;
            if (!woken) {
                lock.unlock();
                // Idle: make sure the link still stands, so the state is true.
                if (!worker.link.Command({"PING"}) && !Lost(worker))
                    return;
                continue;
            }
            const size_t count = std::min(m_pending.size(), size_t(std::max(1, m_options.sendBatch)));
            batch.assign(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(count));
            if (batch.empty()) {
                snapshotEntries.swap(m_snapshotEntries);
                snapshotId.swap(m_snapshotId);
            }
        }
        const bool going = batch.empty() ? WriteSnapshotNow(worker, snapshotEntries, snapshotId)
                                         : WriteBatch(worker, batch);
        if (!going)
            return;
    }
}
