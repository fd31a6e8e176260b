// Writes the seed corpus of tiff_write_fuzz into the folder given as the
// argument: the sample structures with a maker note, private settings
// versions, two IFDs with orientation and dates, GPS, in both byte orders.

#include <string>
#include <vector>

#include "FuzzSeeds.h"
#include "fixtures/TiffBuilder.h"
#include "fixtures/TiffSamples.h"

using namespace xpfixtures;

namespace {

std::vector<uint8_t> camera(bool bigEndian, std::vector<uint8_t> prefix = {})
{
    TiffBuilder b(bigEndian, std::move(prefix));
    b.Header();
    const uint32_t gps = b.Ifd({b.Ascii(1, "N"), b.Rational(2, {{35, 1}, {3950, 100}, {0, 1}})});
    const uint32_t ifd1 = b.Ifd({b.Short(274, {1}), b.Ascii(306, "2001:02:03 04:05:06"), b.Long(513, {0}),
                                 b.Long(514, {0})});
    b.SetIfd0(b.Ifd({b.Short(274, {6}), b.Ascii(306, "2001:02:03 04:05:06"), b.Long(34853, {gps})}, ifd1));
    return b.Bytes();
}

}  // namespace

int main(int argc, char** argv)
{
    return xpfuzz::SeedMain(argc, argv, [](xpfuzz::SeedFolder& seeds) {
        for (bool bigEndian : {false, true}) {
            const std::string order = bigEndian ? "-be" : "-le";
            seeds.Write("maker-note" + order, MakerNoteSample(true, false, bigEndian).b.Bytes());
            seeds.Write("maker-note-plain" + order, MakerNoteSample(false, false, bigEndian).b.Bytes());
            seeds.Write("private-data" + order, PrivateDataSample(bigEndian).b.Bytes());
            seeds.Write("camera" + order, camera(bigEndian));
        }
        seeds.Write("exif-block", MakerNoteSample(true, false, false, {'E', 'x', 'i', 'f', 0, 0}).b.Bytes());
    });
}
