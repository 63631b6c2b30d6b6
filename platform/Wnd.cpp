/*
 * Reports a widget's client area and moves rectangles to screen coordinates.
 */
#include "platform/Wnd.h"

#include <QWidget>

void CWnd::GetClientRect(RECT* rect) const
{
    if (!rect)
        return;
    *rect = RECT{};
    if (m_pWidget) {
        rect->right = m_pWidget->width();
        rect->bottom = m_pWidget->height();
    }
}

void CWnd::ClientToScreen(RECT* rect) const
{
    if (!rect || !m_pWidget)
        return;
    // Opposite edges move by the same amount, so the size stays: with the origin at x 100, 0..640
    // becomes 100..740.
    const QPoint origin = m_pWidget->mapToGlobal(QPoint(0, 0));
    rect->left += origin.x();
    rect->right += origin.x();
    rect->top += origin.y();
    rect->bottom += origin.y();
}
