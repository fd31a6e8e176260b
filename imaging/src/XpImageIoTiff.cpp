/*
 * Decodes uncompressed, strip-based TIFF pictures with 8-bit or 16-bit gray, RGB or CMYK samples
 * into pixmaps, and writes RGB pixmaps as uncompressed TIFF files. A read parses the tags, has
 * checkLayout compare the claimed picture with the bytes at hand, and then sends each stored row
 * through one converter picked for the image. A write has BuildHeader turn a copy of the source's
 * tags into a complete header in memory, then sends the pixel rows right behind it, where the
 * strip offsets expect them. Reads report failure through the last error and leave orientation,
 * Adobe RGB flag and shortfall in members, so these describe the latest file; writes answer with a
 * result code.
 */
#include "imaging/XpImageIoTiff.h"

#include "imaging/XpColorSpace.h"

#include <algorithm>
#include <iterator>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "base/XpFile.h"
#include "base/XpMemoryFile.h"
#include "imaging/XpScale.h"
#include "imaging/XpTiffTagTexts.h"
#include "imaging/XpTiffTags.h"

static_assert(std::endian::native == std::endian::little, "rows are written as they lie in memory");

namespace {

// Tags of the image IFD.
constexpr uint16_t kNewSubfileType = 254;
constexpr uint16_t kImageWidth = 256;
constexpr uint16_t kImageLength = 257;
constexpr uint16_t kBitsPerSample = 258;
constexpr uint16_t kPhotometric = 262;
constexpr uint16_t kImageDescription = 270;
constexpr uint16_t kMake = 271;
constexpr uint16_t kModel = 272;
constexpr uint16_t kStripOffsets = 273;
constexpr uint16_t kSamplesPerPixel = 277;
constexpr uint16_t kRowsPerStrip = 278;
constexpr uint16_t kStripByteCounts = 279;
constexpr uint16_t kXResolution = 282;
constexpr uint16_t kYResolution = 283;
constexpr uint16_t kPlanarConfiguration = 284;
constexpr uint16_t kResolutionUnit = 296;
constexpr uint16_t kSoftware = 305;
constexpr uint16_t kWhitePoint = 318;
constexpr uint16_t kPrimaryChromaticities = 319;
constexpr uint16_t kInterColorProfile = 34675;

// Tags of the EXIF and interoperability IFDs.
constexpr uint16_t kExifVersion = 0x9000;
constexpr uint16_t kFlashpixVersion = 40960;
constexpr uint16_t kGamma = 42240;
constexpr uint16_t kInteroperabilityVersion = 2;

constexpr uint16_t kColorSpaceSrgb = 1;
constexpr uint16_t kColorSpaceUncalibrated = 0xFFFF;

// --- Layout -------------------------------------------------------------------

enum class InputKind { Gray, Rgb, Cmyk };

// Everything the strip decoder needs, as checked against the file.
struct Layout {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bitsPerSample = 0;
    uint32_t samplesPerPixel = 0;
    InputKind kind = InputKind::Rgb;
    bool invert = false;         // gray with white at 0
    uint32_t rowsPerStrip = 0;   // the height when the tag is missing
    // Stored bytes of one row without padding: 4000 pixels of 16-bit RGB take 4000 x 3 x 2 =
    // 24000.
    uint64_t rowBytes = 0;
    // Counted from the TIFF header, not from the start of the stream; ReadImage adds the header's
    // position before it seeks.
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> counts;
};

// Fills the layout step by step and stops at the first rule that fails, so the layout is complete
// only when the answer is XP_OK. The shortfall becomes non-zero in one case alone: a strip ends
// past the available bytes and the answer is XP_E_FILE_DATA. ReadImage uses it to tell a truncated
// file, which may be repaired, from a wrong one.
XpResult checkLayout(const XpTiffTagIFD* ifd, uint64_t available, Layout& layout, uint64_t& shortfall)
{
    shortfall = 0;
    if (!ifd)
        return XP_E_TAG_MISSING;
    if (xpGetShortOrLongTag(ifd, kImageWidth, layout.width, false) != XP_OK ||
        xpGetShortOrLongTag(ifd, kImageLength, layout.height, false) != XP_OK)
        return XP_E_TAG_MISSING;
    // The height is a divisor further down, and with no RowsPerStrip tag it is also the strip
    // height, so zero has to be ruled out here.
    if (layout.width == 0 || layout.height == 0)
        return XP_E_NOT_THIS_FORMAT;
    // Pixmap sizes and row numbers are int32_t, so larger values would turn negative in the casts
    // of ReadImage.
    if (layout.width > INT32_MAX || layout.height > INT32_MAX)
        return XP_E_INVALID_ARG;

    uint16_t bits = 0;
    if (xpGetShortTag(ifd, kBitsPerSample, bits, false) != XP_OK)
        return XP_E_TAG_MISSING;
    if (bits != 8 && bits != 16)
        return XP_E_LAYOUT_UNSUPPORTED;
    layout.bitsPerSample = bits;

    // A missing tag means 1, samples interleaved pixel by pixel. Separate colour planes are
    // refused because the row converters step through whole pixels.
    uint32_t planar = 1;
    if (ifd->HasTag(kPlanarConfiguration) &&
        (xpGetShortOrLongTag(ifd, kPlanarConfiguration, planar, false) != XP_OK || planar != 1))
        return XP_E_LAYOUT_UNSUPPORTED;

    uint32_t compression = 0;
    if (xpGetShortOrLongTag(ifd, XP_TIFF_TAG_COMPRESSION, compression, false) != XP_OK)
        return XP_E_TAG_MISSING;
    // 1 means uncompressed. Strip bytes go to the converters as they are, and the size checks
    // below hold for raw rows only.
    if (compression != 1)
        return XP_E_LAYOUT_UNSUPPORTED;

    if (xpGetShortOrLongTag(ifd, kSamplesPerPixel, layout.samplesPerPixel, false) != XP_OK)
        return XP_E_TAG_MISSING;
    if (layout.samplesPerPixel != 1 && layout.samplesPerPixel != 3 && layout.samplesPerPixel != 4)
        return XP_E_LAYOUT_UNSUPPORTED;

    uint32_t photometric = 0;
    if (xpGetShortOrLongTag(ifd, kPhotometric, photometric, false) != XP_OK)
        return XP_E_TAG_MISSING;
    // The photometric value and the sample count must agree, since the converter derives its step
    // per pixel from the kind alone. 0 and 1 are gray with white or black at zero, 2 is RGB and 5
    // is CMYK; gray with an extra sample, for example, falls through to the refusal.
    if ((photometric == 0 || photometric == 1) && layout.samplesPerPixel == 1) {
        layout.kind = InputKind::Gray;
        layout.invert = photometric == 0;
    } else if (photometric == 2 && layout.samplesPerPixel == 3) {
        layout.kind = InputKind::Rgb;
    } else if (photometric == 5 && layout.samplesPerPixel == 4) {
        layout.kind = InputKind::Cmyk;
    } else {
        return XP_E_LAYOUT_UNSUPPORTED;
    }

    layout.rowsPerStrip = layout.height;
    if (ifd->HasTag(kRowsPerStrip)) {
        uint32_t rows = 0;
        if (xpGetShortOrLongTag(ifd, kRowsPerStrip, rows, false) != XP_OK)
            return XP_E_LAYOUT_UNSUPPORTED;
        if (rows == 0)
            return XP_E_NOT_THIS_FORMAT;
        // Files may give a huge value to say that everything is in one strip. Cut to the height,
        // it yields exactly one strip below.
        layout.rowsPerStrip = std::min(rows, layout.height);
    }
    // Rounded up, so that a partly filled last strip counts: 100 rows at 30 per strip give (100 +
    // 29) / 30 = 4 strips, the last with 10 rows. The sum is made in 64 bits, where it cannot
    // wrap.
    const uint64_t strips = (uint64_t(layout.height) + layout.rowsPerStrip - 1) / layout.rowsPerStrip;

    layout.offsets.clear();
    layout.counts.clear();
    if (xpGetShortOrLongArray(ifd, kStripOffsets, layout.offsets, false) != XP_OK ||
        xpGetShortOrLongArray(ifd, kStripByteCounts, layout.counts, false) != XP_OK)
        return XP_E_TAG_MISSING;
    // Both arrays are indexed by strip number from here on, so each needs exactly one entry per
    // strip.
    if (layout.offsets.size() != strips || layout.counts.size() != strips)
        return XP_E_NOT_THIS_FORMAT;

    // A strip must hold every row it stands for; the rows are never left
    // undefined. (A strip's count is 32 bits: a longer row fits in none.)
    layout.rowBytes = uint64_t(layout.width) * layout.samplesPerPixel * (layout.bitsPerSample / 8);
    for (uint64_t s = 0; s < strips; ++s) {
        // Full strips have rowsPerStrip rows and the last one has what is left: with 100 rows at
        // 30 per strip, strip 3 gets min(30, 100 - 90) = 10.
        const uint64_t rows = std::min<uint64_t>(layout.rowsPerStrip, layout.height - s * layout.rowsPerStrip);
        // The row size is bounded first, which keeps the product in 64 bits: fewer than 2^31 rows
        // times less than 2^32 bytes.
        if (layout.rowBytes > UINT32_MAX || layout.counts[s] < rows * layout.rowBytes)
            return XP_E_NOT_THIS_FORMAT;
    }
    // Runs after the count check, so a shortfall is reported only for strips whose counts are
    // large enough. It belongs to the first strip that ends too late: offset 1000 plus count 600
    // with 1500 bytes available gives 100. A later strip may reach further, which is why ReadImage
    // checks again after a repair.
    for (uint64_t s = 0; s < strips; ++s) {
        const uint64_t end = uint64_t(layout.offsets[s]) + layout.counts[s];
        if (end > available) {
            shortfall = end - available;
            return XP_E_FILE_DATA;
        }
    }
    // Strips that share their bytes cannot make a small file stand for a
    // large picture: the file must hold the bytes of every row.
    if (layout.rowBytes > available / layout.height)
        return XP_E_NOT_THIS_FORMAT;
    return XP_OK;
}

// The bytes of the stream from the TIFF header on; 0 when its size is
// unknown.
uint64_t availableBytes(XpAbstractFile& stream, int64_t base)
{
    const int64_t size = stream.GetSize();
    // Strip offsets count from the header, so bytes in front of it do not help. With the answer 0,
    // checkLayout finds the first strip past the end and reports a shortfall.
    return size > base ? uint64_t(size - base) : 0;
}

// --- Row converters -------------------------------------------------------------
//
// Each stored pixel becomes 16-bit red, green and blue first (gray 8-bit
// v x 257, CMYK max(0, 65535 - C - K) on the 16-bit scale); an 8-bit output
// takes the high bytes.

struct Rgb16 {
    // 32 bits wide so that sums of two 16-bit samples, up to 131070, do not wrap in the CMYK
    // conversion.
    uint32_t red, green, blue;
};

template <bool Sixteen>
inline uint32_t sample(const uint8_t* p, bool bigEndian)
{
    // The two bytes are joined by hand, so the result depends neither on this machine's byte order
    // nor on the alignment of p.
    if constexpr (Sixteen)
        return bigEndian ? uint32_t(p[0]) << 8 | p[1] : uint32_t(p[1]) << 8 | p[0];
    else
        return uint32_t(*p) * 257;
}

template <InputKind Kind, bool Sixteen>
inline Rgb16 readPixel(const uint8_t* p, bool bigEndian, bool invert)
{
    constexpr uint32_t step = Sixteen ? 2 : 1;
    if constexpr (Kind == InputKind::Gray) {
        uint32_t v = sample<Sixteen>(p, bigEndian);
        // Inverted after widening, so one formula serves both depths: a stored 0 becomes 65535,
        // which is white.
        if (invert)
            v = 65535 - v;
        return {v, v, v};
    } else if constexpr (Kind == InputKind::Rgb) {
        return {sample<Sixteen>(p, bigEndian), sample<Sixteen>(p + step, bigEndian),
                sample<Sixteen>(p + 2 * step, bigEndian)};
    } else {
        const uint32_t k = sample<Sixteen>(p + 3 * step, bigEndian);
        // The sum is tested before the subtraction because unsigned values would wrap below zero.
        // C = 10000 with K = 20000 gives 35535; C = 40000 with K = 30000 exceeds the scale and
        // gives 0.
        const auto ink = [k](uint32_t c) { return c + k >= 65535 ? 0u : 65535 - c - k; };
        return {ink(sample<Sixteen>(p, bigEndian)), ink(sample<Sixteen>(p + step, bigEndian)),
                ink(sample<Sixteen>(p + 2 * step, bigEndian))};
    }
}

template <class Pixel>
inline void storePixel(Pixel& out, const Rgb16& c)
{
    // The depth is decided at compile time from the pixel's sample type. The 8-bit branch takes
    // the high byte without rounding, so 0x80FF becomes 0x80.
    if constexpr (sizeof(typename Pixel::Sample) == 2) {
        out.red = uint16_t(c.red);
        out.green = uint16_t(c.green);
        out.blue = uint16_t(c.blue);
    } else {
        out.red = uint8_t(c.red >> 8);
        out.green = uint8_t(c.green >> 8);
        out.blue = uint8_t(c.blue >> 8);
    }
    // The requires test lets the same function compile for pixel types that have no alpha member;
    // those that have one become opaque, as the input carries no alpha.
    if constexpr (requires { out.alpha; })
        out.alpha = 255;
}

template <class Pixel>
using RowConverter = void (*)(const uint8_t* in, Pixel* out, uint32_t width, bool bigEndian, bool invert);

// Kind and depth are template arguments, so the loop does not test them for each pixel. The input
// must hold width x stride bytes, which is the layout's rowBytes for the same kind and depth.
template <class Pixel, InputKind Kind, bool Sixteen>
void convertRow(const uint8_t* in, Pixel* out, uint32_t width, bool bigEndian, bool invert)
{
    constexpr uint32_t channels = Kind == InputKind::Gray ? 1 : Kind == InputKind::Rgb ? 3 : 4;
    constexpr uint32_t stride = channels * (Sixteen ? 2 : 1);
    for (uint32_t x = 0; x < width; ++x, in += stride)
        storePixel(out[x], readPixel<Kind, Sixteen>(in, bigEndian, invert));
}

// Called once per image; the function it answers is then used for all rows. CMYK is the default
// case, so that every path returns a converter.
template <class Pixel>
RowConverter<Pixel> rowConverter(InputKind kind, bool sixteen)
{
    switch (kind) {
    case InputKind::Gray:
        return sixteen ? convertRow<Pixel, InputKind::Gray, true> : convertRow<Pixel, InputKind::Gray, false>;
    case InputKind::Rgb:
        return sixteen ? convertRow<Pixel, InputKind::Rgb, true> : convertRow<Pixel, InputKind::Rgb, false>;
    default:
        return sixteen ? convertRow<Pixel, InputKind::Cmyk, true> : convertRow<Pixel, InputKind::Cmyk, false>;
    }
}

// Reports percent through the callback when it moved by more than 4 since
// the last report. Answers the callback's answer (0 without a report).
int32_t reportProgress(XpImageIoProgressCallback* progress, int32_t percent, int32_t& last)
{
    // Starting from last = 0, slowly rising percentages are reported at 5, 10, 15 and so on; the
    // initial 0 is not reported. The caller keeps last between calls, and it changes only when a
    // report is made.
    if (!progress || std::abs(percent - last) <= 4)
        return 0;
    last = percent;
    return progress->Progress(percent);
}

// --- Header building ------------------------------------------------------------

void removeTag(XpTiffTagIFD& ifd, uint16_t tag)
{
    for (uint32_t i = 0; i < ifd.TagCount(); ++i) {
        // Stops at the first match: removing an entry changes the list this loop is walking. A tag
        // that is not there is no error.
        if (ifd.TagAt(i)->GetTag() == tag) {
            ifd.RemoveTagAt(i);
            return;
        }
    }
}

void removeTags(XpTiffTagIFD& ifd, std::initializer_list<uint16_t> tags)
{
    for (uint16_t tag : tags)
        removeTag(ifd, tag);
}

// Orders an IFD and everything below it, so that the sub-IFD counts are
// final before sizes are taken.
void sortTree(XpTiffTagIFD& ifd)
{
    ifd.Sort();
    for (uint32_t i = 0; i < ifd.TagCount(); ++i) {
        const XpTiffTagDataBase* tag = ifd.TagAt(i);
        if (!tag->IsSubIfd())
            continue;
        // The IsSubIfd test above is what justifies this cast. Each nested IFD is sorted in turn,
        // down to the deepest level.
        const auto& nested = static_cast<const XpTiffTagDataIFD&>(*tag);
        for (uint32_t k = 0; k < nested.IfdCount(); ++k)
            sortTree(*nested.IfdAt(k));
    }
}

// The first IFD below a sub-IFD tag of the IFD, made (with the tag) when
// missing or when the tag is not a sub-IFD tag. Null when memory runs out.
XpTiffTagIFD* nestedIfd(XpTiffTagIFD& ifd, uint16_t tag)
{
    if (XpTiffTagIFD* existing = ifd.GetSubIfd(tag, 0))
        return existing;
    auto* value = new (std::nothrow) XpTiffTagDataIFD(tag);
    auto* nested = new (std::nothrow) XpTiffTagIFD;
    // Once AddIfd has been called, nested is left to the value, whatever the answer was. It is
    // deleted here only when there is no value that could have taken it; deleting a null pointer
    // does nothing.
    if (!value || !nested || !value->AddIfd(nested)) {
        delete value;
        if (!value)
            delete nested;
        return nullptr;
    }
    // From this call on the value belongs to the IFD and is not deleted here, even on failure. The
    // result is looked up again, so the caller gets the IFD that is really in the tree.
    if (ifd.SetTag(value) < 0)
        return nullptr;
    return ifd.GetSubIfd(tag, 0);
}

// Collects the failures of the many setters: the first one counts.
class TagSetter {
public:
    // Keeps a reference, so the IFD must outlive the setter. Later calls still run after a
    // failure; the caller makes a whole batch and asks Result() once.
    explicit TagSetter(XpTiffTagIFD& ifd) : m_ifd(ifd) {}

