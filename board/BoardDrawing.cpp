#include "board/BoardDrawing.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "board/BoardLog.h"
#include "board/HeadlessBoard.h"

namespace {

// One Pump's drawing of what others drew, before the host's own input gets
// its turn: a flood of entries (a late join, a hostile member) is drawn in
// slices, and local ink still shows at once in between.
constexpr std::chrono::microseconds kPumpSlice{8000};

bool EarlierInStream(const std::string& a, const std::string& b)
{
    StreamId ia, ib;
    ParseStreamId(a, &ia);
    ParseStreamId(b, &ib);
    return ia < ib;
}

// The pen a canvas draws with, as a board carries it.
BoardPen PenOf(const CInkCanvas& canvas, uint32_t color)
{
    const float ppu = canvas.m_fPixelsPerUnit;
    const int scale = ppu == 1 ? 0 : int(std::lround(ppu * 1000));
    const bool carried = scale >= kMinBoardWidthScale && scale <= kMaxBoardWidthScale;
    const int width = carried ? canvas.GetScaledWidth() : canvas.m_nPenWidth;
    return BoardPen{canvas.m_nPenType, std::clamp(width, 0, 20), color, carried ? scale : 0};
}

} // namespace

CBoardDrawing::CBoardDrawing(CDrawing& drawing, CBoardDrawingHost& host, BoardAddress address,
                             BoardClientOptions options, BoardMemberRole role)
    : m_drawing(drawing)
    , m_host(host)
    , m_role(role)
    , m_client(std::move(address), std::move(options))
    , m_ink(drawing)
    , m_history(m_client.Address().name, m_client.ClientId())
    , m_pumpSlice(kPumpSlice)
{
}

CBoardDrawing::~CBoardDrawing()
{
    Stop();
}

void CBoardDrawing::Start()
{
    StartPicture(true);
    m_drawing.AddListener(this);
    m_bListening = true;
    m_client.Start();
}

void CBoardDrawing::Stop()
{
    m_client.SetNotify({});
    m_client.Stop();
    if (m_bListening)
        m_drawing.RemoveListener(this);
    m_bListening = false;
}

void CBoardDrawing::StartPicture(bool announcePen)
{
    // Every machine's picture starts the same: the board's background, no
    // notice text, nothing drawn.
    CInkCanvas& canvas = m_drawing.Canvas();
    const COLORREF color = canvas.m_tips.empty() ? 0 : canvas.m_tips.rbegin()->second->GetColor();
    UseBoardBanner(canvas);
    m_host.RestartDrawing(kBoardBackground);
    if (canvas.m_tips.empty())
        m_drawing.Dot(-kBoardSeedReach, -kBoardSeedReach, kBoardSeedContact, ChangeOrigin::Board);
    m_drawing.SetColor(color, ChangeOrigin::Board);
    m_ink.Reset();
    const BoardPen pen = PenOf(canvas, uint32_t(color));
    m_localPen = pen;
    // Without input of its own the canvas keeps whatever the board's ink
    // left in place: no pen of ours to put back.
    m_ink.SetLocalPen(m_role.input ? std::optional<BoardPen>(pen) : std::nullopt);
    m_tail.clear();
    m_bReread = m_bRereadAsked = false;
    m_outgoing.clear();
    m_outgoingAt.clear();
    m_outgoingUnits.clear();
    m_localDown.clear();
    // Our pen goes first, so every machine draws our strokes with it. When
    // the picture is read again, the stream has it already: an entry of
    // ours now would mark every older one, yet to be read back and drawn
    // again, as drawn.
    if (!announcePen || !m_role.input)
        return;
    const size_t at = m_drawing.Record().Ops().size();
    Queue(PenTypeOp(pen.type), at);
    Queue(WidthOp(pen.width, pen.scale), at);
    Queue(ColorOp(pen.color), at);
}

