// Reading JPEG files. Writing is in XpJpegWriter.cpp.

#include "imaging/XpImageIoJpeg.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "XpJpegLibrary.h"
#include "base/XpMemoryFile.h"
#include "imaging/XpPixmapOps.h"
#include "imaging/XpTiffTagManager.h"
#include "imaging/XpTiffTags.h"

namespace {

constexpr uint8_t kIccSignature[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
constexpr uint32_t kIccHeaderBytes = 14; // signature, chunk number, chunk count
constexpr int32_t kThumbnailWidth = 160;
constexpr int32_t kThumbnailHeight = 120;
// Rows handed to the library per call.
constexpr int32_t kRowBatch = 16;
// Decoded pixels read beyond each side of a region (see decodeRegionStep).
constexpr int32_t kRegionMargin = 32;

// Exactly `count` bytes; a stream that ends first gives 0x8103.
XpResult readExact(XpAbstractFile& stream, void* buffer, uint64_t count)
{
    uint64_t got = 0;
    const XpResult r = stream.Read(buffer, count, &got);
    if (r != XP_OK)
        return r;
    return got == count ? XP_OK : XP_E_FILE_EOF;
}

XpResult readBigEndian16(XpAbstractFile& stream, uint32_t& value)
{
    uint8_t bytes[2];
    const XpResult r = readExact(stream, bytes, 2);
    value = (uint32_t(bytes[0]) << 8) | bytes[1];
    return r;
}

// What a decode learns from the file's EXIF block.
struct ExifFacts {
    uint16_t orientation = 0;
    int32_t mainWidth = 0;
    int32_t mainHeight = 0;
    bool adobe = false;
};

// The first saved APP1 segment that starts with "Exif" and a zero byte.
jpeg_saved_marker_ptr findExifSegment(const jpeg_decompress_struct& info)
{
    for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next) {
        if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 && std::memcmp(m->data, "Exif", 5) == 0)
            return m;
    }
    return nullptr;
}

// The tag structure behind "Exif" 00 00; null when it does not load.
std::unique_ptr<XpTiffTagManager> loadExifTags(jpeg_saved_marker_ptr segment)
{
    if (!segment)
        return nullptr;
    XpMemoryFile tiff(segment->data + 6, segment->data_length - 6, false);
    auto tags = std::make_unique<XpTiffTagManager>();
    if (!tags->Load(tiff, XP_TIFF_READ_MAKER_NOTE_IF_HEADER))
        return nullptr;
    return tags;
}

// The main image's facts, from the tags of the EXIF block of a header just
// read (nothing without an IFD0).
void takeExifFacts(const jpeg_decompress_struct& info, const XpTiffTagManager* tags, ExifFacts& facts)
{
    const XpTiffTagIFD* ifd0 = tags ? tags->IfdAt(0) : nullptr;
    if (!ifd0)
        return;
    facts.mainWidth = static_cast<int32_t>(info.image_width);
    facts.mainHeight = static_cast<int32_t>(info.image_height);
    facts.orientation = ifd0->FindShort(XP_TIFF_TAG_ORIENTATION, true);
    facts.adobe = tags->IsAdobeRgbMarked();
}

// --- Library steps (no objects with destructors in here) ---------------------------

struct DecodeJob {
    J_COLOR_SPACE space = JCS_EXT_BGRA;
    // Output size in eighths of the frame (8: full size).
    int32_t eighths = 8;
    bool saveApp1 = false;
    bool saveApp2 = false;
    const XpPlaneBase* target = nullptr;
    // Instead of a target: rows pass through `batch` (kRowBatch rows of
    // `batchStride` bytes) to the sink; its first non-zero answer ends the
    // decode.
    XpJpegRowSink* sink = nullptr;
    uint8_t* batch = nullptr;
    size_t batchStride = 0;
    XpResult sinkResult = XP_OK;
    XpImageIoProgressCallback* progress = nullptr;
};

DecodeJob& jobOf(JpegDecoder& decoder)
{
    return *static_cast<DecodeJob*>(decoder.user);
}

void readHeaderStep(JpegDecoder& decoder)
{
    const DecodeJob& job = jobOf(decoder);
    if (job.saveApp1)
        jpeg_save_markers(&decoder.info, JPEG_APP0 + 1, 0xFFFF);
    if (job.saveApp2)
        jpeg_save_markers(&decoder.info, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&decoder.info, TRUE);
}

