// Writing development settings and versions back into RAW files: the
// temporary file, the checks before writing, the refresh of the embedded
// preview and thumbnail, and the mapping of the engine's codes. The engine
// re-encodes the private data and the versions (imaging/XpRawEngine.h).

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/XpDateTime.h"
#include "base/XpFile.h"
#include "base/XpFileOperation.h"
#include "base/XpFileReplacement.h"
#include "base/XpIniElement.h"
#include "base/XpMemoryFile.h"
#include "imaging/XpDevelopmentParameters.h"
#include "imaging/XpImageIo.h"
#include "imaging/XpImageIoJpeg.h"
#include "imaging/XpImageIoRaw.h"
#include "imaging/XpPixmapOps.h"
#include "imaging/XpRawEngine.h"
#include "imaging/XpScale.h"
#include "imaging/XpTiffInPlace.h"
#include "imaging/XpTiffTagManager.h"
#include "imaging/XpTiffTags.h"
#include "imaging/XpToneCurve.h"

namespace {

constexpr uint16_t kTagJpegOffset = 513;
constexpr uint16_t kTagJpegLength = 514;
constexpr uint16_t kTagDateTimeOriginal = 36867;
constexpr uint16_t kTagPrivateData = 50740;
// The area taken for a large preview whose own slot is too small.
constexpr uint64_t kPreviewArea = 65536;
constexpr uint16_t kColorSpaceSrgb = 1;
constexpr uint16_t kColorSpaceUncalibrated = 0xFFFF;
constexpr int32_t kColorModeAdobe = 5;

// Where the JPEG of an IFD lies (0 and 0 when it has none).
struct JpegSlot {
    uint64_t offset = 0;
    uint64_t length = 0;
};

JpegSlot jpegSlot(const XpTiffTagIFD* ifd)
{
    JpegSlot slot;
    uint32_t value = 0;
    if (ifd && xpGetShortOrLongTag(ifd, kTagJpegOffset, value, false) == XP_OK)
        slot.offset = value;
    if (ifd && xpGetShortOrLongTag(ifd, kTagJpegLength, value, false) == XP_OK)
        slot.length = value;
    return slot;
}

// A curve coordinate 0.0 to 1.0 on the records' scale, converted with the
// thread's rounding mode. Values outside the range (NaN included, as a
// damaged file may give) are held at its ends before the conversion.
int16_t curveCoordinate(double value)
{
    if (!(value > 0.0))
        return 0;
    if (value >= 1.0)
        return int16_t(ToneCurveRecord::kScale);
    return int16_t(std::lrint(value * ToneCurveRecord::kScale));
}

// The engine record of one channel. A curve with more points than a record
// holds keeps its first points and its last one, so that both ends stay.
ToneCurveRecord curveRecord(const XpToneCurve& curve, int32_t channel)
{
    ToneCurveRecord record;
    record.id = channel;
    record.curveType = ToneCurveRecord::kPointList;
    const int32_t n = curve.ControlPointCount();
    const int32_t kept = n > ToneCurveRecord::kMaxPoints ? ToneCurveRecord::kMaxPoints : n;
    record.pointCount = kept;
    if (n > 0) {
        const XpToneCurve::Point first = curve.ControlPointAt(0);
        const XpToneCurve::Point last = curve.ControlPointAt(n - 1);
        record.range[0] = curveCoordinate(first.x);
        record.range[1] = curveCoordinate(first.y);
        record.range[2] = curveCoordinate(last.x);
        record.range[3] = curveCoordinate(last.y);
    }
    for (int32_t j = 0; j < kept; ++j) {
        const XpToneCurve::Point point = curve.ControlPointAt(j == kept - 1 ? n - 1 : j);
        record.points[j] = {curveCoordinate(point.x), curveCoordinate(point.y)};
    }
    return record;
}

// The development parameters' curve (red, green, blue, luminance) of an
// engine channel (0 master, 1 red, 2 green, 3 blue).
int32_t parameterCurveOf(int32_t channel)
{
    return channel == 0 ? XpDevelopmentParameters::kCurveLuminance : channel - 1;
}

// The answer of the progress callback (0 without one).
int32_t report(XpImageIoProgressCallback* progress, int32_t percent)
{
    return progress ? progress->Progress(percent) : 0;
}

// An access-denied failure in a folder that does not exist is a file that
// could not be made.
XpResult accessInFolder(XpResult result, const XpString& path)
{
    if (result == XP_E_FILE_PATH_NOT_FOUND ||
        (result == XP_E_FILE_ACCESS && !XpFileOperation::FolderExists(XpFileOperation::GetFolder(path))))
        return XP_E_FILE_CREATE_FAILED;
    return result;
}

// The engine writes .VZK files: a path whose extension names another RAW
// format would hold content of the wrong format.
bool namesAnotherRawFormat(const XpString& path)
{
    const XpString extension = XpFileOperation::GetExtension(path);
    return extension.CompareNoCase(u".QM2") == 0 || extension.CompareNoCase(u".QMT") == 0;
}

// The code of a failed write of the versions: the file's own when it has
// one, else a failure without a closer code.
XpResult versionsFailure(XpResult fileError)
{
    return fileError == XP_E_FILE_DISK_FULL || fileError == XP_E_FILE_ACCESS ? fileError : XP_E_FILE_FAIL;
}

// Whether IFD0's large preview reaches past the end of the stream.
bool largePreviewPastEnd(XpAbstractFile& stream)
{
    XpTiffTagManager tags;
    if (stream.Seek(0, XP_SEEK_BEGIN) != XP_OK || !tags.Load(stream, XP_TIFF_READ_MAKER_NOTE_IF_HEADER))
        return false;
    const JpegSlot large = jpegSlot(tags.IfdAt(0));
    const int64_t size = stream.GetSize();
    return large.offset > 0 && large.length > 0 && size >= 0 && large.offset + large.length > uint64_t(size);
}

// Copies the file at path into the stream, from its start: 0 or the code
// of the failing open, read or write.
XpResult copyWholeFile(const XpString& path, XpAbstractFile& to)
{
    XpFile from;
    if (XpResult opened = from.OpenPath(path, XP_FILE_READ, XP_SHARE_READ))
        return opened;
    std::vector<uint8_t> buffer(size_t(1) << 20);
    for (;;) {
        uint64_t got = 0;
        const XpResult read = from.Read(buffer.data(), buffer.size(), &got);
        if (read != XP_OK && read != XP_E_FILE_EOF)
            return read;
        if (got > 0) {
            uint64_t written = 0;
            if (XpResult wrote = to.Write(buffer.data(), got, &written))
                return wrote;
        }
        if (read == XP_E_FILE_EOF)
            return XP_OK;
    }
}

// An in-place edit's code, where a file without the edited tag has nothing
// to change.
XpResult unlessNoPlace(XpResult edited)
{
    return edited == XP_E_TAG_MISSING ? XP_OK : edited;
}

} // namespace

