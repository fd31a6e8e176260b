#pragma once
// A plain view of one plane for pixel loops: data, size and stride fetched
// once, rows addressed without virtual calls.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "imaging/XpAllocator.h"
#include "imaging/XpPixmap.h"

struct XpSurface {
    uint8_t* data = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    ptrdiff_t stride = 0;

    template <class T>
    T* Row(int32_t y) const
    {
        return reinterpret_cast<T*>(data + static_cast<ptrdiff_t>(y) * stride);
    }
};

// Plane 0 of a pixmap.
template <class Pixmap>
XpSurface xpSurfaceOf(const Pixmap& pixmap)
{
    return XpSurface{pixmap.GetData(), pixmap.GetWidth(), pixmap.GetHeight(), pixmap.GetStride()};
}

struct XpPixelBlockDeleter {
    void operator()(void* block) const noexcept { xpFreePixelBlock(block); }
};
using XpPixelBlockPtr = std::unique_ptr<uint8_t, XpPixelBlockDeleter>;
