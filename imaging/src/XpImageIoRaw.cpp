/*
 * Reads the embedded JPEG previews, sizes, orientation and content hashes of the TIFF-based RAW
 * containers .QMT, .QM2 and .VZK, and hands a file to the RAW engine for full decoding. The path
 * forms name the file first, which sets the type code that decides how its maker note is parsed,
 * then open it and work on its tag tree. Tags lead to a preview position, the JPEG reader decodes
 * it, and cropping, turning and scaling follow. Opening for the engine first checks a .QMT file's
 * length and may substitute a repaired copy. Failures reach callers as a result code or through
 * the last error.
 */
#include "imaging/XpImageIoRaw.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "base/XpDateTime.h"
#include "base/XpFile.h"
#include "base/XpFileOperation.h"
#include "base/XpHash.h"
#include "imaging/XpImageIoJpeg.h"
#include "imaging/XpPixmapOps.h"
#include "imaging/XpRawEngine.h"
#include "imaging/XpScale.h"
#include "imaging/XpTiffTagIFD.h"
#include "imaging/XpTiffTagManager.h"
#include "imaging/XpTiffInPlace.h"
#include "imaging/XpTiffTags.h"

namespace {

constexpr uint16_t kImageWidth = 256;
constexpr uint16_t kImageLength = 257;
constexpr uint16_t kModel = 272;
constexpr uint16_t kSoftware = 305;
// Maker note tag whose values 2 and 256 make GetStoredSize replace the RAW IFD's size with a fixed
// one.
constexpr uint16_t kMakerModelCode = 0xB001;
// Maker note tag with two longs, height first and width second; GetStoredSize swaps them into
// width and height.
constexpr uint16_t kMakerFullSize = 0xB02B;

// Fixed image sizes and .QMT file lengths of the models whose files do not
// state their size.
struct ModelFacts {
    // Compared with the model tag of IFD0.
    const char* model;
    int32_t width;
    int32_t height;
    // The least length a .QMT file of this model may have; a longer file passes as well.
    uint64_t qmtLength;
};
constexpr ModelFacts kModels[] = {
    {"QRX-B512", 3264, 2448, 17393344},
    {"QRX-T6", 3072, 2304, 15512256},
};

// The software of .VZK files that the maker's converter must turn into .QM2
// files first: the model name, a space and a firmware version.
constexpr char kConvertedSoftware[] = "VAVO-R420 v";
// Without the terminating zero, so that the comparison is one of prefixes: 11 characters here.
constexpr size_t kConvertedSoftwareLength = sizeof kConvertedSoftware - 1;

// Ignores case. The extension is given with its dot, as in ".QMT".
bool hasExtension(const XpString& path, const char16_t* extension)
{
    return XpFileOperation::GetExtension(path).CompareNoCase(extension) == 0;
}

// XP_OK is zero, so callers test the result directly in an if and enter the branch on failure.
XpResult openForReading(XpFile& file, const XpString& path)
{
    return file.OpenPath(path, XP_FILE_READ, XP_SHARE_READ);
}

// The single IFD below IFD0's SubIFDs tag, or null.
const XpTiffTagIFD* singleSubIfd(const XpTiffTagIFD& ifd0)
{
    const XpTiffTagDataBase* tag = ifd0.FindTag(XP_TIFF_TAG_SUB_IFDS, false);
    if (!tag || !tag->IsSubIfd())
        return nullptr;
    // The cast holds because IsSubIfd was tested above. With two or more nested IFDs there is no
    // telling here which one is the RAW data, so the answer is null.
    const auto& nested = static_cast<const XpTiffTagDataIFD&>(*tag);
    return nested.IfdCount() == 1 ? nested.IfdAt(0) : nullptr;
}

// Returns 0 when the tag cannot be read, so 0 means "not stated" to the callers and is never an
// impossible size.
uint32_t sizeTag(const XpTiffTagIFD* ifd, uint16_t tag)
{
    uint32_t value = 0;
    return xpGetShortOrLongTag(ifd, tag, value, false) == XP_OK ? value : 0;
}

// Whether a size the header gives (IFD0's, the single RAW data IFD's, the
// maker note's full size) is longer than any picture of these containers:
// the file is damaged.
bool impossibleSize(const XpTiffTagManager& tags)
{
    const auto tooLong = [](uint32_t side) { return side > XP_RAW_MAX_SIDE; };
    const XpTiffTagIFD* ifd0 = tags.IfdAt(0);
    if (!ifd0)
        return false;
    if (tooLong(sizeTag(ifd0, kImageWidth)) || tooLong(sizeTag(ifd0, kImageLength)))
        return true;
    if (const XpTiffTagIFD* raw = singleSubIfd(*ifd0))
        if (tooLong(sizeTag(raw, kImageWidth)) || tooLong(sizeTag(raw, kImageLength)))
            return true;
    const XpTiffTagIFD* makerNote = tags.MakerNoteIfd();
    const auto* full = makerNote ? makerNote->FindTagOf<XpTiffTagTypeLong>(kMakerFullSize) : nullptr;
    // The count is tested before the two values are read; a shorter tag is ignored rather than
    // taken as damage.
    return full && full->GetCount() >= 2 && (tooLong((*full)[0]) || tooLong((*full)[1]));
}

// Cuts the pixmap in place to the centred rectangle of that size when it is
// smaller than the pixmap in either direction. 0 when nothing is to cut.
XpResult cropCentred(XpPixmapBgra& pixmap, int32_t width, int32_t height)
{
    const int32_t pw = pixmap.GetWidth();
    const int32_t ph = pixmap.GetHeight();
    if (width < 1 || height < 1 || (width >= pw && height >= ph))
        return XP_OK;
    // An odd remainder leaves the extra row or column at the bottom or right. Cutting 160x120 to
    // 160x106 gives left 0 and top 7, so rows 7 to 112 stay.
    const int32_t left = (pw - width) / 2;
    const int32_t top = (ph - height) / 2;
    return xpCropPixmapInPlace(pixmap, XpRect(left, top, left + width, top + height));
}

} // namespace

