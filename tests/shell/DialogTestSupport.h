// Driving modal dialogs from tests: a timer polls for the active modal
// widget and hands it to the test's script while exec() runs.
#pragma once

#include <functional>

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

// Calls step(modal) each time another modal widget comes on top (polled every
// few milliseconds); step returns false once it is done with the dialogs. Stops by itself after `limit` polls so a test that
// goes wrong fails instead of hanging.
class ModalDriver {
public:
    explicit ModalDriver(std::function<bool(QWidget* modal)> step, int limit = 2000)
        : m_step(std::move(step)), m_limit(limit)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start(5);
    }
    ~ModalDriver() { m_timer.stop(); }
    bool TimedOut() const { return m_polls >= m_limit; }

private:
    void Poll()
    {
        if (++m_polls >= m_limit) {
            m_timer.stop();
            // Give up: close whatever is open so exec() returns.
            while (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
            return;
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == m_last && modal)
            return;
        m_last = modal;
        if (!modal || m_done)
            return;
        // Run the step from its own timer: a step that opens a nested modal
        // loop (a message box) must not block this poll, which has to find
        // the nested dialog too.
        QPointer<QWidget> target(modal);
        QTimer::singleShot(0, modal, [this, target] {
            if (target && !m_done && !m_step(target))
                m_done = true;
        });
    }

    QTimer m_timer;
    std::function<bool(QWidget*)> m_step;
    QWidget* m_last = nullptr;
    int m_limit;
    int m_polls = 0;
    bool m_done = false;
};