void outputSizeStep(JpegDecoder& decoder)
{
    const DecodeJob& job = jobOf(decoder);
    jpeg_decompress_struct& info = decoder.info;
    info.out_color_space = job.space;
    info.dct_method = JDCT_ISLOW;
    if (job.eighths < 8) {
        // The fast path: DCT scaling (by N/8 for any N) without smoothing.
        info.scale_num = static_cast<unsigned int>(job.eighths);
        info.scale_denom = 8;
        info.do_fancy_upsampling = FALSE;
        info.do_block_smoothing = FALSE;
        info.quantize_colors = FALSE;
        info.dither_mode = JDITHER_NONE;
        info.two_pass_quantize = FALSE;
    }
    jpeg_calc_output_dimensions(&info);
}

void reportProgress(XpImageIoProgressCallback* progress, int32_t percent)
{
    try {
        progress->Progress(percent);
    } catch (...) {
        // A reader ignores the answer, and so whatever went wrong with it.
    }
}

// Decodes straight into the rows of the target plane, or batch by batch
// into the sink.
void decodeRowsStep(JpegDecoder& decoder)
{
    DecodeJob& job = jobOf(decoder);
    jpeg_decompress_struct& info = decoder.info;
    jpeg_start_decompress(&info);
    const JDIMENSION height = info.output_height;
    int32_t reported = 0;
    while (info.output_scanline < height) {
        const JDIMENSION first = info.output_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(kRowBatch, height - first);
        JSAMPROW rows[kRowBatch];
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = job.sink ? job.batch + i * job.batchStride : job.target->GetRow(static_cast<int32_t>(first + i));
        JDIMENSION done = 0;
        while (done < count) {
            const JDIMENSION got = jpeg_read_scanlines(&info, rows + done, count - done);
            if (got == 0)
                info.err->error_exit(reinterpret_cast<j_common_ptr>(&info));
            done += got;
        }
        if (job.sink) {
            job.sinkResult = job.sink->Rows(static_cast<int32_t>(first), static_cast<int32_t>(done), job.batch,
                                            job.batchStride);
            if (job.sinkResult != XP_OK)
                return; // the decoder is destroyed unfinished
        }
        if (job.progress) {
            for (JDIMENSION y = first; y < first + done; ++y) {
                const int32_t percent = static_cast<int32_t>(uint64_t(y) * 100 / height);
                if (percent >= reported + 5) {
                    reported = percent;
                    reportProgress(job.progress, percent);
                }
            }
        }
    }
    jpeg_finish_decompress(&info);
}

// A part of the picture: the rows of `region` (decoded coordinates) are
// read and the columns outside it never leave the library, whose crop works
// in whole iMCUs; the rows above it are skipped, not converted.
struct RegionJob {
    XpRect region;
    const XpPlaneBase* target = nullptr;
    // kRowBatch rows of `batchStride` bytes, as wide as a cropped row can be.
    uint8_t* batch = nullptr;
    size_t batchStride = 0;
    // Tested between batches of rows; set: the decode stops there.
    const std::atomic<bool>* cancel = nullptr;
    bool cancelled = false;
};

// Whether the region's decode is to stop; if so, the library drops it.
bool regionCancelled(RegionJob& job, jpeg_decompress_struct& info)
{
    if (!job.cancel || !job.cancel->load(std::memory_order_relaxed))
        return false;
    job.cancelled = true;
    jpeg_abort_decompress(&info);
    return true;
}

