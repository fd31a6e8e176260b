#pragma once
// Planes and pixmaps: the one in-memory image type of the system.
//
// A pixmap owns one block of pixel memory, obtained from its allocator, and
// describes it as four plane slots. Each plane is a rectangle of one pixel
// type with its own stride and subsampling; planes lie one after another in
// the block, each top row first. The layout is fixed at compile time by an
// XpPixmapDesc, so that pixel code is written once per layout; code that
// only passes pixmaps around uses the polymorphic XpPixmapBase.
//
// Pixel code fetches a plane's data and stride once and addresses pixel
// (x, y) at data + y * stride + x * bytes per pixel; it never calls virtual
// operations inside its loops.
//
// A pixmap has no lock: one thread fills it, then several may read it as
// long as nobody re-allocates it.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "base/XpResult.h"
#include "imaging/XpAllocator.h"
#include "imaging/XpPixel.h"

// One plane of a pixmap: data, width, height and stride. Created and
// deleted only by its pixmap (or by a subclass of XpPixmapBase that keeps
// planes of its own); valid until the pixmap's next Release.
class XpPlaneBase {
public:
    virtual int32_t GetBitsPerPixel() const = 0;
    virtual int32_t GetBitsPerSample() const = 0;
    virtual int32_t GetSamplesPerPixel() const = 0;
    virtual int32_t GetStride() const { return m_stride; }
    virtual uint32_t GetChannelMask() const = 0;
    virtual ~XpPlaneBase() = default;

    uint8_t* GetData() const { return m_data; }
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    // Row y, 0 being the top row.
    uint8_t* GetRow(int32_t y) const { return m_data + static_cast<ptrdiff_t>(y) * m_stride; }

protected:
    XpPlaneBase() = default;
    XpPlaneBase(const XpPlaneBase&) = delete;
    XpPlaneBase& operator=(const XpPlaneBase&) = delete;

    void SetGeometry(uint8_t* data, int32_t width, int32_t height, int32_t stride)
    {
        m_data = data;
        m_width = width;
        m_height = height;
        m_stride = stride;
    }
    void SwapGeometry(XpPlaneBase& other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_width, other.m_width);
        std::swap(m_height, other.m_height);
        std::swap(m_stride, other.m_stride);
    }

    uint8_t* m_data = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_stride = 0;
};

// The plane of a compile-time plane descriptor; answers the constants of
// its pixel type.
template <class Desc>
class XpPlane final : public XpPlaneBase {
public:
    using Pixel = typename Desc::Pixel;

    int32_t GetBitsPerPixel() const override { return Pixel::kBitsPerPixel; }
    int32_t GetBitsPerSample() const override { return Pixel::kBitsPerSample; }
    int32_t GetSamplesPerPixel() const override { return Pixel::kSamplesPerPixel; }
    uint32_t GetChannelMask() const override { return Pixel::kChannelMask; }

private:
    template <class>
    friend class XpPixmap;

    XpPlane() = default;
};

// The polymorphic base of every pixmap.
class XpPixmapBase {
public:
    // Releases the pixels.
    virtual ~XpPixmapBase() = default;

    // Releases whatever the pixmap held, then allocates width x height.
    // 0; 0x8401 when no memory could be obtained; 0x8604 for a negative
    // size or one whose block would exceed XP_MAX_PIXEL_BLOCK_BYTES. On
    // failure the pixmap is empty.
    virtual XpResult Allocate(int32_t width, int32_t height) = 0;
    // Frees block and planes; the pixmap is empty (0 x 0, no data).
    virtual void Release() = 0;
    // A new pixmap of the same type and size with a copy of the pixels; the
    // caller owns it. An empty pixmap gives an empty one; null when memory
    // runs out.
    virtual XpPixmapBase* Clone() const = 0;

    // Planes in use: 3 for planar YCbCr, 1 for the other layouts.
    virtual int32_t GetPlaneCount() const = 0;
    // Plane slot 0 to 3; null before allocation and for other indices.
    virtual XpPlaneBase* GetPlane(int32_t index) const = 0;

