// Writes the seed corpus of disk_cache_fuzz into the folder given as the
// argument: caches written by the cache itself (records of two kinds and an
// orderly shutdown's index file), in the fuzz target's input form: two bytes
// giving the index file's size in records, the index file, the data file.

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "FuzzSeeds.h"
#include "base/XpDiskCache.h"

namespace {

xpfuzz::Bytes readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return xpfuzz::Bytes(std::istreambuf_iterator<char>(in), {});
}

// A cache with `records` thumbnails (and one histogram), shut down.
xpfuzz::Bytes cacheOf(int records)
{
    char pattern[] = "/tmp/disk_cache_seeds-XXXXXX";
    if (!::mkdtemp(pattern))
        return {};
    const std::string folder = pattern;
    {
        XpDiskCache cache(XpString::FromUtf8(folder), u"Vize", u"tessaro", u"BrowserDiskCache");
        for (int i = 0; i < records; ++i) {
            const XpString source = XpString::FromUtf8(folder + "/source" + std::to_string(i) + ".jpg");
            std::ofstream(source.ToUtf8()) << i;
            for (const char16_t* kind : {u"Thumbnail", u"Histogram"}) {
                if (kind[0] == u'H' && i != 0)
                    continue;
                const XpSharedPtr<XpAbstractFile> view = cache.OpenEntry(source, kind, false);
                if (view && view->Open(XP_FILE_WRITE, XP_SHARE_READ) == XP_OK) {
                    const std::string body(size_t(100 + 37 * i), char('a' + i));
                    view->Write(body.data(), body.size(), nullptr);
                    view->Close();
                }
            }
        }
    }
    const std::string data = folder + "/.Vize_tessaro_BrowserDiskCache";
    const xpfuzz::Bytes index = readAll(data + ".idx");
    xpfuzz::Bytes input = {uint8_t(index.size() / 2056), 0};
    input.insert(input.end(), index.begin(), index.end());
    const xpfuzz::Bytes slots = readAll(data);
    input.insert(input.end(), slots.begin(), slots.end());
    std::remove((data + ".idx").c_str());
    std::remove(data.c_str());
    for (int i = 0; i < records; ++i)
        std::remove((folder + "/source" + std::to_string(i) + ".jpg").c_str());
    ::rmdir(folder.c_str());
    return input;
}

} // namespace

int main(int argc, char** argv)
{
    return xpfuzz::SeedMain(argc, argv, [](xpfuzz::SeedFolder& seeds) {
        seeds.Write("one.cache", cacheOf(1));
        seeds.Write("three.cache", cacheOf(3));
        seeds.Write("empty.cache", xpfuzz::Bytes{0, 0});
    });
}