    void Short(uint16_t tag, uint16_t value) { Check(m_ifd.SetShort(tag, value)); }
    void Long(uint16_t tag, uint32_t value) { Check(m_ifd.SetLong(tag, value)); }
    void Ascii(uint16_t tag, const char* text) { Check(m_ifd.SetAscii(tag, text)); }
    void Undefined(uint16_t tag, const void* bytes, uint32_t size) { Check(m_ifd.SetUndefined(tag, bytes, size)); }
    void Rational(uint16_t tag, uint32_t numerator, uint32_t denominator)
    {
        Check(m_ifd.SetRational(tag, numerator, denominator));
    }
    void Shorts(uint16_t tag, std::initializer_list<uint16_t> values)
    {
        auto* value = new (std::nothrow) XpTiffTagData<XpTiffTagTypeShort>(tag, uint32_t(values.size()));
        // Elements are filled only after a successful allocation. A value without storage still
        // goes to Set, which deletes it and notes the failure.
        if (value && value->IsAllocated())
            std::copy(values.begin(), values.end(), value->Elements());
        Set(value);
    }
    void Rationals(uint16_t tag, const XpTiffRational* begin, const XpTiffRational* end)
    {
        auto* value = new (std::nothrow) XpTiffTagData<XpTiffTagTypeRational>(tag, uint32_t(end - begin));
        if (value && value->IsAllocated())
            std::copy(begin, end, value->Elements());
        Set(value);
    }
    // The colour space's WhitePoint and PrimaryChromaticities; none for sRGB
    // or another space.
    void Chromaticities(int32_t colorSpace)
    {
        XpChromaticityTags tags;
        if (!xpColorSpaceChromaticityTags(colorSpace, tags))
            return;
        Rationals(kWhitePoint, std::begin(tags.white), std::end(tags.white));
        Rationals(kPrimaryChromaticities, std::begin(tags.primaries), std::end(tags.primaries));
    }
    // count LONGs, each `first` + i x step.
    void Longs(uint16_t tag, uint32_t count, uint32_t first, uint32_t step, uint32_t last)
    {
        // The last element is written separately and overrides the series, since the last strip is
        // usually shorter. Count 4, first 6000, step 0 and last 1500 give 6000, 6000, 6000, 1500;
        // with count 1 only last remains. For count 0 the guard keeps count - 1 from wrapping.
        auto* value = new (std::nothrow) XpTiffTagData<XpTiffTagTypeLong>(tag, count);
        if (value && value->IsAllocated()) {
            for (uint32_t i = 0; i < count; ++i)
                (*value)[i] = first + i * step;
            if (count > 0)
                (*value)[count - 1] = last;
        }
        Set(value);
    }
    // A kept text stored again through the system's narrow encoding, else
    // the default.
    void KeptAscii(uint16_t tag, const char* otherwise)
    {
        // Only a tag of ASCII type counts as kept; one stored with another type is replaced by the
        // default. The temporaries in the call live until Ascii has returned, so the pointer stays
        // valid for it.
        if (m_ifd.FindTagOf<XpTiffTagTypeAscii>(tag))
            Ascii(tag, m_ifd.FindAsciiWide(tag).ToNarrow().GetString());
        else
            Ascii(tag, otherwise);
    }

