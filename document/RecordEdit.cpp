// Edits of ink already drawn: moving, scaling, recolouring, deleting,
// duplicating and pasting units. An edit never changes the operations a
// unit holds: it hides the units it takes and appends them again
// transformed, drawn by the engine at their new place under a contact of its
// own, so the picture stays a replay of the record, and one step of the
// history takes the whole edit back (its new units hidden, the old shown).
#include "document/InkRecord.h"
#include "document/RecordParts.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "document/Rects.h"

using namespace recordparts;

namespace {

int Thousandths(float pixelsPerUnit)
{
    const long scale = std::lround(double(pixelsPerUnit) * 1000);
    return scale == 1000 ? 0 : int(scale);
}

int32_t Place(double origin, double scale, int offset, int32_t value)
{
    const double placed = std::round(origin + (double(value) - origin) * scale) + offset;
    return int32_t(std::clamp<double>(placed, -kMaxEditReach, kMaxEditReach));
}

// The numbers of an operation that are points: pairs from a[0].
int PointsOf(OpKind kind)
{
    switch (kind) {
    case OpKind::Down: case OpKind::Move: case OpKind::PressureMove: case OpKind::Up: case OpKind::Dot:
    case OpKind::Image:
        return 1;
    case OpKind::Line:
        return 2;
    default:
        return 0;
    }
}

} // namespace

EditInk TransformedInk(EditInk ink, const InkTransform& t)
{
    const double scale = std::clamp(t.scale, kMinEditScale, kMaxEditScale);
    for (RecordOp& op : ink.ops) {
        for (int p = 0; p < PointsOf(op.kind); ++p) {
            op.a[2 * p] = Place(t.originX, scale, t.dx, op.a[2 * p]);
            op.a[2 * p + 1] = Place(t.originY, scale, t.dy, op.a[2 * p + 1]);
        }
        if (op.kind == OpKind::Image) {
            for (int side = 2; side < 4; ++side)
                op.a[side] = int32_t(std::clamp<double>(std::round(op.a[side] * scale), 1, kMaxImageSide));
        }
    }
    if (scale != 1)
        ink.unitWidth = int(std::clamp<long>(std::lround(ink.unitWidth * scale), 1, kMaxPenWidth));
    if (t.recolor)
        ink.color = t.color & 0xFFFFFF;
    return ink;
}

// Ink as an edit may append it: pens, widths, scales, pressures and places
// a board would carry, drawing operations only, each unit whole.
bool IsDrawableInk(const EditInk& ink)
{
    if (ink.penType < PENTYPE_PEN || ink.penType > PENTYPE_WATERPEN || ink.unitWidth < 0 ||
        ink.unitWidth > kMaxPenWidth || ink.color > 0xFFFFFF ||
        (ink.widthScale != 0 && (ink.widthScale < 250 || ink.widthScale > 8000)) || ink.ops.empty())
        return false;
    for (const RecordOp& op : ink.ops) {
        if (PointsOf(op.kind) == 0)
            return false;
        for (int i = 0; i < 2 * PointsOf(op.kind); ++i) {
            if (op.a[i] < -kMaxEditReach || op.a[i] > kMaxEditReach)
                return false;
        }
        if (op.kind == OpKind::PressureMove && (op.a[2] < 0 || op.a[2] > 1000))
            return false;
        if (op.kind == OpKind::Image &&
            (ink.ops.size() != 1 || op.a[2] < 1 || op.a[3] < 1 || op.a[2] > kMaxImageSide || op.a[3] > kMaxImageSide))
            return false;
    }
    return true;
}

size_t CInkRecord::InkShownFrom() const
{
    // Ink before an erase-all (or a background colour's repaint) is gone
    // from the picture, though no step hid it.
    for (size_t u = m_units.size(); u-- > 0;) {
        const RecordUnit& unit = m_units[u];
        if ((unit.kind == UnitKind::Clear || unit.kind == UnitKind::BkColor) && !unit.hidden)
            return unit.firstOp;
    }
    return 0;
}

bool CInkRecord::Editable(uint32_t u, size_t shownFrom) const
{
    if (u >= m_units.size())
        return false;
    const RecordUnit& unit = m_units[u];
    const bool ink = unit.kind == UnitKind::Stroke || unit.kind == UnitKind::Dot || unit.kind == UnitKind::Line ||
                     unit.kind == UnitKind::Image;
    return ink && !unit.hidden && unit.finished && unit.firstOp >= shownFrom;
}

