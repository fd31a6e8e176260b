/*
 * Draws and reads blocks of 32-bit pixels on a surface that either owns its memory or lies over
 * the caller's rows. A Qt image holds the pixels, and drawing is confined to a clip rectangle that
 * is kept within the image. StretchBits scales source rows into the surface with a painter and
 * then makes the changed pixels opaque again, while ReadBits copies pixels out and ignores the
 * clip. Sizes the constructors cannot use leave a null image, on which both do nothing.
 */
#include "platform/XpPaintTarget.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstring>

struct XpPaintTarget::Impl {
    QImage image;
    // Stays within Bounds(), so drawing code can use it without checking against the image again.
    XpPaintRect clip;
    int32_t mode = XP_STRETCH_COLORONCOLOR;

    XpPaintRect Bounds() const { return XpPaintRect{0, 0, image.width(), image.height()}; }
};

namespace {

XpPaintRect Intersect(const XpPaintRect& a, const XpPaintRect& b)
{
    XpPaintRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                  std::min(a.bottom, b.bottom)};
    // Rectangles that do not meet would give edges in reverse order; they all become the same zero
    // rectangle instead.
    return r.IsEmpty() ? XpPaintRect{} : r;
}

// The surface has no transparency: its fourth byte stays 255 whatever the
// source rows held there.
void MakeOpaque(QImage& image, const XpPaintRect& rect)
{
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        uint8_t* row = image.scanLine(y) + static_cast<ptrdiff_t>(rect.left) * 4;
        for (int32_t x = rect.left; x < rect.right; ++x, row += 4)
            row[3] = 0xFF;
    }
}

} // namespace

XpPaintTarget::XpPaintTarget(int32_t width, int32_t height) : m_impl(std::make_unique<Impl>())
{
    if (width > 0 && height > 0) {
        m_impl->image = QImage(width, height, QImage::Format_RGB32);
        if (!m_impl->image.isNull())
            m_impl->image.fill(0xFF000000u);
    }
    m_impl->clip = m_impl->Bounds();
}

XpPaintTarget::XpPaintTarget(uint8_t* bits, int32_t width, int32_t height, int32_t stride)
    : m_impl(std::make_unique<Impl>())
{
    // The image does not copy or own these rows, so the caller must keep them alive as long as the
    // target. A stride that is negative, shorter than a row or not a multiple of 4 leaves the
    // target invalid.
    if (bits && width > 0 && height > 0 && stride % 4 == 0 && static_cast<int64_t>(stride) >= int64_t(width) * 4)
        m_impl->image = QImage(bits, width, height, stride, QImage::Format_RGB32);
    m_impl->clip = m_impl->Bounds();
}

XpPaintTarget::~XpPaintTarget() = default;

bool XpPaintTarget::IsValid() const { return !m_impl->image.isNull(); }
int32_t XpPaintTarget::GetWidth() const { return m_impl->image.width(); }
int32_t XpPaintTarget::GetHeight() const { return m_impl->image.height(); }
int32_t XpPaintTarget::GetStride() const { return static_cast<int32_t>(m_impl->image.bytesPerLine()); }

const uint8_t* XpPaintTarget::GetBits() const
{
    return IsValid() ? m_impl->image.constBits() : nullptr;
}

uint8_t* XpPaintTarget::GetBits()
{
    // bits() of an image over foreign rows would detach into a copy only if
    // it were shared; this one never is.
    return IsValid() ? m_impl->image.bits() : nullptr;
}

XpPaintRect XpPaintTarget::GetClipBox() const { return m_impl->clip; }

void XpPaintTarget::SetClipRect(const XpPaintRect& rect) { m_impl->clip = Intersect(rect, m_impl->Bounds()); }

void XpPaintTarget::ResetClip() { m_impl->clip = m_impl->Bounds(); }

int32_t XpPaintTarget::SetStretchMode(int32_t mode)
{
    const int32_t previous = m_impl->mode;
    // Any value other than halftone is stored as COLORONCOLOR, so a later read may differ from
    // what was passed.
    m_impl->mode = mode == XP_STRETCH_HALFTONE ? XP_STRETCH_HALFTONE : XP_STRETCH_COLORONCOLOR;
    return previous;
}

