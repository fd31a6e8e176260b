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
#include <vector>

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
    // The profile in memory (an embedded one); null when the bytes are no
    // profile the engine can use.
    static std::unique_ptr<XpCmsProfile> OpenMemory(const void* data, size_t size);
    // The standard sRGB space.
    static std::unique_ptr<XpCmsProfile> CreateSrgb();
    // An RGB profile (ICC version 2) from a white point, three primaries and
    // one gamma curve for all channels, with a description; null when the
    // values describe no usable space.
    static std::unique_ptr<XpCmsProfile> CreateRgb(XpCmsChromaticity white, XpCmsChromaticity red,
                                                   XpCmsChromaticity green, XpCmsChromaticity blue, double gamma,
                                                   const std::string& description);

    // Replaces the profile's description; false on failure.
    bool SetDescription(const std::string& description);
    // The profile's own description (its "desc" tag, in English where it
    // holds several languages), as UTF-8; empty when it has none.
    std::string Description() const;

    // Writes the profile as an ICC file; false on failure.
    bool SaveToFile(const std::string& path) const;
    // The profile's bytes as a file would hold them; false on failure.
    bool SaveToMemory(std::vector<uint8_t>& bytes) const;

    // Whether the profile describes the same RGB space as `other`: the
    // primaries, greys and mixtures at levels from dark to full, taken
    // through each profile to the connection space (relative to its white),
    // lie within `tolerance` of each other in XYZ (1.0 the white's Y). So
    // the colorants, the white and the tone curves are compared by what
    // they do, however they are stored; what the descriptions say is not
    // looked at. False when either is no RGB profile.
    bool DescribesSameSpaceAs(const XpCmsProfile& other, double tolerance) const;
    // Whether the profile describes RGB pixels the engine can convert from.
    bool IsUsableRgb() const;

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
    // The same for packed RGB pixels of three bytes (red first), and of three
    // 16-bit samples in host order.
    static std::unique_ptr<XpCmsTransform> CreateRgb8(const XpCmsProfile& source, const XpCmsProfile& destination,
                                                      XpCmsIntent intent);
    static std::unique_ptr<XpCmsTransform> CreateRgb16(const XpCmsProfile& source, const XpCmsProfile& destination,
                                                       XpCmsIntent intent);
    // From packed 8-bit RGB pixels to packed 16-bit ones (ConvertRow only).
    static std::unique_ptr<XpCmsTransform> CreateRgb8To16(const XpCmsProfile& source,
                                                          const XpCmsProfile& destination, XpCmsIntent intent);

    // Converts `rows` rows of `width` pixels; row r starts at
    // pixels + r * stride. A stride below one row of pixels or above
    // 2^31 - 1 bytes converts nothing.
    // In place; not for a transform between pixels of different sizes.
    void Apply(uint8_t* pixels, int32_t width, int32_t rows, size_t stride) const;
    // Converts one row of `width` pixels from `in` into `out` (which may be
    // `in` when the pixels keep their size).
    void ConvertRow(const void* in, void* out, int32_t width) const;

private:
    XpCmsTransform(void* handle, size_t pixelBytes) : m_handle(handle), m_pixelBytes(pixelBytes) {}
    static std::unique_ptr<XpCmsTransform> Create(const XpCmsProfile& source, const XpCmsProfile& destination,
                                                  XpCmsIntent intent, uint32_t inFormat, uint32_t outFormat,
                                                  size_t pixelBytes);

    void* m_handle;
    size_t m_pixelBytes;
};
