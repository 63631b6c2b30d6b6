// A window's drawing shared through a board: the board's drawing logic is
// CBoardDrawing's (board/BoardDrawing.h); this is its Qt pump. It runs the
// board's drawing on the UI thread when the client's worker threads wake it
// and every so often, and hooks it to the view: the view's drawing, its
// undo, the picture started over and the changes shown.
//
//   CBoardSession session(view, address);
//   session.m_onStateChanged = [&] { pane->setText(StateText(session.State())); };
//   session.Start();          // the view starts over with the board's picture
//   ...                       // drawing and undo on the view go to everyone
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include <QObject>
#include <QString>
#include <QTimer>

#include "board/BoardDrawing.h"
#include "shell/InkoraView.h"

class CBoardSession : public QObject, public CSharedUndo, private CBoardDrawingHost {
    Q_OBJECT

public:
    CBoardSession(CInkoraView& view, BoardAddress address, BoardClientOptions options = {});
    ~CBoardSession() override;

    // Connects, and starts the view's drawing over as the board's.
    void Start();

    // Draws what was read, sends what was drawn, and at rest puts the order
    // right. Runs by itself when the client wakes us; tests call it too.
    void Pump() { m_board.Pump(); }
    // The re-render in stream order, when everything of ours is back; true
    // when the surface was drawn again.
    bool Settle() { return m_board.Settle(); }
    // No entry of ours waits to be sent, stored or read back, and nothing
    // read waits to be drawn.
    bool IsQuiet() const { return m_board.IsQuiet(); }

    BoardState State() const { return m_board.Client().State(); }
    bool Refused() const { return m_board.Client().Refused(); }
    QString LastError() const { return QString::fromStdString(m_board.Client().LastError()); }
    const BoardAddress& Address() const { return m_board.Client().Address(); }
    CBoardClient& Client() { return m_board.Client(); }
    size_t Resettles() const { return m_board.Resettles(); }
    // See CBoardDrawing.
    void SetMaxTail(size_t blocks) { m_board.SetMaxTail(blocks); }
    size_t TailLength() const { return m_board.TailLength(); }
    size_t Rereads() const { return m_board.Rereads(); }
    void SetPumpSlice(std::chrono::microseconds slice) { m_board.SetPumpSlice(slice); }
    void SetSnapshotPolicy(SnapshotPolicy policy) { m_board.SetSnapshotPolicy(policy); }
    const CBoardHistory& History() const { return m_board.History(); }

    // Told on the UI thread when the state changes.
    std::function<void()> m_onStateChanged;

    // Undo on a board: this machine's own last step, on every machine.
    bool CanUndo() const override { return m_board.CanUndo(); }
    bool Undo() override { return m_board.Undo(); }
    bool Edit(const InkEdit& edit, std::vector<uint32_t>* added) override { return m_board.Edit(edit, added); }
    std::vector<uint32_t> Shareable(const std::vector<uint32_t>& units) override;
    bool SelectionNow(std::vector<uint32_t>* units) override;

private:
    void RestartDrawing(COLORREF background) override;
    void ShowChanges() override;
    void FlushSoon() override;
    void PumpSoon() override { Wake(); }
    void StateChanged() override;
    // Any thread: Pump runs soon on the UI thread.
    void Wake();

    CInkoraView& m_view;
    CBoardDrawing m_board;
    // The view's selection by the board's names, and the re-renders seen.
    std::vector<BoardUnitName> m_selectionNames;
    size_t m_nSelectionResettles = 0;
    QTimer m_timer;
    std::shared_ptr<std::atomic<bool>> m_pWakeQueued = std::make_shared<std::atomic<bool>>(false);
};
