// The line-width dialog: one edit box holding the width in pixels, labelled
// with the range 1-20, with the focus and its text selected when it opens.
// OK closes it only for a width from 1 to 20; a text that is not a number is
// refused with "Enter an integer.", a number out of range with a message
// that names the range.
#pragma once

#include "shell/Dialog.h"

class QLabel;
class QLineEdit;
class QPushButton;

constexpr int IDD_SET_WIDTH = 129;
constexpr int IDC_WIDTH = 1000;
// The widths the dialog accepts: those a pen can have.
constexpr int kMinDialogWidth = 1;
constexpr int kMaxDialogWidth = 20;

// Reads an integer the way "%d" does: leading white space, an optional sign,
// then decimal digits; whatever follows is ignored. Only the first 63
// characters are looked at. False when no digit comes first. Numbers beyond
// the int range are clamped to it.
bool ScanInteger(const QString& text, int* value);

class CDlgSetWidth : public CDialog {
    Q_OBJECT

public:
    explicit CDlgSetWidth(QWidget* parent = nullptr);
    ~CDlgSetWidth() override;

    int m_nLineWidth;

    QLineEdit* WidthEdit() const { return m_pEdit; }
    QPushButton* OkButton() const { return m_pOk; }
    QPushButton* CancelButton() const { return m_pCancel; }
    QLabel* RangeLabel() const { return m_pRange; }

protected:
    void OnInitDialog() override;
    bool DoDataExchange(bool bSaveAndValidate) override;

private:
    void OnBnClickedOk();

    QPushButton* m_pOk;
    QPushButton* m_pCancel;
    QLineEdit* m_pEdit;
    QLabel* m_pRange;
};
