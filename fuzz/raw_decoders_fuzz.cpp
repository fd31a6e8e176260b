// Decodes arbitrary bytes as raw image data in each coding of the .QM2 and
// .VZK files, into a plane whose every sample outside the image is marked.
//
// Input: a header of 24 bytes, then the image data.
//   0      coding (the byte mod 6: 0 to 3, and two codings that do not exist)
//   1      bit 0 16-bit samples big-endian; bit 1 with the column coding:
//          its own size for the model (models 259, 260, 261 by the model
//          mod 3); bit 2 the standard block tone curve instead of bytes 8
//          to 23; bit 3 a plane without margin
//   2-3    width, 4-5 height (little-endian, mod 128 unless bit 1 holds)
//   6-7    model code (little-endian, signed)
//   8-23   block tone curve: four breakpoints, four offsets (16-bit,
//          little-endian)
//
// Besides memory errors it stops on broken promises: a result other than 0
// or 4, a sample written outside the image, a refused plane that codings 0
// to 2 or an unknown coding changed, a result that checkPlaneSize did not
// foretell, and samples that differ from a decoder written the long way
// (one bit, one byte, one sample at a time) after the same description.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/XpThread.h"
#include "engine/core/EngineResult.h"
#include "engine/core/PlaneBuffer.h"
#include "engine/formats/RawSampleDecoder.h"

using namespace vize_moriva;

namespace {

constexpr size_t kHeader = 24;
constexpr int16_t kMark = int16_t(0x7E5A);
constexpr int32_t kMargin = 4;
constexpr uint16_t kStandardBreakpoints[4] = {8000, 10400, 12900, 14100};
constexpr uint16_t kStandardOffsets[4] = {4000, 7200, 10050, 12075};

int32_t read16(const uint8_t* p)
{
    return p[0] | p[1] << 8;
}

// The long way: every rule of codings 0 to 2 spelt out, a sample at a time.
class Reference {
public:
    Reference(const RawSampleDecoder& d, int32_t width, int32_t height)
        : m_d(d), m_width(width), m_height(height), m_samples(size_t(width) * size_t(height), kMark)
    {
    }

    int32_t decode()
    {
        switch (m_d.compressionKind) {
        case 0:
            return plain16();
        case 1:
            return packed12();
        case 2:
            return blocks();
        default:
            return kEngineBadFormat;
        }
    }

    int16_t at(int32_t x, int32_t y) const { return m_samples[size_t(y) * size_t(m_width) + size_t(x)]; }

private:
    int32_t byteAt(int64_t i) const { return i < m_d.rawDataSize ? m_d.rawData[i] : -1; }

    // Stores pairs row by row; false once the image is full.
    bool putPair(int32_t first, int32_t second)
    {
        if (m_y >= m_height)
            return false;
        set(m_x, m_y, first);
        if (m_x + 1 < m_width)
            set(m_x + 1, m_y, second);
        m_x += 2;
        if (m_x >= m_width) {
            m_x = 0;
            ++m_y;
        }
        return m_y < m_height;
    }

    void set(int32_t x, int32_t y, int32_t v) { m_samples[size_t(y) * size_t(m_width) + size_t(x)] = int16_t(v); }

    int32_t plain16()
    {
        for (int64_t i = 0; i < int64_t{m_width} * m_height; ++i) {
            const int32_t b0 = byteAt(2 * i), b1 = byteAt(2 * i + 1);
            if (b0 < 0 || b1 < 0)
                return kEngineBadFormat;
        }
        for (int64_t i = 0; i < int64_t{m_width} * m_height; ++i) {
            const int32_t b0 = byteAt(2 * i), b1 = byteAt(2 * i + 1);
            set(int32_t(i % m_width), int32_t(i / m_width), m_d.bigEndianSamples ? b0 * 256 + b1 : b1 * 256 + b0);
        }
        return kEngineOk;
    }

    int64_t pairs() const { return (int64_t{m_width} + 1) / 2 * m_height; }

