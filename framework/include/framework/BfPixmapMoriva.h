#pragma once
// BfPixmapMoriva: the engine's result as a pixmap of type 5: three planes of
// signed 16-bit samples, red, green and blue, 0x4000 standing for 1.0. The
// RAW converter renders into it, the JPEG and TIFF readers write their
// pixels into it, and the output converters read it row by row.
//
// Reading and writing go through enginePixmap(): plane k (0 red, 1 green,
// 2 blue) is enginePixmap()->GetPlane(k); sample (x, y) of a plane is the
// int16_t at GetRow(y) + 2 x. The planes come from makeEnginePixels() and
// cloneEnginePixels() of BfPixmapMoriva.cpp, the one place that knows their
// class: today a planar pixmap of the imaging library, to be the engine's
// own plane pixmap (which can also view planes that the engine keeps, so
// that nothing is copied between the engine and the output converters)
// once the engine has it.

#include "framework/BfPixmap.h"

class BfPixmapMoriva : public BfPixmap {
public:
    // No pixels yet; Wide Gamut RGB.
    BfPixmapMoriva();
    // Takes ownership of engine planes made elsewhere (by a clone).
    explicit BfPixmapMoriva(XpPixmapBase* enginePixels);
    ~BfPixmapMoriva() override;

    int32_t type() const override { return kTypeEngine; }
    // A new engine pixmap around a copy of the planes, with copies of the
    // tiles and attributes; empty when memory runs out.
    XpSharedPtr<BfPixmap> clone() const override;
    XpResult createStorage() override;
    // Copies tiles, source, level, orientation and colour space, not the
    // planes (the caller gave target its own).
    XpSharedPtr<BfPixmap> copyTo(const XpSharedPtr<BfPixmap>& target) const override;

    // The three planes; null before allocation.
    virtual XpPixmapBase* enginePixmap() const { return pixels(); }
};