XpImageIoQMT_RAW::~XpImageIoQMT_RAW() = default;

// GetTagReadMode chooses by this code, so each path form must call this before tags are parsed;
// otherwise the code of the previously named file would still apply.
void XpImageIoQMT_RAW::NameFile(const XpString& path)
{
    m_typeCode = xpGetFileType(path);
}

// --- Path forms -------------------------------------------------------------------

XpSharedPtr<XpTiffTagManager> XpImageIoQMT_RAW::ReadTagManager(const XpString& path)
{
    NameFile(path);
    return XpImageIo::ReadTagManager(path);
}

namespace {

// A file opened for reading that takes writes as the byte ranges they would
// change, and changes nothing: run over it, the suite's tag writers tell
// which bytes of this file they rewrite in place.
class RewriteRecorder final : public XpFile {
public:
    // Records the half-open range from the current position: 2 bytes at position 100 become {100,
    // 102}. The buffer is ignored, and the full count is reported so that the writer carries on as
    // after a real write.
    XpResult Write(const void* /*buffer*/, uint64_t count, uint64_t* countWritten) override
    {
        const int64_t at = Tell();
        if (at < 0)
            return XP_E_FILE_FAIL;
        ranges.push_back({uint64_t(at), uint64_t(at) + count});
        if (countWritten)
            *countWritten = count;
        // Moves on as a real write would, so that a following write without a seek is recorded at
        // the right place.
        return Seek(int64_t(count), XP_SEEK_CURRENT);
    }
    XpResult WriteAndFlush(const void* buffer, uint64_t count, uint64_t* countWritten) override
    {
        return Write(buffer, count, countWritten);
    }
    XpResult Flush() override { return XP_OK; }

    std::vector<XpByteRange> ranges;
};

} // namespace

