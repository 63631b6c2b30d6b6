/*
 * Plays a drawing's history on a layer over the view. Play notes a base play time, starts m_clock
 * and lets m_timer call Tick, which turns elapsed time into a position; steps, jumps and the
 * scrubber go through ShowAt instead. Both ways end in UpdateControls and a repaint, where
 * paintEvent draws the replay's canvas. A changed option builds a new CReplay at the same moment
 * of the drawing. A twin replay may meanwhile run on m_ahead, and that thread has to be joined
 * before the twin is freed.
 */
#include "shell/ReplayBar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QStyle>
#include <QToolButton>

#include <cmath>

#include "platform/SurfaceImage.h"
#include "shell/InkoraView.h"

namespace {

// Minutes, seconds and tenths, cut and not rounded: 83456 ms gives "1:23.4". Minutes run on past
// 59, as there are no hours.
QString Clock(uint64_t ms)
{
    const uint64_t seconds = ms / 1000;
    return QStringLiteral("%1:%2.%3")
        .arg(seconds / 60)
        .arg(seconds % 60, 2, 10, QChar('0'))
        .arg((ms % 1000) / 100);
}

} // namespace

CReplayBar::CReplayBar(CInkoraView* view) : QWidget(view), m_pView(view)
{
    // paintEvent fills the whole rectangle, which this attribute requires, as Qt then erases
    // nothing beforehand.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(view->rect());
    view->installEventFilter(this);   // follows its size

    m_pBar = new QWidget(this);
    m_pBar->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(m_pBar);
    row->setContentsMargins(6, 3, 6, 3);
    const auto button = [&](QStyle::StandardPixmap icon, const QString& tip, auto action) {
        auto* b = new QToolButton(m_pBar);
        b->setIcon(style()->standardIcon(icon));
        b->setToolTip(tip);
        // The bar's controls take no focus, so Space, Esc and the arrows keep coming to the
        // layer's own keyPressEvent.
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QToolButton::clicked, this, action);
        row->addWidget(b);
        return b;
    };
    button(QStyle::SP_MediaSkipBackward, QCoreApplication::translate("Replay", "后退一步 (←)"), [this] { StepBack(); });
    m_pPlay = button(QStyle::SP_MediaPlay, QCoreApplication::translate("Replay", "播放/暂停 (空格)"), [this] { IsPlaying() ? Pause() : Play(); });
    button(QStyle::SP_MediaSkipForward, QCoreApplication::translate("Replay", "前进一步 (→)"), [this] { StepOn(); });
    m_pScrubber = new QSlider(Qt::Horizontal, m_pBar);
    m_pScrubber->setFocusPolicy(Qt::NoFocus);
    connect(m_pScrubber, &QSlider::valueChanged, this, [this](int value) {
        // UpdateControls moves the slider too. Without the flag each Tick would come back here and
        // pause the playing.
        if (!m_bSettingScrubber) {
            Pause();
            ShowAt(size_t(value));
        }
    });
    row->addWidget(m_pScrubber, 1);
    m_pTime = new QLabel(m_pBar);
    row->addWidget(m_pTime);
    m_pSpeed = new QComboBox(m_pBar);
    m_pSpeed->setFocusPolicy(Qt::NoFocus);
    for (double speed : kSpeeds)
        m_pSpeed->addItem(QStringLiteral("%1x").arg(speed), speed);
    // Entry 2 of kSpeeds is 1, the value m_dSpeed starts with. It is set before the connect, so
    // SetSpeed is not called here.
    m_pSpeed->setCurrentIndex(2);
    connect(m_pSpeed, &QComboBox::currentIndexChanged, this,
            [this](int index) { SetSpeed(m_pSpeed->itemData(index).toDouble()); });
    row->addWidget(m_pSpeed);
    m_pAsDrawn = new QCheckBox(QCoreApplication::translate("Replay", "按原速"), m_pBar);
    m_pAsDrawn->setToolTip(QCoreApplication::translate("Replay", "按书写时的节奏播放（停顿最多 1 秒）；不选则匀速"));
    // Also set before its connect: toggled leads to Rebuild, which needs m_pReplay, and that is
    // made further down.
    m_pAsDrawn->setChecked(true);
    m_pAsDrawn->setFocusPolicy(Qt::NoFocus);
    connect(m_pAsDrawn, &QCheckBox::toggled, this, [this](bool on) { SetAsDrawn(on); });
    row->addWidget(m_pAsDrawn);
    m_pUndone = new QCheckBox(QCoreApplication::translate("Replay", "显示撤销的步骤"), m_pBar);
    m_pUndone->setFocusPolicy(Qt::NoFocus);
    connect(m_pUndone, &QCheckBox::toggled, this, [this](bool on) { SetShowUndone(on); });
    row->addWidget(m_pUndone);
    button(QStyle::SP_DialogCloseButton, QCoreApplication::translate("Replay", "退出回放 (Esc)"), [this] { Leave(); });

    m_timer.setInterval(kFrameMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });

    m_aheadPoll.setInterval(kFrameMs);
    connect(&m_aheadPoll, &QTimer::timeout, this, [this] { TakeAhead(); });

    ReplayOptions options;
    m_pReplay = std::make_unique<CReplay>(m_pView->m_drawing.Record(), options);
    // It opens on the drawing as it is: drawn once through, which keeps the
    // keyframes every later jump starts from; Play begins at the start. A
    // large drawing is drawn through on another thread meanwhile.
    if (m_pView->m_drawing.Record().Ops().size() >= s_nKeyframesAheadFrom) {
        // Set before UpdateControls, because Position() then reports the replay's length and the
        // scrubber opens at its end.
        m_bOpening = true;
        StartAhead();
        UpdateControls();
    } else {
        ShowAt(m_pReplay->Length());
    }
    show();
    raise();
    setFocus();
}

