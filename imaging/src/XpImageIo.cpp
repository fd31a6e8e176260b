/*
 * Holds what picture readers have in common. The path forms open a file and pass it on to the
 * stream forms at offset 0, while the format-dependent steps here merely report failure and are
 * left to the reader of a format. Methods that return an object leave their code in m_lastResult;
 * the others return it. Tag reads and in-place edits first call CheckSignature, which must leave
 * the stream at the start of the TIFF data. Free functions for orientation, Adobe RGB conversion
 * and tag lookup complete the set.
 */
#include "imaging/XpImageIo.h"

#include "imaging/XpColorSpace.h"

#include <algorithm>
#include <new>

#include "base/XpDateTime.h"
#include "base/XpFile.h"
#include "base/XpFileOperation.h"
#include "imaging/XpIccProfile.h"
#include "imaging/XpScale.h"
#include "imaging/XpTiffInPlace.h"
#include "imaging/XpTiffTagManager.h"
#include "imaging/XpTiffTags.h"
#include "records/GammaTables.h"

namespace {

constexpr uint16_t kInterColorProfileTag = 34675;

// Readers open for reading, the in-place edits for update; others may read
// the file meanwhile.
XpResult openForReading(XpFile& file, const XpString& path)
{
    return file.OpenPath(path, XP_FILE_READ, XP_SHARE_READ);
}

// Update needs an existing file: opening for update would create one.
XpResult openForUpdate(XpFile& file, const XpString& path)
{
    if (!XpFileOperation::FileExists(path))
        return XP_E_FILE_NOT_FOUND;
    return file.OpenPath(path, XP_FILE_READ_WRITE, XP_SHARE_READ);
}

} // namespace

XpImageIo::~XpImageIo() = default;

// --- Path forms ------------------------------------------------------------------

std::unique_ptr<XpPixmapBgra> XpImageIo::ReadImageScaled(const XpString& path, int32_t width, int32_t height,
                                                         XpImageIoProgressCallback* progress, bool convertColors,
                                                         bool applyOrientation)
{
    XpFile file;
    // The condition is true for any failure, since XP_OK is zero; the same form is used
    // throughout.
    if (XpResult r = openForReading(file, path)) {
        m_lastResult = r;
        return nullptr;
    }
    return ReadImageScaledFromStream(file, 0, width, height, progress, convertColors, applyOrientation);
}

std::unique_ptr<XpPixmapBgra> XpImageIo::ReadImageFromFile(const XpString& path, int32_t reduction,
                                                           XpImageIoProgressCallback* progress, bool convertColors,
                                                           bool applyOrientation)
{
    XpFile file;
    if (XpResult r = openForReading(file, path)) {
        m_lastResult = r;
        return nullptr;
    }
    return ReadImageReduced(file, 0, reduction, progress, convertColors, applyOrientation);
}

std::unique_ptr<XpPixmapBgra> XpImageIo::ReadThumbnail(const XpString& path)
{
    XpFile file;
    if (XpResult r = openForReading(file, path)) {
        m_lastResult = r;
        return nullptr;
    }
    return ReadThumbnailFromStream(file, 0);
}

XpResult XpImageIo::GetImageSize(const XpString& path, XpSize& size)
{
    XpFile file;
    if (XpResult r = openForReading(file, path))
        return r;
    return GetImageSizeFromStream(file, 0, size);
}

XpResult XpImageIo::GetStoredImageSize(const XpString& path, XpSize& size)
{
    XpFile file;
    if (XpResult r = openForReading(file, path))
        return r;
    return GetStoredImageSizeFromStream(file, 0, size);
}

XpResult XpImageIo::GetImageSizeByName(const XpString& path, XpSize& size)
{
    return GetImageSize(path, size);
}

