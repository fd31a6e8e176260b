/*
 * Reads images, tags and sizes through three long-lived readers for JPEG, raw and TIFF, and writes
 * orientation and dates through a writer requested for each call. The readers are shared, so the
 * reading methods hold one mutex while using them; it is recursive because these methods call one
 * another. Results are shared pixmaps, empty on failure, and thumbnails are brought down to 160 x
 * 160 before they are kept. Write results are translated into the browser's own error codes.
 */
#include "browser/BbFileIo.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>

#include "base/XpFileOperation.h"
#include "base/XpGeometry.h"
#include "engine/core/RawVersionPreviewList.h"
#include "imaging/XpContentDetect.h"
#include "imaging/XpFileType.h"
#include "imaging/XpImageIo.h"
#include "imaging/XpImageIoFactory.h"
#include "imaging/XpPixmap.h"
#include "imaging/XpPixmapOps.h"
#include "imaging/XpScale.h"

namespace browser {

namespace {

XpSharedPtr<XpPixmapBase> shared(std::unique_ptr<XpPixmapBgra> pixmap)
{
    // Passes ownership from the unique to the shared pointer; a null pixmap becomes an empty
    // result.
    return pixmap ? XpSharedPtr<XpPixmapBase>(pixmap.release()) : XpSharedPtr<XpPixmapBase>();
}

bool isRawContainer(uint32_t type)
{
    return type == XP_FILE_TYPE_QMT || type == XP_FILE_TYPE_QM2 || type == XP_FILE_TYPE_VZK;
}

} // namespace

BbFileIo::BbFileIo()
    : m_jpeg(xpCreateImageIo(XP_FILE_TYPE_JPEG)),
      m_raw(xpCreateImageIo(XP_FILE_TYPE_QM2)),
      m_tiff(xpCreateImageIo(XP_FILE_TYPE_TIFF))
{
}

BbFileIo::~BbFileIo() = default;

// The pointer is borrowed from this object and must not be deleted. Callers hold m_readersLock for
// as long as they use it. Null means that no reader handles the type.
XpImageIo* BbFileIo::getReader(int32_t fileType) const
{
    const uint32_t type = static_cast<uint32_t>(fileType);
    if (bbFileKind(fileType) == kBbKindJpeg)
        return m_jpeg.get();
    if (type == XP_FILE_TYPE_TIFF)
        return m_tiff.get();
    // One reader serves all three raw containers, although it was created for QM2.
    if (isRawContainer(type))
        return m_raw.get();
    return nullptr;
}

XpImageIo* BbFileIo::getReaderForPath(const XpString& path) const
{
    return getReader(static_cast<int32_t>(xpGetFileType(path)));
}

// Translates a result of the imaging or file layer. The path matters only for 0x8108, where a
// read-only file gets a code of its own; unlisted results share 0xC30A.
XpResult BbFileIo::mapResult(XpResult result, const XpString& path)
{
    switch (result) {
    case XP_OK:
        return XP_OK;
    case 0x8105:
        return 0xC306;
    case 0x8108:
        return XpFileOperation::IsReadOnly(path) ? 0xC308 : 0xC30B;
    case 0x8601:
        return 0xC30C;
    case 0x8605:
        return 0xC309;
    default:
        return 0xC30A;
    }
}

XpResult BbFileIo::writeValue(const XpString& path, int32_t rotation)
{
    const XpSharedPtr<XpImageIo> writer = xpCreateImageIoForFile(path);
    // A file without a writer gets 0xC309, the same code that 0x8605 maps to.
    return writer ? mapResult(writer->SetOrientation(path, rotation), path) : 0xC309;
}

XpResult BbFileIo::writeDateTimeOriginal(const XpString& path, const XpDateTime& date)
{
    const XpSharedPtr<XpImageIo> writer = xpCreateImageIoForFile(path);
    return writer ? mapResult(writer->SetDateTimeOriginal(path, date), path) : 0xC309;
}

XpResult BbFileIo::writeDateTime(const XpString& path, const XpDateTime& date)
{
    const XpSharedPtr<XpImageIo> writer = xpCreateImageIoForFile(path);
    return writer ? mapResult(writer->SetDateTime(path, date, true), path) : 0xC309;
}

XpSharedPtr<XpTiffTagManager> BbFileIo::readTagManager(const XpString& path) const
{
    const std::lock_guard<std::recursive_mutex> guard(m_readersLock);
    XpImageIo* reader = getReaderForPath(path);
    return reader ? reader->ReadTagManager(path) : XpSharedPtr<XpTiffTagManager>();
}

// Goes by the type the record holds, not by the path, and gives an empty result for types that are
// not images with tags.
XpSharedPtr<XpTiffTagManager> BbFileIo::readTagsOf(const BbContents& contents) const
{
    const std::lock_guard<std::recursive_mutex> guard(m_readersLock);
    const int32_t type = contents.getFileType();
    const uint32_t code = static_cast<uint32_t>(type);
    if (bbFileKind(type) != kBbKindJpeg && code != XP_FILE_TYPE_TIFF && !isRawContainer(code) &&
        code != XP_FILE_TYPE_OTHER_RAW)
        return XpSharedPtr<XpTiffTagManager>();
    XpImageIo* reader = getReader(type);
    return reader ? reader->ReadTagManager(contents.getPath()) : XpSharedPtr<XpTiffTagManager>();
}

bool BbFileIo::readImageSize(const BbContents& contents, int32_t* width, int32_t* height) const
{
    const std::lock_guard<std::recursive_mutex> guard(m_readersLock);
    // The record's own size comes first; the file is opened only if the record has none.
    return contents.getImageSize(width, height) || getImageSizeOfPath(contents, width, height);
}

XpSharedPtr<XpPixmapBase> BbFileIo::readImageFile(const XpString& path) const
{
    const std::lock_guard<std::recursive_mutex> guard(m_readersLock);
    XpImageIo* reader = getReaderForPath(path);
    if (!reader)
        return XpSharedPtr<XpPixmapBase>();
    // Fitted into 160 x 160: a quarter of a side file's 160 x 120 would be
    // too small to show, a quarter of a camera's picture too large to keep.
    if (XpSharedPtr<XpPixmapBase> fitted = readScaled(path, kBbThumbnailSize, kBbThumbnailSize))
        return fitted;
    // Second attempt when the scaled read fails: load at a quarter of the size, then fit. A 6000 x
    // 4000 picture passes through 1500 x 1000.
    std::unique_ptr<XpPixmapBgra> reduced = reader->ReadImageFromFile(path, 4, nullptr, true, true);
    return reduced ? fitThumbnail(*reduced) : XpSharedPtr<XpPixmapBase>();
}

XpSharedPtr<XpPixmapBase> BbFileIo::readScaled(const XpString& path, int32_t width, int32_t height) const
{
    const std::lock_guard<std::recursive_mutex> guard(m_readersLock);
    XpImageIo* reader = getReaderForPath(path);
    return reader ? shared(reader->ReadImageScaled(path, width, height, nullptr, true, true))
                  : XpSharedPtr<XpPixmapBase>();
}

XpSharedPtr<XpPixmapBase> BbFileIo::readSharpened160(const XpString& path) const
{
    const std::lock_guard<std::recursive_mutex> guard(m_readersLock);
    XpSharedPtr<XpPixmapBase> pixmap = readScaled(path, kBbThumbnailSize, kBbThumbnailSize);
    // The cast gives null for a failed read as well, so an empty result passes through. Sharpening
    // works in place on the pixmap that is returned.
    if (auto* bgra = dynamic_cast<XpPixmapBgra*>(pixmap.get()); bgra && bgra->GetWidth() > 0)
        xpSharpenPixmap(*bgra);
    return pixmap;
}

int32_t BbFileIo::getColorSpaceClass(const XpString& path) const
{
    const std::lock_guard<std::recursive_mutex> guard(m_readersLock);
    const XpSharedPtr<XpTiffTagManager> tags = readTagManager(path);
    // Class 2 needs an Adobe RGB mark; a file whose tags cannot be read falls into class 1.
    return tags && tags->IsAdobeRgbMarked() ? 2 : 1;
}

// The outputs are written only on success, so a caller's values survive a failed read.
bool BbFileIo::getImageSizeOfPath(const XpString& path, int32_t* width, int32_t* height) const
{
    const std::lock_guard<std::recursive_mutex> guard(m_readersLock);
    XpImageIo* reader = getReaderForPath(path);
    XpSize size;
    if (!reader || reader->GetImageSize(path, size) != XP_OK)
        return false;
    *width = size.x;
    *height = size.y;
    return true;
}

bool BbFileIo::getImageSizeOfPath(const BbContents& contents, int32_t* width, int32_t* height) const
{
    const std::lock_guard<std::recursive_mutex> guard(m_readersLock);
    // Unlike the overload for a path, this one selects the reader by the type stored in the
    // record.
    XpImageIo* reader = getReader(contents.getFileType());
    XpSize size;
    if (!reader || reader->GetImageSize(contents.getPath(), size) != XP_OK)
        return false;
    *width = size.x;
    *height = size.y;
    return true;
}

int32_t BbFileIo::getFileTypeByContent(const XpString& path)
{
    return static_cast<int32_t>(xpGetFileTypeByContent(path));
}

// Returns a new pixmap of at most 160 x 160, leaving the source unchanged. Empty if the source is
// not a BGRA pixmap or a step fails.
XpSharedPtr<XpPixmapBase> BbFileIo::fitThumbnail(const XpPixmapBase& pixmap)
{
    const auto* source = dynamic_cast<const XpPixmapBgra*>(&pixmap);
    if (!source)
        return XpSharedPtr<XpPixmapBase>();
    int32_t width = source->GetWidth();
    int32_t height = source->GetHeight();
    // Small images are copied at their own size and never enlarged: 120 x 90 stays 120 x 90.
    if (width <= kBbThumbnailSize && height <= kBbThumbnailSize) {
        std::unique_ptr<XpPixmapBgra> copy(new XpPixmapBgra());
        if (copy->Allocate(width, height) != XP_OK || xpScalePixmapInto(*copy, *source) != XP_OK)
            return XpSharedPtr<XpPixmapBase>();
        return shared(std::move(copy));
    }
    xpFitSize(width, height, kBbThumbnailSize, kBbThumbnailSize, width, height);
    std::unique_ptr<XpPixmapBgra> fitted(new XpPixmapBgra());
    // A very long strip can shrink to nothing on its short side: 16000 x 50 would be only half a
    // pixel high at a width of 160.
    if (width < 1 || height < 1 || fitted->Allocate(width, height) != XP_OK ||
        xpScalePixmapIntoLanczos3(*fitted, *source) != XP_OK || xpSharpenPixmap(*fitted) != XP_OK)
        return XpSharedPtr<XpPixmapBase>();
    return shared(std::move(fitted));
}

// Returns a thumbnail for one file of the record and also stores it there. It tries the held small
// thumbnail, then the image kept in the file, then a scaled read of the whole picture.
XpSharedPtr<XpPixmapBase> BbFileIo::readThumbnailOf(BbContents& contents, int32_t index) const
{
    const std::lock_guard<std::recursive_mutex> guard(m_readersLock);
    if (contents.isSmallThumbnail())
        if (XpSharedPtr<XpPixmapBase> current = contents.getThumbnail(-1))
            return current;
    const XpString path = contents.getPathAt(index);
    XpImageIo* reader = getReader(contents.getFileTypeAt(index));
    if (!reader)
        return XpSharedPtr<XpPixmapBase>();
    if (std::unique_ptr<XpPixmapBgra> kept = reader->ReadThumbnail(path)) {
        // The image a file keeps for display may be its whole image (a
        // TIFF) or a full-size preview: the keeper counts entries, so a
        // large one is fitted into 160 x 160.
        const bool large = kept->GetWidth() > kBbThumbnailSize || kept->GetHeight() > kBbThumbnailSize;
        // The size was tested above because the move empties kept.
        XpSharedPtr<XpPixmapBase> thumbnail = large ? fitThumbnail(*kept) : shared(std::move(kept));
        if (thumbnail) {
            contents.setThumbnail(thumbnail, -1);
            contents.setVersionState(bbVersionRead, -1);
            // Marked small only if it was fitted here. A kept 160 x 120 image stays unmarked, so
            // readFittedThumbnail may still replace it.
            contents.setSmallThumbnail(large);
            return thumbnail;
        }
    }
    // Also reached when a kept image was found but could not be fitted.
    XpSharedPtr<XpPixmapBase> scaled =
        shared(reader->ReadImageScaled(path, kBbThumbnailSize, kBbThumbnailSize, nullptr, true, true));
    if (scaled) {
        contents.setThumbnail(scaled, -1);
        contents.setVersionState(bbVersionRead, -1);
        contents.setSmallThumbnail(true);
    }
    return scaled;
}

XpSharedPtr<XpPixmapBase> BbFileIo::readVersionPreview(const BbContents& contents, int32_t index) const
{
    const std::lock_guard<std::recursive_mutex> guard(m_readersLock);
    const XpSharedPtr<vize_moriva::RawVersionPreviewList> previews = contents.getVersionPreviews();
    if (!previews)
        return XpSharedPtr<XpPixmapBase>();
    // The unsigned comparison catches negative indexes too: -1 becomes 4294967295 and gets the
    // picture of the whole file.
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(previews->count()))
        return readImageFile(contents.getPath());
    std::unique_ptr<XpPixmapBgra> preview = previews->previewAt(index);
    if (!preview || preview->GetWidth() <= 0 || preview->GetHeight() <= 0)
        return shared(std::move(preview));
    int32_t width = 0;
    int32_t height = 0;
    // The file's shape is needed for the comparison below. If the record has no size, the kept
    // image supplies it; if that is missing too, both sides are 0 and the preview stays as it is.
    if (!contents.getImageSize(&width, &height) || width <= 0 || height <= 0) {
        XpImageIo* reader = getReader(contents.getFileType());
        const std::unique_ptr<XpPixmapBgra> kept = reader ? reader->ReadThumbnail(contents.getPath()) : nullptr;
        width = kept ? kept->GetWidth() : 0;
        height = kept ? kept->GetHeight() : 0;
    }
    // Shapes that differ by more than rounding (2 %): the picture keeps the
    // preview's longer side at the file's shape.
    const int64_t across = int64_t(preview->GetWidth()) * height;
    // Cross products compare the shapes without division, in 64 bits because the product of two
    // sides can exceed 32.
    const int64_t down = int64_t(preview->GetHeight()) * width;
    // For a 6000 x 4000 file, a 160 x 120 preview gives 640000 and 720000; the difference times 50
    // is 4000000, so it is resized. A 160 x 107 preview gives 640000 and 642000, and 100000 is
    // below the limit.
    if (width > 0 && height > 0 && std::llabs(across - down) * 50 > std::max(across, down)) {
        const int32_t side = std::max(preview->GetWidth(), preview->GetHeight());
        int32_t fittedWidth = 0;
        int32_t fittedHeight = 0;
        // The box is a square with the preview's longer side, so the longer side of the result
        // keeps that length.
        xpFitSize(width, height, side, side, fittedWidth, fittedHeight);
        if (fittedWidth > 0 && fittedHeight > 0 && xpResizePixmap(*preview, fittedWidth, fittedHeight) != XP_OK)
            return XpSharedPtr<XpPixmapBase>();
    }
    return shared(std::move(preview));
}

} // namespace browser
