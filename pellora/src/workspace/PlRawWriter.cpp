#include "pellora/workspace/PlRawWriter.h"

#include "base/XpDateTime.h"
#include "base/XpFileOperation.h"
#include "engine/core/RawImageFile.h"
#include "engine/core/RawVersionList.h"
#include "framework/BfDevelopmentParameters.h"
#include "imaging/XpImageIoRaw.h"
#include "imaging/XpTiffTagIFD.h"
#include "imaging/XpTiffTagManager.h"

using vize_moriva::RawImageFile;
using vize_moriva::RawVersion;
using vize_moriva::RawVersionList;

namespace pellora {

namespace {

constexpr uint16_t kTagDateTimeOriginal = 36867;

// The capture date the file carries now: the writer refuses to go on when
// the file it rewrites carries another one.
XpStringA captureDateOf(const XpString& path)
{
    XpImageIoQMT_RAW reader;
    const XpSharedPtr<XpTiffTagManager> tags = reader.ReadTagManager(path);
    const XpTiffTagIFD* ifd0 = tags ? tags->IfdAt(0) : nullptr;
    return ifd0 ? ifd0->FindAscii(kTagDateTimeOriginal, true) : XpStringA();
}

// The engine writes .VZK files only: written under a .QMT or .QM2 name, the
// file would hold content of another format than its name says, and no
// program could open it again; a JPEG or TIFF file has no place for them.
bool keepsItsOwnFormat(const XpString& path)
{
    return XpFileOperation::GetExtension(path).CompareNoCase(u".VZK") != 0;
}

} // namespace

XpResult writeDevelopmentParametersToRaw(const BfDevelopmentParameters& parameters, const XpString& path)
{
    // Refused before the file is even read (keepsItsOwnFormat).
    if (keepsItsOwnFormat(path))
        return XP_E_FORMAT_UNSUPPORTED;
    const XpDateTime now = XpDateTime::Now();
    // The caller's set may be shared: it is read once, under its lock.
    const BfDevelopmentParameters settings(parameters);

    uint32_t storedCurrent = 0;
    const bool hasVersions = xpReadCurrentVersionIndex(path, storedCurrent) == XP_OK;

    RawImageFile file;
    if (const int32_t opened = file.open(path, true)) {
        file.close();
        return opened;
    }
    RawVersionList* versions = file.versions();
    if (!versions) {
        file.close();
        return XP_E_FILE_FAIL;
    }
    const XpStringA captureDate = captureDateOf(path);
    const char* expectedDate = captureDate.IsEmpty() ? nullptr : captureDate.GetString();
    // The versions are those of the file the open read: the write goes
    // into that file only, never into one put in its place since.
    const XpFileIdentity* read = file.openedIdentity().size >= 0 ? &file.openedIdentity() : nullptr;
    XpImageIoQMT_RAW writer;
    XpResult result = XP_OK;
    if (hasVersions) {
        // One version more, made now; the file's current version stays.
        XpToneCurve curves[RawVersion::kCurveCount];
        for (int32_t i = 0; i < RawVersion::kCurveCount; ++i)
            if (const XpToneCurve* curve = settings.GetToneCurve(i))
                curves[i] = *curve;
        if (const int32_t added = versions->add(*settings.GetAdjuster(), curves, now, now))
            result = added == 4 ? XP_E_OUT_OF_MEMORY : XP_E_FILE_FAIL;
        else
            result = writer.WriteVersions(path, path, *versions, file.rotation(), expectedDate, nullptr, read);
    } else {
        // The file's current version takes the settings. A file as the
        // camera wrote it may have no place for a version list: the
        // writer's settings form stores them in its current version
        // whether or not it can hold one.
        result = writer.WriteDevelopmentParameters(path, path, &settings, nullptr, true, file.rotation(), expectedDate,
                                                   nullptr, false, read);
    }
    file.close();
    return result;
}

} // namespace pellora