    XpResult Result() const { return m_result; }

private:
    // Takes ownership of the value: an incomplete one is deleted here, any other passes to the
    // IFD.
    void Set(XpTiffTagDataBase* value)
    {
        if (!value || !value->IsAllocated()) {
            delete value;
            m_result = m_result ? m_result : XP_E_OUT_OF_MEMORY;
            return;
        }
        Check(m_ifd.SetTag(value));
    }
    void Check(int32_t answer)
    {
        // Setters signal failure with a negative answer, and each failure is reported as lack of
        // memory. Later ones do not replace the first.
        if (answer < 0 && m_result == XP_OK)
            m_result = XP_E_OUT_OF_MEMORY;
    }

    XpTiffTagIFD& m_ifd;
    XpResult m_result = XP_OK;
};

// The bytes of an ICC profile stream: a memory stream's block as it is, any
// other stream read whole from its start. False when it cannot be read
// whole.
bool profileBytes(XpAbstractFile& profile, std::vector<uint8_t>& bytes)
{
    const int64_t size = profile.GetSize();
    // The profile's size becomes the 32-bit count of its tag, so anything larger cannot be stored.
    // An empty or unknown size is refused as well.
    if (size <= 0 || uint64_t(size) > UINT32_MAX)
        return false;
    bytes.resize(size_t(size));
    uint64_t read = 0;
    // A read that succeeds but delivers fewer bytes counts as a failure. The seek makes the result
    // independent of where the caller left the stream.
    return profile.Seek(0, XP_SEEK_BEGIN) == XP_OK && profile.Read(bytes.data(), bytes.size(), &read) == XP_OK &&
           read == bytes.size();
}

} // namespace