XpSharedPtr<XpTiffTagManager> XpImageIo::ReadTagManager(const XpString& path)
{
    // Unlike the other path forms this one also covers opening the file, so running out of memory
    // there becomes a result code too.
    try {
        XpFile file;
        if (XpResult r = openForReading(file, path)) {
            m_lastResult = r;
            return XpSharedPtr<XpTiffTagManager>();
        }
        return ReadTagManagerFromStream(file, 0);
    } catch (const std::bad_alloc&) {
        m_lastResult = XP_E_OUT_OF_MEMORY;
        return XpSharedPtr<XpTiffTagManager>();
    }
}

std::unique_ptr<icc_profile> XpImageIo::ReadIccProfile(const XpString& path)
{
    XpFile file;
    if (XpResult r = openForReading(file, path)) {
        m_lastResult = r;
        return nullptr;
    }
    return ReadIccProfileFromStream(file, 0);
}

std::unique_ptr<XpMemoryFile> XpImageIo::ReadIccProfileData(const XpString& path)
{
    XpFile file;
    if (XpResult r = openForReading(file, path)) {
        m_lastResult = r;
        return nullptr;
    }
    return ReadIccProfileDataFromStream(file, 0);
}

XpResult XpImageIo::SetOrientation(const XpString& path, int32_t rotation)
{
    XpFile file;
    if (XpResult r = openForUpdate(file, path))
        return r;
    return SetOrientationInStream(file, 0, rotation);
}

XpResult XpImageIo::SetDateTime(const XpString& path, const XpDateTime& date, bool setFileTime)
{
    XpFile file;
    if (XpResult r = openForUpdate(file, path))
        return r;
    return SetDateTimeInStream(file, 0, date, setFileTime);
}

XpResult XpImageIo::SetDateTimeOriginal(const XpString& path, const XpDateTime& date)
{
    XpFile file;
    if (XpResult r = openForUpdate(file, path))
        return r;
    return SetDateTimeOriginalInStream(file, 0, date);
}

// --- Stream forms of the base ------------------------------------------------------

std::unique_ptr<XpPixmapBgra> XpImageIo::ReadImageReduced(XpAbstractFile&, int64_t, int32_t,
                                                          XpImageIoProgressCallback*, bool, bool)
{
    // The base knows no picture format. The code must still be set, because the null result alone
    // does not tell the caller why.
    m_lastResult = XP_E_FORMAT_UNSUPPORTED;
    return nullptr;
}

std::unique_ptr<XpPixmapBgra> XpImageIo::ReadThumbnailFromStream(XpAbstractFile&, int64_t)
{
    m_lastResult = XP_E_FORMAT_UNSUPPORTED;
    return nullptr;
}

std::unique_ptr<XpPixmapBgra> XpImageIo::ReadImageScaledFromStream(XpAbstractFile& stream, int64_t offset,
                                                                   int32_t width, int32_t height,
                                                                   XpImageIoProgressCallback* progress,
                                                                   bool convertColors, bool applyOrientation)
{
    // Both sides are divisors below, so zero has to be refused before the size is read.
    if (width < 1 || height < 1) {
        m_lastResult = XP_E_INVALID_ARG;
        return nullptr;
    }
    XpSize size;
    if (XpResult r = GetImageSizeFromStream(stream, offset, size)) {
        m_lastResult = r;
        return nullptr;
    }
    // Let the decoder shrink by a power of two first, as long as the result
    // stays at least as large as the target.
    const int32_t ratio = std::max(size.x / width, size.y / height);
    // For 4000 x 3000 into 400 x 400 the ratios are 10 and 7. The larger one belongs to the side
    // that limits the fit, so 8 is chosen; the 500 x 375 decoded are still more than the 400 x 300
    // needed. Taking the smaller ratio would decode more pixels than necessary.
    const int32_t reduction = ratio >= 8 ? 8 : ratio >= 4 ? 4 : ratio >= 2 ? 2 : 1;
    std::unique_ptr<XpPixmapBgra> pixmap =
        ReadImageReduced(stream, offset, reduction, progress, convertColors, applyOrientation);
    if (!pixmap)
        return nullptr;

    int32_t fittedWidth = 0;
    int32_t fittedHeight = 0;
    // Fitted from the decoded pixmap and not from the size read earlier, as the decoder has
    // already reduced it and may have turned it.
    xpFitSize(pixmap->GetWidth(), pixmap->GetHeight(), width, height, fittedWidth, fittedHeight);
    // A very thin image still keeps one pixel across.
    fittedWidth = std::max(fittedWidth, 1);
    fittedHeight = std::max(fittedHeight, 1);
    // An exact fit is returned as decoded, without resampling.
    if (fittedWidth == pixmap->GetWidth() && fittedHeight == pixmap->GetHeight())
        return pixmap;
    if (XpResult r = xpResizePixmap(*pixmap, fittedWidth, fittedHeight)) {
        m_lastResult = r;
        return nullptr;
    }
    return pixmap;
}

