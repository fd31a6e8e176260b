#pragma once
// Pixel types and the compile-time description of a plane.
//
// A pixel is a plain structure of samples of one type, stored in the order
// of its members. Each type knows its channel mask: the set of channels a
// plane of such pixels carries (1 red, 2 green, 4 blue, 8 alpha, 16 Y,
// 32 Cb, 64 Cr; 0 for the filler of unused plane slots).

#include <cstdint>

inline constexpr uint32_t XP_CHANNEL_RED = 1;
inline constexpr uint32_t XP_CHANNEL_GREEN = 2;
inline constexpr uint32_t XP_CHANNEL_BLUE = 4;
inline constexpr uint32_t XP_CHANNEL_ALPHA = 8;
inline constexpr uint32_t XP_CHANNEL_Y = 16;
inline constexpr uint32_t XP_CHANNEL_CB = 32;
inline constexpr uint32_t XP_CHANNEL_CR = 64;

// Every pixel type offers: Sample, kSamplesPerPixel, kBitsPerSample,
// kBitsPerPixel, kBytesPerPixel and kChannelMask.
template <class T, int N, uint32_t Mask>
struct XpPixelTraits {
    using Sample = T;
    static constexpr int32_t kSamplesPerPixel = N;
    static constexpr int32_t kBitsPerSample = static_cast<int32_t>(8 * sizeof(T));
    static constexpr int32_t kBitsPerPixel = N * kBitsPerSample;
    static constexpr int32_t kBytesPerPixel = N * static_cast<int32_t>(sizeof(T));
    static constexpr uint32_t kChannelMask = Mask;
};

template <class T>
struct XpPixelBGRA : XpPixelTraits<T, 4, 15> {
    T blue, green, red, alpha;
};

template <class T>
struct XpPixelBGR : XpPixelTraits<T, 3, 7> {
    T blue, green, red;
};

template <class T>
struct XpPixelRGB : XpPixelTraits<T, 3, 7> {
    T red, green, blue;
};

template <class T>
struct XpPixelYCbCr : XpPixelTraits<T, 3, 112> {
    T y, cb, cr;
};

template <class T>
struct XpPixelY : XpPixelTraits<T, 1, 16> {
    T y;
};

template <class T>
struct XpPixelCb : XpPixelTraits<T, 1, 32> {
    T cb;
};

template <class T>
struct XpPixelCr : XpPixelTraits<T, 1, 64> {
    T cr;
};

// Fills a plane slot that a layout does not use; never read.
template <class T>
struct XpPixelNull : XpPixelTraits<T, 1, 0> {
    T unused;
};

static_assert(sizeof(XpPixelBGRA<uint8_t>) == 4 && sizeof(XpPixelBGR<uint8_t>) == 3);
static_assert(sizeof(XpPixelRGB<uint16_t>) == 6 && sizeof(XpPixelYCbCr<uint8_t>) == 3);

// One plane of a layout.
//   RowAlign: 1 (rows packed) or 4 (each row padded to a multiple of 4 bytes).
//   XSub, YSub: n >= 1; the plane is the pixmap's size shifted right by n - 1
//   (1 full size, 2 half size rounded down). Unused slots have 32, which
//   gives 0 x 0 for any pixmap size.
template <class PixelT, int RowAlign, int XSub, int YSub>
struct XpPlaneDesc {
    static_assert(RowAlign == 1 || RowAlign == 4, "rows are packed or aligned to 4 bytes");
    static_assert(XSub >= 1 && XSub <= 32 && YSub >= 1 && YSub <= 32, "subsampling is 1 to 32");

    using Pixel = PixelT;
    static constexpr int32_t kRowAlign = RowAlign;
    static constexpr int32_t kXSub = XSub;
    static constexpr int32_t kYSub = YSub;

    static constexpr int32_t PlaneWidth(int32_t width) { return width >> (XSub - 1); }
    static constexpr int32_t PlaneHeight(int32_t height) { return height >> (YSub - 1); }
};

// The descriptor of an unused plane slot.
template <class T, int RowAlign>
using XpPlaneDescNull = XpPlaneDesc<XpPixelNull<T>, RowAlign, 32, 32>;
