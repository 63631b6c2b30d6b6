/*
 * Forwards each change to the record under the origin its caller gives, and tells listeners about
 * it. Run keeps that origin in m_running while the record works, so the record's callbacks, which
 * carry no origin, can be passed on with it. Bump then raises the revision and announces it, for
 * changes that count as something to save. Operations that may turn out to do nothing run
 * uncounted and call Bump only once their result shows a change. m_bInkSinceClear lets Clear tell
 * whether it has anything to erase; Bump sets it, so methods that leave a blank canvas reset it
 * after Run.
 */
#include "document/Drawing.h"

#include <algorithm>
#include <utility>

CDrawing::CDrawing() { m_record.SetListener(this); }

// Unhooked before the members are destroyed, so the record cannot call back into a drawing that is
// going away.
CDrawing::~CDrawing() { m_record.SetListener(nullptr); }

// Null and a listener already present are ignored, so none is told twice of one change. Only the
// pointer is kept: a listener must be removed before it is destroyed.
void CDrawing::AddListener(CDrawingListener* listener)
{
    if (listener && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void CDrawing::RemoveListener(CDrawingListener* listener)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

template <class Change>
auto CDrawing::Run(ChangeOrigin origin, bool countsAsRevision, Change&& change)
{
    // A listener may change the drawing from inside a callback (a board puts
    // its pen in place before our stroke): that change has its own origin,
    // and ours is back once it is done.
    const ChangeOrigin outer = std::exchange(m_running, origin);
    // Restores the outer origin by destructor, so it also comes back when the change or a listener
    // throws.
    struct Restore {
        CDrawing& drawing;
        ChangeOrigin outer;
        ~Restore() { drawing.m_running = outer; }
    } restore{*this, outer};
    if constexpr (std::is_void_v<decltype(change())>) {
        change();
        if (countsAsRevision)
            Bump(origin);
    } else {
        // The result is held while Bump runs, so listeners hear of the revision before the caller
        // gets the result, and m_running still holds this origin while they do.
        auto result = change();
        if (countsAsRevision)
            Bump(origin);
        return result;
    }
}

// The origin is a parameter because callers that bump after Run has returned no longer have it in
// m_running.
void CDrawing::Bump(ChangeOrigin origin)
{
    ++m_nRevision;
    m_bInkSinceClear = true;
    // Loops over a copy of the list, since a callback may add or remove listeners. One removed
    // during the round is still called in it, so it must stay alive until the round ends; one
    // added waits for the next.
    for (CDrawingListener* listener : std::vector<CDrawingListener*>(m_listeners))
        listener->OnRevision(m_nRevision, origin);
}

void CDrawing::BeforeRecordOp(const RecordOp& op)
{
    for (CDrawingListener* listener : std::vector<CDrawingListener*>(m_listeners))
        listener->BeforeDrawingOp(op, m_running);
}

void CDrawing::OnRecordOp(const RecordOp& op)
{
    for (CDrawingListener* listener : std::vector<CDrawingListener*>(m_listeners))
        listener->OnDrawingOp(op, m_running);
}

void CDrawing::OnStrokeErase(int x, int y, int radius)
{
    for (CDrawingListener* listener : std::vector<CDrawingListener*>(m_listeners))
        listener->OnStrokeErase(x, y, radius, m_running);
}

void CDrawing::Attach(CDC* pDC, int width, int height, ChangeOrigin origin)
{
    Run(origin, true, [&] { m_record.Attach(pDC, width, height); });
    // Has to follow Run, whose Bump has just set the flag; a Clear right after attaching then
    // counts as no change.
    m_bInkSinceClear = false;
}

void CDrawing::StartClear(ChangeOrigin origin)
{
    Run(origin, true, [&] { m_record.StartClear(); });
    m_bInkSinceClear = false;
}

// The flag stays set by Bump, so the first Clear after loading counts as a revision, whatever was
// loaded.
void CDrawing::Load(CDC* pDC, std::vector<RecordOp> ops, std::vector<bool> hiddenOps, std::vector<RecordPicture> pictures,
                    ChangeOrigin origin, RecordNotices notices, const RecordHistory& history)
{
    Run(origin, true, [&] {
        m_record.Load(pDC, std::move(ops), std::move(hiddenOps), std::move(pictures), std::move(notices), history);
    });
}

// The flag is read before Bump sets it, and put back after. With a stroke, Clear, pause and Clear,
// the revision goes up for the first three and not for the last Clear.
bool CDrawing::InsertPause(ChangeOrigin origin)
{
    const bool inkSinceClear = m_bInkSinceClear;
    const bool added = Run(origin, false, [&] { return m_record.AddPause(); });
    if (added) {
        Bump(origin);
        m_bInkSinceClear = inkSinceClear;   // no ink: an erase-all after it still changes nothing
    }
    return added;
}

// Goes past Run: no origin is set and the revision stays as it is.
void CDrawing::TuneLike(const CDrawing& other)
{
    m_record.CopyTuning(other.m_record);
    m_canvas.SetBannerLines(other.m_canvas.m_bannerLines);
}

void CDrawing::TakeOver(CDrawing& loaded, ChangeOrigin origin)
{
    // Swapping with itself would change nothing and yet raise the revision.
    if (&loaded == this)
        return;
    Run(origin, true, [&] { m_record.SwapDrawing(loaded.m_record); });
    // Swapped after Run, because its Bump would overwrite the flag that comes with the loaded
    // drawing. Only this drawing's revision goes up.
    std::swap(m_bInkSinceClear, loaded.m_bInkSinceClear);
}

// Settings draw nothing: they reach the record (and listeners) but leave the
// revision alone.
void CDrawing::SetBkColor(COLORREF color, ChangeOrigin origin)
{
    Run(origin, false, [&] { m_record.SetBkColor(color); });
}

void CDrawing::SetPaper(int kind, int spacing, ChangeOrigin origin)
{
    Run(origin, false, [&] { m_record.SetPaper(kind, spacing); });
}

void CDrawing::SetPenType(int type, ChangeOrigin origin)
{
    Run(origin, false, [&] { m_record.SetPenType(type); });
}

void CDrawing::SetWidth(int width, ChangeOrigin origin)
{
    Run(origin, false, [&] { m_record.SetWidth(width); });
}

void CDrawing::SetScaledWidth(int width, float pixelsPerUnit, ChangeOrigin origin)
{
    Run(origin, false, [&] { m_record.SetScaledWidth(width, pixelsPerUnit); });
}

COLORREF CDrawing::SetColor(COLORREF color, ChangeOrigin origin)
{
    return Run(origin, false, [&] { return m_record.SetColor(color); });
}

// Unlike SetBkColor this counts as a revision, and the canvas is then treated as blank: a Clear
// right after it leaves the revision alone.
void CDrawing::ChangeBkColor(COLORREF color, ChangeOrigin origin)
{
    Run(origin, true, [&] { m_record.ChangeBkColor(color); });
    m_bInkSinceClear = false;
}

void CDrawing::Clear(ChangeOrigin origin)
{
    // Erasing a canvas that shows nothing but its background changes no
    // pixel: a step of the history, yet nothing to save.
    const bool changesPixels = m_bInkSinceClear;
    // The record gets the clear either way; only the revision depends on the flag. After one
    // stroke, two Clears in a row raise it once.
    Run(origin, changesPixels, [&] { m_record.Clear(); });
    m_bInkSinceClear = false;
}

// Counts every operation, one that only changes a setting included.
void CDrawing::Perform(const RecordOp& op, ChangeOrigin origin)
{
    Run(origin, true, [&] { m_record.Perform(op); });
}

void CDrawing::PenDown(int x, int y, uint32_t id, ChangeOrigin origin)
{
    Run(origin, true, [&] { m_record.PenDown(x, y, id); });
}

void CDrawing::PenMove(POINT pt, uint32_t id, ChangeOrigin origin)
{
    Run(origin, true, [&] { m_record.PenMove(pt, id); });
}

void CDrawing::PenMoveWithPressure(POINT pt, float pressure, uint32_t id, ChangeOrigin origin)
{
    Run(origin, true, [&] { m_record.PenMoveWithPressure(pt, pressure, id); });
}

void CDrawing::PenUp(int x, int y, uint32_t id, ChangeOrigin origin)
{
    Run(origin, true, [&] { m_record.PenUp(x, y, id); });
}

void CDrawing::Dot(int x, int y, uint32_t id, ChangeOrigin origin)
{
    Run(origin, true, [&] { m_record.Dot(x, y, id); });
}

void CDrawing::Line(int x1, int y1, int x2, int y2, uint32_t id, ChangeOrigin origin)
{
    Run(origin, true, [&] { m_record.Line(x1, y1, x2, y2, id); });
}

void CDrawing::EraseDown(int x, int y, uint32_t id, ChangeOrigin origin)
{
    Run(origin, true, [&] { m_record.EraseDown(x, y, id); });
}

void CDrawing::EraseMove(POINT pt, uint32_t id, ChangeOrigin origin)
{
    Run(origin, true, [&] { m_record.EraseMove(pt, id); });
}

void CDrawing::EraseUp(int x, int y, uint32_t id, ChangeOrigin origin)
{
    Run(origin, true, [&] { m_record.EraseUp(x, y, id); });
}

bool CDrawing::Grow(int width, int height, ChangeOrigin origin)
{
    // More background, as the window grew: nothing the user made, so not a
    // change to save (a drawing opened again takes the window's size anyway).
    return Run(origin, false, [&] { return m_record.Grow(width, height); });
}

void CDrawing::Picture(RecordPicture picture, ChangeOrigin origin)
{
    Run(origin, true, [&] { m_record.Picture(std::move(picture)); });
}

// Beginning and ending a sweep leave the revision alone; only the positions in between that take
// something raise it.
void CDrawing::BeginStrokeErase(ChangeOrigin origin)
{
    Run(origin, false, [&] { m_record.BeginStrokeErase(); });
}

bool CDrawing::StrokeEraseAt(int x, int y, int radius, ChangeOrigin origin)
{
    // Whether anything was hit is known only afterwards, so Run does not count it. A sweep over
    // ten positions that hits at two raises the revision by two.
    const bool took = Run(origin, false, [&] { return m_record.StrokeEraseAt(x, y, radius); });
    if (took)
        Bump(origin);
    return took;
}

void CDrawing::EndStrokeErase(ChangeOrigin origin)
{
    Run(origin, false, [&] { m_record.EndStrokeErase(); });
}

bool CDrawing::Undo(ChangeOrigin origin)
{
    const bool undone = Run(origin, false, [&] { return m_record.Undo(); });
    // Bump also marks the canvas as inked again: after a stroke, Clear and Undo, the next Clear
    // counts.
    if (undone)
        Bump(origin);
    return undone;
}

bool CDrawing::Redo(ChangeOrigin origin)
{
    const bool redone = Run(origin, false, [&] { return m_record.Redo(); });
    if (redone)
        Bump(origin);
    return redone;
}

uint32_t CDrawing::HideUnits(const std::vector<uint32_t>& units, ChangeOrigin origin)
{
    const uint32_t step = Run(origin, false, [&] { return m_record.HideUnits(units); });
    // kNoUnit means no step was made, so there is no revision to announce.
    if (step != kNoUnit)
        Bump(origin);
    return step;
}

uint32_t CDrawing::RevertEdit(uint32_t edit, ChangeOrigin origin)
{
    const uint32_t step = Run(origin, false, [&] { return m_record.RevertEdit(edit); });
    if (step != kNoUnit)
        Bump(origin);
    return step;
}

// Leaves the revision alone even when it succeeds; EndRewind counts the rewind once it is
// complete.
bool CDrawing::Rewind(size_t op, RECT* area, ChangeOrigin origin, const RECT* widen)
{
    return Run(origin, false, [&] { return m_record.Rewind(op, area, widen); });
}

void CDrawing::EndRewind(const RECT& area, ChangeOrigin origin)
{
    Run(origin, true, [&] { m_record.EndRewind(area); });
}

std::vector<uint32_t> CDrawing::TransformUnits(const std::vector<uint32_t>& units, const InkTransform& transform,
                                               ChangeOrigin origin)
{
    std::vector<uint32_t> added = Run(origin, false, [&] { return m_record.TransformUnits(units, transform); });
    // An empty list means the record added nothing, so the revision stays. However many units were
    // added, it goes up by one.
    if (!added.empty())
        Bump(origin);
    return added;
}

std::vector<uint32_t> CDrawing::DuplicateUnits(const std::vector<uint32_t>& units, const InkTransform& transform,
                                               ChangeOrigin origin)
{
    std::vector<uint32_t> added = Run(origin, false, [&] { return m_record.DuplicateUnits(units, transform); });
    if (!added.empty())
        Bump(origin);
    return added;
}

bool CDrawing::DeleteUnits(const std::vector<uint32_t>& units, ChangeOrigin origin)
{
    const bool deleted = Run(origin, false, [&] { return m_record.DeleteUnits(units); });
    if (deleted)
        Bump(origin);
    return deleted;
}

std::vector<uint32_t> CDrawing::Paste(const std::vector<EditInk>& ink, const InkTransform& transform, ChangeOrigin origin)
{
    std::vector<uint32_t> added = Run(origin, false, [&] { return m_record.Paste(ink, transform); });
    if (!added.empty())
        Bump(origin);
    return added;
}
