#include "board/BoardClient.h"

#include <hiredis/hiredis.h>

#include <algorithm>
#include <cstdio>
#include <random>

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

bool ReadFields(const redisReply* array, StreamFields* fields)
{
    if (!array || array->type != REDIS_REPLY_ARRAY || array->elements % 2 != 0)
        return false;
    fields->clear();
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
}

void CBoardClient::Start()
{
    std::lock_guard lock(m_mutex);
    if (m_bRunning || m_reader.joinable())
        return;
    m_bRunning = true;
    m_downSince = std::chrono::steady_clock::now();
    m_reader = std::thread([this] { ReadLoop(); });
    m_writer = std::thread([this] { WriteLoop(); });
}

void CBoardClient::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_bRunning = false;
    }
    m_wake.notify_all();
    if (m_reader.joinable())
        m_reader.join();
    if (m_writer.joinable())
        m_writer.join();
    std::lock_guard lock(m_mutex);
    m_bReaderUp = m_bWriterUp = false;
}

uint64_t CBoardClient::Send(std::vector<BoardOp> ops)
{
    uint64_t seq;
    {
        std::lock_guard lock(m_mutex);
        seq = m_nNextSeq++;
        m_pending.push_back(BoardEntry{m_clientId, seq, std::move(ops)});
    }
    m_wake.notify_all();
    return seq;
}

std::vector<BoardEvent> CBoardClient::TakeEvents()
{
    std::lock_guard lock(m_mutex);
    std::vector<BoardEvent> events;
    events.swap(m_events);
    return events;
}

void CBoardClient::WriteSnapshot(std::vector<StreamEntry> entries, std::string lastId)
{
    {
        std::lock_guard lock(m_mutex);
        m_snapshotEntries = std::move(entries);
        m_snapshotId = std::move(lastId);
    }
    m_wake.notify_all();
}

void CBoardClient::SetNotify(std::function<void()> notify)
{
    std::lock_guard lock(m_mutex);
    m_notify = std::move(notify);
}

BoardState CBoardClient::State() const
{
    std::lock_guard lock(m_mutex);
    if (m_bReaderUp && m_bWriterUp)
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
    return m_pending.size();
}

std::string CBoardClient::LastReadId() const
{
    std::lock_guard lock(m_mutex);
    return m_lastReadId;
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

bool CBoardClient::Pause(int ms)
{
    std::unique_lock lock(m_mutex);
    m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !m_bRunning; });
    return m_bRunning;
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
        if (m_bReaderUp && m_bWriterUp)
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

bool CBoardClient::ReadSnapshot(CRedisLink& link, std::vector<BoardEvent>* events, StreamId* lastId)
{
    RedisReply reply = link.Command({"HGETALL", BoardSnapshotKey(m_address.name)});
    if (!reply || IsErrorReply(reply.get()))
        return false;
    events->push_back(BoardEvent{BoardEvent::Kind::Reset, {}});
    *lastId = StreamId{};
    StreamFields fields;
    if (!ReadFields(reply.get(), &fields) || fields.empty())
        return true;
    const std::string* id = nullptr;
    const std::string* data = nullptr;
    for (const auto& [name, value] : fields) {
        if (name == "id")
            id = &value;
        else if (name == "data")
            data = &value;
    }
    std::vector<StreamEntry> entries;
    std::string error;
    StreamId snapshotId;
    if (!id || !data || !ParseStreamId(*id, &snapshotId)) {
        BoardLog("board '" + m_address.name + "': snapshot refused: no valid id and data");
        return true;
    }
    if (!DecodeBoardSnapshot(*data, &entries, &error)) {
        BoardLog("board '" + m_address.name + "': snapshot refused: " + error);
        return true;
    }
    (*events)[0].stored.id = *id;   // the Reset says what the snapshot covers
    for (StreamEntry& stored : entries)
        events->push_back(BoardEvent{BoardEvent::Kind::Entry, std::move(stored)});
    *lastId = snapshotId;
    return true;
}