    int32_t packed12()
    {
        if (byteAt(3 * pairs() - 1) < 0)
            return kEngineBadFormat;
        for (int64_t g = 0;; ++g) {
            const int32_t b0 = byteAt(3 * g), b1 = byteAt(3 * g + 1), b2 = byteAt(3 * g + 2);
            if (!putPair((b0 + 256 * (b1 & 0x0F)) * 4, ((b1 >> 4) + 16 * b2) * 4))
                return kEngineOk;
        }
    }

    int32_t blocks()
    {
        const int64_t units = (pairs() + 15) / 16;
        if (byteAt(32 * units - 1) < 0)
            return kEngineBadFormat;
        for (int64_t u = 0;; ++u) {
            uint16_t a[16], b[16];
            for (int32_t half = 0; half < 2; ++half) {
                uint32_t words[4];
                for (int32_t w = 0; w < 4; ++w) {
                    words[w] = 0;
                    for (int32_t k = 0; k < 4; ++k)
                        words[w] |= uint32_t(byteAt(32 * u + 16 * half + 4 * w + k)) << (8 * k);
                }
                block(words, half ? b : a);
            }
            for (int32_t j = 0; j < 16; ++j) {
                m_d.expandSample(&a[j]);
                m_d.expandSample(&b[j]);
            }
            for (int32_t j = 0; j < 16; ++j)
                if (!putPair(a[j], b[j]))
                    return kEngineOk;
        }
    }

    static void block(const uint32_t words[4], uint16_t out[16])
    {
        auto bit = [&](int32_t i) { return i < 128 ? (words[i / 32] >> (i % 32)) & 1 : 0u; };
        auto field = [&](int32_t first, int32_t count) {
            uint32_t v = 0;
            for (int32_t i = 0; i < count; ++i)
                v |= bit(first + i) << i;
            return v;
        };
        const int32_t max = int32_t(field(0, 11)), min = int32_t(field(11, 11));
        const int32_t imax = int32_t(field(22, 4)), imin = int32_t(field(26, 4));
        const int32_t d = max - min;
        const int32_t sh = d < 128 ? 0 : d < 256 ? 1 : d < 512 ? 2 : d < 1024 ? 3 : 4;
        int32_t taken = 0;
        for (int32_t p = 0; p < 16; ++p) {
            if (p == imin)
                out[p] = uint16_t(min);
            else if (p == imax)
                out[p] = uint16_t(max);
            else
                out[p] = uint16_t(std::min(2047, min + (int32_t(field(30 + 7 * taken++, 7)) << sh)));
        }
    }

    const RawSampleDecoder& m_d;
    int32_t m_width, m_height;
    std::vector<int16_t> m_samples;
    int32_t m_x = 0, m_y = 0;
};

// The column coding the long way, a bit at a time. The image has millions
// of samples and a fuzz input codes a few thousand: the samples decoded are
// kept as a list, and where eleven zeros stop the stream, the sample from
// which the rest of the image takes one value.
class ColumnReference {
public:
    struct Sample {
        int32_t x, y;
        int16_t value;
    };

    ColumnReference(const RawSampleDecoder& d, const RawSampleDecoder::ColumnGeometry& g) : m_d(d), m_g(g) {}

