#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "engine/formats/KeyStream.h"
#include "fixtures/raw/FixtureKeyStream.h"
#include "fixtures/raw/RawFileWriter.h"

namespace key_stream_test {

using vize_moriva::KeyStream;

namespace {

std::vector<uint8_t> pattern(size_t n)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(i * 13 + 5);
    return v;
}

} // namespace

TEST(KeyStream, TheSameSeedTwiceRestoresTheBytes)
{
    const std::vector<uint8_t> original = pattern(1000);
    std::vector<uint8_t> bytes = original;
    KeyStream().seed(0x2F6A91C3).apply(bytes.data(), bytes.data() + bytes.size());
    EXPECT_NE(bytes, original);
    KeyStream().seed(0x2F6A91C3).apply(bytes.data(), bytes.data() + bytes.size());
    EXPECT_EQ(bytes, original);
}

TEST(KeyStream, WholeGroupsOfFourThatStartBeforeTheEnd)
{
    const std::vector<uint8_t> original = pattern(12);
    auto scrambled = [&](size_t end) {
        std::vector<uint8_t> b = original;
        KeyStream().seed(77).apply(b.data(), b.data() + end);
        return b;
    };
    const std::vector<uint8_t> eight = scrambled(8);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_NE(eight[i], original[i]) << i;
    EXPECT_TRUE(std::equal(eight.begin() + 8, eight.end(), original.begin() + 8));
    EXPECT_EQ(scrambled(7), eight);
    EXPECT_EQ(scrambled(5), eight);
    const std::vector<uint8_t> four = scrambled(4);
    EXPECT_TRUE(std::equal(four.begin(), four.begin() + 4, eight.begin()));
    EXPECT_TRUE(std::equal(four.begin() + 4, four.end(), original.begin() + 4));
    EXPECT_EQ(scrambled(0), original);
}

TEST(KeyStream, ALimitKeepsTheLastGroupInsideTheBuffer)
{
    // Six bytes of a buffer of six: the second group is cut at the buffer's
    // end, its two bytes there scrambled as the whole group would be.
    const std::vector<uint8_t> original = pattern(8);
    std::vector<uint8_t> whole = original;
    KeyStream().seed(9).apply(whole.data(), whole.data() + 8);
    std::vector<uint8_t> cut(original.begin(), original.begin() + 6);
    KeyStream().seed(9).apply(cut.data(), cut.data() + 6, cut.data() + cut.size());
    EXPECT_TRUE(std::equal(cut.begin(), cut.end(), whole.begin()));
    // And undone the same way.
    KeyStream().seed(9).apply(cut.data(), cut.data() + 8, cut.data() + cut.size());
    EXPECT_TRUE(std::equal(cut.begin(), cut.end(), original.begin()));
}

TEST(KeyStream, ReseedingRestartsTheStream)
{
    KeyStream stream;
    stream.seed(5);
    const uint32_t first = stream.next();
    const uint32_t second = stream.next();
    std::vector<uint8_t> zeros(8, 0);
    KeyStream().seed(5).apply(zeros.data(), zeros.data() + 8);
    EXPECT_EQ(zeros, (std::vector<uint8_t>{uint8_t(first >> 24), uint8_t(first >> 16), uint8_t(first >> 8),
                                           uint8_t(first), uint8_t(second >> 24), uint8_t(second >> 16),
                                           uint8_t(second >> 8), uint8_t(second)}));

    // Two ranges, each seeded of its own, are independent of each other.
    std::vector<uint8_t> a = pattern(16);
    KeyStream s;
    s.seed(5).apply(a.data(), a.data() + 8);
    s.seed(6).apply(a.data() + 8, a.data() + 16);
    std::vector<uint8_t> b = pattern(16);
    KeyStream().seed(6).apply(b.data() + 8, b.data() + 16);
    EXPECT_TRUE(std::equal(a.begin() + 8, a.end(), b.begin() + 8));
    stream.seed(5);
    EXPECT_EQ(stream.next(), first);
}

TEST(KeyStream, AgreesWithTheFixtureWriter)
{
    // The fixtures' key stream is written apart from the engine's; a long
    // run (many times round the ring) must match word for word.
    for (uint32_t seed : {0u, 1u, 0x2F6A91C3u, 0xFFFFFFFFu}) {
        KeyStream engine;
        engine.seed(seed);
        xpfixtures::FixtureKeyStream fixture;
        fixture.Seed(seed);
        for (int i = 0; i < 100000; ++i)
            ASSERT_EQ(engine.next(), fixture.Next()) << "seed " << seed << " word " << i;
    }

    // A written file's private block unscrambles with the engine's stream.
    xpfixtures::RawFileOptions o;
    o.width = 384;
    o.height = 360;
    o.previewWidth = o.thumbnailWidth = 0;
    const xpfixtures::RawFile file = xpfixtures::WriteRawFile(o);
    ASSERT_TRUE(file.error.empty()) << file.error;
    const std::vector<uint8_t> plain = xpfixtures::UnscrambledBytes(file);
    std::vector<uint8_t> bytes = file.bytes;
    uint8_t* block = bytes.data() + file.layout.block;
    KeyStream().seed(file.layout.seed).apply(block, block + file.layout.blockLength);
    EXPECT_EQ(bytes, plain);
}

TEST(KeyStream, FreshSeedsHaveNoZeroByteAndDiffer)
{
    std::set<uint32_t> seeds;
    for (int i = 0; i < 200; ++i) {
        const uint32_t seed = KeyStream::freshSeed();
        for (int byte = 0; byte < 4; ++byte)
            EXPECT_NE(seed >> (8 * byte) & 0xFF, 0u) << std::hex << seed;
        seeds.insert(seed);
    }
    // Draws in quick succession do not repeat one seed.
    EXPECT_GT(seeds.size(), 190u);
}

} // namespace key_stream_test
