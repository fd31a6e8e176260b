#include "imaging/XpColorSpace.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>
#include <new>
#include <utility>

#include "imaging/XpImageIo.h"
#include "imaging/XpPixmap.h"
#include "imaging/XpTiffTagManager.h"
#include "platform/XpCms.h"

namespace {

// The largest difference, in XYZ with 1.0 the white's Y, between the colours
// of a profile and those of a space it is taken for. Profiles of one space
// written by different programs differ by far less (rounding of the stored
// numbers, another chromatic adaptation); the sRGB curve and a 2.2 power
// differ by more.
constexpr double kSameSpaceTolerance = 0.002;

// The curve of Adobe RGB and of the wide-gamut space: 563 / 256.
constexpr double kPowerGamma = 563.0 / 256.0;

// A colour space made from its white point, primaries and curve. Its files'
// tags carry the chromaticities as fractions of whiteDenominator and
// primaryDenominator (Adobe RGB's files round the white to three decimals).
struct GammaSpace {
    XpCmsChromaticity white, red, green, blue;
    double gamma;
    const char* description;
    uint32_t whiteDenominator;
    uint32_t primaryDenominator;
};

constexpr GammaSpace kAdobeRgb = {{0.3127, 0.3290}, {0.64, 0.33}, {0.21, 0.71}, {0.15, 0.06}, kPowerGamma,
                                  "Adobe RGB 1998 (Vize Corporation)", 1000, 100};
constexpr GammaSpace kWideGamut = {{0.3457, 0.3585}, {0.7347, 0.2653}, {0.1152, 0.8264}, {0.1566, 0.0177},
                                   kPowerGamma, "Wide Gamut RGB", 10000, 10000};

// Colour space 2 or 3; null for another number (sRGB has a profile of its
// own in the colour engine).
const GammaSpace* gammaSpace(int32_t colorSpace)
{
    switch (colorSpace) {
    case XP_COLOR_SPACE_ADOBE_RGB:
        return &kAdobeRgb;
    case XP_COLOR_SPACE_WIDE_GAMUT:
        return &kWideGamut;
    default:
        return nullptr;
    }
}

std::unique_ptr<XpCmsProfile> makeProfile(int32_t colorSpace)
{
    if (colorSpace == XP_COLOR_SPACE_SRGB)
        return XpCmsProfile::CreateSrgb();
    const GammaSpace* space = gammaSpace(colorSpace);
    if (!space)
        return nullptr;
    return XpCmsProfile::CreateRgb(space->white, space->red, space->green, space->blue, space->gamma,
                                   space->description);
}

XpTiffRational tagRational(double value, uint32_t denominator)
{
    return {uint32_t(std::lround(value * denominator)), denominator};
}

struct SpaceProfiles {
    std::vector<uint8_t> bytes[4];
    std::unique_ptr<XpCmsProfile> profiles[4];

    SpaceProfiles()
    {
        for (int32_t space = XP_COLOR_SPACE_SRGB; space <= XP_COLOR_SPACE_WIDE_GAMUT; ++space) {
            profiles[space] = makeProfile(space);
            if (profiles[space] && !profiles[space]->SaveToMemory(bytes[space]))
                bytes[space].clear();
        }
    }
};

// Made on first use, by whichever thread comes first; never changed after.
const SpaceProfiles& spaceProfiles()
{
    static const SpaceProfiles profiles;
    return profiles;
}

const XpCmsProfile* spaceProfile(int32_t colorSpace)
{
    if (colorSpace < XP_COLOR_SPACE_SRGB || colorSpace > XP_COLOR_SPACE_WIDE_GAMUT)
        return nullptr;
    return spaceProfiles().profiles[colorSpace].get();
}

template <class Create>
std::unique_ptr<XpCmsTransform> transformFromProfile(const std::vector<uint8_t>& profile, int32_t colorSpace,
                                                     Create create)
{
    const XpCmsProfile* destination = spaceProfile(colorSpace);
    if (!destination)
        return nullptr;
    std::unique_ptr<XpCmsProfile> source = XpCmsProfile::OpenMemory(profile.data(), profile.size());
    if (!source)
        return nullptr;
    return create(*source, *destination, XpCmsIntent::RelativeColorimetric);
}

} // namespace

const std::vector<uint8_t>& xpColorSpaceProfile(int32_t colorSpace)
{
    static const std::vector<uint8_t> none;
    if (colorSpace < XP_COLOR_SPACE_SRGB || colorSpace > XP_COLOR_SPACE_WIDE_GAMUT)
        return none;
    return spaceProfiles().bytes[colorSpace];
}

bool xpColorSpaceChromaticityTags(int32_t colorSpace, XpChromaticityTags& tags)
{
    const GammaSpace* space = gammaSpace(colorSpace);
    if (!space)
        return false;
    tags.white[0] = tagRational(space->white.x, space->whiteDenominator);
    tags.white[1] = tagRational(space->white.y, space->whiteDenominator);
    const XpCmsChromaticity primaries[3] = {space->red, space->green, space->blue};
    for (int i = 0; i < 3; ++i) {
        tags.primaries[2 * i] = tagRational(primaries[i].x, space->primaryDenominator);
        tags.primaries[2 * i + 1] = tagRational(primaries[i].y, space->primaryDenominator);
    }
    return true;
}

