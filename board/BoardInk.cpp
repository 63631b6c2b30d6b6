#include "board/BoardInk.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "document/Drawing.h"
#include "engine/InkCanvas.h"

namespace {

// A pen setting of an entry, into the pen its client draws with; false for
// any other operation.
bool TakePenSetting(const BoardOp& op, BoardPen& pen)
{
    switch (op.kind) {
    case OpKind::PenType: pen.type = int(op.args[0]); return true;
    case OpKind::Width:
        pen.width = int(op.args[0]);
        pen.scale = int(op.args[1]);
        return true;
    case OpKind::Color: pen.color = uint32_t(op.args[0]); return true;
    default: return false;
    }
}

} // namespace

CBoardInk::CBoardInk(CInkCanvas& canvas) : m_canvas(canvas) {}
CBoardInk::CBoardInk(CDrawing& drawing) : m_canvas(drawing.Canvas()), m_pDrawing(&drawing) {}

CBoardInk::State CBoardInk::Save() const
{
    return State{m_clients, m_contacts, m_freeIds, m_nNextId, m_nRepeats};
}

void CBoardInk::Restore(const State& state)
{
    m_clients = state.clients;
    m_contacts = state.contacts;
    m_freeIds = state.freeIds;
    m_nNextId = state.nextId;
    m_nRepeats = state.repeats;
    if (m_pDrawing)
        ForgetNamesFrom(uint32_t(m_pDrawing->Record().Units().size()));
}

void CBoardInk::NoteOwnEntry(const std::string& client, uint64_t seq, const std::vector<BoardOp>& ops,
                             const std::vector<uint32_t>& units)
{
    ClientState& state = m_clients[client];
    state.lastSeq = std::max(state.lastSeq, seq);
    for (const BoardOp& op : ops)
        TakePenSetting(op, state.pen);
    state.units.insert(state.units.end(), units.begin(), units.end());
}

const std::vector<uint32_t>* CBoardInk::UnitsOf(const std::string& client) const
{
    const auto it = m_clients.find(client);
    return it == m_clients.end() ? nullptr : &it->second.units;
}

void CBoardInk::SetLocalPen(std::optional<BoardPen> pen)
{
    m_localPen = pen;
    if (!m_pDrawing)
        RestoreLocalPen();
}

void CBoardInk::Reset()
{
    m_clients.clear();
    m_contacts.clear();
    m_freeIds.clear();
    m_nNextId = kBoardContactBase;
    m_nRepeats = 0;
    m_unitOfName.clear();
    m_nameOfUnit.clear();
}

uint64_t CBoardInk::LastSeq(const std::string& client) const
{
    const auto it = m_clients.find(client);
    return it == m_clients.end() ? 0 : it->second.lastSeq;
}

bool CBoardInk::CheckLimits(const BoardEntry& entry, const ClientState* client, std::string* reason) const
{
    if (!client && m_clients.size() >= kMaxBoardClients) {
        *reason = "more than " + std::to_string(kMaxBoardClients) + " clients on the board";
        return false;
    }
    // Walk the entry's contacts as Apply will, without drawing.
    std::set<uint32_t> started;   // contacts of this client in progress after each op
    // Its own only (the contacts are ordered by client): a walk over the
    // whole board's would cost every entry a thousand steps in a lecture hall.
    for (auto it = m_contacts.lower_bound(ContactKey{entry.client, 0});
         client && it != m_contacts.end() && it->first.first == entry.client; ++it)
        started.insert(it->first.second);
    size_t boardActive = m_contacts.size();
    for (const BoardOp& op : entry.ops) {
        if (!op.IsStroke())
            continue;
        const uint32_t contact = op.Contact();
        const bool active = started.count(contact) != 0;
        const bool stays = op.kind == OpKind::Down || op.kind == OpKind::Move
            || op.kind == OpKind::PressureMove || op.kind == OpKind::EraseDown
            || op.kind == OpKind::EraseMove;
        if (!active && (stays || op.kind == OpKind::Dot || op.kind == OpKind::Line)) {
            // A new contact, if only for the one operation.
            if (started.size() + 1 > kMaxClientContacts) {
                *reason = "client '" + entry.client + "' draws with more than " + std::to_string(kMaxClientContacts)
                    + " contacts at once";
                return false;
            }
            if (boardActive + 1 > kMaxBoardContacts) {
                *reason = "more than " + std::to_string(kMaxBoardContacts) + " contacts at once on the board";
                return false;
            }
            if (stays) {
                started.insert(contact);
                ++boardActive;
            }
        } else if (active && (op.kind == OpKind::Up || op.kind == OpKind::EraseUp)) {
            started.erase(contact);
            --boardActive;
        }
    }
    return true;
}

