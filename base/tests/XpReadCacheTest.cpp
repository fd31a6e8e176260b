/*
 * Checks that a read cache laid over a stream answers as the bare stream would, and that it
 * refuses writes. ReadFrom seeks, reads and asks the position, and packs the answers into an
 * Outcome, so the cache and a second stream over the same bytes can be compared in one step. Spans
 * supplies the awkward positions, and Pattern supplies bytes that depend on their offset. Each
 * source stream is declared before its cache and so is destroyed after it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/XpFile.h"
#include "base/XpMemoryFile.h"
#include "base/XpReadCache.h"
#include "fixtures/XpTempDir.h"

namespace xp_read_cache_test {

namespace {

constexpr uint64_t kBlock = XpReadCache::kBlockSize;

// The shifted term changes every 512 bytes, where i * 13 alone would repeat after 256. Offset 0
// gives 0 and offset 512 gives 6656 + 1, which is 1 as a byte, so data taken from a wrong offset
// shows up.
std::vector<uint8_t> Pattern(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 13 + (i >> 9));
    return bytes;
}

struct Outcome {
    XpResult result = XP_OK;
    uint64_t got = 0;
    int64_t after = 0;
    std::vector<uint8_t> bytes;

    // Compares all four members, so the filler bytes beyond a short read count as well.
    bool operator==(const Outcome&) const = default;
};

Outcome ReadFrom(XpAbstractFile& stream, int64_t position, uint64_t count)
{
    Outcome o;
    // The filler shows which bytes a read left alone. A count of 0 still gets one byte, so data()
    // has a real element to point to and a stray write into it would be noticed.
    o.bytes.assign(count == 0 ? 1 : count, 0xEE);
    stream.Seek(position, XP_SEEK_BEGIN);
    o.result = stream.Read(o.bytes.data(), count, &o.got);
    o.after = stream.Tell();
    return o;
}

// Positions and counts around block edges and the stream's end.
struct Span {
    const char* what;
    int64_t position;
    uint64_t count;
};

// The size must exceed a block by a few bytes for these names to hold. Past the end asks for 8
// bytes where 3 are left; beyond the end starts 100 bytes after the last one.
std::vector<Span> Spans(uint64_t size)
{
    return {
        {"the first bytes", 0, 8},
        {"inside a block", 100, 12},
        {"up to a block's end", int64_t(kBlock) - 4, 4},
        {"across a block edge", int64_t(kBlock) - 5, 12},
        {"a whole block, not aligned", 3, kBlock},
        {"more than a block", 10, kBlock + 1},
        {"up to the end", int64_t(size) - 7, 7},
        {"past the end", int64_t(size) - 3, 8},
        {"at the end", int64_t(size), 4},
        {"beyond the end", int64_t(size) + 100, 4},
        {"nothing", 50, 0},
    };
}

class XpReadCacheTest : public xpfixtures::XpTempDirTest {};

// Every read answers as the stream itself: the same code, count, bytes and
// position, from a disk file (a short read is an error) and a memory file
// (a short read is not).
TEST_F(XpReadCacheTest, ReadsAnswerAsTheStreamDoes)
{
    // The extra 1000 bytes keep the spans at the stream's end away from the start of the last
    // block.
    const uint64_t size = 3 * kBlock + 1000;
    const std::vector<uint8_t> data = Pattern(size);
    const XpString path = WriteBytes("data.bin", data);
    XpFile disk;
    XpFile diskReference;
    ASSERT_EQ(disk.OpenPath(path, XP_FILE_READ, XP_SHARE_READ), XP_OK);
    ASSERT_EQ(diskReference.OpenPath(path, XP_FILE_READ, XP_SHARE_READ), XP_OK);
    std::vector<uint8_t> memoryBytes = data;
    std::vector<uint8_t> referenceBytes = data;
    XpMemoryFile memory(memoryBytes.data(), size, false);
    XpMemoryFile memoryReference(referenceBytes.data(), size, false);

    struct Pair {
        const char* what;
        XpAbstractFile& stream;
        XpAbstractFile& reference;
    };
    for (const Pair& pair : {Pair{"disk", disk, diskReference}, Pair{"memory", memory, memoryReference}}) {
        XpReadCache cache(pair.stream);
        EXPECT_EQ(cache.GetSize(), int64_t(size));
        // Twice: the second round comes from blocks already read.
        for (int round = 0; round < 2; ++round) {
            for (const Span& span : Spans(size)) {
                const Outcome expected = ReadFrom(pair.reference, span.position, span.count);
                EXPECT_EQ(ReadFrom(cache, span.position, span.count), expected)
                    << pair.what << ": " << span.what << ", round " << round;
                // The source's own position must follow the cached read too, even in the second
                // round.
                EXPECT_EQ(pair.stream.Tell(), expected.after) << pair.what << ": " << span.what;
            }
        }
    }
}

// Small reads scattered over the stream read each block once; with more
// blocks in use than are kept, the least used one is read again and every
// read still gives the stream's bytes.
TEST_F(XpReadCacheTest, SmallReadsCostOneReadPerBlock)
{
    const uint64_t blocks = XpReadCache::kBlockCount + 4;
    std::vector<uint8_t> data = Pattern(blocks * kBlock);
    XpMemoryFile memory(data.data(), data.size(), false);
    XpReadCache cache(memory);

    uint8_t value[12];
    for (uint64_t i = 0; i < 200; ++i) {
        // The modulus keeps all 12 bytes within the first kBlockCount blocks: the highest start is
        // 13 bytes before their end. Nothing has to be dropped in this loop.
        const int64_t at = int64_t((i * 7919) % (XpReadCache::kBlockCount * kBlock - 12));
        ASSERT_EQ(ReadFrom(cache, at, 12).bytes, std::vector<uint8_t>(data.begin() + at, data.begin() + at + 12));
    }
    // Equality checks both sides: the 200 reads touched each of these blocks, and none was fetched
    // twice.
    EXPECT_EQ(cache.SourceReads(), XpReadCache::kBlockCount);

    for (uint64_t round = 0; round < 3; ++round) {
        for (uint64_t b = 0; b < blocks; ++b) {
            // Going round four blocks more than are kept forces replacement. The round shifts the
            // offset by one byte, so a block fetched again is checked at a new place.
            const int64_t at = int64_t(b * kBlock + 100 + round);
            cache.Seek(at, XP_SEEK_BEGIN);
            uint64_t got = 0;
            ASSERT_EQ(cache.Read(value, sizeof value, &got), XP_OK);
            ASSERT_EQ(got, sizeof value);
            ASSERT_EQ(std::memcmp(value, data.data() + at, sizeof value), 0) << "block " << b;
        }
    }
}

TEST_F(XpReadCacheTest, RefusesWrites)
{
    std::vector<uint8_t> data = Pattern(100);
    XpMemoryFile memory(data.data(), data.size(), false);
    XpReadCache cache(memory);
    // Starts at 9 so that the 0 below must have been stored by the refused write.
    uint64_t written = 9;
    EXPECT_EQ(cache.Write(data.data(), 4, &written), XP_E_FILE_ACCESS);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(cache.SetLength(10), XP_E_FILE_ACCESS);
    EXPECT_EQ(memory.GetSize(), 100);
    EXPECT_TRUE(cache.IsReadOnly());
}

} // namespace

} // namespace xp_read_cache_test
