// The other renderers the canvas is measured against. Each draws the curve
// pieces our canvas draws (RecordCurves), span by span as the moves arrive:
//   - QPainter on a QImage (RGB32, its fastest raster format): antialiased
//     polylines with round caps and joins, the pen width and colour;
//   - Cairo on an RGB24 image surface: the same path, round caps and joins;
//   - libmypaint on its fixed tiled surface: a brush engine laying round dabs of
//     radius width / 2 along the same points, the brush's pressure factor as
//     the pressure (one brush state per contact);
//   - AGG (Anti-Grain Geometry) straight into a 24-bit blue-green-red buffer,
//     the layout of our surface: the same path stroked with round caps and
//     joins, scanline anti-aliasing, solid colour.
// A pen-down draws a dot (a zero-length round-capped line) for every pen but
// the brush, as our canvas stamps one.
#pragma once

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPointF>

#include <cairo.h>

#include <agg_conv_stroke.h>
#include <agg_ellipse.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_rgb.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_p.h>

extern "C" {
#include <mypaint-brush.h>
#include <mypaint-fixed-tiled-surface.h>
#include <mypaint-tiled-surface.h>
}

#include <cmath>
#include <map>
#include <memory>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/StrokeSet.h"

namespace inkbench {

// Draws into one image that lives as long as the object, so successive Draw calls pile ink on ink
// until Whiten is called. A caller comparing or timing single records has to whiten between them.
class QPainterPeer {
public:
    QPainterPeer() : m_image(kCanvasWidth, kCanvasHeight, QImage::Format_RGB32) { Whiten(); }
    void Whiten() { m_image.fill(Qt::white); }
    // With dots false a Down op leaves no mark and the spans alone are drawn.
    void Draw(const CurveRecord& record, int width, bool dots = true)
    {
        // The painter is local to the call: its destructor ends painting on the image, so Image()
        // can be read as soon as Draw returns.
        QPainter painter(&m_image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(QColor(GetRValue(kInkColor), GetGValue(kInkColor), GetBValue(kInkColor)), width,
                            Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        for (const CurveOp& op : record.ops) {
            if (op.kind == CurveOp::Down && dots) {
                // Adding 0.5 puts the point on the middle of its pixel: with antialiasing, pixel
                // column 10 covers 10.0 to 11.0, so x = 10 is drawn at 10.5. The Cairo and AGG
                // peers shift by the same amount, which keeps the pictures aligned.
                painter.drawPoint(QPointF(op.x + 0.5, op.y + 0.5));
            } else if (op.kind == CurveOp::Span) {
                // Emptied but not freed, so later spans reuse the memory instead of allocating
                // inside the measured work.
                m_points.clear();
                for (int i = 0; i < op.count; ++i) {
                    // Nodes of all spans share one array and an op holds a range of it: first = 40
                    // and count = 3 reads nodes 40, 41 and 42.
                    const tagFPOINT_NODE& n = record.nodes[size_t(op.first + i)];
                    m_points.push_back(QPointF(n.x + 0.5, n.y + 0.5));
                }
                // One call per span, so joins are made only between the nodes of a span, and both
                // its ends get caps.
                painter.drawPolyline(m_points.data(), int(m_points.size()));
            }
        }
    }
    // Refers to the live image, not a snapshot: a later Draw or Whiten changes what the caller
    // sees.
    const QImage& Image() const { return m_image; }

private:
    QImage m_image;
    std::vector<QPointF> m_points;
};

// Owns a Cairo surface and the context drawing on it. The context keeps its source colour and line
// settings between calls, so Draw sets all it depends on each time rather than inheriting the
// white that Whiten leaves behind.
class CairoPeer {
public:
    CairoPeer()
        : m_surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, kCanvasWidth, kCanvasHeight)),
          m_cr(cairo_create(m_surface))
    {
        Whiten();
    }
    ~CairoPeer()
    {
        // The context holds its own reference to the surface, so the pixels are freed only once
        // both references are dropped.
        cairo_destroy(m_cr);
        cairo_surface_destroy(m_surface);
    }
    // A copy would hold the same two pointers, and both destructors would release them.
    CairoPeer(const CairoPeer&) = delete;
    CairoPeer& operator=(const CairoPeer&) = delete;

