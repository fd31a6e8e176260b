#pragma once
// BfPixmapMoriva: the engine's result as a pixmap of type 5: three planes of
// signed 16-bit samples, red, green and blue, 0x4000 standing for 1.0
// (gamma-2.19921875 encoded wide-gamut RGB with the D65 white; the engine
// delivers 0..0x3FFF, the JPEG and TIFF readers also samples beyond it for
// colours outside the engine's gamut, encoded odd-symmetrically below 0).
// The RAW converter renders into it, the JPEG and TIFF readers write their
// pixels into it, and the output converters read it row by row.
//
// Its storage is an engine pixmap, vize_moriva::TWPixmap, answered by
// twPixmap(): red(), green() and blue() are plane views whose row(y) is the
// address of sample (0, y). allocate() gives the pixmap planes of its own;
// the engine may instead make the TWPixmap view planes that it keeps
// (TWPixmap::attachPlanes), so that nothing is copied between the engine and
// the output converters. enginePixmap() answers the same storage as a pixmap
// of the imaging library: plane k (0 red, 1 green, 2 blue) is
// GetPlane(k), and sample (x, y) of a plane is the int16_t at
// GetRow(y) + 2 x.

#include "engine/core/TWPixmap.h"
#include "framework/BfPixmap.h"

class BfPixmapMoriva : public BfPixmap {
public:
    // No storage until allocate; Wide Gamut RGB.
    BfPixmapMoriva();
    // Takes ownership of engine planes made elsewhere (by a clone); null
    // gives a pixmap without storage.
    explicit BfPixmapMoriva(vize_moriva::TWPixmap* enginePixels);
    ~BfPixmapMoriva() override;

    int32_t type() const override { return kTypeEngine; }
    // A new engine pixmap around a copy of the planes, with copies of the
    // tiles and attributes; empty when memory runs out.
    XpSharedPtr<BfPixmap> clone() const override;
    XpResult createStorage() override;
    // Copies tiles, source, level, orientation and colour space, not the
    // planes (the caller gave target its own).
    XpSharedPtr<BfPixmap> copyTo(const XpSharedPtr<BfPixmap>& target) const override;

    // The engine pixmap; null while the pixmap has no storage (before
    // allocate, or after a failed one).
    vize_moriva::TWPixmap* twPixmap() const { return dynamic_cast<vize_moriva::TWPixmap*>(pixels()); }
    // The same storage as an imaging pixmap.
    virtual XpPixmapBase* enginePixmap() const { return pixels(); }
};