void CBoardDrawing::Queue(BoardOp op, size_t recordOp)
{
    if (m_outgoing.empty()) {
        // Where the entry's operations begin in the record: before the pen
        // settings put in place for its first drawing operation, if any.
        m_nOutgoingFirstOp = std::min(recordOp, m_nPenPutAt);
        m_nPenPutAt = SIZE_MAX;
    }
    m_outgoing.push_back(op);
    m_outgoingAt.push_back(recordOp);
    if (!m_bFlushQueued) {
        m_bFlushQueued = true;
        m_host.FlushSoon();
    }
}

void CBoardDrawing::OnDrawingOp(const RecordOp& op, ChangeOrigin origin)
{
    // Only this machine's own input goes to the board.
    if (origin != ChangeOrigin::Local || !m_role.input)
        return;
    if (op.unit != kNoUnit
        && std::find(m_outgoingUnits.begin(), m_outgoingUnits.end(), op.unit) == m_outgoingUnits.end())
        m_outgoingUnits.push_back(op.unit);
    const int x = op.a[0], y = op.a[1];
    const size_t at = m_drawing.Record().Ops().size() - 1;   // this operation
    const auto& units = m_drawing.Record().Units();
    const UnitKind unitKind = op.unit < units.size() ? units[op.unit].kind : UnitKind::Stroke;
    // Coordinates outside what a board carries are dropped rather than sent:
    // every other machine would refuse the whole entry. (Only points: a
    // colour's bits are no coordinate.)
    const auto onBoard = [](int64_t v) { return v >= -kMaxBoardCoordinate && v <= kMaxBoardCoordinate; };
    const bool point = op.kind >= OpKind::Down && op.kind <= OpKind::EraseUp;
    const bool line = op.kind == OpKind::Line;
    if ((point || op.kind == OpKind::PressureMove)
        && (!onBoard(x) || !onBoard(y) || (line && (!onBoard(op.a[2]) || !onBoard(op.a[3])))))
        return;
    switch (op.kind) {
    case OpKind::PenType:
        if (op.a[0] >= 2 && op.a[0] <= 5) {
            Queue(PenTypeOp(op.a[0]), at);
            m_localPen.type = op.a[0];
            m_ink.SetLocalPen(m_localPen);
        }
        break;
    case OpKind::Width: {
        // As the canvas took it: in its units on a denser screen, so every
        // machine draws it at the size this one does.
        const BoardPen pen = PenOf(m_drawing.Canvas(), m_localPen.color);
        m_localPen.width = pen.width;
        m_localPen.scale = pen.scale;
        Queue(WidthOp(pen.width, pen.scale), at);
        m_ink.SetLocalPen(m_localPen);
        break;
    }
    case OpKind::Color:
        m_localPen.color = uint32_t(op.a[0]) & 0xFFFFFF;
        Queue(ColorOp(m_localPen.color), at);
        m_ink.SetLocalPen(m_localPen);
        break;
    case OpKind::Down:
    case OpKind::Move:
    case OpKind::PressureMove:
    case OpKind::Up:
    case OpKind::Dot:
    case OpKind::Line:
    case OpKind::EraseDown:
    case OpKind::EraseMove:
    case OpKind::EraseUp: {
        // A contact's event goes as the record holds it, in the one vocabulary
        // (a stylus's pressure within what a board carries).
        BoardOp sent = BoardOpOf(op);
        if (op.kind == OpKind::PressureMove)
            sent.args[3] = std::clamp<int64_t>(sent.args[3], 0, 1000);
        Queue(sent, at);
        if (op.kind == OpKind::Down || op.kind == OpKind::EraseDown)
            m_localDown.insert(op.id);
        else if (op.kind == OpKind::Up || op.kind == OpKind::EraseUp)
            m_localDown.erase(op.id);
        break;
    }
    case OpKind::Clear:
        if (op.unit != kNoUnit && unitKind == UnitKind::Clear)
            Queue(ClearOp(), at);
        break;
    case OpKind::BkColor:
        if (op.unit != kNoUnit)
            Queue(BkColorOp(uint32_t(op.a[0]) & 0xFFFFFF), at);
        break;
    default:
        // A new canvas, its growth and pictures stay on this machine.
        break;
    }
}

