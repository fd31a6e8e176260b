/*
 * Paints one control through one of two surfaces: straight onto its widget, or into an off-screen
 * buffer that present() copies to the widget. LfControlPainter's begin() sizes the surface and
 * opens its QPainter, the drawing calls use that painter, and end() closes it. Between passes the
 * surface gathers the area that invalidate() reports. Most drawing goes through the painter, while
 * drawPixmap() writes into the buffer itself. The buffered order is begin, draw, end, then present
 * within the widget's paint event.
 */
#include "uikit/LfControlPainter.h"

#include <cmath>

#include <QPen>
#include <QWidget>

#include "ui/UiDc.h"
#include "uikit/LfApplication.h"
#include "uikit/LfControl.h"
#include "uikit/LfHostWidget.h"
#include "uikit/LfPixmapDraw.h"
#include "uikit/LfTextManager.h"

namespace {

QRect toQRect(const XpRect& rect)
{
    return QRect(rect.left, rect.top, rect.Width(), rect.Height());
}

XpRect fromQRect(const QRect& rect)
{
    // QRect::right() lies one short of the far edge (x 10 and width 20 give 29), so the edge is
    // added up from the size instead, which gives 30.
    return XpRect(rect.x(), rect.y(), rect.x() + rect.width(), rect.y() + rect.height());
}

QColor toQColor(const XpColor& color)
{
    return QColor(color.GetRed() & 0xFF, color.GetGreen() & 0xFF, color.GetBlue() & 0xFF);
}

const LfWindowProcedure* procedureOf(const LfControl& control)
{
    return control.peer() ? control.peer()->procedure : nullptr;
}

Qt::PenStyle penStyleOf(int32_t style)
{
    switch (style) {
    case LF_PEN_DASH:
        return Qt::DashLine;
    case LF_PEN_DOT:
        return Qt::DotLine;
    case LF_PEN_DASHDOT:
        return Qt::DashDotLine;
    case LF_PEN_DASHDOTDOT:
        return Qt::DashDotDotLine;
    case LF_PEN_NULL:
        return Qt::NoPen;
    default:
        return Qt::SolidLine;
    }
}

} // namespace

QWidget* LfPaintSurface::window() const
{
    return m_control.window();
}

XpRect LfHWNDSurface::paintRect() const
{
    // Outside a pass: what the surface was asked to update since its last pass.
    return m_context ? m_paintRect : m_requested;
}

void LfHWNDSurface::addDirtyRect(const XpRect* rect)
{
    const XpRect area = rect ? *rect : XpRect(0, 0, m_size.x, m_size.y);
    XpRect grown;
    grown.Unite(m_requested, area);
    m_requested = grown;
}

// Opens the painter on the widget itself, which Qt allows just while a paint event is being
// delivered. Without one no context is set and the drawing calls do nothing.
void LfHWNDSurface::begin()
{
    QWidget* widget = window();
    const LfWindowProcedure* procedure = procedureOf(m_control);
    // Emptied up front, so that what is requested during this pass is kept for the next one.
    m_requested.SetEmpty();
    if (!widget || !procedure || !procedure->inPaintEvent()) {
        m_paintRect.SetEmpty();
        return;
    }
    if (m_painter.begin(widget)) {
        m_context = &m_painter;
        m_paintRect = fromQRect(procedure->paintEventRect());
    }
}

void LfHWNDSurface::end()
{
    m_context = nullptr;
    m_paintRect.SetEmpty();
    if (m_painter.isActive())
        m_painter.end();
}

LfHWNDBufferSurface::~LfHWNDBufferSurface()
{
    if (m_painter.isActive())
        m_painter.end();
}

void LfHWNDBufferSurface::addDirtyRect(const XpRect* rect)
{
    const XpSize whole = size();
    const XpRect area = rect ? *rect : XpRect(0, 0, whole.x, whole.y);
    // The area being painted must not change in the middle of a pass, so new damage waits in
    // m_pending until end() moves it over.
    XpRect& target = m_inPass ? m_pending : m_paintRect;
    XpRect grown;
    grown.Unite(target, area);
    target = grown;
}

XpSize LfHWNDBufferSurface::size() const
{
    return m_buffer ? m_bufferSize : XpSize(0, 0);
}

qreal LfHWNDBufferSurface::screenRatio() const
{
    const QWidget* widget = window();
    const qreal ratio = widget ? widget->devicePixelRatioF() : 1.0;
    return ratio > 0 ? ratio : 1.0;
}