// Identifies a file by two hashes, one of its RAW samples and one of everything else, so that a
// changed rating or orientation leaves both the same. The picture is assigned at the very end and
// stays untouched on failure; the identity is filled in earlier and may be set even then.
XpResult XpImageIoQMT_RAW::ReadPicture(const XpString& path, XpRawPicture& picture, XpFileIdentity& identity)
{
    RewriteRecorder file;
    if (XpResult opened = file.OpenPath(path, XP_FILE_READ, XP_SHARE_READ))
        return opened;
    if (!file.GetIdentity(&identity))
        return XP_E_FILE_FAIL;
    NameFile(path);
    const XpSharedPtr<XpTiffTagManager> tags = ReadTagManagerFromStream(file, 0);
    const XpTiffTagIFD* ifd0 = tags ? tags->IfdAt(0) : nullptr;
    const XpTiffTagIFD* raw = tags ? tags->SubIfd() : nullptr;
    const XpTiffTagDataBase* strips = raw ? raw->FindTag(XP_TIFF_TAG_STRIP_OFFSETS) : nullptr;
    uint32_t at = 0;
    uint32_t length = 0;
    XpRawPicture read;
    // The hashing below knows a single run of samples, so a RAW IFD with more than one strip is
    // refused.
    if (!ifd0 || !strips || strips->GetCount() != 1 ||
        xpGetShortOrLongTag(raw, XP_TIFF_TAG_STRIP_OFFSETS, at, false) != XP_OK ||
        xpGetShortOrLongTag(raw, XP_TIFF_TAG_STRIP_BYTE_COUNTS, length, false) != XP_OK ||
        xpGetShortOrLongTag(raw, XP_TIFF_TAG_IMAGE_WIDTH, read.width, false) != XP_OK ||
        xpGetShortOrLongTag(raw, XP_TIFF_TAG_IMAGE_LENGTH, read.height, false) != XP_OK)
        return XP_E_NOT_THIS_FORMAT;
    const int64_t size = file.GetSize();
    // Added in 64 bits, since a 32-bit sum could wrap: 0xFFFFFFF0 + 0x20 would become 0x10 and
    // pass as lying within the file.
    if (size < 0 || uint64_t(at) + length > uint64_t(size))
        return XP_E_NOT_THIS_FORMAT;
    read.captureDate = ifd0->FindAscii(XP_TIFF_TAG_DATE_TIME_ORIGINAL, true);
    read.sampleBytes = length;
    // Both hashes start at the FNV offset value and are passed back in with each block, so the
    // result does not depend on how the file is split into blocks.
    read.sampleHash = kXpFnvOffset;
    read.containerHash = kXpFnvOffset;

    // The values the browser rewrites in place (a rating, the orientation,
    // with the date of the change) are no part of what the file is: the
    // writers themselves, run without writing, name their bytes, which
    // count as zeros. Where a writer finds nothing to rewrite, nothing is
    // left out.
    uint32_t noRating = 0;
    // The values handed over here do not matter, because the recorder keeps positions and lengths
    // but no contents. These calls must come before the hashing pass, which reads the collected
    // ranges.
    xpReadWriteMakerNoteRating(file, 0, true, &noRating);
    xpWriteOrientationInPlace(file, 0, 0, true);
    xpWriteDateTimeInPlace(file, 0, XpDateTime::Now(), false);

    // One pass over the whole file: the strip of samples goes into its own
    // hash, every other byte into the container's.
    const uint64_t stripBegin = at;
    const uint64_t stripEnd = uint64_t(at) + length;
    // The tag reading and the writers have moved the file position, so the pass has to go back to
    // the start.
    if (XpResult sought = file.Seek(0, XP_SEEK_BEGIN))
        return sought;
    // Blocks of at most 1 MiB, or the whole file when it is smaller.
    std::vector<uint8_t> buffer(std::min<size_t>(size_t(size), size_t(1) << 20));
    for (uint64_t position = 0; position < uint64_t(size);) {
        const uint64_t want = std::min<uint64_t>(uint64_t(size) - position, buffer.size());
        uint64_t got = 0;
        const XpResult result = file.Read(buffer.data(), want, &got);
        // A short read ends the pass even if it was reported as a success; hashing the part that
        // came would give a wrong identity.
        if (got != want)
            return result != XP_OK ? result : XP_E_FILE_EOF;
        const uint64_t end = position + got;
        // The part of the strip inside this block, empty when they do not meet. For a strip from
        // 1000000 to 3000000, the first block (0 to 1048576) gives its last 48576 bytes to the
        // samples, the second gives all of them, and a full third one gives 902848 and leaves
        // 145728 for the container.
        const uint64_t samplesFrom = std::clamp(stripBegin, position, end);
        const uint64_t samplesTo = std::clamp(stripEnd, position, end);
        read.sampleHash =
            xpFnv1a64(buffer.data() + (samplesFrom - position), size_t(samplesTo - samplesFrom), read.sampleHash);
        // Zeroed after the sample hash is taken and before the container hash, so a recorded range
        // cannot alter the sample hash. Ranges are clamped to the block, which lets one that
        // crosses a block border be cleared in two steps.
        for (const XpByteRange& range : file.ranges) {
            const uint64_t from = std::clamp(range.begin, position, end);
            const uint64_t to = std::clamp(range.end, position, end);
            if (from < to)
                std::memset(buffer.data() + (from - position), 0, size_t(to - from));
        }
        // The container's bytes before the strip, then those after it. In a block without samples
        // one of the two calls covers the whole block and the other gets length 0.
        read.containerHash = xpFnv1a64(buffer.data(), size_t(samplesFrom - position), read.containerHash);
        read.containerHash =
            xpFnv1a64(buffer.data() + (samplesTo - position), size_t(end - samplesTo), read.containerHash);
        position = end;
    }
    picture = read;
    return XP_OK;
}

XpResult XpImageIoQMT_RAW::GetImageSize(const XpString& path, XpSize& size)
{
    NameFile(path);
    return XpImageIo::GetImageSize(path, size);
}

XpResult XpImageIoQMT_RAW::GetStoredImageSize(const XpString& path, XpSize& size)
{
    NameFile(path);
    return XpImageIo::GetStoredImageSize(path, size);
}

