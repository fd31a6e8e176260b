/*
 * Wraps Little CMS profiles and transforms in C++ objects that own the engine's handles. A profile
 * is opened from a file or memory or built from numbers, and two profiles then make a transform,
 * which converts rows or whole blocks of pixels. The handles are held untyped and cast back at
 * each engine call; the destructors release them. Public methods that open, build, query, save or
 * convert hold a NearestRounding while the engine runs, and the file's helpers rely on their
 * caller's. Failure shows as null, false or an empty string, and a conversion with unusable
 * arguments does nothing.
 */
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
    // The rounding mode belongs to the calling thread, so the guard has to be built in the thread
    // that calls the engine, before the first engine call.
    NearestRounding() : m_saved(std::fegetround())
    {
        if (m_saved != FE_TONEAREST)
            std::fesetround(FE_TONEAREST);
    }
    // Runs on every way out, early returns included, so the caller gets its own mode back. A guard
    // nested in another finds round-to-nearest already set and changes nothing.
    ~NearestRounding()
    {
        if (m_saved != FE_TONEAREST)
            std::fesetround(m_saved);
    }
    // A copy would put the saved mode back at the end of its own life, while the first guard may
    // still be needed.
    NearestRounding(const NearestRounding&) = delete;
    NearestRounding& operator=(const NearestRounding&) = delete;

private:
    // The mode found at construction; both the constructor and the destructor compare it, so they
    // agree on whether anything was changed.
    int m_saved;
};

// Translates case by case, so the enumerators need not have the same numbers as the engine's
// constants.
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
    // Reached only by a value that is none of the enumerators, such as one cast from an integer.
    return INTENT_PERCEPTUAL;
}

// Needs the caller's rounding guard. The text is stored under en/US, the same pair that
// Description asks for.
bool setDescription(cmsHPROFILE profile, const std::string& description)
{
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    if (!text)
        return false;
    // The engine stores a duplicate of the text in the profile, so the local one is freed whether
    // or not the write succeeded.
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
    // The engine reads tags when they are asked for, so the file stays open until the profile is
    // closed.
    cmsHPROFILE handle = cmsOpenProfileFromFile(path.c_str(), "r");
    if (!handle)
        return nullptr;
    // With a throwing new, a failed allocation would leave this function with the handle still
    // open. The nothrow form gives null instead, the constructor does not run, and the handle is
    // closed by hand.
    std::unique_ptr<XpCmsProfile> profile(new (std::nothrow) XpCmsProfile(handle));
    if (!profile)
        cmsCloseProfile(handle);
    return profile;
}

