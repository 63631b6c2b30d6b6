// The replay of a drawing in the window: a layer over the view that shows
// the drawing as it was at any point of its history, with a bar of controls
// at its foot (play and pause, a step back and on, a scrubber over the whole
// history with its times, the speed, the pace as drawn, undone steps shown).
// The drawing itself is never touched; leaving shows it as it is.
//
//   auto* replay = new CReplayBar(view);   // covers the view, takes the keys
//   replay->Play();                        // Space, Left, Right, Esc as well
//   QObject::connect(replay, &CReplayBar::Left, ...);   // Esc or the close button
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <memory>
#include <thread>

#include "document/Replay.h"

class CInkoraView;
class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;
class QToolButton;

class CReplayBar : public QWidget {
    Q_OBJECT

public:
    // Speeds offered, as multiples of the pace (as drawn or even).
    static constexpr double kSpeeds[] = {0.25, 0.5, 1, 2, 4, 8, 16};
    static constexpr int kFrameMs = 16;   // playing draws about 60 frames a second
    // A drawing of at least this many operations has its keyframes drawn on
    // another thread while the bar opens on the drawing as it is (a smaller
    // one is drawn through at once: a few tens of milliseconds).
    static inline size_t s_nKeyframesAheadFrom = 20000;

    explicit CReplayBar(CInkoraView* view);
    ~CReplayBar() override;

    void Play();
    void Pause();
    bool IsPlaying() const { return m_timer.isActive(); }
    void StepBack();
    void StepOn();
    void ShowAt(size_t position);
    // Whether keyframes are still being drawn on another thread.
    bool DrawingAhead() const { return m_pAhead != nullptr; }
    void SetSpeed(double speed);
    void SetShowUndone(bool show);
    void SetAsDrawn(bool asDrawn);
    const CReplay& Replay() const { return *m_pReplay; }
    size_t Position() const { return m_bOpening ? m_pReplay->Length() : m_pReplay->Position(); }
    // Ends the replay: the layer goes, the view shows the drawing.
    void Leave();

signals:
    void Left();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // A new replay of the drawing as it is, at the same position as far as it goes.
    void Rebuild(ReplayOptions options);
    // The keyframes of the replay drawn by a twin on another thread, and
    // taken when it is done (polled); stopping it drops them.
    void StartAhead();
    void TakeAhead();
    void StopAhead();
    void Tick();
    void UpdateControls();
    QString TimeText(size_t position) const;

    CInkoraView* m_pView;
    std::unique_ptr<CReplay> m_pReplay;
    QWidget* m_pBar = nullptr;
    QToolButton* m_pPlay = nullptr;
    QSlider* m_pScrubber = nullptr;
    QLabel* m_pTime = nullptr;
    QComboBox* m_pSpeed = nullptr;
    QCheckBox* m_pAsDrawn = nullptr;
    QCheckBox* m_pUndone = nullptr;
    QTimer m_timer;
    QElapsedTimer m_clock;        // since playing (re)started
    uint64_t m_nPlayFrom = 0;     // play time at m_clock's start
    size_t m_nStopAt = 0;         // the pause point (or the end) playing stops at
    double m_dSpeed = 1;
    bool m_bSettingScrubber = false;
    std::unique_ptr<CReplay> m_pAhead;   // drawing keyframes on m_ahead
    std::thread m_ahead;
    std::atomic<bool> m_bAheadDone{false}, m_bStopAhead{false};
    QTimer m_aheadPoll;
    // Opened on a large drawing: the drawing as it is shows (the view's own
    // picture, the replay's end) until its keyframes are drawn or the user
    // moves.
    bool m_bOpening = false;
};