void CBoardClient::ReadLoop()
{
    CRedisLink link;
    StreamId lastId;
    bool joined = false;
    int backoff = m_options.backoffMinMs;
    const std::string streamKey = BoardStreamKey(m_address.name);
    const std::string snapshotKey = BoardSnapshotKey(m_address.name);
    const auto retry = [&](const std::string& error, bool refused) {
        link.Close();
        LinkDown(true, error, refused);
        if (refused)
            return false;
        const bool running = Pause(backoff);
        backoff = std::min(backoff * 2, m_options.backoffMaxMs);
        return running;
    };
    while (Pause(0)) {
        if (!link.IsOpen()) {
            std::string error;
            bool refused = false;
            if (!link.Open(m_address, m_options.connectTimeoutMs, &error, &refused)) {
                if (!retry(error, refused))
                    return;
                continue;
            }
            link.SetTimeout(m_options.blockMs + m_options.connectTimeoutMs);
            backoff = m_options.backoffMinMs;
            LinkUp(true);
        }
        if (!joined) {
            std::vector<BoardEvent> events;
            if (!ReadSnapshot(link, &events, &lastId)) {
                if (!retry("cannot read the board's snapshot: " + link.Error(), false))
                    return;
                continue;
            }
            {
                std::lock_guard lock(m_mutex);
                for (BoardEvent& event : events)
                    m_events.push_back(std::move(event));
                m_lastReadId = lastId == StreamId{} ? std::string() : FormatStreamId(lastId);
            }
            joined = true;
            Notify();
        }
        const StreamId before = lastId;
        RedisReply reply = link.Command({"XREAD", "COUNT", std::to_string(m_options.readCount), "BLOCK",
                                         std::to_string(m_options.blockMs), "STREAMS", streamKey,
                                         FormatStreamId(lastId)});
        if (!reply) {
            if (!retry("connection lost: " + link.Error(), false))
                return;
            continue;
        }
        if (IsErrorReply(reply.get())) {
            const std::string text = ReplyText(reply.get());
            if (!retry("the server refused to read the board: " + text, IsRefusal(text)))
                return;
            continue;
        }
        std::vector<BoardEvent> events;
        // [[key, [[id, [field, value, ...]], ...]]]
        if (reply->type == REDIS_REPLY_ARRAY && reply->elements == 1
            && reply->element[0]->type == REDIS_REPLY_ARRAY && reply->element[0]->elements == 2
            && reply->element[0]->element[1]->type == REDIS_REPLY_ARRAY) {
            const redisReply* list = reply->element[0]->element[1];
            for (size_t i = 0; i < list->elements; ++i) {
                const redisReply* item = list->element[i];
                StreamId id;
                if (item->type != REDIS_REPLY_ARRAY || item->elements != 2
                    || item->element[0]->type != REDIS_REPLY_STRING
                    || !ParseStreamId(std::string_view(item->element[0]->str, item->element[0]->len), &id)) {
                    BoardLog("board '" + m_address.name + "': unreadable stream reply");
                    continue;
                }
                const std::string idText(item->element[0]->str, item->element[0]->len);
                if (id > lastId)
                    lastId = id;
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
                events.push_back(BoardEvent{BoardEvent::Kind::Entry, std::move(stored)});
            }
        }
        // A snapshot beyond what this reader had seen may have trimmed
        // entries it never read: start again from that snapshot.
        RedisReply snapshotId = link.Command({"HGET", snapshotKey, "id"});
        if (!snapshotId) {
            lastId = before;   // read again once back, with the check
            if (!retry("connection lost: " + link.Error(), false))
                return;
            continue;
        }
        StreamId covered;
        if (snapshotId && snapshotId->type == REDIS_REPLY_STRING
            && ParseStreamId(ReplyText(snapshotId.get()), &covered) && covered > before) {
            joined = false;
            continue;   // the entries just read come again after the snapshot
        }
        if (!events.empty() || lastId != before) {
            {
                std::lock_guard lock(m_mutex);
                for (BoardEvent& event : events)
                    m_events.push_back(std::move(event));
                m_lastReadId = FormatStreamId(lastId);
            }
            Notify();
        }
    }
}

