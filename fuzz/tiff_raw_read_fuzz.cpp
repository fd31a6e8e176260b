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
// Every embedded JPEG stream is decoded, whatever size its frame header
// claims: the decoder bounds what a frame may cost by the data behind it.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/XpFileOperation.h"
#include "base/XpMemoryFile.h"
#include "base/XpThread.h"
#include "imaging/XpImageIoRaw.h"
#include "imaging/XpImageIoTiff.h"

namespace {

std::string g_folder;

void removeFolder()
{
    if (!g_folder.empty())
        rmdir(g_folder.c_str());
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

void readRawStream(XpMemoryFile& file)
{
    XpImageIoQMT_RAW io;
    XpSize size;
    io.CheckSignature(file, 0);
    io.GetStoredSize(file, 0, size, false);
    io.ReadTagManagerFromStream(file, 0);
    uint16_t orientation = 0;
    io.ReadPreview(file, 0, orientation, true, 1, true);
    io.ReadPreview(file, 0, orientation, false, 8, false);
}

void readRawFile(const XpString& path)
{
    XpImageIoQMT_RAW io;
    XpSize size;
    io.ReadTagManager(path);
    io.GetImageSize(path, size);
    io.GetStoredImageSize(path, size);
    io.ReadThumbnail(path);
    io.ReadImageScaled(path, 200, 150, nullptr, true, true);
    io.ReadImageFromFile(path, 4, nullptr, false, true);
    // A repair appends at most a few bytes here, so that a run stays short.
    XpString repaired;
    io.PrepareRawFile(
        path, [&io](const XpString&) { return io.GetShortfall() <= 64; }, [](const XpString&) {}, &repaired);
    // A repair writes a copy beside the input; it goes with the input.
    if (repaired != path)
        XpFileOperation::DeletePermanently(repaired);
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
    readTiff(file);
    readRawStream(file);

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
        readRawFile(XpString::FromUtf8(path));
    std::remove(path.c_str());
    return 0;
}
