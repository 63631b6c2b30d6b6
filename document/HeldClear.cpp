#include "document/HeldClear.h"

void ClearWithNotice(CInkCanvas& canvas, const std::vector<std::string>& notice)
{
    std::vector<std::string> own = canvas.m_bannerLines;
    canvas.SetBannerLines(notice);
    canvas.Clear();
    canvas.SetBannerLines(std::move(own));
}

bool CHeldClear::Hold(const CInkCanvas& canvas, const std::vector<std::string>& notice)
{
    if (!canvas.m_pBits || !canvas.m_pDC || canvas.m_pBackground)
        return false;
    // One held before is painted over.
    m_bHeld = true;
    m_crBack = canvas.m_crBack;
    m_notice = notice;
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
    ClearWithNotice(canvas, m_notice);
    canvas.SetBkColor(now);
    canvas.NoteSquaresInto(touched);
}