XpResult XpImageIoQMT_RAW::GetImageSizeByName(const XpString& path, XpSize& size)
{
    return GetImageSize(path, size);
}

// Decodes the preview at full size, cuts it to the picture's shape, turns it and then shrinks it
// to fit the given box. The progress callback is not used.
std::unique_ptr<XpPixmapBgra> XpImageIoQMT_RAW::ReadImageScaled(const XpString& path, int32_t width, int32_t height,
                                                                XpImageIoProgressCallback*, bool convertColors,
                                                                bool applyOrientation)
{
    if (width < 1 || height < 1) {
        SetLastError(XP_E_INVALID_ARG);
        return nullptr;
    }
    NameFile(path);
    uint16_t orientation = 0;
    std::unique_ptr<XpPixmapBgra> pixmap;
    {
        // The inner block closes the file before the pixmap is turned and scaled.
        XpFile file;
        if (XpResult r = openForReading(file, path)) {
            SetLastError(r);
            return nullptr;
        }
        pixmap = ReadPreview(file, 0, orientation, convertColors, 1, true);
    }
    // ReadPreview has already set the last error.
    if (!pixmap)
        return nullptr;
    // 0 means that no orientation was read and 1 is upright in TIFF, so neither needs a turn.
    // Turning comes before fitting because the box applies to the picture as shown: 1600x1200
    // turned to 1200x1600 fits 800x800 as 600x800.
    if (applyOrientation && orientation != 0 && orientation != 1)
        pixmap = ApplyOrientation(std::move(pixmap), orientation);
    // Shrunk to fit; a preview smaller than the target stays as it is.
    if (width < pixmap->GetWidth() || height < pixmap->GetHeight()) {
        int32_t fw = 0;
        int32_t fh = 0;
        xpFitSize(pixmap->GetWidth(), pixmap->GetHeight(), width, height, fw, fh);
        // A very long, narrow picture can fit with a side of 0, which is raised to 1: 4000x2 in a
        // box of 100x100 would be only 0.05 high.
        if (XpResult r = xpResizePixmap(*pixmap, std::max(fw, 1), std::max(fh, 1))) {
            SetLastError(r);
            return nullptr;
        }
    }
    return pixmap;
}

// Unlike ReadImageScaled, passes the reduction on to the JPEG reader and returns the preview
// uncropped and without fitting it to a box.
std::unique_ptr<XpPixmapBgra> XpImageIoQMT_RAW::ReadImageFromFile(const XpString& path, int32_t reduction,
                                                                  XpImageIoProgressCallback*, bool convertColors,
                                                                  bool applyOrientation)
{
    NameFile(path);
    uint16_t orientation = 0;
    std::unique_ptr<XpPixmapBgra> pixmap;
    {
        XpFile file;
        if (XpResult r = openForReading(file, path)) {
            SetLastError(r);
            return nullptr;
        }
        pixmap = ReadPreview(file, 0, orientation, convertColors, reduction, false);
    }
    if (pixmap && applyOrientation && orientation != 0 && orientation != 1)
        pixmap = ApplyOrientation(std::move(pixmap), orientation);
    return pixmap;
}

