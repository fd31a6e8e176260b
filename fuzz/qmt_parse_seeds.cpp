// Writes the seed corpus of qmt_parse_fuzz into the folder given as the
// argument: small .QMT files of the RAW fixture writer for every model in
// both byte orders, in both colour modes and turned, and the damaged .QMT
// variants.

#include <string>

#include "FuzzSeeds.h"
#include "RawSeedOptions.h"
#include "fixtures/raw/HostileRawFiles.h"
#include "fixtures/raw/RawFileWriter.h"

using namespace xpfixtures;

namespace {

RawFileOptions small(bool bigEndian, int32_t model)
{
    return xpfuzz::SmallRawOptions(RawFormat::Qmt, bigEndian, model, 64, 48);
}

} // namespace

int main(int argc, char** argv)
{
    return xpfuzz::SeedMain(argc, argv, [](xpfuzz::SeedFolder& seeds) {
        for (bool bigEndian : {false, true}) {
            const std::string order = bigEndian ? "mm" : "ii";
            for (int32_t model : {0, 1, 2, 5}) {
                RawFileOptions o = small(bigEndian, model);
                seeds.Write("qmt-" + order + "-" + std::to_string(model), WriteRawFile(o).bytes);
                o.QmtCamera().colourByte = 1;
                o.orientation = 6;
                o.QmtCamera().latest.values[224] = 0;
                seeds.Write("qmt-" + order + "-" + std::to_string(model) + "-real", WriteRawFile(o).bytes);
            }
        }
        for (int variant = 0; variant < xpfuzz::kExtremeCameraVariants; ++variant)
            seeds.Write("qmt-extreme-camera-" + std::to_string(variant),
                        WriteRawFile(xpfuzz::ExtremeCameraOptions(small(false, 2), variant)).bytes);
        for (const HostileCase& c : HostileCases(RawFormat::Qmt))
            seeds.Write(std::string("hostile-") + c.name, MakeHostileRawFile(c.kind, small(false, 1)).bytes);
    });
}
