#pragma once
// The colour engine: ICC profiles and colour transforms of 8-bit BGRA pixels,
// a thin layer over LittleCMS 2.
//
// Every call computes with round-to-nearest for its duration, whatever the
// calling thread's rounding mode, so results do not depend on the caller.
// Paths are UTF-8.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// Rendering intents of the ICC profile format.
enum class XpCmsIntent : int32_t {
    Perceptual = 0,
    RelativeColorimetric = 1,
    Saturation = 2,
    AbsoluteColorimetric = 3,
};

// A chromaticity (CIE xy).
struct XpCmsChromaticity {
    double x = 0;
    double y = 0;
};

class XpCmsProfile {
public:
    ~XpCmsProfile();

    XpCmsProfile(const XpCmsProfile&) = delete;
    XpCmsProfile& operator=(const XpCmsProfile&) = delete;

    // The profile in a file; null when it cannot be read as one.
    static std::unique_ptr<XpCmsProfile> OpenFile(const std::string& path);
    // The standard sRGB space.
    static std::unique_ptr<XpCmsProfile> CreateSrgb();
    // An RGB profile (ICC version 2) from a white point, three primaries and
    // one gamma curve for all channels, with a description; null when the
    // values describe no usable space.
    static std::unique_ptr<XpCmsProfile> CreateRgb(XpCmsChromaticity white, XpCmsChromaticity red,
                                                   XpCmsChromaticity green, XpCmsChromaticity blue, double gamma,
                                                   const std::string& description);

    // Writes the profile as an ICC file; false on failure.
    bool SaveToFile(const std::string& path) const;

private:
    friend class XpCmsTransform;
    explicit XpCmsProfile(void* handle) : m_handle(handle) {}

    void* m_handle;
};

// A transform of 8-bit BGRA pixels from one RGB profile to another, applied
// in place; the alpha bytes are left as they are. A transform is not changed
// by applying it: several threads may apply one at the same time.
class XpCmsTransform {
public:
    ~XpCmsTransform();

    XpCmsTransform(const XpCmsTransform&) = delete;
    XpCmsTransform& operator=(const XpCmsTransform&) = delete;

    // Null when the engine cannot build the transform (a profile of another
    // colour space, an intent the profiles cannot serve).
    static std::unique_ptr<XpCmsTransform> CreateBgra8(const XpCmsProfile& source, const XpCmsProfile& destination,
                                                       XpCmsIntent intent);

    // Converts `rows` rows of `width` pixels; row r starts at
    // pixels + r * stride. A stride below width * 4 bytes or above 2^31 - 1
    // converts nothing.
    void Apply(uint8_t* pixels, int32_t width, int32_t rows, size_t stride) const;

private:
    explicit XpCmsTransform(void* handle) : m_handle(handle) {}

    void* m_handle;
};