// --- The temporary file, JPEG slots and result codes --------------------------------------

XpResult xpEmbedJpegInSlot(XpAbstractFile& stream, const XpPixmapBgra& pixmap, uint64_t offset, uint64_t length)
{
    const int64_t size = stream.GetSize();
    if (size < 0 || length == 0 || offset > uint64_t(size) || length > uint64_t(size) - offset)
        return XP_E_INVALID_ARG;
    for (int32_t quality = 90; quality >= 10; quality -= 10) {
        XpMemoryFile encoded;
        if (encoded.Open(XP_FILE_READ_WRITE, 0) != XP_OK || xpEncodeJpeg(pixmap, encoded, quality) != XP_OK)
            continue;
        const int64_t bytes = encoded.GetSize();
        if (bytes <= 0 || uint64_t(bytes) > length)
            continue;
        if (XpResult sought = stream.Seek(int64_t(offset), XP_SEEK_BEGIN))
            return sought;
        uint64_t written = 0;
        if (XpResult wrote = stream.Write(encoded.GetBuffer(), uint64_t(bytes), &written))
            return wrote;
        return written == uint64_t(bytes) ? XP_OK : XP_E_FILE_DISK_FULL;
    }
    return XP_E_LAYOUT_UNSUPPORTED;
}

bool xpSlotRefused(XpResult result)
{
    return result == XP_E_INVALID_ARG || result == XP_E_LAYOUT_UNSUPPORTED;
}

bool xpPrivateDataStartsAtOrAfter(const XpTiffTagManager& tags, uint64_t position)
{
    const XpTiffTagIFD* ifd0 = tags.IfdAt(0);
    const XpTiffTagDataBase* tag = ifd0 ? ifd0->FindTag(kTagPrivateData) : nullptr;
    if (!tag)
        return false;
    if (!tag->GetData())
        return false;
    // Read as a nested IFD, the tag holds the offset itself.
    if (tag->IsSubIfd())
        return tag->GetCount() >= 1 && *static_cast<const uint32_t*>(tag->GetData()) >= position;
    // Otherwise its four bytes as stored.
    if (tag->GetByteSize() != 4)
        return false;
    uint8_t bytes[4] = {};
    std::memcpy(bytes, tag->GetData(), 4);
    const uint32_t offset = tags.IsBigEndian()
                                ? uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3]
                                : uint32_t(bytes[3]) << 24 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[1]) << 8 | bytes[0];
    return offset >= position;
}

