#include "board/BoardInk.h"

#include <set>

#include "engine/InkCanvas.h"

CBoardInk::CBoardInk(CInkCanvas& canvas) : m_canvas(canvas) {}

void CBoardInk::SetLocalPen(std::optional<BoardPen> pen)
{
    m_localPen = pen;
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
    for (const auto& [key, id] : m_contacts) {
        if (client && key.first == entry.client)
            started.insert(key.second);
    }
    size_t boardActive = m_contacts.size();
    for (const BoardOp& op : entry.ops) {
        if (!op.IsStroke())
            continue;
        const uint32_t contact = op.Contact();
        const bool active = started.count(contact) != 0;
        const bool stays = op.kind == BoardOpKind::Down || op.kind == BoardOpKind::Move;
        if (!active && (stays || op.kind == BoardOpKind::Dot || op.kind == BoardOpKind::Line)) {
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
        } else if (active && op.kind == BoardOpKind::Up) {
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
    if (m_canvas.m_nPenType != pen.type)
        m_canvas.SetPenType(pen.type);
    if (m_canvas.m_nPenWidth != pen.width)
        m_canvas.SetWidth(pen.width);
    m_canvas.SelectTip(canvasId);
    // The colour goes to this contact's tip only: other contacts' tips get
    // theirs before their own next operation.
    m_canvas.m_pTip->SetColor(pen.color);
}

void CBoardInk::RestoreLocalPen()
{
    if (!m_localPen)
        return;
    if (m_canvas.m_nPenType != m_localPen->type)
        m_canvas.SetPenType(m_localPen->type);
    if (m_canvas.m_nPenWidth != m_localPen->width)
        m_canvas.SetWidth(m_localPen->width);
    m_canvas.SetColor(m_localPen->color);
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
        const int64_t* a = op.args;
        switch (op.kind) {
        case BoardOpKind::PenType: client.pen.type = int(a[0]); continue;
        case BoardOpKind::Width: client.pen.width = int(a[0]); continue;
        case BoardOpKind::Color: client.pen.color = uint32_t(a[0]); continue;
        default: break;
        }
        const ContactKey key{entry.client, op.Contact()};
        const bool wasActive = m_contacts.count(key) != 0;
        if (op.kind == BoardOpKind::Up && !wasActive)
            continue;   // the end of a stroke this canvas never saw begin
        const uint32_t id = Acquire(key, client);
        UsePen(client.pen, id);
        switch (op.kind) {
        case BoardOpKind::Down: m_canvas.PenDown(int(a[0]), int(a[1]), id); break;
        case BoardOpKind::Move: m_canvas.PenMove(POINT{int(a[0]), int(a[1])}, id); break;
        case BoardOpKind::Up:
            m_canvas.PenUp(int(a[0]), int(a[1]), id);
            Release(key, client);
            break;
        case BoardOpKind::Dot:
            m_canvas.Dot(int(a[0]), int(a[1]), id);
            if (!wasActive)
                Release(key, client);
            break;
        case BoardOpKind::Line:
            m_canvas.Line(int(a[0]), int(a[1]), int(a[2]), int(a[3]), id);
            if (!wasActive)
                Release(key, client);
            break;
        default: break;
        }
    }
    RestoreLocalPen();
    return true;
}