void CBoardDrawing::BeforeDrawingOp(const RecordOp&, ChangeOrigin origin)
{
    if (origin != ChangeOrigin::Local || !m_role.input)
        return;
    // Our pen, in place only now: the same settings changes, at the same
    // point, as every other machine makes before drawing what we send.
    if (m_outgoing.empty() && m_nPenPutAt == SIZE_MAX)
        m_nPenPutAt = m_drawing.Record().Ops().size();
    m_ink.PutLocalPen();
}

void CBoardDrawing::OnStrokeErase(int x, int y, int radius, ChangeOrigin origin)
{
    if (origin != ChangeOrigin::Local || !m_role.input)
        return;
    Queue(StrokeEraseOp(x, y, std::clamp<int>(radius, 1, int(kMaxStrokeEraseRadius))), m_drawing.Record().Ops().size());
}

void CBoardDrawing::Flush()
{
    m_bFlushQueued = false;
    if (m_outgoing.empty())
        return;
    std::vector<BoardOp> ops = std::move(m_outgoing);
    m_outgoing.clear();
    const std::vector<size_t> at = std::exchange(m_outgoingAt, {});
    std::vector<uint32_t> units = std::move(m_outgoingUnits);
    m_outgoingUnits.clear();
    m_history.Activity(CSnapshotTimer::Clock::now());
    // One entry holds at most what a reader accepts.
    for (size_t from = 0, end; from < ops.size(); from = end) {
        end = EntryEnd(ops, from);
        const std::vector<BoardOp> part(ops.begin() + ptrdiff_t(from), ops.begin() + ptrdiff_t(end));
        if (m_tail.empty())
            m_tailState = m_ink.Save();
        const uint64_t seq = m_client.Send(part);
        NoteOwn(seq, part, from == 0 ? units : std::vector<uint32_t>{});
        if (at.size() == ops.size())
            m_ink.NameOwnUnits(m_client.ClientId(), seq, BegunUnits(at, from, end));
        // Our pen alone (as at joining) draws nothing, and other machines'
        // entries do not depend on it: where the stream puts it changes no
        // pixel, so it is not put in order (which would draw the whole
        // board again after a join).
        if (!std::all_of(part.begin(), part.end(), [](const BoardOp& op) { return op.IsPenSetting(); }))
            KeepBlock(Block{BoardEntry{m_client.ClientId(), seq, part}, m_nOutgoingFirstOp, true, {}});
        m_nOutgoingFirstOp = m_drawing.Record().Ops().size();
    }
}

uint64_t CBoardDrawing::SendUndrawn(std::vector<BoardOp> ops)
{
    m_history.Activity(CSnapshotTimer::Clock::now());
    return m_client.Send(std::move(ops));
}

void CBoardDrawing::NoteOwn(uint64_t seq, const std::vector<BoardOp>& ops, const std::vector<uint32_t>& units)
{
    if (m_nRereadOwnSeq != 0)
        m_heldOwn.push_back(OwnEntry{seq, ops, units});
    else
        m_ink.NoteOwnEntry(m_client.ClientId(), seq, ops, units);
}

void CBoardDrawing::ReleaseHeldOwn()
{
    for (const OwnEntry& held : m_heldOwn)
        m_ink.NoteOwnEntry(m_client.ClientId(), held.seq, held.ops, held.units);
    m_heldOwn.clear();
    m_nRereadOwnSeq = 0;
}

