#pragma once
// What a view or a writer asks the document controller to convert: a plain
// record filled by the caller.

#include <cstdint>

#include "base/XpGeometry.h"
#include "base/XpString.h"

struct BfConvertRequest {
    // Type of the destination pixmaps: 6 display, 7 print, 8 print preview,
    // 1 and 2 RGB 8 and 16 bits for the writers.
    int32_t pixmapType = 6;
    // Image slot 0 or 1.
    int32_t imageIndex = 0;
    // Colour space of the destination pixmaps (1 sRGB, 2 Adobe RGB, 3 Wide
    // Gamut RGB).
    int32_t colorSpace = 1;
    // The zoom level asked for; 3 is full size.
    int32_t level = 3;
    // Convert only level 0 and the asked level, not every level that holds
    // source data.
    bool singleLevel = false;
    // The part of the image the caller shows, at full size; tasks near it
    // run first.
    XpRect visibleRect;
    // Bit 2 (4): the full-size display first receives a magnified copy of
    // the next lower level.
    int32_t flags = 0;
    // Option flags of the converter factory; -1: the document's display
    // flags.
    int32_t converterOptions = -1;
    // Withdraw both slots' conversions (waiting) before building.
    bool cancelRunning = false;
    // An ICC profile file the destination pixmaps are converted into when
    // it exists; empty for none.
    XpString profilePath;
    // The document's aspect-mask mode; bit 0x2000000 adds the aspect mask.
    int32_t aspectMaskMode = 0;
};