XpResult XpImageIo::GetImageSizeFromStream(XpAbstractFile& stream, int64_t offset, XpSize& size)
{
    // The flag is the only difference between the two size queries: false asks for the size as
    // displayed, true for the size as stored.
    return GetStoredSize(stream, offset, size, false);
}

XpResult XpImageIo::GetStoredImageSizeFromStream(XpAbstractFile& stream, int64_t offset, XpSize& size)
{
    return GetStoredSize(stream, offset, size, true);
}

XpResult XpImageIo::GetStoredSize(XpAbstractFile&, int64_t, XpSize&, bool)
{
    return XP_E_FORMAT_UNSUPPORTED;
}

XpSharedPtr<XpTiffTagManager> XpImageIo::ReadTagManagerFromStream(XpAbstractFile& stream, int64_t offset)
{
    try {
        // Besides testing the format, this call places the stream; Load below gets no offset and
        // reads from there.
        if (XpResult r = CheckSignature(stream, offset)) {
            m_lastResult = r;
            return XpSharedPtr<XpTiffTagManager>();
        }
        auto* manager = new (std::nothrow) XpTiffTagManager;
        if (!manager) {
            m_lastResult = XP_E_OUT_OF_MEMORY;
            return XpSharedPtr<XpTiffTagManager>();
        }
        // Ownership passes to the shared pointer before Load, so each later return frees the
        // manager.
        XpSharedPtr<XpTiffTagManager> tags(manager);
        if (!tags->Load(stream, GetTagReadMode())) {
            m_lastResult = XP_E_NOT_THIS_FORMAT;
            return XpSharedPtr<XpTiffTagManager>();
        }
        m_lastResult = XP_OK;
        return tags;
    } catch (const std::bad_alloc&) {
        m_lastResult = XP_E_OUT_OF_MEMORY;
        return XpSharedPtr<XpTiffTagManager>();
    }
}

std::vector<uint8_t> XpImageIo::ReadIccProfileBytes(XpAbstractFile& stream, int64_t offset)
{
    // The profile is an extra to a picture read. A missing one must not replace the result of that
    // read, so the code is put back at the end, and the caller sees only an empty vector.
    const XpResult kept = m_lastResult;
    std::vector<uint8_t> bytes;
    if (std::unique_ptr<XpMemoryFile> data = ReadIccProfileDataFromStream(stream, offset)) {
        const auto* begin = static_cast<const uint8_t*>(data->GetBuffer());
        if (begin && data->GetSize() > 0)
            bytes.assign(begin, begin + data->GetSize());
    }
    m_lastResult = kept;
    return bytes;
}

void XpImageIo::ConvertReadColorsToSrgb(XpAbstractFile& stream, int64_t offset, bool adobeMarked,
                                        XpPixmapBgra& pixmap)
{
    const std::vector<uint8_t> profile = ReadIccProfileBytes(stream, offset);
    // Having no profile is a case of its own and is not passed to the profile analysis; the Adobe
    // mark goes along so that xpFileColorSpace can weigh both.
    const int32_t profileSpace = profile.empty() ? XP_COLOR_SPACE_NO_PROFILE : xpColorSpaceOfProfile(profile);
    xpConvertBgraToSrgb(pixmap, xpFileColorSpace(profileSpace, adobeMarked), profile);
}

