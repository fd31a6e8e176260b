// Writes the seed corpus of tiff_raw_read_fuzz into the folder given as the
// argument: TIFF files of every readable kind (written by the TIFF writer
// and built by hand, with a thumbnail), and the three RAW containers with
// small JPEG previews and thumbnails, from the hand-made builder and from the
// RAW fixture writer (with private data, and a few damaged variants). A RAW
// seed's length is padded so that the fuzzer reads it under its own
// extension (length mod 3: 0 .QMT, 1 .QM2, 2 .VZK).

#include <string>
#include <vector>

#include "FuzzSeeds.h"
#include "base/XpMemoryFile.h"
#include "fixtures/RawFixtures.h"
#include "fixtures/TiffBuilder.h"
#include "fixtures/raw/HostileRawFiles.h"
#include "imaging/XpImageIoJpeg.h"
#include "imaging/XpImageIoTiff.h"

using namespace xpfixtures;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const XpMemoryFile& file)
{
    const auto* data = static_cast<const uint8_t*>(file.GetBuffer());
    return Bytes(data, data + file.GetSize());
}

Bytes jpeg(int32_t w, int32_t h)
{
    XpPixmapBgra pixmap;
    pixmap.Allocate(w, h);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            auto& p = pixmap.GetPixelRow(y)[x];
            p.red = uint8_t(x * 16);
            p.green = uint8_t(y * 16);
            p.blue = 128;
            p.alpha = 255;
        }
    }
    XpMemoryFile out;
    xpEncodeJpeg(pixmap, out, 50);
    return bytesOf(out);
}

// A TIFF as the writer makes it.
Bytes written(int32_t bits, bool adobeRgb)
{
    XpImageIoTiff writer(adobeRgb, bits, u"seeds");
    XpMemoryFile out;
    if (bits == 16) {
        XpPixmapRgb16 pixmap;
        pixmap.Allocate(6, 5);
        writer.WriteImage(pixmap, {}, out, nullptr, XpRect(), 3, nullptr);
    } else {
        XpPixmapRgb8 pixmap;
        pixmap.Allocate(6, 5);
        writer.WriteImage(pixmap, {}, out, nullptr, XpRect(), 1, nullptr);
    }
    return bytesOf(out);
}

// A small TIFF built by hand: one strip per row, the strips behind IFD0,
// IFD1 pointing at a thumbnail TIFF when one is given.
Bytes handmade(bool bigEndian, uint16_t samples, uint16_t bits, uint16_t photometric, const Bytes& thumbnail = {})
{
    const uint32_t width = 3;
    const uint32_t height = 2;
    const uint32_t rowBytes = width * samples * bits / 8;
    TiffBuilder b(bigEndian);
    b.Header();
    uint32_t ifd1 = 0;
    if (!thumbnail.empty()) {
        const uint32_t at = b.Put(thumbnail);
        b.Align2();
        ifd1 = b.Ifd({b.Long(513, {at}), b.Long(514, {uint32_t(thumbnail.size())})});
    }
    const uint32_t exif = b.Ifd({b.Short(40961, {0xFFFF})});
    const auto entries = [&](uint32_t data) {
        return std::vector<TiffEntry>{b.Long(256, {width}),
                                      b.Long(257, {height}),
                                      b.Short(258, std::vector<uint16_t>(samples, bits)),
                                      b.Short(259, {1}),
                                      b.Short(262, {photometric}),
                                      b.Long(273, {data, data + rowBytes}),
                                      b.Short(274, {6}),
                                      b.Short(277, {samples}),
                                      b.Long(278, {1}),
                                      b.Long(279, {rowBytes, rowBytes}),
                                      b.Long(34665, {exif})};
    };
    // The IFD's size does not depend on the offsets in it.
    TiffBuilder probe = b;
    probe.Ifd(entries(0));
    b.SetIfd0(b.Ifd(entries(probe.Here()), ifd1));
    for (uint32_t i = 0; i < height * rowBytes; ++i)
        b.Bytes().push_back(uint8_t(i * 37));
    return b.Bytes();
}

