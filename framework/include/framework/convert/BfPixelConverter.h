#pragma once
// BfPixelConverter: the per-tile pixel loop of the output converters, with
// its policies as template arguments:
//
//   Work   engine RGB to the working space (BfWorkingSpaces.h)
//   Out    working space to the output space, storing the pixel; used with
//          tone curves (BfOutputSpaces.h)
//   Out2   engine RGB straight to the output space, storing the pixel; used
//          with straight tone curves (BfDirectOutput.h)
//   Hist   counting into histograms of the image slot (BfPixelHistogram.h)
//   Tone   the tone curves (BfPixelToneCurve.h)
//   Oob    out-of-gamut marks on display pixels (BfPixelOobChecker.h)
//   Internal  always BfInternalOutputNoValue
//
// A value of the class is the state of one convert call: the table
// addresses and the Hist, Tone and Oob states. Every policy choice is a
// type, so each instance is one loop holding only its own policies' steps.
// Per pixel: linearise the three samples (gammaDecodeQ14); then either
//   - straight tone, no histogram, no marks: the direct output alone (this
//     loop does not depend on Work or Out, so such instances share it);
//   - straight tone with a histogram or marks: working values and the
//     straight tone step feed the count and the marks, the pixel comes from
//     the direct output;
//   - tone curves: working values, tone step, count, Out, marks.
//
// The loop walks the source rectangle row by row, fetching the three row
// addresses once per row, and writes the pixel that the orientation (0 to
// 3 quarter turns anticlockwise of the destination) assigns to each source
// pixel, relative to the destination rectangle: with W x H the size of the
// source rectangle S and D the destination rectangle, source (sx, sy) with
// i = sx - S.left, j = sy - S.top lands on
//   0: (D.left + i,         D.top + j)
//   1: (D.left + j,         D.bottom - 1 - i)
//   2: (D.right - 1 - i,    D.bottom - 1 - j)
//   3: (D.right - 1 - j,    D.top + i)
// D must have the turned size of S (the caller checks it, with both
// rectangles inside their pixmaps). Converters that write nothing walk the
// source only.

#include <cstddef>
#include <cstdint>

#include "base/XpGeometry.h"
#include "engine/core/TWPixmap.h"
#include "framework/convert/BfOutputTables.h"
#include "framework/convert/BfPixelToneCurve.h"

class BfImage;

// The last argument of every converter: no internal output value.
struct BfInternalOutputNoValue {};

// The kernel of the instances with straight curves, no histogram and no
// marks: the direct output conversion only.
template <class Out2>
struct BfDirectKernel {
    using Pixel = typename Out2::Pixel;
    static constexpr bool kWrites = Out2::kWrites;

    BfOutputTables tables;

    void pixel(int16_t sR, int16_t sG, int16_t sB, Pixel& out) const
    {
        Out2::store(tables, tables.linearise(sR), tables.linearise(sG), tables.linearise(sB), out);
    }
};

// Runs kernel.pixel over the source rectangle s of the planes, writing into
// the destination plane at data (row stride in bytes) within rectangle d,
// turned by the orientation (0 to 3).
template <int Orientation, class Kernel>
void bfWalkTile(Kernel& kernel, const vize_moriva::TWPixmap& planes, uint8_t* data, ptrdiff_t stride, const XpRect& s,
                const XpRect& d)
{
    using Pixel = typename Kernel::Pixel;
    constexpr ptrdiff_t size = sizeof(Pixel);
    for (int32_t sy = s.top; sy < s.bottom; ++sy) {
        const int16_t* red = planes.red().row(sy);
        const int16_t* green = planes.green().row(sy);
        const int16_t* blue = planes.blue().row(sy);
        const ptrdiff_t j = sy - s.top;
        uint8_t* out;
        ptrdiff_t step;
        if constexpr (Orientation == 0) {
            out = data + (d.top + j) * stride + d.left * size;
            step = size;
        } else if constexpr (Orientation == 1) {
            out = data + (d.bottom - 1) * static_cast<ptrdiff_t>(stride) + (d.left + j) * size;
            step = -stride;
        } else if constexpr (Orientation == 2) {
            out = data + (d.bottom - 1 - j) * stride + (d.right - 1) * static_cast<ptrdiff_t>(size);
            step = -size;
        } else {
            out = data + d.top * static_cast<ptrdiff_t>(stride) + (d.right - 1 - j) * size;
            step = stride;
        }
        for (int32_t sx = s.left; sx < s.right; ++sx, out += step)
            kernel.pixel(red[sx], green[sx], blue[sx], *reinterpret_cast<Pixel*>(out));
    }
}

