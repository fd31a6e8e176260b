#pragma once
// The painter of a toolkit control and the surfaces it paints on.
//
// A control that is not double-buffered paints straight into its widget
// (LfHWNDSurface, "window surface"): a QPainter on the widget, opened only
// while the widget delivers its paint event, whose rectangle is the paint
// rectangle. Outside a pass the window surface answers the rectangles it
// was asked to update since its last pass (Qt does not expose a widget's
// pending update region); a window-surface painter always paints all.
//
// A double-buffered control paints into a 24-bit buffer pixmap
// (LfHWNDBufferSurface, "buffer surface"): imaging's BGR pixmap, rows
// 4-byte aligned, wrapped as a QImage without copying, with a QPainter of
// its own during a pass. The buffer holds the device pixels of the
// control's screen (twice as many each way at twice the scale); its size,
// the rectangles and the painter are in the control's units. The buffer is rebuilt when the control's size
// changed (a 0 × 0 control gets 1 × 1); the pass after a new buffer paints
// everything, later passes only the area invalidated since. An area
// invalidated while a pass runs (a handler that changes state as it
// paints) is kept and becomes the paint rectangle of the next pass, so the
// buffer never keeps stale pixels there. present copies the paint event's
// rectangle of the buffer onto the widget (the whole buffer when the event
// has none).
//
// Drawing operations act on the current pass (outside one they draw
// nothing): fills, one-pixel frames, rounded frames (the corner pixels left
// alone), lines with cosmetic pens, stretched DIB drawing without
// smoothing, text through the toolkit's text manager, and pixmaps with
// opacity into the buffer (LfPixmapDraw.h). Colours' alpha is ignored.
//
// User-interface thread only.

#include <memory>

#include <QImage>
#include <QPainter>

#include "base/XpGeometry.h"
#include "base/XpString.h"
#include "imaging/XpPixmap.h"
#include "uikit/LfPainter.h"

class LfControl;
class QWidget;

// GDI's pen styles.
inline constexpr int32_t LF_PEN_SOLID = 0;
inline constexpr int32_t LF_PEN_DASH = 1;
inline constexpr int32_t LF_PEN_DOT = 2;
inline constexpr int32_t LF_PEN_DASHDOT = 3;
inline constexpr int32_t LF_PEN_DASHDOTDOT = 4;
inline constexpr int32_t LF_PEN_NULL = 5;

class LfPaintSurface {
public:
    explicit LfPaintSurface(LfControl& control)
        : m_control(control)
    {
    }
    virtual ~LfPaintSurface() = default;
    LfPaintSurface(const LfPaintSurface&) = delete;
    LfPaintSurface& operator=(const LfPaintSurface&) = delete;

    virtual XpRect paintRect() const { return m_paintRect; }
    // Null: the whole surface.
    virtual void addDirtyRect(const XpRect* rect) = 0;
    virtual XpSize size() const { return m_size; }
    virtual bool needsNewBuffer() const = 0;
    // The control's widget (null before realization).
    virtual QWidget* window() const;
    virtual void begin() = 0;
    virtual void end() = 0;
    // The buffer, or null.
    virtual XpPixmapBgrBitmap* pixmap() { return nullptr; }

    // The painter of the current pass; null outside one.
    QPainter* context() const { return m_context; }
    bool fullPaint() const { return m_fullPaint; }
    void setSize(const XpSize& size) { m_size = size; }

protected:
    LfControl& m_control;
    QPainter* m_context = nullptr;
    XpRect m_paintRect;
    bool m_fullPaint = false;
    XpSize m_size;
};

class LfHWNDSurface final : public LfPaintSurface {
public:
    using LfPaintSurface::LfPaintSurface;

    XpRect paintRect() const override;
    void addDirtyRect(const XpRect* rect) override;
    bool needsNewBuffer() const override { return true; }
    void begin() override;
    void end() override;

private:
    QPainter m_painter;
    XpRect m_requested;
};

class LfHWNDBufferSurface final : public LfPaintSurface {
public:
    using LfPaintSurface::LfPaintSurface;
    ~LfHWNDBufferSurface() override;

    void addDirtyRect(const XpRect* rect) override;
    // The buffer's size; (0, 0) without a buffer.
    XpSize size() const override;
    bool needsNewBuffer() const override;
    void begin() override;
    void end() override;
    XpPixmapBgrBitmap* pixmap() override { return m_buffer.get(); }

    // The buffer as an image over the same memory (null without a buffer).
    const QImage& image() const { return m_image; }

private:
    void buildBuffer();
    // The device pixel ratio of the control's screen (1 before realization).
    qreal screenRatio() const;
    static XpSize devicePixels(const XpSize& size, qreal ratio);

    std::unique_ptr<XpPixmapBgrBitmap> m_buffer;
    // The buffer's size in the control's units, and its device pixels to a
    // unit.
    XpSize m_bufferSize;
    qreal m_ratio = 1.0;
    QImage m_image;
    QPainter m_painter;
    bool m_inPass = false;
    // Areas invalidated while a pass runs: painted by the next pass.
    XpRect m_pending;
};

class LfControlPainter final : public LfPainter {
public:
    LfControlPainter(LfControl& control, bool doubleBuffered);
    ~LfControlPainter() override;

    bool hasPaintArea() const override;
    void invalidate(const XpRect* rect) override;
    void invalidateWindow(const XpRect* rect) override;
    bool mustPaintAll() const override;
    void begin() override;
    void end() override;
    bool isControlPainter() const override { return true; }
    void present() override;
    XpRect paintRect() const override { return m_surface->paintRect(); }
    bool isDoubleBuffered() const override { return m_doubleBuffered; }

    LfPaintSurface& surface() const { return *m_surface; }
    int32_t nesting() const { return m_nesting; }
    // The buffer rectangle present copies: the widget's paint-event
    // rectangle, or the whole buffer when there is none.
    XpRect presentRect() const;
    // How often present copied the buffer (for tests).
    int32_t presentCount() const { return m_presentCount; }

    void drawText(const XpString& text, const XpRect& rect, int32_t height, const XpColor& color, uint32_t flags);
    void drawLine(int32_t penStyle, const XpPoint& from, const XpPoint& to, int32_t width, const XpColor& color,
                  const XpColor& backgroundColor);
    void fillAll(const XpColor& color);
    void fillRect(const XpRect& rect, const XpColor& color);
    // Outer minus inner, as four bands.
    void fillFrameBand(const XpRect& outer, const XpRect& inner, const XpColor& color);
    // A one-pixel border inside the rectangle.
    void frameRect(const XpRect& rect, const XpColor& color);
    // Four one-pixel edges without the corner pixels.
    void frameRoundedRect(const XpRect& rect, const XpColor& color);
    void fillRoundedRect(const XpRect& rect, const XpColor& fillColor, const XpColor& frameColor);
    // A region of a 24- or 32-bit pixmap stretched into (x, y, width,
    // height), nearest pixel; nothing when a size is 0 or less.
    void drawDIB(const XpPixmapBase& pixmap, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceX,
                 int32_t sourceY, int32_t sourceWidth, int32_t sourceHeight);
    // Into the buffer with opacity; nothing without a buffer.
    void drawPixmap(const XpPixmapBase& pixmap, int32_t dx, int32_t dy, int32_t dw, int32_t dh, int32_t sx, int32_t sy,
                    int32_t sw, int32_t sh, int32_t opacity);

private:
    LfControl& m_control;
    int32_t m_nesting = 0;
    bool m_doubleBuffered;
    std::unique_ptr<LfPaintSurface> m_surface;
    int32_t m_presentCount = 0;
};
