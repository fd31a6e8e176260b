// Opens arbitrary bytes as a RAW file the way the programs do: the engine's
// open with the versions of settings, then the versions tree read again on
// its own and the stored version previews read without the engine (all of
// them reduced, and one at full size).
//
// The input's first byte picks the extension the file is opened under (its
// two low bits: 0 .qmt, 1 .qm2, 2 .vzk, 3 .qm2) and, with bit 2, the
// engine's open (which sets up the development tables of every file it
// opens, the bulk of an input's time); the rest is the file, which is
// written to one file of this process for each input.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzTempFolder.h"
#include "base/XpThread.h"
#include "engine/core/ParallelDeveloper.h"
#include "engine/core/RawImageFile.h"
#include "engine/core/RawVersionList.h"
#include "engine/core/RawVersionPreviewList.h"

using namespace vize_moriva;

namespace {

const char* const kExtensions[] = {".qmt", ".qm2", ".vzk"};

std::string g_folder;

std::string inputPath(const char* extension)
{
    return g_folder + "/input" + extension;
}

bool writeInput(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, out) == size;
    return std::fclose(out) == 0 && written;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Before any thread starts: the folder's watcher is forked here.
    g_folder = makeFuzzTempFolder("raw_file_open_fuzz");
    xpInitProcess();
    // One thread: an input's work is the same on one thread as on many, a
    // campaign runs one process per processor, and handing small shares
    // to other threads costs more than the shares themselves.
    ParallelDeveloper::setProcessorLimit(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (g_folder.empty() || size < 1)
        return 0;
    const int32_t selector = data[0];
    const char* extension = kExtensions[(selector & 3) < 3 ? selector & 3 : 1];
    const std::string name = inputPath(extension);
    if (!writeInput(name, data + 1, size - 1))
        return 0;
    const XpString path = XpString::FromUtf8(name);

    if (selector & 4) {
        RawImageFile file;
        // Without work planes: the levels' large buffers are not what is
        // read from the file.
        file.setOpenOptions(RawImageFile::kSettingsFromFile, false);
        if (file.open(path, true) == 0) {
            volatile int64_t sink = file.width() + file.height() + file.rotation() + file.displayWidth();
            if (RawVersionList* versions = file.versions()) {
                for (int32_t i = 0; i < versions->count(); ++i) {
                    const RawVersion* version = versions->at(i);
                    sink = sink + version->key() + version->getAdjuster().userExposure +
                           version->curveRecord(0).pointCount + version->firstDate().GetLength();
                    if (const XpPixmapBgra* preview = version->preview())
                        sink = sink + preview->GetWidth();
                }
                sink = sink + versions->currentKey() + versions->nextKey();
            }
            (void)sink;
        }
    }

    RawVersionList list(nullptr, path);
    list.importAll(nullptr, 0);
    RawVersionPreviewList thumbnails(path, false, 0);
    thumbnails.rotateAll(1);
    RawVersionPreviewList single(path, true, 1);
    (void)single.previewAt(1);
    return 0;
}