uint32_t CBoardInk::Acquire(const ContactKey& key, ClientState& client)
{
    const auto it = m_contacts.find(key);
    if (it != m_contacts.end())
        return it->second;
    uint32_t id;
    if (!m_freeIds.empty()) {
        id = *m_freeIds.begin();
        m_freeIds.erase(m_freeIds.begin());
    } else {
        id = m_nNextId++;
    }
    m_contacts.emplace(key, id);
    ++client.contacts;
    return id;
}

void CBoardInk::Release(const ContactKey& key, ClientState& client)
{
    const auto it = m_contacts.find(key);
    if (it == m_contacts.end())
        return;
    m_freeIds.insert(it->second);
    m_contacts.erase(it);
    --client.contacts;
}

void CBoardInk::UsePen(const BoardPen& pen, uint32_t canvasId)
{
    // Each of these rebuilds every tip: only when they change.
    if (m_pDrawing) {
        // The record keeps colours for every tip at once (every contact gets
        // its own client's colour again before its next operation), and a
        // new tip takes the current one's.
        SeedTip();
        SetPen(pen);
        return;
    }
    if (m_canvas.m_nPenType != pen.type)
        m_canvas.SetPenType(pen.type);
    if (OtherWidth(pen))
        SetWidth(pen);
    m_canvas.SelectTip(canvasId);
    // The colour goes to this contact's tip only: other contacts' tips get
    // theirs before their own next operation.
    m_canvas.m_pTip->SetColor(pen.color);
}

void CBoardInk::SeedTip()
{
    // Without any tip yet a colour would be lost: a tip is made first, by a
    // dot far off the surface.
    if (m_canvas.m_tips.empty())
        m_pDrawing->Dot(-kBoardSeedReach, -kBoardSeedReach, kBoardSeedContact, ChangeOrigin::Board);
}

bool CBoardInk::OtherWidth(const BoardPen& pen) const
{
    // A scale of 1 draws as a width in pixels does, however it was written.
    const int scale = pen.scale == 1000 ? 0 : pen.scale;
    const int canvasScale = m_canvas.m_fPixelsPerUnit == 1 ? 0 : int(std::lround(m_canvas.m_fPixelsPerUnit * 1000));
    if (scale == 0 && canvasScale == 0)
        return m_canvas.m_nPenWidth != pen.width;
    return m_canvas.GetScaledWidth() != pen.width || canvasScale != scale;
}

void CBoardInk::SetWidth(const BoardPen& pen)
{
    const bool scaled = pen.scale != 0 && pen.scale != 1000;
    if (m_pDrawing) {
        if (scaled)
            m_pDrawing->SetScaledWidth(pen.width, float(pen.scale) / 1000, ChangeOrigin::Board);
        else
            m_pDrawing->SetWidth(pen.width, ChangeOrigin::Board);
    } else if (scaled) {
        m_canvas.SetScaledWidth(pen.width, float(pen.scale) / 1000);
    } else {
        m_canvas.SetWidth(pen.width);
    }
}

void CBoardInk::SetPen(const BoardPen& pen)
{
    if (m_pDrawing) {
        if (m_canvas.m_nPenType != pen.type)
            m_pDrawing->SetPenType(pen.type, ChangeOrigin::Board);
        if (OtherWidth(pen))
            SetWidth(pen);
        if (!m_canvas.m_pTip || m_canvas.m_pTip->GetColor() != pen.color)
            m_pDrawing->SetColor(pen.color, ChangeOrigin::Board);
        return;
    }
    if (m_canvas.m_nPenType != pen.type)
        m_canvas.SetPenType(pen.type);
    if (OtherWidth(pen))
        SetWidth(pen);
    m_canvas.SetColor(pen.color);
}

