/*
 * Draws rectangles of 24- or 32-bit pixmaps onto a 24-bit one, with or without scaling, using
 * plane 0 of both. The template parameter Rule picks how a source pixel meets the destination, and
 * three samplers (sameSize, stretch, smooth) walk the pixels and hand them to apply. Both scaling
 * samplers start with prepare, which passes equal sizes to sameSize and clips the rest through
 * plan. Above them dispatch chooses by opacity and lfDrawPixmap by source depth and target size. A
 * pixmap of another depth or without pixels leaves the destination as it was, and no state
 * outlives a call.
 */
#include "uikit/LfPixmapDraw.h"

#include <algorithm>
#include <vector>

#include "imaging/XpPixmap.h"

namespace {

// Copy and Alpha ignore the opacity, Blend and AlphaBlend weigh by it; the two alpha rules need a
// 32-bit source, the others a 24-bit one.
enum class Rule { Copy, Blend, Alpha, AlphaBlend };

constexpr bool readsAlpha(Rule rule)
{
    return rule == Rule::Alpha || rule == Rule::AlphaBlend;
}

// Plane 0 of a pixmap, when it has the bits per pixel a routine needs.
struct Pixels {
    uint8_t* data = nullptr;
    int64_t width = 0;
    int64_t height = 0;
    int64_t stride = 0;