// Takes the small JPEG of the last suitable IFD, brings it within the thumbnail limits, cuts it to
// the picture's shape and turns it. A .QMT file that is too short for its model is refused before
// anything is decoded.
std::unique_ptr<XpPixmapBgra> XpImageIoQMT_RAW::ReadThumbnail(const XpString& path)
{
    NameFile(path);
    if (XpResult r = CheckQmtLength(path)) {
        SetLastError(r);
        return nullptr;
    }

    uint16_t orientation = 0;
    std::unique_ptr<XpPixmapBgra> pixmap;
    {
        XpFile file;
        if (XpResult r = openForReading(file, path)) {
            SetLastError(r);
            return nullptr;
        }
        XpSharedPtr<XpTiffTagManager> tags = ReadTagManagerFromStream(file, 0);
        if (!tags || !tags->HasIfds()) {
            SetLastError(XP_E_TAG_MISSING);
            return nullptr;
        }
        if (impossibleSize(*tags)) {
            SetLastError(XP_E_IMAGE_SIZE_IMPOSSIBLE);
            return nullptr;
        }
        // The thumbnail of IFD1, or of IFD0 in a file with one IFD.
        const XpTiffTagIFD* ifd = tags->IfdAt(1) ? tags->IfdAt(1) : tags->IfdAt(0);
        uint32_t position = 0;
        XpResult r = xpGetLongTag(ifd, XP_TIFF_TAG_JPEG_INTERCHANGE_FORMAT, position, false);
        // Position 0 is the TIFF header, so no JPEG can start there; the value counts as a missing
        // tag.
        if (r == XP_OK && position == 0)
            r = XP_E_TAG_MISSING;
        SetLastError(r);
        if (r != XP_OK)
            return nullptr;
        // Read from the IFD that holds the thumbnail, which need not be IFD0. If the tag is
        // missing, orientation stays 0 and nothing is turned.
        xpGetShortTag(ifd, XP_TIFF_TAG_ORIENTATION, orientation, false);
        pixmap = DecodeJpeg(file, ifd, position, 1);
    }
    if (!pixmap)
        return nullptr;

    if (pixmap->GetWidth() > XP_RAW_THUMBNAIL_WIDTH || pixmap->GetHeight() > XP_RAW_THUMBNAIL_HEIGHT) {
        if (XpResult r = xpResizePixmap(*pixmap, XP_RAW_THUMBNAIL_WIDTH, XP_RAW_THUMBNAIL_HEIGHT)) {
            SetLastError(r);
            return nullptr;
        }
    }

    // Cut to the stored image's aspect ratio, in even sizes.
    XpSize stored;
    // Failing to get the size is no error here: the thumbnail is then returned without the cut.
    if (GetStoredImageSize(path, stored) == XP_OK && stored.x > 0 && stored.y > 0) {
        int32_t fw = 0;
        int32_t fh = 0;
        xpFitSize(stored.x, stored.y, pixmap->GetWidth(), pixmap->GetHeight(), fw, fh);
        // Clearing the lowest bit rounds down to even. A 3888x2592 picture in a 160x120 thumbnail
        // fits as 160 by 106.67, which becomes 106 whether it was rounded to 106 or 107. A side
        // that falls to 0 makes cropCentred leave the pixmap alone.
        if (XpResult r = cropCentred(*pixmap, fw & ~1, fh & ~1)) {
            SetLastError(r);
            return nullptr;
        }
    }
    // Turned last, because the cut above goes by the stored size, which is that of the picture
    // before turning.
    if (orientation != 0 && orientation != 1)
        pixmap = ApplyOrientation(std::move(pixmap), orientation);
    return pixmap;
}

// Rewrites the orientation inside the file itself, for .QM2 and for .VZK files that need no
// conversion; other types are refused.
XpResult XpImageIoQMT_RAW::SetOrientation(const XpString& path, int32_t rotation)
{
    const XpFileType type = xpGetFileType(path);
    // A .VZK file that cannot be opened counts as needing no conversion, so a missing one gets
    // past this test and is reported as not found below.
    const bool writable = type == XP_FILE_TYPE_QM2 || (type == XP_FILE_TYPE_VZK && !xpNeedsVzkConversion(path));
    if (!writable)
        return XP_E_FORMAT_UNSUPPORTED;
    if (!XpFileOperation::FileExists(path))
        return XP_E_FILE_NOT_FOUND;
    XpFile file;
    if (XpResult r = file.OpenPath(path, XP_FILE_READ_WRITE, XP_SHARE_READ))
        return r;
    return xpWriteOrientationInPlace(file, 0, rotation, false);
}

// --- Stream forms -------------------------------------------------------------------

int32_t XpImageIoQMT_RAW::GetTagReadMode()
{
    return m_typeCode == XP_FILE_TYPE_QM2 || m_typeCode == XP_FILE_TYPE_VZK ? XP_TIFF_READ_MAKER_NOTE_ALWAYS
                                                                            : XP_TIFF_READ_MAKER_NOTE_AS_VALUE;
}

XpResult XpImageIoQMT_RAW::CheckSignature(XpAbstractFile& stream, int64_t offset)
{
    return xpCheckTiffByteOrderMark(stream, offset);
}

