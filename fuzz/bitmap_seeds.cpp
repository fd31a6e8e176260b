// Writes the seed corpus of bitmap_fuzz into the folder given as the
// argument: small bitmaps of 24 and 32 bits per pixel, with and without the
// file header, after a 40-byte header with or without colour masks and after
// a larger header, in sizes that leave incomplete blocks to the box
// reductions, with blit parameters in the header fields the decoder skips.

#include <string>
#include <vector>

#include "FuzzSeeds.h"
#include "fixtures/BitmapBuilder.h"

using xpfixtures::DibLayout;
using xpfixtures::MakeDib;
using xpfuzz::Bytes;

namespace {

// Rows of every shade, the fourth byte of each group (alpha) set high.
uint8_t rowByte(int32_t r, int64_t i, uint16_t) { return uint8_t(r * 37 + i * 11 + (i % 4 == 3 ? 128 : 0)); }

// A bitmap with real colour masks and the pattern above.
Bytes dib(DibLayout layout)
{
    layout.masks = {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0};
    layout.rowByte = rowByte;
    return MakeDib(layout);
}

} // namespace

int main(int argc, char** argv)
{
    return xpfuzz::SeedMain(argc, argv, [](xpfuzz::SeedFolder& seeds) {
        // factor, colour b/a, x, y, w, h, sx, sy, sw, sh (signed, scaled in the fuzzer)
        const Bytes inside{0, 40, 200, 8, 8, 12, 8, 0, 0, 6, 4};
        const Bytes edges{1, 0, 255, 0xF0, 0xF4, 60, 60, 0xFC, 4, 30, 20};
        const Bytes shrink{3, 10, 128, 0, 0, 8, 6, 0, 0, 40, 40};

        DibLayout plain;
        plain.headerTail = inside;
        DibLayout file = plain;
        file.fileHeader = true;
        DibLayout rgb;
        rgb.bitCount = 24;
        rgb.width = 5;
        rgb.height = 3;
        rgb.fileHeader = true;
        rgb.headerTail = inside;
        DibLayout masks;
        masks.compression = 3;
        masks.width = 9;
        masks.height = 7;
        masks.headerTail = edges;
        DibLayout large;
        large.headerSize = 124;
        large.width = 17;
        large.height = 18;
        large.fileHeader = true;
        large.headerTail = shrink;
        DibLayout column;
        column.width = 1;
        column.height = 33;
        column.headerTail = edges;

        seeds.Write({
            {"plain-32.dib", dib(plain)}, {"file-32.bmp", dib(file)}, {"file-24.bmp", dib(rgb)},
            {"masks-32.dib", dib(masks)}, {"v5-32.bmp", dib(large)},  {"column-32.dib", dib(column)},
        });
    });
}