    // Constants of the pixel type of a plane; 0 while the plane does not
    // exist (before allocation, or an index outside 0 to 3).
    virtual int32_t GetBitsPerPixel(int32_t index) const
    {
        const XpPlaneBase* plane = GetPlane(index);
        return plane ? plane->GetBitsPerPixel() : 0;
    }
    virtual int32_t GetBitsPerSample(int32_t index) const
    {
        const XpPlaneBase* plane = GetPlane(index);
        return plane ? plane->GetBitsPerSample() : 0;
    }
    virtual int32_t GetSamplesPerPixel(int32_t index) const
    {
        const XpPlaneBase* plane = GetPlane(index);
        return plane ? plane->GetSamplesPerPixel() : 0;
    }
    virtual uint32_t GetChannelMask(int32_t index) const
    {
        const XpPlaneBase* plane = GetPlane(index);
        return plane ? plane->GetChannelMask() : 0;
    }

    // The allocator's section and header, null where it has none.
    virtual XpBitmapHandle GetBitmapHandle() const { return nullptr; }
    virtual const XpBitmapInfoHeader* GetBitmapInfo() const { return nullptr; }

    // The block (null when empty), its byte count with all planes and row
    // padding, and the size in pixels.
    uint8_t* GetData() const { return m_data; }
    size_t GetSize() const { return m_size; }
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }

    XpPixmapBase(const XpPixmapBase&) = delete;
    XpPixmapBase& operator=(const XpPixmapBase&) = delete;

protected:
    XpPixmapBase() = default;

    uint8_t* m_data = nullptr;
    size_t m_size = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
};

// Compile-time layout: the allocator type and the four plane descriptors.
template <class AllocatorT, class Plane0T, class Plane1T, class Plane2T, class Plane3T>
struct XpPixmapDesc {
    using Allocator = AllocatorT;
    using Plane0 = Plane0T;
    using Plane1 = Plane1T;
    using Plane2 = Plane2T;
    using Plane3 = Plane3T;
};

namespace XpPixmapDetail {

struct PlaneGeometry {
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    uint64_t bytes = 0;
};

// Plane size, stride and byte count in 64 bits; false when the stride does
// not fit 32 bits.
template <class PlaneDesc>
bool Measure(int32_t width, int32_t height, PlaneGeometry& g)
{
    g.width = PlaneDesc::PlaneWidth(width);
    g.height = PlaneDesc::PlaneHeight(height);
    uint64_t rowBytes = static_cast<uint64_t>(g.width) * PlaneDesc::Pixel::kBytesPerPixel;
    uint64_t stride = PlaneDesc::kRowAlign == 4 ? (rowBytes + 3) & ~uint64_t{3} : rowBytes;
    if (stride > INT32_MAX)
        return false;
    g.stride = static_cast<int32_t>(stride);
    g.bytes = stride * static_cast<uint64_t>(g.height);
    return true;
}

} // namespace XpPixmapDetail

template <class Desc>
class XpPixmap : public XpPixmapBase {
public:
    using Allocator = typename Desc::Allocator;
    using Pixel = typename Desc::Plane0::Pixel; // pixel type of plane 0
    using Sample = typename Pixel::Sample;

    static constexpr int32_t kPlaneCount = (Desc::Plane0::Pixel::kChannelMask != 0) +
                                           (Desc::Plane1::Pixel::kChannelMask != 0) +
                                           (Desc::Plane2::Pixel::kChannelMask != 0) +
                                           (Desc::Plane3::Pixel::kChannelMask != 0);

    XpPixmap() = default;
    ~XpPixmap() override { Release(); }