// Takes the size from IFD0 if both sides are stated there, otherwise from the single RAW IFD, with
// the maker note's values taking precedence over the latter. The output size is written only on
// success.
XpResult XpImageIoQMT_RAW::GetStoredSize(XpAbstractFile& stream, int64_t offset, XpSize& size,
                                         bool ignoreOrientation)
{
    // A code-returning operation: the last result stays as it was.
    const XpResult kept = GetLastError();
    XpSharedPtr<XpTiffTagManager> tags = ReadTagManagerFromStream(stream, offset);
    SetLastError(kept);
    const XpTiffTagIFD* ifd0 = tags ? tags->IfdAt(0) : nullptr;
    if (!ifd0)
        return XP_E_NOT_THIS_FORMAT;

    uint32_t width = sizeTag(ifd0, kImageWidth);
    uint32_t height = sizeTag(ifd0, kImageLength);
    // Tested before a size is chosen, so an absurd value in any of the checked places refuses the
    // file, even where another source would have been used.
    if (impossibleSize(*tags))
        return XP_E_IMAGE_SIZE_IMPOSSIBLE;
    bool orientable = false;
    if (width != 0 && height != 0) {
        const XpStringA model = ifd0->FindAscii(kModel);
        // For a listed model the size in IFD0 is not that of the picture, so the fixed one
        // replaces it.
        for (const ModelFacts& facts : kModels) {
            if (model == facts.model) {
                width = uint32_t(facts.width);
                height = uint32_t(facts.height);
            }
        }
        orientable = true;
    } else if (const XpTiffTagDataBase* subIfds = ifd0->FindTag(XP_TIFF_TAG_SUB_IFDS, false);
               subIfds && subIfds->IsSubIfd()) {
        const XpTiffTagIFD* makerNote = tags->MakerNoteIfd();
        if (const XpTiffTagIFD* raw = singleSubIfd(*ifd0)) {
            width = sizeTag(raw, kImageWidth);
            height = sizeTag(raw, kImageLength);
            uint32_t code = 0;
            if (xpGetShortOrLongTag(makerNote, kMakerModelCode, code, false) == XP_OK) {
                if (code == 2) {
                    width = 3888;
                    height = 2592;
                } else if (code == 256) {
                    width = 3872;
                    height = 2592;
                }
            }
            // Stays false when the size can come from the maker note alone; the sides are then not
            // swapped, whatever the orientation says.
            orientable = true;
        }
        const auto* full = makerNote ? makerNote->FindTagOf<XpTiffTagTypeLong>(kMakerFullSize) : nullptr;
        // Replaces a size found above, the fixed ones included. Values {2592, 3888} give a width
        // of 3888 and a height of 2592.
        if (full && full->GetCount() >= 2 && (*full)[0] != 0 && (*full)[1] != 0) {
            width = (*full)[1];
            height = (*full)[0];
        }
    }
    // Catches the case where no source gave a size, and keeps the casts to int32_t below within
    // range.
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX)
        return XP_E_NOT_THIS_FORMAT;

    size = XpSize(int32_t(width), int32_t(height));
    if (!ignoreOrientation && orientable) {
        uint16_t orientation = 1;
        xpGetShortTag(ifd0, XP_TIFF_TAG_ORIENTATION, orientation, true);
        // Orientations 5 to 8 include a quarter turn in TIFF, so 3888x2592 with orientation 6 is
        // reported as 2592x3888.
        if (orientation >= 5 && orientation <= 8)
            std::swap(size.x, size.y);
    }
    return XP_OK;
}

// --- Previews -----------------------------------------------------------------------

std::unique_ptr<XpPixmapBgra> XpImageIoQMT_RAW::DecodeJpeg(XpAbstractFile& stream, const XpTiffTagIFD* ifd,
                                                           uint32_t position, int32_t reduction)
{
    // The stated length keeps whatever follows the stream (the raw data)
    // from feeding a damaged one.
    uint32_t length = 0;
    xpGetShortOrLongTag(ifd, XP_TIFF_TAG_JPEG_INTERCHANGE_FORMAT_LENGTH, length, false);
    XpImageIoJpeg jpeg;
    std::unique_ptr<XpPixmapBgra> pixmap = jpeg.ReadEmbeddedImage(stream, int64_t(position), length, reduction);
    // The JPEG reader is a separate object with its own last error, which is copied so that
    // callers find the outcome on this one.
    SetLastError(jpeg.GetLastError());
    return pixmap;
}