    explicit operator bool() const { return data != nullptr && width > 0 && height > 0; }
    // Checks no range, so callers clip first. The 64-bit arithmetic keeps y * stride from
    // overflowing on large planes.
    uint8_t* at(int64_t x, int64_t y, int32_t bytesPerPixel) const { return data + y * stride + x * bytesPerPixel; }
};

Pixels pixelsOf(const XpPixmapBase& pixmap, int32_t bitsPerPixel)
{
    const XpPlaneBase* plane = pixmap.GetPlane(0);
    if (!plane || plane->GetBitsPerPixel() != bitsPerPixel || !plane->GetData())
        return Pixels();
    return Pixels{plane->GetData(), plane->GetWidth(), plane->GetHeight(), plane->GetStride()};
}

template <Rule R>
constexpr int32_t sourceBits()
{
    return readsAlpha(R) ? 32 : 24;
}

// The per-pixel rule on the three colour bytes; s holds the source colour
// (three values), a the source alpha, o the opacity's low byte.
template <Rule R>
inline void apply(uint8_t* d, const int32_t* s, int32_t a, int32_t o)
{
    if constexpr (R == Rule::Copy) {
        d[0] = static_cast<uint8_t>(s[0]);
        d[1] = static_cast<uint8_t>(s[1]);
        d[2] = static_cast<uint8_t>(s[2]);
    } else if constexpr (R == Rule::Blend) {
        // The weight is o / 256. With d = 100, s = 200 and o = 128 the step is 12800 >> 8 = 50,
        // giving 150. With o = 255 a byte of 0 moves towards 255 only as far as 254, so full
        // opacity needs the Copy rule.
        for (int32_t k = 0; k < 3; ++k)
            d[k] = static_cast<uint8_t>(d[k] + ((o * (s[k] - d[k])) >> 8));
    } else if constexpr (R == Rule::Alpha) {
        if (a == 0)
            return;
        if (a == 255) {
            d[0] = static_cast<uint8_t>(s[0]);
            d[1] = static_cast<uint8_t>(s[1]);
            d[2] = static_cast<uint8_t>(s[2]);
            return;
        }
        for (int32_t k = 0; k < 3; ++k)
            d[k] = static_cast<uint8_t>(d[k] + ((a * (s[k] - d[k])) >> 8));
    } else {
        // At most 255 * 255 = 65025, so the product with a difference of up to 255 fits in 32
        // bits. With a = o = 128 the weight is 16384 / 65536, a quarter: a difference of 100 moves
        // the byte by 25.
        const int32_t w = a * o;
        for (int32_t k = 0; k < 3; ++k)
            d[k] = static_cast<uint8_t>(d[k] + ((w * (s[k] - d[k])) >> 16));
    }
}

template <Rule R>
inline void applySource(uint8_t* d, const uint8_t* s, int32_t o)
{
    const int32_t colour[3] = {s[0], s[1], s[2]};
    // The fourth byte is read for the alpha rules alone; in a 24-bit row it would belong to the
    // next pixel.
    apply<R>(d, colour, readsAlpha(R) ? s[3] : 255, o);
}

template <Rule R>
void sameSize(XpPixmapBase& destination, int32_t dx, int32_t dy, int32_t width, int32_t height,
              const XpPixmapBase& source, int32_t sx, int32_t sy, int32_t opacity)
{
    const Pixels to = pixelsOf(destination, 24);
    const Pixels from = pixelsOf(source, sourceBits<R>());
    if (!to || !from)
        return;
    const int64_t w = width;
    const int64_t h = height;
    // How much to cut from each side: the larger overhang of destination and source, applied to
    // both so that pixels stay paired. With dx = -3, w = 10, a destination 5 wide and a source
    // that covers the span, left is 3 and right is 2, so columns 3 to 7 land on 0 to 4.
    const int64_t left = std::max<int64_t>({0, -int64_t(dx), -int64_t(sx)});
    const int64_t right = std::max<int64_t>({0, dx + w - to.width, sx + w - from.width});
    const int64_t top = std::max<int64_t>({0, -int64_t(dy), -int64_t(sy)});
    const int64_t bottom = std::max<int64_t>({0, dy + h - to.height, sy + h - from.height});
    // Also catches widths and heights of 0 or less, as the cuts are never negative.
    if (left + right >= w || top + bottom >= h)
        return;
    constexpr int32_t step = readsAlpha(R) ? 4 : 3;
    // Only the low byte counts: 256 acts as 0 and -1 as 255.
    const int32_t o = opacity & 0xFF;
    for (int64_t r = top; r < h - bottom; ++r) {
        uint8_t* d = to.at(dx + left, dy + r, 3);
        const uint8_t* s = from.at(sx + left, sy + r, step);
        for (int64_t c = left; c < w - right; ++c, d += 3, s += step)
            applySource<R>(d, s, o);
    }
}

struct Box {
    int64_t left, top, right, bottom;
    bool empty() const { return left >= right || top >= bottom; }
};

Box intersect(const Box& a, const Box& b)
{
    return Box{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
}

// Steps 1 to 5 of both scalings: the 16.16 steps, the clipped source K and
// the destination pixels T that are written.
struct Scaling {
    int64_t stepX, stepY;
    Box source;
    Box target;
};

// Needs sizes above 0, as it divides by all four; prepare sees to that. scaling is complete only
// when the result is true.
bool plan(const Pixels& to, const Pixels& from, int64_t dx, int64_t dy, int64_t dw, int64_t dh, int64_t sx,
          int64_t sy, int64_t sw, int64_t sh, Scaling& scaling)
{
    // Rounded down, so the last pixel stays inside the source: 100 pixels onto 300 give 6553600 /
    // 300 = 21845, and 299 * 21845 >> 16 = 99.
    scaling.stepX = (sw << 16) / dw;
    scaling.stepY = (sh << 16) / dh;
    const Box d{dx, dy, dx + dw, dy + dh};
    const Box c = intersect(d, Box{0, 0, to.width, to.height});
    if (c.empty())
        return false;
    const Box s{sx, sy, sx + sw, sy + sh};
    const Box k = intersect(s, Box{0, 0, from.width, from.height});
    if (k.empty())
        return false;
    // The clipped source mapped back to the destination, each edge measured from its own side.
    // Division drops the remainder, which can only widen the box. With sx = -1, sw = 3, dx = 0 and
    // dw = 10 the left edge is 10 / 3 = 3, yet pixel 3 still maps to column -1 (3 * 19660 >> 16 =
    // 0), and stretch skips it.
    const Box m{(k.left - s.left) * dw / sw + d.left, (k.top - s.top) * dh / sh + d.top,
                (k.right - s.right) * dw / sw + d.right, (k.bottom - s.bottom) * dh / sh + d.bottom};
    scaling.source = k;
    scaling.target = intersect(c, m);
    return !scaling.target.empty();
}

// What both scalings do first: nothing for sizes of 0 or less, equal sizes
// to the same-size routine, then the pixels and the plan. False when
// nothing is left to scale.
template <Rule R>
bool prepare(XpPixmapBase& destination, int32_t dx, int32_t dy, int32_t dw, int32_t dh, const XpPixmapBase& source,
             int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t opacity, Pixels& to, Pixels& from,
             Scaling& scaling)
{
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0)
        return false;
    // Both sizes must match; the drawing is then complete, so false here does not mean that
    // nothing was drawn.
    if (dw == sw && dh == sh) {
        sameSize<R>(destination, dx, dy, dw, dh, source, sx, sy, opacity);
        return false;
    }
    to = pixelsOf(destination, 24);
    from = pixelsOf(source, sourceBits<R>());
    return to && from && plan(to, from, dx, dy, dw, dh, sx, sy, sw, sh, scaling);
}

template <Rule R>
void stretch(XpPixmapBase& destination, int32_t dx, int32_t dy, int32_t dw, int32_t dh, const XpPixmapBase& source,
             int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t opacity)
{
    Pixels to;
    Pixels from;
    Scaling scaling;
    if (!prepare<R>(destination, dx, dy, dw, dh, source, sx, sy, sw, sh, opacity, to, from, scaling))
        return;
    constexpr int32_t step = readsAlpha(R) ? 4 : 3;
    const int32_t o = opacity & 0xFF;
    const Box& t = scaling.target;
    const Box& k = scaling.source;
    for (int64_t y = t.top; y < t.bottom; ++y) {
        // Measured from the unclipped dy, so clipping does not shift the sampling. Two rows onto
        // four give a step of 32768, and offsets 0 to 3 read rows 0, 0, 1, 1.
        const int64_t fromY = sy + (((y - dy) * scaling.stepY) >> 16);
        // A pixel whose source lies outside the source is not drawn (the
        // mapped rectangle can reach one pixel past it at an edge).
        if (fromY < k.top || fromY >= k.bottom)
            continue;
        uint8_t* d = to.at(t.left, y, 3);
        for (int64_t x = t.left; x < t.right; ++x, d += 3) {
            const int64_t fromX = sx + (((x - dx) * scaling.stepX) >> 16);
            if (fromX < k.left || fromX >= k.right)
                continue;
            applySource<R>(d, from.at(fromX, fromY, step), o);
        }
    }
}

// Index, next index and fraction of one destination column or row.
struct Sample {
    int64_t index;
    int64_t next;
    // Weight of next out of 65536; index gets the rest.
    int32_t fraction;
};

// One entry per destination pixel from first up to but not including last, worked out once instead
// of for each pixel drawn. size is that of the whole plane, so samples at the edge of the source
// rectangle may mix in pixels just outside it.
void sampleTable(std::vector<Sample>& table, int64_t first, int64_t last, int64_t origin, int64_t step, int64_t start,
                 int64_t size)
{
    table.clear();
    table.reserve(static_cast<size_t>(last - first));
    for (int64_t at = first; at < last; ++at) {
        const int64_t p = (at - origin) * step + 8;
        int64_t index = start + (p >> 16);
        int32_t fraction = static_cast<int32_t>(p & 0xFFFF);
        if (index < 0) {
            index = 0;
            fraction = 0;
        } else if (index > size - 2) {
            // The last pair with nearly all weight on its second pixel: for size 10, index 9
            // becomes 8 with next 9.
            index = size - 2;
            fraction = 0xFFFF;
        }
        // A source one pixel wide has no second sample: both are its one pixel.
        index = std::max<int64_t>(index, 0);
        table.push_back(Sample{index, std::min(index + 1, size - 1), fraction});
    }
}

template <Rule R>
void smooth(XpPixmapBase& destination, int32_t dx, int32_t dy, int32_t dw, int32_t dh, const XpPixmapBase& source,
            int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t opacity)
{
    Pixels to;
    Pixels from;
    Scaling scaling;
    if (!prepare<R>(destination, dx, dy, dw, dh, source, sx, sy, sw, sh, opacity, to, from, scaling))
        return;
    const Box& t = scaling.target;
    std::vector<Sample> columns;
    std::vector<Sample> rows;
    sampleTable(columns, t.left, t.right, dx, scaling.stepX, sx, from.width);
    sampleTable(rows, t.top, t.bottom, dy, scaling.stepY, sy, from.height);

    constexpr int32_t step = readsAlpha(R) ? 4 : 3;
    constexpr int32_t channels = readsAlpha(R) ? 4 : 3;
    const int32_t o = opacity & 0xFF;
    for (int64_t y = t.top; y < t.bottom; ++y) {
        const Sample& row = rows[static_cast<size_t>(y - t.top)];
        const uint8_t* upper = from.at(0, row.index, step);
        const uint8_t* lower = from.at(0, row.next, step);
        const int32_t fy = row.fraction;
        uint8_t* d = to.at(t.left, y, 3);
        for (int64_t x = t.left; x < t.right; ++x, d += 3) {
            const Sample& column = columns[static_cast<size_t>(x - t.left)];
            const int32_t fx = column.fraction;
            const uint8_t* p00 = upper + column.index * step;
            const uint8_t* p01 = upper + column.next * step;
            const uint8_t* p10 = lower + column.index * step;
            const uint8_t* p11 = lower + column.next * step;
            int32_t value[4] = {0, 0, 0, 255};
            for (int32_t c = 0; c < channels; ++c) {
                // The two weights add up to 65536, so the sum is at most 255 * 65536 and fits in
                // 32 bits. 100 and 200 with fx = 32768 give 150. Rows are then mixed the same way
                // by fy.
                const int32_t h0 = (p00[c] * (65536 - fx) + p01[c] * fx) >> 16;
                const int32_t h1 = (p10[c] * (65536 - fx) + p11[c] * fx) >> 16;
                value[c] = ((h0 * (65536 - fy) + h1 * fy) >> 16) & 0xFF;
            }
            apply<R>(d, value, value[3], o);
        }
    }
}

} // namespace

