#include "shell/DlgSetWidth.h"

#include <QApplication>
#include <QBoxLayout>
#include <QStyle>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <climits>

#include "shell/MessageBox.h"

bool ScanInteger(const QString& text, int* value)
{
    const QString head = text.left(63);
    int i = 0;
    const int n = int(head.size());
    while (i < n && head[i].isSpace())
        ++i;
    bool negative = false;
    if (i < n && (head[i] == u'+' || head[i] == u'-')) {
        negative = head[i] == u'-';
        ++i;
    }
    if (i >= n || head[i] < u'0' || head[i] > u'9')
        return false;
    // Accumulate as a negative number so INT_MIN fits; stop growing once past
    // the range and clamp.
    long long magnitude = 0;
    for (; i < n && head[i] >= u'0' && head[i] <= u'9'; ++i) {
        if (magnitude <= 1LL + INT_MAX)
            magnitude = magnitude * 10 + (head[i].unicode() - u'0');
    }
    const long long signedValue = negative ? -magnitude : magnitude;
    if (value)
        *value = signedValue > INT_MAX ? INT_MAX : signedValue < INT_MIN ? INT_MIN : int(signedValue);
    return true;
}

CDlgSetWidth::CDlgSetWidth(QWidget* parent)
    : CDialog(parent),
      m_nLineWidth(10),
      m_pOk(new QPushButton(tr("确定"), this)),
      m_pCancel(new QPushButton(tr("取消"), this)),
      m_pEdit(new QLineEdit(this)),
      m_pRange(new QLabel(tr("线宽（1-20）："), this))
{
    SetTemplate(tr("设置线宽"), 8, 186, 90);
    // The edit box on the left, the two buttons stacked on the right, with
    // the style's margins and spacing; the template's sizes are the least.
    const QSize buttonSize = MapDialogRect(0, 0, 50, 14).size();
    m_pOk->setMinimumSize(buttonSize);
    m_pCancel->setMinimumSize(buttonSize);
    m_pEdit->setMinimumWidth(MapDialogRect(0, 0, 86, 0).width());
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_pOk);
    buttons->addWidget(m_pCancel);
    buttons->addStretch(1);
    // The range above the edit box, which the label names for the keyboard.
    m_pRange->setBuddy(m_pEdit);
    auto* field = new QVBoxLayout;
    field->addStretch(1);
    field->addWidget(m_pRange);
    field->addWidget(m_pEdit);
    field->addStretch(1);
    auto* top = new QHBoxLayout(this);
    top->addLayout(field, 1);
    top->addSpacing(style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, this));
    top->addLayout(buttons);
    FitToLayout();
    m_pOk->setDefault(true);
    // Tab order: OK, Cancel, the edit box.
    setTabOrder(m_pOk, m_pCancel);
    setTabOrder(m_pCancel, m_pEdit);
    connect(m_pOk, &QPushButton::clicked, this, &CDlgSetWidth::OnBnClickedOk);
    connect(m_pCancel, &QPushButton::clicked, this, &CDlgSetWidth::OnCancel);
}

CDlgSetWidth::~CDlgSetWidth() = default;

void CDlgSetWidth::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Typing replaces the width at once: the field has the focus, its text
    // selected.
    m_pEdit->setFocus();
    m_pEdit->selectAll();
}

bool CDlgSetWidth::DoDataExchange(bool bSaveAndValidate)
{
    if (!bSaveAndValidate) {
        m_pEdit->setText(QString::number(m_nLineWidth));
        return true;
    }
    int value = 0;
    if (!ScanInteger(m_pEdit->text(), &value)) {
        QMessageBox box(QMessageBox::Warning, QApplication::applicationDisplayName(),
                        QStringLiteral("Enter an integer."), QMessageBox::Ok, this);
        FitMessageBox(box);
        box.exec();
        m_pEdit->setFocus();
        m_pEdit->selectAll();
        return false;
    }
    m_nLineWidth = value;
    return true;
}

void CDlgSetWidth::OnBnClickedOk()
{
    if (!UpdateData(TRUE))
        return;
    if (m_nLineWidth >= kMinDialogWidth && m_nLineWidth <= kMaxDialogWidth) {
        CDialog::OnOK();
        return;
    }
    // A number no pen can have: say which ones it can, and let the user
    // type again.
    QMessageBox box(QMessageBox::Warning, QApplication::applicationDisplayName(), tr("线宽必须是 1 到 20 之间的整数。"),
                    QMessageBox::Ok, this);
    FitMessageBox(box);
    box.exec();
    m_pEdit->setFocus();
    m_pEdit->selectAll();
}
