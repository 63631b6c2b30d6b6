// A copy of everything a canvas carries from one operation to the next apart
// from its pixels: settings, tips, windows and the background layer. Taken
// beside a copy of the pixels it lets a replay start in the middle of a
// drawing instead of at its beginning. An engine operation: only the engine
// writes a canvas's members.
#pragma once

#include <cstdint>
#include <utility>
#include <memory>
#include <vector>

#include "engine/InkCanvas.h"

struct CTipState {
    // One copy's tips that hold the same mask (contacts drawing with one pen
    // and width, as thousands do on a busy board) share it.
    std::shared_ptr<const std::vector<BYTE>> mask;
    int32_t reach = 0, growth = 0, nibHalf = 0;
    BYTE red = 0, green = 0, blue = 0;
    float radius = 0, middle = 0, outer = 0, inner = 0;
};

struct CWindowState {
    bool endValid = false;
    POINT last{0, 0};
    tagFPOINT3 end;
    int32_t lastZ = 0;
    int32_t count = 0;
    std::vector<tagFPOINT3> samples;
};

class CCanvasState {
public:
    // False when the canvas holds something no copy is made of (a background
    // picture from a file or the screen).
    bool Take(const CInkCanvas& canvas, std::shared_ptr<const std::vector<BYTE>> restoreLayer);
    // Puts the state back; the canvas's surface is left as it is. Without
    // the layer the canvas has no background layer (for a canvas that will
    // not erase: the layer is as large as the surface).
    void Give(CInkCanvas& canvas, bool withLayer = true) const;
    size_t Bytes() const;
    const std::shared_ptr<const std::vector<BYTE>>& RestoreLayer() const { return m_restore; }

private:
    int m_nPenType = 0, m_nPenWidth = 0;
    COLORREF m_crBack = 0;
    int m_nPaperKind = 0, m_nPaperSpacing = 0;
    std::shared_ptr<const std::vector<BYTE>> m_pagePicture;
    int m_nPagePictureWidth = 0, m_nPagePictureHeight = 0;
    std::shared_ptr<const std::vector<BYTE>> m_restore;
    int m_nRestoreWidth = 0, m_nRestoreHeight = 0, m_nRestoreStride = 0;
    // In the order of their ids, as the canvas holds them; one allocation
    // each for a copy of thousands of strokes in progress.
    std::vector<std::pair<uint32_t, CTipState>> m_tips;
    std::vector<std::pair<uint32_t, CWindowState>> m_windows;
    size_t m_nBytes = 0;   // what Bytes() says, worked out when taken
    uint32_t m_tipId = 0, m_windowId = 0;
    bool m_hasTip = false, m_hasWindow = false;
};
