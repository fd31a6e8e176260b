#include "pellora/PlRawWriter.h"

#include "base/XpDateTime.h"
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
// The version that a file without stored versions gets made current from its
// as-shot settings when it is opened (the first one keeps the camera's).
constexpr int32_t kCurrentOfNewVersions = 1;

// The capture date the file carries now: the writer refuses to go on when
// the file it rewrites carries another one.
XpStringA captureDateOf(const XpString& path)
{
    XpImageIoQMT_RAW reader;
    const XpSharedPtr<XpTiffTagManager> tags = reader.ReadTagManager(path);
    const XpTiffTagIFD* ifd0 = tags ? tags->IfdAt(0) : nullptr;
    return ifd0 ? ifd0->FindAscii(kTagDateTimeOriginal, true) : XpStringA();
}

} // namespace

XpResult writeDevelopmentParametersToRaw(const BfDevelopmentParameters& parameters, const XpString& path)
{
    const XpDateTime now = XpDateTime::Now();
    // The caller's set may be shared: it is read once, under its lock.
    const BfDevelopmentParameters settings(parameters);
    XpToneCurve curves[RawVersion::kCurveCount];
    for (int32_t i = 0; i < RawVersion::kCurveCount; ++i)
        if (const XpToneCurve* curve = settings.GetToneCurve(i))
            curves[i] = *curve;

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
    int32_t edited = 0;
    if (hasVersions) {
        edited = versions->add(*settings.GetAdjuster(), curves, now, now);
    } else {
        edited = versions->updateCurrent(*settings.GetAdjuster(), curves, now, now);
        versions->releasePreview(kCurrentOfNewVersions);
    }
    if (edited != 0) {
        file.close();
        return edited == 4 ? XP_E_OUT_OF_MEMORY : XP_E_FILE_FAIL;
    }

    const XpStringA captureDate = captureDateOf(path);
    XpImageIoQMT_RAW writer;
    const XpResult result = writer.WriteVersions(path, path, *versions, file.rotation(),
                                                 captureDate.IsEmpty() ? nullptr : captureDate.GetString(), nullptr);
    file.close();
    return result;
}

} // namespace pellora