void CBoardInk::PutPenSetting(const BoardOp& op)
{
    // The machine that sent it changed its canvas right there, every tip
    // with it (a brush stroke in progress starts its taper again), whatever
    // else was being drawn: the same change at the same point of the stream
    // keeps every machine's strokes alike.
    switch (op.kind) {
    case OpKind::PenType:
        if (m_pDrawing)
            m_pDrawing->SetPenType(int(op.args[0]), ChangeOrigin::Board);
        else
            m_canvas.SetPenType(int(op.args[0]));
        break;
    case OpKind::Width: SetWidth(BoardPen{0, int(op.args[0]), 0, int(op.args[1])}); break;
    case OpKind::Color:
        if (!m_pDrawing) {
            m_canvas.SetColor(COLORREF(op.args[0]));
            break;
        }
        SeedTip();
        m_pDrawing->SetColor(COLORREF(op.args[0]), ChangeOrigin::Board);
        break;
    default: break;
    }
}

void CBoardInk::RestoreLocalPen()
{
    if (m_localPen)
        SetPen(*m_localPen);
}

void CBoardInk::NoteUnit(ClientState& client, size_t opsBefore)
{
    if (!m_pDrawing || m_pDrawing->Record().Ops().size() == opsBefore)
        return;
    const uint32_t unit = m_pDrawing->Record().Ops().back().unit;
    if (unit != kNoUnit && (client.units.empty() || client.units.back() != unit))
        client.units.push_back(unit);
}

void CBoardInk::Draw(const BoardOp& op, uint32_t id)
{
    RecordOp drawn = RecordOpOf(op);
    drawn.id = id;   // the canvas's contact for the client's
    if (m_pDrawing)
        m_pDrawing->Perform(drawn, ChangeOrigin::Board);
    else
        CInkRecord::Execute(m_canvas, nullptr, drawn, {}, {}, {});
}

void CBoardInk::WholeBoard(const BoardOp& op, ClientState& client)
{
    switch (op.kind) {
    case OpKind::Clear:
        if (m_pDrawing)
            m_pDrawing->Clear(ChangeOrigin::Board);
        else
            m_canvas.Clear();
        break;
    case OpKind::BkColor:
        if (m_pDrawing) {
            m_pDrawing->ChangeBkColor(COLORREF(op.args[0]), ChangeOrigin::Board);
        } else {
            m_canvas.SetBkColor(COLORREF(op.args[0]));
            m_canvas.Clear();
        }
        break;
    case OpKind::StrokeErase:
        if (m_pDrawing) {
            // Each touch is a step of its own: every machine finds the same
            // strokes under it, since every machine has the same record there.
            m_pDrawing->BeginStrokeErase(ChangeOrigin::Board);
            m_pDrawing->StrokeEraseAt(int(op.args[0]), int(op.args[1]), int(op.args[2]), ChangeOrigin::Board);
            m_pDrawing->EndStrokeErase(ChangeOrigin::Board);
        }
        break;
    case OpKind::Undo:
        // The client's newest step still shown goes, on every machine alike
        // (stroke-eraser touches are not among its steps: what they took
        // stays; an edit whose ink another step took since is passed over).
        if (m_pDrawing) {
            while (!client.units.empty()) {
                const uint32_t unit = client.units.back();
                client.units.pop_back();
                if (!StepShown(unit))
                    continue;
                if (m_pDrawing->Record().Units()[unit].kind == UnitKind::Edit)
                    m_pDrawing->RevertEdit(unit, ChangeOrigin::Board);
                else
                    m_pDrawing->HideUnits({unit}, ChangeOrigin::Board);
                break;
            }
        }
        break;
    default: break;
    }
}

