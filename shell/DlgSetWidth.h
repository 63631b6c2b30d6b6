// The line-width dialog: one edit box holding the width in pixels. OK closes
// it only for a width of 1 or more; a text that is not a number is refused
// with "Enter an integer.".
#pragma once

#include "shell/Dialog.h"

class QLineEdit;
class QPushButton;

constexpr int IDD_SET_WIDTH = 129;
constexpr int IDC_WIDTH = 1000;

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

protected:
    void OnInitDialog() override;
    bool DoDataExchange(bool bSaveAndValidate) override;

private:
    void OnBnClickedOk();

    QPushButton* m_pOk;
    QPushButton* m_pCancel;
    QLineEdit* m_pEdit;
};