void xpMapRawResult(const XpString& path, XpResult& result, int32_t engineCode, bool writing, XpResult fileError)
{
    switch (engineCode) {
    case 0:
        return;
    case 3:
        result = XP_E_OUT_OF_MEMORY;
        return;
    case 4:
        result = XP_E_NOT_THIS_FORMAT;
        return;
    case 5:
        result = XP_E_RAW_ENGINE_UNSUPPORTED;
        return;
    case 6:
    case 7:
        if (!writing)
            result = XP_E_FILE_DATA;
        else if (fileError == XP_E_FILE_ACCESS)
            result = accessInFolder(XP_E_FILE_ACCESS, path);
        else if (fileError == XP_E_FILE_DISK_FULL)
            result = XP_E_FILE_DISK_FULL;
        else
            result = XP_E_FILE_CREATE_FAILED;
        return;
    default:
        result = XP_E_IMAGE_DATA;
        return;
    }
}

// --- Previews ---------------------------------------------------------------------------

XpResult XpImageIoQMT_RAW::EmbedPreviews(XpAbstractFile& file, XpPixmapBgra& preview, bool slotGone)
{
    XpTiffTagManager tags;
    if (file.Seek(0, XP_SEEK_BEGIN) != XP_OK || !tags.Load(file, XP_TIFF_READ_MAKER_NOTE_IF_HEADER))
        return XP_OK;  // nothing to refresh in a file whose tags cannot be read
    const JpegSlot large = jpegSlot(tags.IfdAt(0));
    const JpegSlot thumb = jpegSlot(tags.IfdAt(1));

    if (large.offset > 0 && large.length > 0) {
        XpResult embedded = XP_E_INVALID_ARG;
        if (!slotGone) {
            embedded = xpEmbedJpegInSlot(file, preview, large.offset, large.length);
            if (!xpSlotRefused(embedded) && embedded != XP_OK)
                return embedded;
        }
        if (slotGone || (embedded != XP_OK && large.length < kPreviewArea &&
                         xpPrivateDataStartsAtOrAfter(tags, thumb.offset + thumb.length + kPreviewArea))) {
            // The area after the thumbnail is taken only when nothing the
            // file refers to lives there; otherwise the preview goes to the
            // end.
            uint64_t area = thumb.offset + thumb.length;
            std::vector<XpByteRange> used;
            bool usable = xpCollectReferencedRanges(file, 0, used) == XP_OK;
            if (slotGone || (usable && !xpIsByteRangeFree(used, area, area + kPreviewArea))) {
                const int64_t size = file.GetSize();
                area = uint64_t(size < 0 ? 0 : size + (size & 1));
                usable = area + kPreviewArea <= UINT32_MAX;
                if (usable)
                    if (XpResult grown = file.SetLength(area + kPreviewArea))
                        return grown;
            }
            if (usable) {
                // A preview too large for the area leaves the old one.
                const XpResult moved = xpEmbedJpegInSlot(file, preview, area, kPreviewArea);
                if (moved == XP_OK) {
                    if (XpResult located = xpSetPreviewLocation(file, 0, uint32_t(area), uint32_t(kPreviewArea)))
                        return located;
                } else if (!xpSlotRefused(moved)) {
                    return moved;
                }
            }
        }
    }

    int32_t fw = 0;
    int32_t fh = 0;
    xpFitSize(preview.GetWidth(), preview.GetHeight(), XP_RAW_THUMBNAIL_WIDTH, XP_RAW_THUMBNAIL_HEIGHT, fw, fh);
    if (XpResult resized = xpResizePixmap(preview, fw, fh))
        return resized;
    if (thumb.offset == 0 || thumb.length == 0)
        return XP_OK;
    XpPixmapBgra thumbnail;
    if (thumbnail.Allocate(XP_RAW_THUMBNAIL_WIDTH, XP_RAW_THUMBNAIL_HEIGHT) != XP_OK)
        return XP_E_OUT_OF_MEMORY;
    xpFillPixmap(thumbnail, 0, 0, 0, 0);
    xpPastePixmap(thumbnail, preview, (XP_RAW_THUMBNAIL_WIDTH - fw) / 2, (XP_RAW_THUMBNAIL_HEIGHT - fh) / 2);
    // A slot too small for any encoding keeps its old thumbnail; a write
    // that fails is the save's failure.
    const XpResult embedded = xpEmbedJpegInSlot(file, thumbnail, thumb.offset, thumb.length);
    return xpSlotRefused(embedded) ? XP_OK : embedded;
}

