// Autosave: while the window's drawing has unsaved changes, its record is
// kept in a recovery file (document/RecoveryFile.h), at most a moment behind
// the last change; saving, starting anew after declining to save, or leaving
// removes it. At start-up a file left by a window that ended otherwise (a
// crash, a kill, a power cut) is offered back.
//
// It watches the document from outside, on a short timer: the shown page's
// count of operations and its units' hidden flags say what changed on it,
// and the list of pages what changed among them (every page is kept). All it does on the
// window's thread is copy what is new; the writer's thread prints and writes.
//
//   CAutosave autosave(&frame);      // frame: the window it keeps
//   autosave.OfferRecovery();        // at start-up
//   autosave.Check();                // after a change, or on its timer
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

#include "document/RecoveryFile.h"
#include "shell/InkoraApp.h"

class CMainFrame;
class QWidget;

// The box that asks whether to restore: Restore, the default, answers Yes;
// Discard answers No.
BoxAnswer RunRestoreBox(QWidget* owner, const QString& caption, const QString& text);

class CAutosave : public QObject {
public:
    explicit CAutosave(CMainFrame* frame);
    ~CAutosave() override;

    // How often the record is looked at: a change reaches the disk within
    // about this time (and the writer's own).
    static constexpr int kCheckMs = 500;

    // Hands the writer what changed since the last check, or has the file
    // removed when the drawing has nothing unsaved (or is a shared board's).
    void Check();
    // The drawing is being left for good (the window closes, or a board's
    // picture takes its place, after the save question): its recovery file goes.
    void Discard();
    // Offers the newest recovery file no running window holds, and goes on
    // with the next while the user discards; a damaged one is renamed aside
    // with a warning. True when a drawing was restored.
    bool OfferRecovery();

    // Tests: waits until everything handed over is on disk.
    void Flush();
    // The recovery file being written; empty while there is none.
    QString FilePath() const;

private:
    CMainFrame* m_pFrame;
    QTimer m_timer;
    std::unique_ptr<CRecoveryWriter> m_writer;
    CDocumentWatch m_watch;   // what the writer has been given
    bool m_bFile = false;   // the writer has (or is making) a file
};
