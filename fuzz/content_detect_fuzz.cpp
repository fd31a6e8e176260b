// Reads arbitrary bytes as a file whose type code or capture date depends
// on its content, the way callers do: the capture date (which starts from
// the finer type code) under each extension that picks a different reader
// (".avi" DV and motion JPEG, ".mpg" pack header, ".m2p" program stream
// date, ".mts" transport streams and HDV dates, ".jpg" burst series and
// EXIF, ".tif" and the maker's RAW containers), and for still images the
// date to show and the EXIF DateTime as well.
//
// The functions take paths: the input is written to one file of this
// process, which is reachable under every extension through hard links made
// once at start, so that each input costs one write.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "base/XpDateTime.h"
#include "base/XpThread.h"
#include "imaging/XpContentDetect.h"

namespace {

struct Kind {
    const char* extension;
    XpFileType stillCode; // the code whose tags give the dates of a still image; 0 for movies
};

const Kind kKinds[] = {
    {".avi", XpFileType(0)},    {".mpg", XpFileType(0)},      {".m2p", XpFileType(0)},
    {".mts", XpFileType(0)},    {".jpg", XP_FILE_TYPE_JPEG},  {".tif", XP_FILE_TYPE_TIFF},
    {".qmt", XP_FILE_TYPE_QMT}, {".qm2", XP_FILE_TYPE_QM2},   {".vzk", XP_FILE_TYPE_VZK},
};

std::string g_folder;
std::string g_input;
std::vector<std::pair<XpString, XpFileType>> g_paths;

void removeFiles()
{
    for (const Kind& kind : kKinds)
        unlink((g_input + kind.extension).c_str());
    unlink(g_input.c_str());
    rmdir(g_folder.c_str());
}

bool writeInput(const uint8_t* data, size_t size)
{
    // Rewritten in place: the links share the file.
    FILE* out = std::fopen(g_input.c_str(), "wb");
    if (!out)
        return false;
    const bool written = std::fwrite(data, 1, size, out) == size;
    return std::fclose(out) == 0 && written;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    xpInitProcess();
    char pattern[] = "/tmp/content_detect_fuzz-XXXXXX";
    const char* folder = mkdtemp(pattern);
    if (!folder)
        return 0;
    g_folder = folder;
    g_input = g_folder + "/input";
    std::atexit(removeFiles);
    if (!writeInput(nullptr, 0))
        return 0;
    for (const Kind& kind : kKinds) {
        const std::string link = g_input + kind.extension;
        if (::link(g_input.c_str(), link.c_str()) == 0)
            g_paths.emplace_back(XpString::FromUtf8(link), kind.stillCode);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (g_paths.empty() || !writeInput(data, size))
        return 0;
    // The capture date detects the type first; the date to show and the
    // EXIF DateTime read tags of still images only.
    for (const auto& [path, stillCode] : g_paths) {
        XpDateTime date;
        xpGetCaptureDate(path, &date);
        if (stillCode != 0) {
            xpGetFileDate(path, &date);
            xpReadTagDate(path, stillCode, XP_TAG_DATE_TIME, &date);
        }
    }
    return 0;
}