bool CBoardInk::Apply(const BoardEntry& entry, std::string* reason)
{
    const auto found = m_clients.find(entry.client);
    if (found != m_clients.end() && entry.seq <= found->second.lastSeq) {
        ++m_nRepeats;
        return true;
    }
    if (!CheckLimits(entry, found == m_clients.end() ? nullptr : &found->second, reason)
        || !CheckEditNames(entry, reason))
        return false;

    ClientState& client = m_clients[entry.client];
    client.lastSeq = entry.seq;
    uint32_t made = 0;   // units of ink the entry drew so far
    for (const BoardOp& op : entry.ops) {
        if (TakePenSetting(op, client.pen)) {
            PutPenSetting(op);
            continue;
        }
        if (op.kind == OpKind::InkEdit) {
            ApplyEdit(op, entry, client, made);
            continue;
        }
        const size_t opsBefore = m_pDrawing ? m_pDrawing->Record().Ops().size() : 0;
        if (!op.IsStroke()) {
            WholeBoard(op, client);
            NoteUnit(client, opsBefore);
            continue;
        }
        const ContactKey key{entry.client, op.Contact()};
        const bool wasActive = m_contacts.count(key) != 0;
        if ((op.kind == OpKind::Up || op.kind == OpKind::EraseUp) && !wasActive)
            continue;   // the end of a stroke this canvas never saw begin
        const uint32_t id = Acquire(key, client);
        UsePen(client.pen, id);
        const size_t drawnFrom = m_pDrawing ? m_pDrawing->Record().Ops().size() : 0;
        const size_t unitsBefore = m_pDrawing ? m_pDrawing->Record().Units().size() : 0;
        Draw(op, id);
        NoteUnit(client, drawnFrom);
        NameNewInk(entry, unitsBefore, made);
        const bool ends = op.kind == OpKind::Up || op.kind == OpKind::EraseUp
            || ((op.kind == OpKind::Dot || op.kind == OpKind::Line) && !wasActive);
        if (ends)
            Release(key, client);
    }
    if (!m_pDrawing)
        RestoreLocalPen();
    return true;
}

// Names of units and edits of ink.

namespace {

bool IsInkUnit(UnitKind kind)
{
    return kind == UnitKind::Stroke || kind == UnitKind::Dot || kind == UnitKind::Line || kind == UnitKind::Image;
}

} // namespace

uint32_t CBoardInk::UnitNamed(const BoardUnitName& name) const
{
    const auto it = m_unitOfName.find(name);
    return it == m_unitOfName.end() ? kNoUnit : it->second;
}

const BoardUnitName* CBoardInk::NameOf(uint32_t unit) const
{
    const auto it = m_nameOfUnit.find(unit);
    return it == m_nameOfUnit.end() ? nullptr : &it->second;
}

void CBoardInk::NameUnit(BoardUnitName name, uint32_t unit)
{
    if (m_nameOfUnit.count(unit) || m_unitOfName.count(name))
        return;   // named once: a repeat changes nothing
    m_nameOfUnit.emplace(unit, name);
    m_unitOfName.emplace(std::move(name), unit);
}

void CBoardInk::ForgetNamesFrom(uint32_t unit)
{
    for (auto it = m_nameOfUnit.lower_bound(unit); it != m_nameOfUnit.end(); it = m_nameOfUnit.erase(it))
        m_unitOfName.erase(it->second);
}

void CBoardInk::NameOwnUnits(const std::string& client, uint64_t seq, const std::vector<uint32_t>& begun)
{
    for (size_t i = 0; i < begun.size(); ++i)
        NameUnit(BoardUnitName{client, seq, uint32_t(i)}, begun[i]);
}

void CBoardInk::NameNewInk(const BoardEntry& entry, size_t unitsBefore, uint32_t& made)
{
    if (!m_pDrawing)
        return;
    const auto& units = m_pDrawing->Record().Units();
    for (size_t u = unitsBefore; u < units.size(); ++u) {
        if (IsInkUnit(units[u].kind))
            NameUnit(BoardUnitName{entry.client, entry.seq, made++}, uint32_t(u));
    }
}

bool CBoardInk::StepShown(uint32_t unit) const
{
    if (!m_pDrawing || unit >= m_pDrawing->Record().Units().size())
        return false;
    const RecordUnit& step = m_pDrawing->Record().Units()[unit];
    return step.kind == UnitKind::Edit ? m_pDrawing->Record().EditInEffect(unit) : !step.hidden;
}

