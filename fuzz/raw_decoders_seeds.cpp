// Writes the seed corpus of raw_decoders_fuzz into the folder given as the
// argument: small mosaics coded by the RAW fixtures' encoders in each
// coding and byte order, with the header the fuzz target reads; the start
// of a column-coded stream of each column model (the whole stream is
// megabytes); and data one byte short of its plane.

#include <string>
#include <vector>

#include "FuzzSeeds.h"
#include "fixtures/raw/RawEncodings.h"
#include "fixtures/raw/RawMosaic.h"

using namespace xpfixtures;

namespace {

constexpr size_t kColumnPrefix = 4096;

std::vector<uint8_t> header(int32_t coding, uint8_t flags, uint32_t width, uint32_t height, int32_t model)
{
    std::vector<uint8_t> h = {uint8_t(coding), flags, uint8_t(width), uint8_t(width >> 8), uint8_t(height),
                              uint8_t(height >> 8), uint8_t(model), uint8_t(model >> 8)};
    for (uint16_t v : kBlockCurveBreakpoints)
        h.insert(h.end(), {uint8_t(v), uint8_t(v >> 8)});
    for (uint16_t v : kBlockCurveOffsets)
        h.insert(h.end(), {uint8_t(v), uint8_t(v >> 8)});
    return h;
}

} // namespace

int main(int argc, char** argv)
{
    return xpfuzz::SeedMain(argc, argv, [](xpfuzz::SeedFolder& seeds) {
        struct Size {
            uint32_t width, height;
        };
        for (Size size : {Size{48, 32}, Size{40, 6}, Size{34, 3}}) {
            const RawMosaic mosaic = MakeSceneMosaic(size.width, size.height, kCfaGrbg);
            for (RawEncoding encoding : {RawEncoding::Plain16, RawEncoding::Packed12, RawEncoding::Blocks}) {
                for (bool bigEndian : {false, true}) {
                    if (bigEndian && encoding != RawEncoding::Plain16)
                        continue;
                    std::vector<uint8_t> seed =
                        header(int32_t(encoding), uint8_t(bigEndian ? 1 : 0), size.width, size.height, 258);
                    EncodeRaw(mosaic, encoding, bigEndian, nullptr, seed, nullptr);
                    const std::string name = "coding" + std::to_string(int(encoding)) + (bigEndian ? "-be-" : "-") +
                                             std::to_string(size.width) + "x" + std::to_string(size.height);
                    seeds.Write(name, seed);
                    seed.pop_back();
                    seeds.Write(name + "-short", seed);
                }
            }
        }

        for (int32_t model : {259, 260}) {
            ColumnGeometry g;
            ColumnGeometryOfModel(model, &g);
            const RawMosaic mosaic = MakeSceneMosaic(g.columns, g.Rows(), kCfaGrbg);
            std::vector<uint8_t> stream;
            EncodeRaw(mosaic, RawEncoding::Columns, false, &g, stream, nullptr);
            std::vector<uint8_t> seed = header(3, 2, 0, 0, model - 259);
            seed.insert(seed.end(), stream.begin(), stream.begin() + kColumnPrefix);
            seeds.Write("coding3-" + std::to_string(model) + "-start", seed);
        }
        // Zero differences and then eleven zero bits: the rest of the image
        // is one value.
        seeds.Write("coding3-constant", [] {
            std::vector<uint8_t> seed = header(3, 2, 0, 0, 2);
            seed.insert(seed.end(), {0xFF, 0x6D, 0xB0, 0x00, 0x00});
            return seed;
        }());
        // A column coding at a size that is not the model's.
        seeds.Write("coding3-wrong-size", [] {
            std::vector<uint8_t> seed = header(3, 0, 64, 48, 259);
            seed.insert(seed.end(), 64, 0x6D);
            return seed;
        }());
    });
}
