// Writes the seed corpus of contents_tags_fuzz into the folder given as the
// argument: tag structures holding every shooting value the browser shows
// (in each number type a camera writes, in both byte orders), the same with
// reals that are not finite and integers out of range, as a TIFF file and as
// a JPEG file's EXIF block, and small files of the maker's three RAW
// formats.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "FuzzSeeds.h"
#include "RawSeedOptions.h"
#include "fixtures/JpegMaker.h"
#include "fixtures/TiffBuilder.h"
#include "fixtures/raw/RawFileWriter.h"

using namespace xpfixtures;

namespace {

using Bytes = std::vector<uint8_t>;

// One value picks the number types and magnitudes for a whole tag structure: shootingTags passes
// it on to blockEntries and makerEntries, so a seed is ordinary or extreme throughout. A new
// enumerator needs a case in those three switches and a name in nameOf.
enum class Values { Usual, Reals, NotFinite, Huge };

// The ten values of the shooting block and the maker's values 0xB021 to
// 0xB029 (0xB027 a text).
std::vector<TiffEntry> blockEntries(const TiffBuilder& b, Values values)
{
    const uint16_t tags[] = {37383, 37384, 41987, 41990, 41992, 41993, 41994};
    std::vector<TiffEntry> entries;
    for (const uint16_t tag : tags) {
        switch (values) {
        // The remainder gives small whole numbers that differ between neighbouring tags: 37383
        // gives 3, 37384 gives 4 and 41990 gives 0.
        case Values::Usual: entries.push_back(b.Short(tag, {uint16_t(tag % 5)})); break;
        case Values::Reals: entries.push_back(b.Float(tag, {float(tag % 5) + 0.5f})); break;
        case Values::NotFinite:
            // Odd tags get a NaN as a 4-byte float, even ones minus infinity as an 8-byte double,
            // so one seed holds both widths: 37383 is NaN, 37384 is minus infinity.
            entries.push_back(tag % 2 ? b.Float(tag, {std::numeric_limits<float>::quiet_NaN()})
                                      : b.Double(tag, {-std::numeric_limits<double>::infinity()}));
            break;
        // Finite, but far outside every integer type, where a plain C++ conversion to an integer
        // is undefined. The sign alternates with the tag's parity, so both ends of the range are
        // covered.
        case Values::Huge: entries.push_back(b.Double(tag, {tag % 2 ? 1e300 : -1e300})); break;
        }
    }
    return entries;
}

std::vector<TiffEntry> makerEntries(const TiffBuilder& b, Values values)
{
    std::vector<TiffEntry> entries;
    for (const uint16_t tag : {uint16_t(0xB021), uint16_t(0xB025), uint16_t(0xB026), uint16_t(0xB029)}) {
        switch (values) {
        case Values::Usual: entries.push_back(b.Long(tag, {uint32_t(tag & 0xF)})); break;
        // Thirds give fractions as well as whole results: 0xB021 becomes 1/3 and 0xB026 becomes
        // 6/3, which is 2.
        case Values::Reals: entries.push_back(b.Rational(tag, {{uint32_t(tag & 0xF), 3}})); break;
        case Values::NotFinite: entries.push_back(b.Double(tag, {std::nan("")})); break;
        // The largest unsigned 32-bit number, which turns into -1 if it is narrowed to a signed
        // one.
        case Values::Huge: entries.push_back(b.Long(tag, {0xFFFFFFFFu})); break;
        }
    }
    // Added for every kind of values, as the one maker entry that is text and not a number.
    entries.push_back(b.Ascii(0xB027, "maker text"));
    return entries;
}

// IFD0 (camera, date, size) → EXIF IFD with every shooting value and the
// maker note; GPS IFD.
Bytes shootingTags(bool bigEndian, Values values, std::vector<uint8_t> prefix = {})
{
    // Structures are built from the inside out, because an entry that points to another block
    // needs that block's offset: maker note first, then the EXIF and GPS IFDs, and IFD0 last.
    TiffBuilder b(bigEndian, std::move(prefix));
    b.Header();
    uint32_t makerSize = 0;
    // This call also fills makerSize, so it has to run before the list below, where field 37500
    // takes both the size and the offset.
    const uint32_t makerNote = b.MakerNote(makerEntries(b, values), 0, &makerSize);
    std::vector<TiffEntry> exif = {
        b.Undefined(0x9000, {'0', '2', '3', '0'}),
        b.Ascii(36867, values == Values::Huge ? "9999:99:99 99:99:99" : "2026:12:13 10:20:30"),
        b.Short(40961, {values == Values::Huge ? uint16_t(0xFFFF) : uint16_t(1)}),
        b.Short(34850, {3}),
        TiffBuilder::Field(37500, 7, makerSize, makerNote),
    };
    switch (values) {
    case Values::Usual:
        exif.push_back(b.Rational(33434, {{1, 250}}));
        exif.push_back(b.Rational(33437, {{56, 10}}));
        exif.push_back(b.Short(34855, {400}));
        // Type 10 is TIFF's signed rational. The builder takes unsigned numbers, so -2 is passed
        // as 0xFFFFFFFE and reads back as -2/3.
        exif.push_back(b.Rational(37380, {{uint32_t(-2), 3}}, 10));
        // An aperture in APEX units, not an f-number: 2 to the power 2.97/2 is about f/2.8.
        exif.push_back(b.Rational(37381, {{297, 100}}));
        exif.push_back(b.Short(37385, {0x19}));
        exif.push_back(b.Rational(37386, {{50, 1}}));
        break;
    case Values::Reals:
        exif.push_back(b.Rational(33434, {{10, 1}}));
        exif.push_back(b.Float(33437, {2.8f}));
        exif.push_back(b.Double(34855, {1600.0}));
        exif.push_back(b.Double(37380, {-0.7}));
        exif.push_back(b.Float(37381, {4.0f}));
        exif.push_back(b.Float(37385, {16.0f}));
        exif.push_back(b.Double(37386, {18.5}));
        break;
    case Values::NotFinite:
        // A zero denominator is how a rational, which has no NaN or infinity of its own, leads to
        // a value that is not finite once divided.
        exif.push_back(b.Rational(33434, {{1, 0}}));
        exif.push_back(b.Double(33437, {std::nan("")}));
        exif.push_back(b.Double(34855, {std::numeric_limits<double>::infinity()}));
        exif.push_back(b.Float(37380, {std::numeric_limits<float>::quiet_NaN()}));
        exif.push_back(b.Double(37381, {-std::numeric_limits<double>::infinity()}));
        exif.push_back(b.Float(37385, {std::numeric_limits<float>::infinity()}));
        exif.push_back(b.Double(37386, {std::nan("")}));
        break;
    case Values::Huge:
        exif.push_back(b.Rational(33434, {{0xFFFFFFFFu, 1}}));
        exif.push_back(b.Double(33437, {1e308}));
        exif.push_back(b.Double(34855, {-1e300}));
        exif.push_back(b.Double(37380, {1e300}));
        exif.push_back(b.Double(37381, {-1e308}));
        exif.push_back(b.Long(37385, {0xFFFFFFFFu}));
        exif.push_back(b.Double(37386, {1e308}));
        break;
    }
    for (const TiffEntry& entry : blockEntries(b, values))
        exif.push_back(entry);
    const uint32_t exifIfd = b.Ifd(exif);
    // GPS tags are numbered from their own small range, so 1 to 4 mean something only inside this
    // IFD. Degrees, minutes and seconds are separate rationals: 35, 3950/100 = 39.5 and 0 give
    // about 35.658 degrees north.
    const uint32_t gps = b.Ifd({b.Ascii(1, "N"), b.Rational(2, {{35, 1}, {3950, 100}, {0, 1}}), b.Ascii(3, "E"),
                                b.Rational(4, {{139, 1}, {45, 1}, {30, 1}})});
    // IFD0 comes last because it holds the offsets of the two IFDs above. It has no strip entries,
    // so the size it states has no pixels behind it; for Huge the width is 4294967295 beside a
    // normal height of 3000.
    b.SetIfd0(b.Ifd({
        b.Long(256, {values == Values::Huge ? 0xFFFFFFFFu : 4000u}),
        b.Long(257, {3000}),
        b.Ascii(271, "Vize"),
        b.Ascii(272, "VK-10"),
        b.Short(274, {6}),
        b.Ascii(306, "2026:12:13 10:20:30"),
        b.Long(34665, {exifIfd}),
        b.Long(34853, {gps}),
    }));
    return b.Bytes();
}

// Puts the block into an APP1 segment (marker 0xE1) of a tiny picture. The bytes must already
// begin with the Exif identifier, since none is added here.
Bytes jpegWithExif(const Bytes& exif)
{
    JpegRecipe recipe;
    recipe.width = 16;
    recipe.height = 8;
    recipe.quality = 50;
    recipe.segments = {JpegSegment{0xE1, exif}};
    return MakeJpeg(recipe);
}

// The names must stay distinct, because together with the byte order they form the seed file
// names. The final return is reached only by a value outside the enumeration.
const char* nameOf(Values values)
{
    switch (values) {
    case Values::Usual: return "usual";
    case Values::Reals: return "reals";
    case Values::NotFinite: return "not_finite";
    case Values::Huge: return "huge";
    }
    return "";
}

} // namespace