    XpResult Allocate(int32_t width, int32_t height) override
    {
        using XpPixmapDetail::Measure;
        Release();
        if (width < 0 || height < 0)
            return XP_E_INVALID_ARG;
        XpPixmapDetail::PlaneGeometry g[4];
        if (!Measure<typename Desc::Plane0>(width, height, g[0]) ||
            !Measure<typename Desc::Plane1>(width, height, g[1]) ||
            !Measure<typename Desc::Plane2>(width, height, g[2]) ||
            !Measure<typename Desc::Plane3>(width, height, g[3]))
            return XP_E_INVALID_ARG;
        // Each plane is below 2^63 (stride < 2^31, height < 2^31): the sum
        // cannot wrap.
        uint64_t total = g[0].bytes + g[1].bytes + g[2].bytes + g[3].bytes;
        if (total > XP_MAX_PIXEL_BLOCK_BYTES)
            return XP_E_INVALID_ARG;

        void* block = m_allocator.Allocate(total);
        // A block for plane 0 alone serves only layouts that have no other plane.
        if (!block && total == g[0].bytes)
            block = m_allocator.Allocate(width, height, g[0].stride);
        if (!block)
            return XP_E_OUT_OF_MEMORY;

        uint8_t* p = static_cast<uint8_t*>(block);
        m_plane0.SetGeometry(p, g[0].width, g[0].height, g[0].stride);
        p += g[0].bytes;
        m_plane1.SetGeometry(p, g[1].width, g[1].height, g[1].stride);
        p += g[1].bytes;
        m_plane2.SetGeometry(p, g[2].width, g[2].height, g[2].stride);
        p += g[2].bytes;
        m_plane3.SetGeometry(p, g[3].width, g[3].height, g[3].stride);
        m_data = static_cast<uint8_t*>(block);
        m_size = static_cast<size_t>(total);
        m_width = width;
        m_height = height;
        LinkPlanes();
        return XP_OK;
    }

    void Release() override
    {
        if (m_data)
            m_allocator.Release(m_data);
        m_data = nullptr;
        m_size = 0;
        m_width = 0;
        m_height = 0;
        m_plane0.SetGeometry(nullptr, 0, 0, 0);
        m_plane1.SetGeometry(nullptr, 0, 0, 0);
        m_plane2.SetGeometry(nullptr, 0, 0, 0);
        m_plane3.SetGeometry(nullptr, 0, 0, 0);
        LinkPlanes();
    }

    XpPixmap* Clone() const override
    {
        XpPixmap* copy = new (std::nothrow) XpPixmap;
        if (!copy || !m_data)
            return copy;
        if (copy->Allocate(m_width, m_height) != XP_OK) {
            delete copy;
            return nullptr;
        }
        std::memcpy(copy->m_data, m_data, m_size);
        return copy;
    }

    int32_t GetPlaneCount() const override { return kPlaneCount; }

    XpPlaneBase* GetPlane(int32_t index) const override
    {
        return index >= 0 && index < 4 ? m_planes[index] : nullptr;
    }

    XpBitmapHandle GetBitmapHandle() const override { return m_allocator.GetBitmapHandle(); }
    const XpBitmapInfoHeader* GetBitmapInfo() const override { return m_allocator.GetBitmapInfo(); }

    // Plane 0 without a virtual call: its stride and its rows as pixels.
    int32_t GetStride() const { return m_plane0.m_stride; }
    Pixel* GetPixelRow(int32_t y) const { return reinterpret_cast<Pixel*>(m_plane0.GetRow(y)); }

    Allocator& GetAllocator() { return m_allocator; }
    const Allocator& GetAllocator() const { return m_allocator; }

    // Exchanges blocks, planes and allocator state with another pixmap of
    // the same layout; nothing is copied or allocated.
    void Swap(XpPixmap& other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_width, other.m_width);
        std::swap(m_height, other.m_height);
        m_allocator.Swap(other.m_allocator);
        m_plane0.SwapGeometry(other.m_plane0);
        m_plane1.SwapGeometry(other.m_plane1);
        m_plane2.SwapGeometry(other.m_plane2);
        m_plane3.SwapGeometry(other.m_plane3);
        LinkPlanes();
        other.LinkPlanes();
    }