// --- Writing settings and versions ------------------------------------------------------

XpResult XpImageIoQMT_RAW::WriteDevelopmentParameters(const XpString& source, const XpString& destination,
                                                      const XpDevelopmentParameters* parameters,
                                                      const RawVersionList* versions, bool writeOrientation,
                                                      int32_t rotation, const char* expectedDate,
                                                      XpImageIoProgressCallback* progress, bool copyVersions,
                                                      const XpFileIdentity* sourceIdentity,
                                                      XpFileIdentity* writtenIdentity)
{
    if (namesAnotherRawFormat(destination))
        return XP_E_FORMAT_UNSUPPORTED;
    if (XpFileOperation::FileExists(destination) && !XpFileOperation::IsWritableFile(destination))
        return XP_E_FILE_ACCESS;
    if (!XpFileOperation::FileExists(source))
        return XP_E_FILE_NOT_FOUND;
    // The source is opened once and held: whatever is put in its place from
    // now on, the date, the engine's open and the copy are of this file.
    XpFile input;
    if (XpResult opened = input.OpenPath(source, XP_FILE_READ, XP_SHARE_READ))
        return opened;
    XpFileIdentity held;
    if (!input.GetIdentity(&held))
        return XP_E_FILE_FAIL;
    // The caller's document must still belong to this file.
    if (sourceIdentity && !(held == *sourceIdentity))
        return XP_E_FILE_CREATE_FAILED;
    if (expectedDate) {
        NameFile(source);
        const XpSharedPtr<XpTiffTagManager> tags = ReadTagManagerFromStream(input, 0);
        if (tags && tags->IfdAt(0) && tags->IfdAt(0)->FindAscii(kTagDateTimeOriginal, true) != expectedDate)
            return XP_E_FILE_CREATE_FAILED;
    }
    // The samples are written back as the camera stored them: a mirror
    // image keeps its mirror, and `rotation` is the turn after the flip.
    int32_t storedTurns = 0;
    bool mirrored = false;
    if (writeOrientation) {
        const XpSharedPtr<XpTiffTagManager> tags = ReadTagManagerFromStream(input, 0);
        uint16_t orientation = 1;
        if (tags && tags->IfdAt(0) && xpGetShortTag(tags->IfdAt(0), XP_TIFF_TAG_ORIENTATION, orientation, false) == XP_OK) {
            mirrored = xpIsMirroredOrientation(orientation);
            storedTurns = xpRotationAfterFlip(orientation);
        }
    }
    // A destination that is the source itself is replaced only while it is
    // still the file read here.
    XpFileIdentity target;
    const bool inPlace = XpFileOperation::GetFileIdentity(destination, &target) && target.device == held.device &&
                         target.node == held.node;
    XpRawEngine* engine = xpGetRawEngine();
    std::unique_ptr<XpRawEngineFile> rawFile = engine ? engine->CreateFile() : nullptr;
    if (!rawFile)
        return XP_E_RAW_ENGINE_UNSUPPORTED;

    // The new file is written beside the destination under a name of our
    // own and replaces it whole; until then the destination is untouched.
    XpFileReplacement replacement;
    if (XpResult begun = replacement.Begin(destination, u".VZK"))
        return accessInFolder(begun, destination);
    const XpString temporary = replacement.TemporaryPath();
    if (int32_t answer = report(progress, 10))
        return answer;

    XpResult result = XP_OK;
    XpResult pending = XP_OK;
    int32_t engineCode = rawFile->Open(source, false);
    XpResult fileError = rawFile->LastFileError();
    // The engine opens the source by its name: it must have read the file
    // held here, not one put in its place since.
    XpFileIdentity parsed;
    if (engineCode == 0 && !(rawFile->OpenedIdentity(parsed) && parsed == held)) {
        rawFile->Close();
        return XP_E_FILE_CREATE_FAILED;
    }
    bool saved = false;
    bool slotGone = false;
    bool adobe = false;
    UserAdjuster adjuster;
    ToneCurveRecord records[XpRawEngineFile::kCurveRecords];
    int32_t currentIndex = 0;
    bool haveSettings = false;
    if (engineCode == 0) {
        if (parameters) {
            adjuster = *parameters->GetAdjusterUnlocked();
            adobe = parameters->GetExtraValue(parameters->GetColorMode()) != 1;
            for (int32_t channel = 0; channel < XpRawEngineFile::kCurveRecords; ++channel)
                records[channel] = curveRecord(*parameters->GetToneCurve(parameterCurveOf(channel)), channel);
            haveSettings = true;
        } else if (versions) {
            XpToneCurve curves[XpRawEngineFile::kCurveRecords];
            if (engine->GetCurrentVersion(*versions, adjuster, curves, currentIndex)) {
                adobe = adjuster.userSelectColorMode == kColorModeAdobe;
                for (int32_t channel = 0; channel < XpRawEngineFile::kCurveRecords; ++channel)
                    records[channel] = curveRecord(curves[parameterCurveOf(channel)], channel);
                haveSettings = true;
            }
        }
        if (haveSettings) {
            rawFile->SetAdjuster(adjuster);
            rawFile->SetToneCurves(records);
        } else {
            adobe = rawFile->AsShotAdjuster().userSelectColorMode == kColorModeAdobe;
        }
        rawFile->SetHandlerValue(0);
        engineCode = rawFile->SaveTo(replacement.File(), input);
        fileError = rawFile->LastFileError();
        saved = engineCode == 0;
        // The rewrite ends before the versions block: a large preview an
        // earlier save put behind that block is not in it any more.
        slotGone = saved && largePreviewPastEnd(replacement.File());
        rawFile->Close();
        if (saved)
            pending = report(progress, 30);
    }

    // The versions, into the temporary file. A failed write of them stops
    // the replacement.
    XpFile& file = replacement.File();
    std::unique_ptr<XpRawEngineFile> written = saved && pending == XP_OK ? engine->CreateFile() : nullptr;
    if (saved && pending == XP_OK) {
        int32_t code = written && written->Open(temporary, false) == 0 ? 0 : -1;
        if (code == 0 && !copyVersions) {
            code = written->ImportVersions(versions, versions ? currentIndex : 0);
            if (code == 0 && parameters)
                code = written->SetCurrentVersionSettings(adjuster, records);
        } else if (code == 0 && versions) {
            code = written->AppendVersions(*versions);
        }
        if (code == 0)
            code = written->WriteVersions(file, progress, 30, 80);
        // Settings alone need no versions block: a file without a place for
        // one carries them already. A version list is never dropped.
        if (code == XpRawEngineFile::kNoPlaceForVersions && parameters && !versions)
            code = 0;
        if (code != 0)
            pending = versionsFailure(written ? written->LastFileError() : XP_OK);
        else
            pending = report(progress, 85);
    }

    // Previews, colour space, orientation and date, in place in the
    // temporary file.
    if (saved && pending == XP_OK) {
        // Each edit must land: a file that would say the wrong colour
        // space, turn or date never replaces the target.
        if (std::unique_ptr<XpPixmapBgra> preview = written->CurrentVersionPreview())
            pending = EmbedPreviews(file, *preview, slotGone);
        if (pending == XP_OK)
            pending = xpWriteColorSpaceInPlace(file, 0, adobe ? kColorSpaceUncalibrated : kColorSpaceSrgb);
        if (pending == XP_OK && writeOrientation)
            pending = unlessNoPlace(mirrored ? xpWriteOrientationInPlace(file, 0, (rotation & 3) - storedTurns, false)
                                             : xpWriteOrientationInPlace(file, 0, rotation & 3, true));
        if (pending == XP_OK)
            pending = unlessNoPlace(xpWriteDateTimeInPlace(file, 0, XpDateTime::Now(), true));
    }
    if (written)
        written->Close();

    if (pending != XP_OK) {
        result = pending;
    } else if (saved) {
        if (int32_t answer = report(progress, 90))
            result = answer;
        else if (XpResult committed = replacement.Commit(inPlace ? &held : nullptr))
            result = accessInFolder(committed, destination);
        else if (writtenIdentity)
            *writtenIdentity = replacement.PlacedIdentity();
    }
    replacement.Abandon();
    report(progress, 99);
    xpMapRawResult(temporary, result, engineCode, true, fileError);
    return result;
}