// --- Strip layout ---------------------------------------------------------------

bool xpTiffStripLayout(int32_t width, int32_t height, int32_t bitsPerSample, XpTiffStripLayout& layout)
{
    if (width < 1 || height < 1 || (bitsPerSample != 8 && bitsPerSample != 16))
        return false;
    // Three samples per pixel, because the writer stores RGB only. This must match the packed rows
    // that Write sends out.
    layout.rowBytes = uint64_t(width) * 3 * uint64_t(bitsPerSample / 8);
    if (layout.rowBytes > UINT32_MAX)
        return false;
    // As many whole rows as fit into XP_TIFF_STRIP_BYTES. For a row larger than that the quotient
    // is 0, and the minimum of 1 gives each row its own strip.
    layout.rowsPerStrip = uint32_t(std::max<uint64_t>(1, XP_TIFF_STRIP_BYTES / layout.rowBytes));
    layout.stripBytes = layout.rowBytes * layout.rowsPerStrip;
    layout.stripCount = uint32_t((uint64_t(height) + layout.rowsPerStrip - 1) / layout.rowsPerStrip);
    // With 30 rows per strip, a height of 100 leaves 10 rows for the fourth strip, while a height
    // of 90 leaves none and the third strip is full. A picture of 10 rows has one strip, whose
    // size is lastStripBytes and not stripBytes.
    const uint32_t rest = uint32_t(height) % layout.rowsPerStrip;
    layout.lastStripBytes = rest ? rest * layout.rowBytes : layout.stripBytes;
    return true;
}

// --- Construction ---------------------------------------------------------------

XpImageIoTiff::XpImageIoTiff() = default;

// The bit depth must be that of the pixmap later passed to WriteImage, and the software name must
// not be empty; Write refuses the job otherwise.
XpImageIoTiff::XpImageIoTiff(bool adobeRgb, int32_t bitsPerSample, const XpString& softwareName)
    : m_adobeRgb(adobeRgb), m_bitsPerSample(bitsPerSample), m_softwareName(softwareName)
{
}

XpImageIoTiff::~XpImageIoTiff() = default;

// --- Format -----------------------------------------------------------------------

XpResult XpImageIoTiff::CheckSignature(XpAbstractFile& stream, int64_t offset)
{
    return xpCheckTiffByteOrderMark(stream, offset);
}

