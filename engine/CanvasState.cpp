/*
 * Copies a canvas's drawing state into a compact snapshot and later rebuilds the canvas from it.
 * Take reads the settings, pen tips and spline windows, storing equal tip masks once behind shared
 * pointers; Give throws away the canvas's own tips and windows and allocates new ones from the
 * saved values. Since the objects are replaced, the current tip and window are remembered by id,
 * not by address. Give is const, so one snapshot can be given back more than once.
 */
#include "engine/CanvasState.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "platform/Picture.h"

namespace {

// Which tips may hold the same mask: a mask is made from the tip's shape,
// so tips of one shape (one pen, one width, one step of the brush's entry
// taper) are looked at byte by byte, and no other pair is.
uint64_t ShapeKey(const CPenTip& tip)
{
    uint64_t key = 0xCBF29CE484222325ull;
    const auto mix = [&](uint32_t value) { key = (key ^ value) * 0x100000001B3ull; };
    // Floats are hashed by bit pattern, so 0.0 and -0.0 give different keys; that only costs a
    // chance to share a mask.
    const auto bits = [](float value) {
        uint32_t word;
        std::memcpy(&word, &value, sizeof word);
        return word;
    };
    mix(uint32_t(tip.m_nSize));
    mix(uint32_t(tip.m_nReach));
    mix(uint32_t(tip.m_nGrowth));
    mix(uint32_t(tip.m_nNibHalf));
    mix(bits(tip.m_fRadius));
    mix(bits(tip.m_fMiddle));
    mix(bits(tip.m_fOuter));
    mix(bits(tip.m_fInner));
    return key;
}

} // namespace

bool CCanvasState::Take(const CInkCanvas& canvas, std::shared_ptr<const std::vector<BYTE>> restoreLayer)
{
    // Refused before anything is assigned, so a failed Take leaves the earlier snapshot whole.
    if (canvas.m_pBackground)
        return false;
    m_nPenType = canvas.m_nPenType;
    m_nPenWidth = canvas.m_nPenWidth;
    m_crBack = canvas.m_crBack;
    m_nPaperKind = canvas.m_nPaperKind;
    m_nPaperSpacing = canvas.m_nPaperSpacing;
    m_pagePicture = canvas.m_pagePicture;
    m_nPagePictureWidth = canvas.m_nPagePictureWidth;
    m_nPagePictureHeight = canvas.m_nPagePictureHeight;
    // The caller supplies the layer, while its width, height and stride come from the canvas, so
    // the two must belong together.
    m_restore = std::move(restoreLayer);
    m_nRestoreWidth = canvas.m_nRestoreWidth;
    m_nRestoreHeight = canvas.m_nRestoreHeight;
    m_nRestoreStride = canvas.m_nRestoreStride;
    m_tips.clear();
    m_tips.reserve(canvas.m_tips.size());
    m_windows.clear();
    m_windows.reserve(canvas.m_windows.size());
    size_t maskBytes = 0;   // of the distinct masks
    // Cleared here because a reused snapshot could otherwise keep pointing to a tip or window of
    // the earlier canvas.
    m_hasTip = m_hasWindow = false;
    std::unordered_multimap<uint64_t, std::shared_ptr<const std::vector<BYTE>>> masks;
    for (const auto& [id, tip] : canvas.m_tips) {
        CTipState& s = m_tips.emplace_back(id, CTipState{}).second;
        const size_t bytes = size_t(tip->m_nSize) * size_t(tip->m_nSize);
        const uint64_t key = ShapeKey(*tip);
        // Equal keys only propose candidates; size and bytes decide, so a hash collision cannot
        // merge two different masks.
        for (auto [it, end] = masks.equal_range(key); it != end && !s.mask; ++it) {
            if (it->second->size() == bytes && std::memcmp(it->second->data(), tip->m_pMask, bytes) == 0)
                s.mask = it->second;
        }
        // Only a new mask adds to the total: three tips sharing one 100 by 100 mask count 10000
        // bytes, not 30000.
        if (!s.mask) {
            s.mask = std::make_shared<const std::vector<BYTE>>(tip->m_pMask, tip->m_pMask + bytes);
            masks.emplace(key, s.mask);
            maskBytes += bytes;
        }
        s.reach = tip->m_nReach;
        s.growth = tip->m_nGrowth;
        s.nibHalf = tip->m_nNibHalf;
        s.red = tip->m_byRed;
        s.green = tip->m_byGreen;
        s.blue = tip->m_byBlue;
        s.radius = tip->m_fRadius;
        s.middle = tip->m_fMiddle;
        s.outer = tip->m_fOuter;
        s.inner = tip->m_fInner;
        if (tip == canvas.m_pTip) {
            m_tipId = id;
            m_hasTip = true;
        }
    }
    for (const auto& [id, window] : canvas.m_windows) {
        CWindowState& s = m_windows.emplace_back(id, CWindowState{}).second;
        s.endValid = window->m_bEndValid;
        s.last = window->m_ptLast;
        s.end = window->m_endPoint;
        s.lastZ = window->m_nLastZ;
        s.count = window->m_nCount;
        s.samples.assign(window->m_pSamples, window->m_pSamples + window->m_nDegree + 1);
        if (window == canvas.m_pWindow) {
            m_windowId = id;
            m_hasWindow = true;
        }
    }
    // An estimate that leaves out the restore layer and the page picture.
    m_nBytes = sizeof(*this) + maskBytes + m_tips.capacity() * (sizeof(m_tips[0]) + 16);
    for (const auto& [id, s] : m_windows)
        m_nBytes += sizeof(id) + sizeof(s) + s.samples.size() * sizeof(tagFPOINT3) + 64;
    return true;
}

