#pragma once
// BfPixmapRGB_16: a developed image with 16 bits per channel, type code 2:
// one plane of red, green and blue unsigned 16-bit samples in host
// (little-endian) order, rows packed (6 x width bytes each), no alpha. The
// output converters fill it tile by tile from the engine's result, in the
// pixmap's colour space, and the 16-bit TIFF writer saves it.

#include "framework/BfPixmap.h"

class BfPixmapRGB_16 : public BfPixmap {
public:
    BfPixmapRGB_16();
    ~BfPixmapRGB_16() override;

    int32_t type() const override { return kTypeRgb16; }
    // A new pixmap of the same class with a copy of the pixels and
    // attributes; empty when memory runs out.
    XpSharedPtr<BfPixmap> clone() const override;
    // Empty XpPixmapRgb16 storage; 0, or 0x8401.
    XpResult createStorage() override;
};
