// Opening a file without holding the window: the work (reading, parsing,
// replaying a drawing) runs on a thread of its own. Most files take less than
// a moment, and are waited for as any command is; past that moment a progress
// dialog modal to the window shows, whose Cancel asks the work to stop, and
// the caller waits in a local event loop, so the window goes on painting and
// its timers keep ticking. Meanwhile input to the window is held back (it
// belongs to the drawing being replaced). Run returns once the work has
// ended, so callers go on as after any other open.
//
//   COpenProgress progress(frame, "drawing.ink");
//   progress.Run([&] {
//       for (size_t i = 0; i < n; ++i)
//           if (!progress.Report(i, n))
//               return;              // cancelled
//   });
//   if (progress.Cancelled()) ...
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>

#include <QString>

class QEventLoop;
class QWidget;

class COpenProgress {
public:
    // How long an open may take before its progress shows and the window
    // answers again (tests shorten it).
    static constexpr int kShowAfterMs = 300;
    static int s_nShowAfterMs;
    // Object names of the dialog and of its Cancel button (tests find them).
    static constexpr const char* kDialogName = "openProgress";
    static constexpr const char* kCancelName = "openProgressCancel";

    // owner: the window the dialog is modal to (may be null); fileName: what
    // the dialog says is being opened.
    COpenProgress(QWidget* owner, QString fileName);
    ~COpenProgress();
    COpenProgress(const COpenProgress&) = delete;
    COpenProgress& operator=(const COpenProgress&) = delete;

    // Runs work on a worker thread and returns once it has ended. Should the
    // program be asked to quit meanwhile, the work is cancelled and waited for.
    void Run(const std::function<void()>& work);

    // From the work, on any thread: how far it is (total 0 while not known).
    // False once the user has cancelled: the work should stop.
    bool Report(size_t done, size_t total);
    bool Cancelled() const { return m_bCancelled.load(std::memory_order_relaxed); }
    // Whether the dialog was shown (the open took longer than a moment).
    bool WasShown() const { return m_bShown; }

private:
    // The wait once the work takes more than a moment: the dialog shows, the
    // event loop runs, input is held back.
    void WaitAnswering(QEventLoop& loop, const std::function<bool()>& isFinished);

    QWidget* m_pOwner;
    QString m_strFileName;
    std::atomic<bool> m_bCancelled{false};
    std::atomic<size_t> m_nDone{0};
    std::atomic<size_t> m_nTotal{0};
    bool m_bShown = false;
};
