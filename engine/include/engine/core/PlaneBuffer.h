#pragma once
// PlaneBuffer: the memory of one engine plane.
//
// Every image the engine works on is held in planes of signed 16-bit
// samples: developed colour planes in Q14 (0x4000 = 1.0, results 0..0x3FFF),
// raw planes with the sensor values the format readers decode. A buffer
// keeps a margin of extra samples on all four sides, so that filters can
// read a fixed distance beyond a tile's edge without tests, and starts every
// row on a 16-byte boundary, so that vector kernels can load and store eight
// samples at a time with aligned instructions.
//
// Sample (x, y) lies at origin() + y * stride() + x for
// -margin <= x < width + margin and -margin <= y < height + margin.
//   stride      = 8 * ((2 * margin + 8 * (width / 8) + 8) / 8) + 8
//                 (a multiple of 8, at least width + 2 * margin + 2)
//   rowCount    = height + 2 * margin
//   sampleCount = rowCount * stride + 32 (the allocation, in samples)
// The origin lies 2 * (margin * stride + margin) + 32 bytes after the start
// of the allocation, rounded down to 16 bytes: sample (-margin, -margin) is
// at least 17 bytes inside the block and the last margin sample too.
//
// Results are engine codes (engine/core/EngineResult.h). A buffer has no
// lock: whoever holds it serialises access, and threads that develop
// different tiles of one plane each write only their own samples.

#include <cstdint>

#include "records/ColorConversion.h"

namespace vize_moriva {

class PlaneBuffer {
public:
    // An empty buffer (no allocation, every size 0) with a label that is not
    // owned and serves only to tell planes apart (for example "img_H").
    explicit PlaneBuffer(const char* name = nullptr) : m_name(name) {}
    virtual ~PlaneBuffer();

    PlaneBuffer(const PlaneBuffer&) = delete;
    PlaneBuffer& operator=(const PlaneBuffer&) = delete;

    // Obtains a new block for width x height samples inside a margin on each
    // side (contents undefined) and lays the buffer out anew; the previous
    // block is freed only once the new one exists. 0; 3 when the block
    // cannot be obtained (also when it would exceed 2^31 samples), 2 for a
    // negative size or margin; on failure the buffer is left exactly as it
    // was.
    int allocate(int32_t width, int32_t height, int32_t margin);
    // allocate, with every sample of the new block 0. Large blocks come
    // zeroed from the system, so their pages cost nothing until a thread
    // first writes them: a level of a large image is set up at once, and
    // the threads that develop its tiles share the cost.
    int allocateZeroed(int32_t width, int32_t height, int32_t margin);

    // A window: a block for tileWidth x tileHeight samples inside margin
    // (zeroed, as allocateZeroed) that stands in for a larger plane over
    // one tile of it at a time, so that a tile can be developed into it
    // with the larger plane's coordinates. Answers as allocateZeroed; until
    // placeWindow it lies at (0, 0) of a plane of its own size.
    int allocateWindow(int32_t tileWidth, int32_t tileHeight, int32_t margin);
    // Places a window over the tile whose first sample is (left, top) of a
    // plane of planeWidth x planeHeight: width() and height() answer the
    // plane's size, and pixel(x, y) the window's samples for x from
    // left - margin to left + tileWidth + margin - 1 and y likewise; no
    // other sample is there. The stride is the window's own; rows keep
    // their 16-byte start when left is a multiple of 8. Nothing happens for
    // a buffer that is not a window.
    void placeWindow(int32_t left, int32_t top, int32_t planeWidth, int32_t planeHeight);
    bool isWindow() const { return m_windowOrigin != nullptr; }

    // An allocation exists and neither width nor height is 0.
    bool isValid() const { return m_allocation && m_width != 0 && m_height != 0; }

    // Every sample of the allocation to 0.
    void clear();
    // rowCount * stride samples, counted from the start of the allocation,
    // to value.
    void fill(int16_t value);

    // Fills the margins by reflection about the edge samples, which are not
    // repeated: column -1 takes column 1, column width takes width - 2, and
    // likewise for rows; the rows first, then the columns, whose margin rows
    // take the already filled sides, so the corners reflect both ways. A
    // plane narrower (or lower) than margin + 1 reflects back and forth
    // between its edges instead of reading beyond them; a plane one sample
    // wide repeats that sample. Nothing happens without an allocation, with
    // a width or height of 0, or for a window.
    virtual void fillMargins();

    // When both buffers are valid, of one size and neither is a window,
    // copies the width x height inner samples row by row, each side with
    // its own stride; margins are not copied. Otherwise nothing happens.
    void copyFrom(const PlaneBuffer& source);

    const char* name() const { return m_name; }
    int32_t margin() const { return m_margin; }
    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    int32_t stride() const { return m_stride; }
    int32_t rowCount() const { return m_rowCount; }
    int32_t sampleCount() const { return m_sampleCount; }

    // The start of the allocated block (sampleCount samples); null before
    // the first allocation.
    const int16_t* allocation() const { return m_allocation; }
    // Sample (0, 0); null before the first allocation.
    int16_t* origin() const { return m_origin; }
    // Sample (0, y) and sample (x, y); y and x may reach into the margins.
    int16_t* row(int32_t y) const { return m_origin + static_cast<int64_t>(y) * m_stride; }
    int16_t* pixel(int32_t x, int32_t y) const { return row(y) + x; }
    // The inner samples as a plain view, for the colour conversions.
    SamplePlane view() const { return SamplePlane{m_origin, m_stride, m_width, m_height}; }

    // Coordinate i, which may lie beyond either end, reflected into 0..n - 1
    // about the edge samples, which are not repeated: -1 becomes 1 and n
    // becomes n - 2. Reflection goes back and forth when i lies further out
    // than the plane is long, so the answer always lies inside; a length of
    // 1 (or less) answers 0.
    static int32_t reflect(int32_t i, int32_t n);

    // The stride for a width and margin (both >= 0), as allocate lays it
    // out.
    static int64_t strideFor(int32_t width, int32_t margin)
    {
        return 8 * ((2 * int64_t{margin} + 8 * (width / 8) + 8) / 8) + 8;
    }

private:
    const char* m_name = nullptr;
    int32_t m_margin = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_stride = 0;
    int32_t m_rowCount = 0;
    int32_t m_sampleCount = 0;
    int16_t* m_allocation = nullptr;
    void* m_zeroedBlock = nullptr; // the system block behind m_allocation when it came zeroed
    int16_t* m_origin = nullptr;
    int16_t* m_windowOrigin = nullptr; // sample (0, 0) of a window's own block

    int layOut(int32_t width, int32_t height, int32_t margin, bool zeroed);
    void releaseBlock();
};

} // namespace vize_moriva
