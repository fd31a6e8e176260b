#pragma once
// The colour spaces of image files and their ICC profiles: 1 sRGB, 2 Adobe
// RGB (1998), 3 wide-gamut RGB (D50 white, the space of colour space 3
// exports).
//
// Each space's profile is made here from the space's white point, primaries
// and tone curve, once per process; exports embed it, and the profile files
// kept beside the programs are written from it. An embedded profile is
// recognised by what it does to colours, never by its description: a
// profile that is none of the three spaces is converted from.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/XpString.h"

class XpCmsTransform;
#include "imaging/XpPixmap.h"
#include "imaging/XpTiffTagData.h"
class XpTiffTagManager;

inline constexpr int32_t XP_COLOR_SPACE_OTHER = 0;
inline constexpr int32_t XP_COLOR_SPACE_SRGB = 1;
inline constexpr int32_t XP_COLOR_SPACE_ADOBE_RGB = 2;
inline constexpr int32_t XP_COLOR_SPACE_WIDE_GAMUT = 3;
// What xpColorSpaceOfProfile answers for bytes that are no usable RGB
// profile, and what xpFileColorSpace takes for a file without one.
inline constexpr int32_t XP_COLOR_SPACE_NO_PROFILE = -1;

// The ICC profile of colour space 1, 2 or 3; empty for another number (or
// when the profile cannot be made).
const std::vector<uint8_t>& xpColorSpaceProfile(int32_t colorSpace);
// The WhitePoint (x, y) and PrimaryChromaticities (red, green, blue x, y)
// tags of a colour space as its TIFF and JPEG files carry them, read from the
// same table its profile is made from.
struct XpChromaticityTags {
    XpTiffRational white[2];
    XpTiffRational primaries[6];
};
// The tags of colour space 2 or 3 into `tags`; false, with `tags`
// untouched, for another space (an sRGB file carries none).
bool xpColorSpaceChromaticityTags(int32_t colorSpace, XpChromaticityTags& tags);

// The name of the file beside the programs that holds the profile of colour
// space 1, 2 or 3; empty for another number.
XpString xpColorSpaceProfileFileName(int32_t colorSpace);

// The colour space an embedded profile describes: 1, 2 or 3 when its
// colours agree with that space's within a small tolerance;
// XP_COLOR_SPACE_OTHER for another RGB profile, whose pixels are to be
// converted; XP_COLOR_SPACE_NO_PROFILE for bytes that are no usable RGB
// profile.
int32_t xpColorSpaceOfProfile(const uint8_t* data, size_t size);
inline int32_t xpColorSpaceOfProfile(const std::vector<uint8_t>& profile)
{
    return xpColorSpaceOfProfile(profile.data(), profile.size());
}

// The colour space of a file's pixels, from its embedded profile's space
// (xpColorSpaceOfProfile, or XP_COLOR_SPACE_NO_PROFILE without one) and
// whether its tags mark Adobe RGB (XpTiffTagManager::IsAdobeRgbMarked): the
// profile's space when it is Adobe RGB, wide gamut or another
// (XP_COLOR_SPACE_OTHER); without a usable profile Adobe RGB when the tags
// mark it, else sRGB. An sRGB profile in a file whose tags mark Adobe RGB is
// taken as Adobe RGB.
int32_t xpFileColorSpace(int32_t profileSpace, bool adobeMarked);
int32_t xpFileColorSpace(int32_t profileSpace, const XpTiffTagManager* tags);

// The colour space an image writer's tags describe: without a profile to
// embed Adobe RGB when the writer is made for it (adobeRgb), else sRGB;
// with one, the space the profile is recognised as (Adobe RGB also for an
// sRGB profile given to an Adobe RGB writer), XP_COLOR_SPACE_OTHER for a
// profile of another space, and Adobe RGB, as the writers always marked a
// file with a profile, for bytes that are no usable profile.
int32_t xpWrittenColorSpace(bool adobeRgb, const std::vector<uint8_t>& profile);

// Transforms from an embedded profile to the profile of colour space 1, 2
// or 3: from packed 8-bit RGB pixels to 16-bit ones, and between 16-bit
// ones; null when the profile cannot be used.
std::unique_ptr<XpCmsTransform> xpRgb8To16TransformFromProfile(const std::vector<uint8_t>& profile,
                                                               int32_t colorSpace);
std::unique_ptr<XpCmsTransform> xpRgb16TransformFromProfile(const std::vector<uint8_t>& profile, int32_t colorSpace);

// Converts BGRA pixels of a file whose colour space is fileSpace
// (xpFileColorSpace) to sRGB in place; `profile` is the file's embedded
// profile, used for XP_COLOR_SPACE_OTHER. sRGB pixels, and pixels of another
// space whose profile cannot be used, stay as they are.
void xpConvertBgraToSrgb(XpPixmapBgra& pixmap, int32_t fileSpace, const std::vector<uint8_t>& profile);
