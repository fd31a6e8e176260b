// Reads arbitrary bytes as a TIFF file and as each of the maker's RAW
// containers the way callers do: signature, stored and displayed sizes,
// the image in both pixmap kinds, the scaled image and the IFD1 thumbnail of
// a TIFF file; the tags in both RAW read modes, the sizes, the preview
// (cut, scaled, reduced), the thumbnail, the .QMT length check with its
// repair, the in-place orientation, the .VZK conversion test and the
// current settings version of a RAW file.
//
// The RAW path forms need a file: the input is written to a file of this
// process whose extension (.QMT, .QM2, .VZK) the input's length picks.
//
// Embedded JPEG streams are decoded only when their frame header asks for
// at most kMaxPixels pixels: a few bytes can ask for gigabytes of pixels,
// which is a memory limit of the fuzzer, not a fault of the reader.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/XpMemoryFile.h"
#include "base/XpThread.h"
#include "imaging/XpImageIoJpeg.h"
#include "imaging/XpImageIoRaw.h"
#include "imaging/XpImageIoTiff.h"
#include "imaging/XpTiffTagManager.h"

namespace {

constexpr int64_t kMaxPixels = 1 << 20;

std::string g_folder;

void removeFolder()
{
    if (!g_folder.empty())
        rmdir(g_folder.c_str());
}

// Every JPEG stream that IFD0 or IFD1 points to is small enough to decode.
bool previewsSmallEnough(XpAbstractFile& stream)
{
    XpTiffTagManager tags;
    stream.Seek(0, XP_SEEK_BEGIN);
    if (!tags.Load(stream, XP_TIFF_READ_MAKER_NOTE_AS_VALUE))
        return true;
    for (uint32_t i = 0; i < 2; ++i) {
        uint32_t position = 0;
        if (xpGetLongTag(tags.IfdAt(i), XP_TIFF_TAG_JPEG_INTERCHANGE_FORMAT, position, false) != XP_OK)
            continue;
        XpImageIoJpeg jpeg;
        XpSize size;
        if (jpeg.GetStoredImageSizeFromStream(stream, position, size) == XP_OK &&
            int64_t(size.x) * size.y > kMaxPixels)
            return false;
    }
    return true;
}

void readTiff(XpMemoryFile& file)
{
    XpImageIoTiff io;
    XpSize size;
    io.CheckSignature(file, 0);
    io.GetStoredSize(file, 0, size, false);
    io.GetStoredSize(file, 0, size, true);
    file.Seek(0, XP_SEEK_BEGIN);
    io.ReadImageBgra(file, nullptr);
    io.ReadImageRgb16At(file, 0, nullptr);
    io.ReadThumbnailFromStream(file, 0);
    io.ReadIccProfileDataFromStream(file, 0);
}

void readRawStream(XpMemoryFile& file, bool decode)
{
    XpImageIoQMT_RAW io;
    XpSize size;
    io.CheckSignature(file, 0);
    io.GetStoredSize(file, 0, size, false);
    io.ReadTagManagerFromStream(file, 0);
    if (decode) {
        uint16_t orientation = 0;
        io.ReadPreview(file, 0, orientation, true, 1, true);
        io.ReadPreview(file, 0, orientation, false, 8, false);
    }
}

void readRawFile(const XpString& path, bool decode)
{
    XpImageIoQMT_RAW io;
    XpSize size;
    io.ReadTagManager(path);
    io.GetImageSize(path, size);
    io.GetStoredImageSize(path, size);
    if (decode) {
        io.ReadThumbnail(path);
        io.ReadImageScaled(path, 200, 150, nullptr, true, true);
        io.ReadImageFromFile(path, 4, nullptr, false, true);
    }
    // A repair appends at most a few bytes here, so that a run stays short.
    io.PrepareRawFile(
        path, [&io](const XpString&) { return io.GetShortfall() <= 64; }, [](const XpString&) {});
    io.OpenRawFile(nullptr, path, nullptr, nullptr);
    xpNeedsVzkConversion(path);
    xpIsDirectVzk(path);
    uint32_t index = 0;
    xpReadCurrentVersionIndex(path, index);
    io.SetOrientation(path, 1);
    uint32_t rating = 0;
    io.ReadRating(path, rating);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    xpInitProcess();
    char pattern[] = "/tmp/tiff_raw_read_fuzz-XXXXXX";
    if (const char* folder = mkdtemp(pattern)) {
        g_folder = folder;
        std::atexit(removeFolder);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    XpMemoryFile file(const_cast<uint8_t*>(data), size, false);
    const bool decode = previewsSmallEnough(file);
    readTiff(file);
    readRawStream(file, decode);

    if (g_folder.empty())
        return 0;
    static const char* const kExtensions[] = {".QMT", ".QM2", ".VZK"};
    const std::string path = g_folder + "/input" + kExtensions[size % 3];
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return 0;
    const bool written = std::fwrite(data, 1, size, out) == size;
    std::fclose(out);
    if (written)
        readRawFile(XpString::FromUtf8(path), decode);
    std::remove(path.c_str());
    return 0;
}