void lfCopy24(XpPixmapBase& destination, int32_t dx, int32_t dy, int32_t width, int32_t height,
              const XpPixmapBase& source, int32_t sx, int32_t sy)
{
    sameSize<Rule::Copy>(destination, dx, dy, width, height, source, sx, sy, 255);
}

void lfBlend24(XpPixmapBase& destination, int32_t dx, int32_t dy, int32_t width, int32_t height,
               const XpPixmapBase& source, int32_t sx, int32_t sy, int32_t opacity)
{
    sameSize<Rule::Blend>(destination, dx, dy, width, height, source, sx, sy, opacity);
}

void lfAlpha32(XpPixmapBase& destination, int32_t dx, int32_t dy, int32_t width, int32_t height,
               const XpPixmapBase& source, int32_t sx, int32_t sy)
{
    sameSize<Rule::Alpha>(destination, dx, dy, width, height, source, sx, sy, 255);
}

void lfAlphaBlend32(XpPixmapBase& destination, int32_t dx, int32_t dy, int32_t width, int32_t height,
                    const XpPixmapBase& source, int32_t sx, int32_t sy, int32_t opacity)
{
    sameSize<Rule::AlphaBlend>(destination, dx, dy, width, height, source, sx, sy, opacity);
}

// One signature for all eight, so that dispatch can hold them as Routine pointers; the Copy and
// Alpha ones take an opacity they do not use.
#define LF_DEFINE_SCALING(name, routine, rule)                                                                        \
    void name(XpPixmapBase& destination, int32_t dx, int32_t dy, int32_t dw, int32_t dh, const XpPixmapBase& source, \
              int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t opacity)                                       \
    {                                                                                                                 \
        routine<rule>(destination, dx, dy, dw, dh, source, sx, sy, sw, sh, opacity);                                  \
    }
