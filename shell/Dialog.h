// Modal dialog base: a QDialog run with DoModal, whose data exchange moves
// values between member variables and controls, and whose controls are placed
// in dialog units (a quarter of the average character width horizontally, an
// eighth of the character height vertically), so a layout keeps its
// proportions in any font.
//
//   CDlgSetWidth dlg(parent);
//   dlg.m_nLineWidth = 9;
//   if (dlg.DoModal() == IDOK)
//       Use(dlg.m_nLineWidth);
#pragma once

#include <QDialog>
#include <QRect>
#include <QSize>

#include "platform/WinTypes.h"

// The frame of a fixed-size modal window (dialogs and message boxes): a title
// and a close box, with no minimise, maximise or help button.
Qt::WindowFlags FixedDialogFlags();

// Gives a window that frame. Some window managers draw minimise and maximise
// buttons whatever the window asks for; with a fixed size maximising does
// nothing, and a minimise is undone at once, so such a button is inert
// instead of hiding the modal window (and its owner with it).
void SetFixedDialogFrame(QWidget& window);

// Results of DoModal.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

class CDialog : public QDialog {
    Q_OBJECT

public:
    explicit CDialog(QWidget* parent = nullptr);

    // Fills the controls, shows the dialog modally and returns IDOK or IDCANCEL.
    int DoModal();

    // TRUE: controls to members, validating (FALSE when a value is refused and
    // the user has been told). FALSE: members to controls.
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

protected:
    virtual void OnInitDialog();
    // One exchange in the given direction; returns false when a control's text
    // is refused. The base has nothing to exchange.
    virtual bool DoDataExchange(bool bSaveAndValidate);
    // OK: exchange from the controls and close with IDOK when they are valid.
    virtual void OnOK();
    virtual void OnCancel();

    // Enter on the default button, Esc and the close box arrive here.
    void accept() override { OnOK(); }
    void reject() override { OnCancel(); }

    // A rectangle given in dialog units, in pixels of this dialog's font.
    QRect MapDialogRect(int x, int y, int cx, int cy) const;
    // Sets the caption and the font; cx by cy dialog units is the least client
    // size the dialog will have.
    void SetTemplate(const QString& caption, int pointSize, int cx, int cy);
    // Fixes the dialog at the size its layout needs in the dialog's font (with
    // the style's margins and spacing), and at least the template's size.
    void FitToLayout();

private:
    QSize m_templateSize;
};
