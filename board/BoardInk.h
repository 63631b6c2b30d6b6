// Draws the entries of a board onto a canvas: every client's contacts become
// extra contacts of the canvas with their own tips and windows, under ids of
// a reserved high range that local fingers never use, and each client's pen
// settings are put in place around each of its operations.
//
//   CBoardInk ink(canvas);
//   std::string reason;
//   if (!ink.Apply(entry, &reason)) BoardLog("refused: " + reason);
//
// Applying the same entries in the same order to two canvases in the same
// state gives byte-identical surfaces: the id given to a contact depends only
// on the entries applied before.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "board/BoardEntry.h"

class CInkCanvas;

// Contacts of other machines use ids kBoardContactBase and up; local input
// must stay below it.
constexpr uint32_t kBoardContactBase = 0xFFFF0000u;
// Strokes in progress at once: on the whole board, and of one client (ten
// fingers and a mouse, with room to spare).
constexpr size_t kMaxBoardContacts = 512;
constexpr size_t kMaxClientContacts = 32;
// Clients whose sequence numbers and pens are remembered.
constexpr size_t kMaxBoardClients = 4096;

struct BoardPen {
    int type = 3;            // the brush, black, width 9: what a new view draws with
    int width = 9;
    uint32_t color = 0;
    friend bool operator==(const BoardPen&, const BoardPen&) = default;
};

class CBoardInk {
public:
    explicit CBoardInk(CInkCanvas& canvas);

    // Draws one entry. An entry whose sequence number its client already
    // used is a repeat (a resend after a lost reply): true, nothing drawn.
    // An entry that would exceed a limit is refused whole: false with
    // *reason, nothing drawn.
    bool Apply(const BoardEntry& entry, std::string* reason);

    // The settings local drawing uses; when set, they are put back after
    // every entry. Unset (the default) for a canvas built only from the stream.
    void SetLocalPen(std::optional<BoardPen> pen);

    // Forgets every client and contact (the canvas is being rebuilt).
    void Reset();

    size_t ActiveContacts() const { return m_contacts.size(); }
    uint64_t LastSeq(const std::string& client) const;
    size_t Repeats() const { return m_nRepeats; }

private:
    struct ClientState {
        uint64_t lastSeq = 0;
        BoardPen pen;
        size_t contacts = 0;
    };
    using ContactKey = std::pair<std::string, uint32_t>;

    uint32_t Acquire(const ContactKey& key, ClientState& client);
    void Release(const ContactKey& key, ClientState& client);
    bool CheckLimits(const BoardEntry& entry, const ClientState* client, std::string* reason) const;
    void UsePen(const BoardPen& pen, uint32_t canvasId);
    void RestoreLocalPen();

    CInkCanvas& m_canvas;
    std::map<std::string, ClientState> m_clients;
    std::map<ContactKey, uint32_t> m_contacts;
    std::set<uint32_t> m_freeIds;      // released ids, reused lowest first
    uint32_t m_nNextId = kBoardContactBase;
    std::optional<BoardPen> m_localPen;
    size_t m_nRepeats = 0;
};