    int32_t decode()
    {
        const int64_t limit = 8 * m_d.rawDataSize;
        int64_t pos = 0;
        auto bit = [&](int64_t i) -> uint32_t { return i < limit ? (m_d.rawData[i / 8] >> (7 - i % 8)) & 1 : 0; };
        auto starts = [&](uint32_t code, int32_t count) {
            for (int32_t i = 0; i < count; ++i)
                if (bit(pos + i) != (code >> (count - 1 - i) & 1))
                    return false;
            return true;
        };
        int32_t e = 0, h = 0;
        for (int32_t c = m_g.columns - 1; c >= 0; --c) {
            for (int32_t run = 0; run < 2; ++run) {
                for (int32_t l = 0; l < m_g.runLength; ++l) {
                    bool matched = true;
                    if (starts(0b011, 3)) {
                        h = 0;
                        pos += 3;
                    } else if (starts(0b11, 2)) {
                        h = 1;
                        pos += 2;
                    } else if (starts(0b10, 2)) {
                        h = 2;
                        pos += 2;
                    } else if (starts(0b010, 3)) {
                        h = 3;
                        pos += 3;
                    } else {
                        matched = false;
                        for (int32_t m = 4; m <= 12 && !matched; ++m) {
                            if (starts(1, m - 1)) {
                                h = m;
                                pos += m - 1;
                                matched = true;
                            }
                        }
                    }
                    if (!matched) {
                        if (pos + 11 > limit)
                            return kEngineBadFormat;
                        if (h == 0) {
                            stopped = true;
                            stopColumn = c;
                            stopRun = run;
                            stopIndex = l;
                            stopValue = int16_t(uint16_t(uint32_t(e) * 4));
                            return kEngineOk;
                        }
                    }
                    int32_t diff = 0;
                    if (h >= 1) {
                        const uint32_t sign = bit(pos++);
                        uint32_t u = 0;
                        for (int32_t i = 0; i < h - 1; ++i)
                            u = u << 1 | bit(pos++);
                        diff = h == 1 ? (sign ? 1 : -1)
                                      : sign ? (1 << (h - 1)) + int32_t(u) : -((1 << h) - 1 - int32_t(u));
                    }
                    if (pos > limit)
                        return kEngineBadFormat;
                    e = int32_t(uint32_t(e) + uint32_t(diff));
                    if (l < m_g.runLength - 4)
                        decoded.push_back({c, 2 * l + run, int16_t(uint16_t(uint32_t(e) * 4))});
                }
            }
        }
        return kEngineOk;
    }

    // Whether sample (x, y) lies where the stopped stream's last value
    // stands.
    bool inStoppedPart(int32_t x, int32_t y) const
    {
        if (!stopped || x > stopColumn)
            return false;
        return x < stopColumn || y % 2 > stopRun || (y % 2 == stopRun && y / 2 >= stopIndex);
    }