LF_DEFINE_SCALING(lfStretchCopy24, stretch, Rule::Copy)
LF_DEFINE_SCALING(lfStretchBlend24, stretch, Rule::Blend)
LF_DEFINE_SCALING(lfStretchAlpha32, stretch, Rule::Alpha)
LF_DEFINE_SCALING(lfStretchAlphaBlend32, stretch, Rule::AlphaBlend)
LF_DEFINE_SCALING(lfSmoothCopy24, smooth, Rule::Copy)
LF_DEFINE_SCALING(lfSmoothBlend24, smooth, Rule::Blend)
LF_DEFINE_SCALING(lfSmoothAlpha32, smooth, Rule::Alpha)
LF_DEFINE_SCALING(lfSmoothAlphaBlend32, smooth, Rule::AlphaBlend)
#undef LF_DEFINE_SCALING

namespace {

using Routine = void (*)(XpPixmapBase&, int32_t, int32_t, int32_t, int32_t, const XpPixmapBase&, int32_t, int32_t,
                         int32_t, int32_t, int32_t);

// By the opacity's low byte: 0 nothing, 255 the opaque routine, else the
// blending one.
void dispatch(Routine opaque, Routine blending, XpPixmapBase& destination, int32_t dx, int32_t dy, int32_t dw,
              int32_t dh, const XpPixmapBase& source, int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t opacity)
{
    const int32_t o = opacity & 0xFF;
    // 255 goes to the opaque routine because the blending rules divide by 256 or 65536 and would
    // fall short of the source.
    if (o != 0)
        (o == 255 ? opaque : blending)(destination, dx, dy, dw, dh, source, sx, sy, sw, sh, o);
}

} // namespace