    void Whiten()
    {
        cairo_set_source_rgb(m_cr, 1, 1, 1);
        cairo_paint(m_cr);
    }
    void Draw(const CurveRecord& record, int width, bool dots = true)
    {
        // Cairo takes channels from 0 to 1, hence the division: 255 becomes 1.0 and 51 becomes
        // 0.2.
        cairo_set_source_rgb(m_cr, GetRValue(kInkColor) / 255.0, GetGValue(kInkColor) / 255.0,
                             GetBValue(kInkColor) / 255.0);
        cairo_set_antialias(m_cr, CAIRO_ANTIALIAS_DEFAULT);
        cairo_set_line_width(m_cr, width);
        cairo_set_line_cap(m_cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(m_cr, CAIRO_LINE_JOIN_ROUND);
        for (const CurveOp& op : record.ops) {
            if (op.kind == CurveOp::Down && dots) {
                cairo_move_to(m_cr, op.x + 0.5, op.y + 0.5);
                cairo_line_to(m_cr, op.x + 0.5, op.y + 0.5);
                // Stroking also clears the current path, so the next op starts empty and earlier
                // segments are not drawn again.
                cairo_stroke(m_cr);
            } else if (op.kind == CurveOp::Span) {
                for (int i = 0; i < op.count; ++i) {
                    const tagFPOINT_NODE& n = record.nodes[size_t(op.first + i)];
                    if (i == 0)
                        cairo_move_to(m_cr, n.x + 0.5, n.y + 0.5);
                    else
                        cairo_line_to(m_cr, n.x + 0.5, n.y + 0.5);
                }
                cairo_stroke(m_cr);
            }
        }
        // Completes any pending drawing, which Cairo requires before the surface memory is read
        // directly, as callers of Pixels() do.
        cairo_surface_flush(m_surface);
    }
    void Save(const std::string& path) { cairo_surface_write_to_png(m_surface, path.c_str()); }
    // Each pixel is a 32-bit word in native byte order with the top 8 bits unused, unlike the
    // 3-byte pixels of AggPeer. Step between rows by Stride(), not by the width.
    const uint8_t* Pixels() const { return cairo_image_surface_get_data(m_surface); }
    int Stride() const { return cairo_image_surface_get_stride(m_surface); }

private:
    cairo_surface_t* m_surface;
    cairo_t* m_cr;
};

// Rendering goes through a chain of thin layers: the renderer base clips to the canvas, the pixel
// format blends colours, and the rendering buffer finds rows in the byte vector. Draw turns each
// shape into coverage scanlines and sends them down this chain.
class AggPeer {
public:
    AggPeer()
        : m_pixels(size_t(kStride) * kCanvasHeight),
          m_buffer(m_pixels.data(), kCanvasWidth, kCanvasHeight, kStride),
          m_format(m_buffer),
          m_base(m_format)
    {
        Whiten();
    }
    void Whiten() { m_base.clear(agg::rgba8(255, 255, 255)); }
    void Draw(const CurveRecord& record, int width, bool dots = true)
    {
        const agg::rgba8 ink(GetRValue(kInkColor), GetGValue(kInkColor), GetBValue(kInkColor));
        agg::rasterizer_scanline_aa<> rasterizer;
        agg::scanline_p8 scanline;
        agg::path_storage path;
        for (const CurveOp& op : record.ops) {
            if (op.kind == CurveOp::Down && dots) {
                // A zero-length stroke draws nothing here: the dot is the cap's disc.
                agg::ellipse dot(op.x + 0.5, op.y + 0.5, width / 2.0, width / 2.0);
                // Drops the outline of the previous op; without it, each render would fill the
                // earlier shapes again.
                rasterizer.reset();
                rasterizer.add_path(dot);
                agg::render_scanlines_aa_solid(rasterizer, scanline, m_base, ink);
            } else if (op.kind == CurveOp::Span) {
                path.remove_all();
                for (int i = 0; i < op.count; ++i) {
                    const tagFPOINT_NODE& n = record.nodes[size_t(op.first + i)];
                    if (i == 0)
                        path.move_to(n.x + 0.5, n.y + 0.5);
                    else
                        path.line_to(n.x + 0.5, n.y + 0.5);
                }
                // The converter computes the outline lazily, while the rasterizer reads it in
                // add_path. Width, cap and join must therefore be set before that call, and the
                // path must stay unchanged until it returns.
                agg::conv_stroke<agg::path_storage> stroke(path);
                stroke.width(width);
                stroke.line_cap(agg::round_cap);
                stroke.line_join(agg::round_join);
                rasterizer.reset();
                rasterizer.add_path(stroke);
                agg::render_scanlines_aa_solid(rasterizer, scanline, m_base, ink);
            }
        }
    }
    // Blue, green, red; rows kStride bytes apart.
    const uint8_t* Pixels() const { return m_pixels.data(); }
    // Rounds the row up to a multiple of 4 bytes: a width of 1001 needs 3003 bytes and gets 3004,
    // while 1920 needs 5760 and stays there.
    static constexpr int kStride = (kCanvasWidth * 3 + 3) & ~3;

private:
    // Each of these four members refers to the one above it, and members are constructed in
    // declaration order, so this order must be kept. Resizing the vector would leave the row
    // pointers dangling.
    std::vector<uint8_t> m_pixels;
    agg::rendering_buffer m_buffer;
    agg::pixfmt_bgr24 m_format;
    agg::renderer_base<agg::pixfmt_bgr24> m_base;
};

// Owns a tiled surface and one brush per contact id, created on first use. Brush state persists
// between spans, so interleaved contacts each continue their own stroke.
class MyPaintPeer {
public:
    MyPaintPeer() { Whiten(); }
    ~MyPaintPeer() { Release(); }
    MyPaintPeer(const MyPaintPeer&) = delete;
    MyPaintPeer& operator=(const MyPaintPeer&) = delete;

