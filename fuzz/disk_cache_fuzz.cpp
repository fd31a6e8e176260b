// Opening the disk cache on a data file and an index file made from the
// input: the first two bytes say how many of the remaining bytes form the
// index file (in records of 2,056 bytes, plus the low byte as a ragged
// tail), the rest is the data file. The index file is given the data file's
// last-write time so that the loader trusts it as far as its checks allow.
// Whatever was loaded is then looked up, read and written through views.

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "FuzzTempFolder.h"
#include "base/XpDateTime.h"
#include "base/XpDiskCache.h"
#include "base/XpFile.h"

namespace {

// The folder of this process's two files; it goes with them when the
// process ends.
std::string g_folder;

const std::string& folder()
{
    return g_folder;
}

void writeFile(const std::string& path, const uint8_t* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_folder = vize_moriva::makeFuzzTempFolder("disk_cache_fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 2 || size > (1u << 20) || folder().empty())
        return 0;
    const size_t indexSize = std::min<size_t>(size - 2, size_t(data[0] % 8) * 2056 + data[1] % 4);
    const std::string dataPath = folder() + "/.cache";
    writeFile(dataPath + ".idx", data + 2, indexSize);
    writeFile(dataPath, data + 2 + indexSize, size - 2 - indexSize);
    const XpString path = XpString::FromUtf8(dataPath);
    XpDateTime modified;
    if (XpFile(path).GetTimes(nullptr, &modified, nullptr) == XP_OK)
        XpFile(path + u".idx").ApplyTimes(nullptr, &modified, nullptr);
    {
        XpDiskCache cache(path);
        cache.WaitForLoader();
        const XpString source = XpString::FromUtf8(folder());
        cache.Contains(source, u"Thumbnail");
        if (XpSharedPtr<XpAbstractFile> view = cache.OpenEntry(source, u"Thumbnail", false)) {
            uint8_t bytes[64] = {};
            view->Open(XP_FILE_WRITE, XP_SHARE_READ);
            view->Write(bytes, sizeof(bytes), nullptr);
            view->Seek(0, XP_SEEK_BEGIN);
            view->Read(bytes, sizeof(bytes), nullptr);
            view->Close();
        }
        cache.Remove(source, u"Thumbnail");
    }
    return 0;
}
