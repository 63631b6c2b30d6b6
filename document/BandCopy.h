// Copies a canvas's pixels on another thread, band of rows by band of rows,
// while the canvas goes on being drawn to. Whatever is about to draw into
// rows whose band is not copied yet first calls Secure for them, which copies
// those bands right there; so the copy shows the canvas as it was when the
// copy began, and the thread that draws never waits for the whole copy.
//
//   CBandCopy copy;
//   copy.Start(canvas.m_pBits, target.data(), canvas.m_nStride, canvas.m_nHeight);
//   copy.Secure(top, bottom);   // then draw into rows [top, bottom)
//   ...
//   copy.Finish();              // the target is complete; needed before the
//                               // canvas is resized or the target is read
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

class CBandCopy {
public:
    static constexpr int kBandRows = 16;

    CBandCopy() = default;
    ~CBandCopy() { Finish(); }
    CBandCopy(const CBandCopy&) = delete;
    CBandCopy& operator=(const CBandCopy&) = delete;

    // Begins a copy of height rows of stride bytes. Without a worker nothing
    // is copied until Secure or Finish asks for it (tests use this to keep
    // bands pending as long as possible).
    void Start(const uint8_t* source, uint8_t* target, size_t stride, int height, bool onWorker = true);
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

    const uint8_t* m_pSource = nullptr;
    uint8_t* m_pTarget = nullptr;
    size_t m_nStride = 0;
    int m_nHeight = 0;
    size_t m_nBands = 0;
    std::unique_ptr<std::atomic<uint8_t>[]> m_state;
    std::thread m_worker;
    bool m_bBusy = false;
};