void decodeRegionStep(JpegDecoder& decoder)
{
    RegionJob& job = *static_cast<RegionJob*>(decoder.user);
    jpeg_decompress_struct& info = decoder.info;
    jpeg_start_decompress(&info);
    // The crop and the skip start a margin early: the smoothed upsampling
    // of the first rows and columns they give lacks its neighbours.
    const auto margin = static_cast<JDIMENSION>(kRegionMargin);
    const auto regionLeft = static_cast<JDIMENSION>(job.region.left);
    const auto regionTop = static_cast<JDIMENSION>(job.region.top);
    JDIMENSION left = regionLeft > margin ? regionLeft - margin : 0;
    JDIMENSION width = static_cast<JDIMENSION>(job.region.right) - left;
    const JDIMENSION right = std::min<JDIMENSION>(left + width + margin, info.output_width);
    width = right - left;
    jpeg_crop_scanline(&info, &left, &width);
    if (size_t(info.output_width) * 4 > job.batchStride || left > regionLeft)
        info.err->error_exit(reinterpret_cast<j_common_ptr>(&info));
    // Skipped a few batches at a time, each still costing the entropy
    // decoding of its rows.
    const JDIMENSION skip = regionTop > margin ? regionTop - margin : 0;
    while (info.output_scanline < skip) {
        if (regionCancelled(job, info))
            return;
        const JDIMENSION step = std::min<JDIMENSION>(skip - info.output_scanline, 8 * kRowBatch);
        if (jpeg_skip_scanlines(&info, step) != step)
            info.err->error_exit(reinterpret_cast<j_common_ptr>(&info));
    }
    const size_t skipBytes = size_t(regionLeft - left) * 4;
    const size_t rowBytes = size_t(job.region.Width()) * 4;
    const auto bottom = static_cast<JDIMENSION>(job.region.bottom);
    while (info.output_scanline < regionTop) {
        JSAMPROW row = job.batch;
        if (jpeg_read_scanlines(&info, &row, 1) != 1)
            info.err->error_exit(reinterpret_cast<j_common_ptr>(&info));
    }
    while (info.output_scanline < bottom) {
        if (regionCancelled(job, info))
            return;
        const JDIMENSION first = info.output_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(kRowBatch, bottom - first);
        JSAMPROW rows[kRowBatch];
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = job.batch + i * job.batchStride;
        JDIMENSION done = 0;
        while (done < count) {
            const JDIMENSION got = jpeg_read_scanlines(&info, rows + done, count - done);
            if (got == 0)
                info.err->error_exit(reinterpret_cast<j_common_ptr>(&info));
            done += got;
        }
        for (JDIMENSION i = 0; i < done; ++i)
            std::memcpy(job.target->GetRow(static_cast<int32_t>(first + i) - job.region.top), rows[i] + skipBytes,
                        rowBytes);
    }
    // The rows below the region are never decoded: the decoder is destroyed
    // unfinished.
}

// --- Decoding --------------------------------------------------------------------------

template <class Pixmap>
constexpr J_COLOR_SPACE kOutputSpace = JCS_EXT_BGRA; // blue, green, red, alpha 255
template <>
constexpr J_COLOR_SPACE kOutputSpace<XpPixmapRgb8> = JCS_RGB;

// What a frame may cost, checked before any pixel memory is taken: its size
// against the fixed limit and against the data behind its header.
XpResult checkFrame(const JpegDecoder& decoder)
{
    const uint64_t pixels = uint64_t(decoder.info.image_width) * decoder.info.image_height;
    if (pixels > XP_JPEG_MAX_FRAME_PIXELS)
        return XP_E_INVALID_ARG;
    uint64_t bytes = 0;
    if (decoder.DataLeft(bytes) && (pixels + XP_JPEG_MAX_PIXELS_PER_BYTE - 1) / XP_JPEG_MAX_PIXELS_PER_BYTE > bytes)
        return XP_E_FILE_DATA;
    return XP_OK;
}

// The frame's cost and colours checked, then the output's size and colours
// set. A CMYK or YCCK frame (from a print workflow) is valid, but the
// library gives no RGB of it: it is named for what it is.
XpResult startOutput(JpegDecoder& decoder)
{
    if (decoder.info.jpeg_color_space == JCS_CMYK || decoder.info.jpeg_color_space == JCS_YCCK)
        return XP_E_JPEG_CMYK;
    if (XpResult r = checkFrame(decoder))
        return r;
    return decoder.Run(outputSizeStep) ? XP_OK : XP_E_NOT_THIS_FORMAT;
}

template <class Pixmap>
XpResult decodeJpeg(XpAbstractFile& stream, uint64_t length, bool thumbnail, XpImageIoProgressCallback* progress,
                    int32_t eighths, ExifFacts& facts, std::unique_ptr<Pixmap>& image, XpJpegRowSink* sink = nullptr);

// The thumbnail of IFD1: a JPEG stream inside the APP1 segment. Its offset
// must lie inside the segment; JPEGInterchangeFormatLength, when smaller
// than the rest of the segment, ends it.
template <class Pixmap>
XpResult decodeThumbnail(jpeg_saved_marker_ptr segment, const XpTiffTagManager* tags, std::unique_ptr<Pixmap>& image)
{
    const XpTiffTagIFD* ifd1 = tags ? tags->IfdAt(1) : nullptr;
    if (!ifd1)
        return XP_OK;
    uint32_t position = 0;
    if (xpGetLongTag(ifd1, XP_TIFF_TAG_JPEG_INTERCHANGE_FORMAT, position, false) != XP_OK)
        return XP_E_TAG_MISSING;
    const size_t tiffBytes = segment->data_length - 6;
    if (position >= tiffBytes)
        return XP_E_NOT_THIS_FORMAT;
    size_t length = tiffBytes - position;
    uint32_t declared = 0;
    if (xpGetShortOrLongTag(ifd1, XP_TIFF_TAG_JPEG_INTERCHANGE_FORMAT_LENGTH, declared, false) == XP_OK &&
        declared > 0 && declared < length)
        length = declared;
    XpMemoryFile data(segment->data + 6 + position, length, false);
    ExifFacts ownFacts; // a thumbnail's own EXIF block tells nothing about the file
    return decodeJpeg<Pixmap>(data, UINT64_MAX, false, nullptr, 8, ownFacts, image);
}

