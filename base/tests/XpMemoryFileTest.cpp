/*
 * Checks a memory-backed stream and memory-mapped files against exact sizes, positions and result
 * codes. The stream tests write a known byte pattern, move the position and inspect the block
 * directly, which covers owned blocks that can grow and borrowed ones that cannot. The mapping
 * tests write a real file, open it as a file part, map a window of it through a view and compare
 * the window's bytes with the source. A file part must be given to a view before the view can
 * move, flush or change protection. The allocation granularity is shared by all mappings, so the
 * fixture resets it after each test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/XpDateTime.h"
#include "base/XpFile.h"
#include "base/XpMemoryFile.h"
#include "fixtures/XpTempDir.h"

namespace xp_memory_file_test {

namespace {

// The i >> 8 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, while byte 256 is
// 1792 + 1, cut to 1. A comparison therefore notices data shifted by a whole 256-byte run.
std::vector<uint8_t> Pattern(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    return bytes;
}

} // namespace

// --- XpMemoryFile -----------------------------------------------------------

TEST(XpMemoryFileTest, GrowsInSteps)
{
    XpMemoryFile file;
    uint8_t byte = 0;
    // Starts at a value no read here can give, so the check for 0 proves that a failed read still
    // stores its count.
    uint64_t got = 9;
    EXPECT_EQ(file.Read(&byte, 1, &got), XP_E_FILE_EOF);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(file.GetBuffer(), nullptr);

    const auto data = Pattern(65536);
    uint64_t written = 0;
    EXPECT_EQ(file.Write(data.data(), 10, &written), XP_OK);
    EXPECT_EQ(written, 10u);
    EXPECT_EQ(file.GetSize(), 10);
    EXPECT_EQ(file.GetCapacity(), 65536u);
    EXPECT_EQ(file.Tell(), 10);
    EXPECT_EQ(file.GetOwnership(), XpMemoryFile::kOwned);

    XpMemoryFile big;
    EXPECT_EQ(big.Write(data.data(), data.size(), nullptr), XP_OK);
    // A full step asks for one more: 65536 bytes take 131072, not 65536, so the capacity of a
    // growing block stays above its content.
    EXPECT_EQ(big.GetCapacity(), 131072u);
    EXPECT_EQ(std::memcmp(big.GetBuffer(), data.data(), data.size()), 0);

    // The rule is (bytes / 65536 + 1) * 65536, which gives 65536 for 65535 and 131072 for 65536.
    // From UINT64_MAX - 65535 upwards the next step would be 2^64, which does not fit, and 0
    // reports that no capacity exists.
    const std::pair<uint64_t, uint64_t> steps[] = {
        {0, 65536}, {1, 65536}, {65535, 65536}, {65536, 131072}, {UINT64_MAX - 65535, 0}, {UINT64_MAX, 0}};
    for (const auto& [bytes, capacity] : steps)
        EXPECT_EQ(file.CapacityFor(bytes), capacity) << bytes;

    // Large blocks grow by half their size, still in whole 64 KiB steps, so
    // writing a big stream in small pieces copies it only a few times.
    XpMemoryFile stream;
    const auto piece = Pattern(4096);
    // ASSERT leaves the test on a failed write; with EXPECT the size would stop growing and the
    // loop would never end.
    while (stream.GetSize() <= 4 * 65536)
        ASSERT_EQ(stream.Write(piece.data(), piece.size(), nullptr), XP_OK);
    // The loop ends at 266240 bytes, which by size alone would need five steps. Growing a
    // four-step block by half gives six, and an exact multiple goes up once more, as in the table
    // above, to seven.
    EXPECT_EQ(stream.GetCapacity(), 7u * 65536u);
}

// A read that gets fewer bytes than asked for still succeeds, and the count tells how many
// arrived. End of data is reported only when nothing at all is left, so callers must check the
// count and not just the result.
TEST(XpMemoryFileTest, ReadAnswersSuccessForTheRestThenEndOfData)
{
    XpMemoryFile file;
    const auto data = Pattern(10);
    ASSERT_EQ(file.Write(data.data(), data.size(), nullptr), XP_OK);
    ASSERT_EQ(file.Seek(0, XP_SEEK_BEGIN), XP_OK);
    uint8_t buffer[20] = {};
    uint64_t got = 0;
    EXPECT_EQ(file.Read(buffer, sizeof buffer, &got), XP_OK);
    EXPECT_EQ(got, 10u);
    EXPECT_EQ(std::memcmp(buffer, data.data(), 10), 0);
    EXPECT_EQ(file.Read(buffer, sizeof buffer, &got), XP_E_FILE_EOF);
    EXPECT_EQ(got, 0u);
    // Closing keeps the content readable.
    EXPECT_EQ(file.Close(), XP_OK);
    ASSERT_EQ(file.Seek(0, XP_SEEK_BEGIN), XP_OK);
    EXPECT_EQ(file.Read(buffer, 3, &got), XP_OK);
    EXPECT_EQ(got, 3u);
}

// Positions past the end are allowed, as the seek to INT64_MAX shows. Refused are targets below
// zero or beyond the signed 64-bit range, and a refused seek leaves the position where it was.
TEST(XpMemoryFileTest, SeekRefusesPositionsOutsideTheStream)
{
    XpMemoryFile file;
    const auto data = Pattern(10);
    ASSERT_EQ(file.Write(data.data(), data.size(), nullptr), XP_OK);
    EXPECT_EQ(file.Seek(-3, XP_SEEK_END), XP_OK);
    EXPECT_EQ(file.Tell(), 7);
    EXPECT_EQ(file.Seek(-1, XP_SEEK_BEGIN), XP_E_FILE_ARG);
    // From position 7 this would land on -1.
    EXPECT_EQ(file.Seek(-8, XP_SEEK_CURRENT), XP_E_FILE_ARG);
    EXPECT_EQ(file.Seek(INT64_MAX, XP_SEEK_CURRENT), XP_E_FILE_ARG);
    EXPECT_EQ(file.Tell(), 7);
    EXPECT_EQ(file.Seek(2, 5), XP_OK); // any other origin counts from the position
    EXPECT_EQ(file.Tell(), 9);

    // A write whose end cannot be represented fails before touching memory.
    ASSERT_EQ(file.Seek(INT64_MAX, XP_SEEK_BEGIN), XP_OK);
    uint64_t written = 5;
    EXPECT_EQ(file.Write(data.data(), 2, &written), XP_E_FILE_DISK_FULL);
    EXPECT_EQ(written, 0u);
    ASSERT_EQ(file.Seek(1, XP_SEEK_BEGIN), XP_OK);
    // Position 1 plus UINT64_MAX wraps round to 0, so a test of the sum alone would let this write
    // through and read far beyond the ten source bytes.
    EXPECT_EQ(file.Write(data.data(), UINT64_MAX, nullptr), XP_E_FILE_DISK_FULL);
    EXPECT_EQ(file.GetSize(), 10);
}

// Seeking past the end allocates and resizes nothing; the later write does both. Memory from an
// allocator is not zeroed by itself, so the 100 skipped bytes have to be cleared for the content
// to be defined.
TEST(XpMemoryFileTest, WritingPastTheEndLeavesZerosInTheGap)
{
    XpMemoryFile file;
    ASSERT_EQ(file.Seek(100, XP_SEEK_BEGIN), XP_OK);
    uint8_t byte = 0xEE;
    uint8_t buffer[4];
    EXPECT_EQ(file.Read(buffer, 4, nullptr), XP_E_FILE_EOF);
    ASSERT_EQ(file.Write(&byte, 1, nullptr), XP_OK);
    EXPECT_EQ(file.GetSize(), 101);
    const auto* block = static_cast<const uint8_t*>(file.GetBuffer());
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(block[i], 0) << i;
    EXPECT_EQ(block[100], 0xEE);
}

TEST(XpMemoryFileTest, SetLengthResizesTheContent)
{
    XpMemoryFile empty;
    // With no block yet there is nothing to resize, which is a state error and not an implicit
    // allocation.
    EXPECT_EQ(empty.SetLength(4), XP_E_FILE_STATE);

    XpMemoryFile file;
    const auto data = Pattern(10);
    ASSERT_EQ(file.Write(data.data(), data.size(), nullptr), XP_OK);
    EXPECT_EQ(file.SetLength(4), XP_OK);
    EXPECT_EQ(file.GetSize(), 4);
    // The position was 10 and is pulled back to the new end. Growing later leaves it at 4.
    EXPECT_EQ(file.Tell(), 4);

    EXPECT_EQ(file.SetLength(70000), XP_OK);
    EXPECT_EQ(file.GetCapacity(), 131072u);
    EXPECT_EQ(file.Tell(), 4);
    // Fetched after the growth, because reallocating may move the block and leave an earlier
    // pointer dangling.
    const auto* block = static_cast<const uint8_t*>(file.GetBuffer());
    EXPECT_EQ(std::memcmp(block, data.data(), 4), 0);
    // Bytes 4 to 9 held pattern data before the cut. They must come back as zeros, so growing
    // cannot bring old content to light again.
    for (int i = 4; i < 70000; ++i)
        ASSERT_EQ(block[i], 0) << i;
    // An owned block shrinks with the content.
    EXPECT_EQ(file.SetLength(0), XP_OK);
    // Even empty content keeps one step, as CapacityFor(0) is 65536.
    EXPECT_EQ(file.GetCapacity(), 65536u);
}

TEST(XpMemoryFileTest, OpenWithWriteEmptiesButKeepsTheBlock)
{
    XpMemoryFile file;
    const auto data = Pattern(10);
    ASSERT_EQ(file.Write(data.data(), data.size(), nullptr), XP_OK);
    // Opening for reading does not rewind: the position stays at 10, and a caller who wants the
    // content has to seek first.
    EXPECT_EQ(file.Open(XP_FILE_READ, 0), XP_OK);
    EXPECT_EQ(file.GetSize(), 10);
    EXPECT_EQ(file.Tell(), 10);
    EXPECT_EQ(file.Open(XP_FILE_WRITE, 0), XP_OK);
    EXPECT_EQ(file.GetSize(), 0);
    EXPECT_EQ(file.Tell(), 0);
    EXPECT_NE(file.GetBuffer(), nullptr);
}

// The file is told of only 8 of the 16 bytes. The rest stays at 0xAA as a guard: an overrun would
// put the pattern's first byte, 0, into block[8].
TEST(XpMemoryFileTest, BorrowedBlocksAreNeverGrownOrFreed)
{
    uint8_t block[16];
    std::memset(block, 0xAA, sizeof block);
    XpMemoryFile file(block, 8, false);
    EXPECT_EQ(file.GetOwnership(), XpMemoryFile::kBorrowed);
    EXPECT_EQ(file.GetCapacity(), 8u);

    const auto data = Pattern(16);
    EXPECT_EQ(file.Write(data.data(), 8, nullptr), XP_OK); // fits
    EXPECT_EQ(std::memcmp(block, data.data(), 8), 0);
    uint64_t written = 7;
    EXPECT_EQ(file.Write(data.data(), 1, &written), XP_E_FILE_DISK_FULL);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(block[8], 0xAA);
    // Unlike the file without a block, this one has something to resize but may not enlarge it, so
    // the failure is a full disk and not a wrong state.
    EXPECT_EQ(file.SetLength(9), XP_E_FILE_DISK_FULL);
    EXPECT_EQ(file.SetLength(3), XP_OK);
    EXPECT_EQ(file.GetBuffer(), block);

    // A borrowed block comes back to the caller, and the file is left empty, as if newly made.
    EXPECT_EQ(file.Detach(), block);
    EXPECT_EQ(file.GetBuffer(), nullptr);
    EXPECT_EQ(file.GetSize(), 0);
    EXPECT_EQ(file.GetOwnership(), XpMemoryFile::kNoBlock);
}

TEST(XpMemoryFileTest, AttachAndDetachOwnedBlocks)
{
    XpMemoryFile file;
    auto* first = static_cast<uint8_t*>(std::malloc(32));
    std::memset(first, 1, 32);
    EXPECT_EQ(file.Attach(first, 32, true), XP_OK);
    EXPECT_EQ(file.GetSize(), 32);
    EXPECT_EQ(file.GetOwnership(), XpMemoryFile::kOwned);
    // Growing an owned block reallocates it.
    ASSERT_EQ(file.Seek(0, XP_SEEK_END), XP_OK);
    ASSERT_EQ(file.WriteUInt8(2), XP_OK);
    // The attached 32 bytes were full, so the 33rd forces a move from the caller's odd size to the
    // regular 64 KiB steps. The pointer in first must not be used from here on.
    EXPECT_EQ(file.GetCapacity(), 65536u);

    // Attaching another block releases the owned one (the sanitizer sees any leak).
    auto* second = static_cast<uint8_t*>(std::malloc(4));
    EXPECT_EQ(file.Attach(second, 4, true), XP_OK);
    EXPECT_EQ(file.GetBuffer(), second);
    // Detach hands back borrowed blocks but answers null for an owned one, so it is no way to take
    // over the memory. The pointer in second is not to be used after this.
    EXPECT_EQ(file.Detach(), nullptr);
    EXPECT_EQ(file.GetBuffer(), nullptr);

    // The destructor frees an owned block.
    XpMemoryFile owner(std::malloc(10), 10, XP_ORDER_LITTLE_ENDIAN, true);
    EXPECT_EQ(owner.GetByteOrder(), XP_ORDER_LITTLE_ENDIAN);
}

TEST(XpMemoryFileTest, TitleAndStamps)
{
    XpMemoryFile file;
    const XpString title = file.GetTitle();
    EXPECT_EQ(title.Left(12), XpString(u"Memory File("));
    EXPECT_LE(title.GetLength(), 64);

    XpDateTime created, modified, accessed;
    EXPECT_EQ(file.GetTimes(&created, &modified, &accessed), XP_OK);
    EXPECT_TRUE(created.IsValid());
    EXPECT_TRUE(modified.IsValid());
    EXPECT_TRUE(accessed.IsValid());
    EXPECT_FALSE(file.IsReadOnly());
    EXPECT_FALSE(file.IsHidden());
    const XpDateTime when(int64_t{1136073600});
    EXPECT_EQ(file.SetTimes(&when, nullptr, nullptr), XP_E_FILE_NOT_SUPPORTED);

    // A bare stamp set starts with nothing valid, whereas a new memory file already has all three.
    // Reading touches only the access time, and writing sets the modification time without ever
    // filling in the creation time.
    XpFileTime stamps;
    EXPECT_FALSE(stamps.GetCreated().IsValid());
    stamps.TouchRead();
    EXPECT_FALSE(stamps.GetCreated().IsValid());
    EXPECT_FALSE(stamps.GetModified().IsValid());
    EXPECT_TRUE(stamps.GetAccessed().IsValid());
    stamps.TouchWrite();
    EXPECT_TRUE(stamps.GetModified().IsValid());
    EXPECT_FALSE(stamps.GetCreated().IsValid());
}

// --- XpMemoryMappedFile -----------------------------------------------------

namespace {

class XpMemoryMappedFileTest : public xpfixtures::XpTempDirTest {
protected:
    // The granularity is a static setting, so a value chosen by one test would otherwise change
    // the offsets later tests see.
    void TearDown() override { XpMemoryMappedFile::SetAllocationGranularity(0); }

    XpString MakeFile(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        // Built from iterators so that zero bytes in the pattern do not end the string early.
        Write(name, std::string(bytes.begin(), bytes.end()));
        return Path(name);
    }

    // Reads through the file's path and not through a view, so it shows what really reached the
    // file.
    static std::vector<uint8_t> ReadBack(const XpString& path)
    {
        const std::string bytes = ReadFile(path.ToUtf8());
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }

    // Distance from the start of the mapping to the start of the window. It is nonzero when the
    // wanted offset does not lie on a granularity boundary.
    static ptrdiff_t IntoMapping(const XpMemoryMappedFile::View& view)
    {
        return static_cast<const uint8_t*>(view.GetAddress()) - static_cast<const uint8_t*>(view.GetMappedBase());
    }
};

} // namespace

TEST_F(XpMemoryMappedFileTest, MapsAWholeFileReadOnly)
{
    const auto bytes = Pattern(10000);
    const XpString path = MakeFile("whole", bytes);
    XpMemoryMappedFile file;
    // A length of 0 stands for the whole file here, and the same holds for the view's size below.
    ASSERT_EQ(file.Open(path, 0, 0, 0, 0, 0), XP_OK);
    EXPECT_EQ(file.GetSize(), 10000);
    EXPECT_EQ(file.GetPath(), path);

    XpMemoryMappedFile::View view(0, 0, nullptr, 0, 0);
    ASSERT_EQ(file.MapView(view), XP_OK);
    EXPECT_EQ(view.GetAddress(), view.GetMappedBase());
    EXPECT_EQ(view.GetSize(), 10000u);
    EXPECT_EQ(view.GetFileSize(), 10000u);
    EXPECT_EQ(std::memcmp(view.GetAddress(), bytes.data(), bytes.size()), 0);

    // The view outlives the file object and its closed mapping.
    EXPECT_EQ(file.Close(), XP_OK);
    EXPECT_EQ(file.Close(), XP_OK);
    file = XpMemoryMappedFile();
    EXPECT_EQ(static_cast<const uint8_t*>(view.GetAddress())[9999], bytes[9999]);
}

TEST_F(XpMemoryMappedFileTest, ViewsAlignToTheGranularity)
{
    const auto bytes = Pattern(200000);
    const XpString path = MakeFile("big", bytes);
    XpMemoryMappedFile file;
    ASSERT_EQ(file.Open(path, 0, 0, 0, 0, 1), XP_OK);

    // The mapping starts at the boundary below the offset: 70000 - 65536 = 4464, and 70000 - 17 *
    // 4096 = 368. The window's own offset and bytes must be the same either way.
    for (const auto& [granularity, into] : {std::pair{65536u, 4464}, std::pair{4096u, 368}}) {
        ASSERT_EQ(XpMemoryMappedFile::SetAllocationGranularity(granularity), XP_OK);
        XpMemoryMappedFile::View view(70000, 100);
        ASSERT_EQ(file.MapView(view), XP_OK);
        EXPECT_EQ(IntoMapping(view), into);
        EXPECT_EQ(view.GetOffset(), 70000u);
        EXPECT_EQ(static_cast<const uint8_t*>(view.GetAddress())[0], bytes[70000]);
    }
    // 1000 is not a power of two.
    EXPECT_EQ(XpMemoryMappedFile::SetAllocationGranularity(1000), XP_E_FILE_ARG);
}

TEST_F(XpMemoryMappedFileTest, WindowsMoveInsideTheMappingAndRemapOutside)
{
    const auto bytes = Pattern(300000);
    const XpString path = MakeFile("moving", bytes);
    ASSERT_EQ(XpMemoryMappedFile::SetAllocationGranularity(65536), XP_OK);
    XpMemoryMappedFile file(path, 0, 0, 0, 0, 0);
    XpMemoryMappedFile::View view(70000, 1000);
    ASSERT_EQ(view.SetFile(file), XP_OK); // opens the file part on first use
    void* base = view.GetMappedBase();

    ASSERT_EQ(view.MoveBy(2000), XP_OK);
    // The window now covers 72000 to 72999, still within the mapping that starts at 65536, so only
    // the address moves.
    EXPECT_EQ(view.GetMappedBase(), base);
    EXPECT_EQ(view.GetOffset(), 72000u);
    EXPECT_EQ(static_cast<const uint8_t*>(view.GetAddress())[0], bytes[72000]);

    ASSERT_EQ(view.SetOffset(250000), XP_OK);
    // 250000 lies outside the first mapping; the boundary below it is 3 * 65536 = 196608, which
    // puts the window 53392 bytes in.
    EXPECT_EQ(IntoMapping(view), 250000 - 196608);
    EXPECT_EQ(static_cast<const uint8_t*>(view.GetAddress())[999], bytes[250999]);
    ASSERT_EQ(view.SetSize(2000), XP_OK);
    EXPECT_EQ(static_cast<const uint8_t*>(view.GetAddress())[1999], bytes[251999]);

    // The target would be -10000. A refused move leaves the view mapped at its old offset, unlike
    // the move to the end of the file further down.
    EXPECT_EQ(view.MoveBy(-260000), XP_E_FILE_ARG);
    EXPECT_EQ(view.GetOffset(), 250000u);

    // A window is cut at the end of the file.
    ASSERT_EQ(view.SetOffset(299990), XP_OK);
    EXPECT_EQ(view.GetSize(), 10u);

    // An offset at the end leaves the view unmapped.
    EXPECT_EQ(view.SetOffset(300000), XP_E_FILE_EOF);
    EXPECT_FALSE(view.IsMapped());
    // Offset 0 would be valid, but an unmapped view does not map itself again.
    EXPECT_EQ(view.SetOffset(0), XP_E_FILE_STATE);
    EXPECT_EQ(view.Flush(), XP_E_FILE_STATE);
    EXPECT_EQ(view.Protect(0, 0), XP_E_FILE_STATE);
}

TEST_F(XpMemoryMappedFileTest, WritableAndCopyOnWriteViews)
{
    const auto bytes = Pattern(8192);
    const XpString path = MakeFile("rw", bytes);

    XpMemoryMappedFile shared;
    ASSERT_EQ(shared.Open(path, 0, 1, 0, 0, 0), XP_OK);
    XpMemoryMappedFile::View writable(100, 10, nullptr, 1, 0);
    ASSERT_EQ(shared.MapView(writable), XP_OK);
    // The pattern holds 0xBC at offset 100, so finding 0x42 in the file can only come from this
    // store.
    static_cast<uint8_t*>(writable.GetAddress())[0] = 0x42;
    EXPECT_EQ(writable.Flush(), XP_OK);
    EXPECT_EQ(writable.Lock(), XP_OK);
    EXPECT_EQ(writable.Unlock(), XP_OK);
    EXPECT_EQ(writable.Protect(0, 0), XP_OK);
    EXPECT_EQ(ReadBack(path)[100], 0x42);

    XpMemoryMappedFile privateCopy;
    ASSERT_EQ(privateCopy.Open(path, 0, 1, 1, 0, 0), XP_OK);
    XpMemoryMappedFile::View copy(200, 10, nullptr, 1, 1);
    ASSERT_EQ(privateCopy.MapView(copy), XP_OK);
    static_cast<uint8_t*>(copy.GetAddress())[0] = 0x17;
    // The store changed a private page, so the file still has its pattern byte, 0x78.
    EXPECT_EQ(ReadBack(path)[200], bytes[200]);

    // A writable view of a read-only file part is refused.
    XpMemoryMappedFile readOnly;
    ASSERT_EQ(readOnly.Open(path, 0, 0, 0, 0, 0), XP_OK);
    XpMemoryMappedFile::View refused(0, 10, nullptr, 1, 0);
    EXPECT_EQ(readOnly.MapView(refused), XP_E_FILE_ACCESS);
    EXPECT_FALSE(refused.IsMapped());
}

TEST_F(XpMemoryMappedFileTest, ReadWriteOpenCreatesAndExtends)
{
    const XpString path = Path("grown");
    XpMemoryMappedFile file;
    ASSERT_EQ(file.Open(path, 5000, 1, 0, 1, 0), XP_OK);
    EXPECT_EQ(file.GetSize(), 5000);
    // The file has its full length as soon as Open returns, before any view is mapped.
    EXPECT_EQ(ReadBack(path).size(), 5000u);

    // Read-only parts cannot reach bytes the file does not have.
    XpMemoryMappedFile tooLong;
    // Refused at opening and not at first access, since touching a page wholly beyond the end of a
    // file raises a signal instead of returning an error.
    EXPECT_EQ(tooLong.Open(path, 9000, 0, 0, 0, 0), XP_E_FILE_ARG);
}

TEST_F(XpMemoryMappedFileTest, FailuresWithoutAFilePart)
{
    XpMemoryMappedFile none;
    XpMemoryMappedFile::View view;
    EXPECT_EQ(none.MapView(view), XP_E_FILE_STATE);
    EXPECT_EQ(none.Reopen(), XP_E_FILE_STATE);
    EXPECT_EQ(none.Close(), XP_E_FILE_STATE);
    // -1 keeps "no file part" apart from an empty file, whose size is 0.
    EXPECT_EQ(none.GetSize(), -1);
    EXPECT_TRUE(none.GetPath().IsEmpty());
    EXPECT_EQ(view.GetFileSize(), 0u);

    XpMemoryMappedFile missing;
    EXPECT_EQ(missing.Open(Path("missing"), 0, 0, 0, 0, 0), XP_E_FILE_NOT_FOUND);
    // Mapping after a failed Open repeats the reason of that failure, where an object never given
    // a path reports a state error.
    EXPECT_EQ(missing.MapView(view), XP_E_FILE_NOT_FOUND);

    const XpString empty = MakeFile("empty", {});
    XpMemoryMappedFile nothing;
    ASSERT_EQ(nothing.Open(empty, 0, 0, 0, 0, 0), XP_OK);
    // An empty file opens normally, but a mapping of length zero is not possible, so the failure
    // shows up only here.
    EXPECT_EQ(nothing.MapView(view), XP_E_FILE_EOF);
}

} // namespace xp_memory_file_test
