// Parses arbitrary bytes as a .QM2 file with the QM2 handler itself, without
// the format detection in front of it, so that every mutation of the maker
// note, the private block or the SubIFD reaches the handler.
//
// Besides memory errors it stops on broken promises: a result other than 0,
// 3, 4 or 5; and, for a file parsed, a raw plane that is not width x height,
// no latest record or one without its parameter set, a picture colour mode
// without its record, "AsShot" offered, or a private block copy that does
// not lie inside the input.

#include <cstddef>
#include <cstdint>

#include "FormatHandlerFuzz.h"
#include "base/XpThread.h"
#include "engine/core/ParallelDeveloper.h"
#include "engine/core/EngineResult.h"
#include "engine/formats/ColorMode.h"
#include "engine/formats/FormatHandlerQM2.h"

using namespace vize_moriva;

namespace {

void checkParsed(FormatHandlerQM2& h, int32_t size)
{
    const PlaneBuffer* plane = h.rawPlane();
    if (!plane || !plane->isValid() || plane->width() != h.width() || plane->height() != h.height())
        __builtin_trap();
    volatile int64_t sink = plane->row(0)[0] + plane->row(h.height() - 1)[h.width() - 1];
    const CameraProcessingRecord* latest = h.latestModeRecord();
    if (!latest || !latest->parameterSet || latest->colorMode != h.colorMode())
        __builtin_trap();
    if (!h.findColorModeRecord(h.colorMode()) || h.supportsColorMode(kColorModeAsShot))
        __builtin_trap();
    if (h.privateBlockOffset() < 0 || h.privateBlockSize() > size - h.privateBlockOffset() || !h.privateBlock())
        __builtin_trap();
    for (int32_t mode = 0; mode < kColorModeCount; ++mode) {
        if (h.supportsColorMode(mode)) {
            const CameraProcessingRecord* record = h.findColorModeRecord(mode);
            if (!record || !record->parameterSet)
                __builtin_trap();
            sink = sink + record->parameterSet->whiteBalanceGains[11][0];
        }
    }
    sink = sink + h.privateBlock()[h.privateBlockSize() - 1] + h.outputSize();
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
    return fuzzHandlerParse<FormatHandlerQM2>(data, length,
                                              {kEngineOutOfMemory, kEngineBadFormat, kEngineModelNotSupported},
                                              [](FormatHandlerQM2& h, int32_t size) { checkParsed(h, size); });
}