bool CInkRecord::IsEditable(uint32_t u) const { return Editable(u, InkShownFrom()); }

std::vector<uint32_t> CInkRecord::EditableUnits() const
{
    const size_t shownFrom = InkShownFrom();
    std::vector<uint32_t> units;
    for (uint32_t u = 0; u < m_units.size(); ++u) {
        if (Editable(u, shownFrom))
            units.push_back(u);
    }
    return units;
}

std::vector<EditInk> CInkRecord::InkOf(const std::vector<uint32_t>& units) const
{
    // One walk from the first unit's first operation gathers every unit's own.
    const size_t shownFrom = InkShownFrom();
    std::vector<uint32_t> wanted;
    for (uint32_t u : units) {
        if (Editable(u, shownFrom))
            wanted.push_back(u);
    }
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    std::vector<EditInk> ink(wanted.size());
    if (wanted.empty())
        return ink;
    for (size_t i = 0; i < wanted.size(); ++i) {
        const RecordUnit& unit = m_units[wanted[i]];
        ink[i].penType = unit.penType;
        ink[i].unitWidth = unit.unitWidth;
        ink[i].widthScale = unit.widthScale;
        ink[i].color = unit.color;
    }
    for (size_t i = m_units[wanted.front()].firstOp; i < m_ops.size(); ++i) {
        const uint32_t u = m_ops[i].unit;
        if (u == kNoUnit || u < wanted.front() || u > wanted.back())
            continue;
        const auto at = std::lower_bound(wanted.begin(), wanted.end(), u);
        if (at == wanted.end() || *at != u)
            continue;
        RecordOp op = m_ops[i];
        op.unit = kNoUnit;
        EditInk& piece = ink[size_t(at - wanted.begin())];
        if (op.kind == OpKind::Image)
            piece.pictureIndex = int(op.id);
        piece.ops.push_back(op);
    }
    return ink;
}

namespace {

// The pixels one piece of ink may change: its samples, widened by the reach
// of its pen (a curve through samples stays within their hull), or an
// image's rectangle; empty for none.
RECT PieceBounds(const EditInk& piece)
{
    int64_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
    for (const RecordOp& op : piece.ops) {
        for (int p = 0; p < PointsOf(op.kind); ++p) {
            left = std::min<int64_t>(left, op.a[2 * p]);
            right = std::max<int64_t>(right, op.a[2 * p]);
            top = std::min<int64_t>(top, op.a[2 * p + 1]);
            bottom = std::max<int64_t>(bottom, op.a[2 * p + 1]);
        }
    }
    if (left > right)
        return RECT{0, 0, 0, 0};
    if (piece.ops.front().kind == OpKind::Image)
        return ImageRect(piece.ops.front());
    // Half the pen's width in surface pixels, and the anti-aliased rim.
    const double pixels = piece.widthScale ? piece.unitWidth * piece.widthScale / 1000.0 : piece.unitWidth;
    const int64_t reach = int64_t(std::ceil(pixels / 2)) + 2;
    return RECT{int(left - reach), int(top - reach), int(right + reach + 1), int(bottom + reach + 1)};
}

} // namespace

RECT CInkRecord::InkBounds(const std::vector<uint32_t>& units) const
{
    RECT bounds{0, 0, 0, 0};
    for (const EditInk& piece : InkOf(units))
        bounds = Union(bounds, PieceBounds(piece));
    return bounds;
}

