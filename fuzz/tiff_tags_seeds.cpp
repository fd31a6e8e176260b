// Writes the seed corpus of tiff_tags_fuzz into the folder given as the
// argument: small TIFF structures of every shape the reader knows, in both
// byte orders, and a few broken ones.

#include <string>
#include <vector>

#include "FuzzSeeds.h"
#include "fixtures/TiffBuilder.h"
#include "fixtures/TiffSamples.h"

using namespace xpfixtures;

namespace {

// IFD0 with a value of every type, EXIF, GPS and interoperability IFDs,
// SubIFDs and IFD1.
std::vector<uint8_t> everyType(bool bigEndian)
{
    TiffBuilder b(bigEndian);
    b.Header();
    // Child IFDs are built before their parents, because a parent's entry stores the offset that
    // Ifd returns for the child.
    const uint32_t interop = b.Ifd({b.Ascii(1, "R98")});
    const uint32_t exif = b.Ifd({b.Ascii(36867, "2024:01:02 03:04:05"), b.Short(40961, {0xFFFF}),
                                 b.Ascii(42016, "0123456789abcdef0123456789ABCDEF"), b.Long(40965, {interop})});
    // The latitude is 35/1 degrees, 3950/100 = 39.5 minutes and 0/1 seconds.
    const uint32_t gps = b.Ifd({b.Ascii(1, "N"), b.Rational(2, {{35, 1}, {3950, 100}, {0, 1}})});
    const uint32_t raw = b.Ifd({b.Short(259, {6}), b.Short(0x7000, {3})});
    const uint32_t ifd1 = b.Ifd({b.Long(513, {0}), b.Long(514, {0})});
    // The trailing 10 and 13 are TIFF type codes: 37380 becomes a signed rational, -1/3, and the
    // GPS pointer has type IFD instead of LONG.
    b.SetIfd0(b.Ifd(
        {
            b.Byte(1, {1, 2, 3, 4, 5}),
            b.Ascii(271, "Vize"),
            b.Short(274, {6}),
            b.Long(256, {4000}),
            b.Rational(282, {{300, 1}}),
            b.SByte(6, {-1, 2}),
            b.Undefined(36864, {'0', '2', '3', '0'}),
            b.SShort(8, {-2, 3, 4}),
            b.SLong(9, {-70000}),
            b.Rational(37380, {{uint32_t(-1), 3}}, 10),
            b.Float(11, {1.5f}),
            b.Double(12, {-2.25}),
            b.Long(330, {raw}),
            b.Long(34665, {exif}),
            b.Long(34853, {gps}, 13),
        },
        ifd1));
    return b.Bytes();
}

// An IFD whose next link holds its own offset, so the chain never ends. The offset is known only
// once the IFD is built, hence the patch afterwards.
std::vector<uint8_t> selfLinked()
{
    TiffBuilder b;
    b.Header();
    const uint32_t ifd0 = b.Ifd({b.Short(274, {1})});
    b.SetIfd0(ifd0);
    b.Patch32(TiffBuilder::NextField(ifd0, 1), ifd0);
    return b.Bytes();
}

// IFD0 reaches the EXIF IFD twice, by tag 34665 and as its next IFD, and that IFD points back at
// IFD0 and at itself. The zeros are placeholders for the patches.
std::vector<uint8_t> nestedLoop(bool bigEndian)
{
    TiffBuilder b(bigEndian);
    b.Header();
    const uint32_t exif = b.Ifd({b.Long(34665, {0}), b.Long(330, {0, 0}), b.Short(1, {1})});
    const uint32_t ifd0 = b.Ifd({b.Long(34665, {exif})}, exif);
    b.SetIfd0(ifd0);
    b.Patch32(TiffBuilder::ValueField(exif, 0), ifd0);
    // Two LONGs need 8 bytes and don't fit an entry's 4-byte value field, so they lie after the
    // IFD's 4-byte next link. They come first there because the other two values fit inside their
    // entries.
    const uint32_t subIfds = TiffBuilder::NextField(exif, 3) + 4;
    b.Patch32(subIfds, exif);
    b.Patch32(subIfds + 4, ifd0);
    return b.Bytes();
}

// Twenty IFDs nested through tag 330, built from the innermost out. Tag 1 holds the depth: 1 in
// IFD0, 20 in the last.
std::vector<uint8_t> deep()
{
    TiffBuilder b;
    b.Header();
    uint32_t inner = b.Ifd({b.Short(1, {20})});
    for (uint16_t level = 19; level >= 1; --level)
        inner = b.Ifd({b.Short(1, {level}), b.Long(330, {inner})});
    b.SetIfd0(inner);
    return b.Bytes();
}

// The middle entry has type 14, which TIFF doesn't define, with valid entries on both sides and an
// IFD1 after it.
std::vector<uint8_t> badEntry()
{
    TiffBuilder b;
    b.Header();
    const uint32_t ifd1 = b.Ifd({b.Short(1, {1})});
    b.SetIfd0(b.Ifd({b.Short(274, {3}), TiffBuilder::Field(300, 14, 1, 0), b.Short(301, {4})}, ifd1));
    return b.Bytes();
}

}  // namespace

int main(int argc, char** argv)
{
    return xpfuzz::SeedMain(argc, argv, [](xpfuzz::SeedFolder& seeds) {
        const std::vector<uint8_t> exifPrefix = {'E', 'x', 'i', 'f', 0, 0};
        for (bool bigEndian : {false, true}) {
            const std::string order = bigEndian ? "mm" : "ii";
            seeds.Write("every_type_" + order, everyType(bigEndian));
            seeds.Write("maker_note_" + order, MakerNoteSample(true, false, bigEndian).b.Bytes());
            seeds.Write("maker_note_plain_" + order, MakerNoteSample(false, false, bigEndian).b.Bytes());
            seeds.Write("maker_note_damaged_" + order, MakerNoteSample(true, true, bigEndian).b.Bytes());
            seeds.Write("exif_block_" + order, MakerNoteSample(true, false, bigEndian, exifPrefix).b.Bytes());
            seeds.Write("private_data_" + order, PrivateDataSample(bigEndian).b.Bytes());
            seeds.Write("nested_loop_" + order, nestedLoop(bigEndian));
        }
        // These three take no byte order, so they are written once, outside the loop.
        seeds.Write("self_linked", selfLinked());
        seeds.Write("deep", deep());
        seeds.Write("bad_entry", badEntry());
    });
}