// The same for a kernel that writes nothing: every source pixel once, into
// a scratch pixel.
template <class Kernel>
void bfCountTile(Kernel& kernel, const vize_moriva::TWPixmap& planes, const XpRect& s)
{
    typename Kernel::Pixel scratch{};
    for (int32_t sy = s.top; sy < s.bottom; ++sy) {
        const int16_t* red = planes.red().row(sy);
        const int16_t* green = planes.green().row(sy);
        const int16_t* blue = planes.blue().row(sy);
        for (int32_t sx = s.left; sx < s.right; ++sx)
            kernel.pixel(red[sx], green[sx], blue[sx], scratch);
    }
}

template <class Kernel>
void bfConvertTile(Kernel& kernel, const vize_moriva::TWPixmap& planes, uint8_t* data, ptrdiff_t stride,
                   const XpRect& s, const XpRect& d, int32_t orientation)
{
    if constexpr (!Kernel::kWrites) {
        bfCountTile(kernel, planes, s);
    } else {
        switch (orientation) {
        case 0: bfWalkTile<0>(kernel, planes, data, stride, s, d); break;
        case 1: bfWalkTile<1>(kernel, planes, data, stride, s, d); break;
        case 2: bfWalkTile<2>(kernel, planes, data, stride, s, d); break;
        case 3: bfWalkTile<3>(kernel, planes, data, stride, s, d); break;
        default: break;
        }
    }
}

template <class Work, class Out, class Out2, class Hist, class Tone, class Oob, class Internal>
class BfPixelConverter {
public:
    using Pixel = typename Out2::Pixel;
    static constexpr bool kWrites = Out2::kWrites;
    // Only the direct output conversion runs per pixel.
    static constexpr bool kDirectOnly = Tone::kStraight && !Hist::kCounts && !Oob::kMarks;

    BfPixelConverter() : m_tables(BfOutputTables::get()) {}

    // Histogram targets first, then the tone tables, both of the slot: 0,
    // or 0x8401 when a tone table cannot be made.
    XpResult prepare(BfImage& image, int32_t optionFlags)
    {
        oob.setFlags(optionFlags);
        hist.prepare(image);
        return tone.prepare(image);
    }
    // Hands the counts of the tile to the slot.
    void finish(BfImage& image) { hist.finish(image); }

    // Converts source rectangle s of the planes into destination rectangle d
    // of the plane at data (row stride in bytes), turned by orientation.
    void convertRect(const vize_moriva::TWPixmap& planes, uint8_t* data, ptrdiff_t stride, const XpRect& s,
                     const XpRect& d, int32_t orientation)
    {
        if constexpr (kDirectOnly) {
            BfDirectKernel<Out2> kernel{m_tables};
            bfConvertTile(kernel, planes, data, stride, s, d, orientation);
        } else {
            bfConvertTile(*this, planes, data, stride, s, d, orientation);
        }
    }

    void pixel(int16_t sR, int16_t sG, int16_t sB, Pixel& out)
    {
        const int32_t linR = m_tables.linearise(sR);
        const int32_t linG = m_tables.linearise(sG);
        const int32_t linB = m_tables.linearise(sB);
        if constexpr (kDirectOnly) {
            Out2::store(m_tables, linR, linG, linB, out);
        } else {
            const BfToned t = tone.apply(Work::apply(m_tables, linR, linG, linB));
            hist.count(t.r, t.g, t.b, t.y);
            if constexpr (Tone::kStraight)
                Out2::store(m_tables, linR, linG, linB, out);
            else
                Out::store(m_tables, t.r, t.g, t.b, out);
            oob.mark(bfBin(t.r), bfBin(t.g), bfBin(t.b), out);
        }
    }

    Hist hist;
    Tone tone;
    Oob oob;

private:
    BfOutputTables m_tables;
};