void CCanvasState::Give(CInkCanvas& canvas, bool withLayer) const
{
    // The canvas owns these objects through raw pointers, so they are deleted before the maps are
    // cleared; m_pTip and m_pWindow would dangle afterwards and are set to null.
    for (auto& [id, tip] : canvas.m_tips)
        delete tip;
    for (auto& [id, window] : canvas.m_windows)
        delete window;
    canvas.m_tips.clear();
    canvas.m_windows.clear();
    canvas.m_pTip = nullptr;
    canvas.m_pWindow = nullptr;
    // Take accepts only canvases without a background, so the restored one must have none either.
    delete canvas.m_pBackground;
    canvas.m_pBackground = nullptr;
    canvas.m_nPenType = m_nPenType;
    canvas.m_nPenWidth = m_nPenWidth;
    canvas.m_crBack = m_crBack;
    canvas.m_nPaperKind = m_nPaperKind;
    canvas.m_nPaperSpacing = m_nPaperSpacing;
    canvas.m_pagePicture = m_pagePicture;
    canvas.m_nPagePictureWidth = m_nPagePictureWidth;
    canvas.m_nPagePictureHeight = m_nPagePictureHeight;
    if (m_restore && withLayer)
        canvas.m_restore.Adopt(m_restore);
    else
        canvas.m_restore.clear();
    // Set even when the layer itself was left out.
    canvas.m_nRestoreWidth = m_nRestoreWidth;
    canvas.m_nRestoreHeight = m_nRestoreHeight;
    canvas.m_nRestoreStride = m_nRestoreStride;
    for (const auto& [id, s] : m_tips) {
        auto* tip = new CPenTip(100);
        // The smaller of the two sizes keeps the copy inside both buffers.
        std::memcpy(tip->m_pMask, s.mask->data(),
                    std::min(s.mask->size(), size_t(tip->m_nSize) * size_t(tip->m_nSize)));
        tip->m_nReach = s.reach;
        tip->m_nGrowth = s.growth;
        tip->m_nNibHalf = s.nibHalf;
        tip->m_byRed = s.red;
        tip->m_byGreen = s.green;
        tip->m_byBlue = s.blue;
        tip->m_fRadius = s.radius;
        tip->m_fMiddle = s.middle;
        tip->m_fOuter = s.outer;
        tip->m_fInner = s.inner;
        // Entries were saved in the canvas map's own order, so each belongs at the end.
        canvas.m_tips.emplace_hint(canvas.m_tips.end(), id, tip);
    }
    for (const auto& [id, s] : m_windows) {
        auto* window = new CSplineWindow(3);
        window->m_bEndValid = s.endValid;
        window->m_ptLast = s.last;
        window->m_endPoint = s.end;
        window->m_nLastZ = s.lastZ;
        window->m_nCount = s.count;
        std::copy_n(s.samples.begin(), std::min<size_t>(s.samples.size(), size_t(window->m_nDegree + 1)),
                    window->m_pSamples);
        canvas.m_windows.emplace_hint(canvas.m_windows.end(), id, window);
    }
    canvas.ForgetTipSettlement();
    // Without the flag, indexing by an id that was never saved would insert a null tip into the
    // map.
    if (m_hasTip)
        canvas.m_pTip = canvas.m_tips[m_tipId];
    if (m_hasWindow)
        canvas.m_pWindow = canvas.m_windows[m_windowId];
}

// Worked out by the last successful Take, not measured anew.
size_t CCanvasState::Bytes() const
{
    return m_nBytes;
}
