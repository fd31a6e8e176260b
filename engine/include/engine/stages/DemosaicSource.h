#pragma once
// DemosaicSource: what the demosaic stage and its sharpening step read of
// the document they develop.
//
// The camera processing record of the current colour mode (black levels,
// colour-filter layout and the demosaic and sharpening parameters), the
// user's development settings (the sharpening sliders and the exposure),
// and three values of the colour balance. The document's development
// processor answers them; tests answer their own. The stage keeps the
// source it is attached to (not owned) and asks it once per tile, from the
// thread that runs the tile; the answers must stay valid and unchanged
// while tiles are processed (table rebuilds happen between renders). A
// null record or adjuster makes the stage do nothing for that tile.

#include <cstdint>

namespace vize_moriva {

struct CameraProcessingValues;
class UserAdjuster;

// The colour balance values the four-colour chain needs.
struct DemosaicColorBalance {
    // Non-zero when the colour filter is the four-colour layout (codes 11,
    // 0, 2, 1): the stage then runs its four-colour chain.
    int32_t patternB = 0;
    // The as-shot red and blue multipliers (1.0 = neutral, never 0 or
    // below once the balance is built), applied after the four colours are
    // mixed into three.
    float whiteBalanceRed = 1.0f;
    float whiteBalanceBlue = 1.0f;
};

class DemosaicSource {
public:
    virtual ~DemosaicSource() = default;

    virtual const CameraProcessingValues* cameraRecord() const = 0;
    virtual const UserAdjuster* userAdjuster() const = 0;
    virtual DemosaicColorBalance colorBalance() const = 0;
};

} // namespace vize_moriva
