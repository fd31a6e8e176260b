// Reads arbitrary bytes as a JPEG file from memory the way callers do: the
// signature and the EXIF tags, the stored and displayed sizes, the full
// image, reduced and scaled images, the RGB image, the EXIF thumbnail and
// the ICC profile (bytes and parsed).
//
// Every frame is decoded, whatever size its header claims: the decoder
// bounds what a frame may cost by the data behind it.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/XpMemoryFile.h"
#include "base/XpThread.h"
#include "imaging/XpImageIoJpeg.h"
#include "imaging/XpTiffTagManager.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    xpInitProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    XpMemoryFile file(const_cast<uint8_t*>(data), size, false);
    XpImageIoJpeg io;

    io.CheckSignature(file, 0);
    XpSharedPtr<XpTiffTagManager> tags = io.ReadTagManagerFromStream(file, 0);
    XpSize shown;
    io.GetImageSizeFromStream(file, 0, shown);

    io.ReadImageReduced(file, 0, 1, nullptr, true, true);
    io.ReadImageReduced(file, 0, 8, nullptr, true, true);
    io.ReadRgbImageReduced(file, 0, nullptr, 2);
    io.ReadImageScaledFromStream(file, 0, 160, 120, nullptr, true, true);
    io.ReadEmbeddedImage(file, 0, size / 2, 4);
    io.ReadThumbnailFromStream(file, 0);

    std::unique_ptr<XpMemoryFile> profile = io.ReadIccProfileDataFromStream(file, 0);
    if (profile)
        io.ReadIccProfileFromStream(file, 0);
    return 0;
}
