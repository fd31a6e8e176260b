#pragma once
// OldEngineFilter: the common base of the old development path's filters,
// and the arithmetic and registers they share.
//
// The old path reproduces the image processor of the older cameras (model
// codes up to 257) step by step. Its first half is a chain of clocked blocks
// that take one raw sample per step and hand one 16-bit word on (a luma byte
// over a colour-difference byte); its second half is a set of line filters
// that refine those words line by line. Both halves are built from the
// classes derived here; a chain owns them and destroys them through this
// base.
//
// Every value is a signed 32-bit integer as in the camera's registers: `>>`
// is an arithmetic shift, `/` truncates, and sums and products wrap at 32
// bits (the sources of the old path are compiled with wrapping signed
// arithmetic; the helpers below wrap by construction). A shift by a count
// taken from the camera's settings uses the count modulo 32, as the
// processor's shifter does.
//
// Nothing here locks: a chain and its filters belong to one run on one
// thread.

#include <array>
#include <cstdint>

namespace vize_moriva {

class OldEngineFilter {
public:
    OldEngineFilter() = default;
    OldEngineFilter(const OldEngineFilter&) = delete;
    OldEngineFilter& operator=(const OldEngineFilter&) = delete;
    virtual ~OldEngineFilter() = default;

    // One clock of a block; the line filters have no clock and keep this
    // empty operation.
    virtual void step() {}
};

namespace old_engine {

// (v + 1) >> 1: half of v, halves rounded up.
constexpr int32_t halveRounded(int32_t v)
{
    return static_cast<int32_t>(static_cast<uint32_t>(v) + 1u) >> 1;
}

constexpr int32_t limit(int32_t v, int32_t low, int32_t high)
{
    return v < low ? low : (v > high ? high : v);
}

// |v|, wrapping for the most negative value.
constexpr int32_t magnitude(int32_t v)
{
    return v < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(v)) : v;
}

// One's-complement magnitude: v for v >= 0, -v - 1 below.
constexpr int32_t onesMagnitude(int32_t v)
{
    return v < 0 ? -(v + 1) : v;
}

// v shifted by a count from the settings (modulo 32).
constexpr int32_t shiftRight(int32_t v, int32_t count)
{
    return v >> (count & 31);
}
constexpr int32_t shiftLeft(int32_t v, int32_t count)
{
    return static_cast<int32_t>(static_cast<uint32_t>(v) << (count & 31));
}

// A setting read as signed 8-bit (256 subtracted from 128 on), signed
// 15-bit (32768 subtracted above 16383), signed 4-bit (16 subtracted when
// bit 3 is set) or signed 3-bit (8 subtracted when bit 2 is set).
constexpr int32_t signed8(int32_t v)
{
    return v >= 128 ? v - 256 : v;
}
constexpr int32_t signed15(int32_t v)
{
    return v > 16383 ? v - 32768 : v;
}
constexpr int32_t signed4(int32_t v)
{
    return (v & 8) ? v - 16 : v;
}
constexpr int32_t signed3(int32_t v)
{
    return (v & 4) ? v - 8 : v;
}

// (x * k) >> 7 of the matrix multiplier, whose product is 27 bits wide: a
// product of exactly 2^26 comes out as -2^26.
constexpr int32_t productShift7(int32_t x, int32_t k)
{
    const auto product = static_cast<int32_t>(static_cast<uint32_t>(x) * static_cast<uint32_t>(k));
    return product == 67108864 ? -524288 : product >> 7;
}

// A gamma curve of the camera's table is 97 values, with finer segments for
// small magnitudes: a magnitude f (0..4095) falls into segment j, at the
// 7-bit fraction t of its width.
struct GammaSegment {
    int32_t j;
    int32_t t;
};
constexpr GammaSegment gammaSegment(int32_t f)
{
    if (f > 2047)
        return {0x50 | ((f >> 7) & 15), f & 0x7F};
    switch (f >> 8) {
    case 0:
        return {(f >> 3) & 31, (f & 7) << 4};
    case 1:
        return {0x20 | ((f >> 4) & 15), (f & 15) << 3};
    case 2:
    case 3:
        return {0x30 | ((f >> 5) & 15), (f & 31) << 2};
    default:
        return {0x40 | ((f >> 6) & 15), (f & 63) << 1};
    }
}

// The gamma curve that starts at table value `base`, applied to v: linear
// between the values of v's segment, at most 4095, odd in v. The segment
// index stays below 0x60, so the table is read at base .. base + 0x60 only.
inline int32_t gammaLookup(const uint16_t* table, int32_t base, int32_t v)
{
    const int32_t f = v >= 0 ? v : (magnitude(v) & 0xFFF);
    const GammaSegment s = gammaSegment(f);
    const int32_t h = table[base + s.j];
    int32_t m = halveRounded((((table[base + s.j + 1] - h) * s.t) >> 6) + 2 * h);
    if (m > 4095)
        m = 4095;
    return v < 0 ? -m : m;
}

// Values within +-n pass; the excess beyond +-n is divided by 2^s
// (arithmetic shift, so a negative excess rounds down). s is 0..3.
constexpr int32_t kneeCompress(int32_t v, int32_t n, int32_t s)
{
    if (v >= 0) {
        int32_t m = v - n;
        if (m >= 0)
            m >>= s;
        return n + m;
    }
    int32_t m = v + n;
    if (m < 0)
        m >>= s;
    return m - n;
}

// The knee shift settings: 1, 2 or 3 as they are, anything else 0.
constexpr int32_t kneeShift(int32_t setting)
{
    return setting >= 1 && setting <= 3 ? setting : 0;
}

// Scaling by a selector, chosen by the sign of v: 1 about three quarters,
// 2 a half, 3 a quarter, anything else v unchanged.
constexpr int32_t signedStepScale(int32_t v, int32_t selPositive, int32_t selNegative)
{
    switch (v < 0 ? selNegative : selPositive) {
    case 1:
        return halveRounded((v >> 1) + v);
    case 2:
        return v >> 1;
    case 3:
        return v >> 2;
    default:
        return v;
    }
}

// a times the four-bit coefficient c, bit 0 worth 1/4, bit 1 1/2, bit 2 1
// and bit 3 2; the fraction truncated (the line filters' multiplier) or
// rounded (the interpolation's).
constexpr int32_t coeffMultiply(int32_t a, int32_t c)
{
    const int32_t lo = ((c & 1) ? a >> 1 : 0) + ((c & 2) ? a : 0);
    const int32_t hi = ((c & 4) ? a : 0) + ((c & 8) ? 2 * a : 0);
    return hi + (lo >> 1);
}
constexpr int32_t coeffMultiplyRounded(int32_t a, int32_t c)
{
    const int32_t lo = ((c & 1) ? a >> 1 : 0) + ((c & 2) ? a : 0);
    const int32_t hi = ((c & 4) ? a : 0) + ((c & 8) ? 2 * a : 0);
    return hi + halveRounded(lo);
}

// 8192 / v to the nearest integer (halves up) for 2 <= v <= 4095; 8191 for
// 1, whose quotient does not fit the 13-bit result; 0 for 0, for negative
// v and from 4096 on.
constexpr int32_t reciprocal8192(int32_t v)
{
    if (v <= 0 || v >= 4096)
        return 0;
    if (v == 1)
        return 8191;
    return (16384 + v) / (2 * v);
}

// Delay by K steps: push(v) answers the value pushed K steps earlier, 0
// while fewer than K values have been pushed. A ring of K + 1 entries with
// a write position; a register is a delay by 1.
template <int K>
class Delay {
    static_assert(K >= 1);

public:
    int32_t push(int32_t v)
    {
        m_ring[m_position] = v;
        m_position = m_position == K ? 0 : m_position + 1;
        return m_ring[m_position];
    }

private:
    std::array<int32_t, K + 1> m_ring{};
    int32_t m_position = 0;
};

using Register = Delay<1>;

// The last N values of a signal: at(k) is its value k steps earlier
// (1 <= k <= N), 0 before it had one. Read the earlier values first, then
// push the current one.
template <int N>
class History {
    static_assert(N >= 1);

public:
    int32_t at(int k) const { return m_values[k - 1]; }
    void push(int32_t v)
    {
        for (int k = N - 1; k > 0; --k)
            m_values[k] = m_values[k - 1];
        m_values[0] = v;
    }

private:
    std::array<int32_t, N> m_values{};
};

} // namespace old_engine
} // namespace vize_moriva