// Decodes the JPEG stream at the stream's position, of at most `length`
// bytes, at eighths/8 of its size: into a new pixmap, or through the sink
// (RGB8 only) without one.
template <class Pixmap>
XpResult decodeJpeg(XpAbstractFile& stream, uint64_t length, bool thumbnail, XpImageIoProgressCallback* progress,
                    int32_t eighths, ExifFacts& facts, std::unique_ptr<Pixmap>& image, XpJpegRowSink* sink)
{
    if (XpResult r = xpCheckJpegHeader(stream))
        return r;
    JpegDecoder decoder(stream, length);
    if (!decoder.IsReady())
        return XP_E_OUT_OF_MEMORY;
    DecodeJob job;
    job.space = kOutputSpace<Pixmap>;
    job.eighths = eighths;
    job.saveApp1 = true;
    job.progress = progress;
    decoder.user = &job;
    if (!decoder.Create())
        return XP_E_OUT_OF_MEMORY;
    if (!decoder.Run(readHeaderStep))
        return XP_E_NOT_THIS_FORMAT;

    const jpeg_saved_marker_ptr segment = findExifSegment(decoder.info);
    const std::unique_ptr<XpTiffTagManager> tags = loadExifTags(segment);
    takeExifFacts(decoder.info, tags.get(), facts);
    if (thumbnail)
        return tags ? decodeThumbnail<Pixmap>(segment, tags.get(), image) : XP_OK;

    if (XpResult r = startOutput(decoder))
        return r;
    if (sink) {
        const auto width = static_cast<int32_t>(decoder.info.output_width);
        const auto height = static_cast<int32_t>(decoder.info.output_height);
        if (XpResult r = sink->Begin(width, height))
            return r;
        // The library's rows are of its output components (3 for RGB).
        job.batchStride = size_t(width) * size_t(decoder.info.output_components);
        std::unique_ptr<uint8_t[]> batch(new (std::nothrow) uint8_t[job.batchStride * kRowBatch]);
        if (!batch)
            return XP_E_OUT_OF_MEMORY;
        job.sink = sink;
        job.batch = batch.get();
        if (!decoder.Run(decodeRowsStep))
            return decoder.DataEndedEarly() ? XP_E_FILE_DATA : XP_E_NOT_THIS_FORMAT;
        return job.sinkResult;
    }
    std::unique_ptr<Pixmap> pixmap(new (std::nothrow) Pixmap);
    if (!pixmap)
        return XP_E_OUT_OF_MEMORY;
    if (XpResult r = pixmap->Allocate(static_cast<int32_t>(decoder.info.output_width),
                                      static_cast<int32_t>(decoder.info.output_height)))
        return r;
    job.target = pixmap->GetPlane(0);
    if (!decoder.Run(decodeRowsStep))
        return decoder.DataEndedEarly() ? XP_E_FILE_DATA : XP_E_NOT_THIS_FORMAT;
    image = std::move(pixmap);
    return XP_OK;
}

// The eighths of a reduction of 1, 2, 4 or 8; 0, which no decode takes, for
// any other.
int32_t eighthsOfReduction(int32_t reduction)
{
    return reduction == 1 || reduction == 2 || reduction == 4 || reduction == 8 ? 8 / reduction : 0;
}

bool isValidEighths(int32_t eighths)
{
    return eighths >= 1 && eighths <= 8;
}

// The JPEG stream at `offset` of the stream, of at most `length` bytes.
template <class Pixmap>
XpResult decodeJpegAt(XpAbstractFile& stream, int64_t offset, uint64_t length, bool thumbnail,
                      XpImageIoProgressCallback* progress, int32_t eighths, ExifFacts& facts,
                      std::unique_ptr<Pixmap>& image, XpJpegRowSink* sink = nullptr)
{
    if (XpResult r = stream.Seek(offset, XP_SEEK_BEGIN))
        return r;
    return decodeJpeg(stream, length, thumbnail, progress, eighths, facts, image, sink);
}

// ceil(side x eighths / 8), as the decoder's scaling gives it.
int64_t scaledSide(int32_t side, int32_t eighths)
{
    return (int64_t(side) * eighths + 7) / 8;
}

} // namespace

