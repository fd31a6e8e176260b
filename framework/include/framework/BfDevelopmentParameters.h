#pragma once
// The framework's development parameters: an XpDevelopmentParameters (name,
// adjustment record, kept colour-mode-1 record, extra values, four tone
// curves) with the operations the documents, commands and views use.
//
// The extra values carry the colour modes the image allows: each key is a
// colour-mode number with the value 1 (JPEG and TIFF images allow mode 1
// only; RAW images the modes their file reports).
//
// Shared between the user-interface thread, readers, writers and convert
// tasks: every operation that reads or writes several values runs under the
// record's lock, and copies are taken under the lock of the record copied.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/XpResult.h"
#include "base/XpString.h"
#include "imaging/XpDevelopmentParameters.h"

class BfDevelopmentParameters : public XpDevelopmentParameters {
public:
    BfDevelopmentParameters();
    BfDevelopmentParameters(const BfDevelopmentParameters& other);
    explicit BfDevelopmentParameters(const XpDevelopmentParameters& other);
    ~BfDevelopmentParameters() override;

    // Copies name, adjustment record, extra values and curves (Assign);
    // nothing for itself.
    BfDevelopmentParameters& operator=(const BfDevelopmentParameters& other);
    BfDevelopmentParameters& operator=(const XpDevelopmentParameters& other);

    // A new copy owned by the caller; null when out of memory.
    std::unique_ptr<BfDevelopmentParameters> clone() const;

    // Selects a colour mode (returning to mode 1 brings its kept values
    // back).
    void setColorMode(int32_t mode) { SetColorMode(mode); }
    // The current colour mode, read without the lock.
    int32_t colorMode() const { return GetColorMode(); }

    // The keys of the extra values in list order: the colour modes allowed.
    std::vector<int32_t> allowedColorModes() const;

    // The localised name of the white-balance preset, "WBPreset/<mode>";
    // for the colour-temperature mode (2) followed by " <temperature>K".
    XpString whiteBalancePresetName() const;
    // The localised name of the special effect, "SpecialEffect/<mode>".
    XpString specialEffectName() const;

    // Writes the record as a property-list file whose root holds the
    // "DevelopmentParameters" dictionary: 0, the first error, or 0x8401
    // when no dictionary can be made.
    XpResult writeFile(const XpString& path);

    static constexpr int32_t kWhiteBalanceColorTemperature = 2;
};
