// Pictures for the canvas background: loading a file or copying a surface, and
// drawing at the surface origin at the picture's own size or stretched.
//
//   Gdiplus::Bitmap picture(L"paper.png");
//   if (picture.GetLastStatus() == Gdiplus::Ok) {
//       Gdiplus::Graphics g(&dc);
//       g.DrawImage(&picture, 0, 0, 640, 480);
//   }
#pragma once

#include <string>

#include "platform/WinTypes.h"

class CDC;
class CWnd;

namespace Gdiplus {

enum Status { Ok = 0, InvalidParameter = 2, OutOfMemory = 3, FileNotFound = 10, UnknownImageFormat = 13 };

class Bitmap {
public:
    // Decodes a picture file (PNG, BMP, JPEG and the rest Qt reads) completely
    // (platform/PictureReader.h); on failure the picture is empty and
    // DescribeLastPictureFailure says why.
    explicit Bitmap(const wchar_t* fileName, bool useEmbeddedColorManagement = false);
    // Copies a surface; the palette is unused (always null here).
    Bitmap(HBITMAP bitmap, void* palette);
    ~Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    UINT GetWidth() const;
    UINT GetHeight() const;
    Status GetLastStatus() const { return m_status; }

    struct Impl;
    Impl* m_pImpl;

private:
    Status m_status = Ok;
};

class Graphics {
public:
    explicit Graphics(CDC* dc) : m_pDC(dc) {}
    // Later drawing lands only inside rect (right and bottom exclusive).
    Status SetClip(const RECT& rect);
    Status DrawImage(Bitmap* image, int x, int y);
    Status DrawImage(Bitmap* image, int x, int y, int width, int height);

private:
    CDC* m_pDC;
    bool m_bClipped = false;
    RECT m_clip{};
};

} // namespace Gdiplus

// True when the file exists and can be read (the platform's access test).
bool IsFileReadable(const wchar_t* path);

// Why the latest IsFileReadable or Bitmap from a file on this thread found no
// picture, as a sentence about what (for example "background 'x.png'"):
// "cannot read background 'x.png': it is a FIFO, not a regular file",
// "background 'x.png' is truncated or corrupt (...)". Empty after a success.
std::string DescribeLastPictureFailure(const std::string& what);

// Copies an area of the screen (window null: screen coordinates of the primary
// screen) or of a window's client area into a new picture. Null where there is
// no screen to copy from.
Gdiplus::Bitmap* CaptureScreenArea(RECT rect, CWnd* window);