// Writes 19 seeds: four kinds of values in two byte orders, each as TIFF and as JPEG, and three
// RAW files. The names need no extension, as the fuzz target reads each input under every
// extension it has linked.
int main(int argc, char** argv)
{
    return xpfuzz::SeedMain(argc, argv, [](xpfuzz::SeedFolder& seeds) {
        // The six bytes that mark an APP1 segment as EXIF, ahead of the TIFF header. The plain
        // TIFF seeds go without them, because a TIFF file starts with its header.
        const std::vector<uint8_t> exifPrefix = {'E', 'x', 'i', 'f', 0, 0};
        for (const bool bigEndian : {false, true}) {
            // Named after the byte order marks of a TIFF header: II for little-endian, MM for
            // big-endian.
            const std::string order = bigEndian ? "mm" : "ii";
            for (const Values values : {Values::Usual, Values::Reals, Values::NotFinite, Values::Huge}) {
                const std::string name = std::string(nameOf(values)) + "_" + order;
                seeds.Write("tiff_" + name, shootingTags(bigEndian, values));
                seeds.Write("jpeg_" + name, jpegWithExif(shootingTags(bigEndian, values, exifPrefix)));
            }
        }
        // Matched by index with formatNames, so a new format needs an entry in both arrays and a
        // higher loop bound.
        const RawFormat formats[] = {RawFormat::Qmt, RawFormat::Qm2, RawFormat::Vzk};
        const char* formatNames[] = {"qmt", "qm2", "vzk"};
        for (int i = 0; i < 3; ++i)
            seeds.Write(std::string("raw_") + formatNames[i],
                        WriteRawFile(xpfuzz::SmallRawOptions(formats[i], false, 1)).bytes);
    });
}