XpSize LfHWNDBufferSurface::devicePixels(const XpSize& size, qreal ratio)
{
    return XpSize(int32_t(std::ceil(size.x * ratio)), int32_t(std::ceil(size.y * ratio)));
}

// Uses the same minimum of 1 as buildBuffer(); otherwise a control of width 0 would never match
// its buffer of width 1 and would get a new one in every pass. A changed screen ratio also calls
// for a new buffer.
bool LfHWNDBufferSurface::needsNewBuffer() const
{
    const XpSize wanted(std::max(1, m_size.x), std::max(1, m_size.y));
    return !m_buffer || m_bufferSize != wanted || m_ratio != screenRatio();
}

void LfHWNDBufferSurface::buildBuffer()
{
    // The painter uses the image and the image uses the buffer's memory, so they have to be let go
    // in this order.
    if (m_painter.isActive())
        m_painter.end();
    m_image = QImage();
    m_buffer.reset();
    // The buffer holds the screen's device pixels (twice as many each way
    // at twice the scale), so that what is painted into it stays sharp; its
    // painter works in the control's units all the same.
    const XpSize units(std::max(1, m_size.x), std::max(1, m_size.y));
    const qreal ratio = screenRatio();
    const XpSize pixels = devicePixels(units, ratio);
    auto made = std::make_unique<XpPixmapBgrBitmap>();
    // On failure buffer and image stay null, so no context is set, and needsNewBuffer() stays true
    // so that the next begin() tries again.
    if (made->Allocate(pixels.x, pixels.y) != XP_OK)
        return;
    m_buffer = std::move(made);
    m_bufferSize = units;
    m_ratio = ratio;
    const XpPlaneBase* plane = m_buffer->GetPlane(0);
    // The image is laid over the plane's memory without a copy, with the plane's own stride, so
    // the buffer has to outlive it.
    m_image = QImage(plane->GetData(), plane->GetWidth(), plane->GetHeight(), plane->GetStride(),
                     QImage::Format_BGR888);
    m_image.setDevicePixelRatio(ratio);
}

void LfHWNDBufferSurface::begin()
{
    // A new buffer holds nothing painted earlier, so the whole of it becomes the paint area,
    // whatever was invalidated.
    if (needsNewBuffer()) {
        buildBuffer();
        const XpSize whole = size();
        m_paintRect = XpRect(0, 0, whole.x, whole.y);
        m_fullPaint = true;
    }
    m_inPass = true;
    m_pending.SetEmpty();
    if (!m_image.isNull() && m_painter.begin(&m_image))
        m_context = &m_painter;
}

void LfHWNDBufferSurface::end()
{
    m_context = nullptr;
    if (m_painter.isActive())
        m_painter.end();
    m_inPass = false;
    m_fullPaint = false;
    // What was invalidated during the pass is painted by the next one.
    m_paintRect = m_pending;
    m_pending.SetEmpty();
}

LfControlPainter::LfControlPainter(LfControl& control, bool doubleBuffered)
    : m_control(control)
    , m_doubleBuffered(doubleBuffered)
{
    if (doubleBuffered)
        m_surface = std::make_unique<LfHWNDBufferSurface>(control);
    else
        m_surface = std::make_unique<LfHWNDSurface>(control);
}

LfControlPainter::~LfControlPainter() = default;

bool LfControlPainter::hasPaintArea() const
{
    const XpRect rect = m_surface->paintRect();
    return rect.Width() != 0 || rect.Height() != 0;
}

void LfControlPainter::invalidate(const XpRect* rect)
{
    m_surface->addDirtyRect(rect);
    invalidateWindow(rect);
}

void LfControlPainter::invalidateWindow(const XpRect* rect)
{
    QWidget* widget = m_surface->window();
    if (!widget || !widget->isEnabled())
        return;
    if (rect)
        widget->update(toQRect(*rect));
    else
        widget->update();
}

// Before a pass a missing or outdated buffer gives the answer; once begin() has replaced it, the
// full-paint mark carries the answer on until end().
bool LfControlPainter::mustPaintAll() const
{
    return m_surface->needsNewBuffer() || m_surface->fullPaint();
}