private:
    void LinkPlanes()
    {
        bool allocated = m_data != nullptr;
        m_planes[0] = allocated ? &m_plane0 : nullptr;
        m_planes[1] = allocated ? &m_plane1 : nullptr;
        m_planes[2] = allocated ? &m_plane2 : nullptr;
        m_planes[3] = allocated ? &m_plane3 : nullptr;
    }

    Allocator m_allocator;
    XpPlane<typename Desc::Plane0> m_plane0;
    XpPlane<typename Desc::Plane1> m_plane1;
    XpPlane<typename Desc::Plane2> m_plane2;
    XpPlane<typename Desc::Plane3> m_plane3;
    XpPlaneBase* m_planes[4] = {};
};

// The layouts the system uses.

// 32-bit BGRA, rows padded to 4 bytes, private heap block: decoded images,
// previews, thumbnails, scaling results, drawn histograms.
using XpPixmapBgra = XpPixmap<XpPixmapDesc<XpBitmapAllocator32NoHandle, XpPlaneDesc<XpPixelBGRA<uint8_t>, 4, 1, 1>,
                                           XpPlaneDescNull<uint8_t, 4>, XpPlaneDescNull<uint8_t, 4>,
                                           XpPlaneDescNull<uint8_t, 4>>>;

// 32-bit BGRA published as a drawable section: decoded bitmaps.
using XpPixmapBgraBitmap = XpPixmap<XpPixmapDesc<XpBitmapAllocator32, XpPlaneDesc<XpPixelBGRA<uint8_t>, 4, 1, 1>,
                                                 XpPlaneDescNull<uint8_t, 4>, XpPlaneDescNull<uint8_t, 4>,
                                                 XpPlaneDescNull<uint8_t, 4>>>;

// 24-bit BGR drawable section: decoded bitmaps and off-screen surfaces.
using XpPixmapBgrBitmap = XpPixmap<XpPixmapDesc<XpBitmapAllocator24, XpPlaneDesc<XpPixelBGR<uint8_t>, 4, 1, 1>,
                                                XpPlaneDescNull<uint8_t, 4>, XpPlaneDescNull<uint8_t, 4>,
                                                XpPlaneDescNull<uint8_t, 4>>>;

// Packed 8-bit RGB.
using XpPixmapRgb8 = XpPixmap<XpPixmapDesc<XpDefaultAllocator, XpPlaneDesc<XpPixelRGB<uint8_t>, 1, 1, 1>,
                                           XpPlaneDescNull<uint8_t, 1>, XpPlaneDescNull<uint8_t, 1>,
                                           XpPlaneDescNull<uint8_t, 1>>>;

// Packed 16-bit RGB.
using XpPixmapRgb16 = XpPixmap<XpPixmapDesc<XpDefaultAllocator, XpPlaneDesc<XpPixelRGB<uint16_t>, 1, 1, 1>,
                                            XpPlaneDescNull<uint16_t, 1>, XpPlaneDescNull<uint16_t, 1>,
                                            XpPlaneDescNull<uint16_t, 1>>>;

// Interleaved 8-bit YCbCr.
using XpPixmapYCbCr = XpPixmap<XpPixmapDesc<XpDefaultAllocator, XpPlaneDesc<XpPixelYCbCr<uint8_t>, 1, 1, 1>,
                                            XpPlaneDescNull<uint8_t, 1>, XpPlaneDescNull<uint8_t, 1>,
                                            XpPlaneDescNull<uint8_t, 1>>>;

// Planar 8-bit YCbCr, chroma halved both ways: Y, Cb, Cr planes.
using XpPixmapYCbCrPlanar = XpPixmap<XpPixmapDesc<XpDefaultAllocator, XpPlaneDesc<XpPixelY<uint8_t>, 1, 1, 1>,
                                                  XpPlaneDesc<XpPixelCb<uint8_t>, 1, 2, 2>,
                                                  XpPlaneDesc<XpPixelCr<uint8_t>, 1, 2, 2>,
                                                  XpPlaneDescNull<uint8_t, 1>>>;