void XpImageIo::ConvertReadColorsToSrgb(const XpTiffTagManager& tags, XpPixmapBgra& pixmap)
{
    std::vector<uint8_t> profile;
    // This form finds the profile in tags that are already loaded and so needs no stream. Only the
    // first directory is searched, not the ones below it.
    const XpTiffTagIFD* ifd0 = tags.IfdAt(0);
    const XpTiffTagDataBase* tag = ifd0 ? ifd0->FindTag(kInterColorProfileTag, false) : nullptr;
    // An entry that is a sub-directory or has no bytes is treated as no profile, which leaves the
    // vector empty.
    if (tag && !tag->IsSubIfd() && tag->GetData() && tag->GetByteSize() > 0) {
        const auto* begin = static_cast<const uint8_t*>(tag->GetData());
        profile.assign(begin, begin + tag->GetByteSize());
    }
    const int32_t profileSpace = profile.empty() ? XP_COLOR_SPACE_NO_PROFILE : xpColorSpaceOfProfile(profile);
    xpConvertBgraToSrgb(pixmap, xpFileColorSpace(profileSpace, tags.IsAdobeRgbMarked()), profile);
}

std::unique_ptr<XpMemoryFile> XpImageIo::ReadIccProfileDataFromStream(XpAbstractFile& stream, int64_t offset)
{
    try {
        XpSharedPtr<XpTiffTagManager> tags = ReadTagManagerFromStream(stream, offset);
        if (!tags) {
            m_lastResult = XP_E_NOT_THIS_FORMAT;
            return nullptr;
        }
        const XpTiffTagIFD* ifd0 = tags->IfdAt(0);
        const XpTiffTagDataBase* profile = ifd0 ? ifd0->FindTag(kInterColorProfileTag, false) : nullptr;
        // A sub-directory under this tag number is no profile data and counts as missing.
        if (!profile || profile->IsSubIfd()) {
            m_lastResult = XP_E_TAG_MISSING;
            return nullptr;
        }
        auto data = std::make_unique<XpMemoryFile>();
        // The bytes are copied into the memory file, so it stays usable after the tags are
        // released on return.
        m_lastResult = data->Write(profile->GetData(), profile->GetByteSize(), nullptr);
        if (m_lastResult != XP_OK)
            return nullptr;
        return data;
    } catch (const std::bad_alloc&) {
        m_lastResult = XP_E_OUT_OF_MEMORY;
        return nullptr;
    }
}

std::unique_ptr<icc_profile> XpImageIo::ReadIccProfileFromStream(XpAbstractFile& stream, int64_t offset)
{
    try {
        std::unique_ptr<XpMemoryFile> data = ReadIccProfileDataFromStream(stream, offset);
        if (!data)
            return nullptr;
        auto profile = std::make_unique<icc_profile>();
        // Writing the data has left the position at its end. The profile also looks up its
        // elements by offsets from the start of its stream, which is why it gets a memory file of
        // its own.
        data->Seek(0, XP_SEEK_BEGIN);
        m_lastResult = profile->read(*data);
        if (m_lastResult != XP_OK)
            return nullptr;
        return profile;
    } catch (const std::bad_alloc&) {
        m_lastResult = XP_E_OUT_OF_MEMORY;
        return nullptr;
    }
}

XpResult XpImageIo::SetOrientationInStream(XpAbstractFile& stream, int64_t offset, int32_t rotation)
{
    if (XpResult r = CheckSignature(stream, offset))
        return r;
    // CheckSignature has left the stream at the TIFF header. The position is taken now because the
    // edit moves the stream, and the time stamp needs the same base.
    const uint64_t base = static_cast<uint64_t>(stream.Tell());
    const XpResult result = xpWriteOrientationInPlace(stream, base, rotation, false);
    xpStampModificationTime(result, stream, base);
    return result;
}

XpResult XpImageIo::SetDateTimeInStream(XpAbstractFile& stream, int64_t offset, const XpDateTime& date,
                                        bool setFileTime)
{
    if (XpResult r = CheckSignature(stream, offset))
        return r;
    // No stamp follows here: it would write the current time through the same function and replace
    // the date just set.
    return xpWriteDateTimeInPlace(stream, static_cast<uint64_t>(stream.Tell()), date, setFileTime);
}