std::vector<uint32_t> CInkRecord::AppendEdit(const std::vector<EditInk>& ink, const std::vector<uint32_t>& hide)
{
    if (!m_canvas.m_pBits || m_editing != kNoUnit)
        return {};
    const size_t shownFrom = InkShownFrom();
    std::vector<uint32_t> hidden;
    for (uint32_t u : hide) {
        if (Editable(u, shownFrom) && std::find(hidden.begin(), hidden.end(), u) == hidden.end())
            hidden.push_back(u);
    }
    // An image's picture: this record's own, or one brought along.
    const auto hasPicture = [&](const EditInk& piece) {
        return piece.ops.front().kind != OpKind::Image || piece.picture ||
               (piece.pictureIndex >= 0 && size_t(piece.pictureIndex) < m_pictures.size());
    };
    std::vector<const EditInk*> drawn;
    for (const EditInk& piece : ink) {
        if (IsDrawableInk(piece) && hasPicture(piece))
            drawn.push_back(&piece);
    }
    if (hidden.empty() && drawn.empty())
        return {};
    // The pen as the user chose it, put back once the edit's ink is drawn.
    const int penType = m_canvas.m_nPenType, unitWidth = m_canvas.m_nUnitWidth;
    const int widthScale = Thousandths(m_canvas.m_fPixelsPerUnit);
    const auto colourNow = [&] {
        const auto tip = m_canvas.m_tips.find(kEditContact);
        if (tip != m_canvas.m_tips.end())
            return tip->second->GetColor();
        return m_canvas.m_pTip ? m_canvas.m_pTip->GetColor() : COLORREF(0);   // what a new tip takes
    };
    const COLORREF colour = m_canvas.m_tips.empty() ? COLORREF(0) : m_canvas.m_tips.rbegin()->second->GetColor();
    const auto usePen = [&](int type, int width, int scale, COLORREF color) {
        if (m_canvas.m_nPenType != type)
            Append(OpKind::PenType, {type}, 0, kNoUnit);
        if (m_canvas.m_nUnitWidth != width || Thousandths(m_canvas.m_fPixelsPerUnit) != scale)
            Append(OpKind::Width, {width, scale}, 0, kNoUnit);
        if (colourNow() != color)
            Append(OpKind::Color, {int32_t(color)}, 0, kNoUnit);
    };

    KeepEditBefore(drawn, hidden);
    const uint32_t edit = NewUnit(UnitKind::Edit, 0);
    m_units[edit].editBegin = uint32_t(m_ops.size());
    m_editing = edit;
    if (!drawn.empty() && m_canvas.m_tips.empty()) {
        // A colour reaches only tips that exist: the edit's contact gets its
        // tip first, from a dot that is never shown.
        const RecordOp& first = drawn.front()->ops.front();
        Feed(RecordOp{OpKind::Dot, {first.a[0], first.a[1]}, kEditContact, kNoUnit}, true);
    }
    for (const EditInk* piece : drawn) {
        if (piece->ops.front().kind == OpKind::Image) {
            RecordOp op = piece->ops.front();
            if (piece->picture) {
                m_pictures.push_back(*piece->picture);
                op.id = uint32_t(m_pictures.size() - 1);
            } else {
                op.id = uint32_t(piece->pictureIndex);
            }
            op.unit = kNoUnit;
            Feed(op, false);
            continue;
        }
        usePen(piece->penType, piece->unitWidth, piece->widthScale, piece->color);
        POINT last{0, 0};
        for (RecordOp op : piece->ops) {
            op.id = kEditContact;
            op.unit = kNoUnit;
            last = POINT{op.a[0], op.a[1]};
            Feed(op, false);
        }
        if (m_open.count(kEditContact))   // a stroke without its release ends where it stands
            Feed(RecordOp{OpKind::Up, {last.x, last.y}, kEditContact, kNoUnit}, false);
    }
    if (!drawn.empty())
        usePen(penType, unitWidth, widthScale, colour);
    m_editing = kNoUnit;
    RecordUnit& unit = m_units[edit];
    unit.editEnd = uint32_t(m_ops.size());
    unit.removed = hidden;
    const std::vector<uint32_t> added = unit.added;
    SetHidden(hidden, true);
    FinishUnit(edit);
    NoteEditBefore(edit);
    // No pixel copy was taken while the edit drew (its replay would only
    // have had more copies to patch, and an undo at once gives them up): the
    // next operation takes one.
    return added;
}

std::vector<uint32_t> CInkRecord::TransformUnits(const std::vector<uint32_t>& units, const InkTransform& transform)
{
    std::vector<EditInk> ink = InkOf(units);
    for (EditInk& piece : ink)
        piece = TransformedInk(std::move(piece), transform);
    return AppendEdit(ink, units);
}

std::vector<uint32_t> CInkRecord::DuplicateUnits(const std::vector<uint32_t>& units, const InkTransform& transform)
{
    std::vector<EditInk> ink = InkOf(units);
    for (EditInk& piece : ink)
        piece = TransformedInk(std::move(piece), transform);
    return AppendEdit(ink, {});
}

bool CInkRecord::DeleteUnits(const std::vector<uint32_t>& units)
{
    const size_t before = m_done.size();
    AppendEdit({}, units);
    return m_done.size() != before;
}

