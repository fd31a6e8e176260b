#pragma once
// The door from the image files to the development engine.
//
// The RAW container reader (XpImageIoQMT_RAW::OpenRawFile) checks and
// repairs a file itself, then hands it to the engine, which parses and
// develops the raw data. The image library sits below the engine and never
// includes it: it owns this interface, and the engine installs its
// implementation once at start-up, before any file is read. Until one is
// installed, OpenRawFile answers 0x8608 (the engine reports the file as
// unsupported).
//
// The installed bridge is not owned; it must stay alive until it is removed
// again (xpSetRawEngine(nullptr)). Installing and reading are safe from any
// thread; the bridge's own operations are called from the reader's thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/XpFileOperation.h"
#include "base/XpResult.h"
#include "base/XpString.h"
#include "imaging/XpPixmap.h"
#include "records/ToneCurveRecord.h"
#include "records/UserAdjuster.h"

class XpAbstractFile;

class XpImageIoProgressCallback;
class XpToneCurve;

// The engine's opened RAW file and its list of versions of settings. The
// image library only passes them on.
namespace vize_moriva {
class RawImageFile;
class RawVersionList;
}
using vize_moriva::RawImageFile;
using vize_moriva::RawVersionList;

// One RAW file opened by the engine on behalf of the image library, for
// writing development settings and versions back into RAW files
// (XpImageIoQMT_RAW::WriteDevelopmentParameters and its kin). The object is
// made closed by XpRawEngine::CreateFile and belongs to its caller; every
// operation runs on the caller's thread. Codes are the engine's (see
// OpenRawFile below; 2 bad index or no such version, 7 a write failed).
class XpRawEngineFile {
public:
    static constexpr int32_t kCurveRecords = 4;  // channels 0 master, 1 red, 2 green, 3 blue
    // WriteVersions: the file has no place for a versions block (a .VZK file
    // as the camera wrote it has no link to one).
    static constexpr int32_t kNoPlaceForVersions = 1;

    virtual ~XpRawEngineFile() = default;

    // Opens the file, with or without its stored versions.
    virtual int32_t Open(const XpString& path, bool readVersions) = 0;
    // Releases everything read; the object can be opened again.
    virtual void Close() = 0;
    // The identity of the file the last successful Open read, taken on the
    // descriptor it read from; false when it cannot tell.
    virtual bool OpenedIdentity(XpFileIdentity& identity) const = 0;
    // The file-family code of the engine's last failed file access (0 when
    // it has none): what codes 6 and 7 are mapped from.
    virtual XpResult LastFileError() const = 0;

    // --- Settings of the opened file, and writing it anew ---

    virtual void SetAdjuster(const UserAdjuster& adjuster) = 0;
    // The four curve records, by channel; answers how many were taken.
    virtual int32_t SetToneCurves(const ToneCurveRecord records[kCurveRecords]) = 0;
    // Handed to the file's format handler before a rewrite.
    virtual void SetHandlerValue(int32_t value) = 0;
    // Writes a copy of the opened file, read whole from input (the same
    // file, open for reading: the caller holds it so that what is copied is
    // what it checked), with the settings and curves set here, into output
    // (a new file of the caller's, at its position).
    virtual int32_t SaveTo(XpAbstractFile& output, XpAbstractFile& input) = 0;
    // The as-shot settings, the supported colour modes (ascending) and the
    // file's own curve records (at most four; kind 2 when it holds points).
    virtual UserAdjuster AsShotAdjuster() const = 0;
    virtual std::vector<int32_t> ColorModes() const = 0;
    virtual std::vector<ToneCurveRecord> ToneCurves() const = 0;

    // --- The versions of the opened file ---

    // Fills the file's (empty) list: copies of every version of source with
    // the version at currentIndex current; without a source the versions
    // stored in the file (a file without any gets them made from its
    // as-shot settings).
    virtual int32_t ImportVersions(const RawVersionList* source, int32_t currentIndex) = 0;
    // Appends a copy of every version of source, with its preview, in order.
    virtual int32_t AppendVersions(const RawVersionList& source) = 0;
    // Replaces the settings and the curve records of the current version.
    virtual int32_t SetCurrentVersionSettings(const UserAdjuster& adjuster,
                                              const ToneCurveRecord records[kCurveRecords]) = 0;
    // Writes the list into the opened file, in place through `file` (the
    // same file, open for writing: a temporary file of the caller's own),
    // reporting progress from `from` to `to`; kNoPlaceForVersions when the
    // file cannot hold one. A failed write leaves its code in LastFileError.
    virtual int32_t WriteVersions(XpAbstractFile& file, XpImageIoProgressCallback* progress, int32_t from,
                                  int32_t to) = 0;
    // The current version's display preview (a full preview, rendered when
    // the one kept is small), or null. It lies as the file's samples are
    // stored, as the file's embedded previews lie: a mirror image's preview
    // is the mirror image, which the orientation tag makes upright.
    virtual std::unique_ptr<XpPixmapBgra> CurrentVersionPreview() = 0;
};

class XpRawEngine {
public:
    virtual ~XpRawEngine() = default;

    // Opens the RAW file at path into rawFile with its versions of settings.
    // Answers the engine's result code: 0 success, 3 out of memory, 4 format
    // not supported or not matching the extension, 5 not supported for
    // another reason, 6 the file cannot be opened or read, 8 and 9 format
    // detection failed, -1 aborted.
    virtual int32_t OpenRawFile(RawImageFile* rawFile, const XpString& path) = 0;

    // --- Writing settings back (an engine that cannot answers nothing) ---

    // A new closed engine file; null when the engine offers none.
    virtual std::unique_ptr<XpRawEngineFile> CreateFile() { return nullptr; }
    // The settings of a caller's list's current version: its adjuster, its
    // tone curves (red, green, blue, master) and its position in the list.
    // False for an empty list or an engine that cannot tell.
    virtual bool GetCurrentVersion(const RawVersionList& /*list*/, UserAdjuster& /*adjuster*/,
                                   XpToneCurve* /*curves*/, int32_t& /*index*/)
    {
        return false;
    }
    // Reads the versions stored in the RAW file at path without developing
    // it, decoding only the preview of version `index`: `count` receives the
    // number of versions, `preview` that version's preview (null when it has
    // none or index lies outside). 0, or the engine's code.
    virtual int32_t ReadVersionPreview(const XpString& /*path*/, int32_t /*index*/, int32_t& count,
                                       std::unique_ptr<XpPixmapBgra>& preview)
    {
        count = 0;
        preview.reset();
        return 5;
    }
};

// Installs the engine's bridge; null removes it. Answers the bridge that was
// installed before.
XpRawEngine* xpSetRawEngine(XpRawEngine* engine);
// The installed bridge, or null.
XpRawEngine* xpGetRawEngine();
