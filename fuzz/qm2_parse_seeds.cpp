// Writes the seed corpus of qm2_parse_fuzz into the folder given as the
// argument: small .QM2 files of the RAW fixture writer for every model in
// both byte orders and both sample orders, files with several colour modes
// and with the largest number of them, and the damaged .QM2 variants.

#include <string>

#include "FuzzSeeds.h"
#include "RawSeedOptions.h"
#include "fixtures/raw/HostileRawFiles.h"
#include "fixtures/raw/RawFileWriter.h"

using namespace xpfixtures;

namespace {

RawFileOptions small(bool bigEndian, int32_t model)
{
    return xpfuzz::SmallRawOptions(RawFormat::Qm2, bigEndian, model);
}

constexpr auto mode = xpfuzz::SeedColourMode;

} // namespace

int main(int argc, char** argv)
{
    return xpfuzz::SeedMain(argc, argv, [](xpfuzz::SeedFolder& seeds) {
        for (bool bigEndian : {false, true}) {
            const std::string order = bigEndian ? "mm" : "ii";
            for (int32_t model : {0, 1, 2, 256}) {
                RawFileOptions o = small(bigEndian, model);
                seeds.Write("qm2-" + order + "-" + std::to_string(model), WriteRawFile(o).bytes);
                o.bigEndianSamples = false;
                o.orientation = 6;
                seeds.Write("qm2-" + order + "-" + std::to_string(model) + "-le-samples", WriteRawFile(o).bytes);
            }
            RawFileOptions modes = small(bigEndian, 1);
            modes.colorMode = "Vivid";
            modes.modes = {mode("Standard"), mode("Vivid"), mode("Sepia")};
            seeds.Write("qm2-" + order + "-three-modes", WriteRawFile(modes).bytes);
            modes.modes.clear();
            for (const char* name : {"Standard", "Real", "Vivid", "AdobeRGB", "Neutral", "Portrait", "Landscape",
                                     "Clear", "Deep", "Light", "Nightview", "Autumnleaves", "BW", "Sepia"})
                modes.modes.push_back(mode(name));
            seeds.Write("qm2-" + order + "-fourteen-modes", WriteRawFile(modes).bytes);
        }
        for (int variant = 0; variant < xpfuzz::kExtremeCameraVariants; ++variant)
            seeds.Write("qm2-extreme-camera-" + std::to_string(variant),
                        WriteRawFile(xpfuzz::ExtremeCameraOptions(small(false, 1), variant)).bytes);
        for (const HostileCase& c : HostileCases(RawFormat::Qm2))
            seeds.Write(std::string("hostile-") + c.name, MakeHostileRawFile(c.kind, small(false, 256)).bytes);
    });
}