XpResult XpImageIoTiff::GetStoredSize(XpAbstractFile& stream, int64_t offset, XpSize& size, bool ignoreOrientation)
{
    // A code-returning operation: the last result stays as it was.
    const XpResult kept = GetLastError();
    XpSharedPtr<XpTiffTagManager> tags = ReadTagManagerFromStream(stream, offset);
    // ReadTagManagerFromStream may have set the last error, so the value saved before it is put
    // back whether or not tags were found.
    SetLastError(kept);
    if (!tags)
        return XP_E_NOT_THIS_FORMAT;
    const XpTiffTagIFD* ifd0 = tags->IfdAt(0);
    if (!ifd0)
        return XP_E_TAG_MISSING;
    uint32_t width = 0;
    uint32_t height = 0;
    if (xpGetShortOrLongTag(ifd0, kImageWidth, width, false) != XP_OK ||
        xpGetShortOrLongTag(ifd0, kImageLength, height, false) != XP_OK)
        return XP_E_TAG_MISSING;
    if (width > INT32_MAX || height > INT32_MAX)
        return XP_E_INVALID_ARG;
    size = XpSize(int32_t(width), int32_t(height));
    uint16_t orientation = 1;
    xpGetShortTag(ifd0, XP_TIFF_TAG_ORIENTATION, orientation, true);
    // Orientations 5 to 8 include a quarter turn, so the displayed picture has its sides
    // exchanged: 4000 x 3000 stored with orientation 6 is answered as 3000 x 4000.
    if (!ignoreOrientation && orientation >= 5 && orientation <= 8)
        std::swap(size.x, size.y);
    return XP_OK;
}

void XpImageIoTiff::TakeScratchState(const XpTiffTagManager& tags)
{
    const XpTiffTagIFD* ifd0 = tags.IfdAt(0);
    // Starts from 0 for each file, so that the orientation of an earlier read does not carry over.
    m_orientation = 0;
    xpGetShortTag(ifd0, XP_TIFF_TAG_ORIENTATION, m_orientation, true);
    m_adobeFlag = tags.IsAdobeRgbMarked();
}

// --- Reading ------------------------------------------------------------------------

XpResult XpImageIoTiff::ValidateLayout(const XpTiffTagIFD* ifd, uint64_t availableBytes)
{
    // The layout itself is thrown away; what remains is the result code and m_shortfall. The strip
    // arrays can run out of memory, which becomes a code here instead of an exception.
    try {
        Layout layout;
        return checkLayout(ifd, availableBytes, layout, m_shortfall);
    } catch (const std::bad_alloc&) {
        return XP_E_OUT_OF_MEMORY;
    }
}

// Reads the picture whose TIFF header lies at the stream's current position. The order matters:
// tags, layout check, optional repair, allocation, pixels. Nothing is allocated for the picture
// until its claimed size is backed by the file's bytes, and a failure at any point answers null,
// not a partly filled pixmap.
template <class Pixmap>
std::unique_ptr<Pixmap> XpImageIoTiff::ReadImage(XpAbstractFile& stream, XpImageIoProgressCallback* progress,
                                                 const XpAskRepairCallback& askRepair,
                                                 const XpRepairedCallback& repaired,
                                                 XpSharedPtr<XpTiffTagManager>* tagsOut)
{
    try {
        const int64_t base = stream.Tell();
        if (base < 0) {
            SetLastError(XP_E_FILE_STATE);
            return nullptr;
        }
        XpSharedPtr<XpTiffTagManager> tags = ReadTagManagerFromStream(stream, base);
        if (!tags)
            return nullptr;
        const XpTiffTagIFD* ifd0 = tags->IfdAt(0);
        if (!ifd0) {
            SetLastError(XP_E_TAG_MISSING);
            return nullptr;
        }
        // Done before the layout check, so orientation, flag and tagsOut are filled even when the
        // picture itself is then refused.
        TakeScratchState(*tags);
        if (tagsOut)
            *tagsOut = tags;

        Layout layout;
        XpResult result = checkLayout(ifd0, availableBytes(stream, base), layout, m_shortfall);
        // A repair appends to a file by its path, so it is possible for an XpFile only; for
        // another kind of stream the cast gives null.
        auto* file = dynamic_cast<XpFile*>(&stream);
        // A repair needs a small shortfall, both callbacks and the user's consent. Any other
        // layout error leaves the shortfall at 0 and goes straight to the failure below.
        if (result != XP_OK && m_shortfall > 0 && m_shortfall <= XP_TIFF_MAX_REPAIR_SHORTFALL && askRepair &&
            repaired && file) {
            const XpString path = file->GetFilePath();
            if (askRepair(path)) {
                xpAppendFillBytes(path, m_shortfall);
                // The file's size is asked again, and this second check alone decides whether the
                // repair worked. The repaired callback is told only when the picture can now be
                // read.
                result = checkLayout(ifd0, availableBytes(stream, base), layout, m_shortfall);
                if (result == XP_OK)
                    repaired(path);
            }
        }
        if (result != XP_OK) {
            SetLastError(result);
            return nullptr;
        }

        auto pixmap = std::make_unique<Pixmap>();
        if (XpResult r = pixmap->Allocate(int32_t(layout.width), int32_t(layout.height))) {
            SetLastError(r);
            return nullptr;
        }
        std::unique_ptr<uint8_t[]> row(new (std::nothrow) uint8_t[layout.rowBytes]);
        if (!row) {
            SetLastError(XP_E_OUT_OF_MEMORY);
            return nullptr;
        }

        const bool bigEndian = tags->IsBigEndian();
        const auto convert = rowConverter<typename Pixmap::Pixel>(layout.kind, layout.bitsPerSample == 16);
        int32_t lastPercent = 0;
        for (size_t s = 0; s < layout.offsets.size(); ++s) {
            const uint64_t firstRow = uint64_t(s) * layout.rowsPerStrip;
            const uint64_t rows = std::min<uint64_t>(layout.rowsPerStrip, layout.height - firstRow);
            // Each strip is sought on its own, since strips may lie anywhere in the file and in
            // any order. Within a strip the rows follow each other, so the reads below need no
            // further seek.
            if (XpResult r = stream.Seek(base + int64_t(layout.offsets[s]), XP_SEEK_BEGIN)) {
                SetLastError(r);
                return nullptr;
            }
            for (uint64_t i = 0; i < rows; ++i) {
                uint64_t read = 0;
                if (stream.Read(row.get(), layout.rowBytes, &read) != XP_OK || read != layout.rowBytes) {
                    SetLastError(XP_E_FILE_DATA);
                    return nullptr;
                }
                const int32_t y = int32_t(firstRow + i);
                convert(row.get(), pixmap->GetPixelRow(y), layout.width, bigEndian, layout.invert);
                // Multiplied in 64 bits, as row x 100 can exceed 32 bits in very tall pictures.
                // The callback's answer is not used here; a non-zero answer stops a write, not a
                // read.
                reportProgress(progress, int32_t(int64_t(y) * 100 / layout.height), lastPercent);
            }
        }
        SetLastError(XP_OK);
        return pixmap;
    } catch (const std::bad_alloc&) {
        SetLastError(XP_E_OUT_OF_MEMORY);
        return nullptr;
    }
}

