// Writes the seed corpus of raw_parser_fuzz into the folder given as the
// argument: small files of the RAW fixture writer in all three formats and
// both byte orders, every sample coding but the column coding (whose fixed
// image is ten megabytes), .VZK files with two offsets, .QM2 files with
// settings and versions, a .VZK whose one-element LONGs hold the largest
// value, and the damaged variants of each format.

#include <string>
#include <vector>

#include "FuzzSeeds.h"
#include "RawSeedOptions.h"
#include "fixtures/RawFixtures.h"
#include "fixtures/raw/HostileRawFiles.h"
#include "fixtures/raw/RawFileWriter.h"

using namespace xpfixtures;

namespace {

// Options from small become bytes in memory through WriteRawFile or MakeHostileRawFile, and write
// stores the result as one named seed. Only the largest-LONG seed is patched between those two
// steps. The limit is 1 << 20 = 1,048,576 bytes, and a file of exactly that size is still kept.
constexpr size_t kLargestSeed = 1 << 20;

RawFileOptions small(RawFormat format, bool bigEndian, int32_t model)
{
    return xpfuzz::SmallRawOptions(format, bigEndian, model, 64, 48);
}

// A file that failed to build, is empty or is too large is skipped without a message, so a seed
// can be absent although the run succeeds. The bytes go out with no selector in front, because
// raw_parser_fuzz tries each input under types 0 to 4.
void write(xpfuzz::SeedFolder& seeds, const std::string& name, const RawFile& file)
{
    if (!file.error.empty() || file.bytes.empty() || file.bytes.size() > kLargestSeed)
        return;
    seeds.Write(name, file.bytes);
}

} // namespace

int main(int argc, char** argv)
{
    return xpfuzz::SeedMain(argc, argv, [](xpfuzz::SeedFolder& seeds) {
        for (bool bigEndian : {false, true}) {
            const std::string order = bigEndian ? "-mm" : "-ii";
            for (int32_t model : {0, 1, 2})
                write(seeds, "qmt" + order + "-" + std::to_string(model),
                      WriteRawFile(small(RawFormat::Qmt, bigEndian, model)));
            for (int32_t model : {0, 1, 2, 256})
                write(seeds, "qm2" + order + "-" + std::to_string(model),
                      WriteRawFile(small(RawFormat::Qm2, bigEndian, model)));
            for (int32_t model : {0, 1, 256, 258, 260}) {
                for (RawEncoding encoding : {RawEncoding::Plain16, RawEncoding::Packed12, RawEncoding::Blocks}) {
                    RawFileOptions o = small(RawFormat::Vzk, bigEndian, model);
                    o.encoding = encoding;
                    write(seeds, "vzk" + order + "-" + std::to_string(model) + "-coding" +
                                     std::to_string(int(encoding)),
                          WriteRawFile(o));
                }
            }

            RawFileOptions two = small(RawFormat::Vzk, bigEndian, 1);
            two.twoOffsets = true;
            write(seeds, "vzk" + order + "-two-offsets", WriteRawFile(two));

            RawFileOptions modes = small(RawFormat::Qm2, bigEndian, 1);
            // Drops whatever modes the options came with, so that the list holds exactly the four
            // added below.
            modes.modes.clear();
            for (const char* name : {"Standard", "Real", "Vivid", "Sepia"}) {
                FixtureColourMode mode;
                mode.name = name;
                modes.modes.push_back(mode);
            }
            FixtureSettings settings;
            settings.userSelectColorMode = 3;
            settings.curves[1].points = {{0, 0}, {200, 260}, {511, 511}};
            modes.settings = settings;
            FixtureVersion version;
            version.settings = settings;
            modes.versions = {version};
            write(seeds, "qm2" + order + "-modes-versions", WriteRawFile(modes));
        }

        // Every one-element LONG of IFD0 at the largest value it holds.
        {
            RawFile file = WriteRawFile(small(RawFormat::Vzk, false, 258));
            std::vector<uint8_t>& b = file.bytes;
            // Both readers take the low byte first (0x34 0x12 gives 0x1234), so the file above
            // must be written little-endian. They check no bounds; the conditions below do.
            auto u16 = [&b](size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8; };
            auto u32 = [&u16](size_t at) { return u16(at) | u16(at + 2) << 16; };
            if (file.error.empty() && b.size() >= 8) {
                const size_t ifd = u32(4);
                const size_t count = ifd + 2 <= b.size() ? u16(ifd) : 0;
                // Entry i takes 12 bytes behind the two-byte count: with the IFD at 8, entry 0
                // spans 10 to 21 and needs 22 bytes of file. The walk ends at the first entry that
                // does not fit whole.
                for (size_t i = 0; i < count && ifd + 2 + 12 * (i + 1) <= b.size(); ++i) {
                    const size_t entry = ifd + 2 + 12 * i;
                    // Type 4 with count 1 keeps its value inside the entry; a longer array would
                    // keep an offset there. Links stored as a single LONG are overwritten too.
                    if (u16(entry + 2) == 4 && u32(entry + 4) == 1) {
                        // FF FF FF 7F reads as 0x7FFFFFFF, the top of int32_t. The fuzzer's
                        // writeCopy adds one to it in unsigned arithmetic, giving 0x80000000.
                        b[entry + 8] = b[entry + 9] = b[entry + 10] = 0xFF;
                        b[entry + 11] = 0x7F;
                    }
                }
                write(seeds, "vzk-ii-largest-longs", file);
            }
        }

        for (RawFormat format : {RawFormat::Qmt, RawFormat::Qm2, RawFormat::Vzk}) {
            const int32_t model = format == RawFormat::Qmt ? 1 : format == RawFormat::Qm2 ? 256 : 258;
            // The extension in the name keeps cases that formats share from overwriting each
            // other.
            for (const HostileCase& c : HostileCases(format))
                write(seeds, std::string("hostile-") + c.name + RawExtension(format),
                      MakeHostileRawFile(c.kind, small(format, false, model)));
        }
    });
}