// Common to both image reading forms. Hands the orientation back without applying it; it is 0 if
// the tag could not be read or the function returned before reading it.
std::unique_ptr<XpPixmapBgra> XpImageIoQMT_RAW::ReadPreview(XpAbstractFile& stream, int64_t offset,
                                                            uint16_t& orientation, bool convertColors,
                                                            int32_t reduction, bool cropToImage)
{
    orientation = 0;
    XpSharedPtr<XpTiffTagManager> tags = ReadTagManagerFromStream(stream, offset);
    const XpTiffTagIFD* ifd0 = tags ? tags->IfdAt(0) : nullptr;
    if (!ifd0) {
        SetLastError(XP_E_TAG_MISSING);
        return nullptr;
    }
    if (impossibleSize(*tags)) {
        SetLastError(XP_E_IMAGE_SIZE_IMPOSSIBLE);
        return nullptr;
    }
    const bool adobe = tags->IsAdobeRgbMarked();
    xpGetShortTag(ifd0, XP_TIFF_TAG_ORIENTATION, orientation, false);
    uint32_t width = sizeTag(ifd0, kImageWidth);
    uint32_t height = sizeTag(ifd0, kImageLength);

    // The preview of IFD0, else the one of IFD1.
    const XpTiffTagIFD* previewIfd = ifd0;
    uint32_t position = 0;
    XpResult r = xpGetLongTag(ifd0, XP_TIFF_TAG_JPEG_INTERCHANGE_FORMAT, position, false);
    // IFD1 is tried only when the tag cannot be read from IFD0. A position of 0 in IFD0 does not
    // lead there but ends as a missing tag below.
    if (r != XP_OK && tags->IfdAt(1)) {
        previewIfd = tags->IfdAt(1);
        r = xpGetLongTag(previewIfd, XP_TIFF_TAG_JPEG_INTERCHANGE_FORMAT, position, false);
    }
    if (r == XP_OK && position == 0)
        r = XP_E_TAG_MISSING;
    if (r != XP_OK) {
        SetLastError(r);
        return nullptr;
    }
    // The picture's size is needed for its proportions in the cut below; if neither IFD states it,
    // the preview stays uncut.
    if (width == 0 || height == 0) {
        if (const XpTiffTagIFD* raw = singleSubIfd(*ifd0)) {
            width = sizeTag(raw, kImageWidth);
            height = sizeTag(raw, kImageLength);
        }
    }

    std::unique_ptr<XpPixmapBgra> pixmap = DecodeJpeg(stream, previewIfd, position, reduction);
    if (!pixmap)
        return nullptr;
    // Converts only when the caller asks for it and the tags mark the picture as Adobe RGB.
    if (convertColors && adobe)
        xpConvertBgraColorsInPlace(*pixmap);
    if (cropToImage && width != 0 && height != 0 && width <= INT32_MAX && height <= INT32_MAX) {
        int32_t fw = 0;
        int32_t fh = 0;
        // Finds the largest area of the picture's shape within the preview and drops what lies
        // outside it. For a 3888x2592 picture in a 1920x1440 preview that is 1920x1280, so 80 rows
        // go at the top and 80 at the bottom.
        xpFitSize(int32_t(width), int32_t(height), pixmap->GetWidth(), pixmap->GetHeight(), fw, fh);
        if (XpResult crop = cropCentred(*pixmap, fw, fh)) {
            SetLastError(crop);
            return nullptr;
        }
    }
    return pixmap;
}

// --- Short .QMT files -----------------------------------------------------------------

XpResult XpImageIoQMT_RAW::CheckQmtLength(const XpString& path)
{
    // Reset first, so that a non-zero value belongs to the file checked last.
    m_shortfall = 0;
    if (!hasExtension(path, u".QMT"))
        return XP_OK;
    const XpResult kept = GetLastError();
    XpSharedPtr<XpTiffTagManager> tags = ReadTagManager(path);
    SetLastError(kept);
    const XpTiffTagIFD* ifd0 = tags ? tags->IfdAt(0) : nullptr;
    if (!ifd0)
        return XP_OK;
    const XpString model = ifd0->FindAsciiWide(kModel);
    for (const ModelFacts& facts : kModels) {
        if (model.CompareNoCase(XpStringA(facts.model).ToWide().GetString()) != 0)
            continue;
        const int64_t size = XpFile(path).GetSize();
        const uint64_t length = size > 0 ? uint64_t(size) : 0;
        if (length >= facts.qmtLength)
            return XP_OK;
        // A QRX-T6 file of 15000000 bytes lacks 15512256 - 15000000 = 512256 bytes. PrepareRawFile
        // repairs only when this is not 0.
        m_shortfall = facts.qmtLength - length;
        return XP_E_NOT_THIS_FORMAT;
    }
    return XP_OK;
}

// Tells whether a file was cut short. An empty file counts as such; one that cannot be opened or
// does not begin like a TIFF does not.
bool XpImageIoQMT_RAW::EndsEarly(const XpString& path)
{
    XpFile file;
    if (file.OpenPath(path, XP_FILE_READ, XP_SHARE_READ) != XP_OK)
        return false;
    const int64_t size = file.GetSize();
    if (size == 0)
        return true;
    uint8_t header[8] = {};
    uint64_t got = 0;
    if (file.Read(header, sizeof header, &got) != XP_OK && got == 0)
        return false;
    // The TIFF byte order mark followed by the number 42 in that order, little-endian or
    // big-endian.
    const bool tiff = got >= 4 && ((header[0] == 'I' && header[1] == 'I' && header[2] == 42 && header[3] == 0) ||
                                   (header[0] == 'M' && header[1] == 'M' && header[2] == 0 && header[3] == 42));
    if (!tiff)
        return false;
    // A header without its first directory is a file cut short as well.
    if (got < sizeof header)
        return true;
    std::vector<XpByteRange> ranges;
    bool beyondEnd = false;
    const XpResult walked = xpCollectReferencedRanges(file, 0, ranges, &beyondEnd);
    // The header has already proved to be TIFF, so a walk that does not recognise the format also
    // means missing data. Other errors say nothing about the length and give false.
    return walked == XP_E_NOT_THIS_FORMAT || (walked == XP_OK && beyondEnd);
}

