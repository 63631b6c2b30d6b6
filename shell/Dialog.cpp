/*
 * Gives dialogs a fixed frame that undoes being minimised, and a modal cycle around one data
 * exchange hook. DoModal calls OnInitDialog, which fills the controls through
 * DoDataExchange(false); OnOK calls it with true to read them back. Sizes come from dialog units
 * scaled by the font, so SetTemplate has to run before FitToLayout, which uses the size it stored.
 */
#include "shell/Dialog.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLayout>
#include <QTimer>

Qt::WindowFlags FixedDialogFlags()
{
    // CustomizeWindowHint: exactly these buttons, none the platform would add.
    return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
           | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;
}

namespace {

// Undoes a minimise of the window it watches, after the window manager's own
// state change has been handled.
class CRefuseMinimise : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WindowStateChange) {
            auto* window = static_cast<QWidget*>(watched);
            // Deferred to the event loop so the current state change finishes first. With window
            // as the context, the call is dropped if the window is destroyed before then.
            if (window->windowState() & Qt::WindowMinimized)
                QTimer::singleShot(0, window, [window] {
                    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
                    if (window->isVisible()) {
                        window->raise();
                        window->activateWindow();
                    }
                });
        }
        return false;
    }
};

}   // namespace

void SetFixedDialogFrame(QWidget& window)
{
    window.setWindowFlags(FixedDialogFlags());
    // Found by name: the filter has no meta-object of its own to cast to.
    static const QString kFilterName = QStringLiteral("refuse-minimise");
    // A repeated call sets the flags again but must not install a second filter.
    if (window.findChild<QObject*>(kFilterName, Qt::FindDirectChildrenOnly))
        return;
    auto* filter = new CRefuseMinimise(&window);
    filter->setObjectName(kFilterName);
    window.installEventFilter(filter);
}

CDialog::CDialog(QWidget* parent) : QDialog(parent)
{
    SetFixedDialogFrame(*this);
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
    // A failed exchange leaves the dialog open.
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
    // Rounds the average over 52 letters: a width of 364 gives 364 / 26 = 14, then (14 + 1) / 2 =
    // 7. A cx of 100 units is then 100 * 7 / 4 = 175 pixels.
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
    // Measured after setFont, because MapDialogRect reads the dialog's current font.
    m_templateSize = MapDialogRect(0, 0, cx, cy).size();
}

void CDialog::FitToLayout()
{
    QSize size = m_templateSize;
    if (QLayout* box = layout()) {
        box->activate();
        // The layout can only enlarge the template size, never shrink it.
        size = size.expandedTo(box->totalMinimumSize()).expandedTo(box->totalSizeHint());
    }
    setFixedSize(size);
}