void CBoardClient::WriteLoop()
{
    CRedisLink link;
    int backoff = m_options.backoffMinMs;
    const std::string streamKey = BoardStreamKey(m_address.name);
    const std::string snapshotKey = BoardSnapshotKey(m_address.name);
    const auto retry = [&](const std::string& error, bool refused) {
        link.Close();
        LinkDown(false, error, refused);
        if (refused)
            return false;
        const bool running = Pause(backoff);
        backoff = std::min(backoff * 2, m_options.backoffMaxMs);
        return running;
    };
    while (Pause(0)) {
        if (!link.IsOpen()) {
            std::string error;
            bool refused = false;
            if (!link.Open(m_address, m_options.connectTimeoutMs, &error, &refused)) {
                if (!retry(error, refused))
                    return;
                continue;
            }
            backoff = m_options.backoffMinMs;
            LinkUp(false);
        }
        std::vector<BoardEntry> batch;
        std::vector<StreamEntry> snapshotEntries;
        std::string snapshotId;
        {
            std::unique_lock lock(m_mutex);
            const bool woken = m_wake.wait_for(lock, std::chrono::seconds(1), [this] {
                return !m_bRunning || !m_pending.empty() || !m_snapshotId.empty();
            });
            if (!m_bRunning)
                return;
            if (!woken) {
                lock.unlock();
                // Idle: make sure the link still stands, so the state is true.
                RedisReply pong = link.Command({"PING"});
                if (!pong && !retry("connection lost: " + link.Error(), false))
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
        if (!batch.empty()) {
            bool appended = true;
            for (const BoardEntry& entry : batch) {
                std::vector<std::string> argv{"XADD", streamKey, "*"};
                for (auto& [name, value] : EncodeBoardEntry(entry)) {
                    argv.push_back(name);
                    argv.push_back(value);
                }
                appended = appended && link.Append(argv);
            }
            size_t stored = 0;
            std::string failure;
            bool refused = false;
            for (size_t i = 0; appended && i < batch.size(); ++i) {
                RedisReply reply = link.Reply();
                if (!reply) {
                    failure = "connection lost: " + link.Error();
                    break;
                }
                if (IsErrorReply(reply.get())) {
                    const std::string text = ReplyText(reply.get());
                    refused = refused || IsRefusal(text);
                    if (failure.empty())
                        failure = "the server refused an entry: " + text;
                    continue;   // read the rest of the replies; resend from here
                }
                if (failure.empty())
                    stored = i + 1;
            }
            if (!appended && failure.empty())
                failure = "connection lost: " + link.Error();
            if (stored > 0) {
                {
                    std::lock_guard lock(m_mutex);
                    m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(stored));
                }
                Notify();
            }
            if (!failure.empty() && !retry(failure, refused))
                return;
            continue;
        }
        StreamId covered;
        if (!ParseStreamId(snapshotId, &covered))
            continue;
        // Most often another member has written it already: skip the upload.
        RedisReply current = link.Command({"HGET", snapshotKey, "id"});
        if (!current) {
            if (!retry("connection lost: " + link.Error(), false))
                return;
            continue;
        }
        StreamId currentId;
        if (current->type == REDIS_REPLY_STRING && ParseStreamId(ReplyText(current.get()), &currentId)
            && !(currentId < covered))
            continue;
        const std::string data = EncodeBoardSnapshot(snapshotEntries);
        if (data.size() > kMaxSnapshotBytes) {
            // No member could read it back: keep the stream as it is.
            BoardLog("board '" + m_address.name + "': snapshot not written: " + std::to_string(data.size())
                     + " bytes is more than a member reads");
            continue;
        }
        RedisReply reply = link.Command({"EVAL", kWriteSnapshotScript, "2", streamKey, snapshotKey, snapshotId, data,
                                         FormatStreamId(NextStreamId(covered))});
        if (!reply) {
            if (!retry("connection lost: " + link.Error(), false))
                return;
            continue;
        }
        if (IsErrorReply(reply.get())) {
            const std::string text = ReplyText(reply.get());
            BoardLog("board '" + m_address.name + "': snapshot not written: " + text);
            if (IsRefusal(text) && !retry("the server refused the snapshot: " + text, true))
                return;
            continue;
        }
        if (reply->type == REDIS_REPLY_INTEGER && reply->integer == 1)
            ++m_nSnapshotsWritten;
        Notify();
    }
}
