#pragma once
// Where pixel memory comes from.
//
// A pixmap asks its allocator for one block that holds all of its planes.
// Every allocator answers two requests: Allocate(bytes), a block of that
// many bytes or null, and Allocate(width, height, stride), a block for
// `height` rows of plane 0 or null; Release(block) gives it back. They also
// answer GetBitmapHandle and GetBitmapInfo, null where they have none.
//
// XpDefaultAllocator is plain heap memory. The bitmap allocators lay the
// block out for drawing: rows top-first, each padded to a multiple of 4
// bytes, described by a 40-byte bitmap header. Their "section" kind also
// publishes the block as an XpBitmapSection, which the drawing layer wraps
// as an image of its own without copying the pixels.
//
// All blocks come from the heap aligned to 64 bytes. Sizes are computed in
// 64 bits; a block beyond XP_MAX_PIXEL_BLOCK_BYTES is refused, never wrapped
// into a small one.

#include <cstddef>
#include <cstdint>

// Largest pixel block a pixmap may have (4 GiB - 1: the size still fits
// the 32-bit size field of a bitmap header).
inline constexpr uint64_t XP_MAX_PIXEL_BLOCK_BYTES = 0xFFFFFFFFull;

// Alignment of every pixel block.
inline constexpr size_t XP_PIXEL_BLOCK_ALIGNMENT = 64;

// Bitmap header as drawing code and bitmap files know it (40 bytes).
struct XpBitmapInfoHeader {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight; // negative: the top row comes first in memory
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression; // 0: uncompressed
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
static_assert(sizeof(XpBitmapInfoHeader) == 40);

// A drawable pixel block. Rows are top-first and `stride` bytes apart (a
// multiple of 4); the block is 64-byte aligned. 32-bit pixels are the bytes
// blue, green, red, alpha (one 0xAARRGGBB word on this little-endian
// machine); 24-bit pixels blue, green, red.
struct XpBitmapSection {
    uint8_t* bits;
    int32_t width;
    int32_t height;
    int32_t stride;
    int32_t bitsPerPixel;
};

// Null when the block is not drawable as a section.
using XpBitmapHandle = const XpBitmapSection*;

// A 64-byte aligned heap block; null when it cannot be had or is larger
// than XP_MAX_PIXEL_BLOCK_BYTES. A request for 0 bytes gives a valid block.
void* xpAllocatePixelBlock(uint64_t bytes) noexcept;
// Frees a block of xpAllocatePixelBlock; null is allowed.
void xpFreePixelBlock(void* block) noexcept;

// Plain heap memory; holds nothing itself.
class XpDefaultAllocator {
public:
    void* Allocate(uint64_t bytes) noexcept { return xpAllocatePixelBlock(bytes); }
    // stride x height bytes; null for negative arguments.
    void* Allocate(int32_t width, int32_t height, int32_t stride) noexcept;
    void Release(void* block) noexcept { xpFreePixelBlock(block); }

    XpBitmapHandle GetBitmapHandle() const noexcept { return nullptr; }
    const XpBitmapInfoHeader* GetBitmapInfo() const noexcept { return nullptr; }

    void Swap(XpDefaultAllocator&) noexcept {}
};

// Rows padded to 4 bytes under a bitmap header. Holds at most one block.
class XpBitmapAllocator {
public:
    // bitsPerPixel 24 or 32; handleFlag 1 publishes each block as a section,
    // 0 keeps it private.
    XpBitmapAllocator(int32_t bitsPerPixel, int32_t handleFlag) noexcept;
    virtual ~XpBitmapAllocator();

    XpBitmapAllocator(const XpBitmapAllocator&) = delete;
    XpBitmapAllocator& operator=(const XpBitmapAllocator&) = delete;

    // Always null: these allocators allocate only by geometry.
    void* Allocate(uint64_t) noexcept { return nullptr; }
    // Releases the current block, fills in the header (biWidth = width,
    // biHeight = -|height|, biSizeImage = stride x |height|) and allocates
    // the block. The stride is computed here: ((width x bits + 31) / 32) x 4.
    // The stride argument is not used. Null for a negative width or a block
    // beyond the limit; null on exhausted memory.
    void* Allocate(int32_t width, int32_t height, int32_t stride) noexcept;
    // Frees the current block; the argument is not used.
    void Release(void* block = nullptr) noexcept;

    // The section of the current block, or null (private kind, no block).
    XpBitmapHandle GetBitmapHandle() const noexcept { return m_hasSection ? &m_section : nullptr; }
    // The header; describes the block once one has been allocated.
    const XpBitmapInfoHeader* GetBitmapInfo() const noexcept { return &m_header; }

    // Chooses the kind of the next allocation.
    void SetHandleFlag(int32_t flag) noexcept { m_handleFlag = flag; }
    int32_t GetHandleFlag() const noexcept { return m_handleFlag; }

    // Exchanges blocks and headers with another allocator.
    void Swap(XpBitmapAllocator& other) noexcept;

    // Row stride of the layout for a width: ((width x bits + 31) / 32) x 4.
    static int64_t StrideFor(int32_t width, int32_t bitsPerPixel) noexcept
    {
        return (static_cast<int64_t>(width) * bitsPerPixel + 31) / 32 * 4;
    }

private:
    XpBitmapInfoHeader m_header{};
    XpBitmapSection m_section{};
    bool m_hasSection = false;
    uint8_t* m_bits = nullptr;
    int32_t m_handleFlag;
};

class XpBitmapAllocator32 : public XpBitmapAllocator {
public:
    XpBitmapAllocator32() noexcept : XpBitmapAllocator(32, 1) {}
};

class XpBitmapAllocator32NoHandle : public XpBitmapAllocator {
public:
    XpBitmapAllocator32NoHandle() noexcept : XpBitmapAllocator(32, 0) {}
};

class XpBitmapAllocator24 : public XpBitmapAllocator {
public:
    XpBitmapAllocator24() noexcept : XpBitmapAllocator(24, 1) {}
};

class XpBitmapAllocator24NoHandle : public XpBitmapAllocator {
public:
    XpBitmapAllocator24NoHandle() noexcept : XpBitmapAllocator(24, 0) {}
};
