// Writing JPEG files: the compressor, the rebuilt EXIF block with its
// thumbnail, ICC chunks and the large preview.

#include <algorithm>
#include <iterator>
#include <cstring>
#include <initializer_list>
#include <new>
#include <utility>
#include <vector>

#include "XpJpegLibrary.h"
#include "base/XpMemoryFile.h"
#include "imaging/XpImageIoJpeg.h"

#include "imaging/XpColorSpace.h"
#include "imaging/XpScale.h"
#include "imaging/XpTiffInPlace.h"
#include "imaging/XpTiffTagManager.h"
#include "imaging/XpTiffTagTexts.h"
#include "imaging/XpTiffTags.h"

namespace {

constexpr int32_t kThumbnailWidth = 160;
constexpr int32_t kThumbnailHeight = 120;
constexpr int32_t kThumbnailQuality = 80;
constexpr int32_t kPreviewQuality = 93;
// Widest display size that still gets a large preview.
constexpr int32_t kLargePreviewMaxWidth = 1920;
// Profile bytes per APP2 chunk: the segment's data less the 14-byte header.
constexpr uint32_t kIccChunkBytes = 65519;
constexpr uint8_t kIccSignature[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
constexpr uint8_t kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
// The TIFF header follows SOI, the APP1 marker and length, and "Exif" 00 00.
constexpr int64_t kTiffHeaderPosition = 12;

// Tags of IFD0, IFD1 and the EXIF, interoperability and maker-note IFDs.
enum : uint16_t {
    kNewSubfileType = 254,
    kImageWidth = 256,
    kImageLength = 257,
    kBitsPerSample = 258,
    kPhotometric = 262,
    kImageDescription = 270,
    kMake = 271,
    kModel = 272,
    kStripOffsets = 273,
    kSamplesPerPixel = 277,
    kRowsPerStrip = 278,
    kStripByteCounts = 279,
    kXResolution = 282,
    kYResolution = 283,
    kPlanarConfiguration = 284,
    kResolutionUnit = 296,
    kSoftware = 305,
    kWhitePoint = 318,
    kPrimaryChromaticities = 319,
    kYCbCrCoefficients = 529,
    kYCbCrPositioning = 531,
    kInterColorProfile = 34675,
    kExifVersion = 0x9000,
    kComponentsConfiguration = 37121,
    kFlashpixVersion = 40960,
    kPixelXDimension = 40962,
    kPixelYDimension = 40963,
    kFileSource = 0xA300,
    kSceneType = 0xA301,
    kGamma = 42240,
    kInteroperabilityVersion = 2,
    kMakerDisplaySize = 0xB02C,
};

// Maker notes of this size or more are not carried over: they would crowd
// the EXIF block out of its segment.
constexpr uint32_t kLargestMakerNote = 32768;

// --- Compressing -----------------------------------------------------------------------

struct JpegMarker {
    int code;
    const uint8_t* data;
    uint32_t length;
};

struct EncodeJob {
    const uint8_t* pixels = nullptr;
    ptrdiff_t stride = 0;
    int32_t width = 0;
    int32_t height = 0;
    J_COLOR_SPACE space = JCS_RGB;
    int32_t quality = 0;
    const JpegMarker* markers = nullptr;
    size_t markerCount = 0;
    XpImageIoProgressCallback* progress = nullptr;
    // 0, the pending write error that stopped the rows, or cancelled.
    XpResult outcome = XP_OK;
};

int32_t askProgress(XpImageIoProgressCallback* progress, int32_t percent)
{
    try {
        return progress->Progress(percent);
    } catch (...) {
        return 1; // a callback that fails cannot be told apart from one that cancels
    }
}

// No objects with destructors in here: library errors jump out of it.
void encodeStep(JpegEncoder& encoder)
{
    EncodeJob& job = *static_cast<EncodeJob*>(encoder.user);
    jpeg_compress_struct& info = encoder.info;
    xpJpegSetUpCompressor(encoder, job.width, job.height, job.space, job.quality);
    jpeg_start_compress(&info, TRUE);
    for (size_t i = 0; i < job.markerCount; ++i)
        jpeg_write_marker(&info, job.markers[i].code, job.markers[i].data, job.markers[i].length);
    int32_t reported = 0;
    for (int32_t y = 0; y < job.height; ++y) {
        if (encoder.PendingError() != XP_OK) {
            job.outcome = encoder.PendingError();
            return;
        }
        JSAMPROW row = const_cast<JSAMPROW>(job.pixels + y * job.stride);
        jpeg_write_scanlines(&info, &row, 1);
        if (job.progress) {
            const int32_t percent = static_cast<int32_t>(int64_t(y) * 100 / job.height);
            if (percent - reported > 4 || reported - percent > 4) {
                reported = percent;
                if (askProgress(job.progress, percent) != 0) {
                    job.outcome = XP_E_IMAGE_CANCELLED;
                    return;
                }
            }
        }
    }
    jpeg_finish_compress(&info);
}

// Compresses width x height pixels, rows `stride` bytes apart, of the
// colour space (RGB, or blue-green-red padded to four bytes), with the
// markers written right after the tables.
XpResult encodePixels(XpAbstractFile& output, const uint8_t* pixels, ptrdiff_t stride, int32_t width, int32_t height,
                      J_COLOR_SPACE space, int32_t quality, const std::vector<JpegMarker>& markers,
                      XpImageIoProgressCallback* progress, bool flush)
{
    if (width < 1 || height < 1 || !pixels)
        return XP_E_INVALID_ARG;
    JpegEncoder encoder(output);
    if (!encoder.IsReady())
        return XP_E_OUT_OF_MEMORY;
    EncodeJob job;
    job.pixels = pixels;
    job.stride = stride;
    job.width = width;
    job.height = height;
    job.space = space;
    job.quality = quality;
    job.markers = markers.data();
    job.markerCount = markers.size();
    job.progress = progress;
    encoder.user = &job;
    if (!encoder.Create())
        return XP_E_OUT_OF_MEMORY;
    if (!encoder.Run(encodeStep))
        return XP_E_IMAGE_DATA;
    if (job.outcome != XP_OK)
        return job.outcome;
    // The last block is written when the compressor finishes.
    if (encoder.PendingError() != XP_OK)
        return encoder.PendingError();
    return flush ? output.Flush() : XP_OK;
}

// --- Tag edits -------------------------------------------------------------------------

// Changes of one IFD; the first failure (memory) is kept in `result`.
class TagEditor {
public:
    TagEditor(XpTiffTagIFD& ifd, XpResult& result) : m_ifd(ifd), m_result(result) {}

    void Remove(std::initializer_list<uint16_t> tags)
    {
        for (uint32_t i = m_ifd.TagCount(); i-- > 0;) {
            const uint16_t tag = m_ifd.TagAt(i)->GetTag();
            if (std::find(tags.begin(), tags.end(), tag) != tags.end())
                m_ifd.RemoveTagAt(i);
        }
    }
    void Short(uint16_t tag, uint16_t value) { Check(m_ifd.SetShort(tag, value)); }
    void Long(uint16_t tag, uint32_t value) { Check(m_ifd.SetLong(tag, value)); }
    void Ascii(uint16_t tag, const char* text) { Check(m_ifd.SetAscii(tag, text)); }
    void Undefined(uint16_t tag, const void* bytes, uint32_t size) { Check(m_ifd.SetUndefined(tag, bytes, size)); }
    void Rationals(uint16_t tag, std::initializer_list<XpTiffRational> values)
    {
        Rationals(tag, values.begin(), values.end());
    }
    void Rationals(uint16_t tag, const XpTiffRational* begin, const XpTiffRational* end)
    {
        auto* data = new XpTiffTagData<XpTiffTagTypeRational>(tag, uint32_t(end - begin));
        if (data->IsAllocated())
            std::copy(begin, end, data->Elements());
        Check(m_ifd.SetTag(data));
    }
    // The tag's text when it has one, else the fallback; stored as ASCII.
    void KeepTextOr(uint16_t tag, const char* fallback)
    {
        const XpStringA text = m_ifd.FindAscii(tag);
        Ascii(tag, text.IsEmpty() ? fallback : text.GetString());
    }
    // The nested IFD of a sub-IFD tag, created with the tag when missing.
    XpTiffTagIFD* SubIfd(uint16_t tag)
    {
        if (XpTiffTagIFD* ifd = m_ifd.GetSubIfd(tag))
            return ifd;
        auto* holder = new XpTiffTagDataIFD(tag);
        if (!holder->AddIfd(new XpTiffTagIFD) || m_ifd.SetTag(holder) < 0) {
            m_result = XP_E_OUT_OF_MEMORY;
            return nullptr;
        }
        return holder->IfdAt(0);
    }
    // Orientation and resolution, shared by IFD0 and IFD1.
    void ImageBasics(int32_t rotation)
    {
        Short(XP_TIFF_TAG_ORIENTATION, xpOrientationFromRotation(rotation));
        Rationals(kXResolution, {{72, 1}});
        Rationals(kYResolution, {{72, 1}});
        Short(kResolutionUnit, 2);
    }

private:
    void Check(int32_t index)
    {
        if (index < 0 && m_result == XP_OK)
            m_result = XP_E_OUT_OF_MEMORY;
    }

    XpTiffTagIFD& m_ifd;
    XpResult& m_result;
};

// --- Thumbnail and EXIF block ---------------------------------------------------------

// The image fitted into 160 x 120, centred on black, at quality 80.
XpResult encodeThumbnail(XpMemoryFile& output, const XpPixmapRgb8& image)
{
    int32_t fw = 0;
    int32_t fh = 0;
    xpFitSize(image.GetWidth(), image.GetHeight(), kThumbnailWidth, kThumbnailHeight, fw, fh);
    fw = std::clamp(fw, 1, kThumbnailWidth);
    fh = std::clamp(fh, 1, kThumbnailHeight);
    XpPixmapRgb8 small;
    if (XpResult r = small.Allocate(fw, fh))
        return r;
    if (XpResult r = xpScalePixmapInto(small, image))
        return r;
    XpPixmapRgb8 canvas;
    if (XpResult r = canvas.Allocate(kThumbnailWidth, kThumbnailHeight))
        return r;
    std::memset(canvas.GetData(), 0, canvas.GetSize());
    const int32_t left = (kThumbnailWidth - fw) / 2;
    const int32_t top = (kThumbnailHeight - fh) / 2;
    for (int32_t y = 0; y < fh; ++y)
        std::memcpy(canvas.GetPixelRow(top + y) + left, small.GetPixelRow(y), size_t(fw) * 3);

    output.Open(XP_FILE_WRITE, 0);
    const XpResult r = encodePixels(output, canvas.GetData(), canvas.GetStride(), kThumbnailWidth, kThumbnailHeight,
                                    JCS_RGB, kThumbnailQuality, {}, nullptr, false);
    output.Close();
    return r;
}

struct ExifSettings {
    int32_t rotation = 0;
    // The colour space the tags describe (xpWrittenColorSpace).
    int32_t space = XP_COLOR_SPACE_SRGB;
    bool srgb = true;
    bool removeDisplaySize = false;
    XpStringA software;
};

// Rebuilds the copied tags for the image written and writes the EXIF block
// ("Exif" 00 00, the tag structure, the thumbnail) into `block`.
XpResult buildExifBlock(XpTiffTagManager& tags, const XpPixmapRgb8& image, const ExifSettings& settings,
                        XpMemoryFile& block)
{
    XpResult result = XP_OK;
    XpTiffTagDataIFD* chain = tags.Root();
    while (chain->IfdCount() > 2)
        chain->RemoveIfd(chain->IfdCount() - 1);
    if (chain->IfdCount() == 0 && !chain->AddIfd(new XpTiffTagIFD))
        return XP_E_OUT_OF_MEMORY;

    // IFD0: the main image's description; its own layout tags go.
    XpTiffTagIFD& ifd0 = *chain->IfdAt(0);
    TagEditor main(ifd0, result);
    main.Remove({kNewSubfileType, kImageWidth, kImageLength, kBitsPerSample, XP_TIFF_TAG_COMPRESSION, kPhotometric,
                 kStripOffsets, kSamplesPerPixel, kRowsPerStrip, kStripByteCounts, kPlanarConfiguration,
                 XP_TIFF_TAG_SUB_IFDS, XP_TIFF_TAG_JPEG_INTERCHANGE_FORMAT,
                 XP_TIFF_TAG_JPEG_INTERCHANGE_FORMAT_LENGTH, kInterColorProfile, XP_TIFF_TAG_PRIVATE_DATA});
    if (settings.srgb)
        main.Remove({kWhitePoint, kPrimaryChromaticities, kYCbCrCoefficients});
    const XpStringA now = xpCurrentExifDateTime();
    main.Ascii(XP_TIFF_TAG_DATE_TIME, now.GetString());
    main.KeepTextOr(kImageDescription, "                               ");
    main.KeepTextOr(kMake, "VIZE");
    main.KeepTextOr(kModel, settings.software.GetString());
    main.ImageBasics(settings.rotation);
    main.Ascii(kSoftware, settings.software.GetString());
    XpChromaticityTags chromaticities;
    if (xpColorSpaceChromaticityTags(settings.space, chromaticities)) {
        main.Rationals(kWhitePoint, std::begin(chromaticities.white), std::end(chromaticities.white));
        main.Rationals(kPrimaryChromaticities, std::begin(chromaticities.primaries),
                       std::end(chromaticities.primaries));
    } else if (!settings.srgb) {
        // Another space: its profile describes it.
        main.Remove({kWhitePoint, kPrimaryChromaticities});
    }
    if (!settings.srgb)
        main.Rationals(kYCbCrCoefficients, {{299, 1000}, {587, 1000}, {114, 1000}});
    main.Short(kYCbCrPositioning, 2);

    // EXIF IFD.
    XpTiffTagIFD* exifIfd = main.SubIfd(XP_TIFF_TAG_EXIF_IFD);
    if (!exifIfd)
        return result;
    TagEditor exif(*exifIfd, result);
    exif.Remove({kFileSource, kSceneType});
    if (const auto* makerNote = exifIfd->FindTagOf<XpTiffTagTypeUndefined>(XP_TIFF_TAG_MAKER_NOTE);
        makerNote && makerNote->GetCount() > kLargestMakerNote)
        exif.Remove({XP_TIFF_TAG_MAKER_NOTE});
    exif.Undefined(kExifVersion, "0221", 4);
    if (!exifIfd->HasTag(XP_TIFF_TAG_DATE_TIME_ORIGINAL))
        exif.Ascii(XP_TIFF_TAG_DATE_TIME_ORIGINAL, now.GetString());
    if (!exifIfd->HasTag(XP_TIFF_TAG_DATE_TIME_DIGITIZED))
        exif.Ascii(XP_TIFF_TAG_DATE_TIME_DIGITIZED, now.GetString());
    static constexpr uint8_t kComponents[4] = {1, 2, 3, 0};
    exif.Undefined(kComponentsConfiguration, kComponents, 4);
    exif.Undefined(kFlashpixVersion, "0100", 4);
    exif.Short(XP_TIFF_TAG_COLOR_SPACE, settings.srgb ? 1 : 0xFFFF);
    exif.Long(kPixelXDimension, uint32_t(image.GetWidth()));
    exif.Long(kPixelYDimension, uint32_t(image.GetHeight()));
    if (settings.space == XP_COLOR_SPACE_ADOBE_RGB || settings.space == XP_COLOR_SPACE_WIDE_GAMUT)
        exif.Rationals(kGamma, {{22, 10}});
    else if (!settings.srgb)
        exif.Remove({kGamma});

    // The index names sRGB ("R98") or Adobe RGB ("R03"); the file of any
    // other space carries none, and its profile says what it is.
    if (settings.srgb || settings.space == XP_COLOR_SPACE_ADOBE_RGB) {
        XpTiffTagIFD* interopIfd = exif.SubIfd(XP_TIFF_TAG_INTEROPERABILITY_IFD);
        if (!interopIfd)
            return result;
        TagEditor interop(*interopIfd, result);
        interop.Ascii(XP_TIFF_TAG_INTEROPERABILITY_INDEX, settings.srgb ? "R98" : "R03");
        interop.Undefined(kInteroperabilityVersion, "0100", 4);
    } else {
        exif.Remove({XP_TIFF_TAG_INTEROPERABILITY_IFD});
    }

    // Maker note: what described the camera's own image goes; a place holder
    // asks for the large preview where the display is not too wide for it.
    if (XpTiffTagIFD* makerNoteIfd = tags.MakerNoteIfd()) {
        TagEditor maker(*makerNoteIfd, result);
        maker.Remove({2, 128, 136, 137, XP_TIFF_TAG_MAKER_PREVIEW, XP_TIFF_TAG_MAKER_SUB_IFD, 0xB02B});
        if (settings.removeDisplaySize)
            maker.Remove({kMakerDisplaySize});
        if (xpGetDisplaySize(image, makerNoteIfd).x <= kLargePreviewMaxWidth) {
            static constexpr uint8_t kNone = 0;
            maker.Undefined(XP_TIFF_TAG_MAKER_PREVIEW, &kNone, 0);
        }
    }

    // IFD1: the thumbnail.
    if (chain->IfdCount() < 2 && !chain->AddIfd(new XpTiffTagIFD))
        return XP_E_OUT_OF_MEMORY;
    XpTiffTagIFD& ifd1 = *chain->IfdAt(1);
    TagEditor thumb(ifd1, result);
    thumb.Remove({kNewSubfileType, kMake, kModel, XP_TIFF_TAG_DATE_TIME});
    thumb.Short(XP_TIFF_TAG_COMPRESSION, 6);
    thumb.ImageBasics(settings.rotation);
    if (result != XP_OK)
        return result;

    XpMemoryFile thumbnail;
    if (XpResult r = encodeThumbnail(thumbnail, image))
        return r;
    const uint32_t thumbnailBytes = uint32_t(thumbnail.GetSize());
    thumb.Long(XP_TIFF_TAG_JPEG_INTERCHANGE_FORMAT_LENGTH, thumbnailBytes);
    thumb.Long(XP_TIFF_TAG_JPEG_INTERCHANGE_FORMAT, 0); // sized first, then placed
    if (result != XP_OK)
        return result;
    // The thumbnail follows the tag structure.
    const uint64_t structureBytes = 8 + ifd0.GetStoredSize(true) + ifd1.GetStoredSize(true);
    if (structureBytes > UINT32_MAX)
        return XP_E_LAYOUT_UNSUPPORTED;
    thumb.Long(XP_TIFF_TAG_JPEG_INTERCHANGE_FORMAT, uint32_t(structureBytes));
    if (result != XP_OK)
        return result;

    block.Open(XP_FILE_WRITE, 0);
    if (XpResult r = block.Write(kExifHeader, sizeof kExifHeader, nullptr))
        return r;
    XpResult stored = XP_OK;
    const int32_t written = tags.Store(block, &stored);
    if (stored != XP_OK)
        return stored;
    if (uint64_t(written) != structureBytes) {
        // Stored differently from what was measured: place the thumbnail
        // where the structure really ends (the value stays inside its entry,
        // so the structure keeps its size).
        thumb.Long(XP_TIFF_TAG_JPEG_INTERCHANGE_FORMAT, uint32_t(written));
        if (result != XP_OK)
            return result;
        block.Seek(sizeof kExifHeader, XP_SEEK_BEGIN);
        tags.Store(block, &stored);
        if (stored != XP_OK)
            return stored;
    }
    if (XpResult r = block.Write(thumbnail.GetBuffer(), thumbnailBytes, nullptr))
        return r;
    block.Close();
    return XP_OK;
}

// The whole profile, read from its first byte.
XpResult readProfile(XpAbstractFile& profile, std::vector<uint8_t>& bytes)
{
    const int64_t length = profile.GetSize();
    if (length <= 0)
        return XP_OK;
    if (XpResult r = profile.Seek(0, XP_SEEK_BEGIN))
        return r;
    bytes.resize(size_t(length));
    uint64_t got = 0;
    // A profile that cannot be read whole is not embedded in part.
    if (XpResult r = profile.Read(bytes.data(), bytes.size(), &got))
        return r;
    if (got != bytes.size())
        return XP_E_FILE_EOF;
    return XP_OK;
}

// APP2 chunks: "ICC_PROFILE" 00, the chunk's number (from 1), the count,
// then up to 65519 bytes of the profile. 0x8604 for a profile too large for
// 255 chunks.
XpResult makeIccChunks(const std::vector<uint8_t>& profile, std::vector<std::vector<uint8_t>>& chunks)
{
    const size_t count = (profile.size() + kIccChunkBytes - 1) / kIccChunkBytes;
    if (count > 255)
        return XP_E_INVALID_ARG;
    for (size_t i = 0; i < count; ++i) {
        const size_t from = i * kIccChunkBytes;
        const size_t bytes = std::min<size_t>(kIccChunkBytes, profile.size() - from);
        std::vector<uint8_t>& chunk = chunks.emplace_back();
        chunk.reserve(sizeof kIccSignature + 2 + bytes);
        chunk.insert(chunk.end(), kIccSignature, kIccSignature + sizeof kIccSignature);
        chunk.push_back(uint8_t(i + 1));
        chunk.push_back(uint8_t(count));
        chunk.insert(chunk.end(), profile.begin() + ptrdiff_t(from), profile.begin() + ptrdiff_t(from + bytes));
    }
    return XP_OK;
}

void putLittleEndian32(uint8_t* to, uint32_t value)
{
    to[0] = uint8_t(value);
    to[1] = uint8_t(value >> 8);
    to[2] = uint8_t(value >> 16);
    to[3] = uint8_t(value >> 24);
}

// Appends the record and a JPEG of the image at its display size at the end
// of the output, and points maker-note tag 0x2001 at it.
XpResult embedLargePreview(const XpTiffTagIFD* makerNote, XpAbstractFile& output, const XpPixmapRgb8& image,
                           int64_t tiffBase)
{
    const XpSize size = xpGetDisplaySize(image, makerNote);
    XpPixmapRgb8 preview;
    if (XpResult r = preview.Allocate(size.x, size.y))
        return r;
    if (XpResult r = xpScalePixmapInto(preview, image))
        return r;
    XpMemoryFile jpeg;
    jpeg.Open(XP_FILE_WRITE, 0);
    if (XpResult r = xpEncodeRgbJpeg(jpeg, preview))
        return r;
    const uint64_t jpegBytes = uint64_t(jpeg.GetSize());

    const int64_t end = output.GetSize();
    if (end < tiffBase || uint64_t(end - tiffBase) > UINT32_MAX ||
        jpegBytes > UINT32_MAX - XP_JPEG_LARGE_PREVIEW_RECORD_BYTES)
        return XP_E_LAYOUT_UNSUPPORTED;
    uint8_t record[XP_JPEG_LARGE_PREVIEW_RECORD_BYTES] = {};
    putLittleEndian32(record + 0, uint32_t(jpegBytes));
    putLittleEndian32(record + 4, uint32_t(size.x));
    putLittleEndian32(record + 8, uint32_t(size.y));
    putLittleEndian32(record + 20, uint32_t(size.x));
    putLittleEndian32(record + 24, uint32_t(size.y));
    if (XpResult r = output.Seek(end, XP_SEEK_BEGIN))
        return r;
    if (XpResult r = output.Write(record, sizeof record, nullptr))
        return r;
    if (XpResult r = output.Write(jpeg.GetBuffer(), jpegBytes, nullptr))
        return r;
    return xpSetMakerNotePreview(output, uint64_t(tiffBase), uint32_t(end - tiffBase),
                                 uint32_t(XP_JPEG_LARGE_PREVIEW_RECORD_BYTES + jpegBytes));
}

} // namespace

// --- Writer ---------------------------------------------------------------------------

XpResult XpImageIoJpeg::WriteImage(const XpPixmapRgb8& pixmap, const XpSharedPtr<XpTiffTagManager>& sourceTags,
                                   XpAbstractFile& output, XpImageIoProgressCallback* progress, const XpRect& crop,
                                   int32_t rotation, XpAbstractFile* iccProfile, bool removeDisplaySize)
{
    try {
        const XpRect whole(0, 0, pixmap.GetWidth(), pixmap.GetHeight());
        const XpRect area = crop == XpRect() ? whole : crop;
        if (area.IsEmpty() || area.left < 0 || area.top < 0 || area.right > whole.right ||
            area.bottom > whole.bottom)
            return XP_E_INVALID_ARG;
        if (m_softwareName.IsEmpty())
            return XP_E_NO_SOFTWARE_NAME;

        // The part written, as a pixmap of its own.
        const XpPixmapRgb8* image = &pixmap;
        XpPixmapRgb8 part;
        if (area != whole) {
            if (XpResult r = part.Allocate(area.Width(), area.Height()))
                return r;
            for (int32_t y = 0; y < area.Height(); ++y)
                std::memcpy(part.GetPixelRow(y), pixmap.GetPixelRow(area.top + y) + area.left,
                            size_t(area.Width()) * 3);
            image = &part;
        }

        // A copy of the source tags, or an empty little-endian structure.
        std::unique_ptr<XpTiffTagManager> tags(sourceTags ? sourceTags->Clone() : new XpTiffTagManager);
        if (!tags)
            return XP_E_OUT_OF_MEMORY;
        if (!sourceTags)
            tags->SetByteOrder(XP_ORDER_LITTLE_ENDIAN);
        if (!sourceTags || !tags->Root())
            tags->Create();
        if (!tags->Root())
            return XP_E_OUT_OF_MEMORY;

        std::vector<uint8_t> profile;
        if (iccProfile) {
            if (XpResult r = readProfile(*iccProfile, profile))
                return r;
        }
        ExifSettings settings;
        settings.rotation = rotation;
        settings.space = xpWrittenColorSpace(m_adobeRgb, profile);
        settings.srgb = settings.space == XP_COLOR_SPACE_SRGB;
        settings.removeDisplaySize = removeDisplaySize;
        settings.software = m_softwareName.ToNarrow();
        XpMemoryFile exifBlock;
        if (XpResult r = buildExifBlock(*tags, *image, settings, exifBlock))
            return r;

        std::vector<JpegMarker> markers;
        // A block that does not fit one segment is left out with everything
        // that depends on it.
        const uint64_t exifBytes = uint64_t(exifBlock.GetSize());
        const bool withExif = exifBytes <= XP_JPEG_MAX_MARKER_DATA;
        if (withExif)
            markers.push_back({JPEG_APP0 + 1, static_cast<const uint8_t*>(exifBlock.GetBuffer()),
                               uint32_t(exifBytes)});
        std::vector<std::vector<uint8_t>> chunks;
        if (!profile.empty()) {
            if (XpResult r = makeIccChunks(profile, chunks))
                return r;
            for (const std::vector<uint8_t>& chunk : chunks)
                markers.push_back({JPEG_APP0 + 2, chunk.data(), uint32_t(chunk.size())});
        }

        const int64_t start = output.Tell();
        if (XpResult r = encodePixels(output, image->GetData(), image->GetStride(), image->GetWidth(),
                                      image->GetHeight(), JCS_RGB, m_quality, markers, progress, true))
            return r;

        const XpTiffTagIFD* makerNote = tags->MakerNoteIfd();
        if (withExif && start >= 0 && makerNote && makerNote->HasTag(XP_TIFF_TAG_MAKER_PREVIEW))
            return embedLargePreview(makerNote, output, *image, start + kTiffHeaderPosition);
        return XP_OK;
    } catch (const std::bad_alloc&) {
        return XP_E_OUT_OF_MEMORY;
    }
}

// --- Free functions ----------------------------------------------------------------------

XpResult xpEncodeJpeg(const XpPixmapBgra& pixmap, XpAbstractFile& output, int32_t quality)
{
    try {
        return encodePixels(output, pixmap.GetData(), pixmap.GetStride(), pixmap.GetWidth(), pixmap.GetHeight(),
                            JCS_EXT_BGRX, quality, {}, nullptr, true);
    } catch (const std::bad_alloc&) {
        return XP_E_OUT_OF_MEMORY;
    }
}

XpResult xpEncodeRgbJpeg(XpAbstractFile& output, const XpPixmapRgb8& pixmap)
{
    try {
        return encodePixels(output, pixmap.GetData(), pixmap.GetStride(), pixmap.GetWidth(), pixmap.GetHeight(),
                            JCS_RGB, kPreviewQuality, {}, nullptr, false);
    } catch (const std::bad_alloc&) {
        return XP_E_OUT_OF_MEMORY;
    }
}

XpSize xpGetDisplaySize(const XpPixmapBase& pixmap, const XpTiffTagIFD* makerNote)
{
    if (const auto* stored = makerNote ? makerNote->FindTagOf<XpTiffTagTypeLong>(kMakerDisplaySize) : nullptr;
        stored && stored->GetCount() >= 2)
        return XpSize(int32_t((*stored)[1]), int32_t((*stored)[0]));
    constexpr uint32_t kHeight = 1080;
    const uint32_t height = uint32_t(pixmap.GetHeight());
    const uint32_t w = height ? uint32_t(uint64_t(uint32_t(pixmap.GetWidth())) * kHeight / height) : 0;
    uint32_t width;
    if (w >= 1600 && w <= 1632)
        width = 1616;
    else if (w >= 1900 && w <= 1940)
        width = 1920;
    else if (w == 0)
        width = 16;
    else
        width = (w + 15) / 16 * 16;
    return XpSize(int32_t(std::min<uint32_t>(width, INT32_MAX)), int32_t(kHeight));
}
