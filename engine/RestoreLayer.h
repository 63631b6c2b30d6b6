// The canvas's background layer (what the area eraser restores), held so
// that copies of it share its memory: a pixel copy of the drawing keeps the
// layer of its moment as a shared handle, not a surface's worth of bytes of
// its own. The memory is copied only when the canvas writes into a layer
// something else still holds.
#pragma once

#include <memory>
#include <vector>

#include "platform/WinTypes.h"

class CRestoreLayer {
public:
    using Pixels = std::shared_ptr<const std::vector<BYTE>>;

    bool empty() const { return !m_pixels || m_pixels->empty(); }
    size_t size() const { return m_pixels ? m_pixels->size() : 0; }
    const BYTE* data() const { return m_pixels ? m_pixels->data() : nullptr; }
    // For writing: made the canvas's own first if it is shared.
    BYTE* Writable()
    {
        if (!m_pixels)
            return nullptr;
        if (m_pixels.use_count() > 1)
            m_pixels = std::make_shared<std::vector<BYTE>>(*m_pixels);
        return m_pixels->data();
    }
    void assign(const BYTE* first, const BYTE* last) { m_pixels = std::make_shared<std::vector<BYTE>>(first, last); }
    CRestoreLayer& operator=(std::vector<BYTE>&& pixels)
    {
        m_pixels = std::make_shared<std::vector<BYTE>>(std::move(pixels));
        return *this;
    }
    void clear() { m_pixels.reset(); }
    // The layer as it is now, shared; and a shared layer taken as this one.
    Pixels Share() const { return m_pixels; }
    void Adopt(const Pixels& pixels) { m_pixels = std::const_pointer_cast<std::vector<BYTE>>(pixels); }
    friend bool operator==(const CRestoreLayer& a, const CRestoreLayer& b)
    {
        return a.empty() ? b.empty() : !b.empty() && *a.m_pixels == *b.m_pixels;
    }

private:
    // Only ever written through Writable, which copies a layer held elsewhere.
    std::shared_ptr<std::vector<BYTE>> m_pixels;
};