// Passes nest: the outermost call sizes and opens the surface, inner ones just count, and the last
// matching end() closes it. Resizing in an inner call would change the size under a running
// painter.
void LfControlPainter::begin()
{
    if (++m_nesting != 1)
        return;
    const XpRect bounds = m_control.bounds();
    m_surface->setSize(XpSize(bounds.Width(), bounds.Height()));
    m_surface->begin();
}

void LfControlPainter::end()
{
    // An end() without a begin() is ignored, or the count would go negative and the next begin()
    // would not open the surface.
    if (m_nesting <= 0)
        return;
    if (--m_nesting == 0)
        m_surface->end();
}

XpRect LfControlPainter::presentRect() const
{
    const LfWindowProcedure* procedure = procedureOf(m_control);
    const QRect event = procedure ? procedure->paintEventRect() : QRect();
    if (event.isValid() && !event.isEmpty())
        return fromQRect(event);
    const XpSize whole = m_surface->size();
    return XpRect(0, 0, whole.x, whole.y);
}

// Copies the finished buffer to the widget. Does nothing before the outermost end(), and needs a
// running paint event because it opens a painter on the widget.
void LfControlPainter::present()
{
    if (!m_doubleBuffered || m_nesting != 0)
        return;
    auto* buffer = static_cast<LfHWNDBufferSurface*>(m_surface.get());
    QWidget* widget = m_surface->window();
    const LfWindowProcedure* procedure = procedureOf(m_control);
    if (!widget || buffer->image().isNull() || !procedure || !procedure->inPaintEvent())
        return;
    QPainter painter(widget);
    const QRect rect = toQRect(presentRect());
    // The source in the buffer's device pixels, drawn onto the rectangle.
    const qreal ratio = buffer->image().devicePixelRatio();
    // With a ratio of 1.5, the rectangle at 10, 20 sized 100 by 40 is read from 15, 30 sized 150
    // by 60.
    const QRectF source(rect.x() * ratio, rect.y() * ratio, rect.width() * ratio, rect.height() * ratio);
    painter.drawImage(QRectF(rect), buffer->image(), source);
    ++m_presentCount;
}

void LfControlPainter::drawText(const XpString& text, const XpRect& rect, int32_t height, const XpColor& color,
                                uint32_t flags)
{
    QPainter* painter = m_surface->context();
    LfApplication* application = LfApplication::instance();
    if (!painter || !application || !application->textManager())
        return;
    application->textManager()->drawText(0, *painter, text, rect, height, color, flags);
}

void LfControlPainter::drawLine(int32_t penStyle, const XpPoint& from, const XpPoint& to, int32_t width,
                                const XpColor& color, const XpColor& backgroundColor)
{
    QPainter* painter = m_surface->context();
    if (!painter || penStyle == LF_PEN_NULL || from == to)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    QPen pen(toQColor(color));
    pen.setStyle(penStyleOf(penStyle));
    pen.setWidth(width > 1 ? width : 0);
    pen.setCosmetic(true);
    pen.setCapStyle(Qt::FlatCap);
    painter->setPen(pen);
    painter->setBackground(QBrush(toQColor(backgroundColor)));
    // Opaque mode paints the gaps of a dashed line in backgroundColor; otherwise they would show
    // what lies beneath.
    painter->setBackgroundMode(Qt::OpaqueMode);
    // A flat cap leaves the end point itself undrawn, as lines always were.
    painter->drawLine(QPoint(from.x, from.y), QPoint(to.x, to.y));
    painter->restore();
}

void LfControlPainter::fillAll(const XpColor& color)
{
    const XpSize whole = m_surface->size();
    fillRect(XpRect(0, 0, whole.x, whole.y), color);
}

void LfControlPainter::fillRect(const XpRect& rect, const XpColor& color)
{
    QPainter* painter = m_surface->context();
    if (!painter || rect.IsEmpty())
        return;
    painter->fillRect(toQRect(rect), toQColor(color));
}

// The side bands leave the corners to the top and bottom bands, so no pixel is filled twice. For
// outer 0, 0, 100, 50 and inner 2, 3, 98, 47 the left band is 0, 3, 2, 47 and the top one 0, 0,
// 100, 3. Where the rectangles share an edge the band is empty and fillRect() skips it.
void LfControlPainter::fillFrameBand(const XpRect& outer, const XpRect& inner, const XpColor& color)
{
    fillRect(XpRect(outer.left, inner.top, inner.left, inner.bottom), color);
    fillRect(XpRect(inner.right, inner.top, outer.right, inner.bottom), color);
    fillRect(XpRect(outer.left, outer.top, outer.right, inner.top), color);
    fillRect(XpRect(outer.left, inner.bottom, outer.right, outer.bottom), color);
}

