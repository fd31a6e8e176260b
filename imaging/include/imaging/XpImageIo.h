#pragma once
// The one interface through which images are read from and written to files.
//
// XpImageIo is implemented once per file format (JPEG, TIFF, the RAW
// containers). Every operation exists in a path form, which opens the file
// itself, and a stream form, which works on an open XpAbstractFile at a byte
// offset; the format classes implement the stream forms, the path forms are
// written once here. An XpImageIo keeps no file between calls: one object
// serves any number of operations, one after the other, on one thread at a
// time.
//
// Results. Operations that answer an object (a pixmap, a tag manager, a
// profile) keep their result code as the "last result", 0 on success, read
// with GetLastError; they answer null on failure and free whatever they had
// allocated. Operations that answer a result code leave the last result
// alone. Codes: 0x8105 file not found, 0x8108 access denied, 0x8110 data
// cannot be read, 0x8401 out of memory, 0x8600 image data error, 0x8601 a
// required tag or IFD is missing, 0x8602 not of this format, 0x8603 layout
// not supported, 0x8604 invalid argument, 0x8605 not supported by this
// format, 0x8606 a writer without software name, 0x8607 cancelled through
// the progress callback; otherwise the stream's own codes. Nothing throws.
//
// Decoded images are new 32-bit BGRA heap pixmaps (alpha 255) owned by the
// caller. Orientation values are the EXIF Orientation values 1 to 8;
// rotations are quarter turns counter-clockwise, 0 to 3.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/XpGeometry.h"
#include "base/XpMemoryFile.h"
#include "base/XpResult.h"
#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "imaging/XpIccProfile.h"
#include "imaging/XpPixmap.h"
#include "imaging/XpTiffTagManager.h"

class XpAbstractFile;
class XpDateTime;

// Progress of long reads and writes.
class XpImageIoProgressCallback {
public:
    virtual ~XpImageIoProgressCallback() = default;
    // percent: 0 to 99. A writer stops with 0x8607 when the answer is not 0;
    // readers ignore the answer. Must not throw.
    virtual int32_t Progress(int32_t percent) = 0;
};

class XpImageIo {
public:
    XpImageIo() = default;
    virtual ~XpImageIo();

    XpImageIo(const XpImageIo&) = delete;
    XpImageIo& operator=(const XpImageIo&) = delete;

    // --- Reading pixels -------------------------------------------------
    //
    // convertColors: convert Adobe RGB pixels to sRGB when the file's EXIF
    // ColorSpace is 0xFFFF. applyOrientation: rotate the image by its
    // Orientation tag. A format may decide both on its own (JPEG always
    // does both).

    // Opens the path; ReadImageScaledFromStream at offset 0.
    virtual std::unique_ptr<XpPixmapBgra> ReadImageScaled(const XpString& path, int32_t width, int32_t height,
                                                          XpImageIoProgressCallback* progress, bool convertColors,
                                                          bool applyOrientation);
    // Opens the path; ReadImageReduced at offset 0.
    virtual std::unique_ptr<XpPixmapBgra> ReadImageFromFile(const XpString& path, int32_t reduction,
                                                            XpImageIoProgressCallback* progress, bool convertColors,
                                                            bool applyOrientation);
    // The image at 1/reduction (1, 2, 4 or 8) of its stored size. Here: null
    // with 0x8605.
    virtual std::unique_ptr<XpPixmapBgra> ReadImageReduced(XpAbstractFile& stream, int64_t offset, int32_t reduction,
                                                           XpImageIoProgressCallback* progress, bool convertColors,
                                                           bool applyOrientation);
    // The image fitted into width x height: decoded at the largest power of
    // two reduction (up to 8) that keeps it at least that large, then
    // resampled to the fitted size unless it has that size already. 0x8604
    // for a width or height below 1.
    virtual std::unique_ptr<XpPixmapBgra> ReadImageScaledFromStream(XpAbstractFile& stream, int64_t offset,
                                                                    int32_t width, int32_t height,
                                                                    XpImageIoProgressCallback* progress,
                                                                    bool convertColors, bool applyOrientation);
    // Opens the path; ReadThumbnailFromStream at offset 0.
    virtual std::unique_ptr<XpPixmapBgra> ReadThumbnail(const XpString& path);
    // The thumbnail embedded in the file. Here: null with 0x8605.
    virtual std::unique_ptr<XpPixmapBgra> ReadThumbnailFromStream(XpAbstractFile& stream, int64_t offset);

    // --- Sizes --------------------------------------------------------------

