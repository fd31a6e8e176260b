/*
 * Checks that colorModeFromName and colorModeName undo each other over the codes 0 to 17, that
 * names match whatever their letter case, and that anything unmatched falls back to 0 or
 * "Unknown".
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/formats/ColorMode.h"

namespace color_mode_test {

using vize_moriva::colorModeFromName;
using vize_moriva::colorModeName;

TEST(ColorMode, NamesMapBothWays)
{
    // The position in the array is the mode's code, so a name moved or inserted fails from that
    // place on.
    const char* const names[] = {"Unknown", "AsShot", "Standard", "Real", "Vivid", "AdobeRGB",
                                 "None", "Neutral", "Portrait", "Landscape", "Clear", "Deep",
                                 "Light", "Sunset", "Nightview", "Autumnleaves", "BW", "Sepia"};
    for (int32_t mode = 0; mode < 18; ++mode) {
        EXPECT_EQ(colorModeFromName(names[mode]), mode);
        EXPECT_STREQ(colorModeName(mode), names[mode]);
    }
}

TEST(ColorMode, NamesIgnoreLetterCaseAndAdobeIsAdobeRgb)
{
    const struct {
        const char* name;
        int32_t mode;
    } cases[] = {{"adobergb", 5}, {"ADOBERGB", 5}, {"Adobe", 5}, {"aDoBe", 5}, {"sepia", 17}, {"bw", 16},
                 {"Standard ", 0}, {"Stand", 0}, {"", 0}, {"Adobe RGB", 0}, {nullptr, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(colorModeFromName(c.name), c.mode) << (c.name ? c.name : "(null)");
    // 18 is the first code past the last name; 0 is "Unknown" in its own right.
    for (int32_t mode : {0, 18, -1, 1000})
        EXPECT_STREQ(colorModeName(mode), "Unknown") << mode;
}

} // namespace color_mode_test
