/*
 * Checks how pixmaps lay out, own and give up their pixel blocks, and how the bitmap allocators
 * beneath behave when called directly. Expected strides, sizes and plane offsets are worked out
 * from small dimensions with odd widths, where row padding and chroma rounding show. Bitmap kinds
 * add a header and a drawable section that must keep describing the current block through
 * reallocation, cloning and swapping. A shared helper defines the empty state, which a new,
 * released, swapped-out or refused pixmap has to show in full.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "imaging/XpPixmap.h"

namespace xp_pixmap_test {

namespace {

// Empty means no block, zero size and null for all four plane slots. An allocated pixmap differs
// in the last point: its unused slots return a plane object of zero size. The checks are EXPECTs,
// so one call reports every deviation.
template <class Pixmap>
void ExpectEmpty(const Pixmap& p)
{
    EXPECT_EQ(p.GetData(), nullptr);
    EXPECT_EQ(p.GetSize(), 0u);
    EXPECT_EQ(p.GetWidth(), 0);
    EXPECT_EQ(p.GetHeight(), 0);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(p.GetPlane(i), nullptr);
}

} // namespace

TEST(XpPixmap, NewPixmapIsEmptyAndReleaseIsHarmless)
{
    XpPixmapBgra p;
    ExpectEmpty(p);
    // Releasing with nothing allocated must leave the same empty state, so callers need no check
    // beforehand.
    p.Release();
    ExpectEmpty(p);
    EXPECT_EQ(p.GetBitmapHandle(), nullptr);
    EXPECT_EQ(p.GetBitsPerPixel(0), 0); // no plane yet
}

TEST(XpPixmap, BgrBitmapRowsArePaddedToFourBytes)
{
    XpPixmapBgrBitmap p;
    ASSERT_EQ(p.Allocate(5, 3), XP_OK);
    // 5 pixels x 3 bytes = 15, rounded up to 16; three such rows give the 48 bytes expected below.
    EXPECT_EQ(p.GetPlane(0)->GetStride(), 16);
    EXPECT_EQ(p.GetSize(), 48u);
    EXPECT_EQ(p.GetBitsPerPixel(0), 24);
    EXPECT_EQ(p.GetChannelMask(0), 7u);

    const XpBitmapInfoHeader* info = p.GetBitmapInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->biSize, 40u);
    EXPECT_EQ(info->biWidth, 5);
    // A negative height marks a top-down bitmap, whose first row in memory is the top one. The
    // section below reports the plain height of 3 instead.
    EXPECT_EQ(info->biHeight, -3);
    EXPECT_EQ(info->biSizeImage, 48u);
    EXPECT_EQ(info->biBitCount, 24);
    EXPECT_EQ(info->biPlanes, 1);

    // The drawable section describes the same block.
    XpBitmapHandle section = p.GetBitmapHandle();
    ASSERT_NE(section, nullptr);
    // The section points at the pixmap's own block, so drawing through it and writing through
    // GetData touch the same pixels.
    EXPECT_EQ(section->bits, p.GetData());
    EXPECT_EQ(section->width, 5);
    EXPECT_EQ(section->height, 3);
    EXPECT_EQ(section->stride, 16);
    EXPECT_EQ(section->bitsPerPixel, 24);
}

TEST(XpPixmap, PackedLayoutsOverTheDefaultAllocator)
{
    XpPixmapRgb8 rgb8;
    ASSERT_EQ(rgb8.Allocate(5, 3), XP_OK);
    // No padding in this layout: 5 x 3 = 15 bytes per row, where the BGR bitmap of the same size
    // uses 16.
    EXPECT_EQ(rgb8.GetPlane(0)->GetStride(), 15);
    EXPECT_EQ(rgb8.GetSize(), 45u);
    // Without a bitmap allocator there is neither section nor header, and both getters return
    // null.
    EXPECT_EQ(rgb8.GetBitmapHandle(), nullptr);
    EXPECT_EQ(rgb8.GetBitmapInfo(), nullptr);

    XpPixmapRgb16 rgb16;
    ASSERT_EQ(rgb16.Allocate(5, 3), XP_OK);
    // Three 16-bit samples make 6 bytes per pixel, so 5 pixels take 30 bytes.
    EXPECT_EQ(rgb16.GetPlane(0)->GetStride(), 30);
    EXPECT_EQ(rgb16.GetSize(), 90u);
    EXPECT_EQ(rgb16.GetBitsPerSample(0), 16);
    EXPECT_EQ(rgb16.GetBitsPerPixel(0), 48);

    XpPixmapBgra bgra;
    ASSERT_EQ(bgra.Allocate(7, 2), XP_OK);
    EXPECT_EQ(bgra.GetSize(), 56u);
    // Consecutive rows lie exactly one stride apart: 7 x 4 = 28 bytes.
    EXPECT_EQ(bgra.GetPlane(0)->GetRow(1) - bgra.GetPlane(0)->GetRow(0), 28);
    // The heap kind has a header but no section.
    EXPECT_EQ(bgra.GetBitmapHandle(), nullptr);
    ASSERT_NE(bgra.GetBitmapInfo(), nullptr);
    EXPECT_EQ(bgra.GetBitmapInfo()->biSizeImage, 56u);
    EXPECT_EQ(bgra.GetBitmapInfo()->biHeight, -2);
}

TEST(XpPixmap, PlanarYCbCrKeepsThreePlanesInOneBlock)
{
    XpPixmapYCbCrPlanar p;
    ASSERT_EQ(p.Allocate(5, 3), XP_OK);
    EXPECT_EQ(p.GetPlaneCount(), 3);
    // 15 bytes of luma plus two chroma planes of 2 x 1: 15 + 2 + 2 = 19. Chroma dimensions round
    // down, 5 to 2 and 3 to 1.
    EXPECT_EQ(p.GetSize(), 19u);

    const XpPlaneBase* y = p.GetPlane(0);
    const XpPlaneBase* cb = p.GetPlane(1);
    const XpPlaneBase* cr = p.GetPlane(2);
    const XpPlaneBase* unused = p.GetPlane(3);
    EXPECT_EQ(y->GetWidth(), 5);
    EXPECT_EQ(y->GetHeight(), 3);
    EXPECT_EQ(y->GetStride(), 5);
    // Y, Cb and Cr have one mask bit apiece: 16, 32 and 64.
    EXPECT_EQ(y->GetChannelMask(), 16u);
    EXPECT_EQ(cb->GetWidth(), 2);
    EXPECT_EQ(cb->GetHeight(), 1);
    EXPECT_EQ(cb->GetStride(), 2);
    EXPECT_EQ(cb->GetChannelMask(), 32u);
    EXPECT_EQ(cr->GetChannelMask(), 64u);
    EXPECT_EQ(y->GetData(), p.GetData());
    // The planes follow one another without gaps: Cb starts after the 15 luma bytes and Cr two
    // bytes later, at 17.
    EXPECT_EQ(cb->GetData() - p.GetData(), 15);
    EXPECT_EQ(cr->GetData() - p.GetData(), 17);
    // The fourth slot exists once the pixmap is allocated, but describes nothing.
    EXPECT_EQ(unused->GetWidth(), 0);
    EXPECT_EQ(unused->GetHeight(), 0);
    EXPECT_EQ(unused->GetChannelMask(), 0u);
}

TEST(XpPixmap, PlaneCountIsOneForEveryOtherLayout)
{
    EXPECT_EQ(XpPixmapBgra().GetPlaneCount(), 1);
    EXPECT_EQ(XpPixmapBgraBitmap().GetPlaneCount(), 1);
    EXPECT_EQ(XpPixmapBgrBitmap().GetPlaneCount(), 1);
    EXPECT_EQ(XpPixmapRgb8().GetPlaneCount(), 1);
    EXPECT_EQ(XpPixmapRgb16().GetPlaneCount(), 1);
    EXPECT_EQ(XpPixmapYCbCr().GetPlaneCount(), 1);
    XpPixmapBgra p;
    ASSERT_EQ(p.Allocate(3, 3), XP_OK);
    // A slot beyond the plane count gives an empty plane, while an index outside 0 to 3 gives
    // null. Callers that walk the slots must therefore test the size or mask, not just the
    // pointer.
    EXPECT_EQ(p.GetPlane(1)->GetWidth(), 0);
    EXPECT_EQ(p.GetPlane(1)->GetChannelMask(), 0u);
    EXPECT_EQ(p.GetPlane(4), nullptr);
    EXPECT_EQ(p.GetPlane(-1), nullptr);
}

TEST(XpPixmap, ReallocationReplacesTheBlockAndCloneIsIndependent)
{
    XpPixmapBgraBitmap p;
    ASSERT_EQ(p.Allocate(4, 4), XP_OK);
    // Allocating again without a Release is allowed. Size, header and section must all describe
    // the new block of 6 x 2 x 4 = 48 bytes.
    ASSERT_EQ(p.Allocate(6, 2), XP_OK);
    EXPECT_EQ(p.GetWidth(), 6);
    EXPECT_EQ(p.GetHeight(), 2);
    EXPECT_EQ(p.GetSize(), 48u);
    EXPECT_EQ(p.GetBitmapInfo()->biWidth, 6);
    ASSERT_NE(p.GetBitmapHandle(), nullptr);
    EXPECT_EQ(p.GetBitmapHandle()->bits, p.GetData());
    // Bytes 0 to 47 are all different, so a misplaced byte would show in the memcmp below.
    for (size_t i = 0; i < p.GetSize(); ++i)
        p.GetData()[i] = static_cast<uint8_t>(i);

    std::unique_ptr<XpPixmapBgraBitmap> copy(p.Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->GetData(), p.GetData());
    EXPECT_EQ(copy->GetWidth(), 6);
    EXPECT_EQ(copy->GetHeight(), 2);
    ASSERT_EQ(copy->GetSize(), p.GetSize());
    EXPECT_EQ(std::memcmp(copy->GetData(), p.GetData(), p.GetSize()), 0);
    // Writing to the copy must not reach the original, whose first byte stays 0.
    copy->GetData()[0] = 200;
    EXPECT_EQ(p.GetData()[0], 0);
    // The clone gets a section of its own over its own block, not a share in the original's.
    EXPECT_EQ(copy->GetBitmapHandle()->bits, copy->GetData());

    // Through the base, too; an empty pixmap clones empty.
    std::unique_ptr<XpPixmapBase> empty(XpPixmapRgb8().Clone());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetData(), nullptr);
}

TEST(XpPixmap, SwapExchangesBlocksAndSections)
{
    XpPixmapBgraBitmap a, b;
    ASSERT_EQ(a.Allocate(2, 2), XP_OK);
    uint8_t* block = a.GetData();
    // Swapping with an empty pixmap moves the block across without copying pixels: the address
    // stays the same, and plane pointer and section follow it to the new owner.
    a.Swap(b);
    ExpectEmpty(a);
    EXPECT_EQ(a.GetBitmapHandle(), nullptr);
    EXPECT_EQ(b.GetData(), block);
    EXPECT_EQ(b.GetPlane(0)->GetData(), block);
    ASSERT_NE(b.GetBitmapHandle(), nullptr);
    EXPECT_EQ(b.GetBitmapHandle()->bits, block);
}

// Sizes are computed in 64 bits: dimensions whose byte count would wrap in
// 32 bits are refused instead of giving a small block.
TEST(XpPixmap, AbsurdSizesAreRefused)
{
    // The size remarks apply to four-byte pixels; the same dimensions must also be refused for the
    // three-byte bitmap.
    struct Case {
        int32_t width, height;
    } cases[] = {
        {65536, 65536},        // 16 GiB of BGRA; 0 in 32 bits
        {0x40000000, 4},       // stride 4 GiB
        {0x7FFFFFFF, 1},       // stride beyond 32 bits
        {-1, 10},
        {10, -1},
    };
    for (const Case& c : cases) {
        XpPixmapBgra bgra;
        EXPECT_EQ(bgra.Allocate(c.width, c.height), XP_E_INVALID_ARG) << c.width << " x " << c.height;
        // A refusal must leave nothing half set up: no block, no size and no planes.
        ExpectEmpty(bgra);
        XpPixmapBgrBitmap bgr;
        EXPECT_EQ(bgr.Allocate(c.width, c.height), XP_E_INVALID_ARG) << c.width << " x " << c.height;
        ExpectEmpty(bgr);
    }
    XpPixmapYCbCrPlanar planar;
    // The luma plane alone takes 2^32 bytes, which would be 0 in 32 bits.
    EXPECT_EQ(planar.Allocate(65536, 65536), XP_E_INVALID_ARG);
    EXPECT_EQ(planar.Allocate(-4, 4), XP_E_INVALID_ARG);
    // A failed allocation empties a pixmap that held pixels.
    XpPixmapRgb16 p;
    ASSERT_EQ(p.Allocate(2, 2), XP_OK);
    // The old 2 x 2 pixels are not kept as a fallback, so a caller must not go on using them after
    // an error.
    EXPECT_EQ(p.Allocate(0x40000000, 0x40000000), XP_E_INVALID_ARG);
    ExpectEmpty(p);
}

TEST(XpBitmapAllocator, AllocatesByGeometryOnly)
{
    XpBitmapAllocator32 a;
    // The uint64_t picks the overload that takes a byte count. A bitmap needs width and height, so
    // that form yields null, and the header exists but reports no image bytes.
    EXPECT_EQ(a.Allocate(uint64_t{100}), nullptr);
    EXPECT_EQ(a.GetBitmapHandle(), nullptr);
    EXPECT_EQ(a.GetBitmapInfo()->biSizeImage, 0u);

    void* block = a.Allocate(7, 2, 0);
    ASSERT_NE(block, nullptr);
    // 7 x 4 = 28 bytes per row, two rows, 56 in all. Rows of four-byte pixels need no padding.
    EXPECT_EQ(a.GetBitmapInfo()->biSizeImage, 56u);
    EXPECT_EQ(a.GetBitmapHandle()->stride, 28);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % XP_PIXEL_BLOCK_ALIGNMENT, 0u);

    // A bottom-up height still gives a top-down header.
    ASSERT_NE(a.Allocate(3, 5, 0), nullptr);
    EXPECT_EQ(a.GetBitmapInfo()->biHeight, -5);
    ASSERT_NE(a.Allocate(3, -5, 0), nullptr);
    EXPECT_EQ(a.GetBitmapInfo()->biHeight, -5);

    // 2^30 x 4 pixels is 2^34 bytes: 0 in 32 bits. Refused.
    EXPECT_EQ(a.Allocate(0x40000000, 4, 0), nullptr);
    // The handle is null even though earlier calls succeeded, so a refused request leaves no old
    // section behind.
    EXPECT_EQ(a.GetBitmapHandle(), nullptr);
    // The sign is accepted for the height, where it gives the direction, but not for the width.
    EXPECT_EQ(a.Allocate(-1, 4, 0), nullptr);

    XpBitmapAllocator24NoHandle heap;
    ASSERT_NE(heap.Allocate(5, 3, 0), nullptr);
    EXPECT_EQ(heap.GetBitmapHandle(), nullptr);
    EXPECT_EQ(heap.GetBitmapInfo()->biSizeImage, 48u);
    // The flag is set between two allocations, and the block allocated after it comes with a
    // section. The identical request before it gave a header and no handle.
    heap.SetHandleFlag(1);
    ASSERT_NE(heap.Allocate(5, 3, 0), nullptr);
    EXPECT_NE(heap.GetBitmapHandle(), nullptr);
    // Release takes the section away as well, so a handle fetched earlier must not be used after
    // it.
    heap.Release();
    EXPECT_EQ(heap.GetBitmapHandle(), nullptr);
}

} // namespace xp_pixmap_test