// Settles which path the engine is to open: the file itself, or a repaired copy if a .QMT file is
// too short. The original is not written to here.
XpResult XpImageIoQMT_RAW::PrepareRawFile(const XpString& path, const XpAskRepairCallback& askRepair,
                                          const XpRepairedCallback& repaired, XpString* openPath)
{
    // Set before any return, so the caller has the original path even on failure.
    if (openPath)
        *openPath = path;
    XpResult result = CheckQmtLength(path);
    // Without both callbacks no repair is tried, and the caller gets the result of the length
    // check.
    if (result == XP_OK || m_shortfall == 0 || !askRepair || !repaired)
        return result;
    // A copy repaired at an earlier open of the same file is taken again
    // without asking; otherwise the user decides.
    const uint64_t shortfall = m_shortfall;
    XpString copy;
    const bool reused = xpFindRepairedCopy(path, shortfall, copy);
    if (!reused) {
        // If the user declines, the error from the length check stands.
        if (!askRepair(path))
            return result;
        result = xpRepairedCopyFor(path, shortfall, copy);
        if (result != XP_OK)
            return result;
    }
    // A reused copy is checked like a new one. One that fails is deleted, so the next open does
    // not find it again. This check also overwrites m_shortfall, which is 0 after success.
    result = CheckQmtLength(copy);
    if (result != XP_OK) {
        XpFileOperation::DeletePermanently(copy);
        return result;
    }
    if (openPath)
        *openPath = copy;
    // Reported for a newly made copy only, and with the path of the original.
    if (!reused)
        repaired(path);
    return XP_OK;
}

int32_t XpImageIoQMT_RAW::OpenRawFile(RawImageFile* rawFile, const XpString& path,
                                      const XpAskRepairCallback& askRepair, const XpRepairedCallback& repaired,
                                      XpString* openedPath)
{
    // A header that gives an impossible size is refused before the engine
    // sizes anything by it.
    XpSize size;
    // Other errors in reading the size do not stop the opening here; the length check and the
    // engine decide.
    if (GetImageSize(path, size) == XP_E_IMAGE_SIZE_IMPOSSIBLE) {
        SetLastError(XP_E_IMAGE_SIZE_IMPOSSIBLE);
        if (openedPath)
            *openedPath = path;
        return XP_RAW_ENGINE_CANNOT_OPEN;
    }
    XpString open;
    const XpResult checked = PrepareRawFile(path, askRepair, repaired, &open);
    SetLastError(checked);
    if (openedPath)
        *openedPath = open;
    if (checked != XP_OK)
        return XP_RAW_ENGINE_CANNOT_OPEN;
    XpRawEngine* engine = xpGetRawEngine();
    if (!engine)
        return XP_E_RAW_ENGINE_UNSUPPORTED;
    return engine->OpenRawFile(rawFile, open);
}

// --- Free functions ---------------------------------------------------------------------

bool xpNeedsVzkConversion(const XpString& path)
{
    if (!hasExtension(path, u".VZK"))
        return false;
    XpFile file;
    if (openForReading(file, path) != XP_OK)
        return false;
    XpTiffTagManager tags;
    if (!tags.Load(file, XP_TIFF_READ_MAKER_NOTE_AS_VALUE) || !tags.IfdAt(0))
        return false;
    const XpStringA software = tags.IfdAt(0)->FindAscii(kSoftware);
    // The length is tested first so that memcmp stays within the string. "VAVO-R420 v1" matches,
    // while "VAVO-R420" with 9 characters fails on length.
    return software.GetLength() >= int32_t(kConvertedSoftwareLength) &&
           std::memcmp(software.GetString(), kConvertedSoftware, kConvertedSoftwareLength) == 0;
}

// Also true for a .VZK file that cannot be read, since the conversion test answers false for it.
bool xpIsDirectVzk(const XpString& path)
{
    return hasExtension(path, u".VZK") && !xpNeedsVzkConversion(path);
}

XpResult xpReadCurrentVersionIndex(const XpString& path, uint32_t& index)
{
    XpFile file;
    if (XpResult r = openForReading(file, path))
        return r;
    // The false selects reading, which suits a file opened without write access.
    return xpReadWriteCurrentVersion(file, 0, false, &index);
}
