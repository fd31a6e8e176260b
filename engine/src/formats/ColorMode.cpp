/*
 * Maps colour mode names to codes and back through one table whose index is the code, so its order
 * must match the mode constants.
 */
#include "engine/formats/ColorMode.h"

#include "AsciiCase.h"

namespace vize_moriva {

namespace {

const char* const kNames[kColorModeCount] = {
    "Unknown", "AsShot", "Standard",  "Real",  "Vivid", "AdobeRGB", "None",      "Neutral",      "Portrait",
    "Landscape", "Clear", "Deep", "Light", "Sunset", "Nightview", "Autumnleaves", "BW", "Sepia"};

} // namespace

int32_t colorModeFromName(const char* name)
{
    if (!name)
        return kColorModeUnknown;
    for (int32_t mode = 0; mode < kColorModeCount; ++mode) {
        if (equalsIgnoringCase(name, kNames[mode]))
            return mode;
    }
    // A second accepted spelling; an empty or unlisted name ends as unknown.
    return equalsIgnoringCase(name, "Adobe") ? kColorModeAdobeRgb : kColorModeUnknown;
}

const char* colorModeName(int32_t mode)
{
    // Negative and too large codes share the unknown name.
    return mode >= 1 && mode < kColorModeCount ? kNames[mode] : kNames[kColorModeUnknown];
}

} // namespace vize_moriva
