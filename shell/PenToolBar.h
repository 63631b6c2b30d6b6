// The colour and width toolbar: twelve colour swatches, a button for the
// colour dialog, and five width presets drawn as dots of their size. Each
// button issues a command through the frame like any other; the swatch and
// the preset that match the pen's colour and width are shown selected.
//
//   auto* bar = new CPenToolBar(swatches, frame);
//   bar->m_onCommand = [frame](UINT id) { frame->OnCommand(id); };
//   bar->Sync(view->GetPenColor(), view->GetPenWidth());   // after each change
#pragma once

#include <functional>
#include <vector>

#include <QToolBar>

#include "platform/WinTypes.h"
#include "shell/PenChoices.h"

class QAction;

class CPenToolBar : public QToolBar {
    Q_OBJECT

public:
    CPenToolBar(const SwatchList& swatches, QWidget* parent = nullptr);

    // Marks the swatch of this colour and the preset of this width (none
    // when no button has it).
    void Sync(COLORREF color, int width);

    const SwatchList& Swatches() const { return m_swatches; }
    // The button of swatch i (ID_COLOR_SWATCH_FIRST + i), preset i
    // (ID_WIDTH_PRESET_FIRST + i) and the colour dialog's (ID_SET_COLOR).
    QAction* SwatchAction(int i) const { return m_swatchActions[size_t(i)]; }
    QAction* PresetAction(int i) const { return m_presetActions[size_t(i)]; }
    QAction* MoreColorsAction() const { return m_pMoreColors; }

    std::function<void(UINT)> m_onCommand;

private:
    QAction* AddButton(UINT id, const QIcon& icon, const QString& tip);

    SwatchList m_swatches;
    std::vector<QAction*> m_swatchActions;
    std::vector<QAction*> m_presetActions;
    QAction* m_pMoreColors = nullptr;
};

// Pictures of the buttons: a square of the colour, a dot of the width.
QIcon SwatchIcon(COLORREF color);
QIcon WidthPresetIcon(int width);