int32_t XpPaintTarget::GetStretchMode() const { return m_impl->mode; }

bool XpPaintTarget::StretchBits(int32_t x, int32_t y, int32_t w, int32_t h, const XpPixelRows& source, int32_t sx,
                                int32_t sy, int32_t sw, int32_t sh)
{
    if (!IsValid() || w <= 0 || h <= 0 || sw <= 0 || sh <= 0 || !source.bits || source.width <= 0 ||
        source.height <= 0 || int64_t(source.stride) < int64_t(source.width) * 4)
        return false;
    // The source rectangle must lie wholly inside the source; unlike the target rectangle, it is
    // not cut to fit. The sum is 64-bit so that a large sx cannot overflow and pass.
    if (sx < 0 || sy < 0 || int64_t(sx) + sw > source.width || int64_t(sy) + sh > source.height)
        return false;

    // The far edges are added in 64 bits and capped: x = 2147483600 with w = 100 would overflow 32
    // bits and ends at INT32_MAX.
    const XpPaintRect target{x, y, static_cast<int32_t>(std::min<int64_t>(int64_t(x) + w, INT32_MAX)),
                             static_cast<int32_t>(std::min<int64_t>(int64_t(y) + h, INT32_MAX))};
    const XpPaintRect changed = Intersect(target, m_impl->clip);
    // Being clipped away entirely counts as success, as the arguments were valid.
    if (changed.IsEmpty())
        return true;

    // The source rows are used where they lie; only the rows of the source
    // rectangle are wrapped.
    const uint8_t* first = source.bits + static_cast<ptrdiff_t>(sy) * source.stride;
    // Row 0 of this image is source row sy, which is why the draws below pass 0 as the source top.
    // With sy = 10 and sh = 5 it covers source rows 10 to 14.
    const QImage rows(first, source.width, sh, source.stride, QImage::Format_RGB32);

    QImage& image = m_impl->image;
    {
        // The inner scope ends the painter before MakeOpaque writes to the same image.
        QPainter painter(&image);
        // Source mode replaces the target pixels instead of blending with them.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, m_impl->mode == XP_STRETCH_HALFTONE);
        // The clip, not a smaller target rectangle, cuts the drawing, so the scale stays that of
        // the full w by h rectangle.
        painter.setClipRect(QRect(changed.left, changed.top, changed.right - changed.left, changed.bottom - changed.top));
        // Equal sizes need no scaling and take the whole-pixel draw.
        if (w == sw && h == sh)
            painter.drawImage(QPoint(x, y), rows, QRect(sx, 0, sw, sh));
        else
            painter.drawImage(QRectF(x, y, w, h), rows, QRectF(sx, 0, sw, sh));
    }
    MakeOpaque(image, changed);
    return true;
}

void XpPaintTarget::ReadBits(int32_t x, int32_t y, uint8_t* bits, int32_t width, int32_t height, int32_t stride) const
{
    if (!IsValid() || !bits || width <= 0 || height <= 0)
        return;
    const XpPaintRect wanted{x, y, static_cast<int32_t>(std::min<int64_t>(int64_t(x) + width, INT32_MAX)),
                             static_cast<int32_t>(std::min<int64_t>(int64_t(y) + height, INT32_MAX))};
    // Only the part inside the surface is copied; bytes of the caller's buffer that stand for
    // pixels outside it are left as they were.
    const XpPaintRect inside = Intersect(wanted, m_impl->Bounds());
    if (inside.IsEmpty())
        return;
    const size_t bytes = static_cast<size_t>(inside.right - inside.left) * 4;
    for (int32_t row = inside.top; row < inside.bottom; ++row) {
        const uint8_t* from = m_impl->image.constScanLine(row) + static_cast<ptrdiff_t>(inside.left) * 4;
        // Offsets count from the wanted corner, not the surface's. With x = -2 and y = -1, surface
        // pixel (0, 0) goes one stride and 8 bytes into the buffer.
        uint8_t* to = bits + static_cast<ptrdiff_t>(row - y) * stride + static_cast<ptrdiff_t>(inside.left - x) * 4;
        std::memcpy(to, from, bytes);
    }
}
