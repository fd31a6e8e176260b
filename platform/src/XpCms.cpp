#include "platform/XpCms.h"

#include <lcms2.h>

#include <algorithm>
#include <cfenv>
#include <climits>
#include <cmath>
#include <new>

namespace {

// The engine's fast floor and its table building assume round-to-nearest.
class NearestRounding {
public:
    NearestRounding() : m_saved(std::fegetround())
    {
        if (m_saved != FE_TONEAREST)
            std::fesetround(FE_TONEAREST);
    }
    ~NearestRounding()
    {
        if (m_saved != FE_TONEAREST)
            std::fesetround(m_saved);
    }
    NearestRounding(const NearestRounding&) = delete;
    NearestRounding& operator=(const NearestRounding&) = delete;

private:
    int m_saved;
};

cmsUInt32Number engineIntent(XpCmsIntent intent)
{
    switch (intent) {
    case XpCmsIntent::Perceptual:
        return INTENT_PERCEPTUAL;
    case XpCmsIntent::RelativeColorimetric:
        return INTENT_RELATIVE_COLORIMETRIC;
    case XpCmsIntent::Saturation:
        return INTENT_SATURATION;
    case XpCmsIntent::AbsoluteColorimetric:
        return INTENT_ABSOLUTE_COLORIMETRIC;
    }
    return INTENT_PERCEPTUAL;
}

bool setDescription(cmsHPROFILE profile, const std::string& description)
{
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    if (!text)
        return false;
    const bool ok = cmsMLUsetASCII(text, "en", "US", description.c_str()) &&
                    cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
    cmsMLUfree(text);
    return ok;
}

} // namespace

// --- XpCmsProfile --------------------------------------------------------------

XpCmsProfile::~XpCmsProfile()
{
    if (m_handle)
        cmsCloseProfile(static_cast<cmsHPROFILE>(m_handle));
}

std::unique_ptr<XpCmsProfile> XpCmsProfile::OpenFile(const std::string& path)
{
    if (path.empty())
        return nullptr;
    NearestRounding nearest;
    cmsHPROFILE handle = cmsOpenProfileFromFile(path.c_str(), "r");
    if (!handle)
        return nullptr;
    std::unique_ptr<XpCmsProfile> profile(new (std::nothrow) XpCmsProfile(handle));
    if (!profile)
        cmsCloseProfile(handle);
    return profile;
}

std::unique_ptr<XpCmsProfile> XpCmsProfile::CreateSrgb()
{
    NearestRounding nearest;
    cmsHPROFILE handle = cmsCreate_sRGBProfile();
    if (!handle)
        return nullptr;
    std::unique_ptr<XpCmsProfile> profile(new (std::nothrow) XpCmsProfile(handle));
    if (!profile)
        cmsCloseProfile(handle);
    return profile;
}

std::unique_ptr<XpCmsProfile> XpCmsProfile::CreateRgb(XpCmsChromaticity white, XpCmsChromaticity red,
                                                      XpCmsChromaticity green, XpCmsChromaticity blue, double gamma,
                                                      const std::string& description)
{
    if (!(gamma > 0) || !std::isfinite(gamma) || !(white.y > 0))
        return nullptr;
    NearestRounding nearest;
    const cmsCIExyY whitePoint = {white.x, white.y, 1.0};
    const cmsCIExyYTRIPLE primaries = {{red.x, red.y, 1.0}, {green.x, green.y, 1.0}, {blue.x, blue.y, 1.0}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    if (!curve)
        return nullptr;
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE handle = cmsCreateRGBProfile(&whitePoint, &primaries, curves);
    cmsFreeToneCurve(curve);
    if (!handle)
        return nullptr;
    std::unique_ptr<XpCmsProfile> profile(new (std::nothrow) XpCmsProfile(handle));
    if (!profile) {
        cmsCloseProfile(handle);
        return nullptr;
    }
    // Version 2 keeps the description in the classic "desc" element, which
    // every reader understands.
    cmsSetProfileVersion(handle, 2.1);
    if (!setDescription(handle, description))
        return nullptr;
    return profile;
}

bool XpCmsProfile::SaveToFile(const std::string& path) const
{
    NearestRounding nearest;
    return !path.empty() && cmsSaveProfileToFile(static_cast<cmsHPROFILE>(m_handle), path.c_str());
}

// --- XpCmsTransform ------------------------------------------------------------

XpCmsTransform::~XpCmsTransform()
{
    if (m_handle)
        cmsDeleteTransform(static_cast<cmsHTRANSFORM>(m_handle));
}

std::unique_ptr<XpCmsTransform> XpCmsTransform::CreateBgra8(const XpCmsProfile& source,
                                                            const XpCmsProfile& destination, XpCmsIntent intent)
{
    NearestRounding nearest;
    // Best quality: the finest precalculated tables where the engine uses
    // tables at all.
    cmsHTRANSFORM handle =
        cmsCreateTransform(static_cast<cmsHPROFILE>(source.m_handle), TYPE_BGRA_8,
                           static_cast<cmsHPROFILE>(destination.m_handle), TYPE_BGRA_8, engineIntent(intent),
                           cmsFLAGS_HIGHRESPRECALC);
    if (!handle)
        return nullptr;
    std::unique_ptr<XpCmsTransform> transform(new (std::nothrow) XpCmsTransform(handle));
    if (!transform)
        cmsDeleteTransform(handle);
    return transform;
}

void XpCmsTransform::Apply(uint8_t* pixels, int32_t width, int32_t rows, size_t stride) const
{
    if (!pixels || width <= 0 || rows <= 0)
        return;
    if (stride < size_t(width) * 4 || stride > INT32_MAX)
        return;
    NearestRounding nearest;
    // The engine counts bytes in 32 bits: hand it blocks of rows below 2 GiB.
    const int32_t rowsPerBlock = static_cast<int32_t>(std::max<size_t>(1, size_t(INT32_MAX) / stride));
    const auto bytesPerLine = static_cast<cmsUInt32Number>(stride);
    for (int32_t first = 0; first < rows; first += rowsPerBlock) {
        const int32_t count = std::min(rowsPerBlock, rows - first);
        uint8_t* block = pixels + size_t(first) * stride;
        cmsDoTransformLineStride(static_cast<cmsHTRANSFORM>(m_handle), block, block,
                                 static_cast<cmsUInt32Number>(width), static_cast<cmsUInt32Number>(count),
                                 bytesPerLine, bytesPerLine, 0, 0);
    }
}