    // As displayed: width and height exchanged for Orientation 5 to 8.
    virtual XpResult GetImageSize(const XpString& path, XpSize& size);
    virtual XpResult GetImageSizeFromStream(XpAbstractFile& stream, int64_t offset, XpSize& size);
    // As stored.
    virtual XpResult GetStoredImageSize(const XpString& path, XpSize& size);
    virtual XpResult GetStoredImageSizeFromStream(XpAbstractFile& stream, int64_t offset, XpSize& size);
    // The same as GetImageSize.
    virtual XpResult GetImageSizeByName(const XpString& path, XpSize& size);
    // The size from the file's header. Here: 0x8605.
    virtual XpResult GetStoredSize(XpAbstractFile& stream, int64_t offset, XpSize& size, bool ignoreOrientation);

    // --- Tags and profiles ------------------------------------------------

    // The file's tags: CheckSignature, then XpTiffTagManager::Load in the
    // read mode of GetTagReadMode at the position CheckSignature leaves.
    // Empty with 0x8602 when the load fails or the signature's code.
    virtual XpSharedPtr<XpTiffTagManager> ReadTagManager(const XpString& path);
    virtual XpSharedPtr<XpTiffTagManager> ReadTagManagerFromStream(XpAbstractFile& stream, int64_t offset);
    // The embedded ICC profile, parsed; null with the reader's code.
    virtual std::unique_ptr<icc_profile> ReadIccProfileFromStream(XpAbstractFile& stream, int64_t offset);
    virtual std::unique_ptr<icc_profile> ReadIccProfile(const XpString& path);
    // The profile's bytes in a memory file (position at its end). Here:
    // tag 34675 of IFD0; 0x8602 without tags, 0x8601 without the tag.
    virtual std::unique_ptr<XpMemoryFile> ReadIccProfileDataFromStream(XpAbstractFile& stream, int64_t offset);
    virtual std::unique_ptr<XpMemoryFile> ReadIccProfileData(const XpString& path);

    // --- In-place edits -------------------------------------------------
    //
    // Only existing tag values change; the file is never rewritten. The path
    // forms need an existing file (0x8105 otherwise, nothing created) and
    // open it for reading and writing.

    // Turns the Orientation of IFD0 and IFD1 by `rotation` quarter turns
    // counter-clockwise (a mirrored orientation stays mirrored: 2, 5, 4, 7
    // are its turns), then stamps DateTime with the current time.
    virtual XpResult SetOrientation(const XpString& path, int32_t rotation);
    virtual XpResult SetOrientationInStream(XpAbstractFile& stream, int64_t offset, int32_t rotation);
    // DateTime of IFD0 and IFD1; setFileTime also sets the file's
    // modification time.
    virtual XpResult SetDateTime(const XpString& path, const XpDateTime& date, bool setFileTime);
    virtual XpResult SetDateTimeInStream(XpAbstractFile& stream, int64_t offset, const XpDateTime& date,
                                         bool setFileTime);
    // EXIF DateTimeOriginal, then the DateTime stamp.
    virtual XpResult SetDateTimeOriginal(const XpString& path, const XpDateTime& date);
    virtual XpResult SetDateTimeOriginalInStream(XpAbstractFile& stream, int64_t offset, const XpDateTime& date);

    // --- Format -----------------------------------------------------------

    // The read mode of the tag loader for this format (0 here).
    virtual int32_t GetTagReadMode();
    // Checks the format at the offset and leaves the stream at the start of
    // the TIFF structure. Here: 0x8602.
    virtual XpResult CheckSignature(XpAbstractFile& stream, int64_t offset);

    // --- Not virtual ------------------------------------------------------

    XpResult GetLastError() const { return m_lastResult; }

    // The rating (maker-note tag 0x2002). 0x8601 when the file has no tag
    // structure (its CheckSignature code).
    XpResult ReadRating(const XpString& path, uint32_t& rating);
    // Writes the rating in place; DateTime and the file time stay. 0x8105
    // for a missing file (nothing created).
    XpResult WriteRating(const XpString& path, uint32_t rating);

    // The pixmap upright for its EXIF orientation: 2 mirrored left to
    // right, 3 turned by 180 degrees, 4 mirrored top to bottom, 5 transposed
    // (the first row becomes the left column), 6 turned 90 degrees
    // clockwise, 7 transposed the other way (the first row becomes the
    // right column, bottom to top), 8 turned counter-clockwise. 5 to 8
    // exchange width and height, as GetImageSize reports them. Any other
    // value answers the pixmap as it is; so does a turn whose pixmap cannot
    // be allocated. Null in: null out with last result 0x8401.
    std::unique_ptr<XpPixmapBgra> ApplyOrientation(std::unique_ptr<XpPixmapBgra> pixmap, uint32_t orientation);

