// The main job's report: generates a 24 MP (6000 x 4000) .VZK and .QM2
// file, develops each from the file on disk to 16-bit RGB on every
// processor as an export does (opened without work planes, developed tile
// by tile straight into the 16-bit image) and writes it as a 16-bit binary
// PPM into a temporary folder, and prints for each its time, megapixels per
// second and the peak resident memory of the process from the start of the
// open to the written file.
//
// With --keep DIR the generated files stay in DIR, beside the pictures to
// look at (the level is then developed once more into the document, after
// the timed steps), each an 8-bit sRGB binary PPM: "scene-reference.ppm" (the scene
// the files photograph, rendered plainly at the developed size) and
// "develop.VZK.ppm", "develop.QM2.ppm" (the developed images as the screen
// shows them); the report then also prints each one's mean error per
// channel against the reference, and fails beyond 12 of 255.
//
// Given files, it develops those instead of generating any. For each file
// it prints the open, develop and output times (wall and CPU), the open's
// time over the develop's, when in the open the embedded preview was there
// to show (-1: none), the megapixels per second, how many cores were busy
// on average (CPU time over wall time), the system part of the CPU time
// (zeroed pages and page faults show there) and the peak memory.
//
// With --reference-forms every kernel runs in its scalar reference form
// instead of the exact vector form that stands in for it (same bytes,
// slower): the two runs side by side show what those forms gain. --sse2
// holds the exact vector forms to SSE2 where the processor has AVX2.
//
//   xp_develop_report [--threads N] [--width W --height H] [--keep DIR] [--reference-forms] [--sse2] [FILE...]

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchTempDir.h"
#include "PeakMemory.h"
#include "Rgb16Ppm.h"
#include "base/XpString.h"
#include "base/XpThread.h"
#include "engine/UserAdjuster.h"
#include "engine/core/KernelForms.h"
#include "engine/core/ParallelDeveloper.h"
#include "engine/core/RawImageFile.h"
#include "engine/core/RawTileDocument.h"
#include "fixtures/raw/RawFileWriter.h"
#include "fixtures/raw/RawMosaic.h"

using namespace vize_moriva;

namespace {

struct Options {
    int32_t threads = 0;
    uint32_t width = 6000;
    uint32_t height = 4000;
    std::string keep;
    bool referenceForms = false;
    bool sse2 = false;
    std::vector<std::string> files;
};

bool parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const bool more = i + 1 < argc;
        if (!std::strcmp(argv[i], "--threads") && more)
            o.threads = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--width") && more)
            o.width = static_cast<uint32_t>(std::atol(argv[++i]));
        else if (!std::strcmp(argv[i], "--height") && more)
            o.height = static_cast<uint32_t>(std::atol(argv[++i]));
        else if (!std::strcmp(argv[i], "--keep") && more)
            o.keep = argv[++i];
        else if (!std::strcmp(argv[i], "--reference-forms"))
            o.referenceForms = true;
        else if (!std::strcmp(argv[i], "--sse2"))
            o.sse2 = true;
        else if (argv[i][0] != '-')
            o.files.push_back(argv[i]);
        else
            return false;
    }
    return o.width >= 360 && o.height >= 360 && o.width % 2 == 0 && o.height % 2 == 0;
}

// The largest mean error per channel, of 255, that a kept picture may
// have against the scene's reference (the limit of the engine's scene test).
constexpr double kMeanErrorLimit = 12;

