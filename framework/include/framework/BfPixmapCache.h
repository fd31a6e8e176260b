#pragma once
// BfPixmapCache: a display or print cache, 32-bit BGRA pixels (rows top
// first, on the heap, no drawing section of their own), type code 6 to 9
// chosen by whoever creates it. The display converters fill it tile by
// tile; the image window draws it onto its paint target.
//
// It is the one pixmap class that turns its pixels: rotateTo makes a turned
// copy and installs it, turning the tile rectangles along.

#include <cstdint>

#include "framework/BfPixmap.h"

class XpPaintTarget;

class BfPixmapCache : public BfPixmap {
public:
    // A cache answering typeCode (6 to 9) as its type.
    explicit BfPixmapCache(int32_t typeCode);
    ~BfPixmapCache() override;

    int32_t type() const override { return m_typeCode; }
    // A cache of the same code with a copy of everything.
    XpSharedPtr<BfPixmap> clone() const override;
    // Turns the pixels by (orientation - current orientation) mod 4 quarter
    // turns counter-clockwise. Nothing changes when the turned copy cannot
    // be made.
    void rotateTo(int32_t orientation) override;
    XpResult createStorage() override;

    // Copies the source rectangle (sourceX, sourceY, sourceWidth,
    // sourceHeight), counted from the top row, into the target rectangle,
    // stretched with the target's stretch mode when the sizes differ.
    // Nothing happens without pixels, or when the source rectangle does not
    // lie inside the pixmap.
    void draw(XpPaintTarget& target, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceX,
              int32_t sourceY, int32_t sourceWidth, int32_t sourceHeight) const;
    // The same one to one.
    void drawUnscaled(XpPaintTarget& target, int32_t x, int32_t y, int32_t sourceX, int32_t sourceY, int32_t width,
                      int32_t height) const;

private:
    const int32_t m_typeCode;
};