// --- XpImageIoJpeg ---------------------------------------------------------------------

XpImageIoJpeg::XpImageIoJpeg(bool adobeRgb, int32_t quality, const XpString& softwareName)
    : m_adobeRgb(adobeRgb), m_quality(quality), m_softwareName(softwareName)
{
}

XpImageIoJpeg::~XpImageIoJpeg() = default;

void XpImageIoJpeg::ClearReadFacts()
{
    m_orientation = 0;
    m_mainWidth = 0;
    m_mainHeight = 0;
    m_adobeFile = false;
}

int32_t xpJpegCoveringEighths(const XpSize& image, const XpSize& cover)
{
    if (cover.x <= 0 || cover.y <= 0)
        return 8;
    for (int32_t eighths = 1; eighths < 8; ++eighths) {
        if (scaledSide(image.x, eighths) >= cover.x && scaledSide(image.y, eighths) >= cover.y)
            return eighths;
    }
    return 8;
}

int32_t xpJpegEighthsWithin(const XpSize& image, uint64_t pixels)
{
    for (int32_t eighths = 8; eighths > 1; --eighths) {
        if (uint64_t(scaledSide(image.x, eighths)) * uint64_t(scaledSide(image.y, eighths)) <= pixels)
            return eighths;
    }
    return 1;
}

XpSize xpJpegScaledSize(const XpSize& image, int32_t eighths)
{
    return XpSize(static_cast<int32_t>(scaledSide(image.x, eighths)),
                  static_cast<int32_t>(scaledSide(image.y, eighths)));
}

std::unique_ptr<XpPixmapBgra> XpImageIoJpeg::ReadImageReduced(XpAbstractFile& stream, int64_t offset,
                                                              int32_t reduction, XpImageIoProgressCallback* progress,
                                                              bool, bool)
{
    return ReadImage(stream, offset, UINT64_MAX, eighthsOfReduction(reduction), progress);
}

std::unique_ptr<XpPixmapBgra> XpImageIoJpeg::ReadImageEighths(XpAbstractFile& stream, int64_t offset,
                                                              int32_t eighths, XpImageIoProgressCallback* progress)
{
    return ReadImage(stream, offset, UINT64_MAX, eighths, progress);
}

std::unique_ptr<XpPixmapBgra> XpImageIoJpeg::ReadEmbeddedImage(XpAbstractFile& stream, int64_t offset,
                                                               uint64_t length, int32_t reduction)
{
    return ReadImage(stream, offset, length > 0 ? length : UINT64_MAX, eighthsOfReduction(reduction), nullptr);
}

std::unique_ptr<XpPixmapBgra> XpImageIoJpeg::ReadImage(XpAbstractFile& stream, int64_t offset, uint64_t length,
                                                       int32_t eighths, XpImageIoProgressCallback* progress)
{
    ClearReadFacts();
    if (!isValidEighths(eighths)) {
        SetLastError(XP_E_INVALID_ARG);
        return nullptr;
    }
    try {
        std::unique_ptr<XpPixmapBgra> pixmap;
        ExifFacts facts;
        const XpResult r = decodeJpegAt(stream, offset, length, false, progress, eighths, facts, pixmap);
        m_orientation = facts.orientation;
        m_mainWidth = facts.mainWidth;
        m_mainHeight = facts.mainHeight;
        m_adobeFile = facts.adobe;
        SetLastError(r);
        if (r != XP_OK)
            return nullptr;
        ConvertReadColorsToSrgb(stream, offset, m_adobeFile, *pixmap);
        return ApplyOrientation(std::move(pixmap), m_orientation);
    } catch (const std::bad_alloc&) {
        SetLastError(XP_E_OUT_OF_MEMORY);
        return nullptr;
    }
}

