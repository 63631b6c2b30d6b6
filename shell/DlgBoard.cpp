/*
 * Turns a typed board address into a parsed one, or into a request to leave the board. The
 * constructor builds the controls and fixes the dialog's size; Join then goes through the base
 * class's OnOK to DoDataExchange, which accepts the address or shows the parser's reason inside
 * the dialog. Leaving skips that exchange.
 */
#include "shell/DlgBoard.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CDlgBoard::CDlgBoard(const QString& joined, QWidget* parent)
    : CDialog(parent),
      m_pEdit(new QLineEdit(this)),
      m_pError(new QLabel(this)),
      m_pJoin(new QPushButton(tr("加入"), this)),
      m_pLeave(new QPushButton(tr("离开画板"), this)),
      m_pCancel(new QPushButton(tr("取消"), this))
{
    SetTemplate(tr("共享画板"), 8, 260, 70);
    auto* prompt = new QLabel(joined.isEmpty() ? tr("画板地址（redis://[用户:密码@]主机:端口/名称）：")
                                               : tr("当前画板：%1。加入另一个画板的地址：").arg(joined),
                              this);
    prompt->setWordWrap(true);
    m_pEdit->setMinimumWidth(MapDialogRect(0, 0, 240, 0).width());
    m_pError->setWordWrap(true);
    m_pError->hide();
    // A hidden widget takes no room in a layout, so this is settled before FitToLayout measures
    // the dialog.
    m_pLeave->setVisible(!joined.isEmpty());
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_pLeave);
    buttons->addStretch(1);
    buttons->addWidget(m_pJoin);
    buttons->addWidget(m_pCancel);
    auto* top = new QVBoxLayout(this);
    top->addWidget(prompt);
    top->addWidget(m_pEdit);
    top->addWidget(m_pError);
    top->addLayout(buttons);
    FitToLayout();
    m_pJoin->setDefault(true);
    connect(m_pJoin, &QPushButton::clicked, this, &CDlgBoard::OnOK);
    connect(m_pCancel, &QPushButton::clicked, this, &CDlgBoard::OnCancel);
    // Closes with 3 directly, without OnOK, so a half-typed address cannot block leaving.
    connect(m_pLeave, &QPushButton::clicked, this, [this] { done(IDLEAVE); });
}

CDlgBoard::~CDlgBoard() = default;

bool CDlgBoard::DoDataExchange(bool bSaveAndValidate)
{
    if (!bSaveAndValidate) {
        m_pEdit->setText(m_strAddress);
        return true;
    }
    // Stored before parsing, so even a refused address replaces the old text; m_address counts
    // only after a true return.
    m_strAddress = m_pEdit->text().trimmed();
    std::string error;
    if (!ParseBoardAddress(m_strAddress.toStdString(), &m_address, &error)) {
        m_pError->setText(tr("地址有误：%1").arg(QString::fromStdString(error)));
        m_pError->show();
        m_pEdit->setFocus();
        return false;
    }
    return true;
}

QString RememberedBoardAddress(const BoardAddress& address)
{
    return QString::fromStdString(DisplayAddress(address));
}