void CBoardDrawing::ReleaseHeldOwnIfAnswered(const std::string& readBefore)
{
    if (m_nRereadOwnSeq == 0)
        return;
    // Turned away by the server: nothing of ours comes back.
    if (m_client.Refused()) {
        ReleaseHeldOwn();
        return;
    }
    // Stored, and the reader is past it, yet never drawn here: it was left
    // out (refused by the readers, or trimmed by a snapshot that left it out).
    const auto [storedSeq, storedId] = m_client.LastStored();
    StreamId stored, read;
    if (storedSeq >= m_nRereadOwnSeq && ParseStreamId(storedId, &stored) && ParseStreamId(readBefore, &read)
        && !(read < stored))
        ReleaseHeldOwn();
}

std::vector<uint32_t> CBoardDrawing::BegunUnits(const std::vector<size_t>& at, size_t from, size_t end) const
{
    // A unit begins at the operation that is its first (a press, a dot, a
    // line), as another member's drawing of the entry begins it there.
    const auto& ops = m_drawing.Record().Ops();
    const auto& units = m_drawing.Record().Units();
    std::vector<uint32_t> begun;
    for (size_t i = from; i < end; ++i) {
        const size_t op = at[i];
        const uint32_t unit = op < ops.size() ? ops[op].unit : kNoUnit;
        if (unit >= units.size() || units[unit].firstOp != op)
            continue;
        const UnitKind kind = units[unit].kind;
        if (kind == UnitKind::Stroke || kind == UnitKind::Dot || kind == UnitKind::Line)
            begun.push_back(unit);
    }
    return begun;
}

std::vector<BoardUnitName> CBoardDrawing::NamesOf(const std::vector<uint32_t>& units) const
{
    std::vector<BoardUnitName> names;
    for (uint32_t unit : units) {
        if (const BoardUnitName* name = m_ink.NameOf(unit))
            names.push_back(*name);
    }
    return names;
}

std::vector<uint32_t> CBoardDrawing::UnitsNamed(const std::vector<BoardUnitName>& names) const
{
    std::vector<uint32_t> units;
    for (const BoardUnitName& name : names) {
        const uint32_t unit = m_ink.UnitNamed(name);
        if (unit != kNoUnit)
            units.push_back(unit);
    }
    return units;
}

bool CBoardDrawing::Edit(const InkEdit& edit, std::vector<uint32_t>* added)
{
    if (!m_localDown.empty() || m_nRereadOwnSeq != 0)
        return false;
    Flush();   // our strokes go first, and so have their names
    if (edit.kind == InkEdit::Kind::Paste)
        return PasteInk(edit, added);
    std::vector<BoardUnitName> names = NamesOf(edit.units);
    BoardOp op;
    if (names.empty() || names.size() > kMaxEditUnits || !BoardEditOf(edit, std::move(names), &op))
        return false;
    return SendOwn({op}, added);
}

bool CBoardDrawing::PasteInk(const InkEdit& edit, std::vector<uint32_t>* added)
{
    // Pasted ink is new ink of ours: strokes of a contact of its own with
    // each piece's pen, then our pen again. Every member draws them as any
    // strokes of ours (an undo takes back one stroke at a time).
    constexpr uint32_t kPasteContact = 0xFFFFFFF0u;
    std::vector<BoardOp> ops;
    for (const EditInk& piece : edit.ink) {
        const EditInk placed = TransformedInk(piece, edit.transform);
        if (!IsDrawableInk(placed))
            continue;
        if (placed.ops.front().kind == OpKind::Image)
            return false;   // a picture: no board operation carries one
        ops.push_back(PenTypeOp(placed.penType));
        ops.push_back(WidthOp(placed.unitWidth, placed.widthScale));
        ops.push_back(ColorOp(placed.color & 0xFFFFFF));
        bool open = false;
        POINT last{0, 0};
        for (const RecordOp& drawn : placed.ops) {
            BoardOp op = BoardOpOf(drawn);
            op.args[FormOf(op.kind).contact] = kPasteContact;
            if (op.kind == OpKind::PressureMove)
                op.args[3] = std::clamp<int64_t>(op.args[3], 0, kMaxBoardPressure);
            ops.push_back(op);
            if (op.kind == OpKind::Down)
                open = true;
            else if (op.kind == OpKind::Up)
                open = false;
            last = POINT{drawn.a[0], drawn.a[1]};
        }
        if (open)
            ops.push_back(StrokeOp(OpKind::Up, last.x, last.y, kPasteContact));
    }
    if (ops.empty())
        return false;
    ops.push_back(PenTypeOp(m_localPen.type));
    ops.push_back(WidthOp(m_localPen.width, m_localPen.scale));
    ops.push_back(ColorOp(m_localPen.color));
    bool applied = true;
    for (size_t from = 0, end; from < ops.size(); from = end) {
        end = EntryEnd(ops, from);
        applied = SendOwn(std::vector<BoardOp>(ops.begin() + ptrdiff_t(from), ops.begin() + ptrdiff_t(end)), added)
            && applied;
    }
    return applied;
}

