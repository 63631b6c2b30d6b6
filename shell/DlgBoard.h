// The shared-board dialog: one edit box for the board's address
// (redis://[user:password@]HOST:PORT/NAME). Join takes an address that
// parses; a wrong one is refused with what is wrong, and the dialog stays
// open. While on a board it also offers to leave it.
#pragma once

#include <QString>

#include "board/BoardAddress.h"
#include "shell/Dialog.h"

class QLabel;
class QLineEdit;
class QPushButton;

// DoModal's answer when the user chose to leave the board.
constexpr int IDLEAVE = 3;

class CDlgBoard : public CDialog {
    Q_OBJECT

public:
    // joined: the board the window is on now ("" when none).
    explicit CDlgBoard(const QString& joined, QWidget* parent = nullptr);
    ~CDlgBoard() override;

    QString m_strAddress;      // in: the text to start with; out: as typed
    BoardAddress m_address;    // out (IDOK): the address parsed

    QLineEdit* AddressEdit() const { return m_pEdit; }
    QPushButton* JoinButton() const { return m_pJoin; }
    QPushButton* LeaveButton() const { return m_pLeave; }
    QLabel* ErrorLabel() const { return m_pError; }

protected:
    bool DoDataExchange(bool bSaveAndValidate) override;

private:
    QLineEdit* m_pEdit;
    QLabel* m_pError;
    QPushButton* m_pJoin;
    QPushButton* m_pLeave;
    QPushButton* m_pCancel;
};

// The address as the settings keep it: without its password.
QString RememberedBoardAddress(const BoardAddress& address);
