// A tag structure loaded from arbitrary bytes, as the browser meets it in a
// picture file: the browser's record takes its facts from it (dates, camera,
// exposure, the integer block, with NaN, infinite and huge numbers among
// them) and every fact is read back, also as display texts.
//
// Input starting with "Exif" 00 00 is an EXIF block as found in a JPEG file.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/XpMemoryFile.h"
#include "base/XpSharedPtr.h"
#include "base/XpThread.h"
#include "browser/BbContents.h"
#include "imaging/XpTiffTagManager.h"

using browser::BbContents;
using browser::BbContentsPropertyHelper;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    xpInitProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int64_t base = size >= 6 && memcmp(data, "Exif\0\0", 6) == 0 ? 6 : 0;
    XpMemoryFile file(const_cast<uint8_t*>(data), size, false);
    file.Seek(base, XP_SEEK_BEGIN);
    const XpSharedPtr<XpTiffTagManager> tags(new XpTiffTagManager());
    if (!tags->Load(file, 0))
        return 0;
    BbContents record(u"/fuzz/picture.jpg", XpSharedPtr<BbContents>(), u"/fuzz/picture.jpg");
    record.setTags(tags);
    record.getIsoSpeed();
    record.getFlash();
    record.getColorSpace();
    record.getExposureProgram();
    record.getExposureBias();
    record.getMaxAperture();
    record.getMeteringMode();
    record.getSceneCaptureType();
    record.getMakerValueB029();
    record.getFNumberText();
    record.getExposureTimeText();
    record.getFocalLengthText();
    record.getCameraMake();
    record.getCameraModel();
    record.getDateTimeOriginal();
    for (int32_t property : {0x9004, 0x8827, 0x829D, 0x920A, 0x9209, 0xA403})
        BbContentsPropertyHelper::propertyText(record, property);
    return 0;
}