bool CBoardDrawing::CanUndo() const
{
    if (m_nRereadOwnSeq != 0)
        return false;
    const std::vector<uint32_t>* units = m_ink.UnitsOf(m_client.ClientId());
    if (!units)
        return false;
    return std::any_of(units->begin(), units->end(), [&](uint32_t unit) { return m_ink.StepShown(unit); });
}

bool CBoardDrawing::Undo()
{
    // Not in the middle of a stroke, nor before our older steps are back
    // from the stream: which step is the newest is not known here yet.
    if (!m_localDown.empty() || m_nRereadOwnSeq != 0)
        return false;
    Flush();
    return SendOwn({UndoOp()}, nullptr);
}

bool CBoardDrawing::SendOwn(const std::vector<BoardOp>& ops, std::vector<uint32_t>* added)
{
    m_history.Activity(CSnapshotTimer::Clock::now());
    if (m_tail.empty())
        m_tailState = m_ink.Save();
    const size_t firstOp = m_drawing.Record().Ops().size();
    const uint64_t seq = m_client.Send(ops);
    const BoardEntry entry{m_client.ClientId(), seq, ops};
    std::string reason;
    const bool applied = m_ink.Apply(entry, &reason);
    if (!applied)
        BoardLog("board '" + m_client.Address().name + "': our own entry refused: " + reason);
    KeepBlock(Block{entry, firstOp, true, {}});
    for (uint32_t index = 0; added; ++index) {
        const uint32_t unit = m_ink.UnitNamed(BoardUnitName{m_client.ClientId(), seq, index});
        if (unit == kNoUnit)
            break;
        added->push_back(unit);
    }
    m_host.ShowChanges();
    return applied;
}

void CBoardDrawing::KeepBlock(Block block)
{
    if (m_bReread)
        return;
    if (m_tail.size() >= m_nMaxTail) {
        // Too much to put in order here (a long time offline): the board's
        // picture is read again once everything of ours is stored.
        BoardLog("board '" + m_client.Address().name + "': more than " + std::to_string(m_nMaxTail)
                 + " entries to put in stream order; the picture will be read again from the board");
        m_tail.clear();
        m_bReread = true;
        return;
    }
    m_tail.push_back(std::move(block));
}

bool CBoardDrawing::ApplyRemote(const StreamEntry& stored)
{
    const size_t firstOp = m_drawing.Record().Ops().size();
    std::string reason;
    const size_t repeats = m_ink.Repeats();
    const bool applied = m_ink.Apply(stored.entry, &reason);
    if (!applied) {
        ++m_nRefused;
        BoardLog("board '" + m_client.Address().name + "': entry " + stored.id + " refused: " + reason);
        return false;
    }
    if (m_ink.Repeats() != repeats)
        return false;
    if (!m_tail.empty())
        KeepBlock(Block{stored.entry, firstOp, false, stored.id});
    m_host.ShowChanges();
    return true;
}

