// A replay of a drawing's history: the picture at any point of it, drawn by
// the engine from a copy of the record, so every picture is exact. The
// drawing itself is never touched (a board's may go on changing meanwhile).
//
// A replay is a row of events: every operation of the record in order, and
// the moments strokes vanish (a stroke-eraser step or an edit, and with
// showUndone the undo of a step), each where and when it happened. Position p shows the picture after the first p events;
// strokes grow sample by sample as the position moves on. Steps are the
// positions where one step of the history is complete, pause points those
// where playing stops.
//
//   CReplay replay(drawing.Record());
//   for (size_t step : replay.Steps()) {
//       replay.ShowAt(step);                // exact: the drawing as it was
//       Show(replay.Canvas());
//   }
//   size_t at = replay.PositionAtPlayTime(replay.PlayTimeAt(from) + 16);   // 16 ms of playing on
//
// Scrubbing keeps keyframes (pixels and canvas state every so many
// operations), so any point is drawn from the nearest one before it. A twin
// (the same replay, nothing shared) can draw them on another thread while
// this one is shown, and hand them over when it is done:
//
//   std::unique_ptr<CReplay> twin = replay.Twin();
//   std::thread ahead([&] { twin->ShowAt(twin->Length()); });
//   ...; ahead.join(); replay.TakeKeyframes(*twin);
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "document/InkRecord.h"
#include "engine/InkCanvas.h"
#include "platform/DeviceContext.h"

struct ReplayOptions {
    // Undone steps drawn and then taken away where they were undone (a
    // drawing from a file that keeps no moment of the undo: right after
    // them); off: left out, as if they had never been drawn.
    bool showUndone = false;
    // Pace: the recorded times between events, every wait shortened to at
    // most kLongestWaitMs ("as drawn"); off, an even pace of one event each
    // CRecordTimes::kEvenPaceMs.
    bool asDrawn = true;
    // Memory the keyframes may take, and operations between two (0: as many
    // as the budget allows, spread over the drawing).
    size_t keyframeBytes = size_t(192) << 20;
    size_t keyframeEvery = 0;
};

class CReplay {
public:
    static constexpr uint32_t kLongestWaitMs = 1000;
    // What a vanish takes on an even pace.
    static constexpr uint32_t kVanishMs = 250;

    explicit CReplay(const CInkRecord& record, ReplayOptions options = {});
    ~CReplay();
    CReplay(const CReplay&) = delete;
    CReplay& operator=(const CReplay&) = delete;

    const ReplayOptions& Options() const { return m_options; }
    size_t Length() const { return m_events.size(); }
    // The canvas's size at the end of the drawing.
    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }
    size_t Position() const { return m_nShown; }
    // The first position worth showing: the page the drawing begins on (its
    // size, settings, background and the picture it was opened on), before
    // the first step. The positions before it show no page at all.
    size_t Start() const { return m_nStart; }
    // Draws the picture at position (at most Length()).
    void ShowAt(size_t position);
    // The canvas showing it (no surface before the first event).
    const CInkCanvas& Canvas() const { return m_canvas; }

    // Positions where a step is complete, in order, ending with Length().
    const std::vector<size_t>& Steps() const { return m_steps; }
    // The step after position (Length() at the end) and the one before it (0 at the start).
    size_t NextStep(size_t position) const;
    size_t PreviousStep(size_t position) const;
    // Pause points: positions where playing stops, in order.
    const std::vector<size_t>& Pauses() const { return m_pauses; }
    // The first pause point after position, or Length().
    size_t NextPause(size_t position) const;

    // Milliseconds since the drawing began of the event before position (0 at 0).
    uint32_t TimeAt(size_t position) const;
    // Milliseconds of playing at speed 1 from the start to position, at the
    // options' pace.
    uint64_t PlayTimeAt(size_t position) const;
    uint64_t PlayLength() const { return PlayTimeAt(Length()); }
    // The furthest position reached after ms of playing at speed 1.
    size_t PositionAtPlayTime(uint64_t ms) const;

    // Keyframes kept and their bytes (for tests and benchmarks).
    size_t KeyframeCount() const { return m_keyframes.size(); }
    size_t KeyframeBytes() const;

    // The same replay (events, times, options), at its start with no
    // keyframes; it shares nothing with this one, so either may draw on
    // its own thread.
    std::unique_ptr<CReplay> Twin() const;
    // Takes a twin's keyframes beside its own, within the budget (those
    // used longest ago go first). Between drawings of either only.
    void TakeKeyframes(CReplay& twin);
    // While *stop is true, ShowAt stops where it has got to (a twin whose
    // keyframes are no longer wanted); null: never.
    void SetStop(const std::atomic<bool>* stop) { m_pStop = stop; }

private:
    struct TwinOf {};
    CReplay(const CReplay& other, TwinOf);
    enum class EventKind : uint8_t { Op, Vanish };
    struct Event {
        EventKind kind = EventKind::Op;
        uint32_t index = 0;   // the operation, or the group of units vanishing
    };
    struct Keyframe;

    void Build(const CInkRecord& record);
    // Vanishes before position.
    size_t EpochAt(size_t position) const;
    // The units hidden at positions of epoch.
    void SetEpoch(size_t epoch);
    // Starts from nothing, drawing for epoch.
    void Restart(size_t epoch);
    void Restore(const Keyframe& keyframe);
    void Advance(size_t position);
    void MaybeKeep();

    ReplayOptions m_options;
    std::vector<RecordOp> m_ops;
    std::vector<RecordPicture> m_pictures;
    RecordNotices m_notices;
    std::vector<Event> m_events;
    std::vector<std::vector<uint32_t>> m_vanishing;   // units, per group
    std::vector<size_t> m_vanishAt;                   // event index of each vanish, in order
    std::vector<size_t> m_hiddenFrom;                 // per unit: first position it is hidden at
    std::vector<uint32_t> m_times;                    // per event
    std::vector<uint64_t> m_playTimes;                // per position (Length() + 1)
    std::vector<size_t> m_steps, m_pauses;

    // What is drawn: the canvas at m_nShown with the units hidden at epoch m_nEpoch.
    CDC m_dc;
    CInkCanvas m_canvas;
    std::vector<RecordUnit> m_units;   // only their hidden flags count
    size_t m_nShown = 0;
    size_t m_nStart = 0;
    size_t m_nEpoch = SIZE_MAX;
    size_t m_nEvery = 0;               // operations between keyframes
    int m_nWidth = 0, m_nHeight = 0;
    size_t m_nSinceKept = 0;
    std::shared_ptr<const std::vector<BYTE>> m_layer;   // the canvas's background layer, shared by keyframes
    bool m_bLayerStale = true;
    std::vector<std::unique_ptr<Keyframe>> m_keyframes;
    uint64_t m_nClock = 0;             // for dropping the keyframe used longest ago
    const std::atomic<bool>* m_pStop = nullptr;
    // Drops the keyframes used longest ago until adding more fits the budget.
    void MakeRoom(size_t adding);
};
