// Parses arbitrary bytes as a .QMT file with the QMT handler itself, without
// the format detection in front of it, so that every mutation of the maker
// note, the three scrambled ranges and the camera IFDs reaches the handler;
// a file parsed is then written as a .VZK file, as Parser::rewrite does.
//
// Besides memory errors it stops on broken promises: a parse result other
// than 0, 3 or 4; for a file parsed, a raw plane that is not width x height,
// a missing record or parameter set, "AsShot" offered, or an output size
// that is not the samples plus the header area; a write result other than
// 0, 5 (a model without a template) or 7, and a written file that the
// detection does not take for a .VZK file or the VZK handler cannot parse. libFuzzer itself stops when the
// input is changed.

#include <cstddef>
#include <cstdint>
#include "FormatHandlerFuzz.h"
#include "FuzzBuffer.h"
#include "base/XpThread.h"
#include "engine/core/ParallelDeveloper.h"
#include "engine/core/EngineResult.h"
#include "engine/formats/ColorMode.h"
#include "engine/formats/FormatHandlerQMT.h"
#include "engine/formats/FormatHandlerVZK.h"
#include "engine/formats/RawFormat.h"

using namespace vize_moriva;

namespace {

void checkParsed(FormatHandlerQMT& h)
{
    const PlaneBuffer* plane = h.rawPlane();
    if (!plane || !plane->isValid() || plane->width() != h.width() || plane->height() != h.height())
        __builtin_trap();
    volatile int64_t sink = plane->row(0)[0] + plane->row(h.height() - 1)[h.width() - 1];
    const CameraProcessingRecord* latest = h.latestModeRecord();
    if (!latest || !latest->parameterSet || latest->colorMode != h.colorMode())
        __builtin_trap();
    const CameraProcessingRecord* shot = h.findColorModeRecord(h.colorMode());
    if (!shot || !shot->parameterSet || h.supportsColorMode(kColorModeAsShot))
        __builtin_trap();
    if (int64_t(h.outputSize()) != int64_t(h.rawDataSize()) + FormatHandlerQMT::kHeaderAreaBytes)
        __builtin_trap();
    sink = sink + shot->parameterSet->whiteBalanceGains[11][0] + h.asShotAdjuster()->userColorTemp;
}

// The written file: a write that succeeds sets every byte of it.
FuzzBuffer g_output;

void checkWrite(FormatHandlerQMT& h, const uint8_t* data, int32_t size)
{
    const int32_t outputSize = h.outputSize();
    uint8_t* output = g_output.take(size_t(outputSize));
    UserAdjuster settings;
    h.defaultAdjuster(&settings);
    const int32_t result = h.write(&settings, const_cast<uint8_t*>(data), size, output);
    if (result == kEngineOk) {
        if (detectRawFormat(output, outputSize, 0) != kFormatVzk)
            __builtin_trap();
        FormatHandlerVZK written;
        const int32_t reparsed = written.parse(output, outputSize, 1);
        if (reparsed != kEngineOk && reparsed != kEngineOutOfMemory)
            __builtin_trap();
    } else if (result != kEngineModelNotSupported && result != kEngineWriteFailed) {
        __builtin_trap();
    }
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
    return fuzzHandlerParse<FormatHandlerQMT>(data, length, {kEngineOutOfMemory, kEngineBadFormat},
                                              [data](FormatHandlerQMT& h, int32_t size) {
                                                  checkParsed(h);
                                                  checkWrite(h, data, size);
                                              });
}