std::unique_ptr<XpPixmapBgra> XpImageIoJpeg::ReadRegion(XpAbstractFile& stream, int64_t offset,
                                                        const XpRect& region, int32_t eighths,
                                                        const std::atomic<bool>* cancel)
{
    ClearReadFacts();
    if (!isValidEighths(eighths) || region.left < 0 || region.top < 0 || region.Width() <= 0 ||
        region.Height() <= 0) {
        SetLastError(XP_E_INVALID_ARG);
        return nullptr;
    }
    XpResult r = XP_OK;
    try {
        r = stream.Seek(offset, XP_SEEK_BEGIN);
        if (r == XP_OK)
            r = xpCheckJpegHeader(stream);
        if (r != XP_OK) {
            SetLastError(r);
            return nullptr;
        }
        JpegDecoder decoder(stream);
        if (!decoder.IsReady() || !decoder.Create()) {
            SetLastError(XP_E_OUT_OF_MEMORY);
            return nullptr;
        }
        DecodeJob job;
        job.eighths = eighths;
        job.saveApp1 = true;
        decoder.user = &job;
        if (!decoder.Run(readHeaderStep)) {
            SetLastError(XP_E_NOT_THIS_FORMAT);
            return nullptr;
        }
        ExifFacts facts;
        takeExifFacts(decoder.info, loadExifTags(findExifSegment(decoder.info)).get(), facts);
        m_orientation = facts.orientation;
        m_mainWidth = facts.mainWidth;
        m_mainHeight = facts.mainHeight;
        m_adobeFile = facts.adobe;
        if ((r = startOutput(decoder)) != XP_OK) {
            SetLastError(r);
            return nullptr;
        }
        // Smoothed upsampling at every scale: the merged upsampler does not
        // skip rows.
        decoder.info.do_fancy_upsampling = TRUE;
        // The region is asked for upright; the file stores the part of it
        // that turns into it.
        const uint16_t orientation = m_orientation;
        const XpSize storedScaled(static_cast<int32_t>(decoder.info.output_width),
                                  static_cast<int32_t>(decoder.info.output_height));
        const bool swapped = orientation >= 5 && orientation <= 8;
        XpRect shown;
        if (!shown.Intersect(region, XpRect(0, 0, swapped ? storedScaled.y : storedScaled.x,
                                            swapped ? storedScaled.x : storedScaled.y))) {
            SetLastError(XP_E_INVALID_ARG);
            return nullptr;
        }
        const XpRect part = xpStoredRectForOrientation(shown, storedScaled, orientation);
        auto pixmap = std::make_unique<XpPixmapBgra>();
        if ((r = pixmap->Allocate(part.Width(), part.Height())) != XP_OK) {
            SetLastError(r);
            return nullptr;
        }
        // A cropped row takes the margin and widens to whole iMCUs (at most
        // 32 decoded pixels) on either side.
        RegionJob regionJob;
        regionJob.region = part;
        regionJob.target = pixmap->GetPlane(0);
        regionJob.batchStride = (size_t(part.Width()) + 4 * size_t(kRegionMargin)) * 4;
        std::unique_ptr<uint8_t[]> batch(new (std::nothrow) uint8_t[regionJob.batchStride * kRowBatch]);
        if (!batch) {
            SetLastError(XP_E_OUT_OF_MEMORY);
            return nullptr;
        }
        regionJob.batch = batch.get();
        regionJob.cancel = cancel;
        decoder.user = &regionJob;
        if (!decoder.Run(decodeRegionStep)) {
            SetLastError(decoder.DataEndedEarly() ? XP_E_FILE_DATA : XP_E_NOT_THIS_FORMAT);
            return nullptr;
        }
        if (regionJob.cancelled) {
            SetLastError(XP_E_IMAGE_CANCELLED);
            return nullptr;
        }
        ConvertReadColorsToSrgb(stream, offset, m_adobeFile, *pixmap);
        if (orientation >= 2 && orientation <= 8) {
            pixmap = xpRotatePixmapForOrientation(*pixmap, orientation);
            if (!pixmap) {
                SetLastError(XP_E_OUT_OF_MEMORY);
                return nullptr;
            }
        }
        SetLastError(XP_OK);
        return pixmap;
    } catch (const std::bad_alloc&) {
        SetLastError(XP_E_OUT_OF_MEMORY);
        return nullptr;
    }
}

std::unique_ptr<XpPixmapRgb8> XpImageIoJpeg::ReadRgbImageReduced(XpAbstractFile& stream, int64_t offset,
                                                                 XpImageIoProgressCallback* progress,
                                                                 int32_t reduction)
{
    const int32_t eighths = eighthsOfReduction(reduction);
    if (!isValidEighths(eighths)) {
        SetLastError(XP_E_INVALID_ARG);
        return nullptr;
    }
    try {
        std::unique_ptr<XpPixmapRgb8> pixmap;
        ExifFacts facts;
        const XpResult r = decodeJpegAt(stream, offset, UINT64_MAX, false, progress, eighths, facts, pixmap);
        SetLastError(r);
        return r == XP_OK ? std::move(pixmap) : nullptr;
    } catch (const std::bad_alloc&) {
        SetLastError(XP_E_OUT_OF_MEMORY);
        return nullptr;
    }
}

