#include "shell/ColorDialog.h"

#include <QColorDialog>

#include "platform/SurfaceImage.h"

namespace {

// The custom colours persist only for the run: the first dialog of a run drops
// whatever an earlier run left in the settings.
void StartRunCustomColors()
{
    static const bool done = [] {
        ResetCustomColors();
        return true;
    }();
    (void)done;
}

COLORREF ToColorRef(const QColor& color)
{
    return RGB(BYTE(color.red()), BYTE(color.green()), BYTE(color.blue()));
}

} // namespace

void ResetCustomColors()
{
    for (int i = 0; i < QColorDialog::customCount(); ++i)
        QColorDialog::setCustomColor(i, QColor(Qt::white));
}

CColorDialog::CColorDialog(COLORREF clrInit, DWORD, QWidget* parent)
    : m_pDialog(std::make_unique<QColorDialog>(parent)), m_crResult(clrInit & 0xFFFFFF)
{
    StartRunCustomColors();
    // Qt's own dialog everywhere, so the custom colours above are the ones shown.
    m_pDialog->setOption(QColorDialog::DontUseNativeDialog);
    // It lays itself out at a fixed size: the frame of the other dialogs.
    SetFixedDialogFrame(*m_pDialog);
    // Black when no initial colour is asked for: what OK then returns.
    m_pDialog->setCurrentColor(ToQColor(m_crResult));
}

CColorDialog::~CColorDialog() = default;

int CColorDialog::DoModal()
{
    if (m_pDialog->exec() != QDialog::Accepted)
        return IDCANCEL;
    m_crResult = ToColorRef(m_pDialog->selectedColor());
    return IDOK;
}
