#pragma once
// The factories of the conversion steps.
//
// createConverter chooses, creates and prepares the converter of one step
// of a conversion chain, from a source pixmap of a document image to a
// destination pixmap; the chain builder calls it once per step and gives up
// the chain when the answer is empty.
//   - RAW data (type 4) to the engine's result (type 5): a
//     BfConverter_RawQmt_To_Moriva. When the current image (index 0) is
//     rendered in comparison mode without being linked to the comparison
//     image, it is prepared with the comparison image's running conversion,
//     which has to finish first (see that class: nobody waits for it on a
//     worker).
//   - The engine's result (type 5) to a display or print cache (6 to 9) or
//     an 8-bit or 16-bit RGB pixmap (1, 2): one BfConverterPixmap, by the
//     document's working space (1 sRGB, 2 Adobe RGB, 3 wide-gamut D50), the
//     destination's colour space (the same codes), whether the four tone
//     curves of the image slot are straight (bfAreStraightToneCurves), and
//     for the caches the histogram flag (count the whole-image histograms)
//     and the option flags (any bit set: the out-of-gamut marks). The RGB
//     pixmaps never count or mark. The converter is turned by the
//     destination's orientation, or not at all with noRotation.
//   - Anything else, or a working or output space outside 1..3: empty.
// Option flags -1 stand for the document's display flags. The arguments
// are read without taking the document's locks, as the chain builder holds
// them.
//
// createSelectedAreaHistogramConverter makes the unprepared converter that
// counts the histograms of a selected area of the engine's result (type 5)
// into the image slot's selected-area histograms through the tone curves of
// the working space, writing no pixel; empty for another source, no
// document or a working space outside 1..3. Its destination is not looked
// at.

#include <cstdint>

#include "base/XpSharedPtr.h"
#include "framework/BfConverter.h"
#include "framework/BfDocument.h"
#include "framework/BfPixmap.h"

// Option flags that stand for the document's display flags.
inline constexpr int32_t kBfDocumentDisplayFlags = -1;

XpSharedPtr<BfConverter> createConverter(XpSharedPtr<BfDocument> document, int32_t imageIndex,
                                         XpSharedPtr<BfPixmap> source, XpSharedPtr<BfPixmap> destination,
                                         bool histogram, int32_t optionFlags, bool noRotation);

XpSharedPtr<BfConverter> createSelectedAreaHistogramConverter(XpSharedPtr<BfDocument> document,
                                                              XpSharedPtr<BfPixmap> source,
                                                              XpSharedPtr<BfPixmap> destination);
