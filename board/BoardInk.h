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
#include "document/InkRecord.h"

class CInkCanvas;
class CDrawing;

// Contacts of other machines use ids kBoardContactBase and up; local input
// must stay below it.
constexpr uint32_t kBoardContactBase = 0xFFFF0000u;
// The contact of a record's first tip (a dot far off the surface), so that
// colours set before any stroke reach every tip made after.
constexpr uint32_t kBoardSeedContact = kBoardContactBase - 1;
constexpr int kBoardSeedReach = 1 << 20;
// Strokes in progress at once: on the whole board (a lecture hall: ten
// fingers of a hundred machines, and more), and of one client (ten fingers
// and a mouse, with room to spare). Each costs a member a pen tip and a
// spline window while it lasts; the board benchmark measures the whole.
constexpr size_t kMaxBoardContacts = 4096;
constexpr size_t kMaxClientContacts = 32;
// Clients whose sequence numbers and pens are remembered.
constexpr size_t kMaxBoardClients = 4096;

struct BoardPen {
    int type = 3;            // the brush, black, width 9: what a new view draws with
    int width = 9;
    uint32_t color = 0;
    int scale = 0;           // surface pixels per unit of width, in thousandths; 0: pixels
    friend bool operator==(const BoardPen&, const BoardPen&) = default;
};

class CBoardInk {
public:
    // Straight onto a canvas: strokes, area erasers, clears and colours; the
    // stroke eraser and undo need a record and are skipped.
    explicit CBoardInk(CInkCanvas& canvas);
    // Through a drawing's record, so its edits, saving and region replay see
    // the board's ink as their own; every operation kind is carried out.
    explicit CBoardInk(CDrawing& drawing);

    // Draws one entry. An entry whose sequence number its client already
    // used is a repeat (a resend after a lost reply): true, nothing drawn.
    // An entry that would exceed a limit is refused whole: false with
    // *reason, nothing drawn.
    bool Apply(const BoardEntry& entry, std::string* reason);

    // The settings local drawing uses; when set, they are put back after
    // every entry. Unset (the default) for a canvas built only from the stream.
    // Through a record they are only kept: local drawing puts them in place
    // itself (PutLocalPen) right before its own operations, as another
    // machine puts this machine's pen in place before them, so that both
    // records hold the same settings changes.
    void SetLocalPen(std::optional<BoardPen> pen);
    void PutLocalPen() { RestoreLocalPen(); }

    // Forgets every client and contact (the canvas is being rebuilt).
    void Reset();

    // Tells the ink about units this machine's own client drew itself
    // (through the record, before the round trip), so that a later undo of
    // that client finds them; also marks the entry's sequence number used.
    void NoteOwnEntry(const std::string& client, uint64_t seq, const std::vector<BoardOp>& ops,
                      const std::vector<uint32_t>& units);
    // The client's units (with a record), oldest first, that an undo may take back.
    const std::vector<uint32_t>* UnitsOf(const std::string& client) const;

    // Names of units of ink (with a record; see BoardUnitName): the unit a
    // name stands for here (kNoUnit: none), and a unit's name (null: none,
    // such as ink of this machine that never went to the board).
    uint32_t UnitNamed(const BoardUnitName& name) const;
    const BoardUnitName* NameOf(uint32_t unit) const;
    // Names the units of ink an entry of this machine's own client began
    // (drawn through the record before the round trip), in the order its
    // operations began them, as every other member names them.
    void NameOwnUnits(const std::string& client, uint64_t seq, const std::vector<uint32_t>& begun);
    // Whether a step a client's undo may take is still shown: a unit not
    // hidden, an edit still in effect.
    bool StepShown(uint32_t unit) const;

    // Everything Apply depends on, to go back to (a re-render in another order).
    struct State;
    State Save() const;
    void Restore(const State& state);

    size_t ActiveContacts() const { return m_contacts.size(); }
    uint64_t LastSeq(const std::string& client) const;
    size_t Repeats() const { return m_nRepeats; }

    struct ClientState {
        uint64_t lastSeq = 0;
        BoardPen pen;
        size_t contacts = 0;
        std::vector<uint32_t> units;   // record units it drew, oldest first
    };
    using ContactKey = std::pair<std::string, uint32_t>;
    struct State {
        std::map<std::string, ClientState> clients;
        std::map<ContactKey, uint32_t> contacts;
        std::set<uint32_t> freeIds;
        uint32_t nextId = kBoardContactBase;
        size_t repeats = 0;
    };

private:

    uint32_t Acquire(const ContactKey& key, ClientState& client);
    void Release(const ContactKey& key, ClientState& client);
    bool CheckLimits(const BoardEntry& entry, const ClientState* client, std::string* reason) const;
    void UsePen(const BoardPen& pen, uint32_t canvasId);
    // The canvas draws with another width (or width scale) than the pen's.
    bool OtherWidth(const BoardPen& pen) const;
    void SetWidth(const BoardPen& pen);
    void SetPen(const BoardPen& pen);
    void RestoreLocalPen();
    // A pen setting of an entry, carried out as its sender's canvas did.
    void PutPenSetting(const BoardOp& op);
    // Through a record: a tip for colours to go to.
    void SeedTip();
    void Draw(const BoardOp& op, uint32_t id);
    void WholeBoard(const BoardOp& op, ClientState& client);
    void NoteUnit(ClientState& client, size_t opsBefore);
    // Edits of ink (functions of their own): that every unit an entry's
    // edits name is known here; an edit carried out, the units it appended
    // named after the entry (made: the entry's units of ink so far).
    bool CheckEditNames(const BoardEntry& entry, std::string* reason) const;
    void ApplyEdit(const BoardOp& op, const BoardEntry& entry, ClientState& client, uint32_t& made);
    void NameNewInk(const BoardEntry& entry, size_t unitsBefore, uint32_t& made);
    void NameUnit(BoardUnitName name, uint32_t unit);
    // Forgets names of units from this one on (taken back by a rewind).
    void ForgetNamesFrom(uint32_t unit);

    CInkCanvas& m_canvas;
    CDrawing* m_pDrawing = nullptr;   // its changes reach the drawing as the board's
    std::map<std::string, ClientState> m_clients;
    std::map<ContactKey, uint32_t> m_contacts;
    std::set<uint32_t> m_freeIds;      // released ids, reused lowest first
    uint32_t m_nNextId = kBoardContactBase;
    std::optional<BoardPen> m_localPen;
    size_t m_nRepeats = 0;
    // Names of units and back (with a record). Not part of State: a
    // rewind takes units back from the end, and their names with them.
    std::map<BoardUnitName, uint32_t> m_unitOfName;
    std::map<uint32_t, BoardUnitName> m_nameOfUnit;
};

// An edit the view asks for as a board carries it (the transform rounded to
// what an entry holds), naming units by their names; false when a board
// cannot carry it (a paste, or a scale with a move).
bool BoardEditOf(const InkEdit& edit, std::vector<BoardUnitName> names, BoardOp* op);
// The transform an edit entry asks for, as every member carries it out.
InkTransform TransformOfEdit(const BoardOp& op);
