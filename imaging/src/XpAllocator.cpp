/*
 * Hands out pixel memory from one pair of aligned allocate and free functions, which report
 * failure as null instead of throwing. The default allocator takes the caller's stride, while the
 * bitmap allocator works out its own and keeps the single block it owns together with a header and
 * an optional section describing it.
 */
#include "imaging/XpAllocator.h"

#include <cstdlib>
#include <new>
#include <utility>

void* xpAllocatePixelBlock(uint64_t bytes) noexcept
{
    if (bytes > XP_MAX_PIXEL_BLOCK_BYTES)
        return nullptr;
    // A zero-byte request still yields a distinct block, so that an
    // allocated 0 x n pixmap is told apart from an empty one.
    size_t n = bytes == 0 ? 1 : static_cast<size_t>(bytes);
    // Must be freed with the same alignment, so only through xpFreePixelBlock.
    return ::operator new(n, std::align_val_t{XP_PIXEL_BLOCK_ALIGNMENT}, std::nothrow);
}

void xpFreePixelBlock(void* block) noexcept
{
    if (block)
        ::operator delete(block, std::align_val_t{XP_PIXEL_BLOCK_ALIGNMENT});
}

void* XpDefaultAllocator::Allocate(int32_t width, int32_t height, int32_t stride) noexcept
{
    if (width < 0 || height < 0 || stride < 0)
        return nullptr;
    // Widening first keeps the product of two non-negative 32-bit values from wrapping.
    return xpAllocatePixelBlock(static_cast<uint64_t>(stride) * static_cast<uint64_t>(height));
}

XpBitmapAllocator::XpBitmapAllocator(int32_t bitsPerPixel, int32_t handleFlag) noexcept : m_handleFlag(handleFlag)
{
    m_header.biSize = sizeof(XpBitmapInfoHeader);
    m_header.biPlanes = 1;
    m_header.biBitCount = static_cast<uint16_t>(bitsPerPixel);
    m_header.biCompression = 0;
}

XpBitmapAllocator::~XpBitmapAllocator()
{
    Release();
}

void* XpBitmapAllocator::Allocate(int32_t width, int32_t height, int32_t /*stride*/) noexcept
{
    // The previous block goes first, so its pointer is dead even when this request is refused.
    Release();
    if (width < 0)
        return nullptr;
    // Negating in 64 bits turns INT32_MIN into 2147483648, which the rows check below refuses.
    const int64_t rows = height < 0 ? -static_cast<int64_t>(height) : height;
    const int64_t stride = StrideFor(width, m_header.biBitCount);
    const uint64_t bytes = static_cast<uint64_t>(stride) * static_cast<uint64_t>(rows);
    if (stride > INT32_MAX || rows > INT32_MAX || bytes > XP_MAX_PIXEL_BLOCK_BYTES)
        return nullptr;

    m_header.biWidth = width;
    // A negative height means top-down rows: 100 and -100 both store -100.
    m_header.biHeight = static_cast<int32_t>(-rows);
    m_header.biSizeImage = static_cast<uint32_t>(bytes);

    m_bits = static_cast<uint8_t*>(xpAllocatePixelBlock(bytes));
    if (!m_bits)
        return nullptr;
    if (m_handleFlag == 1) {
        m_section = XpBitmapSection{m_bits, width, static_cast<int32_t>(rows), static_cast<int32_t>(stride),
                                    m_header.biBitCount};
        m_hasSection = true;
    }
    return m_bits;
}

// Ignores its argument and frees the owned block; repeating it is harmless.
void XpBitmapAllocator::Release(void* /*block*/) noexcept
{
    xpFreePixelBlock(m_bits);
    m_bits = nullptr;
    m_hasSection = false;
    m_section = XpBitmapSection{};
}

void XpBitmapAllocator::Swap(XpBitmapAllocator& other) noexcept
{
    // The bit depth travels with the header, so later Allocate calls use the other's depth.
    std::swap(m_header, other.m_header);
    std::swap(m_section, other.m_section);
    std::swap(m_hasSection, other.m_hasSection);
    std::swap(m_bits, other.m_bits);
    std::swap(m_handleFlag, other.m_handleFlag);
}
