#include "engine/formats/RawSampleDecoder.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <memory>
#include <new>

#include "engine/core/EngineResult.h"
#include "engine/core/ParallelDeveloper.h"
#include "../core/RunOnThreads.h"

namespace vize_moriva {

namespace {

uint64_t littleEndian64(uint64_t w)
{
    if constexpr (std::endian::native == std::endian::big)
        return __builtin_bswap64(w);
    return w;
}

// Pairs a row of the pair codings takes: a row of odd width ends in a pair
// whose second sample is dropped.
int64_t pairsPerRow(int32_t width)
{
    return (int64_t{width} + 1) / 2;
}

// Bytes the data must hold for a plane of width x height (both at least 1)
// in codings 0 to 2.
int64_t bytesNeeded(int32_t coding, int32_t width, int32_t height)
{
    const int64_t pairs = pairsPerRow(width) * height;
    switch (coding) {
    case kRawCodingPlain16:
        return int64_t{width} * height * 2;
    case kRawCodingPacked12:
        return pairs * 3;
    default:
        return (pairs + 15) / 16 * 32;  // whole 32-byte units of 16 pairs
    }
}

int32_t checkSize(const RawSampleDecoder& d, int32_t coding, int32_t width, int32_t height)
{
    if (width < 1 || height < 1)
        return kEngineBadFormat;
    switch (coding) {
    case kRawCodingPlain16:
    case kRawCodingPacked12:
    case kRawCodingBlocks:
        return (d.rawData || d.source) && d.rawDataSize >= bytesNeeded(coding, width, height) ? kEngineOk
                                                                                                 : kEngineBadFormat;
    case kRawCodingColumns: {
        RawSampleDecoder::ColumnGeometry g;
        if (!RawSampleDecoder::columnGeometry(d.modelCode, &g) || width != g.columns || height != g.rows())
            return kEngineBadFormat;
        return kEngineOk;
    }
    default:
        return kEngineBadFormat;
    }
}

int32_t checkPlane(const RawSampleDecoder& d, int32_t coding, const PlaneBuffer* plane)
{
    if (!plane || !plane->isValid())
        return kEngineBadFormat;
    return checkSize(d, coding, plane->width(), plane->height());
}

// Every sample of the column-coded plane that the stream has not reached
// yet, from value l of run `run` of column c on, to `value`.
void fillRemainingColumns(const PlaneBuffer& plane, int32_t c, int32_t run, int32_t l, int16_t value)
{
    const int32_t rows = plane.height();
    for (int32_t r = 2 * l + run; r < rows; r += 2)
        *plane.pixel(c, r) = value;
    if (run == 0) {
        for (int32_t r = 1; r < rows; r += 2)
            *plane.pixel(c, r) = value;
    }
    if (c == 0)
        return;
    std::fill_n(plane.row(0), c, value);
    for (int32_t r = 1; r < rows; ++r)
        std::memcpy(plane.row(r), plane.row(0), size_t(c) * sizeof(int16_t));
}

} // namespace

bool RawSampleDecoder::columnGeometry(int32_t modelCode, ColumnGeometry* geometry)
{
    ColumnGeometry g;
    if (modelCode == 259 || modelCode == 261)
        g = {3880, 1304};
    else if (modelCode == 260)
        g = {4600, 1536};
    else
        return false;
    if (geometry)
        *geometry = g;
    return true;
}

int32_t RawSampleDecoder::checkPlaneSize(int32_t width, int32_t height) const
{
    return checkSize(*this, compressionKind, width, height);
}

int32_t RawSampleDecoder::decodeRawData(PlaneBuffer* plane) const
{
    switch (compressionKind) {
    case kRawCodingPlain16:
        return decodePlain16(plane);
    case kRawCodingPacked12:
        return decodePacked12(plane);
    case kRawCodingBlocks:
        return decodeBlocks(plane);
    case kRawCodingColumns:
        return decodeColumns(plane);
    default:
        return kEngineBadFormat;
    }
}

namespace {

// Rows first .. end - 1 of a plane decoded by decodeRows(first, end), in
// bands of at least 64 rows spread over the threads.
template <typename DecodeRows>
void decodeInBands(int32_t threadCount, int32_t height, DecodeRows decodeRows)
{
    constexpr int32_t kMinimumBandRows = 64;
    const int32_t wanted = threadCount > 0 ? threadCount : ParallelDeveloper::processorCount();
    const int32_t bands = std::clamp(height / kMinimumBandRows, 1, std::max(wanted, 1));
    auto band = [&](int32_t k) {
        decodeRows(int32_t(int64_t{height} * k / bands), int32_t(int64_t{height} * (k + 1) / bands));
    };
    runOnThreads(bands, band);
}

// The bytes of the image data, [begin, end), that a run of rows takes.
struct ByteSpan {
    int64_t begin = 0;
    int64_t end = 0;
};

// What a band read from a source keeps in its own buffer at a time.
constexpr int64_t kSliceBytes = int64_t{256} << 10;

// Rows 0 .. height - 1 decoded in bands on the threads by decodeRows(first,
// end, p, limit), which decodes rows first .. end - 1 from p, the first
// byte of span(first, end), reading nothing at or past limit. From memory
// a band is decoded at once from `rawData`; from a source each band reads
// slices of about kSliceBytes into a buffer of its own, one after another.
// 0, 3 when a band's buffer cannot be had, or 6 when the source cannot
// read.
template <typename Span, typename DecodeRows>
int32_t decodeSpans(const RawSampleDecoder& d, int32_t height, Span span, DecodeRows decodeRows)
{
    if (!d.source) {
        decodeInBands(d.threadCount, height, [&](int32_t first, int32_t end) {
            decodeRows(first, end, d.rawData + span(first, end).begin, d.rawData + d.rawDataSize);
        });
        return kEngineOk;
    }
    std::atomic<int32_t> result{kEngineOk};
    decodeInBands(d.threadCount, height, [&](int32_t first, int32_t end) {
        const ByteSpan one = span(first, first + 1);
        const int32_t sliceRows =
            int32_t(std::clamp<int64_t>(kSliceBytes / std::max<int64_t>(one.end - one.begin, 1), 1, end - first));
        std::unique_ptr<uint8_t[]> buffer;
        int64_t capacity = 0;
        for (int32_t r = first; r < end && result.load(std::memory_order_relaxed) == kEngineOk; r += sliceRows) {
            const int32_t sliceEnd = std::min(end, r + sliceRows);
            const ByteSpan bytes = span(r, sliceEnd);
            const int64_t count = bytes.end - bytes.begin;
            if (count > capacity) {
                buffer.reset(new (std::nothrow) uint8_t[size_t(count)]);
                capacity = buffer ? count : 0;
                if (!buffer) {
                    result.store(kEngineOutOfMemory);
                    return;
                }
            }
            if (!d.source->read(d.sourceOffset + bytes.begin, buffer.get(), count)) {
                result.store(kEngineCannotOpen);
                return;
            }
            decodeRows(r, sliceEnd, buffer.get(), buffer.get() + count);
        }
    });
    return result.load();
}

// The first byte of a value stored in the other byte order than the
// machine's, swapped in place for `count` 16-bit values.
void swapBytes(int16_t* values, int32_t count)
{
    for (int32_t x = 0; x < count; ++x)
        values[x] = int16_t(__builtin_bswap16(uint16_t(values[x])));
}

} // namespace

int32_t RawSampleDecoder::decodePlain16(PlaneBuffer* plane) const
{
    if (const int32_t result = checkPlane(*this, kRawCodingPlain16, plane))
        return result;
    const int32_t width = plane->width();
    const size_t rowBytes = size_t(width) * 2;
    if (source) {
        // Each row is read straight into its place in the plane and turned
        // into the machine's byte order there.
        const bool swap = bigEndianSamples != (std::endian::native == std::endian::big);
        std::atomic<bool> failed{false};
        decodeInBands(threadCount, plane->height(), [&](int32_t first, int32_t end) {
            for (int32_t y = first; y < end && !failed.load(std::memory_order_relaxed); ++y) {
                int16_t* row = plane->row(y);
                if (!source->read(sourceOffset + int64_t(y) * int64_t(rowBytes), reinterpret_cast<uint8_t*>(row),
                                  int64_t(rowBytes))) {
                    failed.store(true);
                    return;
                }
                if (swap)
                    swapBytes(row, width);
            }
        });
        return failed.load() ? kEngineCannotOpen : kEngineOk;
    }
    decodeInBands(threadCount, plane->height(), [&](int32_t first, int32_t end) {
        const uint8_t* p = rawData + size_t(first) * rowBytes;
        for (int32_t y = first; y < end; ++y, p += rowBytes) {
            int16_t* row = plane->row(y);
            if (bigEndianSamples) {
                for (int32_t x = 0; x < width; ++x)
                    row[x] = int16_t(uint16_t(p[2 * x] << 8 | p[2 * x + 1]));
            } else {
                for (int32_t x = 0; x < width; ++x)
                    row[x] = int16_t(uint16_t(p[2 * x + 1] << 8 | p[2 * x]));
            }
        }
    });
    return kEngineOk;
}

int32_t RawSampleDecoder::decodePacked12(PlaneBuffer* plane) const
{
    if (const int32_t result = checkPlane(*this, kRawCodingPacked12, plane))
        return result;
    const int32_t width = plane->width();
    const int32_t wholePairs = width / 2;
    // Three bytes per pair, and three for a last odd sample.
    const int64_t rowBytes = int64_t(wholePairs + width % 2) * 3;
    auto span = [&](int32_t first, int32_t end) { return ByteSpan{first * rowBytes, end * rowBytes}; };
    // Eight bytes read at once hold two groups (the last two bytes unused);
    // the last groups before the limit are read byte by byte.
    return decodeSpans(*this, plane->height(), span,
                       [&](int32_t firstRow, int32_t endRow, const uint8_t* p, const uint8_t* const end) {
        for (int32_t y = firstRow; y < endRow; ++y) {
            int16_t* row = plane->row(y);
            int32_t i = 0;
            for (; i + 1 < wholePairs && end - p >= 8; i += 2, p += 6) {
                uint64_t w;
                std::memcpy(&w, p, 8);
                w = littleEndian64(w);
                row[2 * i] = int16_t((w & 0xFFF) << 2);
                row[2 * i + 1] = int16_t((w >> 12 & 0xFFF) << 2);
                row[2 * i + 2] = int16_t((w >> 24 & 0xFFF) << 2);
                row[2 * i + 3] = int16_t((w >> 36 & 0xFFF) << 2);
            }
            for (; i < wholePairs; ++i, p += 3) {
                row[2 * i] = int16_t((p[0] | (p[1] & 0x0F) << 8) << 2);
                row[2 * i + 1] = int16_t((p[1] >> 4 | p[2] << 4) << 2);
            }
            if (width % 2) {
                row[width - 1] = int16_t((p[0] | (p[1] & 0x0F) << 8) << 2);
                p += 3;
            }
        }
    });
}

int32_t RawSampleDecoder::decodeBlocks(PlaneBuffer* plane) const
{
    if (const int32_t result = checkPlane(*this, kRawCodingBlocks, plane))
        return result;
    // The tone curve once for every block value.
    uint16_t curve[2048];
    for (uint16_t v = 0; v < 2048; ++v) {
        curve[v] = v;
        expandSample(&curve[v]);
    }
    // Pair p of the raster walk comes from position p % 16 of unit p / 16,
    // whatever came before it, so bands of rows decode on their own: a band
    // starts with the unit holding its first pair, and a unit that
    // straddles two bands is decoded by both, each storing its own pairs.
    const int32_t width = plane->width();
    const int64_t perRow = pairsPerRow(width);
    auto span = [&](int32_t first, int32_t end) {
        return ByteSpan{first * perRow / 16 * 32, ((end * perRow - 1) / 16 + 1) * 32};
    };
    return decodeSpans(*this, plane->height(), span,
                       [&](int32_t firstRow, int32_t endRow, const uint8_t* units, const uint8_t*) {
        int64_t pair = firstRow * perRow;
        const int64_t firstUnit = pair / 16;
        const int64_t endPair = endRow * perRow;
        int32_t y = firstRow;
        int32_t x = 0;
        int16_t* row = plane->row(y);
        while (pair < endPair) {
            const uint8_t* p = units + size_t(pair / 16 - firstUnit) * 32;
            uint32_t words[8];
            for (int32_t w = 0; w < 8; ++w)
                words[w] = uint32_t(p[4 * w]) | uint32_t(p[4 * w + 1]) << 8 | uint32_t(p[4 * w + 2]) << 16 |
                           uint32_t(p[4 * w + 3]) << 24;
            uint16_t even[16], odd[16];
            decodeBlock(words, even);
            decodeBlock(words + 4, odd);
            const int32_t j0 = int32_t(pair % 16);
            const int32_t take = int32_t(std::min<int64_t>(16 - j0, endPair - pair));
            pair += take;
            if (x + 2 * take <= width) {
                // The common case: the pairs lie inside the row.
                for (int32_t j = j0; j < j0 + take; ++j, x += 2) {
                    row[x] = int16_t(curve[even[j]]);
                    row[x + 1] = int16_t(curve[odd[j]]);
                }
            } else {
                for (int32_t j = j0; j < j0 + take; ++j, x += 2) {
                    if (x >= width) {
                        x = 0;
                        row = plane->row(++y);
                    }
                    row[x] = int16_t(curve[even[j]]);
                    if (x + 1 < width)
                        row[x + 1] = int16_t(curve[odd[j]]);
                }
            }
            if (x >= width && pair < endPair) {
                x = 0;
                row = plane->row(++y);
            }
        }
    });
}

int32_t RawSampleDecoder::decodeColumns(PlaneBuffer* plane) const
{
    if (const int32_t result = checkPlane(*this, kRawCodingColumns, plane))
        return result;
    ColumnGeometry g;
    columnGeometry(modelCode, &g);

    // One stream: from a source it is read whole first, in parts on every
    // processor.
    std::unique_ptr<uint8_t[]> read;
    if (source) {
        const int32_t result = readWhole(&read);
        if (result != kEngineOk)
            return result;
    }

    // A 32-bit window onto the bit stream, most significant bit first: f
    // holds the next four bytes, of which s bits are used up. The window is
    // loaded ahead of the bits decoded, so bytes past the end load as 0; a
    // code that reaches into them has run out of data.
    const uint8_t* const data = source ? read.get() : rawData;
    const int64_t size = data ? std::max<int64_t>(rawDataSize, 0) : 0;
    const int64_t limitBits = 8 * size;
    int64_t next = 0;
    auto nextByte = [&]() -> uint32_t {
        const uint32_t b = next < size ? data[next] : 0;
        ++next;
        return b;
    };
    uint32_t f = 0;
    for (int32_t i = 0; i < 4; ++i)
        f = f << 8 | nextByte();
    uint32_t s = 0;
    auto bitsUsed = [&] { return 8 * (next - 4) + s; };

    // The running value wraps: only its low 14 bits reach the plane.
    uint32_t e = 0;
    int32_t h = 0;
    const int64_t rowStep = 2 * int64_t{plane->stride()};
    const int32_t kept = g.runLength - 4;
    for (int32_t c = g.columns - 1; c >= 0; --c) {
        for (int32_t run = 0; run < 2; ++run) {
            int16_t* out = plane->pixel(c, run);
            for (int32_t l = 0; l < g.runLength; ++l) {
                // The length code: 011 → 0, 11 → 1, 10 → 2, 010 → 3, and
                // m − 2 zeros and a one → m for m = 4 to 12.
                const uint32_t o = f << s;
                if (o >> 29 == 0b011) {
                    h = 0;
                    s += 3;
                } else if (o >> 30 == 0b11) {
                    h = 1;
                    s += 2;
                } else if (o >> 30 == 0b10) {
                    h = 2;
                    s += 2;
                } else if (o >> 29 == 0b010) {
                    h = 3;
                    s += 3;
                } else if (const int32_t zeros = std::countl_zero(o); zeros <= 10) {
                    h = zeros + 2;
                    s += uint32_t(zeros) + 1;
                } else {
                    // Eleven zeros match no code: the previous length stands
                    // and no bit is used, after eleven bits were looked at.
                    if (bitsUsed() + 11 > limitBits)
                        return kEngineBadFormat;
                    if (h == 0) {
                        // Nothing moves any more: every further difference is
                        // 0.
                        fillRemainingColumns(*plane, c, run, l, int16_t(uint16_t(e << 2)));
                        return kEngineOk;
                    }
                }
                while (s >= 8) {
                    f = f << 8 | nextByte();
                    s -= 8;
                }
                if (h > 0) {
                    const bool positive = (f << s) >> 31;
                    ++s;
                    if (h == 1) {
                        e += positive ? 1u : uint32_t(-1);
                    } else {
                        const uint32_t u = (f << s) >> (33 - h);
                        s += uint32_t(h) - 1;
                        e += positive ? (1u << (h - 1)) + u : 0u - ((1u << h) - 1 - u);
                    }
                }
                if (next > size && bitsUsed() > limitBits)
                    return kEngineBadFormat;
                if (l < kept) {
                    *out = int16_t(uint16_t(e << 2));
                    out += rowStep;
                }
            }
        }
    }
    return kEngineOk;
}

int32_t RawSampleDecoder::readWhole(std::unique_ptr<uint8_t[]>* bytes) const
{
    const int64_t size = std::max<int64_t>(rawDataSize, 0);
    bytes->reset(new (std::nothrow) uint8_t[size_t(std::max<int64_t>(size, 1))]);
    if (!*bytes)
        return kEngineOutOfMemory;
    constexpr int64_t kMinimumPart = int64_t{4} << 20;
    const int32_t wanted = threadCount > 0 ? threadCount : ParallelDeveloper::processorCount();
    const int32_t parts = int32_t(std::clamp<int64_t>(size / kMinimumPart, 1, std::max(wanted, 1)));
    std::atomic<bool> failed{false};
    uint8_t* const into = bytes->get();
    auto part = [&](int32_t k) {
        const int64_t begin = size * k / parts, end = size * (k + 1) / parts;
        if (end > begin && !source->read(sourceOffset + begin, into + begin, end - begin))
            failed.store(true);
    };
    runOnThreads(parts, part);
    return failed.load() ? kEngineCannotOpen : kEngineOk;
}

void RawSampleDecoder::decodeBlock(const uint32_t words[4], uint16_t out[16])
{
    const uint32_t max = words[0] & 0x7FF;
    const uint32_t min = words[0] >> 11 & 0x7FF;
    const uint32_t imax = words[0] >> 22 & 15;
    const uint32_t imin = words[0] >> 26 & 15;
    const int32_t spread = int32_t(max) - int32_t(min);
    const int32_t shift = spread < 128 ? 0 : spread < 256 ? 1 : spread < 512 ? 2 : spread < 1024 ? 3 : 4;

    // The deltas, the first at bit 30 of the 128-bit string; a fifteenth,
    // which only a block naming one position for min and max asks for, is
    // 0, and so is the sixteenth that min's or max's own position would
    // take before it is overwritten.
    const uint64_t low = uint64_t{words[0]} | uint64_t{words[1]} << 32;
    const uint64_t high = uint64_t{words[2]} | uint64_t{words[3]} << 32;
    uint32_t deltas[16];
    for (int32_t k = 0; k < 14; ++k) {
        const int32_t bit = 30 + 7 * k;
        const uint64_t bits = bit >= 64 ? high >> (bit - 64) : bit > 57 ? low >> bit | high << (64 - bit) : low >> bit;
        deltas[k] = uint32_t(bits & 0x7F);
    }
    deltas[14] = deltas[15] = 0;
    // Every position but min's and max's takes the next delta in turn.
    const uint32_t skipMax = imax != imin ? imax : 16;
    for (uint32_t p = 0; p < 16; ++p) {
        const uint32_t k = p - (p > imin) - (p > skipMax);
        out[p] = uint16_t(std::min<uint32_t>(min + (deltas[k] << shift), 2047));
    }
    out[imax] = uint16_t(max);
    out[imin] = uint16_t(min);
}

void RawSampleDecoder::expandSample(uint16_t* value) const
{
    const uint32_t v = uint32_t(*value & 0x7FF) * 8;
    const auto b = [&](int32_t i) { return uint32_t(curveBreakpoints[i]); };
    const auto o = [&](int32_t i) { return uint32_t(curveOffsets[i]); };
    uint32_t r;
    if (v <= b(0))
        r = v / 4;
    else if (v <= b(1))
        r = v < o(0) ? 0 : (v - o(0)) >> 1;
    else if (v <= b(2))
        r = v < o(1) ? 0 : v - o(1);
    else if (v <= b(3))
        r = v < o(2) ? 0 : (v - o(2)) * 2;
    else
        r = v < o(3) ? 0 : (v - o(3)) * 4;
    *value = uint16_t(std::min<uint32_t>(r, 16383));
}

} // namespace vize_moriva
