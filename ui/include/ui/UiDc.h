#pragma once
// UiDc: the painting helpers that windows need beyond QPainter, in the
// terms the programs' painting code thinks in: pixmaps drawn stretched with
// one of two resampling modes, clip boxes and excluded rectangles, and
// monochrome 8 x 8 pattern brushes.
//
// A UiDc works on a painter the caller owns (a widget's, or one on a
// QImage) for the time of one painting; it keeps the painter's transform.
//
// Pixmaps: uiImageOfRows wraps 32-bit blue-green-red rows (the fourth byte
// unused) as a QImage without copying them; the rows must stay while the
// image is in use. stretchImage draws a source rectangle of an image into a
// target rectangle: with XP_STRETCH_COLORONCOLOR each target pixel takes
// the nearest source pixel, with XP_STRETCH_HALFTONE the source is filtered
// (bilinear). The pixels are replaced, never blended.
//
// Patterns: an 8 x 8 monochrome pattern is eight row bytes, the top row
// first, bit 7 the leftmost pixel; a 0 bit takes the text colour, a 1 bit
// the background colour. Patterns line up with the device's origin, not with
// the painter's transform, so that adjacent fills continue one another.
//
// Used on the thread that owns the painter.

#include <array>
#include <cstdint>

#include <QColor>
#include <QImage>
#include <QRect>

#include "platform/XpPaintTarget.h"

class QPainter;

using UiPattern = std::array<uint8_t, 8>;

// The rows as an image (QImage::Format_RGB32) over the same memory; a null
// image when the rows are not usable.
QImage uiImageOfRows(const XpPixelRows& rows);
// 24-bit rows, each pixel blue, green, red (three bytes, rows padded to the
// stride, which may be any length of at least width x 3), as an image over
// the same memory (QImage::Format_BGR888); null when not usable.
QImage uiImageOfRows24(const XpPixelRows& rows);
// 32-bit rows of blue, green, red and alpha, as an image over the same
// memory that is drawn blended by its alpha; with premultiplied, the colour
// bytes are taken as already multiplied by the alpha. Null when not usable.
QImage uiImageOfRowsWithAlpha(const XpPixelRows& rows, bool premultiplied = false);

// The pattern as an 8 x 8 image in the two colours.
QImage uiPatternImage(const UiPattern& pattern, const QColor& textColor, const QColor& backgroundColor);

class UiDc {
public:
    explicit UiDc(QPainter& painter);

    QPainter& painter() const { return m_painter; }

    // The previous mode; modes other than the two are taken as nearest.
    int32_t setStretchMode(int32_t mode);
    int32_t stretchMode() const { return m_stretchMode; }
    void stretchImage(const QRect& target, const QImage& image, const QRect& source);
    // The same with a source rectangle at fractions of pixels: the target
    // pixel's centre still picks the source pixel under it.
    void stretchImage(const QRect& target, const QImage& image, const QRectF& source);
    // A 1:1 copy of the source rectangle with its top-left corner at the point.
    void drawImage(const QPoint& at, const QImage& image, const QRect& source);

    // The bounding box of what may be painted, in the painter's coordinates
    // (the whole device when nothing clips).
    QRect clipBox() const;
    // Takes the rectangle out of / narrows to it the part that may be painted.
    void excludeClipRect(const QRect& rect);
    void intersectClipRect(const QRect& rect);

    void setTextColor(const QColor& color) { m_textColor = color; }
    void setBackgroundColor(const QColor& color) { m_backgroundColor = color; }
    void fillRect(const QRect& rect, const QColor& color);
    void fillPattern(const QRect& rect, const UiPattern& pattern);

private:
    // The clip as a region in the painter's coordinates.
    QRegion clipRegion() const;

    QPainter& m_painter;
    int32_t m_stretchMode = XP_STRETCH_COLORONCOLOR;
    QColor m_textColor = Qt::black;
    QColor m_backgroundColor = Qt::white;
};