std::unique_ptr<XpPixmapBgra> XpImageIoTiff::ReadImageBgra(XpAbstractFile& stream,
                                                           XpImageIoProgressCallback* progress,
                                                           const XpAskRepairCallback& askRepair,
                                                           const XpRepairedCallback& repaired)
{
    return ReadImage<XpPixmapBgra>(stream, progress, askRepair, repaired);
}

std::unique_ptr<XpPixmapRgb16> XpImageIoTiff::ReadImageRgb16(XpAbstractFile& stream,
                                                             XpImageIoProgressCallback* progress,
                                                             const XpAskRepairCallback& askRepair,
                                                             const XpRepairedCallback& repaired)
{
    return ReadImage<XpPixmapRgb16>(stream, progress, askRepair, repaired);
}

std::unique_ptr<XpPixmapRgb16> XpImageIoTiff::ReadImageRgb16At(XpAbstractFile& stream, int64_t offset,
                                                               XpImageIoProgressCallback* progress,
                                                               const XpAskRepairCallback& askRepair,
                                                               const XpRepairedCallback& repaired)
{
    // ReadImage takes the current position as that of the TIFF header, so the stream must be moved
    // there first.
    if (XpResult r = stream.Seek(offset, XP_SEEK_BEGIN)) {
        SetLastError(r);
        return nullptr;
    }
    return ReadImageRgb16(stream, progress, askRepair, repaired);
}

std::unique_ptr<XpPixmapBgra> XpImageIoTiff::ReadImageScaled(const XpString& path, int32_t width, int32_t height,
                                                             XpImageIoProgressCallback*, bool convertColors,
                                                             bool applyOrientation)
{
    if (width < 1 || height < 1) {
        SetLastError(XP_E_INVALID_ARG);
        return nullptr;
    }
    XpSharedPtr<XpTiffTagManager> tags;
    std::unique_ptr<XpPixmapBgra> pixmap;
    {
        XpFile file;
        if (XpResult r = file.OpenPath(path, XP_FILE_READ, XP_SHARE_READ)) {
            SetLastError(r);
            return nullptr;
        }
        // The tags come with the image, for the orientation and for the
        // colour conversion alike.
        pixmap = ReadImage<XpPixmapBgra>(file, nullptr, nullptr, nullptr, &tags);
    }
    if (!pixmap)
        return nullptr;

    int32_t fittedWidth = 0;
    int32_t fittedHeight = 0;
    xpFitSize(pixmap->GetWidth(), pixmap->GetHeight(), width, height, fittedWidth, fittedHeight);
    // Very flat pictures can fit to less than one pixel: 10000 x 10 into 100 x 100 would be 0.1
    // rows high. The minimum of 1 keeps the target size valid.
    if (XpResult r = xpResizePixmap(*pixmap, std::max(fittedWidth, 1), std::max(fittedHeight, 1))) {
        SetLastError(r);
        return nullptr;
    }
    // ReadImage answers null for a file without a first IFD, so IfdAt(0) needs no check here.
    // Turning comes after scaling, which means that the requested width and height apply to the
    // picture as stored.
    if (applyOrientation)
        pixmap = ApplyOrientation(std::move(pixmap), tags->IfdAt(0)->FindShort(XP_TIFF_TAG_ORIENTATION));
    if (convertColors && pixmap)
        ConvertReadColorsToSrgb(*tags, *pixmap);
    return pixmap;
}

std::unique_ptr<XpPixmapBgra> XpImageIoTiff::ReadThumbnailFromStream(XpAbstractFile& stream, int64_t offset)
{
    // Cleared at once, so that a failure to read the tags does not leave the values of an earlier
    // file behind.
    m_orientation = 0;
    m_adobeFlag = false;
    XpSharedPtr<XpTiffTagManager> tags = ReadTagManagerFromStream(stream, offset);
    if (!tags)
        return nullptr;
    uint32_t position = 0;
    if (xpGetLongTag(tags->IfdAt(1), XP_TIFF_TAG_JPEG_INTERCHANGE_FORMAT, position, false) != XP_OK) {
        SetLastError(XP_E_TAG_MISSING);
        return nullptr;
    }
    if (XpResult r = stream.Seek(offset + int64_t(position), XP_SEEK_BEGIN)) {
        SetLastError(r);
        return nullptr;
    }
    // The position found in the second IFD must hold a complete TIFF of its own, as it goes
    // through the ordinary reader with its own header, tags and layout check.
    std::unique_ptr<XpPixmapBgra> pixmap = ReadImageBgra(stream, nullptr);
    if (!pixmap)
        return nullptr;
    // The nested read has just overwritten orientation and flag with the thumbnail's own. They are
    // taken again from the outer file, whose tags decide how the thumbnail is turned and
    // converted.
    TakeScratchState(*tags);
    ConvertReadColorsToSrgb(*tags, *pixmap);
    return ApplyOrientation(std::move(pixmap), m_orientation);
}

// --- Writing ------------------------------------------------------------------------

XpResult XpImageIoTiff::WriteImage(const XpPixmapRgb8& pixmap, const XpSharedPtr<XpTiffTagManager>& sourceTags,
                                   XpAbstractFile& output, XpImageIoProgressCallback* progress, const XpRect& crop,
                                   int32_t rotation, XpAbstractFile* iccProfile)
{
    return Write(pixmap, sourceTags, output, progress, crop, rotation, iccProfile);
}

