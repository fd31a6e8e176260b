#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BenchTempDir.h"
#include "PeakMemory.h"
#include "Rgb16Ppm.h"
#include "engine/UserAdjuster.h"
#include "engine/core/KernelForms.h"
#include "engine/core/ParallelDeveloper.h"
#include "engine/core/RawImageFile.h"
#include "engine/core/RawTileDocument.h"
#include "fixtures/raw/RawFileWriter.h"

// A generated 24 MP (6000 x 4000) RAW file developed whole, from the file
// on disk to 16-bit RGB in memory, on every processor (threads:0) beside
// one thread (threads:1), so that the scaling reads as a ratio; format:0 is
// a .VZK (model 258), format:1 a .QM2 (model 1); form:1 uses the vector
// kernels; nr:1 turns noise reduction on (the as-shot settings have it
// off); exact:1 lets the exact vector forms stand in for the scalar kernels
// (the same bytes), exact:0 runs every kernel in its reference form, so
// that exact:0 against exact:1 is the gain of those forms in one run. Counters: MP/s; document_MB, the peak resident size of the process
// while the document is opened and developed; peak_MB, the same with the
// 16-bit RGB result (137 MB) beside it. The CPU column is the CPU time of
// every thread of the process. BM_ExportFullSize exports the same file
// (developToRgb16) with export_MB, its peak, to read beside peak_MB; one
// run (nr:1, every processor): peak_MB 577 (623 while the full-size level
// copied the raw plane), document_MB 439 (485), export_MB 259.
//
// Then the preview (a fifth of the size, 1200 x 800) developed again after
// one change at each restart level: change:0 saturation (only the colour
// part of each tile runs again), change:1 a noise-reduction strength (the
// raw part too), change:2 the colour mode (everything, tables included).
//
// Figures of one run (2026-12-13, a shared 8-core x86-64 virtual machine
// whose load average stood at 20 to 30 from other builds, so that eight
// threads got about 1.5 cores: read only the ratios of one run, and not the
// all-core scaling). nr:1, threads:1, exact:0 against exact:1: CPU 9.04 s
// against 6.61 s (x 1.37), wall 13.7 s against 10.4 s; threads:0: CPU
// 9.49 s against 7.76 s. callgrind, one 1200 x 800 level-0 develop with
// noise reduction on one thread: 3.96 G instructions in the reference forms,
// 2.56 G with the exact vector forms (x 1.55). The embedded preview is there
// after 43 % of the open (preview_share).
//
// The wider kernels (2026-12-13, the same machine, an AMD EPYC with AVX2,
// load average 9 to 14 from other builds; BM_DevelopFullSizeIsa): the
// wall and CPU times of one run swing by a quarter between repetitions,
// so the ratio is read from instruction counts and paired runs. callgrind,
// `xp_develop_report --threads 1` of a generated 1200 x 800 .VZK (open,
// develop with noise reduction, output): 2.30 G instructions in the
// reference forms, 1.60 G with the exact vector forms in SSE2, 1.00 G in
// AVX2 (x 1.59 over SSE2); noise reduction alone 0.69 G against 0.20 G
// (x 3.4). The 6000 x 4000 develop step on one thread, six pairs of runs
// one after the other, SSE2 / AVX2 CPU: 4.07 / 3.31 s, 5.11 / 4.93 s,
// 3.94 / 3.34 s, 5.33 / 4.43 s, 4.65 / 5.14 s, 5.95 / 4.48 s (about
// x 1.2; what is left of the develop is mostly memory traffic).
//
// And the start of work on a file: the open alone (read, decode and the
// tables; a level's planes are made by its first develop), and the first
// screen image, from the start of the open to the developed 1200 x 800
// level (its planes included), on one thread and on every processor.
//
// Preview figures of one run (2026-12-13, the same machine at a load
// average of 7 to 9 from other builds), wall time on every processor,
// before against after the preview's tiles were cut into bands of rows,
// the engine's threads were kept in a pool, the main colour table was
// built on every processor and the noise-reduction tables only when their
// sliders change: change:0 20.4 ms against 11.1 ms (x 0.54), change:1
// 41.8 against 29.1 (x 0.70), change:2 43.1 against 36.9 (x 0.86); one
// thread unchanged within the noise (change:0 15 ms). The first screen
// image moves with the load by more than the change (0.33 to 0.55 s on
// either side): perf sampling puts the decode and the reading of
// the file at three quarters of its CPU time and the level's reduction,
// now 36 % cheaper, at a tenth; the tables take under 1 %.
//
// Figures on a quiet machine (2026-12-13, the same 8-processor AMD EPYC
// virtual machine at a load average of 1, one run, after the engine's large
// blocks asked for 2 MB pages: before that the first touches of a level's
// planes on eight threads were page faults waiting on each other, and the
// eight-thread develop took twice the CPU time of the one-thread one).
// Today's figure, taken before this work on the same kind of machine: a
// 24 MP develop with noise reduction to 16-bit RGB in 1.25 s on 8 cores.
//   BM_DevelopFullSize nr:1 exact:1  threads:0 285 ms (x 0.23 of 1.25 s),
//                                    threads:1 1670 ms (x 5.9; isa:1 rows
//                                    251 against 1620 ms, x 6.5)
//   BM_DevelopFullSize nr:1 exact:0  threads:0 603 ms, threads:1 3860 ms
//   BM_Open                          28.9 ms (a tenth of the develop),
//                                    the embedded preview after 11.3 ms
//   BM_FirstScreenImage threads:0    63.4 ms (threads:1 99.2 ms)
//   BM_PreviewRerender threads:0     change:0 3.79 ms, change:1 7.25 ms,
//                                    change:2 10.1 ms
//   BM_ExportFullSize                206 ms, export_MB 260 (peak_MB 578)
//
// The whole development (BM_WholeDevelopment, below), one run (2026-12-13,
// the same machine at a load average of 15 to 19 from other builds, so
// that eight threads got one to two cores: the times are the load's, read
// the memory and the shares). Beside it in the same run, the develop into
// the level's planes and the copy out (BM_DevelopFullSize nr:1 exact:1
// threads:0): peak_MB 569. file:0 (the 24 MP .VZK of 16-bit samples)
// threads:0: open 134 ms, develop 1670 ms, output 230 ms, open_share 0.08,
// peak_MB 252, system_share 0.22; file:1 (.QM2) open_share 0.09, peak_MB
// 252; file:3 (blocks) open_share 0.16; threads:1 open_share 0.01 to 0.02.
//
// Before and after the sample strip was read by the threads that decode it
// (no read of the whole file into one buffer first), two rounds of three
// repetitions each, before and after taking turns in one session at a load
// average of 20 to 30 (threads:0, the median of each round's open_ms and
// open_share; the first repetition of file:0 builds the process's tables):
//   file:0 16-bit .VZK  before 466 / 77 ms (0.21 / 0.05), after 98 / 325 ms
//                       (0.08 / 0.11)
//   file:1 .QM2         before 188 / 72 ms (0.07 / 0.04), after 86 / 62 ms
//                       (0.04 / 0.04)
//   file:2 packed 12    before 115 / 131 ms (0.06 / 0.08), after 91 / 83 ms
//                       (0.06 / 0.07)
//   file:3 blocks       before 160 / 117 ms (0.08 / 0.08), after 68 / 82 ms
//                       (0.06 / 0.05)
// peak_MB 254 to 256 either way (the open's buffer was never the peak).

