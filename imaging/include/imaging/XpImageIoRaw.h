#pragma once
// The maker's RAW containers: .QMT, .QM2 and .VZK files.
//
// All three are TIFF-structured: a header and IFD chain with EXIF and
// maker-note IFDs, a large JPEG preview (IFD0's JPEGInterchangeFormat) and a
// small JPEG thumbnail (IFD1's), the raw sensor data and the maker's private
// data. XpImageIoQMT_RAW reads what lies in the container itself: the tags
// (the maker note stays a plain value in .QMT files and is always an IFD in
// the other two), the image size (fixed sizes for two camera models whose
// files do not state it, the full size from the maker note otherwise), the
// preview and the thumbnail, decoded as JPEG and cut to the image's aspect
// ratio; it turns the orientation in place, finds and repairs .QMT files of
// two models that the camera wrote short, and tells which .VZK files must be
// converted by the maker's external program before development.
//
// Developing the raw data is the development engine's work (OpenRawFile,
// through the bridge of imaging/XpRawEngine.h).

#include <cstdint>
#include <memory>

#include "base/XpFileOperation.h"
#include "base/XpResult.h"
#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "imaging/XpFileType.h"
#include "imaging/XpImageIo.h"
#include "imaging/XpImageRepair.h"
#include "imaging/XpPixmap.h"
#include "imaging/XpRawEngine.h"
#include "imaging/XpRawPicture.h"

class XpAbstractFile;
class XpDevelopmentParameters;
class XpTiffTagManager;

// Largest thumbnail: a larger one is resampled to exactly this size.
inline constexpr int32_t XP_RAW_THUMBNAIL_WIDTH = 160;
inline constexpr int32_t XP_RAW_THUMBNAIL_HEIGHT = 120;
// Longest side a size in these containers' headers can give: far beyond
// any sensor they come from. A file whose header gives more (in IFD0, the
// RAW data IFD or the maker note's full size) is damaged: its size and
// every read of its pictures answer 0x860A (XP_E_IMAGE_SIZE_IMPOSSIBLE),
// and nothing is allocated for it.
inline constexpr uint32_t XP_RAW_MAX_SIDE = 32767;

// Result of OpenRawFile when the file cannot be opened or read (the
// engine's code).
inline constexpr int32_t XP_RAW_ENGINE_CANNOT_OPEN = 6;

class XpImageIoQMT_RAW : public XpImageIo {
public:
    XpImageIoQMT_RAW() = default;
    ~XpImageIoQMT_RAW() override;

    // --- XpImageIo --------------------------------------------------------
    //
    // The path forms also name the file's type (as ReadTagManager does), so
    // that its tags are read in the read mode of its format.

    // The preview cut to the image's aspect ratio, turned by the Orientation
    // with applyOrientation, shrunk to fit width x height (never enlarged).
    std::unique_ptr<XpPixmapBgra> ReadImageScaled(const XpString& path, int32_t width, int32_t height,
                                                  XpImageIoProgressCallback* progress, bool convertColors,
                                                  bool applyOrientation) override;
    // The preview at 1/reduction (1, 2, 4 or 8), turned with
    // applyOrientation; not cut.
    std::unique_ptr<XpPixmapBgra> ReadImageFromFile(const XpString& path, int32_t reduction,
                                                    XpImageIoProgressCallback* progress, bool convertColors,
                                                    bool applyOrientation) override;
    // The thumbnail: at most 160 x 120 (a larger one is resampled to exactly
    // that), cut to the stored image's aspect ratio (even sizes), turned.
    // 0x8602 for a short .QMT file, 0x8601 without a thumbnail offset.
    std::unique_ptr<XpPixmapBgra> ReadThumbnail(const XpString& path) override;
    XpResult GetImageSize(const XpString& path, XpSize& size) override;
    XpResult GetStoredImageSize(const XpString& path, XpSize& size) override;
    XpResult GetImageSizeByName(const XpString& path, XpSize& size) override;
    // Names the file's type first: the read mode follows from it.
    XpSharedPtr<XpTiffTagManager> ReadTagManager(const XpString& path) override;
    // Turns Orientation in place in .QM2 files and in .VZK files that need
    // no conversion (DateTime is not stamped); 0x8605 for every other file,
    // which stays untouched; 0x8105 for a missing file.
    XpResult SetOrientation(const XpString& path, int32_t rotation) override;
    // 2 (maker note always an IFD) for .QM2 and .VZK files, else 1.
    int32_t GetTagReadMode() override;
    // "II" or "MM" at the offset, else 0x8602; the stream is left at the
    // offset.
    XpResult CheckSignature(XpAbstractFile& stream, int64_t offset) override;
    // The image size: fixed by Model for "QRX-B512" and "QRX-T6", else
    // IFD0's size, else the single RAW data IFD's corrected by the maker
    // note's model code and full size. Width and height exchanged for
    // Orientation 5 to 8 unless ignoreOrientation. 0x8602 when no size is
    // found.
    XpResult GetStoredSize(XpAbstractFile& stream, int64_t offset, XpSize& size, bool ignoreOrientation) override;