// Writes the developed level as an sRGB PPM beside the reference and
// compares the two; false with a message when it cannot or they differ too
// much.
bool keepPicture(const RawTileDocument& document, const std::string& path, const xpfixtures::RgbImage& reference,
                 const char* label)
{
    xpfixtures::RgbImage picture;
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
    if (int code = copyLevelToSrgb8(document, 0, rgb, width, height)) {
        std::fprintf(stderr, "%s: no 8-bit picture (engine code %d)\n", label, code);
        return false;
    }
    picture.width = uint32_t(width);
    picture.height = uint32_t(height);
    picture.rgb.assign(rgb.begin(), rgb.end());
    const std::string error = xpfixtures::WritePpm(path, picture);
    if (!error.empty()) {
        std::fprintf(stderr, "%s: %s\n", label, error.c_str());
        return false;
    }
    if (reference.rgb.size() != picture.rgb.size()) {
        std::fprintf(stderr, "%s: the developed size differs from the scene's\n", label);
        return false;
    }
    double sum[3] = {};
    for (size_t i = 0; i < rgb.size(); ++i)
        sum[i % 3] += std::abs(int(picture.rgb[i]) - int(reference.rgb[i]));
    const double pixels = double(rgb.size() / 3);
    XpFpuRoundingGuard nearest;
    std::printf("%-4s kept as %s: mean error against the scene %.1f %.1f %.1f of 255\n", label, path.c_str(),
                sum[0] / pixels, sum[1] / pixels, sum[2] / pixels);
    for (double s : sum)
        if (s / pixels > kMeanErrorLimit) {
            std::fprintf(stderr, "%s: the developed picture lies too far from the scene\n", label);
            return false;
        }
    return true;
}

// Wall, CPU and system time of one step of the report.
class Step {
public:
    Step() : m_wall(std::chrono::steady_clock::now()), m_cpu(xpbench::ProcessCpuTimes()) {}
    void stop()
    {
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_wall).count();
        const xpbench::CpuTimes now = xpbench::ProcessCpuTimes();
        cpu = now.total - m_cpu.total;
        system = now.system - m_cpu.system;
    }
    double wall = 0;
    double cpu = 0;
    double system = 0;

private:
    std::chrono::steady_clock::time_point m_wall;
    xpbench::CpuTimes m_cpu;
};

// Develops one file to 16-bit RGB as an export does and writes the result
// to `outputPath`; false with a message on failure. With a reference, the
// level is also developed into the document (not timed) and kept as a
// picture in `picturePath`.
bool develop(const std::string& path, const char* label, const Options& o, const xpfixtures::RgbImage* reference,
             const std::string& picturePath, const std::string& outputPath)
{
    xpbench::ResetPeakMemory();
    Step open;
    RawImageFile file;
    // As an export opens it: the levels keep no work planes.
    file.setOpenOptions(RawImageFile::kSettingsFromFile, false);
    // When the embedded preview was there to be shown.
    double previewAfter = -1;
    const auto openStart = std::chrono::steady_clock::now();
    file.setEmbeddedPreviewHandler([&](const uint8_t*, size_t) {
        previewAfter = std::chrono::duration<double>(std::chrono::steady_clock::now() - openStart).count();
    });
    if (int code = file.open(XpString::FromUtf8(path), false)) {
        std::fprintf(stderr, "%s: the file does not open (engine code %d)\n", label, code);
        return false;
    }
    open.stop();
    Step develop;
    ParallelDeveloper developer(o.threads);
    UserAdjuster settings(*file.adjuster());
    settings.userEnableNR = 1;
    settings.userNRAmout = 50;
    Rgb16Image rgb;
    if (int code = developer.developToRgb16(file, settings, 0, false, rgb)) {
        std::fprintf(stderr, "%s: development failed (engine code %d, %d tiles)\n", label, code,
                     developer.failedTiles());
        return false;
    }
    develop.stop();
    Step output;
    const std::string written = xpbench::WriteRgb16Ppm(outputPath, rgb.pixels.get(), rgb.width, rgb.height);
    if (!written.empty()) {
        std::fprintf(stderr, "%s: %s\n", label, written.c_str());
        return false;
    }
    output.stop();
    const double peak = double(xpbench::PeakMemoryBytes()) / (1024.0 * 1024.0);
    const double megapixels = double(rgb.width) * rgb.height / 1e6;
    const double wall = open.wall + develop.wall + output.wall;
    const double cpu = open.cpu + develop.cpu + output.cpu;
    const double system = open.system + develop.system + output.system;
    const auto busy = [](const Step& s) { return s.wall > 0 ? s.cpu / s.wall : 0.0; };
    XpFpuRoundingGuard nearest;
    std::printf("%-4s %d x %d, %d threads: %.3f s, %.1f MP/s, peak memory %.0f MB, CPU time %.3f s "
                "(system %.3f s, %.0f %%)\n"
                "     open    %.3f s (CPU %.3f s, system %.3f s, %.1f cores busy, %.2f x the develop), "
                "embedded preview after %.3f s\n"
                "     develop %.3f s (CPU %.3f s, system %.3f s, %.1f cores busy) to 16-bit RGB\n"
                "     output  %.3f s (CPU %.3f s, system %.3f s, %.1f cores busy) 16-bit PPM %s\n",
                label, rgb.width, rgb.height, developer.threadCount(), wall, megapixels / wall, peak, cpu, system,
                cpu > 0 ? 100 * system / cpu : 0.0, open.wall, open.cpu, open.system, busy(open),
                develop.wall > 0 ? open.wall / develop.wall : 0.0, previewAfter, develop.wall, develop.cpu,
                develop.system, busy(develop), output.wall, output.cpu, output.system, busy(output),
                outputPath.c_str());
    std::fflush(stdout);
    if (!reference)
        return true;
    if (int code = developer.develop(file, settings, 0, false)) {
        std::fprintf(stderr, "%s: development failed (engine code %d, %d tiles)\n", label, code,
                     developer.failedTiles());
        return false;
    }
    return keepPicture(*file.tileDocument(), picturePath, *reference, label);
}

} // namespace

