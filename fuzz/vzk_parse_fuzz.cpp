// Parses arbitrary bytes as a .VZK file with the VZK handler itself, without
// the format detection in front of it, so that every mutation of the maker
// note, the private block with its camera data in both forms, the mode IFDs
// or the SubIFD reaches the handler; a file parsed is then written back
// into a copy with new settings and a rotation.
//
// Besides memory errors it stops on broken promises: a parse result other
// than 0, 3, 4 or 5, or a write result other than 0, 4 or 7; and, for a
// file parsed, a raw plane that is not width x height, no latest record, a
// colour mode offered without its record, a picture colour mode without
// its set in a file with two offsets, a valid area below the picture of a
// model that records it, or a private block copy that does not lie inside
// the input.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "FormatHandlerFuzz.h"
#include "FuzzBuffer.h"
#include "base/XpThread.h"
#include "engine/core/ParallelDeveloper.h"
#include "engine/core/EngineResult.h"
#include "engine/formats/ColorMode.h"
#include "engine/formats/FormatHandlerVZK.h"

using namespace vize_moriva;

namespace {

// The copy written into: every byte is set before the write.
FuzzBuffer g_output;

void checkParsed(FormatHandlerVZK& h, const uint8_t* data, int32_t size)
{
    const PlaneBuffer* plane = h.rawPlane();
    if (!plane || !plane->isValid() || plane->width() != h.width() || plane->height() != h.height())
        __builtin_trap();
    volatile int64_t sink = plane->row(0)[0] + plane->row(h.height() - 1)[h.width() - 1];
    const CameraProcessingRecord* latest = h.latestModeRecord();
    if (!latest || latest->colorMode != h.colorMode())
        __builtin_trap();
    if (h.embeddedCameraIfdOffset() != 0 && (!latest->parameterSet || !h.findColorModeRecord(h.colorMode())))
        __builtin_trap();
    int32_t area[4];
    h.getValidArea(area);
    if (FormatHandler::hasAsShotMode(h.modelCode()) && area[3] > h.height())
        __builtin_trap();
    if (h.privateBlockOffset() < 0 || h.privateBlockSize() > size - h.privateBlockOffset() || !h.privateBlock() ||
        h.privateBlockSize() % 4 != 0)
        __builtin_trap();
    for (int32_t mode = 0; mode < kColorModeCount; ++mode) {
        if (h.supportsColorMode(mode)) {
            const CameraProcessingRecord* record = h.findColorModeRecord(mode);
            if (!record)
                __builtin_trap();
            // A file may describe an empty KLV block table.
            if (record->klvBlockCount() > 0)
                sink = sink + record->klvBlockTable[record->klvBlockCount() - 1];
            if (record->parameterSet)
                sink = sink + record->parameterSet->whiteBalanceGains[11][0];
        }
    }

    // Written back into a copy up to the end of the samples.
    const int32_t outputSize = h.outputSize();
    if (outputSize <= 0 || outputSize > (1 << 26))
        return;
    uint8_t* output = g_output.take(size_t(outputSize));
    const int32_t copied = std::min(size, outputSize);
    std::memcpy(output, data, size_t(copied));
    std::memset(output + copied, 0, size_t(outputSize - copied));
    UserAdjuster settings;
    h.defaultAdjuster(&settings);
    h.setRotation(int32_t(data[size / 2] % 5));
    const int32_t written = h.write(&settings, output, outputSize, nullptr);
    if (written != kEngineOk && written != kEngineBadFormat && written != kEngineWriteFailed)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    xpInitProcess();
    // One thread: a campaign runs one process per processor, and the
    // decoding's bands are the same on one thread as on many.
    ParallelDeveloper::setProcessorLimit(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t length)
{
    return fuzzHandlerParse<FormatHandlerVZK>(data, length,
                                              {kEngineOutOfMemory, kEngineBadFormat, kEngineModelNotSupported},
                                              [data](FormatHandlerVZK& h, int32_t size) { checkParsed(h, data, size); });
}
