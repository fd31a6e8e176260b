// Writes the seed corpus of raw_file_open_fuzz into the folder given as the
// argument: small files of the RAW fixture writer in all three formats,
// .QM2 files with versions (one, three, a damaged preview, a current index
// past the list, a curve longer than ten points, big-endian) and without,
// and the damaged variants of each format. Each seed starts with the byte
// that picks its extension; the one named "-engine" also asks for the
// engine's open (whose set-up of the development tables costs a hundred
// times what the rest of an input does).

#include <string>
#include <vector>

#include "FuzzSeeds.h"
#include "RawSeedOptions.h"
#include "fixtures/JpegMaker.h"
#include "fixtures/RawFixtures.h"
#include "fixtures/raw/HostileRawFiles.h"
#include "fixtures/raw/RawFileWriter.h"

using namespace xpfixtures;

namespace {

constexpr size_t kLargestSeed = 1 << 20;

constexpr uint8_t kEngineOpen = 4;

uint8_t selectorOf(RawFormat format)
{
    return format == RawFormat::Qmt ? 0 : format == RawFormat::Qm2 ? 1 : 2;
}

void write(xpfuzz::SeedFolder& seeds, const std::string& name, RawFormat format, const RawFile& file,
           bool engine = false)
{
    if (!file.error.empty() || file.bytes.empty() || file.bytes.size() > kLargestSeed)
        return;
    std::vector<uint8_t> bytes;
    bytes.reserve(file.bytes.size() + 1);
    bytes.push_back(uint8_t(selectorOf(format) | (engine ? kEngineOpen : 0)));
    bytes.insert(bytes.end(), file.bytes.begin(), file.bytes.end());
    seeds.Write(name, bytes);
}

RawFileOptions small(RawFormat format, bool bigEndian, int32_t model)
{
    return xpfuzz::SmallRawOptions(format, bigEndian, model, 64, 48);
}

std::vector<FixtureVersion> versions(size_t n)
{
    JpegRecipe recipe;
    recipe.width = 24;
    recipe.height = 16;
    const std::vector<uint8_t> jpeg = MakeJpeg(recipe);
    std::vector<FixtureVersion> list(n);
    for (size_t i = 0; i < n; ++i) {
        list[i].jpeg = jpeg;
        list[i].settings.userExposure = int32_t(i) * 10;
        list[i].settings.curves[0].points = {{0, 0}, {128, 200}, {511, 511}};
    }
    return list;
}

} // namespace

int main(int argc, char** argv)
{
    return xpfuzz::SeedMain(argc, argv, [](xpfuzz::SeedFolder& seeds) {
        write(seeds, "qmt", RawFormat::Qmt, WriteRawFile(small(RawFormat::Qmt, false, 1)));
        write(seeds, "vzk", RawFormat::Vzk, WriteRawFile(small(RawFormat::Vzk, false, 258)));
        write(seeds, "qm2-no-versions", RawFormat::Qm2, WriteRawFile(small(RawFormat::Qm2, false, 1)));
        for (bool bigEndian : {false, true}) {
            const std::string order = bigEndian ? "-mm" : "-ii";
            for (size_t n : {size_t(1), size_t(3)}) {
                RawFileOptions o = small(RawFormat::Qm2, bigEndian, 1);
                o.versions = versions(n);
                o.currentVersion = int32_t(n) - 1;
                o.orientation = 6;
                write(seeds, "qm2" + order + "-versions-" + std::to_string(n), RawFormat::Qm2, WriteRawFile(o));
            }
        }
        RawFileOptions damaged = small(RawFormat::Qm2, false, 1);
        damaged.versions = versions(3);
        damaged.versions[1].jpeg.assign(damaged.versions[1].jpeg.size(), 0x5A);
        damaged.currentVersion = 5;
        write(seeds, "qm2-damaged-preview", RawFormat::Qm2, WriteRawFile(damaged));
        write(seeds, "qm2-damaged-preview-engine", RawFormat::Qm2, WriteRawFile(damaged), true);
        RawFileOptions longCurve = small(RawFormat::Qm2, false, 1);
        longCurve.versions = versions(2);
        longCurve.versions[1].settings.curves[2].points.clear();
        for (int32_t i = 0; i < 15; ++i)
            longCurve.versions[1].settings.curves[2].points.push_back({i * 36, 511 - i * 36});
        write(seeds, "qm2-long-curve", RawFormat::Qm2, WriteRawFile(longCurve));

        // Camera values at the ends of their ranges, through the engine's
        // whole open. A .QMT file of a model whose files have a known length
        // is refused before that: model 2 has none.
        write(seeds, "qmt-model-2-engine", RawFormat::Qmt, WriteRawFile(small(RawFormat::Qmt, false, 2)), true);
        for (RawFormat format : {RawFormat::Qmt, RawFormat::Qm2, RawFormat::Vzk}) {
            const int32_t model = format == RawFormat::Qmt ? 2 : format == RawFormat::Qm2 ? 1 : 258;
            for (int variant = 0; variant < xpfuzz::kExtremeCameraVariants; ++variant)
                write(seeds, "extreme-camera-" + std::to_string(variant) + RawExtension(format), format,
                      WriteRawFile(xpfuzz::ExtremeCameraOptions(small(format, false, model), variant)), true);
        }

        for (RawFormat format : {RawFormat::Qmt, RawFormat::Qm2, RawFormat::Vzk}) {
            const int32_t model = format == RawFormat::Qmt ? 1 : format == RawFormat::Qm2 ? 1 : 258;
            RawFileOptions o = small(format, false, model);
            if (format == RawFormat::Qm2)
                o.versions = versions(2);
            for (const HostileCase& c : HostileCases(format))
                write(seeds, std::string("hostile-") + c.name + RawExtension(format), format,
                      MakeHostileRawFile(c.kind, o));
        }
    });
}
