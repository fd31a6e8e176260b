#pragma once
// BbFileIo: the image files behind the browser's records.
//
// It picks the reader for a file kind (JPEG, TIFF, the RAW containers),
// reads tags, sizes, thumbnails and fitted images for the database accessor,
// and maps the base library's result codes to the accessor's.
//
// The reads run on the command worker, through readers made when the object
// is made. Writes come from the user-interface thread while the worker
// reads: each write uses a reader of its own, so no reader is ever shared
// between threads.

#include <cstdint>

#include <mutex>

#include "base/XpDateTime.h"
#include "base/XpGeometry.h"
#include "base/XpResult.h"
#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "browser/BbContents.h"

class XpImageIo;
class XpPixmapBase;
class XpTiffTagManager;

namespace browser {

// Thumbnails are kept at most this large.
inline constexpr int32_t kBbThumbnailSize = 160;

class BbFileIo {
public:
    BbFileIo();
    virtual ~BbFileIo();
    BbFileIo(const BbFileIo&) = delete;
    BbFileIo& operator=(const BbFileIo&) = delete;

    // The worker's reader of a file type: kind 1 (any JPEG) the JPEG reader,
    // TIFF the TIFF reader, QMT, QM2 and VZK the RAW reader; null otherwise.
    XpImageIo* getReader(int32_t fileType) const;
    XpImageIo* getReaderForPath(const XpString& path) const;

    // The accessor's code of a base-library code: 0x8105 file not found
    // 0xC306; 0x8108 access denied 0xC308 for a read-only file, else
    // 0xC30B; 0x8601 tag missing 0xC30C; 0x8605 not supported 0xC309; any
    // other failure 0xC30A.
    static XpResult mapResult(XpResult result, const XpString& path);

    // Writes, from any thread, each with a reader of its own; 0xC309 for a
    // file without one.
    static XpResult writeValue(const XpString& path, int32_t rotation);
    static XpResult writeDateTimeOriginal(const XpString& path, const XpDateTime& date);
    // Also sets the file time to the date.
    static XpResult writeDateTime(const XpString& path, const XpDateTime& date);

    // --- Reads, on the worker -------------------------------------------------------
    XpSharedPtr<XpTiffTagManager> readTagManager(const XpString& path) const;
    // The tags of path 0 for JPEG, TIFF and the RAW kinds; empty otherwise.
    XpSharedPtr<XpTiffTagManager> readTagsOf(const BbContents& contents) const;
    // The record's size when it knows it, else the displayed size of path 0.
    bool readImageSize(const BbContents& contents, int32_t* width, int32_t* height) const;
    // The image fitted into 160 x 160 (else a quarter of it, fitted).
    XpSharedPtr<XpPixmapBase> readImageFile(const XpString& path) const;
    // The image fitted into the size, upright.
    XpSharedPtr<XpPixmapBase> readScaled(const XpString& path, int32_t width, int32_t height) const;
    // Fitted into 160 x 160 and sharpened.
    XpSharedPtr<XpPixmapBase> readSharpened160(const XpString& path) const;
    // The thumbnail of the record's path `index` (see the accessor); stored
    // in the record as its current thumbnail.
    XpSharedPtr<XpPixmapBase> readThumbnailOf(BbContents& contents, int32_t index) const;
    // A version's preview from the record's version previews; an index past
    // them reads the file's image instead. A preview is drawn at the shape
    // of the camera's display; the picture of another shape (a portrait
    // sensor) stretched into it is given back the shape of the file's own
    // image (its size, else the image it keeps for display).
    XpSharedPtr<XpPixmapBase> readVersionPreview(const BbContents& contents, int32_t index) const;

    // 2 when the file's ColorSpace tag says uncalibrated (0xFFFF, taken as
    // Adobe RGB), else 1 (also without tags).
    int32_t getColorSpaceClass(const XpString& path) const;
    // The displayed size of a file, of a record's path 0.
    bool getImageSizeOfPath(const XpString& path, int32_t* width, int32_t* height) const;
    bool getImageSizeOfPath(const BbContents& contents, int32_t* width, int32_t* height) const;
    // The file's type as its contents show it.
    static int32_t getFileTypeByContent(const XpString& path);

    // A pixmap larger than 160 x 160 fitted into it (Lanczos-3, then the
    // 3 x 3 sharpening), a smaller one copied; null when it cannot be made.
    static XpSharedPtr<XpPixmapBase> fitThumbnail(const XpPixmapBase& pixmap);

private:
    // The readers keep the file they work on: one read at a time, whichever
    // thread asks (the worker, or the window re-reading a record it rewrote).
    mutable std::recursive_mutex m_readersLock;
    XpSharedPtr<XpImageIo> m_jpeg;
    XpSharedPtr<XpImageIo> m_raw;
    XpSharedPtr<XpImageIo> m_tiff;
};

} // namespace browser