    // The bytes of the embedded ICC profile of the file at `offset`;
    // empty without one. The last result stays as it was.
    std::vector<uint8_t> ReadIccProfileBytes(XpAbstractFile& stream, int64_t offset);
    // Converts the pixels decoded from the file at `offset` to sRGB, from
    // the colour space its embedded profile and its tags (adobeMarked:
    // XpTiffTagManager::IsAdobeRgbMarked) give (xpFileColorSpace). The last
    // result stays as it was.
    void ConvertReadColorsToSrgb(XpAbstractFile& stream, int64_t offset, bool adobeMarked, XpPixmapBgra& pixmap);
    // The same for a TIFF-structured file whose tags are read: the profile
    // is IFD0's InterColorProfile.
    void ConvertReadColorsToSrgb(const XpTiffTagManager& tags, XpPixmapBgra& pixmap);

protected:
    void SetLastError(XpResult result) { m_lastResult = result; }

private:
    XpResult m_lastResult = XP_OK;
};

// --- Orientation ---------------------------------------------------------------

// 0 for 1, 1 for 8, 2 for 3, 3 for 6; 0 for every other value.
int32_t xpRotationFromOrientation(uint32_t orientation);
// {1, 8, 3, 6}[rotation mod 4] (negative rotations count backwards).
uint16_t xpOrientationFromRotation(int32_t rotation);
// Orientation 2, 4, 5 and 7 store a mirror image: flipped left to right,
// the stored pixels are those of orientation 1, 3, 8 and 6 in turn.
bool xpIsMirroredOrientation(uint32_t orientation);
// The quarter turns counter-clockwise that make the picture upright once
// a mirrored one has been flipped left to right: 0 for 1 and 2, 1 for 5
// and 8, 2 for 3 and 4, 3 for 6 and 7; 0 for every other value.
int32_t xpRotationAfterFlip(uint32_t orientation);
// The orientation of a turn and, for a mirror image, the flip before it:
// xpOrientationFromRotation (rotation) unmirrored; mirrored, the value that
// xpRotationAfterFlip answers the rotation for (0, 1, 2, 3 give 2, 5, 4, 7).
uint16_t xpOrientationFromTurnAndFlip(int32_t rotation, bool mirrored);
// A new pixmap with the pixels of the source made upright for orientation 2
// to 8 (see ApplyOrientation); null for other orientations or when memory
// runs out.
std::unique_ptr<XpPixmapBgra> xpRotatePixmapForOrientation(const XpPixmapBgra& source, uint32_t orientation);
// The part of a stored image of `stored` pixels that shows as `shown` once
// the image is made upright for the orientation (as xpRotatePixmapForOrientation
// turns it; 5 to 8 exchange the sides): turning that part the same way gives
// exactly the pixels of `shown`. Orientations other than 2 to 8 leave it as
// it is.
XpRect xpStoredRectForOrientation(const XpRect& shown, const XpSize& stored, uint32_t orientation);

// --- Adobe RGB -----------------------------------------------------------------

// Adobe RGB pixels to sRGB, in place; alpha stays. Integer weights and two
// tables of 65536 16-bit entries, built once: the Adobe RGB decoding
// D[i] = 65535 (i / 65535)^(563/256) and the sRGB encoding E[i] = 12.92 i
// for i < 206, else 65535 (1.055 (i / 65535)^(1 / 2.4) - 0.055), each
// rounded to nearest.
void xpConvertBgraColorsInPlace(XpPixmapBgra& pixmap);
// The two tables (65536 entries each).
const uint16_t* xpAdobeRgbDecodingTable();
const uint16_t* xpSrgbEncodingTable();

// --- Tag helpers ---------------------------------------------------------------
//
// Element 0 of the tag (FindTag with searchSubIfds): 0, or 0x8601 when the
// IFD is null, the tag missing or of another type.

XpResult xpGetShortTag(const XpTiffTagIFD* ifd, uint16_t tag, uint16_t& value, bool searchSubIfds);
XpResult xpGetLongTag(const XpTiffTagIFD* ifd, uint16_t tag, uint32_t& value, bool searchSubIfds);
// SHORT (widened) or LONG.
XpResult xpGetShortOrLongTag(const XpTiffTagIFD* ifd, uint16_t tag, uint32_t& value, bool searchSubIfds);
// Appends every element of a SHORT or LONG tag.
XpResult xpGetShortOrLongArray(const XpTiffTagIFD* ifd, uint16_t tag, std::vector<uint32_t>& values,
                               bool searchSubIfds);

// Whether a TIFF structure starts at `offset`: its byte-order mark "II" or
// "MM" (else 0x8602, or the failure of the read). The stream is
// left at `offset` again.
XpResult xpCheckTiffByteOrderMark(XpAbstractFile& stream, int64_t offset);

// After a successful in-place edit (result 0): writes the current local time
// into DateTime (306) of the structure at `base` and the file's modification
// time. Nothing when result is not 0; the stamp's own failure is ignored.
void xpStampModificationTime(XpResult result, XpAbstractFile& stream, uint64_t base);
