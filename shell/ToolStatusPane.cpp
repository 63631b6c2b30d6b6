/*
 * Draws a sunken status-bar item with a colour square and the tool's name and pen width. Show
 * stores the joined text and the colour and asks for a new layout and a repaint; sizeHint and
 * paintEvent then work from those stored values and must agree on margins and square size.
 */
#include "shell/ToolStatusPane.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace {

constexpr int kMargin = 4;

// A COLORREF holds red in its lowest byte, then green, then blue: 0x0000FF is pure red.
QColor ToQColor(COLORREF color)
{
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

} // namespace

CToolStatusPane::CToolStatusPane(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void CToolStatusPane::Show(const QString& tool, COLORREF color, int width)
{
    const QString text = QStringLiteral("%1 · %2").arg(tool).arg(width);
    // The width is part of the text, so these two comparisons cover all three arguments.
    if (text == m_text && color == m_color)
        return;
    m_text = text;
    m_color = color;
    // The size hint depends on the text, so the layout has to ask for it again.
    updateGeometry();
    update();
}

QString CToolStatusPane::Text() const
{
    return m_text;
}

QSize CToolStatusPane::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    const int square = fm.height() - 4;
    // Room for the longest tool name, so the pane does not jump about.
    const int text = qMax(fm.horizontalAdvance(m_text), fm.horizontalAdvance(QStringLiteral("Stroke eraser · 20")));
    return QSize(kMargin * 3 + square + text + 4, fm.height() + 4);
}

void CToolStatusPane::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.frameShape = QFrame::Panel;
    frame.state |= QStyle::State_Sunken;
    frame.lineWidth = 1;
    style()->drawPrimitive(QStyle::PE_FrameStatusBarItem, &frame, &painter, this);
    const int square = fontMetrics().height() - 4;
    // With a font height of 16 the square is 12 wide, covers x 4 to 15, and the text starts at 20.
    const QRect swatch(kMargin, (height() - square) / 2, square, square);
    painter.setPen(QColor(64, 64, 64));
    painter.setBrush(ToQColor(m_color));
    painter.drawRect(swatch.adjusted(0, 0, -1, -1));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRect(swatch.right() + 1 + kMargin, 0, width() - swatch.right() - 2 * kMargin, height()),
                     Qt::AlignVCenter | Qt::AlignLeft, m_text);
}