XpResult XpImageIo::SetDateTimeOriginalInStream(XpAbstractFile& stream, int64_t offset, const XpDateTime& date)
{
    if (XpResult r = CheckSignature(stream, offset))
        return r;
    const uint64_t base = static_cast<uint64_t>(stream.Tell());
    const XpResult result = xpSetDateTimeOriginal(stream, base, date);
    // Called without a test because the stamp does nothing when the edit has failed.
    xpStampModificationTime(result, stream, base);
    return result;
}

int32_t XpImageIo::GetTagReadMode()
{
    return XP_TIFF_READ_MAKER_NOTE_IF_HEADER;
}

XpResult XpImageIo::CheckSignature(XpAbstractFile&, int64_t)
{
    // Refusing everything makes the tag, rating and in-place methods fail cleanly until a reader
    // recognises its format. Such a check has to leave the stream at the TIFF header, since the
    // callers use Tell or read on from there.
    return XP_E_NOT_THIS_FORMAT;
}

// --- Ratings -----------------------------------------------------------------------

XpResult XpImageIo::ReadRating(const XpString& path, uint32_t& rating)
{
    XpFile file;
    if (XpResult r = openForReading(file, path))
        return r;
    // The rating functions need the position this check leaves behind, just like the edits above.
    if (XpResult r = CheckSignature(file, 0))
        return r;
    return xpReadWriteMakerNoteRating(file, static_cast<uint64_t>(file.Tell()), false, &rating);
}

XpResult XpImageIo::WriteRating(const XpString& path, uint32_t rating)
{
    XpFile file;
    if (XpResult r = openForUpdate(file, path))
        return r;
    if (XpResult r = CheckSignature(file, 0))
        return r;
    // The flag selects writing; the value goes in through the same pointer that returns it when
    // reading.
    return xpReadWriteMakerNoteRating(file, static_cast<uint64_t>(file.Tell()), true, &rating);
}

// --- Orientation -------------------------------------------------------------------

namespace {

// The orientation values of 0 to 3 quarter turns counter-clockwise, and of
// the same turns of a mirror image (flipped left to right, then turned).
// Every other answer about orientation is read from these two rows.
constexpr uint16_t kTurnedOrientations[4] = {1, 8, 3, 6};
constexpr uint16_t kMirroredOrientations[4] = {2, 5, 4, 7};

// The index of `orientation` in `row`, or -1.
int32_t turnsIn(const uint16_t (&row)[4], uint32_t orientation)
{
    for (int32_t r = 0; r < 4; ++r)
        if (row[r] == orientation)
            return r;
    return -1;
}

} // namespace

int32_t xpRotationFromOrientation(uint32_t orientation)
{
    // Values that are not in the plain row, mirrored ones included, give -1 and so end as 0 turns.
    // Orientation 6 gives 3, three quarter turns counter-clockwise.
    return std::max(turnsIn(kTurnedOrientations, orientation), 0);
}

uint16_t xpOrientationFromRotation(int32_t rotation)
{
    return xpOrientationFromTurnAndFlip(rotation, false);
}

bool xpIsMirroredOrientation(uint32_t orientation)
{
    return turnsIn(kMirroredOrientations, orientation) >= 0;
}

int32_t xpRotationAfterFlip(uint32_t orientation)
{
    // Here mirrored values keep their turn: 5 gives 1, where xpRotationFromOrientation would give
    // 0. Values in neither row give 0.
    const int32_t mirrored = turnsIn(kMirroredOrientations, orientation);
    return mirrored >= 0 ? mirrored : xpRotationFromOrientation(orientation);
}

uint16_t xpOrientationFromTurnAndFlip(int32_t rotation, bool mirrored)
{
    // The remainder of a negative number is negative in C++, so 4 is added before the second one.
    // A rotation of -1 becomes 3 and gives 6, and 5 becomes 1 and gives 8.
    return (mirrored ? kMirroredOrientations : kTurnedOrientations)[((rotation % 4) + 4) % 4];
}