XpResult XpImageIoJpeg::ReadRgbRows(XpAbstractFile& stream, int64_t offset, XpImageIoProgressCallback* progress,
                                    int32_t eighths, XpJpegRowSink& sink)
{
    XpResult r = XP_E_INVALID_ARG;
    if (isValidEighths(eighths)) {
        try {
            std::unique_ptr<XpPixmapRgb8> none;
            ExifFacts facts;
            r = decodeJpegAt(stream, offset, UINT64_MAX, false, progress, eighths, facts, none, &sink);
        } catch (const std::bad_alloc&) {
            r = XP_E_OUT_OF_MEMORY;
        }
    }
    SetLastError(r);
    return r;
}

std::unique_ptr<XpPixmapBgra> XpImageIoJpeg::ReadThumbnailFromStream(XpAbstractFile& stream, int64_t offset)
{
    ClearReadFacts();
    try {
        std::unique_ptr<XpPixmapBgra> thumbnail;
        ExifFacts facts;
        const XpResult r = decodeJpegAt(stream, offset, UINT64_MAX, true, nullptr, 8, facts, thumbnail);
        m_orientation = facts.orientation;
        m_mainWidth = facts.mainWidth;
        m_mainHeight = facts.mainHeight;
        m_adobeFile = facts.adobe;
        SetLastError(r);
        if (r != XP_OK || !thumbnail)
            return nullptr;

        // A 160 x 120 thumbnail of an image of another shape carries black
        // bars: keep the part that shows the image.
        if (m_mainWidth > 0 && m_mainHeight > 0 && thumbnail->GetWidth() == kThumbnailWidth &&
            thumbnail->GetHeight() == kThumbnailHeight) {
            int32_t fw = 0;
            int32_t fh = 0;
            xpFitSize(m_mainWidth, m_mainHeight, kThumbnailWidth, kThumbnailHeight, fw, fh);
            fw = std::max(fw, 1);
            fh = std::max(fh, 1);
            if (fw < kThumbnailWidth || fh < kThumbnailHeight) {
                const int32_t left = (kThumbnailWidth - fw) / 2;
                const int32_t top = (kThumbnailHeight - fh) / 2;
                if (XpResult c = xpCropPixmapInPlace(*thumbnail, XpRect(left, top, left + fw, top + fh))) {
                    SetLastError(c);
                    return nullptr;
                }
            }
        }
        thumbnail = ApplyOrientation(std::move(thumbnail), m_orientation);
        if (thumbnail)
            ConvertReadColorsToSrgb(stream, offset, m_adobeFile, *thumbnail);
        return thumbnail;
    } catch (const std::bad_alloc&) {
        SetLastError(XP_E_OUT_OF_MEMORY);
        return nullptr;
    }
}

XpResult XpImageIoJpeg::GetStoredSize(XpAbstractFile& stream, int64_t offset, XpSize& size, bool ignoreOrientation)
{
    try {
        if (XpResult r = stream.Seek(offset, XP_SEEK_BEGIN))
            return r;
        if (XpResult r = xpCheckJpegHeader(stream))
            return r;
        JpegDecoder decoder(stream);
        if (!decoder.IsReady())
            return XP_E_OUT_OF_MEMORY;
        DecodeJob job;
        job.saveApp1 = !ignoreOrientation;
        decoder.user = &job;
        if (!decoder.Create())
            return XP_E_OUT_OF_MEMORY;
        if (!decoder.Run(readHeaderStep))
            return XP_E_NOT_THIS_FORMAT;
        size = XpSize(static_cast<int32_t>(decoder.info.image_width),
                      static_cast<int32_t>(decoder.info.image_height));
        if (!ignoreOrientation) {
            const std::unique_ptr<XpTiffTagManager> tags = loadExifTags(findExifSegment(decoder.info));
            const XpTiffTagIFD* ifd0 = tags ? tags->IfdAt(0) : nullptr;
            const uint16_t orientation = ifd0 ? ifd0->FindShort(XP_TIFF_TAG_ORIENTATION, true) : 0;
            if (orientation >= 5 && orientation <= 8)
                std::swap(size.x, size.y);
        }
        return XP_OK;
    } catch (const std::bad_alloc&) {
        return XP_E_OUT_OF_MEMORY;
    }
}

