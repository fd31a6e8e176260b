// Decodes arbitrary bytes as bitmap data (with or without the file header)
// and uses what decodes the way the drawing code does: a box reduction and
// alpha blits (one to one, nearest neighbour, bilinear) onto a small pixmap.
//
// The parameters of the reduction and the blits come from the fields of the
// info header the decoder does not read (image size, resolutions, colour
// counts), so that the fuzzer varies them along with the pixels. Positions
// and sizes stay small: the pixmaps are at most as large as the input.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/XpThread.h"
#include "imaging/XpBitmap.h"

namespace {

constexpr int32_t kDestinationSize = 24;

int32_t signedByte(uint8_t value) { return int32_t(int8_t(value)); }

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    xpInitProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<XpPixmapBase> pixmap(xpDecodeDib(data, size));
    if (!pixmap)
        return 0;
    // A decoded bitmap has a whole info header: 20 of its bytes the decoder
    // leaves alone.
    const uint8_t* p = data + (data[0] == 'B' && data[1] == 'M' ? 14 : 0) + 20;

    XpPixmapBgra reduced;
    xpBoxReduce(*pixmap, reduced, 2 << (p[0] & 3));

    XpPixmapBgra destination;
    if (destination.Allocate(kDestinationSize, kDestinationSize) != XP_OK)
        return 0;
    for (int32_t y = 0; y < kDestinationSize; ++y)
        for (int32_t x = 0; x < kDestinationSize; ++x)
            destination.GetPixelRow(y)[x] = XpPixelBGRA<uint8_t>{{}, uint8_t(x * 8), uint8_t(y * 8), p[1], p[2]};

    const int32_t x = signedByte(p[3]) / 4, y = signedByte(p[4]) / 4;
    const int32_t w = signedByte(p[5]) / 2, h = signedByte(p[6]) / 2;
    const int32_t sx = signedByte(p[7]) / 4, sy = signedByte(p[8]) / 4;
    const int32_t sw = signedByte(p[9]) / 2, sh = signedByte(p[10]) / 2;
    xpAlphaBlit(destination, x, y, w, h, *pixmap, sx, sy);
    xpAlphaBlitNearest(destination, x, y, w, h, *pixmap, sx, sy, sw, sh);
    xpAlphaBlitBilinear(destination, x, y, w, h, *pixmap, sx, sy, sw, sh);
    if (reduced.GetData()) {
        xpAlphaBlit(destination, x, y, w, h, reduced, sx, sy);
        xpAlphaBlitBilinear(destination, y, x, h, w, reduced, sy, sx, sw, sh);
    }
    return 0;
}