namespace {

// Copies every source pixel (x, y) to target(x, y) of the destination,
// in square tiles so that the column-wise side stays in the cache.
template <class Target>
void turnPixels(const XpPixmapBgra& source, XpPixmapBgra& destination, Target target)
{
    using Pixel = XpPixmapBgra::Pixel;
    constexpr int32_t kTile = 64;
    const int32_t width = source.GetWidth();
    const int32_t height = source.GetHeight();
    for (int32_t y0 = 0; y0 < height; y0 += kTile) {
        // Tiles at the right and bottom edge are cut to the picture, so its sides need not be
        // multiples of 64.
        const int32_t y1 = std::min(y0 + kTile, height);
        for (int32_t x0 = 0; x0 < width; x0 += kTile) {
            const int32_t x1 = std::min(x0 + kTile, width);
            for (int32_t y = y0; y < y1; ++y) {
                const Pixel* row = source.GetPixelRow(y);
                for (int32_t x = x0; x < x1; ++x) {
                    const XpPoint to = target(x, y);
                    // The target is not checked against the destination. Each mapping must
                    // therefore stay inside the size allocated for it and must not send two pixels
                    // to one place, or some would stay unset.
                    destination.GetPixelRow(to.y)[to.x] = row[x];
                }
            }
        }
    }
}

} // namespace

std::unique_ptr<XpPixmapBgra> xpRotatePixmapForOrientation(const XpPixmapBgra& source, uint32_t orientation)
{
    // Orientation 1 needs no turning and other values are unknown; both give null, as does a
    // failed allocation. A caller that must tell them apart has to test the value first.
    if (orientation < 2 || orientation > 8)
        return nullptr;
    const int32_t w = source.GetWidth();
    const int32_t h = source.GetHeight();
    std::unique_ptr<XpPixmapBgra> turned(new (std::nothrow) XpPixmapBgra);
    if (!turned)
        return nullptr;
    // 5 to 8 exchange the sides, as GetImageSize reports them.
    const bool upright = orientation < 5;
    if (turned->Allocate(upright ? w : h, upright ? h : w) != XP_OK)
        return nullptr;
    switch (orientation) {
    case 2: // mirrored left to right
        turnPixels(source, *turned, [w](int32_t x, int32_t y) { return XpPoint(w - 1 - x, y); });
        break;
    case 3: // 180 degrees
        turnPixels(source, *turned, [w, h](int32_t x, int32_t y) { return XpPoint(w - 1 - x, h - 1 - y); });
        break;
    case 4: // mirrored top to bottom
        turnPixels(source, *turned, [h](int32_t x, int32_t y) { return XpPoint(x, h - 1 - y); });
        break;
    case 5: // transposed: the first row becomes the left column
        turnPixels(source, *turned, [](int32_t x, int32_t y) { return XpPoint(y, x); });
        break;
    case 6: // 90 degrees clockwise
        // In a 4 x 3 picture the pixel (0, 0) goes to (2, 0), the top right corner of the 3 x 4
        // result.
        turnPixels(source, *turned, [h](int32_t x, int32_t y) { return XpPoint(h - 1 - y, x); });
        break;
    case 7: // transposed the other way: the first row becomes the right column, read upwards
        turnPixels(source, *turned, [w, h](int32_t x, int32_t y) { return XpPoint(h - 1 - y, w - 1 - x); });
        break;
    default: // 8: 90 degrees counter-clockwise
        turnPixels(source, *turned, [w](int32_t x, int32_t y) { return XpPoint(y, w - 1 - x); });
        break;
    }
    return turned;
}

