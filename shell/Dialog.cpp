#include "shell/Dialog.h"

#include <QFontMetrics>
#include <QLayout>

Qt::WindowFlags FixedDialogFlags()
{
    // CustomizeWindowHint: exactly these buttons, none the platform would add.
    return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
           | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;
}

CDialog::CDialog(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(FixedDialogFlags());
    setSizeGripEnabled(false);
}

int CDialog::DoModal()
{
    OnInitDialog();
    return exec();
}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate)
{
    return DoDataExchange(bSaveAndValidate != FALSE) ? TRUE : FALSE;
}

void CDialog::OnInitDialog()
{
    UpdateData(FALSE);
}

bool CDialog::DoDataExchange(bool)
{
    return true;
}

void CDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    done(IDOK);
}

void CDialog::OnCancel()
{
    done(IDCANCEL);
}

QRect CDialog::MapDialogRect(int x, int y, int cx, int cy) const
{
    // Base units: the average width of the Latin letters and the line height.
    const QFontMetrics metrics(font());
    const int baseX = (metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 26 + 1) / 2;
    const int baseY = metrics.height();
    return QRect(x * baseX / 4, y * baseY / 8, cx * baseX / 4, cy * baseY / 8);
}

void CDialog::SetTemplate(const QString& caption, int pointSize, int cx, int cy)
{
    setWindowTitle(caption);
    QFont dialogFont = font();
    dialogFont.setPointSize(pointSize);
    setFont(dialogFont);
    m_templateSize = MapDialogRect(0, 0, cx, cy).size();
}

void CDialog::FitToLayout()
{
    QSize size = m_templateSize;
    if (QLayout* box = layout()) {
        box->activate();
        size = size.expandedTo(box->totalMinimumSize()).expandedTo(box->totalSizeHint());
    }
    setFixedSize(size);
}
