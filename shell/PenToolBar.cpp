/*
 * Builds the toolbar's buttons, draws their icons and keeps the marks on them in step with the
 * pen. The constructor makes the buttons through AddButton, which ties each to a command number; a
 * click passes that number to m_onCommand and changes no pen itself. The owner then calls Sync
 * with the pen's new colour and width, and Sync sets the marks.
 */
#include "shell/PenToolBar.h"

#include <QAction>
#include <QCoreApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include "shell/Commands.h"

namespace {

// Buttons big enough for the widest dot (20 pixels) with a margin.
constexpr int kIconSize = 22;

// The lowest byte is red: 0x0080FF gives QColor(255, 128, 0).
QColor ToQColor(COLORREF color)
{
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

} // namespace

QIcon SwatchIcon(COLORREF color)
{
    QPixmap pixmap(kIconSize, kIconSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // A dark rim, so white and light grey show against the toolbar.
    painter.setPen(QColor(64, 64, 64));
    painter.setBrush(ToQColor(color));
    // With a one pixel pen drawRect covers one pixel more than its size: 22 - 7 = 15 fills pixels
    // 3 to 18, which leaves 3 clear on every side.
    painter.drawRect(3, 3, kIconSize - 7, kIconSize - 7);
    painter.end();
    return QIcon(pixmap);
}

QIcon WidthPresetIcon(int width)
{
    QPixmap pixmap(kIconSize, kIconSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    // Width 1 is drawn as a dot of 2 so that it can be seen. A dot of 9 starts at (22 - 9) / 2 =
    // 6.5, which centres it.
    const qreal d = qMax(2, width);
    painter.drawEllipse(QRectF((kIconSize - d) / 2, (kIconSize - d) / 2, d, d));
    painter.end();
    return QIcon(pixmap);
}

CPenToolBar::CPenToolBar(const SwatchList& swatches, QWidget* parent)
    : QToolBar(QCoreApplication::translate("PenToolBar", "颜色和线宽"), parent), m_swatches(swatches)
{
    // QMainWindow's saveState and restoreState know a toolbar by this name, so changing it loses a
    // saved place.
    setObjectName(QStringLiteral("pentoolbar"));
    setIconSize(QSize(kIconSize, kIconSize));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setAllowedAreas(Qt::AllToolBarAreas);
    setMovable(true);
    setFloatable(true);
    for (int i = 0; i < kSwatchCount; ++i) {
        const COLORREF color = m_swatches[size_t(i)];
        // Pushed in swatch order, since Sync and SwatchAction use the swatch's index for the
        // action as well.
        m_swatchActions.push_back(AddButton(ID_COLOR_SWATCH_FIRST + UINT(i), SwatchIcon(color), SwatchName(color)));
    }
    // The colour dialog for every other colour: a rainbow-edged square.
    QPixmap more(kIconSize, kIconSize);
    more.fill(Qt::transparent);
    {
        // The block ends the painter before the pixmap goes into an icon.
        QPainter painter(&more);
        QConicalGradient rainbow(QPointF(kIconSize / 2.0, kIconSize / 2.0), 0);
        // Red stands at both ends, 0 and 6/6, so the circle closes without a seam.
        const QColor hues[] = {Qt::red, Qt::yellow, Qt::green, Qt::cyan, Qt::blue, Qt::magenta, Qt::red};
        for (int i = 0; i < 7; ++i)
            rainbow.setColorAt(i / 6.0, hues[i]);
        painter.setPen(QColor(64, 64, 64));
        painter.setBrush(rainbow);
        painter.drawRect(3, 3, kIconSize - 7, kIconSize - 7);
    }
    m_pMoreColors = AddButton(ID_SET_COLOR, QIcon(more), QCoreApplication::translate("PenToolBar", "更多颜色..."));
    // AddButton makes its buttons checkable, but this one stands for no single colour and Sync
    // never touches it.
    m_pMoreColors->setCheckable(false);
    addSeparator();
    for (int i = 0; i < kPresetCount; ++i) {
        const int width = WidthPresets()[size_t(i)];
        m_presetActions.push_back(AddButton(ID_WIDTH_PRESET_FIRST + UINT(i), WidthPresetIcon(width),
                                            QCoreApplication::translate("PenToolBar", "线宽 %1").arg(width)));
    }
}

QAction* CPenToolBar::AddButton(UINT id, const QIcon& icon, const QString& tip)
{
    auto* action = new QAction(icon, tip, this);
    action->setData(id);
    action->setToolTip(tip);
    action->setStatusTip(tip);
    action->setCheckable(true);
    // m_onCommand is read at the click, so it may be set after construction. By then Qt has
    // already toggled the button, and it takes a Sync to put the marks right.
    connect(action, &QAction::triggered, this, [this, id] {
        if (m_onCommand)
            m_onCommand(id);
    });
    addAction(action);
    return action;
}

void CPenToolBar::Sync(COLORREF color, int width)
{
    // The first swatch of the colour, should the settings name one twice.
    bool marked = false;
    for (int i = 0; i < kSwatchCount; ++i) {
        const bool match = !marked && m_swatches[size_t(i)] == color;
        marked = marked || match;
        // setChecked emits toggled but not triggered, so marking a button sends no command back.
        if (m_swatchActions[size_t(i)]->isChecked() != match)
            m_swatchActions[size_t(i)]->setChecked(match);
    }
    for (int i = 0; i < kPresetCount; ++i) {
        const bool match = WidthPresets()[size_t(i)] == width;
        if (m_presetActions[size_t(i)]->isChecked() != match)
            m_presetActions[size_t(i)]->setChecked(match);
    }
}