    // A fresh, empty surface and fresh brushes.
    void Whiten()
    {
        Release();
        m_surface = mypaint_fixed_tiled_surface_new(kCanvasWidth, kCanvasHeight);
    }
    // The width takes effect only when a contact's brush is first made; call Whiten before drawing
    // with a different one.
    void Draw(const CurveRecord& record, int width)
    {
        MyPaintSurface* surface = mypaint_fixed_tiled_surface_interface(m_surface);
        for (const CurveOp& op : record.ops) {
            if (op.kind == CurveOp::Down) {
                MyPaintBrush* brush = BrushFor(op.id, width);
                // Makes the next stroke_to start afresh at its position, so a reused contact id
                // does not draw a line from where its last stroke ended.
                mypaint_brush_reset(brush);
                mypaint_brush_new_stroke(brush);
                mypaint_surface_begin_atomic(surface);
                // Zero pressure: this sets where the stroke starts, and the ink comes with the
                // spans that follow.
                mypaint_brush_stroke_to(brush, surface, op.x, op.y, 0, 0, 0, kEventSeconds);
                EndAtomic(surface);
            } else if (op.kind == CurveOp::Span) {
                MyPaintBrush* brush = BrushFor(op.id, width);
                mypaint_surface_begin_atomic(surface);
                for (int i = 0; i < op.count; ++i) {
                    const tagFPOINT_NODE& n = record.nodes[size_t(op.first + i)];
                    // A node without a positive z is drawn at full pressure.
                    const float pressure = n.z > 0 ? PressureFactor(n.z) : 1.0f;
                    // Shares one event's time over the steps of the span: 5 nodes give 0.01 / 4 =
                    // 0.0025 s each. The max keeps a single-node span from dividing by zero.
                    mypaint_brush_stroke_to(brush, surface, n.x, n.y, pressure, 0, 0,
                                            kEventSeconds / std::max(1, op.count - 1));
                }
                // Dabs are queued per tile and rendered when the atomic section ends, so the
                // painting work falls inside Draw.
                EndAtomic(surface);
            }
        }
    }

