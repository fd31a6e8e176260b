// Writes the seed corpus of vzk_parse_fuzz into the folder given as the
// argument: small .VZK files of the RAW fixture writer for every model in
// both byte orders, with each sample coding but the column one, with one
// and with two offsets, with stored settings and several colour modes, and
// the damaged .VZK variants.

#include <string>

#include "FuzzSeeds.h"
#include "RawSeedOptions.h"
#include "fixtures/raw/HostileRawFiles.h"
#include "fixtures/raw/RawFileWriter.h"

using namespace xpfixtures;

namespace {

RawFileOptions small(bool bigEndian, int32_t model)
{
    return xpfuzz::SmallRawOptions(RawFormat::Vzk, bigEndian, model);
}

constexpr auto mode = xpfuzz::SeedColourMode;

} // namespace

int main(int argc, char** argv)
{
    return xpfuzz::SeedMain(argc, argv, [](xpfuzz::SeedFolder& seeds) {
        for (bool bigEndian : {false, true}) {
            const std::string order = bigEndian ? "mm" : "ii";
            for (int32_t model : {0, 1, 2, 256, 258, 259, 260, 261}) {
                RawFileOptions o = small(bigEndian, model);
                seeds.Write("vzk-" + order + "-" + std::to_string(model), WriteRawFile(o).bytes);
            }
            for (RawEncoding encoding : {RawEncoding::Packed12, RawEncoding::Blocks}) {
                RawFileOptions o = small(bigEndian, 258);
                o.encoding = encoding;
                o.bigEndianSamples = false;
                seeds.Write("vzk-" + order + "-coding-" + std::to_string(int(encoding)), WriteRawFile(o).bytes);
            }
            RawFileOptions modes = small(bigEndian, 1);
            modes.colorMode = "Vivid";
            modes.modes = {mode("Standard"), mode("Vivid"), mode("Sepia")};
            modes.settings = FixtureSettings{};
            seeds.Write("vzk-" + order + "-three-modes", WriteRawFile(modes).bytes);
            modes.twoOffsets = true;
            seeds.Write("vzk-" + order + "-two-offsets", WriteRawFile(modes).bytes);
            modes.modelCode = 256;
            seeds.Write("vzk-" + order + "-two-offsets-256", WriteRawFile(modes).bytes);
        }
        for (int variant = 0; variant < xpfuzz::kExtremeCameraVariants; ++variant)
            seeds.Write("vzk-extreme-camera-" + std::to_string(variant),
                        WriteRawFile(xpfuzz::ExtremeCameraOptions(small(false, 258), variant)).bytes);
        for (const HostileCase& c : HostileCases(RawFormat::Vzk)) {
            if (c.kind == Hostile::ColumnsSubIfdTooSmall || c.kind == Hostile::ColumnsOnModel258)
                continue;  // the column coding's files are megabytes long
            seeds.Write(std::string("hostile-") + c.name, MakeHostileRawFile(c.kind, small(false, 258)).bytes);
        }
    });
}