// Destroying a std::thread that is still joinable ends the program, so it is joined here first.
CReplayBar::~CReplayBar() { StopAhead(); }

void CReplayBar::StartAhead()
{
    StopAhead();
    m_pAhead = m_pReplay->Twin();
    // Both flags are cleared before the thread starts; a value left from an earlier run would stop
    // it at once or make it look finished.
    m_bStopAhead = false;
    m_bAheadDone = false;
    m_pAhead->SetStop(&m_bStopAhead);
    // The thread works on the twin through a plain pointer while m_pAhead keeps ownership.
    // m_bAheadDone is set last, so once it is true the join in TakeAhead hardly waits.
    m_ahead = std::thread([this, ahead = m_pAhead.get()] {
        ahead->ShowAt(ahead->Length());
        m_bAheadDone = true;
    });
    m_aheadPoll.start();
}

void CReplayBar::TakeAhead()
{
    if (!m_pAhead || !m_bAheadDone)
        return;
    m_aheadPoll.stop();
    m_ahead.join();
    m_pReplay->TakeKeyframes(*m_pAhead);
    m_pAhead.reset();
    // If the user has moved or played meanwhile, m_bOpening is already false and the position
    // stays where they put it.
    if (m_bOpening)
        ShowAt(m_pReplay->Length());   // from the keyframe nearest the end
}

void CReplayBar::StopAhead()
{
    m_aheadPoll.stop();
    // The order matters: raise the stop flag, wait for the thread, then free the twin it draws
    // with. With no thread running only the poll and the twin are cleared.
    if (m_ahead.joinable()) {
        m_bStopAhead = true;
        m_ahead.join();
    }
    m_pAhead.reset();
}