XpString xpColorSpaceProfileFileName(int32_t colorSpace)
{
    switch (colorSpace) {
    case XP_COLOR_SPACE_SRGB:
        return XpString(u"Vize_sRGB.icc");
    case XP_COLOR_SPACE_ADOBE_RGB:
        return XpString(u"Vize_AdobeRGB_1998.icc");
    case XP_COLOR_SPACE_WIDE_GAMUT:
        return XpString(u"WideGamutRGB.icc");
    default:
        return XpString();
    }
}

namespace {

int32_t recognise(const uint8_t* data, size_t size)
{
    std::unique_ptr<XpCmsProfile> profile = XpCmsProfile::OpenMemory(data, size);
    // A profile the engine cannot convert from (not RGB, or broken inside)
    // says nothing about the pixels.
    if (!profile || !profile->IsUsableRgb())
        return XP_COLOR_SPACE_NO_PROFILE;
    for (int32_t space = XP_COLOR_SPACE_SRGB; space <= XP_COLOR_SPACE_WIDE_GAMUT; ++space) {
        const XpCmsProfile* known = spaceProfile(space);
        if (known && profile->DescribesSameSpaceAs(*known, kSameSpaceTolerance))
            return space;
    }
    return XP_COLOR_SPACE_OTHER;
}

// The answers for the profiles met last: a folder of pictures from one
// camera or editor carries the same few profiles.
constexpr size_t kRememberedProfiles = 8;
std::mutex g_rememberedLock;
std::deque<std::pair<std::vector<uint8_t>, int32_t>> g_remembered;

} // namespace

int32_t xpColorSpaceOfProfile(const uint8_t* data, size_t size)
{
    if (!data || size == 0)
        return XP_COLOR_SPACE_NO_PROFILE;
    {
        std::lock_guard<std::mutex> guard(g_rememberedLock);
        for (const auto& [bytes, space] : g_remembered) {
            if (bytes.size() == size && std::equal(bytes.begin(), bytes.end(), data))
                return space;
        }
    }
    const int32_t space = recognise(data, size);
    try {
        std::lock_guard<std::mutex> guard(g_rememberedLock);
        g_remembered.emplace_front(std::vector<uint8_t>(data, data + size), space);
        if (g_remembered.size() > kRememberedProfiles)
            g_remembered.pop_back();
    } catch (const std::bad_alloc&) {
    }
    return space;
}

int32_t xpFileColorSpace(int32_t profileSpace, const XpTiffTagManager* tags)
{
    return xpFileColorSpace(profileSpace, tags && tags->IsAdobeRgbMarked());
}

int32_t xpFileColorSpace(int32_t profileSpace, bool adobeMarked)
{
    switch (profileSpace) {
    case XP_COLOR_SPACE_ADOBE_RGB:
    case XP_COLOR_SPACE_WIDE_GAMUT:
    case XP_COLOR_SPACE_OTHER:
        return profileSpace;
    default:
        return adobeMarked ? XP_COLOR_SPACE_ADOBE_RGB : XP_COLOR_SPACE_SRGB;
    }
}

int32_t xpWrittenColorSpace(bool adobeRgb, const std::vector<uint8_t>& profile)
{
    if (profile.empty())
        return adobeRgb ? XP_COLOR_SPACE_ADOBE_RGB : XP_COLOR_SPACE_SRGB;
    switch (const int32_t space = xpColorSpaceOfProfile(profile)) {
    case XP_COLOR_SPACE_SRGB:
        return adobeRgb ? XP_COLOR_SPACE_ADOBE_RGB : XP_COLOR_SPACE_SRGB;
    case XP_COLOR_SPACE_NO_PROFILE:
        return XP_COLOR_SPACE_ADOBE_RGB;
    default:
        return space;
    }
}

std::unique_ptr<XpCmsTransform> xpRgb8To16TransformFromProfile(const std::vector<uint8_t>& profile,
                                                               int32_t colorSpace)
{
    return transformFromProfile(profile, colorSpace, &XpCmsTransform::CreateRgb8To16);
}

std::unique_ptr<XpCmsTransform> xpRgb16TransformFromProfile(const std::vector<uint8_t>& profile, int32_t colorSpace)
{
    return transformFromProfile(profile, colorSpace, &XpCmsTransform::CreateRgb16);
}

void xpConvertBgraToSrgb(XpPixmapBgra& pixmap, int32_t fileSpace, const std::vector<uint8_t>& profile)
{
    std::unique_ptr<XpCmsTransform> transform;
    switch (fileSpace) {
    case XP_COLOR_SPACE_ADOBE_RGB:
        xpConvertBgraColorsInPlace(pixmap);
        return;
    case XP_COLOR_SPACE_WIDE_GAMUT:
        transform = transformFromProfile(xpColorSpaceProfile(XP_COLOR_SPACE_WIDE_GAMUT), XP_COLOR_SPACE_SRGB,
                                         &XpCmsTransform::CreateBgra8);
        break;
    case XP_COLOR_SPACE_OTHER:
        transform = transformFromProfile(profile, XP_COLOR_SPACE_SRGB, &XpCmsTransform::CreateBgra8);
        break;
    default:
        return;
    }
    if (transform && pixmap.GetWidth() > 0 && pixmap.GetHeight() > 0)
        transform->Apply(reinterpret_cast<uint8_t*>(pixmap.GetPixelRow(0)), pixmap.GetWidth(), pixmap.GetHeight(),
                         size_t(pixmap.GetStride()));
}