int main(int argc, char** argv)
{
    xpInitProcess();
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: %s [--threads N] [--width W --height H] [--keep DIR] [--reference-forms] [--sse2] [FILE...]\n",
                     argv[0]);
        return 2;
    }
    setExactVectorForms(!o.referenceForms);
    if (o.sse2)
        setVectorIsa(VectorIsa::Sse2);
    xpbench::TempDir temp("develop-report");
    // The 16-bit results go into a temporary folder removed at the end.
    const std::filesystem::path& outputDir = temp.path();
    if (!o.files.empty()) {
        bool ok = true;
        for (const std::string& path : o.files)
        {
            const std::string name = std::filesystem::path(path).filename().string();
            const std::string output = (outputDir / (name + ".rgb16.ppm")).string();
            ok = develop(path, name.c_str(), o, nullptr, {}, output) && ok;
        }
        return ok ? 0 : 1;
    }
    const std::filesystem::path dir = o.keep.empty() ? temp.path() : std::filesystem::path(o.keep);
    std::filesystem::create_directories(dir);
    xpfixtures::RgbImage reference;
    if (!o.keep.empty()) {
        reference = xpfixtures::RenderSceneReference(o.width, o.height, o.width, o.height);
        const std::string error = xpfixtures::WritePpm((dir / "scene-reference.ppm").string(), reference);
        if (!error.empty()) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
    }

    struct Road {
        const char* label;
        xpfixtures::RawFormat format;
        int32_t model;
        const char* name;
    } const roads[] = {{"VZK", xpfixtures::RawFormat::Vzk, 258, "develop.VZK"},
                       {"QM2", xpfixtures::RawFormat::Qm2, 1, "develop.QM2"}};
    bool ok = true;
    for (const Road& road : roads) {
        const std::string path = (dir / road.name).string();
        {
            xpfixtures::RawFileOptions options;
            options.format = road.format;
            options.modelCode = road.model;
            options.width = o.width;
            options.height = o.height;
            options.keepDecoded = false;
            const xpfixtures::RawFile file = xpfixtures::WriteRawFile(options);
            std::string error = file.error;
            if (error.empty())
                error = xpfixtures::SaveRawFile(file.bytes, path);
            if (!error.empty()) {
                std::fprintf(stderr, "%s: cannot generate %s: %s\n", road.label, path.c_str(), error.c_str());
                ok = false;
                continue;
            }
        }
        ok = develop(path, road.label, o, o.keep.empty() ? nullptr : &reference,
                     (dir / (std::string(road.name) + ".ppm")).string(),
                     (outputDir / (std::string(road.name) + ".rgb16.ppm")).string()) &&
             ok;
    }
    return ok ? 0 : 1;
}
