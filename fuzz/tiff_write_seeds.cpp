// Writes the seed corpus of tiff_write_fuzz into the folder given as the
// argument: the sample structures with a maker note, private settings
// versions, two IFDs with orientation and dates, GPS, in both byte orders.

#include <cstdio>
#include <string>
#include <vector>

#include "fixtures/TiffBuilder.h"
#include "fixtures/TiffSamples.h"

using namespace xpfixtures;

namespace {

bool write(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes)
{
    const std::string path = folder + "/" + name;
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && written;
}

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
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = true;
    for (bool bigEndian : {false, true}) {
        const std::string order = bigEndian ? "-be" : "-le";
        ok &= write(folder, "maker-note" + order, MakerNoteSample(true, false, bigEndian).b.Bytes());
        ok &= write(folder, "maker-note-plain" + order, MakerNoteSample(false, false, bigEndian).b.Bytes());
        ok &= write(folder, "private-data" + order, PrivateDataSample(bigEndian).b.Bytes());
        ok &= write(folder, "camera" + order, camera(bigEndian));
    }
    ok &= write(folder, "exif-block", MakerNoteSample(true, false, false, {'E', 'x', 'i', 'f', 0, 0}).b.Bytes());
    return ok ? 0 : 1;
}
