#include "shell/Dialog.h"

#include <QFontMetrics>

CDialog::CDialog(QWidget* parent) : QDialog(parent)
{
    // Only a close box, as a modal frame has: no help or size buttons.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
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
    setFixedSize(MapDialogRect(0, 0, cx, cy).size());
}