    // --- RAW containers -----------------------------------------------------

    // The preview at the offset's TIFF structure, decoded at 1/reduction;
    // orientation receives IFD0's Orientation (0 without). With
    // convertColors an Adobe RGB file is converted to sRGB; with
    // cropToImage the preview is cut (centred) to IFD0's size's aspect
    // ratio. The decode takes no more bytes than JPEGInterchangeFormatLength
    // gives, when given. Null with 0x8601 without a preview offset, or the
    // decoder's code.
    std::unique_ptr<XpPixmapBgra> ReadPreview(XpAbstractFile& stream, int64_t offset, uint16_t& orientation,
                                              bool convertColors, int32_t reduction, bool cropToImage);

    // The picture of the RAW file at path, read through one descriptor,
    // and that descriptor's identity (the file read, whatever takes its
    // name meanwhile). The whole file is read once. 0x8602 for a file whose
    // raw image is not one strip that lies within the file; the open's or
    // a read's code.
    XpResult ReadPicture(const XpString& path, XpRawPicture& picture, XpFileIdentity& identity);

    // 0 unless the path names a .QMT file of model "QRX-T6" or "QRX-B512"
    // that is shorter than such files are; then 0x8602, and GetShortfall
    // tells how many bytes are missing.
    XpResult CheckQmtLength(const XpString& path);
    // Whether the file ends before its data does: it is empty, or it starts
    // as a TIFF structure that refers to bytes past its end (a copy cut
    // short). False for a file that is whole, or is no TIFF structure at all.
    static bool EndsEarly(const XpString& path);
    // CheckQmtLength, and with the user's consent (both callbacks given,
    // askRepair answering true) the repair of a short .QMT file: a copy with
    // fill bytes up to its length is written beside it
    // (xpWriteRepairedCopy), the file itself is never changed. `repaired`
    // is told (with the file's path) once the copy reads back whole, and
    // `openPath` (when given) is set to the file to open: the copy, else the
    // path. 0 when that file is whole, else the check's or the repair's code
    // (a copy that failed is removed again).
    XpResult PrepareRawFile(const XpString& path, const XpAskRepairCallback& askRepair,
                            const XpRepairedCallback& repaired, XpString* openPath = nullptr);
    // PrepareRawFile, then the development engine opens the file (or its
    // repaired copy, named in openedPath when given) into rawFile with its
    // versions, through the bridge the engine installed
    // (imaging/XpRawEngine.h). Engine codes: 6 when the file is short and
    // not repaired, or its header gives an impossible size (0x860A as the
    // last result) (XP_RAW_ENGINE_CANNOT_OPEN), else the engine's answer;
    // 0x8608 (the engine's unsupported file) while no engine is installed.
    int32_t OpenRawFile(RawImageFile* rawFile, const XpString& path, const XpAskRepairCallback& askRepair,
                        const XpRepairedCallback& repaired, XpString* openedPath = nullptr);

    // --- Writing development settings and versions back -------------------
    //
    // A RAW file is never rewritten where it lies: the engine writes a
    // hidden temporary file of ours in the destination's folder
    // (XpFileReplacement, which keeps a link and the file's mode); its previews, colour
    // space, orientation and date are refreshed in place, and only then does
    // it replace the destination. On any failure the destination keeps its
    // contents and the temporary file is removed. The engine is reached
    // through the bridge it installed (imaging/XpRawEngine.h); without one
    // the writes answer 0x8608.

