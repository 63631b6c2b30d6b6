/*
 * Splits the rows into bands, each with one atomic state, and the thread that moves a band from
 * pending to copying copies it. Start sets the states up and may launch a worker that walks the
 * bands in order. Secure and Finish claim bands on the calling thread, or wait for one being
 * copied.
 */
#include "document/BandCopy.h"

#include <algorithm>

void CBandCopy::Start(int height, CopyBand copyBand, bool onWorker)
{
    // An earlier copy must end first: its worker still uses the states and function replaced
    // below.
    Finish();
    m_copyBand = std::move(copyBand);
    m_nHeight = std::max(height, 0);
    // Rounds up: 33 rows make 3 bands, the last of one row.
    m_nBands = (size_t(m_nHeight) + kBandRows - 1) / kBandRows;
    m_state.reset(new std::atomic<uint8_t>[m_nBands]);
    for (size_t b = 0; b < m_nBands; ++b)
        m_state[b].store(kPending, std::memory_order_relaxed);
    m_bBusy = true;
    if (onWorker && m_nBands > 0) {
        m_worker = std::thread([this] {
            for (size_t b = 0; b < m_nBands; ++b)
                TryCopy(b);   // false: the drawing thread needed it first
        });
    }
}

bool CBandCopy::TryCopy(size_t band)
{
    uint8_t state = kPending;
    if (!m_state[band].compare_exchange_strong(state, kCopying, std::memory_order_acquire))
        return false;
    m_copyBand(int(band));
    // Pairs with the acquire load in CopyOrWait, so a waiter that sees kDone also sees the copied
    // data.
    m_state[band].store(kDone, std::memory_order_release);
    return true;
}

void CBandCopy::CopyOrWait(size_t band)
{
    if (TryCopy(band))
        return;
    // The worker is on it: one band is a few tens of microseconds.
    while (m_state[band].load(std::memory_order_acquire) != kDone)
        std::this_thread::yield();
}

void CBandCopy::Secure(int top, int bottom)
{
    if (!m_bBusy)
        return;
    top = std::max(top, 0);
    bottom = std::min(bottom, m_nHeight);
    if (bottom <= top)
        return;
    for (size_t b = size_t(top) / kBandRows; b <= size_t(bottom - 1) / kBandRows; ++b)
        CopyOrWait(b);
}

void CBandCopy::Finish()
{
    if (!m_bBusy)
        return;
    for (size_t b = 0; b < m_nBands; ++b)
        CopyOrWait(b);
    if (m_worker.joinable())
        m_worker.join();
    m_bBusy = false;
    m_copyBand = nullptr;
}