XpRect xpStoredRectForOrientation(const XpRect& shown, const XpSize& stored, uint32_t orientation)
{
    // Each case undoes the point mapping of the same case above, on the
    // rectangle's edges (right and bottom lie one past its last pixel).
    const int32_t w = stored.x;
    const int32_t h = stored.y;
    switch (orientation) {
    case 2:
        return XpRect(w - shown.right, shown.top, w - shown.left, shown.bottom);
    case 3:
        return XpRect(w - shown.right, h - shown.bottom, w - shown.left, h - shown.top);
    case 4:
        return XpRect(shown.left, h - shown.bottom, shown.right, h - shown.top);
    case 5:
        return XpRect(shown.top, shown.left, shown.bottom, shown.right);
    case 6:
        // For the same 4 x 3 picture the displayed pixel rectangle (2, 0, 3, 1) gives (0, 0, 1,
        // 1), the first stored pixel. The left and right edges trade places in the subtraction,
        // which keeps the smaller one first.
        return XpRect(shown.top, h - shown.right, shown.bottom, h - shown.left);
    case 7:
        return XpRect(w - shown.bottom, h - shown.right, w - shown.top, h - shown.left);
    case 8:
        return XpRect(w - shown.bottom, shown.left, w - shown.top, shown.right);
    // Orientation 1 and unknown values leave the rectangle alone, in step with pictures that are
    // not turned for them.
    default:
        return shown;
    }
}

std::unique_ptr<XpPixmapBgra> XpImageIo::ApplyOrientation(std::unique_ptr<XpPixmapBgra> pixmap,
                                                          uint32_t orientation)
{
    // Callers can pass the result of an allocation straight on, as a null pixmap is reported as
    // lack of memory.
    if (!pixmap) {
        m_lastResult = XP_E_OUT_OF_MEMORY;
        return nullptr;
    }
    if (orientation < 2 || orientation > 8)
        return pixmap;
    std::unique_ptr<XpPixmapBgra> turned = xpRotatePixmapForOrientation(*pixmap, orientation);
    // The range was tested above, so null here means the turned copy could not be made. The
    // picture is then returned unturned instead of being lost, and m_lastResult is not changed.
    return turned ? std::move(turned) : std::move(pixmap);
}

// --- Adobe RGB to sRGB ---------------------------------------------------------------

const uint16_t* xpAdobeRgbDecodingTable()
{
    return vize_moriva::gammaDecodeTable();
}

const uint16_t* xpSrgbEncodingTable()
{
    return vize_moriva::srgbEncodeTable();
}

void xpConvertBgraColorsInPlace(XpPixmapBgra& pixmap)
{
    const uint16_t* decode = vize_moriva::gammaDecodeTable();
    const uint16_t* encodeTable = vize_moriva::srgbEncodeTable();
    // The decoding table at the 256 values an 8-bit sample can take.
    int32_t linear[256];
    for (int32_t v = 0; v < 256; ++v)
        linear[v] = decode[v * 257];
    const auto encode = [encodeTable](int32_t value) -> uint8_t {
        // The matrix can leave the table's range on both sides, because saturated Adobe RGB
        // colours lie outside sRGB. Full green gives a negative red, and full red gives about
        // 91646; they become 0 and 255.
        if (value < 0)
            return 0;
        if (value > 65535)
            return 255;
        return static_cast<uint8_t>(encodeTable[value] >> 8);
    };

    const int32_t width = pixmap.GetWidth();
    for (int32_t y = 0; y < pixmap.GetHeight(); ++y) {
        XpPixmapBgra::Pixel* row = pixmap.GetPixelRow(y);
        for (int32_t x = 0; x < width; ++x) {
            XpPixmapBgra::Pixel& p = row[x];
            // All three samples are taken before any is written back, since green is needed for
            // the other two.
            const int32_t r = linear[p.red];
            const int32_t g = linear[p.green];
            const int32_t b = linear[p.blue];
            // The factors are in units of 1/1024 and add up to 1024 in each line (1432 - 408 and
            // 1068 - 44), so equal samples stay equal and grey stays grey. Green passes through
            // the matrix unchanged, and alpha is not touched.
            p.red = encode((1432 * r - 408 * g) >> 10);
            p.green = encode(g);
            p.blue = encode((1068 * b - 44 * g) >> 10);
        }
    }
}

// --- Tag helpers -----------------------------------------------------------------------