XpResult XpImageIoQMT_RAW::WriteDevelopmentParametersInPlace(const XpString& path,
                                                             const XpDevelopmentParameters& parameters)
{
    if (!xpNeedsVzkConversion(path))
        return XP_E_FORMAT_UNSUPPORTED;
    return WriteDevelopmentParameters(path, path, &parameters, nullptr, false, 0, nullptr, nullptr, false);
}

XpResult XpImageIoQMT_RAW::WriteVersions(const XpString& source, const XpString& destination,
                                         const RawVersionList& versions, int32_t rotation, const char* expectedDate,
                                         XpImageIoProgressCallback* progress, const XpFileIdentity* sourceIdentity,
                                         XpFileIdentity* writtenIdentity)
{
    return WriteDevelopmentParameters(source, destination, nullptr, &versions, true, rotation, expectedDate,
                                      progress, false, sourceIdentity, writtenIdentity);
}

XpResult XpImageIoQMT_RAW::CopyVersions(const XpString& source, const XpString& destination,
                                        const RawVersionList& versions, int32_t rotation, const char* expectedDate,
                                        XpImageIoProgressCallback* progress)
{
    return WriteDevelopmentParameters(source, destination, nullptr, &versions, true, rotation, expectedDate,
                                      progress, true);
}

// --- The current version and the clipboard ------------------------------------------------

