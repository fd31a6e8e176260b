// Writes the seed corpus of jpeg_read_fuzz into the folder given as the
// argument: small JPEG files of the shapes the reader meets (colour, grey,
// progressive, EXIF with orientation, colour space and thumbnail, ICC
// chunks in and out of order, the system's own output with a large
// preview) and a few broken ones.

#include <string>
#include <vector>

#include "FuzzSeeds.h"
#include "base/XpMemoryFile.h"
#include "fixtures/JpegMaker.h"
#include "fixtures/TiffBuilder.h"
#include "fixtures/TiffSamples.h"
#include "imaging/XpImageIoJpeg.h"
#include "imaging/XpTiffTagManager.h"

using namespace xpfixtures;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes image(int width, int height, std::vector<JpegSegment> segments = {}, bool gray = false,
            bool progressive = false)
{
    JpegRecipe recipe;
    recipe.width = width;
    recipe.height = height;
    recipe.gray = gray;
    recipe.progressive = progressive;
    recipe.quality = 75;
    recipe.segments = std::move(segments);
    return MakeJpeg(recipe);
}

// IFD0 (orientation) → EXIF (colour space); IFD1 → the thumbnail after the
// structure.
Bytes exif(uint16_t orientation, uint16_t colorSpace, const Bytes& thumbnail)
{
    TiffBuilder b(false, {'E', 'x', 'i', 'f', 0, 0});
    b.Header();
    const uint32_t exifIfd = b.Ifd({b.Short(40961, {colorSpace})});
    const uint32_t ifd1 = b.Ifd({b.Short(259, {6}), b.Long(513, {0}), b.Long(514, {uint32_t(thumbnail.size())})});
    b.SetIfd0(b.Ifd({b.Short(274, {orientation}), b.Long(34665, {exifIfd})}, ifd1));
    b.Patch32(TiffBuilder::ValueField(ifd1, 1), b.Put(thumbnail));
    return b.Bytes();
}

// The writer's own output: EXIF rebuilt from a camera's tags, thumbnail,
// ICC chunks and the large preview.
Bytes written()
{
    MakerNoteSample sample(true);
    XpMemoryFile tiff(sample.b.Bytes().data(), sample.b.Bytes().size(), false);
    XpSharedPtr<XpTiffTagManager> tags(new XpTiffTagManager);
    if (!tags->Load(tiff, XP_TIFF_READ_MAKER_NOTE_IF_HEADER))
        return {};
    XpPixmapRgb8 pixmap;
    if (pixmap.Allocate(96, 64) != XP_OK)
        return {};
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 96; ++x)
            pixmap.GetPixelRow(y)[x] = {{}, uint8_t(x * 2), uint8_t(y * 4), 90};
    Bytes profile(70000, 0x42);
    XpMemoryFile icc(profile.data(), profile.size(), false);
    XpMemoryFile out;
    out.Open(XP_FILE_READ_WRITE, 0);
    XpImageIoJpeg writer(false, 60, XpString::FromUtf8("seeds"));
    if (writer.WriteImage(pixmap, tags, out, nullptr, {}, 1, &icc, false) != XP_OK)
        return {};
    const auto* data = static_cast<const uint8_t*>(out.GetBuffer());
    return Bytes(data, data + out.GetSize());
}

} // namespace

int main(int argc, char** argv)
{
    return xpfuzz::SeedMain(argc, argv, [](xpfuzz::SeedFolder& seeds) {
        const Bytes thumbnail = image(32, 24);
        const Bytes plain = image(48, 32);
        Bytes truncated(plain.begin(), plain.begin() + ptrdiff_t(plain.size() * 3 / 4));

        seeds.Write({
            {"plain.jpg", plain},
            {"grey-progressive.jpg", image(40, 24, {}, true, true)},
            {"exif-thumbnail.jpg", image(64, 48, {{0xE1, exif(6, 0xFFFF, thumbnail)}})},
            {"exif-mirrored.jpg", image(30, 20, {{0xE1, exif(5, 1, thumbnail)}})},
            {"icc-swapped.jpg", image(16, 16, {{0xE2, IccChunk(2, 2, Bytes(40, 2))}, {0xE2, IccChunk(1, 2, Bytes(60, 1))}})},
            {"app-segments.jpg", InsertSegment(image(16, 8), 0xE0, {'J', 'F', 'I', 'F', 0, 1, 2, 0, 0, 1, 0, 1, 0, 0})},
            {"written.jpg", written()},
            {"truncated.jpg", truncated},
            {"frame-beyond-its-data.jpg", WithFrameSize(plain, 16000, 16000)},
            {"thumbnail-beyond-its-data.jpg",
             image(64, 48, {{0xE1, exif(1, 1, WithFrameSize(thumbnail, 12000, 9000))}})},
            {"zero-length.jpg", {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x00, 0xFF, 0xD9}},
        });
    });
}