namespace {

using namespace vize_moriva;

constexpr uint32_t kWidth = 6000;
constexpr uint32_t kHeight = 4000;
constexpr double kMegapixels = kWidth * double(kHeight) / 1e6;

// The generated files: 0 a .VZK of 16-bit samples, 1 a .QM2, 2 and 3 the
// .VZK's mosaic in the packed 12-bit and the block coding.
constexpr int kFileCount = 4;

struct GeneratedFiles {
    xpbench::TempDir dir{"bench-develop"};
    XpString path[kFileCount];

    GeneratedFiles()
    {
        const xpfixtures::RawFormat formats[kFileCount] = {xpfixtures::RawFormat::Vzk, xpfixtures::RawFormat::Qm2,
                                                           xpfixtures::RawFormat::Vzk, xpfixtures::RawFormat::Vzk};
        const int32_t models[kFileCount] = {258, 1, 258, 258};
        const xpfixtures::RawEncoding codings[kFileCount] = {
            xpfixtures::RawEncoding::Plain16, xpfixtures::RawEncoding::Plain16, xpfixtures::RawEncoding::Packed12,
            xpfixtures::RawEncoding::Blocks};
        const char* names[kFileCount] = {"develop.VZK", "develop.QM2", "packed12.VZK", "blocks.VZK"};
        for (int k = 0; k < kFileCount; ++k) {
            xpfixtures::RawFileOptions o;
            o.format = formats[k];
            o.modelCode = models[k];
            o.encoding = codings[k];
            o.width = kWidth;
            o.height = kHeight;
            o.keepDecoded = false;
            // Two colour modes, so that the colour mode can change.
            xpfixtures::FixtureColourMode real;
            real.name = "Real";
            real.parameter = 0;
            o.modes.push_back(real);
            const xpfixtures::RawFile file = xpfixtures::WriteRawFile(o);
            const std::string target = dir.path(names[k]);
            if (file.error.empty() && xpfixtures::SaveRawFile(file.bytes, target).empty())
                path[k] = XpString::FromUtf8(target);
        }
    }
};

// Made on first use and removed with its folder when the program ends: the
// four files take about 160 MB of the temporary folder.
GeneratedFiles& Files()
{
    static GeneratedFiles files;
    return files;
}

// The settings of the benchmarks: the as-shot ones, with noise reduction
// on when asked.
UserAdjuster Settings(const RawImageFile& file, bool noiseReduction)
{
    UserAdjuster a(*file.adjuster());
    if (noiseReduction) {
        a.userEnableNR = 1;
        a.userNRAmout = 50;
    }
    return a;
}

void BM_DevelopFullSize(benchmark::State& state)
{
    const int format = static_cast<int>(state.range(0));
    const int32_t threads = static_cast<int32_t>(state.range(1));
    const bool vector = state.range(2) != 0;
    const bool noiseReduction = state.range(3) != 0;
    const ExactVectorFormsOverride forms(state.range(4) != 0);
    const XpString& path = Files().path[format];
    if (path.IsEmpty()) {
        state.SkipWithError("the file could not be generated");
        return;
    }
    int64_t peak = 0, document = 0;
    for (auto _ : state) {
        xpbench::ResetPeakMemory();
        RawImageFile file;
        if (file.open(path, false) != 0) {
            state.SkipWithError("the file does not open");
            return;
        }
        ParallelDeveloper developer(threads);
        if (developer.develop(file, Settings(file, noiseReduction), 0, vector) != 0) {
            state.SkipWithError("the file does not develop");
            return;
        }
        document = std::max(document, xpbench::PeakMemoryBytes());
        Rgb16Image rgb;
        copyLevelToRgb16(*file.tileDocument(), 0, rgb, threads);
        benchmark::DoNotOptimize(rgb.pixels.get());
        peak = std::max(peak, xpbench::PeakMemoryBytes());
    }
    state.counters["MP/s"] = benchmark::Counter(kMegapixels * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = double(peak) / (1024.0 * 1024.0);
    state.counters["document_MB"] = double(document) / (1024.0 * 1024.0);
    state.counters["threads"] = threads > 0 ? threads : ParallelDeveloper::processorCount();
}
BENCHMARK(BM_DevelopFullSize)
    ->ArgNames({"format", "threads", "form", "nr", "exact"})
    ->Args({0, 1, 0, 0, 1})
    ->Args({0, 0, 0, 0, 0})
    ->Args({0, 0, 0, 0, 1})
    ->Args({0, 0, 1, 0, 1})
    ->Args({0, 1, 0, 1, 0})
    ->Args({0, 1, 0, 1, 1})
    ->Args({0, 0, 0, 1, 0})
    ->Args({0, 0, 0, 1, 1})
    ->Args({0, 0, 1, 1, 1})
    ->Args({1, 1, 0, 0, 1})
    ->Args({1, 0, 0, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The same develop with noise reduction and the exact vector forms in one
// instruction set: isa:0 SSE2, isa:1 AVX2 (SSE2 on a processor without
// it), so that isa:0 against isa:1 is the gain of the wider kernels.
void BM_DevelopFullSizeIsa(benchmark::State& state)
{
    const VectorIsaOverride isa(state.range(5) != 0 ? VectorIsa::Avx2 : VectorIsa::Sse2);
    state.SetLabel(vectorIsaName(vectorIsa()));
    BM_DevelopFullSize(state);
}
BENCHMARK(BM_DevelopFullSizeIsa)
    ->ArgNames({"format", "threads", "form", "nr", "exact", "isa"})
    ->ArgsProduct({{0}, {1, 0}, {0}, {1}, {1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The same file exported: opened without work planes (as a batch opens
// it) and developed straight into 16-bit RGB (developToRgb16), the form an
// export of the full size uses. export_MB is the peak resident size of the
// process from the start of the open to the finished image, beside
// peak_MB of BM_DevelopFullSize, which develops into the level's planes and
// copies them out.
void BM_ExportFullSize(benchmark::State& state)
{
    const int format = static_cast<int>(state.range(0));
    const int32_t threads = static_cast<int32_t>(state.range(1));
    const bool noiseReduction = state.range(2) != 0;
    const XpString& path = Files().path[format];
    if (path.IsEmpty()) {
        state.SkipWithError("the file could not be generated");
        return;
    }
    int64_t peak = 0;
    for (auto _ : state) {
        xpbench::ResetPeakMemory();
        RawImageFile file;
        file.setOpenOptions(RawImageFile::kSettingsFromFile, false);
        if (file.open(path, false) != 0) {
            state.SkipWithError("the file does not open");
            return;
        }
        ParallelDeveloper developer(threads);
        Rgb16Image rgb;
        if (developer.developToRgb16(file, Settings(file, noiseReduction), 0, false, rgb) != 0) {
            state.SkipWithError("the file does not develop");
            return;
        }
        benchmark::DoNotOptimize(rgb.pixels.get());
        peak = std::max(peak, xpbench::PeakMemoryBytes());
    }
    state.counters["MP/s"] = benchmark::Counter(kMegapixels * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["export_MB"] = double(peak) / (1024.0 * 1024.0);
    state.counters["threads"] = threads > 0 ? threads : ParallelDeveloper::processorCount();
}
BENCHMARK(BM_ExportFullSize)
    ->ArgNames({"format", "threads", "nr"})
    ->Args({0, 0, 1})
    ->Args({1, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The whole development as the report runs it, from the file on disk to a
// written 16-bit file: the open as an export opens (no work planes), the
// develop straight into 16-bit RGB (developToRgb16) with noise reduction,
// and the output, the image written as a 16-bit binary PPM into the
// benchmark's folder. file:0 is the .VZK of 16-bit samples, file:1 the
// .QM2, file:2 and file:3 the packed 12-bit and block codings of the
// .VZK's mosaic; threads:0 is every processor, threads:1 one thread.
// Counters, each a mean per iteration: open_ms, develop_ms and output_ms;
// open_share, the open's time over the develop's (the aim: at most 0.1 on
// every processor); peak_MB, the peak resident size of the process from
// the start of the open to the written file (the aim: at most 300);
// system_share, the system part of the process's CPU time (zeroed pages
// and page faults show there).
void BM_WholeDevelopment(benchmark::State& state)
{
    const int format = static_cast<int>(state.range(0));
    const int32_t threads = static_cast<int32_t>(state.range(1));
    const XpString& path = Files().path[format];
    if (path.IsEmpty()) {
        state.SkipWithError("the file could not be generated");
        return;
    }
    const std::string output = Files().dir.path("whole.rgb16.ppm");
    using Clock = std::chrono::steady_clock;
    const auto seconds = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double>(b - a).count();
    };
    double openSeconds = 0, developSeconds = 0, outputSeconds = 0, cpu = 0, system = 0;
    int64_t peak = 0;
    for (auto _ : state) {
        xpbench::ResetPeakMemory();
        const xpbench::CpuTimes before = xpbench::ProcessCpuTimes();
        const auto start = Clock::now();
        RawImageFile file;
        file.setOpenOptions(RawImageFile::kSettingsFromFile, false);
        if (file.open(path, false) != 0) {
            state.SkipWithError("the file does not open");
            return;
        }
        const auto opened = Clock::now();
        ParallelDeveloper developer(threads);
        Rgb16Image rgb;
        if (developer.developToRgb16(file, Settings(file, true), 0, false, rgb) != 0) {
            state.SkipWithError("the file does not develop");
            return;
        }
        const auto developed = Clock::now();
        if (!xpbench::WriteRgb16Ppm(output, rgb.pixels.get(), rgb.width, rgb.height).empty()) {
            state.SkipWithError("the result cannot be written");
            return;
        }
        const auto written = Clock::now();
        const xpbench::CpuTimes after = xpbench::ProcessCpuTimes();
        openSeconds += seconds(start, opened);
        developSeconds += seconds(opened, developed);
        outputSeconds += seconds(developed, written);
        cpu += after.total - before.total;
        system += after.system - before.system;
        peak = std::max(peak, xpbench::PeakMemoryBytes());
    }
    const double n = double(std::max<int64_t>(state.iterations(), 1));
    state.counters["MP/s"] = benchmark::Counter(kMegapixels * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["open_ms"] = 1000 * openSeconds / n;
    state.counters["develop_ms"] = 1000 * developSeconds / n;
    state.counters["output_ms"] = 1000 * outputSeconds / n;
    state.counters["open_share"] = developSeconds > 0 ? openSeconds / developSeconds : 0;
    state.counters["peak_MB"] = double(peak) / (1024.0 * 1024.0);
    state.counters["system_share"] = cpu > 0 ? system / cpu : 0;
    state.counters["threads"] = threads > 0 ? threads : ParallelDeveloper::processorCount();
}
BENCHMARK(BM_WholeDevelopment)
    ->ArgNames({"file", "threads"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The preview of an opened file developed once; each iteration makes one
// change (back and forth between two values) and develops it again.
void BM_PreviewRerender(benchmark::State& state)
{
    const int change = static_cast<int>(state.range(0));
    const int32_t threads = static_cast<int32_t>(state.range(1));
    const XpString& path = Files().path[0];
    RawImageFile file;
    if (path.IsEmpty() || file.open(path, false) != 0) {
        state.SkipWithError("the file does not open");
        return;
    }
    ParallelDeveloper developer(threads);
    UserAdjuster settings = Settings(file, true);
    const std::vector<int32_t> modes = file.colorModes();
    if (change == 2 && modes.size() < 2) {
        state.SkipWithError("the file has one colour mode");
        return;
    }
    developer.develop(file, settings, 1, false);
    int flip = 0;
    for (auto _ : state) {
        flip ^= 1;
        switch (change) {
        case 0:
            settings.userSaturation = flip ? 20 : 0;
            break;
        case 1:
            settings.userNRAmout = flip ? 70 : 50;
            break;
        default:
            settings.userSelectColorMode = modes[flip];
            break;
        }
        if (developer.develop(file, settings, 1, false) != 0) {
            state.SkipWithError("the preview does not develop");
            return;
        }
    }
    state.counters["threads"] = threads > 0 ? threads : ParallelDeveloper::processorCount();
}
BENCHMARK(BM_PreviewRerender)
    ->ArgNames({"change", "threads"})
    ->ArgsProduct({{0, 1, 2}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// Opens the generated file of `format` into `file`; false, with the
// benchmark skipped, when it was not generated or does not open.
bool OpenGenerated(benchmark::State& state, int format, RawImageFile& file)
{
    const XpString& path = Files().path[format];
    if (path.IsEmpty()) {
        state.SkipWithError("the file could not be generated");
        return false;
    }
    if (file.open(path, false) != 0) {
        state.SkipWithError("the file does not open");
        return false;
    }
    return true;
}

// The open; preview_ms is the time from its start to the embedded JPEG
// preview handed out, and preview_share that time over the whole open.
void BM_Open(benchmark::State& state)
{
    double previewSeconds = 0, openSeconds = 0;
    for (auto _ : state) {
        RawImageFile file;
        const auto start = std::chrono::steady_clock::now();
        auto handed = start;
        file.setEmbeddedPreviewHandler([&](const uint8_t*, size_t) { handed = std::chrono::steady_clock::now(); });
        if (!OpenGenerated(state, 0, file))
            return;
        const auto end = std::chrono::steady_clock::now();
        previewSeconds += std::chrono::duration<double>(handed - start).count();
        openSeconds += std::chrono::duration<double>(end - start).count();
        benchmark::DoNotOptimize(file.tileDocument());
    }
    state.counters["MP/s"] = benchmark::Counter(kMegapixels * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["preview_ms"] = 1000 * previewSeconds / double(std::max<int64_t>(state.iterations(), 1));
    state.counters["preview_share"] = openSeconds > 0 ? previewSeconds / openSeconds : 0;
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_FirstScreenImage(benchmark::State& state)
{
    const int32_t threads = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        RawImageFile file;
        if (!OpenGenerated(state, 0, file))
            return;
        ParallelDeveloper developer(threads);
        if (developer.develop(file, Settings(file, true), 1, false) != 0) {
            state.SkipWithError("the screen-sized level does not develop");
            return;
        }
    }
    state.counters["threads"] = threads > 0 ? threads : ParallelDeveloper::processorCount();
}
BENCHMARK(BM_FirstScreenImage)
    ->ArgNames({"threads"})
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

} // namespace
