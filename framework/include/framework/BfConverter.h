#pragma once
// BfConverter: one step of a conversion chain, turning the pixels of a
// source tile into those of a destination tile (RAW data into the engine's
// result, the engine's result into a display or output pixmap, a zoom
// copy, a mask, a colour transform).
//
// A converter is made and prepared once by whoever builds the chain, then
// shared by all the convert tasks of the chain, which run convert on the
// convert manager's workers, several tiles of one converter at a time.
// cancel may come from any thread while conversions run and stops them.
//
// Results of convert:
//   0      the tile was converted;
//   0x8000 nothing was converted: not prepared, or cancelled;
//   0x8402 the pixmap of one of the tiles is gone (tiles hold their pixmaps
//          weakly), or the source area was not ready;
//   0xC400 a placeholder was written; the chain stops here without marking
//          tiles done.

#include <cstdint>

#include "base/XpResult.h"
#include "base/XpSharedPtr.h"
#include "framework/BfObject.h"

class BfDocument;
class BfTile;

// A zoom placeholder was written; the rest of the chain waits.
inline constexpr XpResult BF_CONVERT_PLACEHOLDER = static_cast<XpResult>(0xC400);

class BfConverter : public BfObject {
public:
    BfConverter() = default;
    ~BfConverter() override;
    BfConverter(const BfConverter&) = delete;
    BfConverter& operator=(const BfConverter&) = delete;

    // Takes what the conversion needs from the document's slot imageIndex;
    // parameters depend on the converter. Called on the building thread
    // before any task of the converter runs. The base answers 0.
    virtual XpResult prepare(XpSharedPtr<BfDocument> document, int32_t imageIndex, const void* parameters);
    virtual XpResult convert(XpSharedPtr<BfDocument> document, XpSharedPtr<BfTile> source,
                             XpSharedPtr<BfTile> destination) = 0;
    // Stops the conversions in progress; the base answers 0.
    virtual XpResult cancel();
};
