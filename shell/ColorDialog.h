// The colour-choice dialog of the pen and background colour commands.
//
//   CColorDialog dlg(current, 0, this);
//   if (dlg.DoModal() == IDOK)
//       Use(dlg.GetColor());
//
// The custom colours the user adds are shared by every colour dialog of the
// run and start out white in each run. An initial colour of 0 opens on black
// without asking for it, as a request without an initial colour does.
#pragma once

#include <memory>

#include "platform/WinTypes.h"
#include "shell/Dialog.h"

class QColorDialog;
class QWidget;

class CColorDialog {
public:
    explicit CColorDialog(COLORREF clrInit = 0, DWORD dwFlags = 0, QWidget* parent = nullptr);
    ~CColorDialog();
    CColorDialog(const CColorDialog&) = delete;
    CColorDialog& operator=(const CColorDialog&) = delete;

    // IDOK when a colour was chosen, IDCANCEL otherwise.
    int DoModal();
    // The chosen colour (0x00BBGGRR); the initial one before DoModal.
    COLORREF GetColor() const { return m_crResult; }

    QColorDialog* Dialog() const { return m_pDialog.get(); }

private:
    std::unique_ptr<QColorDialog> m_pDialog;
    COLORREF m_crResult;
};

// The custom colours back to white, as at the start of a run.
void ResetCustomColors();