    // The core of the writes below. parameters (may be null) give the
    // settings and curves of the current version; versions (may be null)
    // the list to store (without one the file's own). expectedDate (may be
    // null) is the DateTimeOriginal text the source must still carry.
    // rotation (0 to 3 quarter turns) is written when writeOrientation.
    // With copyVersions the versions are appended to the file's own.
    // The source is opened once and held through the write: the date is
    // checked, the engine's open is matched and the copy is read on that
    // one file. sourceIdentity (may be null) is the file the caller read:
    // a source that is another file now is refused. A destination that is
    // the source is replaced only while it is still that file. With
    // writtenIdentity, a successful write reports the file it put in place.
    // Codes: 0x8108 destination not writable, 0x8105 source missing, 0x8111
    // capture date differs or the source or the destination is another
    // file than the one checked, 0x8100 the versions could not be written,
    // a progress answer that is not 0, or the engine's code mapped by
    // xpMapRawResult.
    XpResult WriteDevelopmentParameters(const XpString& source, const XpString& destination,
                                        const XpDevelopmentParameters* parameters, const RawVersionList* versions,
                                        bool writeOrientation, int32_t rotation, const char* expectedDate,
                                        XpImageIoProgressCallback* progress, bool copyVersions,
                                        const XpFileIdentity* sourceIdentity = nullptr,
                                        XpFileIdentity* writtenIdentity = nullptr);
    // The settings into the file itself. Only for .VZK files that the
    // maker's converter turns into .QM2 files first (xpNeedsVzkConversion);
    // 0x8605 for every other file.
    XpResult WriteDevelopmentParametersInPlace(const XpString& path, const XpDevelopmentParameters& parameters);
    // The version list (its current version current), with the orientation.
    XpResult WriteVersions(const XpString& source, const XpString& destination, const RawVersionList& versions,
                           int32_t rotation, const char* expectedDate, XpImageIoProgressCallback* progress,
                           const XpFileIdentity* sourceIdentity = nullptr, XpFileIdentity* writtenIdentity = nullptr);
    // The versions of the list appended to those of the source.
    XpResult CopyVersions(const XpString& source, const XpString& destination, const RawVersionList& versions,
                          int32_t rotation, const char* expectedDate, XpImageIoProgressCallback* progress);
    // Makes version `index` current in place and refreshes the embedded
    // preview and thumbnail from its preview. 0x8105 missing file, 0x8604
    // index outside the versions (file untouched).
    XpResult SetCurrentVersion(const XpString& path, int32_t index);
    // Puts the file's as-shot settings and curves on the clipboard as a
    // development-parameter set. 0x8110 when the engine cannot read it.
    XpResult CopyDevelopmentParametersToClipboard(const XpString& path, int32_t format);

    // The type code of the last file named to ReadTagManager (0 before).
    XpFileType GetTypeCode() const { return m_typeCode; }
    // Bytes missing at the end of the last .QMT file checked; 0 otherwise.
    uint64_t GetShortfall() const { return m_shortfall; }

private:
    // Refreshes the large preview and the thumbnail of an open RAW file from
    // `preview` (which is resized in place); the resize's, allocation's or
    // first failing write's code (a slot too small for any encoding keeps
    // its old image). With slotGone the large preview's slot is no longer the file's
    // (an earlier save put it behind the versions block, which the rewrite
    // did not carry): the preview goes to the end of the file.
    XpResult EmbedPreviews(XpAbstractFile& file, XpPixmapBgra& preview, bool slotGone = false);
    // Records the file type of the path.
    void NameFile(const XpString& path);
    // Decodes the JPEG stream that the IFD's JPEGInterchangeFormat (at
    // `position`, from the stream's start) and JPEGInterchangeFormatLength
    // (when given) describe.
    std::unique_ptr<XpPixmapBgra> DecodeJpeg(XpAbstractFile& stream, const XpTiffTagIFD* ifd, uint32_t position,
                                             int32_t reduction);

    XpFileType m_typeCode = XpFileType(0);
    uint64_t m_shortfall = 0;
};

// The path is a .VZK file whose Software starts with "VAVO-R420 v": the
// maker's converter makes a .QM2 file of it before it can be developed.
bool xpNeedsVzkConversion(const XpString& path);
// The path is a .VZK file that needs no conversion.
bool xpIsDirectVzk(const XpString& path);
// The index of the current settings version of a RAW file (IFD0 -> 50740
// -> 29249 -> 0xD000), read in place. 0x8601 when a step is missing.
XpResult xpReadCurrentVersionIndex(const XpString& path, uint32_t& index);

// Encodes the pixmap as JPEG at quality 90, 80, ..., 10 and writes the first
// encoding that fits `length` bytes at `offset`; the slot's remaining bytes
// stay as they were. 0x8604 when the slot does not lie inside the stream,
// 0x8603 when no encoding fits (nothing is written then; xpSlotRefused tells
// these two apart from a failing stream), else the seek's or the write's
// code.
XpResult xpEmbedJpegInSlot(XpAbstractFile& stream, const XpPixmapBgra& pixmap, uint64_t offset, uint64_t length);
bool xpSlotRefused(XpResult result);
// IFD0 has tag 50740 and the offset its four bytes form (in the tags' byte
// order) is at least `position`.
bool xpPrivateDataStartsAtOrAfter(const XpTiffTagManager& tags, uint64_t position);
// Maps an engine code into an image result: 0 keeps `result`; 3 0x8401; 4
// 0x8602; 5 0x8608; 6 and 7 when reading 0x8110, when writing from the file
// error the engine met (fileError): access denied 0x8108 (0x8111 when the
// folder of `path` does not exist), disk full 0x8109, else 0x8111; any other
// code 0x8600.
void xpMapRawResult(const XpString& path, XpResult& result, int32_t engineCode, bool writing,
                    XpResult fileError = XP_OK);