XpResult XpImageIoTiff::WriteImage(const XpPixmapRgb16& pixmap, const XpSharedPtr<XpTiffTagManager>& sourceTags,
                                   XpAbstractFile& output, XpImageIoProgressCallback* progress, const XpRect& crop,
                                   int32_t rotation, XpAbstractFile* iccProfile)
{
    return Write(pixmap, sourceTags, output, progress, crop, rotation, iccProfile);
}

// Checks the arguments, builds the whole header in memory and only then touches the output, so a
// header that cannot be built leaves the output unwritten. The pixel rows must follow the header
// directly, because its strip offsets are computed that way.
template <class Pixmap>
XpResult XpImageIoTiff::Write(const Pixmap& pixmap, const XpSharedPtr<XpTiffTagManager>& sourceTags,
                              XpAbstractFile& output, XpImageIoProgressCallback* progress, const XpRect& crop,
                              int32_t rotation, XpAbstractFile* iccProfile)
{
    constexpr int32_t bits = int32_t(8 * sizeof(typename Pixmap::Sample));
    if (bits != m_bitsPerSample)
        return XP_E_INVALID_ARG;
    XpRect rect = crop;
    // A default-constructed rectangle stands for the whole picture. Any other crop must lie fully
    // inside the pixmap; it is refused, not clipped.
    if (rect == XpRect())
        rect = XpRect(0, 0, pixmap.GetWidth(), pixmap.GetHeight());
    if (rect.IsEmpty() || rect.left < 0 || rect.top < 0 || rect.right > pixmap.GetWidth() ||
        rect.bottom > pixmap.GetHeight())
        return XP_E_INVALID_ARG;
    if (m_softwareName.IsEmpty())
        return XP_E_NO_SOFTWARE_NAME;

    try {
        std::unique_ptr<XpTiffTagManager> tags;
        if (sourceTags) {
            // BuildHeader removes and replaces many tags, so it works on a copy and the caller's
            // tags stay as they are.
            tags.reset(sourceTags->Clone());
        } else {
            tags.reset(new (std::nothrow) XpTiffTagManager);
            if (tags)
                tags->Create();
        }
        if (!tags)
            return XP_E_OUT_OF_MEMORY;
        // Must agree with the pixel samples, which are written as they lie in memory whatever the
        // source file's order was.
        tags->SetByteOrder(XP_ORDER_LITTLE_ENDIAN);

        // A profile that cannot be read whole is an error: the file is not
        // written with a stale or partial colour description.
        std::vector<uint8_t> profile;
        // A profile stream of size 0 counts as no profile; the bytes stay empty and no profile tag
        // is written.
        if (iccProfile && iccProfile->GetSize() != 0 && !profileBytes(*iccProfile, profile))
            return XP_E_ICC_ELEMENT_TYPE;
        XpMemoryFile header;
        if (XpResult r = BuildHeader(header, rect.Width(), rect.Height(), bits, xpWrittenColorSpace(m_adobeRgb, profile),
                                     *tags, rotation, profile))
            return r;
        if (XpResult r = output.Write(header.GetBuffer(), uint64_t(header.GetSize()), nullptr))
            return r;

        // Packed RGB rows in this machine's (little-endian) order are the
        // stored rows already.
        const uint64_t rowBytes = uint64_t(rect.Width()) * sizeof(typename Pixmap::Pixel);
        int32_t lastPercent = 0;
        for (int32_t y = rect.top; y < rect.bottom; ++y) {
            const auto* row = reinterpret_cast<const uint8_t*>(pixmap.GetPixelRow(y) + rect.left);
            if (XpResult r = output.Write(row, rowBytes, nullptr))
                return r;
            const int32_t percent = int32_t(int64_t(y - rect.top) * 100 / rect.Height());
            // A non-zero answer cancels the write. The header and the rows sent so far stay in the
            // output, so the caller has to discard them.
            if (reportProgress(progress, percent, lastPercent) != 0)
                return XP_E_IMAGE_CANCELLED;
        }
        return output.Flush();
    } catch (const std::bad_alloc&) {
        return XP_E_OUT_OF_MEMORY;
    }
}

