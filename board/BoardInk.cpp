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
        // (stroke-eraser touches are not among its steps: what they took stays).
        if (m_pDrawing) {
            while (!client.units.empty()) {
                const uint32_t unit = client.units.back();
                client.units.pop_back();
                if (unit < m_pDrawing->Record().Units().size() && !m_pDrawing->Record().Units()[unit].hidden) {
                    m_pDrawing->HideUnits({unit}, ChangeOrigin::Board);
                    break;
                }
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
    if (!CheckLimits(entry, found == m_clients.end() ? nullptr : &found->second, reason))
        return false;

    ClientState& client = m_clients[entry.client];
    client.lastSeq = entry.seq;
    for (const BoardOp& op : entry.ops) {
        if (TakePenSetting(op, client.pen)) {
            PutPenSetting(op);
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
        Draw(op, id);
        NoteUnit(client, drawnFrom);
        const bool ends = op.kind == OpKind::Up || op.kind == OpKind::EraseUp
            || ((op.kind == OpKind::Dot || op.kind == OpKind::Line) && !wasActive);
        if (ends)
            Release(key, client);
    }
    if (!m_pDrawing)
        RestoreLocalPen();
    return true;
}
