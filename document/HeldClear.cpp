#include "document/HeldClear.h"

bool CHeldClear::Hold(const CInkCanvas& canvas)
{
    if (!canvas.m_pBits || !canvas.m_pDC || canvas.m_pBackground)
        return false;
    // One held before is painted over.
    m_bHeld = true;
    m_crBack = canvas.m_crBack;
    return true;
}

void CHeldClear::Draw(CInkCanvas& canvas)
{
    if (!m_bHeld)
        return;
    m_bHeld = false;
    // Drawn as the clear's own step: not among the squares of the stroke
    // whose step comes next.
    std::vector<uint32_t>* touched = canvas.NoteSquaresInto(nullptr);
    const COLORREF now = canvas.m_crBack;
    canvas.SetBkColor(m_crBack);
    canvas.Clear();
    canvas.SetBkColor(now);
    canvas.NoteSquaresInto(touched);
}