size_t CBoardDrawing::Pump()
{
    Flush();
    size_t drawn = 0;
    DrawnTimes times;
    const auto now = CSnapshotTimer::Clock::now();
    // A picture read again waits while a stroke of ours is down; meanwhile
    // nothing more is taken, so the client stops reading once its queue is full.
    std::vector<BoardEvent> events;
    // Where the reader stood before the events were taken (wanted only while
    // older entries of ours are awaited): every entry up to there is among
    // them or was taken before.
    const std::string readBefore = m_nRereadOwnSeq != 0 ? m_client.LastReadId() : std::string();
    const bool fromClient = m_waitingReset.empty() && m_deferred.empty();
    if (!m_deferred.empty())
        events = std::exchange(m_deferred, {});
    else if (fromClient)
        events = m_client.TakeEvents();
    else if (m_localDown.empty())
        events = std::exchange(m_waitingReset, {});
    const auto sliceStart = std::chrono::steady_clock::now();
    times.taken = sliceStart;
    bool restarted = false;
    for (auto it = events.begin(); it != events.end(); ++it) {
        if (it != events.begin() && std::chrono::steady_clock::now() - sliceStart >= m_pumpSlice) {
            // The rest in order after the window's input and a repaint.
            m_deferred.assign(std::make_move_iterator(it), std::make_move_iterator(events.end()));
            m_host.PumpSoon();
            break;
        }
        BoardEvent& event = *it;
        if (event.kind == BoardEvent::Kind::Reset) {
            restarted = true;
            ++m_nResets;
            m_history.Restart(event.stored.id);
            m_nOwnReadSeq = 0;
            // The first one opens the board: the picture was started at
            // Start, and what we drew since waits in the tail to be put in
            // stream order with what follows (a snapshot and the entries
            // after it). A later one means the picture is built again from
            // what follows: what we drew comes back from the stream.
            if (!m_bOpened) {
                m_bOpened = true;
                continue;
            }
            // A stroke of ours in progress began on the picture as it is: it
            // ends there, and comes back whole from the stream with the rest.
            if (!m_localDown.empty()) {
                m_waitingReset.assign(std::make_move_iterator(it), std::make_move_iterator(events.end()));
                break;
            }
            StartPicture(false);
            m_nRereadOwnSeq = m_client.LastSeq();
            m_heldOwn.clear();
            continue;
        }
        const bool own = event.stored.entry.client == m_client.ClientId();
        const uint64_t seq = event.stored.entry.seq;
        if (own) {
            // Its first stored copy is where every reader draws it; a resend
            // after a lost reply is stored again further on and dropped.
            for (Block& block : m_tail) {
                if (block.own && block.entry.seq == seq && block.streamId.empty())
                    block.streamId = event.stored.id;
            }
            // One drawn here after the picture was started again: every
            // older one of ours has been read before it.
            if (m_nRereadOwnSeq != 0 && seq > m_nRereadOwnSeq)
                ReleaseHeldOwn();
            // Our own entry read back: drawn already, unless the picture was
            // started again since (then drawn now, as anyone else's). A
            // resend after a lost reply comes back twice: only the first
            // is part of the picture.
            if (seq <= m_ink.LastSeq(m_client.ClientId())) {
                if (seq > m_nOwnReadSeq) {
                    m_nOwnReadSeq = seq;
                    KeepEntry(std::move(event.stored), now);
                }
                continue;
            }
        }
        if (m_drawnHook)
            times.began = std::chrono::steady_clock::now();
        if (ApplyRemote(event.stored)) {
            if (own)
                m_nOwnReadSeq = seq;
            if (m_drawnHook) {
                times.ended = std::chrono::steady_clock::now();
                m_drawnHook(event, times);
            }
            KeepEntry(std::move(event.stored), now);
            ++drawn;
        }
        // Back, drawn or refused by the limits every reader keeps: nothing
        // older of ours is to come.
        if (own && seq == m_nRereadOwnSeq)
            ReleaseHeldOwn();
    }
    if (fromClient && !restarted && m_waitingReset.empty() && m_deferred.empty())
        ReleaseHeldOwnIfAnswered(readBefore);
    if (m_bReread && !m_bRereadAsked && m_outgoing.empty() && m_localDown.empty() && m_client.Pending() == 0) {
        m_bRereadAsked = true;
        ++m_nRereads;
        m_client.ReadAgain();
    }
    Settle();
    // Nothing of ours on its way: what the stream holds is the picture.
    if (m_role.snapshots && IsQuiet())
        m_history.MaybeWrite(m_client, now);
    // The window reads its pen settings from the canvas: ours go back in
    // place once no stroke is in progress anywhere (no tip then holds
    // anything a rebuild of the tips would lose).
    if (m_ink.ActiveContacts() == 0 && m_localDown.empty()) {
        m_ink.PutLocalPen();
    }
    const BoardState state = m_client.State();
    if (state != m_lastState || m_client.Refused() != m_bLastRefused) {
        m_lastState = state;
        m_bLastRefused = m_client.Refused();
        m_host.StateChanged();
    }
    return drawn;
}