std::unique_ptr<XpCmsProfile> XpCmsProfile::OpenMemory(const void* data, size_t size)
{
    // The engine takes a 32-bit size. Without the upper limit the cast below would wrap: 4 GiB +
    // 10 bytes would be passed as 10.
    if (!data || size == 0 || size > UINT32_MAX)
        return nullptr;
    NearestRounding nearest;
    // The engine works on its own copy of the block, so the caller may release the data after this
    // call.
    cmsHPROFILE handle = cmsOpenProfileFromMem(data, static_cast<cmsUInt32Number>(size));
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
    // Written as negated comparisons so that NaN is refused too; "gamma <= 0" would let it
    // through. The white's y must be positive because it is a divisor when xyY is turned into XYZ.
    if (!(gamma > 0) || !std::isfinite(gamma) || !(white.y > 0))
        return nullptr;
    NearestRounding nearest;
    // Only the chromaticities matter here. The Y of 1.0 given to the primaries carries no
    // information: the engine works out how strong each primary must be for the three to add up to
    // the white.
    const cmsCIExyY whitePoint = {white.x, white.y, 1.0};
    const cmsCIExyYTRIPLE primaries = {{red.x, red.y, 1.0}, {green.x, green.y, 1.0}, {blue.x, blue.y, 1.0}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    if (!curve)
        return nullptr;
    // The three channels share one curve. The profile keeps its own copies, so the curve is freed
    // once, straight after the call and before the result is checked.
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE handle = cmsCreateRGBProfile(&whitePoint, &primaries, curves);
    cmsFreeToneCurve(curve);
    if (!handle)
        return nullptr;
    std::unique_ptr<XpCmsProfile> profile(new (std::nothrow) XpCmsProfile(handle));
    // From here on the object owns the handle: a later return of null closes it through the
    // destructor, and closing it by hand as well would be a double close.
    if (!profile) {
        cmsCloseProfile(handle);
        return nullptr;
    }
    // Version 2 keeps the description in the classic "desc" element, which
    // every reader understands.
    cmsSetProfileVersion(handle, 2.1);
    // Comes after the version is set, because the engine chooses the element type of the text from
    // the profile's version at the moment the tag is written.
    if (!setDescription(handle, description))
        return nullptr;
    return profile;
}

// Changes the open profile only; a file gets the new text when the profile is saved.
bool XpCmsProfile::SetDescription(const std::string& description)
{
    NearestRounding nearest;
    return setDescription(static_cast<cmsHPROFILE>(m_handle), description);
}

std::string XpCmsProfile::Description() const
{
    NearestRounding nearest;
    cmsHPROFILE handle = static_cast<cmsHPROFILE>(m_handle);
    // With no buffer the engine returns the number of bytes it needs, terminator included.
    const cmsUInt32Number bytes = cmsGetProfileInfo(handle, cmsInfoDescription, "en", "US", nullptr, 0);
    // Less than two wide characters means there is no text beside the terminator. With a 4-byte
    // wchar_t the limit is 8 bytes, while "sRGB" needs 20.
    if (bytes < 2 * sizeof(wchar_t))
        return std::string();
    // One element more than the engine is told about, so the loop below meets a zero even if the
    // engine's text fills its part completely.
    std::vector<wchar_t> wide(bytes / sizeof(wchar_t) + 1, 0);
    cmsGetProfileInfo(handle, cmsInfoDescription, "en", "US", wide.data(), bytes);
    // The engine's wide characters are code points: written as UTF-8,
    // with anything that is no character dropped.
    std::string text;
    for (const wchar_t c : wide) {
        const uint32_t u = static_cast<uint32_t>(c);
        if (u == 0)
            break;
        if (u < 0x80) {
            text += char(u);
        } else if (u < 0x800) {
            // Two bytes: U+00E9 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
            text += char(0xC0 | (u >> 6));
            text += char(0x80 | (u & 0x3F));
        } else if (u < 0x10000) {
            // Surrogate halves are not characters and have no valid UTF-8 form. Values from
            // 0x110000 up match no branch and are dropped in the same way.
            if (u >= 0xD800 && u < 0xE000)
                continue;
            // Three bytes: U+20AC gives 0xE2, 0x82, 0xAC.
            text += char(0xE0 | (u >> 12));
            text += char(0x80 | ((u >> 6) & 0x3F));
            text += char(0x80 | (u & 0x3F));
        } else if (u < 0x110000) {
            text += char(0xF0 | (u >> 18));
            text += char(0x80 | ((u >> 12) & 0x3F));
            text += char(0x80 | ((u >> 6) & 0x3F));
            text += char(0x80 | (u & 0x3F));
        }
    }
    return text;
}

bool XpCmsProfile::SaveToFile(const std::string& path) const
{
    NearestRounding nearest;
    return !path.empty() && cmsSaveProfileToFile(static_cast<cmsHPROFILE>(m_handle), path.c_str());
}

bool XpCmsProfile::SaveToMemory(std::vector<uint8_t>& bytes) const
{
    NearestRounding nearest;
    cmsUInt32Number size = 0;
    // The first call only measures. If it fails, the caller's vector is left as it was.
    if (!cmsSaveProfileToMem(static_cast<cmsHPROFILE>(m_handle), nullptr, &size) || size == 0)
        return false;
    try {
        bytes.assign(size, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The size goes in as the room available. If this second call fails, the vector has already
    // been resized, so its content means nothing when the result is false.
    return cmsSaveProfileToMem(static_cast<cmsHPROFILE>(m_handle), bytes.data(), &size) != 0;
}

namespace {

// The colours a profile is compared by: each channel alone, greys and a few
// mixtures, at levels from the dark end to full.
std::vector<cmsFloat64Number> probeColours()
{
    // Nine levels of seven colours make 63 colours, or 189 numbers. The steps are smallest at the
    // dark end, where a curve with a linear start differs from a plain power curve.
    static constexpr double kLevels[] = {0.02, 0.05, 0.1, 0.2, 0.35, 0.5, 0.7, 0.85, 1.0};
    std::vector<cmsFloat64Number> rgb;
    for (double v : kLevels) {
        // For v = 0.5 the mixtures are (0.5, 0.25, 0), (0, 0.5, 0.25) and (0.25, 0, 0.5).
        const double colours[][3] = {{v, 0, 0}, {0, v, 0}, {0, 0, v}, {v, v, v}, {v, v / 2, 0}, {0, v, v / 2},
                                     {v / 2, 0, v}};
        for (const auto& c : colours)
            rgb.insert(rgb.end(), c, c + 3);
    }
    return rgb;
}

// The PCS colours (XYZ relative to the D50 white) of the probe colours
// through a profile; empty when the engine cannot convert with it.
std::vector<cmsFloat64Number> probeThrough(cmsHPROFILE profile, const std::vector<cmsFloat64Number>& rgb)
{
    cmsHPROFILE xyz = cmsCreateXYZProfile();
    if (!xyz)
        return {};
    // Without optimisation the engine evaluates the profile's own curves and matrices or tables in
    // floating point, rather than a resampled shortcut whose error would enter the comparison.
    cmsHTRANSFORM transform = cmsCreateTransform(profile, TYPE_RGB_DBL, xyz, TYPE_XYZ_DBL,
                                                 INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE);
    // A finished transform no longer needs its profiles, so the temporary one can go before the
    // result is even checked.
    cmsCloseProfile(xyz);
    if (!transform)
        return {};
    std::vector<cmsFloat64Number> out(rgb.size());
    // The engine counts pixels, not numbers: 189 values are 63 pixels. XYZ also has three
    // components, so the output is as long as the input.
    cmsDoTransform(transform, rgb.data(), out.data(), static_cast<cmsUInt32Number>(rgb.size() / 3));
    cmsDeleteTransform(transform);
    return out;
}

} // namespace

bool XpCmsProfile::DescribesSameSpaceAs(const XpCmsProfile& other, double tolerance) const
{
    NearestRounding nearest;
    const auto a = static_cast<cmsHPROFILE>(m_handle);
    const auto b = static_cast<cmsHPROFILE>(other.m_handle);
    // The probe colours are RGB triples, so a profile of another colour space cannot be fed with
    // them.
    if (cmsGetColorSpace(a) != cmsSigRgbData || cmsGetColorSpace(b) != cmsSigRgbData)
        return false;
    try {
        const std::vector<cmsFloat64Number> rgb = probeColours();
        const std::vector<cmsFloat64Number> x = probeThrough(a, rgb);
        const std::vector<cmsFloat64Number> y = probeThrough(b, rgb);
        if (x.empty() || y.empty())
            return false;
        // Both results come from the same probe list and have equal length. The tolerance is an
        // absolute limit for each component, on a scale where white has Y = 1: with 0.002, values
        // of 0.2126 and 0.2140 still agree. The finite tests are needed because a comparison with
        // NaN is false and would pass as a match.
        for (size_t i = 0; i < x.size(); ++i) {
            if (!std::isfinite(x[i]) || !std::isfinite(y[i]) || std::fabs(x[i] - y[i]) > tolerance)
                return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool XpCmsProfile::IsUsableRgb() const
{
    NearestRounding nearest;
    const auto handle = static_cast<cmsHPROFILE>(m_handle);
    if (cmsGetColorSpace(handle) != cmsSigRgbData)
        return false;
    try {
        const std::vector<cmsFloat64Number> xyz = probeThrough(handle, probeColours());
        // The test for empty is needed because all_of is true for an empty range, which is what a
        // failed probe returns.
        return !xyz.empty() && std::all_of(xyz.begin(), xyz.end(), [](double v) { return std::isfinite(v); });
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// --- XpCmsTransform ------------------------------------------------------------

XpCmsTransform::~XpCmsTransform()
{
    if (m_handle)
        cmsDeleteTransform(static_cast<cmsHTRANSFORM>(m_handle));
}

// The formats and pixelBytes must describe the same layout, as Apply computes its minimum stride
// from pixelBytes. The transform does not depend on the two profiles once it exists, so they may
// be destroyed before it.
std::unique_ptr<XpCmsTransform> XpCmsTransform::Create(const XpCmsProfile& source, const XpCmsProfile& destination,
                                                       XpCmsIntent intent, uint32_t inFormat, uint32_t outFormat,
                                                       size_t pixelBytes)
{
    NearestRounding nearest;
    // Best quality: the finest precalculated tables where the engine uses
    // tables at all.
    cmsHTRANSFORM handle =
        cmsCreateTransform(static_cast<cmsHPROFILE>(source.m_handle), inFormat,
                           static_cast<cmsHPROFILE>(destination.m_handle), outFormat, engineIntent(intent),
                           cmsFLAGS_HIGHRESPRECALC);
    if (!handle)
        return nullptr;
    std::unique_ptr<XpCmsTransform> transform(new (std::nothrow) XpCmsTransform(handle, pixelBytes));
    if (!transform)
        cmsDeleteTransform(handle);
    return transform;
}

std::unique_ptr<XpCmsTransform> XpCmsTransform::CreateBgra8(const XpCmsProfile& source,
                                                            const XpCmsProfile& destination, XpCmsIntent intent)
{
    // The engine is not asked to copy alpha and skips the fourth byte: Apply leaves alpha as it
    // was, while ConvertRow into another buffer leaves there whatever that byte held.
    return Create(source, destination, intent, TYPE_BGRA_8, TYPE_BGRA_8, 4);
}

std::unique_ptr<XpCmsTransform> XpCmsTransform::CreateRgb8(const XpCmsProfile& source,
                                                           const XpCmsProfile& destination, XpCmsIntent intent)
{
    return Create(source, destination, intent, TYPE_RGB_8, TYPE_RGB_8, 3);
}

std::unique_ptr<XpCmsTransform> XpCmsTransform::CreateRgb16(const XpCmsProfile& source,
                                                            const XpCmsProfile& destination, XpCmsIntent intent)
{
    return Create(source, destination, intent, TYPE_RGB_16, TYPE_RGB_16, 6);
}

std::unique_ptr<XpCmsTransform> XpCmsTransform::CreateRgb8To16(const XpCmsProfile& source,
                                                               const XpCmsProfile& destination, XpCmsIntent intent)
{
    // Apply, which works in place, refuses a transform of no pixel size.
    return Create(source, destination, intent, TYPE_RGB_8, TYPE_RGB_16, 0);
}

// Does not look at the pixel size, so it serves transforms with unequal formats too. The caller
// must provide the room: for CreateRgb8To16 a width of 100 reads 300 bytes and writes 600.
void XpCmsTransform::ConvertRow(const void* in, void* out, int32_t width) const
{
    if (!in || !out || width <= 0)
        return;
    NearestRounding nearest;
    cmsDoTransform(static_cast<cmsHTRANSFORM>(m_handle), in, out, static_cast<cmsUInt32Number>(width));
}

void XpCmsTransform::Apply(uint8_t* pixels, int32_t width, int32_t rows, size_t stride) const
{
    if (!pixels || width <= 0 || rows <= 0 || m_pixelBytes == 0)
        return;
    // The product is formed in size_t, since width times pixel size can exceed 32 bits. A stride
    // above INT32_MAX would make even a block of one row too large.
    if (stride < size_t(width) * m_pixelBytes || stride > INT32_MAX)
        return;
    NearestRounding nearest;
    // The engine counts bytes in 32 bits: hand it blocks of rows below 2 GiB.
    const int32_t rowsPerBlock = static_cast<int32_t>(std::max<size_t>(1, size_t(INT32_MAX) / stride));
    const auto bytesPerLine = static_cast<cmsUInt32Number>(stride);
    // With a stride of 7680 bytes a block holds 2147483647 / 7680 = 279620 rows, so ordinary
    // images take a single pass.
    for (int32_t first = 0; first < rows; first += rowsPerBlock) {
        const int32_t count = std::min(rowsPerBlock, rows - first);
        // Computed in size_t because the offset of a later block can lie beyond 2 GiB.
        uint8_t* block = pixels + size_t(first) * stride;
        // Input and output are the same memory, which works because both formats have the same
        // pixel size. The two zeros are plane strides, which interleaved pixels do not use.
        cmsDoTransformLineStride(static_cast<cmsHTRANSFORM>(m_handle), block, block,
                                 static_cast<cmsUInt32Number>(width), static_cast<cmsUInt32Number>(count),
                                 bytesPerLine, bytesPerLine, 0, 0);
    }
}