bool CBoardInk::CheckEditNames(const BoardEntry& entry, std::string* reason) const
{
    if (!m_pDrawing)
        return true;   // a canvas alone carries out no edits
    for (const BoardOp& op : entry.ops) {
        if (op.kind != OpKind::InkEdit)
            continue;
        for (const BoardUnitName& name : op.units) {
            if (!m_unitOfName.count(name)) {
                *reason = "an edit names unit " + FormatUnitName(name) + ", which this board does not hold";
                return false;
            }
        }
    }
    return true;
}

void CBoardInk::ApplyEdit(const BoardOp& op, const BoardEntry& entry, ClientState& client, uint32_t& made)
{
    if (!m_pDrawing)
        return;
    // Units another edit took first (two members moving the same ink at
    // once) are passed over: the first edit in stream order holds.
    std::vector<uint32_t> units;
    units.reserve(op.units.size());
    for (const BoardUnitName& name : op.units)
        units.push_back(UnitNamed(name));
    const InkTransform transform = TransformOfEdit(op);
    const size_t unitsBefore = m_pDrawing->Record().Units().size();
    std::vector<uint32_t> added;
    switch (BoardEditKind(op.args[0])) {
    case BoardEditKind::Move:
    case BoardEditKind::Scale:
    case BoardEditKind::Recolor: added = m_pDrawing->TransformUnits(units, transform, ChangeOrigin::Board); break;
    case BoardEditKind::Duplicate: added = m_pDrawing->DuplicateUnits(units, transform, ChangeOrigin::Board); break;
    case BoardEditKind::Delete: m_pDrawing->DeleteUnits(units, ChangeOrigin::Board); break;
    }
    for (uint32_t unit : added)
        NameUnit(BoardUnitName{entry.client, entry.seq, made++}, unit);
    const auto& all = m_pDrawing->Record().Units();
    for (size_t u = unitsBefore; u < all.size(); ++u) {
        if (all[u].kind == UnitKind::Edit) {
            client.units.push_back(uint32_t(u));   // the edit is one step of the client's undo
            break;
        }
    }
}

InkTransform TransformOfEdit(const BoardOp& op)
{
    InkTransform t;
    switch (BoardEditKind(op.args[0])) {
    case BoardEditKind::Move:
    case BoardEditKind::Duplicate:
        t.dx = int(op.args[1]);
        t.dy = int(op.args[2]);
        break;
    case BoardEditKind::Scale:
        t.scale = double(op.args[1]) / 1e6;
        t.originX = double(op.args[2]) / kBoardEditOriginUnit;
        t.originY = double(op.args[3]) / kBoardEditOriginUnit;
        break;
    case BoardEditKind::Recolor:
        t.recolor = true;
        t.color = COLORREF(op.args[1]);
        break;
    case BoardEditKind::Delete: break;
    }
    return t;
}

bool BoardEditOf(const InkEdit& edit, std::vector<BoardUnitName> names, BoardOp* op)
{
    const InkTransform& t = edit.transform;
    const bool moves = t.dx != 0 || t.dy != 0;
    switch (edit.kind) {
    case InkEdit::Kind::Delete:
        *op = InkEditOp(BoardEditKind::Delete, std::move(names));
        return true;
    case InkEdit::Kind::Duplicate:
        if (t.scale != 1 || t.recolor)
            return false;
        *op = InkEditOp(BoardEditKind::Duplicate, std::move(names), t.dx, t.dy);
        return true;
    case InkEdit::Kind::Transform:
        if (t.recolor) {
            if (moves || t.scale != 1)
                return false;
            *op = InkEditOp(BoardEditKind::Recolor, std::move(names), t.color & 0xFFFFFF);
            return true;
        }
        if (t.scale == 1) {
            *op = InkEditOp(BoardEditKind::Move, std::move(names), t.dx, t.dy);
            return true;
        }
        if (moves)
            return false;
        *op = InkEditOp(BoardEditKind::Scale, std::move(names),
                        std::clamp<int64_t>(std::llround(t.scale * 1e6), kMinBoardEditScale, kMaxBoardEditScale),
                        std::llround(t.originX * kBoardEditOriginUnit), std::llround(t.originY * kBoardEditOriginUnit));
        return true;
    case InkEdit::Kind::Paste: return false;
    }
    return false;
}