    // The tiles (premultiplied 15-bit RGBA) laid over white paper.
    QImage Picture()
    {
        constexpr int kTile = 64;
        QImage image(kCanvasWidth, kCanvasHeight, QImage::Format_RGB32);
        auto* tiled = reinterpret_cast<MyPaintTiledSurface*>(mypaint_fixed_tiled_surface_interface(m_surface));
        // Partial tiles at the edges count too: 1080 rows take 17 tiles, the last with only 56
        // rows on the canvas. The inner loops stop at the canvas edge for that reason.
        for (int ty = 0; ty * kTile < kCanvasHeight; ++ty) {
            for (int tx = 0; tx * kTile < kCanvasWidth; ++tx) {
                MyPaintTileRequest request;
                // Level 0 is full resolution, and TRUE asks for read-only access.
                mypaint_tile_request_init(&request, 0, tx, ty, TRUE);
                mypaint_tiled_surface_tile_request_start(tiled, &request);
                for (int y = 0; y < kTile && ty * kTile + y < kCanvasHeight; ++y) {
                    for (int x = 0; x < kTile && tx * kTile + x < kCanvasWidth; ++x) {
                        // Four values per pixel, row by row: x = 2, y = 1 starts at 4 * 66 = 264.
                        // A tile without a buffer comes out white.
                        const uint16_t* p = request.buffer ? request.buffer + 4 * (y * kTile + x) : nullptr;
                        auto channel = [&](int c) {
                            if (!p)
                                return 255;
                            // Colour is already multiplied by alpha, so only the paper is
                            // weighted: alpha 16384 with colour 0 leaves 0.5 of the white, giving
                            // 128.
                            const double paper = 1.0 - p[3] / 32768.0;
                            return int(std::lround(255 * (p[c] / 32768.0 + paper)));
                        };
                        image.setPixel(tx * kTile + x, ty * kTile + y, qRgb(channel(0), channel(1), channel(2)));
                    }
                }
                mypaint_tiled_surface_tile_request_end(tiled, &request);
            }
        }
        return image;
    }

private:
    static constexpr double kEventSeconds = 0.01;

    static void EndAtomic(MyPaintSurface* surface)
    {
        MyPaintRectangle roi;
        mypaint_surface_end_atomic(surface, &roi);
    }
    MyPaintBrush* BrushFor(uint32_t id, int width)
    {
        auto found = m_brushes.find(id);
        if (found != m_brushes.end())
            return found->second;
        MyPaintBrush* brush = mypaint_brush_new();
        // Must come before the settings below, since it resets every base value.
        mypaint_brush_from_defaults(brush);
        // The setting is the natural log of the radius: width 20 gives ln 10, about 2.30, and
        // width 2 gives 0.
        mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_RADIUS_LOGARITHMIC, std::log(width / 2.0f));
        mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_HARDNESS, 0.85f);
        mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_ANTI_ALIASING, 1.0f);
        mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_OPAQUE, 1.0f);
        mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_SLOW_TRACKING, 0.0f);
        // Hue and saturation of the ink colour do not change the work; a dark value does show.
        mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_COLOR_H, 0.62f);
        mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_COLOR_S, 0.88f);
        mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_COLOR_V, 0.63f);
        m_brushes.emplace(id, brush);
        return brush;
    }
    // Leaves no brushes and a null surface, so it can be called repeatedly, and BrushFor builds
    // new brushes afterwards.
    void Release()
    {
        for (auto& [id, brush] : m_brushes)
            mypaint_brush_unref(brush);
        m_brushes.clear();
        if (m_surface)
            mypaint_surface_unref(mypaint_fixed_tiled_surface_interface(m_surface));
        m_surface = nullptr;
    }

    // Null from the start because the constructor's Whiten calls Release before a surface exists.
    MyPaintFixedTiledSurface* m_surface = nullptr;
    std::map<uint32_t, MyPaintBrush*> m_brushes;
};

} // namespace inkbench