Bytes padded(Bytes bytes, RawFormat format)
{
    const size_t wanted = format == RawFormat::Qmt ? 0 : format == RawFormat::Qm2 ? 1 : 2;
    while (bytes.size() % 3 != wanted)
        bytes.push_back(0);
    return bytes;
}

Bytes raw(const RawTagLayout& layout)
{
    return padded(BuildRawFile(layout), layout.format);
}

// Small files of the fixture writer, whole and damaged.
void writerSeeds(xpfuzz::SeedFolder& seeds)
{
    for (RawFormat format : {RawFormat::Qmt, RawFormat::Qm2, RawFormat::Vzk}) {
        RawFileOptions o;
        o.format = format;
        o.modelCode = format == RawFormat::Qmt ? 1 : format == RawFormat::Qm2 ? 256 : 258;
        o.width = 64;
        o.height = 48;
        o.previewWidth = 32;
        o.previewHeight = 24;
        o.thumbnailWidth = 16;
        o.thumbnailHeight = 12;
        o.rating = 3;
        const std::string name = std::string("fixture") + RawExtension(format);
        seeds.Write(name, padded(WriteRawFile(o).bytes, format));
        for (Hostile kind : {Hostile::IfdLoop, Hostile::TruncatedInIfd0, Hostile::AsciiCountHuge}) {
            for (const HostileCase& c : HostileCases(format))
                if (c.kind == kind)
                    seeds.Write(name + "-" + c.name, padded(MakeHostileRawFile(kind, o).bytes, format));
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    return xpfuzz::SeedMain(argc, argv, [](xpfuzz::SeedFolder& seeds) {
        seeds.Write("tiff-written-8", written(8, false));
        seeds.Write("tiff-written-16-adobe", written(16, true));
        seeds.Write("tiff-rgb8", handmade(false, 3, 8, 2));
        seeds.Write("tiff-rgb16-mm", handmade(true, 3, 16, 2));
        seeds.Write("tiff-gray8-inverted", handmade(false, 1, 8, 0));
        seeds.Write("tiff-cmyk16", handmade(false, 4, 16, 5));
        seeds.Write("tiff-with-thumbnail", handmade(false, 3, 8, 2, handmade(false, 1, 16, 1)));

        const Bytes preview = jpeg(48, 32);
        const Bytes thumbnail = jpeg(16, 12);
        RawTagLayout qmt;
        qmt.format = RawFormat::Qmt;
        qmt.model = "QRX-T6";
        qmt.width = 24;
        qmt.height = 16;
        qmt.preview = preview;
        qmt.thumbnail = thumbnail;
        qmt.thumbnailOrientation = 6;
        seeds.Write("raw-qmt", raw(qmt));

        RawTagLayout qm2;
        qm2.format = RawFormat::Qm2;
        qm2.model = "QRX-X1";
        qm2.rawWidth = 24;
        qm2.rawHeight = 16;
        qm2.modelCode = 256;
        qm2.fullWidth = 24;
        qm2.fullHeight = 16;
        qm2.rating = 2;
        qm2.currentVersion = 1;
        qm2.colorSpace = 0xFFFF;
        qm2.preview = preview;
        qm2.thumbnail = thumbnail;
        seeds.Write("raw-qm2", raw(qm2));

        RawTagLayout vzk = qm2;
        vzk.format = RawFormat::Vzk;
        vzk.bigEndian = true;
        vzk.software = "VAVO-R420";
        vzk.orientation = 8;
        seeds.Write("raw-vzk-mm", raw(vzk));
        vzk.software = "VAVO-R420 v1.02";
        vzk.bigEndian = false;
        vzk.preview.clear();
        seeds.Write("raw-vzk-converted", raw(vzk));

        writerSeeds(seeds);
    });
}
