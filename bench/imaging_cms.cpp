/*
 * Measures colour conversion throughput on one synthetic image, with all setup kept outside the
 * timed loops. Both benchmarks fill their own pixmap with the same repeatable pattern and aim at
 * the same destination profile: the manager reads it from a temporary file, while the direct call
 * uses an in-memory copy from the same builder. Both then report through one helper, so their
 * rates compare directly.
 */
#include <benchmark/benchmark.h>
#include <lcms2.h>
#include <stdlib.h>
#include <unistd.h>

#include <cfenv>
#include <cstdint>
#include <string>

#include "imaging/XpCmmManager.h"
#include "imaging/XpPixmap.h"

// Converting a 24-megapixel BGRA image (6000 x 4000) from sRGB to an
// Adobe RGB-like space: through XpCmmManager (rows spread over the worker
// threads), and with the colour engine's own single call on one thread.

namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;

cmsHPROFILE CreateWideGamutProfile()
{
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    // The exponent is 563 / 256 = 2.19921875. One curve serves all three channels, so it is freed
    // once, after the profile has taken its own copies.
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 563.0 / 256.0);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    return profile;
}

// The destination profile as a file, written once and removed at exit.
const std::string& WideGamutProfilePath()
{
    // The initialiser runs once, so a failure is remembered as an empty path and not retried;
    // callers must test for it.
    static const std::string path = [] {
        std::string pattern = "/tmp/xp-bench-wide-XXXXXX";
        // mkstemp replaces the X characters in place, so from here on pattern holds the real path.
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0)
            return std::string();
        ::close(fd);
        cmsHPROFILE profile = CreateWideGamutProfile();
        const bool saved = profile && cmsSaveProfileToFile(profile, pattern.c_str());
        if (profile)
            cmsCloseProfile(profile);
        if (!saved)
            return std::string();
        std::atexit([] { ::unlink(WideGamutProfilePath().c_str()); });
        return pattern;
    }();
    return path;
}

// A camera-sized image with some texture.
bool Fill(XpPixmapBgra& pixmap)
{
    if (pixmap.Allocate(kWidth, kHeight) != XP_OK)
        return false;
    uint32_t state = 12345;
    for (int32_t y = 0; y < kHeight; ++y) {
        uint8_t* row = pixmap.GetPlane(0)->GetRow(y);
        for (int32_t i = 0; i < kWidth * 4; ++i) {
            state = state * 1664525u + 1013904223u;
            // i / 4 is the pixel's column, so its four bytes share one diagonal ramp; the top five
            // bits of state (0 to 31) disturb only the low bits. Column 1000, row 10 and noise 5
            // give 1010 ^ 5 = 1015, stored as 247.
            row[i] = static_cast<uint8_t>((i / 4 + y) ^ (state >> 27));
        }
    }
    return true;
}

void Report(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
    // Each iteration counts 24 megapixels: 10 iterations in half a second report 480.
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kWidth * kHeight / 1e6,
                                                benchmark::Counter::kIsRate);
}

} // namespace

static void BM_CmmManagerSrgbToWideGamut(benchmark::State& state)
{
    XpPixmapBgra pixmap;
    if (WideGamutProfilePath().empty() || !Fill(pixmap)) {
        state.SkipWithError("no profile file or no memory for the image");
        return;
    }
    XpCmmManager manager;
    manager.SetDestinationProfile(XpString::FromUtf8(WideGamutProfilePath()));
    for (auto _ : state) {
        if (manager.Transform(pixmap) != XP_OK) {
            state.SkipWithError("transform failed");
            return;
        }
        benchmark::ClobberMemory();
    }
    Report(state);
}
// Wall time is what counts here, as the calling thread's CPU time would miss work done on other
// threads.
BENCHMARK(BM_CmmManagerSrgbToWideGamut)->Unit(benchmark::kMillisecond)->UseRealTime();

// The engine's own call over the whole block, with the same flags.
static void BM_EngineSrgbToWideGamut(benchmark::State& state)
{
    XpPixmapBgra pixmap;
    if (!Fill(pixmap)) {
        state.SkipWithError("no memory for the image");
        return;
    }
    // The rounding mode is thread state that outlives this function, so both exits after this
    // point put it back.
    const int savedRounding = std::fegetround();
    std::fesetround(FE_TONEAREST);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE wide = CreateWideGamutProfile();
    cmsHTRANSFORM transform =
        cmsCreateTransform(srgb, TYPE_BGRA_8, wide, TYPE_BGRA_8, INTENT_PERCEPTUAL, cmsFLAGS_HIGHRESPRECALC);
    cmsCloseProfile(srgb);
    cmsCloseProfile(wide);
    if (!transform) {
        std::fesetround(savedRounding);
        state.SkipWithError("no transform");
        return;
    }
    for (auto _ : state) {
        // Converts in place, so each iteration starts from the previous one's output. The size
        // argument counts pixels, not bytes.
        cmsDoTransform(transform, pixmap.GetData(), pixmap.GetData(), cmsUInt32Number{kWidth} * kHeight);
        benchmark::ClobberMemory();
    }
    cmsDeleteTransform(transform);
    std::fesetround(savedRounding);
    Report(state);
}
BENCHMARK(BM_EngineSrgbToWideGamut)->Unit(benchmark::kMillisecond)->UseRealTime();