void CReplayBar::Rebuild(ReplayOptions options)
{
    // Position, end and playing state are read from the old replay before it goes. The moment is
    // kept as a time because the new options can give another row of events.
    const uint32_t at = m_pReplay->TimeAt(Position());
    const bool atEnd = Position() == m_pReplay->Length();
    const bool playing = IsPlaying();
    Pause();
    // Has to be asked before StopAhead, which frees the twin that DrawingAhead tests.
    const bool ahead = DrawingAhead();
    StopAhead();
    m_pReplay = std::make_unique<CReplay>(m_pView->m_drawing.Record(), options);
    if (ahead)
        StartAhead();   // keyframes for the jumps after this one
    // The same moment of the drawing in the new row of events.
    size_t position = 0;
    // Goes to the last position whose time is not after the old one, past events that share a
    // time. With TimeAt(1) to TimeAt(4) at 0, 100, 100 and 250 and the old time 200, it stops at
    // position 3.
    while (position < m_pReplay->Length() && m_pReplay->TimeAt(position + 1) <= at)
        ++position;
    ShowAt(atEnd ? m_pReplay->Length() : position);
    if (playing)
        Play();
}

void CReplayBar::Play()
{
    // While the bar is opening, Position() is the length, so this branch runs and its ShowAt ends
    // the opening before the replay's own position is read below.
    if (Position() >= m_pReplay->Length())
        ShowAt(m_pReplay->Start());   // from the end: again from the start
    m_nPlayFrom = m_pReplay->PlayTimeAt(m_pReplay->Position());
    m_nStopAt = m_pReplay->NextPause(m_pReplay->Position());
    m_clock.start();
    m_timer.start();
    UpdateControls();
}

void CReplayBar::Pause()
{
    // The running timer is the playing state itself (IsPlaying asks it), so UpdateControls has to
    // come after the stop to show the play icon.
    m_timer.stop();
    UpdateControls();
}

void CReplayBar::Tick()
{
    // The position comes from the clock and not from counted frames, so a slow frame is made up by
    // a longer jump. From play time 2000, 500 ms at 4x lead to 4000.
    const double played = double(m_clock.elapsed()) * m_dSpeed;
    size_t target = m_pReplay->PositionAtPlayTime(m_nPlayFrom + uint64_t(std::llround(played)));
    const bool stops = target >= m_nStopAt;
    if (stops)
        target = m_nStopAt;   // a pause point or the end: playing waits for the user
    m_pReplay->ShowAt(target);
    // Stopped before UpdateControls, which picks the button's icon by the timer.
    if (stops)
        m_timer.stop();
    UpdateControls();
    update();
}

void CReplayBar::StepBack()
{
    // Pausing leaves the position alone, so the step starts from what is shown.
    Pause();
    ShowAt(m_pReplay->PreviousStep(Position()));
}

void CReplayBar::StepOn()
{
    Pause();
    ShowAt(m_pReplay->NextStep(Position()));
}

void CReplayBar::ShowAt(size_t position)
{
    // Any jump ends the opening state; from here paintEvent shows the replay's canvas and not the
    // view's.
    m_bOpening = false;
    m_pReplay->ShowAt(std::max(position, m_pReplay->Start()));   // never before the page exists
    UpdateControls();
    update();
}

void CReplayBar::SetSpeed(double speed)
{
    // Time played so far is banked at the old speed and the clock restarted. Otherwise, going from
    // 1x to 4x after 1000 ms, Tick would count them as 4000 and jump ahead.
    if (IsPlaying()) {
        m_nPlayFrom += uint64_t(std::llround(double(m_clock.elapsed()) * m_dSpeed));
        m_clock.start();
    }
    m_dSpeed = speed;
}

void CReplayBar::SetShowUndone(bool show)
{
    // Starts from the present options, so the other choice is kept.
    ReplayOptions options = m_pReplay->Options();
    options.showUndone = show;
    Rebuild(options);
}

void CReplayBar::SetAsDrawn(bool asDrawn)
{
    ReplayOptions options = m_pReplay->Options();
    options.asDrawn = asDrawn;
    Rebuild(options);
}

// Called from the layer's own key handler and close button, so the object is left to deleteLater
// and stays alive while the slots of Left run. The focus goes back to the view, as the layer had
// been taking the keys.
void CReplayBar::Leave()
{
    m_timer.stop();
    StopAhead();
    hide();
    emit Left();
    deleteLater();
    m_pView->update();
    m_pView->setFocus();
}