XpResult XpImageIoJpeg::CheckSignature(XpAbstractFile& stream, int64_t offset)
{
    if (XpResult r = stream.Seek(offset, XP_SEEK_BEGIN))
        return r;
    if (XpResult r = xpCheckJpegHeader(stream))
        return r;
    if (XpResult r = stream.Seek(offset + 2, XP_SEEK_BEGIN))
        return r;
    for (;;) {
        uint8_t marker[2];
        if (XpResult r = readExact(stream, marker, 2))
            return r;
        if (marker[0] != 0xFF || marker[1] < JPEG_APP0 || marker[1] > JPEG_APP0 + 15)
            return XP_E_TAG_MISSING;
        uint32_t length = 0;
        if (XpResult r = readBigEndian16(stream, length))
            return r;
        if (length < 2)
            return XP_E_NOT_THIS_FORMAT;
        int64_t skip = length - 2;
        if (marker[1] == JPEG_APP0 + 1 && length >= 8) {
            uint8_t name[6];
            if (XpResult r = readExact(stream, name, 6))
                return r;
            if (std::memcmp(name, "Exif", 4) == 0)
                return XP_OK;
            skip = length - 8;
        }
        if (XpResult r = stream.Seek(skip, XP_SEEK_CURRENT))
            return r;
    }
}

std::unique_ptr<XpMemoryFile> XpImageIoJpeg::ReadIccProfileDataFromStream(XpAbstractFile& stream, int64_t offset)
{
    try {
        if (XpResult r = stream.Seek(offset, XP_SEEK_BEGIN)) {
            SetLastError(r);
            return nullptr;
        }
        if (XpResult r = xpCheckJpegHeader(stream)) {
            SetLastError(r);
            return nullptr;
        }
        JpegDecoder decoder(stream);
        DecodeJob job;
        job.saveApp2 = true;
        decoder.user = &job;
        if (!decoder.IsReady() || !decoder.Create()) {
            SetLastError(XP_E_OUT_OF_MEMORY);
            return nullptr;
        }
        if (!decoder.Run(readHeaderStep)) {
            SetLastError(XP_E_NOT_THIS_FORMAT);
            return nullptr;
        }

        // The chunks by their numbers 1 to n; every chunk must claim the
        // same n and each number must come once, else the profile is not
        // whole and is better not used at all.
        std::vector<jpeg_saved_marker_ptr> chunks;
        uint32_t total = 0;
        size_t found = 0;
        for (jpeg_saved_marker_ptr m = decoder.info.marker_list; m; m = m->next) {
            if (m->marker != JPEG_APP0 + 2 || m->data_length < kIccHeaderBytes ||
                std::memcmp(m->data, kIccSignature, sizeof kIccSignature) != 0)
                continue;
            const uint32_t number = m->data[12];
            const uint32_t count = m->data[13];
            if (found++ == 0) {
                total = count;
                chunks.assign(count, nullptr);
            }
            if (count != total || number < 1 || number > total || chunks[number - 1]) {
                SetLastError(XP_E_NOT_THIS_FORMAT);
                return nullptr;
            }
            chunks[number - 1] = m;
        }
        if (found == 0) {
            SetLastError(XP_E_TAG_MISSING);
            return nullptr;
        }
        if (found != total) {
            SetLastError(XP_E_NOT_THIS_FORMAT);
            return nullptr;
        }
        auto profile = std::make_unique<XpMemoryFile>();
        for (jpeg_saved_marker_ptr chunk : chunks) {
            if (XpResult r = profile->Write(chunk->data + kIccHeaderBytes, chunk->data_length - kIccHeaderBytes,
                                            nullptr)) {
                SetLastError(r);
                return nullptr;
            }
        }
        SetLastError(XP_OK);
        return profile;
    } catch (const std::bad_alloc&) {
        SetLastError(XP_E_OUT_OF_MEMORY);
        return nullptr;
    }
}

// --- Free functions ----------------------------------------------------------------------

XpResult xpCheckJpegHeader(XpAbstractFile& stream)
{
    const int64_t start = stream.Tell();
    XpResult result = XP_OK;
    uint8_t soi[2];
    result = readExact(stream, soi, 2);
    if (result == XP_OK && (soi[0] != 0xFF || soi[1] != 0xD8))
        result = XP_E_NOT_THIS_FORMAT;
    while (result == XP_OK) {
        uint8_t marker[2];
        if ((result = readExact(stream, marker, 2)) != XP_OK)
            break;
        if (marker[0] != 0xFF) {
            result = XP_E_NOT_THIS_FORMAT;
            break;
        }
        if (marker[1] < JPEG_APP0 || marker[1] > JPEG_APP0 + 15)
            break; // the first marker that is not an application segment
        uint32_t length = 0;
        if ((result = readBigEndian16(stream, length)) != XP_OK)
            break;
        if (length < 2) {
            result = XP_E_NOT_THIS_FORMAT;
            break;
        }
        result = stream.Seek(length - 2, XP_SEEK_CURRENT);
    }
    if (start >= 0)
        stream.Seek(start, XP_SEEK_BEGIN);
    return result;
}