// Right and bottom are exclusive, so the frame lies inside the rectangle: for 0, 0, 10, 5 the
// bottom line covers y 4 to 5.
void LfControlPainter::frameRect(const XpRect& rect, const XpColor& color)
{
    if (rect.IsEmpty())
        return;
    fillRect(XpRect(rect.left, rect.top, rect.right, rect.top + 1), color);
    fillRect(XpRect(rect.left, rect.bottom - 1, rect.right, rect.bottom), color);
    fillRect(XpRect(rect.left, rect.top, rect.left + 1, rect.bottom), color);
    fillRect(XpRect(rect.right - 1, rect.top, rect.right, rect.bottom), color);
}

// Leaves out the corner units, which keep what was there: for 0, 0, 10, 6 the top line runs from x
// 1 to 9 and the left one from y 1 to 5.
void LfControlPainter::frameRoundedRect(const XpRect& rect, const XpColor& color)
{
    fillRect(XpRect(rect.left + 1, rect.top, rect.right - 1, rect.top + 1), color);
    fillRect(XpRect(rect.left + 1, rect.bottom - 1, rect.right - 1, rect.bottom), color);
    fillRect(XpRect(rect.left, rect.top + 1, rect.left + 1, rect.bottom - 1), color);
    fillRect(XpRect(rect.right - 1, rect.top + 1, rect.right, rect.bottom - 1), color);
}

void LfControlPainter::fillRoundedRect(const XpRect& rect, const XpColor& fillColor, const XpColor& frameColor)
{
    fillRect(XpRect(rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1), fillColor);
    frameRoundedRect(rect, frameColor);
}

void LfControlPainter::drawDIB(const XpPixmapBase& pixmap, int32_t x, int32_t y, int32_t width, int32_t height,
                               int32_t sourceX, int32_t sourceY, int32_t sourceWidth, int32_t sourceHeight)
{
    QPainter* painter = m_surface->context();
    if (!painter || width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0)
        return;
    const XpPlaneBase* plane = pixmap.GetPlane(0);
    if (!plane || !plane->GetData())
        return;
    QImage image;
    if (plane->GetBitsPerPixel() == 32)
        image = uiImageOfRows(XpPixelRows{plane->GetData(), plane->GetWidth(), plane->GetHeight(), plane->GetStride()});
    else if (plane->GetBitsPerPixel() == 24)
        image = QImage(static_cast<const uchar*>(plane->GetData()), plane->GetWidth(), plane->GetHeight(), plane->GetStride(),
                       QImage::Format_BGR888);
    if (image.isNull())
        return;
    UiDc dc(*painter);
    dc.setStretchMode(XP_STRETCH_COLORONCOLOR);
    dc.stretchImage(QRect(x, y, width, height), image, QRect(sourceX, sourceY, sourceWidth, sourceHeight));
}

// Writes straight into the buffer's memory, past the painter and the state set on it, so a surface
// without a pixmap gets nothing.
void LfControlPainter::drawPixmap(const XpPixmapBase& pixmap, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                                  int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t opacity)
{
    XpPixmapBgrBitmap* buffer = m_surface->pixmap();
    if (!buffer)
        return;
    // Into the buffer's device pixels: the place scaled by its pixel ratio.
    const XpSize units = m_surface->size();
    if (units.x > 0 && buffer->GetWidth() != units.x) {
        const double ratio = double(buffer->GetWidth()) / units.x;
        // Edges are scaled, not sizes, so that neighbours still meet after rounding. At a ratio of
        // 1.5, 0..1 and 1..2 become 0..2 and 2..3; rounding the widths alone would make both 2
        // wide and run the second into whatever starts at 3.
        const int32_t left = int32_t(std::lround(dx * ratio));
        const int32_t top = int32_t(std::lround(dy * ratio));
        const int32_t right = int32_t(std::lround((dx + dw) * ratio));
        const int32_t bottom = int32_t(std::lround((dy + dh) * ratio));
        lfDrawPixmap(*buffer, left, top, right - left, bottom - top, pixmap, sx, sy, sw, sh, opacity);
        return;
    }
    lfDrawPixmap(*buffer, dx, dy, dw, dh, pixmap, sx, sy, sw, sh, opacity);
}
