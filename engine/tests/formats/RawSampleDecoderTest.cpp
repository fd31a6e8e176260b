#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/EngineResult.h"
#include "engine/formats/RawSampleDecoder.h"
#include "fixtures/raw/HostileRawFiles.h"
#include "fixtures/raw/RawFileWriter.h"

namespace raw_sample_decoder_test {

using namespace vize_moriva;
using xpfixtures::RawEncoding;
using xpfixtures::RawFile;
using xpfixtures::RawFileOptions;

namespace {

constexpr int16_t kUntouched = int16_t(0x5A5A);
constexpr int32_t kMargin = 3;

// A plane of width x height inside a margin, every sample of the allocation
// set to kUntouched, so that a write outside the image shows.
struct Plane {
    PlaneBuffer buffer;

    Plane(int32_t width, int32_t height)
    {
        EXPECT_EQ(buffer.allocate(width, height, kMargin), 0);
        // The whole allocation, the few samples past the last row included.
        int16_t* start = buffer.origin() + (buffer.allocation() - buffer.origin());
        std::fill_n(start, buffer.sampleCount(), kUntouched);
    }

    uint16_t at(int32_t x, int32_t y) const { return uint16_t(*buffer.pixel(x, y)); }

    // The samples outside width x height that a decoder changed.
    int32_t changedOutside() const
    {
        int32_t changed = 0;
        const int16_t* all = buffer.allocation();
        for (int32_t i = 0; i < buffer.sampleCount(); ++i) {
            const int64_t offset = &all[i] - buffer.origin();
            const int64_t y = offset >= 0 ? offset / buffer.stride() : -1;
            const int64_t x = offset >= 0 ? offset % buffer.stride() : -1;
            const bool inside = y < buffer.height() && x < buffer.width() && offset >= 0;
            changed += !inside && all[i] != kUntouched;
        }
        return changed;
    }

    bool untouched() const
    {
        const int16_t* all = buffer.allocation();
        return std::all_of(all, all + buffer.sampleCount(), [](int16_t s) { return s == kUntouched; });
    }

    std::vector<uint16_t> samples() const
    {
        std::vector<uint16_t> out;
        for (int32_t y = 0; y < buffer.height(); ++y)
            for (int32_t x = 0; x < buffer.width(); ++x)
                out.push_back(at(x, y));
        return out;
    }
};

RawSampleDecoder decoderFor(const std::vector<uint8_t>& data, int32_t coding, bool bigEndian = false,
                            int32_t model = -1)
{
    RawSampleDecoder d{.rawData = data.data(), .rawDataSize = int64_t(data.size()), .bigEndianSamples = bigEndian,
                       .compressionKind = coding, .modelCode = model};
    for (int32_t i = 0; i < 4; ++i) {
        d.curveBreakpoints[i] = xpfixtures::kBlockCurveBreakpoints[size_t(i)];
        d.curveOffsets[i] = xpfixtures::kBlockCurveOffsets[size_t(i)];
    }
    return d;
}

// The image data of a fixture file, in a buffer of exactly its length.
std::vector<uint8_t> strip(const RawFile& file)
{
    return std::vector<uint8_t>(file.bytes.begin() + file.layout.strip,
                                file.bytes.begin() + file.layout.strip + file.layout.stripBytes);
}

RawFileOptions vzk(RawEncoding encoding, uint32_t width, uint32_t height, int32_t model = 258)
{
    RawFileOptions o;
    o.encoding = encoding;
    o.modelCode = model;
    o.columnGeometryModel = model;
    o.width = width;
    o.height = height;
    o.previewWidth = o.previewHeight = o.thumbnailWidth = o.thumbnailHeight = 0;
    return o;
}

// The block words of max, min, their positions and fourteen deltas.
std::array<uint32_t, 4> block(uint32_t max, uint32_t min, uint32_t imax, uint32_t imin,
                              const std::array<uint32_t, 14>& deltas)
{
    std::array<uint32_t, 4> w{max | min << 11 | imax << 22 | imin << 26, 0, 0, 0};
    for (uint32_t k = 0; k < 14; ++k)
        for (uint32_t b = 0; b < 7; ++b)
            if (deltas[k] >> b & 1) {
                const uint32_t bit = 30 + 7 * k + b;
                w[bit / 32] |= 1u << (bit % 32);
            }
    return w;
}

// Bits most significant first, for hand-made column streams.
class Bits {
public:
    Bits& put(uint32_t value, int32_t count)
    {
        for (int32_t i = count - 1; i >= 0; --i) {
            if (m_used % 8 == 0)
                bytes.push_back(0);
            if (value >> i & 1)
                bytes.back() |= uint8_t(0x80 >> (m_used % 8));
            ++m_used;
        }
        return *this;
    }
    // The length code of h = 2 to 12: 10, 010, then h − 2 zeros and a one.
    Bits& length(int32_t h) { return h == 2 ? put(0b10, 2) : h == 3 ? put(0b010, 3) : put(1, h - 1); }
    Bits& zero() { return put(0b011, 3); }
    Bits& plusOne() { return put(0b111, 3); }
    // Eleven zero bits: no length code, so after a difference of 0 nothing
    // changes any more.
    Bits& stop() { return put(0, 11); }