void CBoardDrawing::KeepEntry(StreamEntry stored, CSnapshotTimer::Clock::time_point now)
{
    if (m_role.keepEntries)
        m_history.Add(std::move(stored), now);
}

bool CBoardDrawing::DrawnToEnd() const
{
    // The flag is read first: events handed over before it was set are
    // waiting in the client or here, and counted as not drawn.
    const bool readToEnd = m_client.ReadToEnd();
    return readToEnd && m_deferred.empty() && m_waitingReset.empty() && !m_client.HasEvents();
}

bool CBoardDrawing::IsQuiet() const
{
    if (m_bReread || !m_waitingReset.empty() || !m_deferred.empty() || !m_outgoing.empty() || !m_localDown.empty()
        || m_client.Pending() > 0 || m_client.HasEvents())
        return false;
    return std::all_of(m_tail.begin(), m_tail.end(), [](const Block& b) { return !b.streamId.empty(); });
}

bool CBoardDrawing::Settle()
{
    if (m_tail.empty() || !IsQuiet())
        return false;
    std::vector<Block> ordered = m_tail;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Block& a, const Block& b) { return EarlierInStream(a.streamId, b.streamId); });
    bool same = true;
    for (size_t i = 0; i < ordered.size() && same; ++i)
        same = ordered[i].entry.client == m_tail[i].entry.client && ordered[i].entry.seq == m_tail[i].entry.seq;
    if (same) {
        m_tail.clear();
        return false;
    }
    RECT area{0, 0, 0, 0};
    // An edit of ink drawn in another order may take other ink, or none, and
    // put it anywhere: the whole picture is put back then.
    const bool edits = std::any_of(m_tail.begin(), m_tail.end(), [](const Block& block) {
        return std::any_of(block.entry.ops.begin(), block.entry.ops.end(),
                           [](const BoardOp& op) { return op.kind == OpKind::InkEdit; });
    });
    const RECT whole{0, 0, m_drawing.Canvas().m_nWidth, m_drawing.Canvas().m_nHeight};
    if (!m_drawing.Rewind(m_tail.front().firstOp, &area, ChangeOrigin::Board, edits ? &whole : nullptr)) {
        BoardLog("board '" + m_client.Address().name + "': the picture could not be put in stream order here");
        m_tail.clear();
        return false;
    }
    // Drawn again in stream order inside the area, every entry through the
    // board's ink as another machine draws it.
    m_ink.Restore(m_tailState);
    for (const Block& block : ordered) {
        std::string reason;
        if (!m_ink.Apply(block.entry, &reason))
            BoardLog("board '" + m_client.Address().name + "': entry refused on re-render: " + reason);
    }
    m_drawing.EndRewind(area, ChangeOrigin::Board);
    m_tail.clear();
    ++m_nResettles;
    m_host.ShowChanges();
    return true;
}