#define LF_DEFINE_DISPATCHER(name, opaque, blending)                                                                  \
    void name(XpPixmapBase& destination, int32_t dx, int32_t dy, int32_t dw, int32_t dh, const XpPixmapBase& source, \
              int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t opacity)                                       \
    {                                                                                                                 \
        dispatch(opaque, blending, destination, dx, dy, dw, dh, source, sx, sy, sw, sh, opacity);                    \
    }
LF_DEFINE_DISPATCHER(lfDrawPixmap24, lfStretchCopy24, lfStretchBlend24)
LF_DEFINE_DISPATCHER(lfDrawPixmap24Smooth, lfSmoothCopy24, lfSmoothBlend24)
LF_DEFINE_DISPATCHER(lfDrawPixmap32, lfStretchAlpha32, lfStretchAlphaBlend32)
LF_DEFINE_DISPATCHER(lfDrawPixmap32Smooth, lfSmoothAlpha32, lfSmoothAlphaBlend32)
#undef LF_DEFINE_DISPATCHER

void lfDrawPixmap(XpPixmapBase& destination, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                  const XpPixmapBase& source, int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t opacity)
{
    // Measured against the whole source pixmap, not sw and sh, and both sides must shrink: 64 x 64
    // drawn at 32 x 64 does not count as smaller.
    const bool smaller = dw < source.GetWidth() && dh < source.GetHeight();
    if (source.GetBitsPerPixel(0) == 32) {
        if (smaller)
            lfDrawPixmap32Smooth(destination, dx, dy, dw, dh, source, sx, sy, sw, sh, opacity);
        else
            lfDrawPixmap32(destination, dx, dy, dw, dh, source, sx, sy, sw, sh, opacity);
    } else if (smaller) {
        lfDrawPixmap24Smooth(destination, dx, dy, dw, dh, source, sx, sy, sw, sh, opacity);
    } else {
        lfDrawPixmap24(destination, dx, dy, dw, dh, source, sx, sy, sw, sh, opacity);
    }
}