// Edits the tags in place and stores them into the header. Strip offsets depend on the size of the
// structure that contains them, so they go in as zeros, the finished structure is measured, and
// the real values are filled in without changing its size.
XpResult XpImageIoTiff::BuildHeader(XpMemoryFile& header, int32_t width, int32_t height, int32_t bitsPerSample,
                                    int32_t colorSpace, XpTiffTagManager& tags, int32_t rotation,
                                    const std::vector<uint8_t>& profile)
{
    const bool sRgb = colorSpace == XP_COLOR_SPACE_SRGB;
    XpTiffStripLayout strips;
    if (!xpTiffStripLayout(width, height, bitsPerSample, strips))
        return XP_E_INVALID_ARG;

    // IFD0 alone.
    if (!tags.Root() && (!tags.Create() || !tags.Root()))
        return XP_E_OUT_OF_MEMORY;
    XpTiffTagDataIFD& chain = *tags.Root();
    // Later IFDs are removed from the end, which leaves the indexes of the remaining ones
    // unchanged.
    while (chain.IfdCount() > 1)
        chain.RemoveIfd(chain.IfdCount() - 1);
    if (chain.IfdCount() == 0 && !chain.AddIfd(new (std::nothrow) XpTiffTagIFD))
        return XP_E_OUT_OF_MEMORY;
    XpTiffTagIFD& ifd0 = *chain.IfdAt(0);

    // What the source says about its own image data and previews does not
    // describe this file: tiles, predictors, extra samples and sample
    // formats would make readers misread the strips, and a colour
    // description of another colour space would mislabel them.
    removeTags(ifd0, {XP_TIFF_TAG_SUB_IFDS, XP_TIFF_TAG_JPEG_INTERCHANGE_FORMAT,
                      XP_TIFF_TAG_JPEG_INTERCHANGE_FORMAT_LENGTH, 529, 531, XP_TIFF_TAG_PRIVATE_DATA});
    removeTags(ifd0, {317, 322, 323, 324, 325, 338, 339, 340, 341});
    // The source's profile never describes this file: the one given, or none.
    removeTags(ifd0, {kInterColorProfile, kWhitePoint, kPrimaryChromaticities});

    TagSetter set(ifd0);
    set.Long(kNewSubfileType, 0);
    set.Long(kImageWidth, uint32_t(width));
    set.Long(kImageLength, uint32_t(height));
    const auto bps = uint16_t(bitsPerSample);
    // One entry per sample, so three equal values for RGB.
    set.Shorts(kBitsPerSample, {bps, bps, bps});
    set.Short(XP_TIFF_TAG_COMPRESSION, 1);
    set.Short(kPhotometric, 2);
    set.KeptAscii(kImageDescription, "                               ");
    set.KeptAscii(kMake, "VIZE");
    const XpStringA software = m_softwareName.ToNarrow();
    set.KeptAscii(kModel, software.GetString());
    // The rows are written unturned; the rotation is recorded in this tag alone and left to the
    // reader to apply.
    set.Short(XP_TIFF_TAG_ORIENTATION, xpOrientationFromRotation(rotation));
    set.Short(kSamplesPerPixel, 3);
    set.Long(kRowsPerStrip, strips.rowsPerStrip);
    // All strips have the same size except possibly the last, hence the step 0 and the separate
    // last value.
    set.Longs(kStripByteCounts, strips.stripCount, uint32_t(strips.stripBytes), 0, uint32_t(strips.lastStripBytes));
    set.Rational(kXResolution, 72, 1);
    set.Rational(kYResolution, 72, 1);
    set.Short(kPlanarConfiguration, 1);
    // 2 means inches, which makes the 72/1 above 72 pixels per inch.
    set.Short(kResolutionUnit, 2);
    set.Ascii(kSoftware, software.GetString());
    // Taken once, so that the file date and any EXIF dates filled in below show the same moment.
    const XpStringA now = xpCurrentExifDateTime();
    set.Ascii(XP_TIFF_TAG_DATE_TIME, now.GetString());
    if (!profile.empty())
        set.Undefined(kInterColorProfile, profile.data(), uint32_t(profile.size()));
    set.Chromaticities(colorSpace);
    if (set.Result())
        return set.Result();

    XpTiffTagIFD* exif = nestedIfd(ifd0, XP_TIFF_TAG_EXIF_IFD);
    if (!exif)
        return XP_E_OUT_OF_MEMORY;
    removeTags(*exif, {37121, 37122, 40962, 40963, XP_TIFF_TAG_INTEROPERABILITY_IFD, 0xA300, 0xA301});
    // An old gamma value would be wrong for other spaces. For Adobe RGB and wide gamut it is set
    // anew below.
    if (colorSpace != XP_COLOR_SPACE_ADOBE_RGB && colorSpace != XP_COLOR_SPACE_WIDE_GAMUT)
        removeTag(*exif, kGamma);
    TagSetter setExif(*exif);
    // The size 4 leaves out the terminating zero: the tag holds exactly four characters.
    setExif.Undefined(kExifVersion, "0221", 4);
    // The source's own capture dates are kept; only missing ones are filled with the time of
    // writing.
    if (!exif->HasTag(XP_TIFF_TAG_DATE_TIME_ORIGINAL))
        setExif.Ascii(XP_TIFF_TAG_DATE_TIME_ORIGINAL, now.GetString());
    if (!exif->HasTag(XP_TIFF_TAG_DATE_TIME_DIGITIZED))
        setExif.Ascii(XP_TIFF_TAG_DATE_TIME_DIGITIZED, now.GetString());
    setExif.Undefined(kFlashpixVersion, "0100", 4);
    setExif.Short(XP_TIFF_TAG_COLOR_SPACE, sRgb ? kColorSpaceSrgb : kColorSpaceUncalibrated);
    if (colorSpace == XP_COLOR_SPACE_ADOBE_RGB || colorSpace == XP_COLOR_SPACE_WIDE_GAMUT)
        setExif.Rational(kGamma, 22, 10);
    // "R03" names Adobe RGB; a file of another space carries no index, and
    // its profile says what it is.
    if (colorSpace == XP_COLOR_SPACE_ADOBE_RGB) {
        // The source's interoperability IFD was removed above, so this one is made empty and holds
        // just the two tags set here.
        XpTiffTagIFD* interop = nestedIfd(*exif, XP_TIFF_TAG_INTEROPERABILITY_IFD);
        if (!interop)
            return XP_E_OUT_OF_MEMORY;
        TagSetter setInterop(*interop);
        setInterop.Ascii(XP_TIFF_TAG_INTEROPERABILITY_INDEX, "R03");
        setInterop.Undefined(kInteroperabilityVersion, "0100", 4);
        if (setInterop.Result())
            return setInterop.Result();
    }
    if (setExif.Result())
        return setExif.Result();

    if (XpTiffTagIFD* makerNote = tags.MakerNoteIfd())
        removeTags(*makerNote, {2, 128, 136, 137, XP_TIFF_TAG_MAKER_SUB_IFD});

    // The strip offsets go in with their final count before the structure is
    // measured, so that the measure includes them.
    set.Longs(kStripOffsets, strips.stripCount, 0, 0, 0);
    if (set.Result())
        return set.Result();
    // TIFF wants the entries of an IFD in ascending tag order. After this point no tag may be
    // added, removed or resized, or the measured start of the pixels would be wrong.
    sortTree(ifd0);
    // The 8 bytes are the TIFF header itself: byte order, magic number and the offset of the first
    // IFD.
    const uint64_t pixelStart = 8 + ifd0.GetStoredSize(true);
    // With pixelStart 1000 and four strips of 6000 bytes, the last with 2000, the end is 1000 +
    // 18000 + 2000 = 21000, and the offsets below become 1000, 7000, 13000 and 19000. The end is
    // checked before the casts, so none of them loses bits.
    const uint64_t end = pixelStart + (strips.stripCount - 1) * strips.stripBytes + strips.lastStripBytes;
    if (end > UINT32_MAX)
        return XP_E_INVALID_ARG;  // beyond the 32-bit offsets of the format
    // Looked up only now, after sorting. It was set as LONG with stripCount elements, so the type
    // matches and the loop stays within it.
    auto* offsets = ifd0.FindTagOf<XpTiffTagTypeLong>(kStripOffsets);
    for (uint32_t i = 0; i < strips.stripCount; ++i)
        (*offsets)[i] = uint32_t(pixelStart + i * strips.stripBytes);

    XpResult result = header.Open(XP_FILE_WRITE, 0);
    if (result == XP_OK)
        tags.Store(header, &result);
    // Closed even when storing failed; the earlier error then takes precedence over that of
    // closing.
    const XpResult closed = header.Close();
    if (result == XP_OK)
        result = closed;
    if (result == XP_OK && uint64_t(header.GetSize()) != pixelStart)
        result = XP_E_IMAGE_DATA;  // the structure must end where the strips begin
    return result;
}