std::vector<uint32_t> CInkRecord::Paste(const std::vector<EditInk>& ink, const InkTransform& transform)
{
    std::vector<EditInk> placed;
    placed.reserve(ink.size());
    for (const EditInk& piece : ink) {
        if (IsDrawableInk(piece))   // as it came: a place beyond the limits is not moved within them
            placed.push_back(TransformedInk(piece, transform));
    }
    return AppendEdit(placed, {});
}

bool CInkRecord::NameEditStep(uint32_t edit, RecordStep* step) const
{
    const RecordUnit& unit = m_units[edit];
    step->edited = true;
    step->op = unit.editBegin;
    step->end = unit.editEnd;
    for (uint32_t hid : unit.removed) {
        if (m_units[hid].firstOp < m_ops.size())
            step->hid.push_back(uint32_t(m_units[hid].firstOp));
    }
    return unit.editEnd <= m_ops.size() && (!unit.added.empty() || !step->hid.empty());
}

uint32_t CInkRecord::EditOfStep(const RecordStep& step)
{
    if (step.op > step.end || step.end > m_ops.size())
        return kNoUnit;
    const auto isInk = [&](uint32_t u) {
        const UnitKind kind = m_units[u].kind;
        return kind == UnitKind::Stroke || kind == UnitKind::Dot || kind == UnitKind::Line || kind == UnitKind::Image;
    };
    std::vector<uint32_t> added, hid;
    // Units are kept in the order of their first operations.
    const auto first = std::lower_bound(m_units.begin(), m_units.end(), size_t(step.op),
                                        [](const RecordUnit& unit, size_t op) { return unit.firstOp < op; });
    for (auto u = uint32_t(first - m_units.begin()); u < m_units.size() && m_units[u].firstOp < step.end; ++u) {
        if (isInk(u) && m_ops[m_units[u].firstOp].unit == u)
            added.push_back(u);
    }
    for (uint32_t op : step.hid) {
        const uint32_t u = op < m_ops.size() ? m_ops[op].unit : kNoUnit;
        if (u != kNoUnit && isInk(u) && std::find(hid.begin(), hid.end(), u) == hid.end())
            hid.push_back(u);
    }
    if (added.empty() && hid.empty())
        return kNoUnit;
    const uint32_t edit = NewUnit(UnitKind::Edit, 0);
    RecordUnit& unit = m_units[edit];
    unit.added = std::move(added);
    unit.removed = std::move(hid);
    unit.editBegin = step.op;
    unit.editEnd = step.end;
    unit.finished = true;
    return edit;
}

bool CInkRecord::EditInEffect(uint32_t edit) const
{
    if (edit >= m_units.size() || m_units[edit].kind != UnitKind::Edit || !m_units[edit].finished)
        return false;
    const RecordUnit& unit = m_units[edit];
    const auto shown = [&](uint32_t u) { return u < m_units.size() && !m_units[u].hidden; };
    return std::all_of(unit.added.begin(), unit.added.end(), shown)
           && std::none_of(unit.removed.begin(), unit.removed.end(), shown)
           && std::none_of(unit.shown.begin(), unit.shown.end(), [&](uint32_t u) { return !shown(u); })
           && (!unit.added.empty() || !unit.removed.empty());
}

uint32_t CInkRecord::RevertEdit(uint32_t edit)
{
    if (!m_canvas.m_pBits || m_editing != kNoUnit || !EditInEffect(edit))
        return kNoUnit;
    const std::vector<uint32_t> hide = m_units[edit].added, show = m_units[edit].removed;
    const uint32_t step = NewUnit(UnitKind::Edit, 0);
    RecordUnit& unit = m_units[step];
    unit.editBegin = unit.editEnd = uint32_t(m_ops.size());
    unit.removed = hide;
    unit.shown = show;
    Toggle(hide, show);
    FinishUnit(step);
    return step;
}

// The undo of an edit without a replay. Before the edit draws, the pixels of
// every square it may change are kept: those of the ink it takes and of the
// ink it draws. Undone at once (nothing drawn, shown or hidden since), those
// pixels are what a replay would make again there. The pixel copies taken
// after the oldest ink it took, which its replay patched to hold the picture
// without that ink, are given up instead of patched back (a replay of them
// costs what the edit's own did), and a copy of the canvas as it is now takes
// their place.