    std::vector<uint8_t> bytes;

private:
    int64_t m_used = 0;
};

} // namespace

TEST(RawSampleDecoder, SixteenBitSamplesInEitherByteOrder)
{
    const std::vector<uint8_t> data = {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8};
    Plane big(4, 2), little(4, 2);
    EXPECT_EQ(decoderFor(data, kRawCodingPlain16, true).decodeRawData(&big.buffer), 0);
    EXPECT_EQ(decoderFor(data, kRawCodingPlain16, false).decodeRawData(&little.buffer), 0);
    EXPECT_EQ(big.samples(), (std::vector<uint16_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(little.samples(), (std::vector<uint16_t>{256, 512, 768, 1024, 1280, 1536, 1792, 2048}));
    EXPECT_EQ(big.changedOutside(), 0);
    EXPECT_EQ(little.changedOutside(), 0);
}

TEST(RawSampleDecoder, TwelveBitPairsAndAnOddWidth)
{
    // Three columns: the second sample of each row's last pair lies past
    // the row and is dropped.
    const std::vector<uint8_t> data = {0xAB, 0xCD, 0xEF, 0x12, 0x34, 0x56, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF};
    Plane plane(3, 2);
    EXPECT_EQ(decoderFor(data, kRawCodingPacked12).decodeRawData(&plane.buffer), 0);
    EXPECT_EQ(plane.samples(), (std::vector<uint16_t>{0xDAB * 4, 0xEFC * 4, 0x412 * 4, 4, 0, 0xFFF * 4}));
    EXPECT_EQ(plane.changedOutside(), 0);
}

TEST(RawSampleDecoder, BlockValuesAndTheirShift)
{
    struct Case {
        const char* what;
        uint32_t max, min, imax, imin, delta;
        std::array<uint16_t, 4> first;  // positions 0 to 3
    };
    const Case cases[] = {
        {"deltas 127, shift 4", 2047, 0, 0, 1, 127, {2047, 0, 2032, 2032}},
        {"spread 127, shift 0", 227, 100, 3, 2, 1, {101, 101, 100, 227}},
        {"spread 128, shift 1", 228, 100, 3, 2, 1, {102, 102, 100, 228}},
        {"spread 1023, shift 3", 1123, 100, 3, 2, 1, {108, 108, 100, 1123}},
        {"spread 1024, shift 4", 1124, 100, 3, 2, 1, {116, 116, 100, 1124}},
        {"min above max, shift 0", 10, 500, 3, 2, 1, {501, 501, 500, 10}},
        {"min + delta past 2047", 2047, 1000, 0, 1, 127, {2047, 1000, 2047, 2047}},
    };
    for (const Case& c : cases) {
        std::array<uint32_t, 14> deltas;
        deltas.fill(c.delta);
        uint16_t out[16];
        RawSampleDecoder::decodeBlock(block(c.max, c.min, c.imax, c.imin, deltas).data(), out);
        EXPECT_EQ((std::array<uint16_t, 4>{out[0], out[1], out[2], out[3]}), c.first) << c.what;
    }

    // Each delta once, in position order past min and max.
    std::array<uint32_t, 14> rising;
    for (uint32_t k = 0; k < 14; ++k)
        rising[k] = 5 * k + 1;
    uint16_t out[16];
    RawSampleDecoder::decodeBlock(block(120, 10, 15, 4, rising).data(), out);
    EXPECT_EQ(std::vector<uint16_t>(out, out + 16),
              (std::vector<uint16_t>{11, 16, 21, 26, 10, 31, 36, 41, 46, 51, 56, 61, 66, 71, 76, 120}));
}

TEST(RawSampleDecoder, ABlockWithOnePositionForMinAndMaxTakesZeroForTheMissingDelta)
{
    // Fifteen positions ask for a delta; the block holds fourteen. The last
    // position was found by the fuzz target to reach past the deltas.
    std::array<uint32_t, 14> deltas;
    deltas.fill(127);
    for (uint32_t both : {0u, 5u, 15u}) {
        uint16_t out[16];
        RawSampleDecoder::decodeBlock(block(300, 200, both, both, deltas).data(), out);
        std::vector<uint16_t> expected(16, 200 + 127);
        expected[both] = 200;
        expected[both == 15 ? 14 : 15] = 200;
        EXPECT_EQ(std::vector<uint16_t>(out, out + 16), expected) << both;
    }
}

TEST(RawSampleDecoder, TheBlockToneCurve)
{
    const RawSampleDecoder d = decoderFor({}, kRawCodingBlocks);
    const std::pair<uint16_t, uint16_t> cases[] = {
        {0x7FF, 16383},    // (16376 - 12075) x 4 = 17204, limited
        {1000, 2000},      // 8000 / 4
        {1300, 3200},      // the pieces join: (10400 - 4000) / 2
        {1001, 2004},      // (8008 - 4000) / 2
        {0xF800 | 1, 2},   // only the low 11 bits count
    };
    for (auto [in, expected] : cases) {
        uint16_t v = in;
        d.expandSample(&v);
        EXPECT_EQ(v, expected) << in;
    }
    // An offset above its piece gives 0 there.
    RawSampleDecoder high = d;
    high.curveOffsets[0] = 9000;
    uint16_t v = 1001;
    high.expandSample(&v);
    EXPECT_EQ(v, 0);
}

TEST(RawSampleDecoder, FixtureFilesDecodeToTheirSamples)
{
    // 520 columns: the 32-sample units of the block coding straddle rows,
    // and so the bands of rows that threads decode. The pair codings' data
    // of 520 columns also fills a plane of 519 (the same 260 pairs a row),
    // whose rows end in a pair whose second sample is dropped.
    struct Case {
        RawEncoding encoding;
        bool bigEndian;
        int32_t planeWidth = 520;
    };
    for (Case c : {Case{RawEncoding::Plain16, true}, Case{RawEncoding::Plain16, false},
                   Case{RawEncoding::Packed12, false}, Case{RawEncoding::Packed12, false, 519},
                   Case{RawEncoding::Blocks, false}, Case{RawEncoding::Blocks, false, 519}}) {
        RawFileOptions o = vzk(c.encoding, 520, 386);
        o.bigEndianSamples = c.bigEndian;
        const RawFile file = xpfixtures::WriteRawFile(o);
        ASSERT_TRUE(file.error.empty()) << file.error;
        const std::vector<uint8_t> data = strip(file);
        std::vector<uint16_t> expected;
        for (size_t i = 0; i < file.decoded.size(); ++i)
            if (int32_t(i % file.width) < c.planeWidth)
                expected.push_back(file.decoded[i]);
        // One thread, bands of rows on several, and every processor.
        for (int32_t threads : {1, 4, 5, 0}) {
            SCOPED_TRACE(::testing::Message() << int(c.encoding) << ", width " << c.planeWidth << " on " << threads
                                              << " threads");
            Plane plane(c.planeWidth, int32_t(file.height));
            RawSampleDecoder d = decoderFor(data, int32_t(c.encoding), c.bigEndian);
            d.threadCount = threads;
            EXPECT_EQ(d.checkPlaneSize(c.planeWidth, int32_t(file.height)), 0);
            ASSERT_EQ(d.decodeRawData(&plane.buffer), 0);
            EXPECT_EQ(plane.samples(), expected);
            EXPECT_EQ(plane.changedOutside(), 0);
        }
    }
}

TEST(RawSampleDecoder, ColumnCodedFixtureRightmostColumnFirst)
{
    const RawFile file = xpfixtures::WriteRawFile(vzk(RawEncoding::Columns, 512, 384, 259));
    ASSERT_TRUE(file.error.empty()) << file.error;
    ASSERT_EQ(file.width, 3880u);
    ASSERT_EQ(file.height, 2600u);
    std::vector<uint8_t> data = strip(file);
    Plane plane(3880, 2600);
    ASSERT_EQ(decoderFor(data, kRawCodingColumns, false, 259).decodeRawData(&plane.buffer), 0);
    EXPECT_EQ(plane.samples(), file.decoded);
    EXPECT_EQ(plane.changedOutside(), 0);

    // The writer pads its stream; a stream that ends on its last code
    // decodes the same, one that ends before it runs out.
    data.resize(data.size() - 8);
    Plane unpadded(3880, 2600);
    ASSERT_EQ(decoderFor(data, kRawCodingColumns, false, 259).decodeRawData(&unpadded.buffer), 0);
    EXPECT_EQ(unpadded.samples(), file.decoded);
    data.resize(data.size() - 1);
    EXPECT_EQ(decoderFor(data, kRawCodingColumns, false, 259).decodeRawData(&unpadded.buffer), kEngineBadFormat);
    data.resize(data.size() / 2);
    EXPECT_EQ(decoderFor(data, kRawCodingColumns, false, 259).decodeRawData(&unpadded.buffer), kEngineBadFormat);
    EXPECT_EQ(unpadded.changedOutside(), 0);
}

TEST(RawSampleDecoder, HandMadeColumnStreams)
{
    struct Expected {
        int32_t x, y;
        uint16_t value;
    };
    struct Case {
        const char* what;
        int32_t model;
        std::vector<uint8_t> stream;
        std::vector<Expected> samples;
    };
    Bits lastFour;
    for (int32_t l = 0; l < 1532; ++l)
        lastFour.zero();
    for (int32_t l = 0; l < 4; ++l)
        lastFour.plusOne();
    const Case cases[] = {
        // 1 1 1: length 1, positive → e = 1, the first value 4 at the top of
        // the rightmost column; then +1 → 8 two rows below, then nothing
        // moves.
        {"first code 1 1 1",
         261,
         Bits().plusOne().plusOne().zero().stop().bytes,
         {{3879, 0, 4}, {3879, 2, 8}, {3879, 4, 8}, {3879, 1, 8}, {0, 2599, 8}}},
        // Model 260: runs of 1536 values, 3064 rows. The rightmost column's
        // even run holds 1532 zeros and four fillers of +1 each: the even
        // rows stay 0, and the odd run starts from e = 4.
        {"the last four values of a run are not stored",
         260,
         lastFour.zero().stop().bytes,
         {{4599, 0, 0}, {4599, 3062, 0}, {4599, 1, 16}, {4599, 3063, 16}, {4598, 0, 16}}},
    };
    for (const Case& c : cases) {
        RawSampleDecoder::ColumnGeometry g;
        ASSERT_TRUE(RawSampleDecoder::columnGeometry(c.model, &g));
        Plane plane(g.columns, g.rows());
        ASSERT_EQ(decoderFor(c.stream, kRawCodingColumns, false, c.model).decodeRawData(&plane.buffer), 0) << c.what;
        for (const Expected& e : c.samples)
            EXPECT_EQ(plane.at(e.x, e.y), e.value) << c.what << " at " << e.x << ", " << e.y;
        EXPECT_EQ(plane.changedOutside(), 0) << c.what;
    }
}

TEST(RawSampleDecoder, ColumnLengthCodesAndNegativeDifferences)
{
    // Each length 2 to 12 once up and once down again: 2^(h−1) + u, then
    // −(2^h − 1 − u).
    Bits bits;
    std::vector<int32_t> expected;
    int32_t e = 0;
    for (int32_t h = 2; h <= 12; ++h) {
        const uint32_t u = (1u << (h - 1)) - 1;  // the largest of its length: 2^h − 1
        bits.length(h).put(1, 1).put(u, h - 1);
        e += int32_t((1u << (h - 1)) + u);
        expected.push_back(e);
        bits.length(h).put(0, 1).put(0, h - 1);  // −(2^h − 1)
        e -= int32_t((1u << h) - 1);
        expected.push_back(e);
    }
    bits.put(0b110, 3);  // −1
    expected.push_back(--e);
    bits.zero().stop();
    Plane plane(3880, 2600);
    ASSERT_EQ(decoderFor(bits.bytes, kRawCodingColumns, false, 259).decodeRawData(&plane.buffer), 0);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(plane.at(3879, int32_t(2 * i)), uint16_t(expected[i] * 4)) << i;
}

TEST(RawSampleDecoder, DataShortOfThePlaneIsRefusedLongerDataReadOnlyAsFarAsThePlane)
{
    struct Case {
        int32_t coding;
        int32_t width, height;
        size_t bytes;  // exactly what the plane takes
    };
    const Case cases[] = {
        {kRawCodingPlain16, 6, 3, 36},
        {kRawCodingPacked12, 6, 3, 27},
        {kRawCodingPacked12, 5, 3, 27},
        {kRawCodingBlocks, 40, 2, 96},  // 40 pairs: two whole units and half of one
        {kRawCodingBlocks, 7, 3, 32},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> data(c.bytes + 64);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = uint8_t(i * 37 + 11);
        // Longer: the plane is filled and nothing beyond it written.
        Plane longer(c.width, c.height);
        EXPECT_EQ(decoderFor(data, c.coding).decodeRawData(&longer.buffer), 0) << c.coding;
        EXPECT_EQ(longer.changedOutside(), 0) << c.coding;
        // Exact, from a buffer of that length: the same samples.
        data.resize(c.bytes);
        Plane exact(c.width, c.height);
        EXPECT_EQ(decoderFor(data, c.coding).decodeRawData(&exact.buffer), 0) << c.coding;
        EXPECT_EQ(exact.samples(), longer.samples()) << c.coding;
        // One byte short: refused, the plane untouched.
        data.pop_back();
        Plane shorter(c.width, c.height);
        EXPECT_EQ(decoderFor(data, c.coding).checkPlaneSize(c.width, c.height), kEngineBadFormat);
        EXPECT_EQ(decoderFor(data, c.coding).decodeRawData(&shorter.buffer), kEngineBadFormat) << c.coding;
        EXPECT_TRUE(shorter.untouched()) << c.coding;
    }
}

TEST(RawSampleDecoder, RefusedCodingsModelsAndPlanes)
{
    const std::vector<uint8_t> data(4096, 0x6D);
    Plane small(16, 8);
    EXPECT_EQ(decoderFor(data, 4).decodeRawData(&small.buffer), kEngineBadFormat);
    EXPECT_EQ(decoderFor(data, -1).decodeRawData(&small.buffer), kEngineBadFormat);
    EXPECT_TRUE(small.untouched());

    // The column coding: only its three models, only at their own size.
    for (int32_t model : {258, 262, 0, -1})
        EXPECT_EQ(decoderFor(data, kRawCodingColumns, false, model).checkPlaneSize(3880, 2600), kEngineBadFormat)
            << model;
    EXPECT_EQ(decoderFor(data, kRawCodingColumns, false, 259).checkPlaneSize(3880, 2600), 0);
    EXPECT_EQ(decoderFor(data, kRawCodingColumns, false, 261).checkPlaneSize(3880, 2600), 0);
    EXPECT_EQ(decoderFor(data, kRawCodingColumns, false, 260).checkPlaneSize(4600, 3064), 0);
    EXPECT_EQ(decoderFor(data, kRawCodingColumns, false, 260).checkPlaneSize(3880, 2600), kEngineBadFormat);
    EXPECT_EQ(decoderFor(data, kRawCodingColumns, false, 259).decodeRawData(&small.buffer), kEngineBadFormat);
    EXPECT_TRUE(small.untouched());

    // No plane, or one without samples.
    for (int32_t coding = 0; coding < 4; ++coding) {
        PlaneBuffer empty;
        EXPECT_EQ(decoderFor(data, coding, false, 259).decodeRawData(nullptr), kEngineBadFormat);
        EXPECT_EQ(decoderFor(data, coding, false, 259).decodeRawData(&empty), kEngineBadFormat);
    }
    for (auto [w, h] : {std::pair{0, 8}, {8, 0}, {-2, 8}})
        EXPECT_EQ(decoderFor(data, kRawCodingPlain16).checkPlaneSize(w, h), kEngineBadFormat);

    // Sizes whose sample count needs more than 32 bits, against data of
    // 4096 bytes.
    for (int32_t coding = 0; coding < 3; ++coding)
        EXPECT_EQ(decoderFor(data, coding).checkPlaneSize(65536, 65536), kEngineBadFormat) << coding;
    RawSampleDecoder none = decoderFor(data, kRawCodingPlain16);
    none.rawData = nullptr;
    EXPECT_EQ(none.checkPlaneSize(2, 2), kEngineBadFormat);
}

TEST(RawSampleDecoder, ABlockFixtureWithOnePositionForMinAndMax)
{
    const RawFile blocks =
        xpfixtures::MakeHostileRawFile(xpfixtures::Hostile::BlocksIminEqualsImax, vzk(RawEncoding::Blocks, 512, 384));
    ASSERT_TRUE(blocks.error.empty()) << blocks.error;
    const std::vector<uint8_t> data = strip(blocks);
    Plane plane(512, 384);
    EXPECT_EQ(decoderFor(data, kRawCodingBlocks).decodeRawData(&plane.buffer), 0);
    const std::vector<uint16_t> samples = plane.samples();
    EXPECT_TRUE(std::equal(samples.begin() + 32, samples.end(), blocks.decoded.begin() + 32));
    EXPECT_EQ(plane.changedOutside(), 0);
}

namespace {

// The image data of a file at `at`, served as a source would serve it; a
// read outside the data fails the test, and every read fails once
// `failAfter` reads were served.
class StripSource : public RawSampleSource {
public:
    StripSource(std::vector<uint8_t> data, int64_t at) : m_data(std::move(data)), m_at(at) {}

    bool read(int64_t offset, uint8_t* into, int64_t bytes) const override
    {
        const int64_t begin = offset - m_at;
        EXPECT_GE(begin, 0);
        EXPECT_LE(begin + bytes, int64_t(m_data.size()));
        if (begin < 0 || begin + bytes > int64_t(m_data.size()) || m_reads.fetch_add(1) >= failAfter)
            return false;
        std::copy_n(m_data.begin() + begin, bytes, into);
        int64_t largest = m_largest.load();
        while (bytes > largest && !m_largest.compare_exchange_weak(largest, bytes)) {
        }
        return true;
    }

    int64_t largestRead() const { return m_largest.load(); }
    int32_t failAfter = INT32_MAX;

private:
    std::vector<uint8_t> m_data;
    int64_t m_at = 0;
    mutable std::atomic<int32_t> m_reads{0};
    mutable std::atomic<int64_t> m_largest{0};
};

} // namespace

// Read from a source, every coding gives the samples it gives from memory,
// without a read of the whole data where rows stand alone; a source that
// cannot read fails the decode with 6.
TEST(RawSampleDecoder, ASourceGivesTheSamplesOfMemoryInSlicesOfRows)
{
    struct Case {
        RawEncoding encoding;
        bool bigEndian;
        uint32_t width;
        uint32_t height;
        int32_t planeWidth;
        int32_t model = 258;
    };
    for (Case c : {Case{RawEncoding::Plain16, true, 520, 386, 520}, Case{RawEncoding::Plain16, false, 520, 386, 520},
                   Case{RawEncoding::Packed12, false, 1200, 900, 1199}, Case{RawEncoding::Blocks, false, 1200, 900, 1200},
                   Case{RawEncoding::Blocks, false, 520, 386, 519}, Case{RawEncoding::Columns, false, 512, 384, 3880, 259}}) {
        const RawFile file = xpfixtures::WriteRawFile(vzk(c.encoding, c.width, c.height, c.model));
        ASSERT_TRUE(file.error.empty()) << file.error;
        const std::vector<uint8_t> data = strip(file);
        const int32_t height = int32_t(file.height);
        const int32_t coding = int32_t(c.encoding);
        Plane fromMemory(c.planeWidth, height);
        RawSampleDecoder memory = decoderFor(data, coding, c.bigEndian, c.model);
        ASSERT_EQ(memory.decodeRawData(&fromMemory.buffer), 0);
        // The column coding is one stream, decoded on one thread either way.
        for (int32_t threads : {0, 1}) {
            if (threads == 1 && c.encoding == RawEncoding::Columns)
                continue;
            SCOPED_TRACE(::testing::Message() << "coding " << coding << ", width " << c.planeWidth << " on "
                                              << threads << " threads");
            StripSource source(data, 4096);
            RawSampleDecoder d = decoderFor({}, coding, c.bigEndian, c.model);
            d.rawData = nullptr;
            d.rawDataSize = int64_t(data.size());
            d.source = &source;
            d.sourceOffset = 4096;
            d.threadCount = threads;
            EXPECT_EQ(d.checkPlaneSize(c.planeWidth, height), 0);
            Plane plane(c.planeWidth, height);
            ASSERT_EQ(d.decodeRawData(&plane.buffer), 0);
            EXPECT_EQ(plane.samples(), fromMemory.samples());
            EXPECT_EQ(plane.changedOutside(), 0);
            if (c.encoding == RawEncoding::Plain16) {
                EXPECT_EQ(source.largestRead(), int64_t(c.width) * 2);  // a row at a time, into its place
            } else if (c.encoding != RawEncoding::Columns && data.size() > (size_t(1) << 20)) {
                EXPECT_LT(source.largestRead(), int64_t(data.size()));
            }

            StripSource failing(data, 4096);
            failing.failAfter = 0;
            d.source = &failing;
            Plane failed(c.planeWidth, height);
            EXPECT_EQ(d.decodeRawData(&failed.buffer), kEngineCannotOpen);
            EXPECT_EQ(failed.changedOutside(), 0);
        }
    }
}

} // namespace raw_sample_decoder_test