namespace {

// Element 0 of a tag of the given type.
template <class TagType, class Value>
XpResult firstElement(const XpTiffTagIFD* ifd, uint16_t tag, Value& value, bool searchSubIfds)
{
    // A null directory counts as a missing tag, so callers can pass on the result of a lookup
    // untested. The value keeps its old content when nothing is found.
    const auto* data = ifd ? ifd->FindTagOf<TagType>(tag, searchSubIfds) : nullptr;
    if (!data)
        return XP_E_TAG_MISSING;
    value = (*data)[0];
    return XP_OK;
}

} // namespace

XpResult xpGetShortTag(const XpTiffTagIFD* ifd, uint16_t tag, uint16_t& value, bool searchSubIfds)
{
    return firstElement<XpTiffTagTypeShort>(ifd, tag, value, searchSubIfds);
}

XpResult xpGetLongTag(const XpTiffTagIFD* ifd, uint16_t tag, uint32_t& value, bool searchSubIfds)
{
    return firstElement<XpTiffTagTypeLong>(ifd, tag, value, searchSubIfds);
}

XpResult xpGetShortOrLongTag(const XpTiffTagIFD* ifd, uint16_t tag, uint32_t& value, bool searchSubIfds)
{
    // TIFF writers may store the same quantity in either width. The short goes through a local
    // variable of its own type and is widened after success.
    uint16_t shortValue = 0;
    if (xpGetShortTag(ifd, tag, shortValue, searchSubIfds) == XP_OK) {
        value = shortValue;
        return XP_OK;
    }
    return xpGetLongTag(ifd, tag, value, searchSubIfds);
}

XpResult xpGetShortOrLongArray(const XpTiffTagIFD* ifd, uint16_t tag, std::vector<uint32_t>& values,
                               bool searchSubIfds)
{
    if (!ifd)
        return XP_E_TAG_MISSING;
    try {
        if (const auto* shorts = ifd->FindTagOf<XpTiffTagTypeShort>(tag, searchSubIfds)) {
            // The elements are appended, so a caller that wants this tag alone must pass an empty
            // vector. The short form wins if both are found.
            values.insert(values.end(), shorts->Elements(), shorts->Elements() + shorts->GetCount());
            return XP_OK;
        }
        if (const auto* longs = ifd->FindTagOf<XpTiffTagTypeLong>(tag, searchSubIfds)) {
            values.insert(values.end(), longs->Elements(), longs->Elements() + longs->GetCount());
            return XP_OK;
        }
    } catch (const std::bad_alloc&) {
        return XP_E_OUT_OF_MEMORY;
    }
    return XP_E_TAG_MISSING;
}

XpResult xpCheckTiffByteOrderMark(XpAbstractFile& stream, int64_t offset)
{
    if (XpResult r = stream.Seek(offset, XP_SEEK_BEGIN))
        return r;
    uint8_t mark[2] = {};
    uint64_t read = 0;
    XpResult r = stream.Read(mark, 2, &read);
    if (r == XP_OK && read < 2)
        r = XP_E_FILE_EOF;
    // Done even after a failed read, so that the caller finds the stream at the offset again; an
    // error of the read is reported before one of this seek.
    const XpResult back = stream.Seek(offset, XP_SEEK_BEGIN);
    if (r != XP_OK)
        return r;
    if (back != XP_OK)
        return back;
    // Both letters must agree, so a mixed pair such as IM is refused. The number that follows the
    // mark in a TIFF header is not looked at.
    const bool intel = mark[0] == 'I' && mark[1] == 'I';
    const bool motorola = mark[0] == 'M' && mark[1] == 'M';
    return intel || motorola ? XP_OK : XP_E_NOT_THIS_FORMAT;
}

void xpStampModificationTime(XpResult result, XpAbstractFile& stream, uint64_t base)
{
    // A failed edit keeps the old modification time.
    if (result != XP_OK)
        return;
    // The result of the stamp is dropped, so an edit that succeeded is still reported as a success
    // when only the time could not be written.
    xpWriteDateTimeInPlace(stream, base, XpDateTime::Now(), true);
}
