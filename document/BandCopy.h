// Copies a canvas's pixels on another thread, band of rows by band of rows,
// while the canvas goes on being drawn to. Whatever is about to draw into
// rows whose band is not copied yet first calls Secure for them, which copies
// those bands right there; so the copy shows the canvas as it was when the
// copy began, and the thread that draws never waits for the whole copy.
// What copying a band means is the caller's (the record keeps only the
// squares that changed since its copy before): the function is called once
// for every band, on the worker or on the thread that secures it, so two
// bands may be copied at once; it must not throw.
//
//   CBandCopy copy;
//   copy.Start(canvas.m_nHeight, [&](int band) { ...read rows band * kBandRows...; });
//   copy.Secure(top, bottom);   // then draw into rows [top, bottom)
//   ...
//   copy.Finish();              // every band copied; needed before the
//                               // canvas is resized or the copy is read
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

class CBandCopy {
public:
    static constexpr int kBandRows = 16;
    using CopyBand = std::function<void(int band)>;

    CBandCopy() = default;
    ~CBandCopy() { Finish(); }
    CBandCopy(const CBandCopy&) = delete;
    CBandCopy& operator=(const CBandCopy&) = delete;

    // Begins a copy of height rows, kBandRows a band. Without a worker
    // nothing is copied until Secure or Finish asks for it (tests use this to
    // keep bands pending as long as possible).
    void Start(int height, CopyBand copyBand, bool onWorker = true);
    // Copies the bands of rows [top, bottom) that are not copied yet, or waits
    // for the worker to end the one it is copying.
    void Secure(int top, int bottom);
    // Copies what is left and ends the worker.
    void Finish();
    bool Busy() const { return m_bBusy; }

private:
    enum : uint8_t { kPending, kCopying, kDone };
    bool TryCopy(size_t band);   // false when another thread has it
    void CopyOrWait(size_t band);

    CopyBand m_copyBand;
    int m_nHeight = 0;
    size_t m_nBands = 0;
    std::unique_ptr<std::atomic<uint8_t>[]> m_state;
    std::thread m_worker;
    bool m_bBusy = false;
};