XpResult XpImageIoQMT_RAW::SetCurrentVersion(const XpString& path, int32_t index)
{
    if (!XpFileOperation::FileExists(path))
        return XP_E_FILE_NOT_FOUND;
    XpRawEngine* engine = xpGetRawEngine();
    if (!engine)
        return XP_E_RAW_ENGINE_UNSUPPORTED;
    int32_t count = 0;
    std::unique_ptr<XpPixmapBgra> preview;
    engine->ReadVersionPreview(path, index, count, preview);
    if (index < 0 || index >= count)
        return XP_E_INVALID_ARG;

    // The index, the large preview and the thumbnail change together: they
    // are written into a copy that then replaces the file, so that a crash
    // leaves the old state or the new one, never a mixture or a torn preview.
    XpFileReplacement replacement;
    if (XpResult begun = replacement.Begin(path, XpFileOperation::GetExtension(path)))
        return accessInFolder(begun, path);
    XpFile& file = replacement.File();
    XpResult result = copyWholeFile(path, file);
    uint32_t value = uint32_t(index);
    if (result == XP_OK)
        result = xpReadWriteCurrentVersion(file, 0, true, &value);
    // The previews follow the version only once it is the current one.
    if (result == XP_OK && preview)
        result = EmbedPreviews(file, *preview);
    if (result == XP_OK)
        result = replacement.Commit();
    return result;
}

XpResult XpImageIoQMT_RAW::CopyDevelopmentParametersToClipboard(const XpString& path, int32_t format)
{
    XpRawEngine* engine = xpGetRawEngine();
    std::unique_ptr<XpRawEngineFile> rawFile = engine ? engine->CreateFile() : nullptr;
    if (!rawFile)
        return XP_E_RAW_ENGINE_UNSUPPORTED;
    XpResult last = XP_OK;
    const int32_t code = rawFile->Open(path, false);
    XpDevelopmentParameters parameters;
    if (code == 0) {
        const std::vector<ToneCurveRecord> curves = rawFile->ToneCurves();
        for (size_t channel = 0; channel < curves.size() && channel < XpRawEngineFile::kCurveRecords; ++channel) {
            if (curves[channel].curveType != ToneCurveRecord::kPointList)
                continue;
            XpToneCurve curve;
            curve.SetFromCurveRecord(curves[channel]);
            parameters.SetToneCurve(parameterCurveOf(int32_t(channel)), curve);
        }
        for (int32_t mode : rawFile->ColorModes())
            parameters.SetExtraValue(mode, mode == kColorModeAdobe ? 2 : 1);
        const UserAdjuster asShot = rawFile->AsShotAdjuster();
        parameters.SetAdjuster(asShot);
        parameters.SetColorMode(asShot.userSelectColorMode);
    }
    xpMapRawResult(path, last, code, false);
    rawFile->Close();
    if (last != XP_OK)
        return last;
    XpIniDict* dict = XpIniDict::Create();
    if (!dict)
        return XP_E_OUT_OF_MEMORY;
    last = parameters.Save(*dict);
    if (last == XP_OK)
        last = dict->SaveClipboard(format);
    XpIniDict::Release(dict);
    return last;
}