namespace {

// Copies of the rows of the marked squares of a surface, and back.
void ReadSquares(const CClipTiles& squares, const BYTE* bits, size_t stride, int width, int height,
                 std::vector<BYTE>& out)
{
    squares.ForEachPart(0, 0, width - 1, height - 1, [&](int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
        for (int64_t y = y0; y <= y1; ++y) {
            const BYTE* row = bits + size_t(y) * stride + size_t(x0) * 3;
            out.insert(out.end(), row, row + size_t(x1 - x0 + 1) * 3);
        }
    });
}

void WriteSquares(const CClipTiles& squares, BYTE* bits, size_t stride, int width, int height,
                  const std::vector<BYTE>& in)
{
    size_t at = 0;
    squares.ForEachPart(0, 0, width - 1, height - 1, [&](int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
        const size_t bytes = size_t(x1 - x0 + 1) * 3;
        for (int64_t y = y0; y <= y1; ++y, at += bytes)
            std::memcpy(bits + size_t(y) * stride + size_t(x0) * 3, in.data() + at, bytes);
    });
}

// The squares a unit's stamps may have reached (as an edit's replay marks them).
void MarkUnit(CClipTiles& squares, const RecordUnit& unit)
{
    if (unit.tiled) {
        for (uint32_t key : unit.tiles)
            squares.MarkKey(key);
    } else {
        squares.MarkPixels(unit.area);
    }
}

// What one edit may keep: beyond this, its undo replays.
constexpr size_t kMaxEditBeforeBytes = size_t(64) << 20;

} // namespace

void CInkRecord::KeepEditBefore(const std::vector<const EditInk*>& drawn, const std::vector<uint32_t>& hidden)
{
    m_editBefore = {};
    EditBefore& before = m_editBefore;
    const int width = m_canvas.m_nWidth, height = m_canvas.m_nHeight;
    before.squares.Reset(width, height);
    before.oldest = m_ops.size();
    for (uint32_t u : hidden) {
        MarkUnit(before.squares, m_units[u]);
        before.oldest = std::min(before.oldest, m_units[u].firstOp);
    }
    for (const EditInk* piece : drawn)
        before.squares.MarkPixels(PieceBounds(*piece));
    if (before.squares.Empty() || before.squares.Marked() * kSquareSide * kSquareRowBytes > kMaxEditBeforeBytes) {
        before = {};
        return;
    }
    m_held.Draw(m_canvas);   // the pixels as the picture shows them
    ReadSquares(before.squares, m_canvas.m_pBits, size_t(m_canvas.m_nStride), width, height, before.pixels);
    before.width = width;
    before.height = height;
}

void CInkRecord::NoteEditBefore(uint32_t edit)
{
    EditBefore& before = m_editBefore;
    if (before.pixels.empty())
        return;
    // The ink drawn must lie in the squares kept (it does: a curve stays
    // within its samples' hull; a unit of no known squares is not counted on).
    for (uint32_t u : m_units[edit].added) {
        const RecordUnit& unit = m_units[u];
        if (!unit.tiled || std::any_of(unit.tiles.begin(), unit.tiles.end(),
                                       [&](uint32_t key) { return !before.squares.KeyMarked(key); })) {
            before = {};
            return;
        }
    }
    before.edit = edit;
    before.changes = m_nVisibilityChanges;
    before.ops = m_ops.size();
    before.units = m_units.size();
}

bool CInkRecord::UndoEditFromBefore(uint32_t edit)
{
    EditBefore& before = m_editBefore;
    if (before.edit != edit || before.edit == kNoUnit || before.changes != m_nVisibilityChanges ||
        before.ops != m_ops.size() || before.units != m_units.size() || before.width != m_canvas.m_nWidth ||
        before.height != m_canvas.m_nHeight || !m_canvas.m_pBits || m_checkpoints.empty() ||
        m_checkpoints.front().op > before.oldest)
        return false;
    m_pixelCopy.Finish();
    ++m_nVisibilityChanges;
    for (uint32_t u : m_units[edit].added)
        m_units[u].hidden = true;
    for (uint32_t u : m_units[edit].removed)
        m_units[u].hidden = false;
    WriteSquares(before.squares, m_canvas.m_pBits, size_t(m_canvas.m_nStride), before.width, before.height,
                 before.pixels);
    // Copies up to the one before the oldest ink the edit took stay as they
    // are; the later ones go, and the canvas is copied as it is now.
    size_t keep = 1;
    while (keep < m_checkpoints.size() && m_checkpoints[keep].op <= before.oldest)
        ++keep;
    m_checkpoints.erase(m_checkpoints.begin() + ptrdiff_t(keep), m_checkpoints.end());
    AddChanged(before.squares.Bounds());
    m_editBefore = {};
    MaybeCheckpoint();
    return true;
}
