/*
 * Manages one plane of 16-bit samples with an optional margin around the picture. Allocations go
 * through layOut, which fixes the stride and the origin, the address of sample (0, 0). Mirrored
 * margins come from fillMargins, which must run again after the picture samples change. A window
 * is a small block standing for part of a larger plane: allocateWindow makes it, then placeWindow
 * shifts the origin.
 */
#include "engine/core/PlaneBuffer.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/XpMemoryPages.h"
#include "engine/core/EngineResult.h"
#include "imaging/XpAllocator.h"

namespace vize_moriva {

// Mirrors an index into 0..n-1 without repeating the edge sample. With n = 4 the period is 6:
// index -1 becomes 5 and gives 1, index 4 gives 2. A length of 1 would make the period zero, hence
// the early return.
int32_t PlaneBuffer::reflect(int32_t i, int32_t n)
{
    if (n <= 1)
        return 0;
    const int32_t period = 2 * (n - 1);
    int32_t j = i % period;
    if (j < 0)
        j += period;
    return j < n ? j : period - j;
}

PlaneBuffer::~PlaneBuffer()
{
    releaseBlock();
}

void PlaneBuffer::releaseBlock()
{
    // For a zeroed block m_allocation points inside the calloc block, so only the address kept in
    // m_zeroedBlock may go to free.
    if (m_zeroedBlock)
        std::free(m_zeroedBlock);
    else
        xpFreePixelBlock(m_allocation);
    m_zeroedBlock = nullptr;
    m_allocation = nullptr;
}

int PlaneBuffer::allocate(int32_t width, int32_t height, int32_t margin)
{
    return layOut(width, height, margin, false);
}

int PlaneBuffer::allocateZeroed(int32_t width, int32_t height, int32_t margin)
{
    return layOut(width, height, margin, true);
}

int PlaneBuffer::layOut(int32_t width, int32_t height, int32_t margin, bool zeroed)
{
    if (width < 0 || height < 0 || margin < 0)
        return kEngineNotAvailable;
    const int64_t stride = strideFor(width, margin);
    const int64_t rowCount = int64_t{height} + 2 * int64_t{margin};
    // The 32 spare samples (64 bytes) leave room for the origin, which moves up by at most 32
    // bytes to reach a 16-byte boundary.
    const int64_t sampleCount = rowCount * stride + 32;
    if (sampleCount > INT32_MAX)
        return kEngineOutOfMemory;
    // Pixel blocks start on 64 bytes, so the origin's rounding below keeps
    // every row start on 16 bytes. A zeroed block is placed on 64 bytes
    // inside a system block 64 bytes longer.
    constexpr size_t kAlignment = 64;
    const size_t bytes = static_cast<size_t>(sampleCount) * 2;
    void* system = nullptr;
    int16_t* block = nullptr;
    if (zeroed) {
        system = std::calloc(bytes + kAlignment, 1);
        if (system)
            xpPreferLargePages(system, bytes + kAlignment);
        if (system) {
            const uintptr_t at = (reinterpret_cast<uintptr_t>(system) + kAlignment - 1) & ~uintptr_t{kAlignment - 1};
            block = reinterpret_cast<int16_t*>(at);
        }
    } else {
        block = static_cast<int16_t*>(xpAllocatePixelBlock(bytes));
    }
    if (!block)
        return kEngineOutOfMemory;

    // The old block goes only after the new one exists, so a failed allocation leaves the plane as
    // it was.
    releaseBlock();
    m_windowOrigin = nullptr;
    m_allocation = block;
    m_zeroedBlock = system;
    m_margin = margin;
    m_width = width;
    m_height = height;
    m_stride = static_cast<int32_t>(stride);
    m_rowCount = static_cast<int32_t>(rowCount);
    m_sampleCount = static_cast<int32_t>(sampleCount);
    const uintptr_t start = reinterpret_cast<uintptr_t>(block);
    const uintptr_t offset = 2 * (static_cast<uintptr_t>(margin) * static_cast<uintptr_t>(stride) + margin) + 32;
    m_origin = reinterpret_cast<int16_t*>((start + offset) & ~uintptr_t{15});
    return kEngineOk;
}

int PlaneBuffer::allocateWindow(int32_t tileWidth, int32_t tileHeight, int32_t margin)
{
    if (int code = layOut(tileWidth, tileHeight, margin, true))
        return code;
    m_windowOrigin = m_origin;
    return kEngineOk;
}

// Makes plane position (left, top) land on the window's own origin. With stride 100, top 2 and
// left 10 the origin moves back 420 bytes. Each call starts from m_windowOrigin, so placements do
// not add up.
void PlaneBuffer::placeWindow(int32_t left, int32_t top, int32_t planeWidth, int32_t planeHeight)
{
    if (!m_windowOrigin)
        return;
    m_width = planeWidth;
    m_height = planeHeight;
    // Computed on addresses: the origin of the whole plane lies outside the
    // window's block, and only the samples of the window are ever read.
    const intptr_t shift = (intptr_t{top} * m_stride + left) * intptr_t{sizeof(int16_t)};
    m_origin = reinterpret_cast<int16_t*>(reinterpret_cast<intptr_t>(m_windowOrigin) - shift);
}

void PlaneBuffer::clear()
{
    if (m_allocation)
        std::memset(m_allocation, 0, static_cast<size_t>(m_sampleCount) * 2);
}

void PlaneBuffer::fill(int16_t value)
{
    if (m_allocation)
        std::fill_n(m_allocation, static_cast<size_t>(m_rowCount) * static_cast<size_t>(m_stride), value);
}

void PlaneBuffer::fillMargins()
{
    if (!m_allocation || !m_origin || m_windowOrigin || m_width <= 0 || m_height <= 0 || m_margin == 0)
        return;
    const int32_t m = m_margin, w = m_width, h = m_height;
    for (int32_t y = 0; y < h; ++y) {
        int16_t* r = row(y);
        for (int32_t k = 1; k <= m; ++k) {
            r[-k] = r[reflect(-k, w)];
            r[w - 1 + k] = r[reflect(w - 1 + k, w)];
        }
    }
    const size_t rowBytes = static_cast<size_t>(w + 2 * m) * 2;
    // Whole padded rows are copied, so the side margins must already be filled for the corners to
    // be right.
    for (int32_t k = 1; k <= m; ++k) {
        std::memcpy(row(-k) - m, row(reflect(-k, h)) - m, rowBytes);
        std::memcpy(row(h - 1 + k) - m, row(reflect(h - 1 + k, h)) - m, rowBytes);
    }
}

void PlaneBuffer::copyFrom(const PlaneBuffer& source)
{
    // Planes of different size are left untouched, and the caller is not told.
    if (&source == this || !isValid() || !source.isValid() || m_windowOrigin || source.m_windowOrigin ||
        source.m_width != m_width || source.m_height != m_height)
        return;
    const size_t rowBytes = static_cast<size_t>(m_width) * 2;
    // Copied by row because the strides may differ; margins are not copied.
    for (int32_t y = 0; y < m_height; ++y)
        std::memcpy(row(y), source.row(y), rowBytes);
}

} // namespace vize_moriva