    std::vector<Sample> decoded;
    bool stopped = false;
    int32_t stopColumn = 0, stopRun = 0, stopIndex = 0;
    int16_t stopValue = 0;

private:
    const RawSampleDecoder& m_d;
    RawSampleDecoder::ColumnGeometry m_g;
};

// Marks every sample of the plane's allocation.
void mark(PlaneBuffer& plane)
{
    int16_t* start = plane.origin() + (plane.allocation() - plane.origin());
    std::fill_n(start, plane.sampleCount(), kMark);
}

bool outsideUntouched(const PlaneBuffer& plane)
{
    const int16_t* all = plane.allocation();
    const int16_t* first = plane.row(0);
    for (const int16_t* p = all; p < first; ++p)
        if (*p != kMark)
            return false;
    for (int32_t y = 0; y < plane.height(); ++y) {
        const int16_t* row = plane.row(y);
        const int16_t* next = y + 1 < plane.height() ? plane.row(y + 1) : all + plane.sampleCount();
        for (const int16_t* p = row + plane.width(); p < next; ++p)
            if (*p != kMark)
                return false;
    }
    return true;
}

bool insideUntouched(const PlaneBuffer& plane)
{
    for (int32_t y = 0; y < plane.height(); ++y)
        for (int32_t x = 0; x < plane.width(); ++x)
            if (*plane.pixel(x, y) != kMark)
                return false;
    return true;
}

// Codings 0 to 2, unknown codings and refused sizes: a plane of its own,
// every sample compared with the reference.
void checkSmallPlane(const RawSampleDecoder& d, int32_t width, int32_t height, int32_t expected, int32_t margin)
{
    PlaneBuffer plane;
    if (plane.allocate(width, height, margin) != kEngineOk)
        return;
    mark(plane);
    const int32_t result = d.decodeRawData(&plane);
    if (result != kEngineOk && result != kEngineBadFormat)
        __builtin_trap();
    if (!outsideUntouched(plane) || result != expected)
        __builtin_trap();
    if (d.compressionKind > kRawCodingColumns || result != kEngineOk) {
        if (!insideUntouched(plane))
            __builtin_trap();
        return;
    }
    Reference reference(d, width, height);
    if (reference.decode() != result)
        __builtin_trap();
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            if (*plane.pixel(x, y) != reference.at(x, y))
                __builtin_trap();
}

// The column coding at its model's size: one plane per size for the whole
// run, its outside marked once; the samples the reference decoded compared
// one by one, the one value of a stopped stream on a grid.
void checkColumns(const RawSampleDecoder& d, const RawSampleDecoder::ColumnGeometry& g)
{
    static PlaneBuffer planes[2];
    PlaneBuffer& plane = planes[g.columns == 3880 ? 0 : 1];
    if (!plane.isValid()) {
        if (plane.allocate(g.columns, g.rows(), kMargin) != kEngineOk)
            __builtin_trap();
        mark(plane);
    }
    const int32_t result = d.decodeRawData(&plane);
    if (result != kEngineOk && result != kEngineBadFormat)
        __builtin_trap();
    if (!outsideUntouched(plane))
        __builtin_trap();
    ColumnReference reference(d, g);
    if (reference.decode() != result)
        __builtin_trap();
    for (const ColumnReference::Sample& s : reference.decoded)
        if (*plane.pixel(s.x, s.y) != s.value)
            __builtin_trap();
    if (reference.stopped) {
        const int32_t rows = g.rows();
        for (int32_t y = 0; y < rows; ++y)
            if (reference.inStoppedPart(reference.stopColumn, y) &&
                *plane.pixel(reference.stopColumn, y) != reference.stopValue)
                __builtin_trap();
        for (int32_t x = 0; x < reference.stopColumn; x += 7)
            for (int32_t y : {0, 1, rows / 2, rows - 2, rows - 1})
                if (*plane.pixel(x, y) != reference.stopValue)
                    __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    xpInitProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t length)
{
    if (length < kHeader)
        return 0;
    RawSampleDecoder d;
    d.compressionKind = data[0] % 6;
    d.bigEndianSamples = data[1] & 1;
    d.modelCode = int16_t(read16(data + 6));
    int32_t width = read16(data + 2) % 128;
    int32_t height = read16(data + 4) % 128;
    if (d.compressionKind == kRawCodingColumns && data[1] & 2) {
        const int32_t models[] = {259, 260, 261};
        d.modelCode = models[uint16_t(d.modelCode) % 3];
        RawSampleDecoder::ColumnGeometry g;
        RawSampleDecoder::columnGeometry(d.modelCode, &g);
        width = g.columns;
        height = g.rows();
    }
    for (int32_t i = 0; i < 4; ++i) {
        d.curveBreakpoints[i] = data[1] & 4 ? kStandardBreakpoints[i] : read16(data + 8 + 2 * i);
        d.curveOffsets[i] = data[1] & 4 ? kStandardOffsets[i] : read16(data + 16 + 2 * i);
    }
    // The data in a buffer of its own length, so that a read past it shows.
    const std::vector<uint8_t> samples(data + kHeader, data + length);
    d.rawData = samples.data();
    d.rawDataSize = int64_t(samples.size());

    const int32_t expected = d.checkPlaneSize(width, height);
    if (width < 1 || height < 1) {
        PlaneBuffer empty;
        if (d.decodeRawData(&empty) != kEngineBadFormat || expected != kEngineBadFormat)
            __builtin_trap();
        return 0;
    }
    RawSampleDecoder::ColumnGeometry g;
    if (d.compressionKind == kRawCodingColumns && RawSampleDecoder::columnGeometry(d.modelCode, &g) &&
        width == g.columns && height == g.rows())
        checkColumns(d, g);
    else
        checkSmallPlane(d, width, height, expected, data[1] & 8 ? 0 : kMargin);

    // The block decoder and the tone curve on their own, over the data's
    // first blocks.
    for (size_t at = 0; at + 16 <= samples.size() && at < 256; at += 16) {
        uint32_t words[4];
        for (int32_t w = 0; w < 4; ++w)
            words[w] = uint32_t(samples[at + 4 * w]) | uint32_t(samples[at + 4 * w + 1]) << 8 |
                       uint32_t(samples[at + 4 * w + 2]) << 16 | uint32_t(samples[at + 4 * w + 3]) << 24;
        uint16_t out[16];
        RawSampleDecoder::decodeBlock(words, out);
        for (uint16_t v : out) {
            uint16_t expanded = v;
            d.expandSample(&expanded);
            if (v > 2047 || expanded > 16383)
                __builtin_trap();
        }
    }
    return 0;
}