QString CReplayBar::TimeText(size_t position) const
{
    const std::vector<size_t>& steps = m_pReplay->Steps();
    // Counts the steps at or before the position; the list has to be in ascending order. With
    // steps at 3, 7 and 12, position 7 reads as step 2 of 3.
    const size_t step = size_t(std::upper_bound(steps.begin(), steps.end(), position) - steps.begin());
    return QCoreApplication::translate("Replay", "步骤 %1/%2  %3 / %4")
        .arg(std::min(step, steps.size()))
        .arg(steps.size())
        .arg(Clock(m_pReplay->TimeAt(position)), Clock(m_pReplay->TimeAt(m_pReplay->Length())));
}

void CReplayBar::UpdateControls()
{
    // Both setRange and setValue can emit valueChanged, so the flag covers the two. Positions are
    // size_t and the slider takes int, hence the cut at INT32_MAX.
    m_bSettingScrubber = true;
    m_pScrubber->setRange(int(std::min<size_t>(m_pReplay->Start(), INT32_MAX)),
                          int(std::min<size_t>(m_pReplay->Length(), INT32_MAX)));
    m_pScrubber->setValue(int(std::min<size_t>(Position(), INT32_MAX)));
    m_bSettingScrubber = false;
    m_pPlay->setIcon(style()->standardIcon(IsPlaying() ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    m_pTime->setText(TimeText(Position()));
}

void CReplayBar::resizeEvent(QResizeEvent*)
{
    const int height = m_pBar->sizeHint().height();
    m_pBar->setGeometry(0, this->height() - height, width(), height);
}

void CReplayBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgb(CInkoraView::kBeyondCanvas));
    // Opening, the replay's end is the drawing as it is: the view's own picture.
    const CInkCanvas& canvas = m_bOpening ? m_pView->m_canvas : m_pReplay->Canvas();
    const QImage picture = SurfaceImage(canvas.m_hBitmap);
    if (picture.isNull())
        return;
    // Where the view shows its surface: its zoom and scroll, device pixels to widget units.
    const CViewTransform& transform = m_pView->Transform();
    // Guards the divisions below against a scale of 0. At a scale of 1.5, 300 device pixels become
    // 200 widget units.
    const double scale = m_pView->SurfaceScale() > 0 ? m_pView->SurfaceScale() : 1;
    const QRectF device = transform.DeviceRectOf(QRectF(0, 0, picture.width(), picture.height()));
    const QRectF target(device.x() / scale, device.y() / scale, device.width() / scale, device.height() / scale);
    // Smoothed only when shrunk; at full size and above the pixels keep their hard edges.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, transform.Zoom() < 1);
    painter.drawImage(target, picture);
}

bool CReplayBar::eventFilter(QObject* watched, QEvent* event)
{
    // Only watches: the event still goes on to the view. The layer is the view's child, so the
    // view's rect() is its geometry unchanged.
    if (watched == m_pView && event->type() == QEvent::Resize)
        setGeometry(m_pView->rect());
    return QWidget::eventFilter(watched, event);
}

bool CReplayBar::event(QEvent* event)
{
    // The replay's keys before the window's shortcuts.
    if (event->type() == QEvent::ShortcutOverride) {
        // Accepting the override makes Qt send the key as an ordinary press and not as a shortcut.
        // The list must match the cases in keyPressEvent, or a key is taken from the shortcuts and
        // does nothing here.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Space || key == Qt::Key_Escape || key == Qt::Key_Left || key == Qt::Key_Right) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void CReplayBar::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Space: IsPlaying() ? Pause() : Play(); break;
    case Qt::Key_Escape: Leave(); break;
    case Qt::Key_Left: StepBack(); break;
    case Qt::Key_Right: StepOn(); break;
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

void CReplayBar::mousePressEvent(QMouseEvent* event)
{
    setFocus();   // the picture takes no ink while replaying
    // An accepted press is not passed up to the view, the layer's parent.
    event->accept();
}
