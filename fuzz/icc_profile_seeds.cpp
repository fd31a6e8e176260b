// Writes the seed corpus of icc_profile_fuzz into the folder given as the
// argument: profiles with description and other tags, every element kind on
// its own (behind a 4-byte element size), and a few broken layouts.

#include <string>
#include <vector>

#include "FuzzSeeds.h"
#include "fixtures/IccBuilder.h"

using xpfixtures::IccBuilder;

namespace {

// An element preceded by its size, as the fuzz target reads it.
std::vector<uint8_t> sized(const IccBuilder::Bytes& element)
{
    IccBuilder::Bytes b;
    IccBuilder::Put32(b, uint32_t(element.size()));
    b.insert(b.end(), element.begin(), element.end());
    return b;
}

}  // namespace

int main(int argc, char** argv)
{
    return xpfuzz::SeedMain(argc, argv, [](xpfuzz::SeedFolder& seeds) {
        IccBuilder display;
        display.Tag("desc", IccBuilder::Desc("Display profile"));
        display.Tag("wtpt", IccBuilder::Xyz({{0xF351, 0x10000, 0x116CC}}));
        display.Tag("rTRC", IccBuilder::Curv({0, 0x4000, 0x8000, 0xFFFF}));
        display.Tag("gTRC", IccBuilder::Para(3, {0x26666, 0xF2A7, 0xD59, 0x13D0, 0xA3D}));
        display.Tag("cprt", IccBuilder::Text("No copyright"));
        display.Tag("chad", IccBuilder::Sf32({0x10C44, 0x5A8, -0xD98, 0x5A8, 0xF9A8, -0x5A8, -0xD98, -0x5A8, 0xC0C5}));
        display.Tag("dscm", IccBuilder::Mluc(1, 12));
        seeds.Write("display", display.Build());

        IccBuilder twice;
        twice.Tag("desc", IccBuilder::Desc("first"));
        twice.Tag("desc", IccBuilder::Desc("second"));
        seeds.Write("two-descriptions", twice.Build());

        IccBuilder wrongType;
        wrongType.Tag("desc", IccBuilder::Text("not a description"));
        seeds.Write("desc-of-type-text", wrongType.Build());

        IccBuilder hugeCount;
        hugeCount.Tag("desc", IccBuilder::Desc("x", 0xFFFFFFFF));
        seeds.Write("desc-count-wraps", hugeCount.Build());

        seeds.Write("empty-table", IccBuilder().Build());

        seeds.Write("text", sized(IccBuilder::Text("text element")));
        seeds.Write("desc", sized(IccBuilder::Desc("description element")));
        seeds.Write("curv", sized(IccBuilder::Curv({1, 2, 3})));
        seeds.Write("curv-huge-count", sized(IccBuilder::Curv({1}, 0xFFFFFFFF)));
        seeds.Write("para", sized(IccBuilder::Para(4, {1, 2, 3, 4, 5, 6, 7})));
        seeds.Write("xyz", sized(IccBuilder::Xyz({{1, 2, 3}})));
        seeds.Write("sf32", sized(IccBuilder::Sf32({1, -1})));
        seeds.Write("mluc", sized(IccBuilder::Mluc(2, 12)));
    });
}
