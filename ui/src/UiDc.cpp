/*
 * Draws images, plain fills and 8 by 8 patterns through a borrowed painter, and wraps raw pixel
 * rows as images for it. The wrapping functions check the geometry first and return a null image
 * when it does not fit, which the image drawing methods skip. Clip changes start from
 * clipRegion(), which gives the whole surface when no clip is set, so a hole can be cut into an
 * unclipped painter too.
 */
#include "ui/UiDc.h"

#include <QPaintDevice>
#include <QPainter>
#include <QRegion>

QImage uiImageOfRows(const XpPixelRows& rows)
{
    // A row needs width * 4 bytes and a stride that is a multiple of 4: for 10 pixels 40 passes,
    // 42 is refused. The product is taken in 64 bits so that a huge width cannot overflow.
    if (!rows.bits || rows.width <= 0 || rows.height <= 0 || rows.stride % 4 != 0 ||
        int64_t(rows.stride) < int64_t(rows.width) * 4)
        return QImage();
    // The image uses the rows in place without copying, so they must outlive it.
    return QImage(rows.bits, rows.width, rows.height, rows.stride, QImage::Format_RGB32);
}

QImage uiImageOfRows24(const XpPixelRows& rows)
{
    // Three-byte pixels need no stride in multiples of 4: rows of 5 pixels may lie 15 bytes apart.
    if (!rows.bits || rows.width <= 0 || rows.height <= 0 || int64_t(rows.stride) < int64_t(rows.width) * 3)
        return QImage();
    return QImage(rows.bits, rows.width, rows.height, rows.stride, QImage::Format_BGR888);
}

QImage uiImageOfRowsWithAlpha(const XpPixelRows& rows, bool premultiplied)
{
    if (!rows.bits || rows.width <= 0 || rows.height <= 0 || rows.stride % 4 != 0 ||
        int64_t(rows.stride) < int64_t(rows.width) * 4)
        return QImage();
    // Little-endian 0xAARRGGBB words are the bytes blue, green, red, alpha.
    return QImage(rows.bits, rows.width, rows.height, rows.stride,
                  premultiplied ? QImage::Format_ARGB32_Premultiplied : QImage::Format_ARGB32);
}

QImage uiPatternImage(const UiPattern& pattern, const QColor& textColor, const QColor& backgroundColor)
{
    QImage image(8, 8, QImage::Format_RGB32);
    const QRgb zero = textColor.rgb();
    const QRgb one = backgroundColor.rgb();
    for (int y = 0; y < 8; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        // The top bit is the leftmost pixel, and a set bit takes the background colour: 0xF0 gives
        // four background pixels, then four text pixels.
        for (int x = 0; x < 8; ++x)
            row[x] = (pattern[y] & (0x80 >> x)) ? one : zero;
    }
    return image;
}

UiDc::UiDc(QPainter& painter) : m_painter(painter) {}

int32_t UiDc::setStretchMode(int32_t mode)
{
    const int32_t previous = m_stretchMode;
    // Any mode but halftone is stored as XP_STRETCH_COLORONCOLOR.
    m_stretchMode = mode == XP_STRETCH_HALFTONE ? XP_STRETCH_HALFTONE : XP_STRETCH_COLORONCOLOR;
    return previous;
}

void UiDc::stretchImage(const QRect& target, const QImage& image, const QRect& source)
{
    stretchImage(target, image, QRectF(source));
}

void UiDc::stretchImage(const QRect& target, const QImage& image, const QRectF& source)
{
    if (target.isEmpty() || source.isEmpty() || image.isNull())
        return;
    m_painter.save();
    // Source mode replaces the target's pixels, alpha included, instead of blending over them.
    m_painter.setCompositionMode(QPainter::CompositionMode_Source);
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform, m_stretchMode == XP_STRETCH_HALFTONE);
    m_painter.drawImage(QRectF(target), image, source);
    m_painter.restore();
}

void UiDc::drawImage(const QPoint& at, const QImage& image, const QRect& source)
{
    if (source.isEmpty() || image.isNull())
        return;
    m_painter.save();
    m_painter.setCompositionMode(QPainter::CompositionMode_Source);
    m_painter.drawImage(at, image, source);
    m_painter.restore();
}

QRegion UiDc::clipRegion() const
{
    if (m_painter.hasClipping())
        return m_painter.clipRegion();
    const QPaintDevice* device = m_painter.device();
    if (!device)
        return QRegion();
    // The device's whole surface in its pixels: an image or pixmap counts
    // them, a widget counts units of its screen's pixel ratio. Taken as
    // units on a screen of two pixels a unit, only the top-left quarter
    // would be paintable.
    QSizeF pixels(device->width(), device->height());
    // A widget 100 units wide at a ratio of 2 counts as 200 pixels here; the inverse device
    // transform below brings that back to 100.
    if (device->devType() == QInternal::Widget)
        pixels *= device->devicePixelRatio();
    const QRectF whole(QPointF(0, 0), pixels);
    return QRegion(m_painter.deviceTransform().inverted().mapRect(whole).toAlignedRect());
}

QRect UiDc::clipBox() const
{
    return clipRegion().boundingRect();
}

void UiDc::excludeClipRect(const QRect& rect)
{
    // setClipRegion replaces the clip, so the current one has to be part of the new region.
    m_painter.setClipRegion(clipRegion().subtracted(QRegion(rect)));
}

void UiDc::intersectClipRect(const QRect& rect)
{
    m_painter.setClipRegion(clipRegion().intersected(QRegion(rect)));
}

void UiDc::fillRect(const QRect& rect, const QColor& color)
{
    m_painter.fillRect(rect, color);
}

void UiDc::fillPattern(const QRect& rect, const UiPattern& pattern)
{
    const QBrush brush(uiPatternImage(pattern, m_textColor, m_backgroundColor));
    // The brush follows the painter's transform; its origin goes back to the
    // device's (0, 0).
    const QPointF previous = m_painter.brushOrigin();
    m_painter.setBrushOrigin(m_painter.deviceTransform().inverted().map(QPointF(0, 0)));
    m_painter.fillRect(rect, brush);
    m_painter.setBrushOrigin(previous);
}
