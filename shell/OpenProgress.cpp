#include "shell/OpenProgress.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "shell/Dialog.h"
#include "shell/InkoraApp.h"
#include "shell/Strings.h"

namespace {

// How often the dialog's bar follows the work.
constexpr int kBarUpdateMs = 50;
constexpr int kBarSteps = 1000;

bool IsUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress: case QEvent::MouseButtonRelease: case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: case QEvent::Wheel: case QEvent::ContextMenu:
    case QEvent::KeyPress: case QEvent::KeyRelease: case QEvent::ShortcutOverride: case QEvent::Shortcut:
    case QEvent::TouchBegin: case QEvent::TouchUpdate: case QEvent::TouchEnd: case QEvent::TouchCancel:
    case QEvent::TabletPress: case QEvent::TabletMove: case QEvent::TabletRelease:
    case QEvent::NativeGesture: case QEvent::Gesture:
    case QEvent::DragEnter: case QEvent::DragMove: case QEvent::Drop:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

// While a file opens, what the user does to the window would change the
// drawing about to be replaced (or start another open, or close the window
// under the work): it is held back, all but what goes to the progress dialog.
// Painting, resizing and timers go on.
class CInputHold : public QObject {
public:
    explicit CInputHold(const QWidget* dialog) : m_pDialog(dialog) { QCoreApplication::instance()->installEventFilter(this); }
    ~CInputHold() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!IsUserInput(event->type()) || ForDialog(watched))
            return false;
        event->ignore();   // a close asked for is refused, not done
        return true;
    }

private:
    bool ForDialog(QObject* watched) const
    {
        if (auto* widget = qobject_cast<QWidget*>(watched))
            return widget == m_pDialog || m_pDialog->isAncestorOf(widget);
        if (auto* window = qobject_cast<QWindow*>(watched))
            return window == m_pDialog->windowHandle();
        return false;
    }

    const QWidget* m_pDialog;
};

// The dialog's close box and Esc cancel as its button does; it stays up
// until the work has ended.
class CProgressDialog : public QDialog {
public:
    using QDialog::QDialog;
    std::function<void()> m_onCancel;

protected:
    void reject() override
    {
        if (m_onCancel)
            m_onCancel();
    }
};

QString OpeningText(const QString& fileName)
{
    return QCoreApplication::translate("OpenProgress", "正在打开 %1…").arg(fileName);
}

QString CancellingText()
{
    return QCoreApplication::translate("OpenProgress", "正在取消…");
}

} // namespace

int COpenProgress::s_nShowAfterMs = COpenProgress::kShowAfterMs;

COpenProgress::COpenProgress(QWidget* owner, QString fileName) : m_pOwner(owner), m_strFileName(std::move(fileName)) {}

COpenProgress::~COpenProgress() = default;

bool COpenProgress::Report(size_t done, size_t total)
{
    m_nTotal.store(total, std::memory_order_relaxed);
    m_nDone.store(done, std::memory_order_relaxed);
    return !Cancelled();
}

void COpenProgress::Run(const std::function<void()>& work)
{
    std::exception_ptr failure;
    std::mutex mutex;
    std::condition_variable ended;
    bool finished = false;
    QEventLoop loop;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
        ended.notify_all();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    const auto isFinished = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return finished;
    };
    {
        // Most files open in less than that moment: they are done as any
        // command is, without turning the event loop (so nothing else happens
        // in the middle of them, and the dialog never flashes).
        std::unique_lock<std::mutex> lock(mutex);
        ended.wait_for(lock, std::chrono::milliseconds(s_nShowAfterMs), [&] { return finished; });
    }
    if (!isFinished() && qobject_cast<QApplication*>(QCoreApplication::instance()))
        WaitAnswering(loop, isFinished);
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

void COpenProgress::WaitAnswering(QEventLoop& loop, const std::function<bool()>& isFinished)
{
    CProgressDialog dialog(m_pOwner);
    dialog.setObjectName(QLatin1String(kDialogName));
    dialog.setWindowTitle(AfxGetApp() ? AfxGetApp()->GetAppName() : QApplication::applicationName());
    dialog.setWindowModality(m_pOwner ? Qt::WindowModal : Qt::ApplicationModal);
    SetFixedDialogFrame(dialog);
    auto* label = new QLabel(OpeningText(m_strFileName), &dialog);
    auto* bar = new QProgressBar(&dialog);
    bar->setRange(0, 0);   // busy until the work says how much there is
    bar->setMinimumWidth(320);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* cancel = buttons->addButton(FrameworkText::Cancel(), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QLatin1String(kCancelName));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(label);
    layout->addWidget(bar);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    dialog.m_onCancel = [&] {
        m_bCancelled = true;
        label->setText(CancellingText());
        cancel->setEnabled(false);
    };
    QObject::connect(cancel, &QPushButton::clicked, &dialog, [&] { dialog.m_onCancel(); });

    CInputHold hold(&dialog);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    dialog.show();
    m_bShown = true;
    QTimer follow;
    QObject::connect(&follow, &QTimer::timeout, &dialog, [&] {
        const size_t total = m_nTotal.load(std::memory_order_relaxed);
        if (total == 0)
            return;
        const size_t done = std::min(m_nDone.load(std::memory_order_relaxed), total);
        bar->setRange(0, kBarSteps);
        bar->setValue(int(double(done) / double(total) * kBarSteps));
    });
    follow.start(kBarUpdateMs);

    if (!isFinished())
        loop.exec();   // until the worker says it has ended
    // The loop also ends when the program is asked to quit: the work then
    // stops where it is, and the caller waits for it.
    if (!isFinished())
        m_bCancelled = true;
    QApplication::restoreOverrideCursor();
}
