#pragma once
// BfPixmapRGB_8: a developed image with 8 bits per channel, type code 1:
// one plane of red, green and blue bytes, rows packed (3 x width bytes
// each), no alpha. The output converters fill it tile by tile from the
// engine's result, in the pixmap's colour space, and the JPEG writer and the
// 8-bit TIFF writer save it.

#include "framework/BfPixmap.h"

class BfPixmapRGB_8 : public BfPixmap {
public:
    BfPixmapRGB_8();
    ~BfPixmapRGB_8() override;

    int32_t type() const override { return kTypeRgb8; }
    // A new pixmap of the same class with a copy of the pixels and
    // attributes; empty when memory runs out.
    XpSharedPtr<BfPixmap> clone() const override;
    // Empty XpPixmapRgb8 storage; 0, or 0x8401.
    XpResult createStorage() override;
};
