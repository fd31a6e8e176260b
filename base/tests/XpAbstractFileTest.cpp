/*
 * Checks typed reads and writes in both byte orders, and the translation of errno values into
 * result codes. Bytes supplies a read-only stream for the reading tests, and Content turns a
 * written stream back into raw bytes for comparison. The byte order is state of the stream: an
 * order passed to a 16-bit or wider call stays in force for the calls after it, so the sequence of
 * calls within a test matters.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/XpAbstractFile.h"
#include "base/XpMemoryFile.h"

namespace xp_abstract_file_test {

namespace {

// A memory stream over a copy of the given bytes, never written to.
struct Bytes {
    // The parameter hides the member of the same name, so this->data is needed to reach the stored
    // vector. The stream is built on that vector's buffer, which works because data is declared
    // before file and is therefore initialised first.
    explicit Bytes(std::vector<uint8_t> data) : data(std::move(data)), file(this->data.data(), this->data.size(), false) {}
    std::vector<uint8_t> data;
    XpMemoryFile file;
};

// Copies GetSize() bytes from the start of the buffer, so the position the writes left behind
// plays no part.
std::vector<uint8_t> Content(XpMemoryFile& file)
{
    const auto* block = static_cast<const uint8_t*>(file.GetBuffer());
    return std::vector<uint8_t>(block, block + file.GetSize());
}

} // namespace

TEST(XpAbstractFileTest, TypedReadsFollowTheStreamOrder)
{
    for (const auto& [order, expected] : {std::pair{XP_ORDER_BIG_ENDIAN, 0x12345678u},
                                          std::pair{XP_ORDER_LITTLE_ENDIAN, 0x78563412u}}) {
        Bytes in({0x12, 0x34, 0x56, 0x78});
        ASSERT_EQ(in.file.SetByteOrder(order), XP_OK);
        uint32_t value = 0;
        EXPECT_EQ(in.file.ReadUInt32(&value, XP_ORDER_KEEP), XP_OK);
        EXPECT_EQ(value, expected) << "order " << order;
    }
}

TEST(XpAbstractFileTest, OrderArgumentIsStickyAndEightBitCallsIgnoreIt)
{
    Bytes in({0x01, 0x02, 0x12, 0x34, 0x56, 0x78, 0xAB, 0xCD, 0xEF});
    in.file.SetByteOrder(XP_ORDER_LITTLE_ENDIAN);

    uint16_t half = 0;
    EXPECT_EQ(in.file.ReadUInt16(&half, XP_ORDER_BIG_ENDIAN), XP_OK);
    EXPECT_EQ(half, 0x0102);
    EXPECT_EQ(in.file.GetByteOrder(), XP_ORDER_BIG_ENDIAN);
    uint32_t word = 0;
    // KEEP takes the order left by the read above. Had the stream gone back to little-endian, the
    // bytes 12 34 56 78 would come out as 0x78563412.
    EXPECT_EQ(in.file.ReadUInt32(&word, XP_ORDER_KEEP), XP_OK);
    EXPECT_EQ(word, 0x12345678u);

    uint8_t byte = 0;
    EXPECT_EQ(in.file.ReadUInt8(&byte, XP_ORDER_LITTLE_ENDIAN), XP_OK);
    EXPECT_EQ(byte, 0xAB);
    EXPECT_EQ(in.file.GetByteOrder(), XP_ORDER_BIG_ENDIAN);
    int8_t signedByte = 0;
    EXPECT_EQ(in.file.ReadInt8(&signedByte, XP_ORDER_LITTLE_ENDIAN), XP_OK);
    EXPECT_EQ(signedByte, static_cast<int8_t>(0xCD));
    EXPECT_EQ(in.file.GetByteOrder(), XP_ORDER_BIG_ENDIAN);

    // An unknown order argument keeps the stream's order.
    in.file.Seek(2, XP_SEEK_BEGIN);
    EXPECT_EQ(in.file.ReadUInt32(&word, 9), XP_OK);
    EXPECT_EQ(word, 0x12345678u);
}

TEST(XpAbstractFileTest, StreamWithoutOrderReadsBigEndian)
{
    Bytes in({0x01, 0x02});
    EXPECT_EQ(in.file.GetByteOrder(), XP_ORDER_NOT_SET);
    // The host is expected to be little-endian, so the 0x0102 below shows that an unset order does
    // not fall back to the host's, which would give 0x0201.
    EXPECT_EQ(in.file.GetHostByteOrder(), XP_ORDER_LITTLE_ENDIAN);
    uint16_t value = 0;
    EXPECT_EQ(in.file.ReadUInt16(&value, XP_ORDER_KEEP), XP_OK);
    EXPECT_EQ(value, 0x0102);
}

TEST(XpAbstractFileTest, SetByteOrderAcceptsOnlyKnownCodes)
{
    XpMemoryFile file;
    EXPECT_EQ(file.SetByteOrder(XP_ORDER_LITTLE_ENDIAN), XP_OK);
    EXPECT_EQ(file.SetByteOrder(7), XP_E_FAIL);
    EXPECT_EQ(file.SetByteOrder(0), XP_E_FAIL);
    // KEEP is accepted but changes nothing, and the refused codes left the order alone too, so the
    // first setting is still there.
    EXPECT_EQ(file.SetByteOrder(XP_ORDER_KEEP), XP_OK);
    EXPECT_EQ(file.GetByteOrder(), XP_ORDER_LITTLE_ENDIAN);

    // The order constructors take only 1 and 2.
    EXPECT_EQ(XpMemoryFile(XP_ORDER_LITTLE_ENDIAN).GetByteOrder(), XP_ORDER_LITTLE_ENDIAN);
    EXPECT_EQ(XpMemoryFile(XP_ORDER_KEEP).GetByteOrder(), XP_ORDER_NOT_SET);
}

TEST(XpAbstractFileTest, TypedWritesProduceTheBytesOfTheirOrder)
{
    XpMemoryFile out;
    EXPECT_EQ(out.WriteUInt32(0x12345678u, XP_ORDER_LITTLE_ENDIAN), XP_OK);
    EXPECT_EQ(out.WriteUInt16(0xABCD, XP_ORDER_KEEP), XP_OK);
    EXPECT_EQ(out.WriteInt16(-2, XP_ORDER_BIG_ENDIAN), XP_OK);
    EXPECT_EQ(out.WriteUInt64(0x0102030405060708ull, XP_ORDER_KEEP), XP_OK);
    EXPECT_EQ(out.WriteUInt8(0x99, XP_ORDER_LITTLE_ENDIAN), XP_OK);
    EXPECT_EQ(out.GetByteOrder(), XP_ORDER_BIG_ENDIAN);
    // 78 56 34 12 and CD AB are little-endian, the second through the sticky order. -2 is 0xFFFE
    // and goes out big-endian as FF FE, and the 64-bit value follows in that same order.
    EXPECT_EQ(Content(out), (std::vector<uint8_t>{0x78, 0x56, 0x34, 0x12, 0xCD, 0xAB, 0xFF, 0xFE,
                                                  1, 2, 3, 4, 5, 6, 7, 8, 0x99}));
}

TEST(XpAbstractFileTest, EveryWidthRoundTripsInBothOrders)
{
    for (int32_t order : {XP_ORDER_BIG_ENDIAN, XP_ORDER_LITTLE_ENDIAN}) {
        XpMemoryFile file;
        ASSERT_EQ(file.WriteUInt64(0xF1E2D3C4B5A69788ull, order), XP_OK);
        ASSERT_EQ(file.WriteInt64(-1234567890123ll, order), XP_OK);
        ASSERT_EQ(file.WriteUInt32(0xDEADBEEFu, order), XP_OK);
        ASSERT_EQ(file.WriteInt32(-19, order), XP_OK);
        ASSERT_EQ(file.WriteUInt16(0xBEEF, order), XP_OK);
        ASSERT_EQ(file.WriteInt16(-300, order), XP_OK);
        ASSERT_EQ(file.WriteInt8(-5, order), XP_OK);
        EXPECT_EQ(file.GetSize(), 8 + 8 + 4 + 4 + 2 + 2 + 1);

        file.Seek(0, XP_SEEK_BEGIN);
        uint64_t u64 = 0;
        int64_t i64 = 0;
        uint32_t u32 = 0;
        int32_t i32 = 0;
        uint16_t u16 = 0;
        int16_t i16 = 0;
        int8_t i8 = 0;
        EXPECT_EQ(file.ReadUInt64(&u64, order), XP_OK);
        // The reads from here on name no order, so they give the values back only if the default
        // argument keeps the one in force.
        EXPECT_EQ(file.ReadInt64(&i64), XP_OK);
        EXPECT_EQ(file.ReadUInt32(&u32), XP_OK);
        EXPECT_EQ(file.ReadInt32(&i32), XP_OK);
        EXPECT_EQ(file.ReadUInt16(&u16), XP_OK);
        EXPECT_EQ(file.ReadInt16(&i16), XP_OK);
        EXPECT_EQ(file.ReadInt8(&i8), XP_OK);
        EXPECT_EQ(u64, 0xF1E2D3C4B5A69788ull);
        EXPECT_EQ(i64, -1234567890123ll);
        EXPECT_EQ(u32, 0xDEADBEEFu);
        EXPECT_EQ(i32, -19);
        EXPECT_EQ(u16, 0xBEEF);
        EXPECT_EQ(i16, -300);
        EXPECT_EQ(i8, -5);
    }
}

// A memory stream answers success for a short read; a typed value must not
// be taken from bytes that were never there.
TEST(XpAbstractFileTest, TypedReadPastTheEndFailsAndZeroesMissingBytes)
{
    Bytes in({0xAB, 0xCD});
    // Filled with ones, so that bytes the read clears can be told from bytes it leaves alone.
    uint32_t value = 0xFFFFFFFFu;
    EXPECT_EQ(in.file.ReadUInt32(&value, XP_ORDER_BIG_ENDIAN), XP_E_FILE_EOF);
    // The two bytes that exist land where a full big-endian read would put them, in the high half;
    // the missing two count as zero.
    EXPECT_EQ(value, 0xABCD0000u);

    uint16_t atEnd = 0xFFFF;
    EXPECT_EQ(in.file.ReadUInt16(&atEnd), XP_E_FILE_EOF);
    EXPECT_EQ(atEnd, 0);
    uint8_t byte = 0xFF;
    EXPECT_EQ(in.file.ReadUInt8(&byte), XP_E_FILE_EOF);
    EXPECT_EQ(byte, 0);
}

TEST(XpAbstractFileTest, ErrnoMapsOntoFileCodes)
{
    // With ENOENT the mode decides: a pure read reports a missing file, while a mode that includes
    // writing reports a failed creation. The sequential flag makes no difference.
    EXPECT_EQ(xpResultFromErrno(XP_FILE_READ, ENOENT), XP_E_FILE_NOT_FOUND);
    EXPECT_EQ(xpResultFromErrno(XP_FILE_READ | XP_FILE_SEQUENTIAL, ENOENT), XP_E_FILE_NOT_FOUND);
    EXPECT_EQ(xpResultFromErrno(XP_FILE_WRITE, ENOENT), XP_E_FILE_CREATE_FAILED);
    EXPECT_EQ(xpResultFromErrno(XP_FILE_READ_WRITE, ENOENT), XP_E_FILE_CREATE_FAILED);

    const std::pair<int, XpResult> table[] = {
        {0, XP_OK},
        {EBADF, 0x8108},     {EACCES, 0x8108},    {EROFS, 0x8108},       {EPERM, 0x8108},
        {EEXIST, 0x810A},    {ENOTDIR, 0x8101},   {EISDIR, 0x8101},      {ENAMETOOLONG, 0x8101},
        {EINVAL, 0x8102},    {EMFILE, 0x810B},    {ENFILE, 0x810B},      {ENOSPC, 0x8109},
        {EDQUOT, 0x8109},    {EFBIG, 0x8109},     {ENOTEMPTY, 0x8117},   {EBUSY, 0x811B},
        {ETXTBSY, 0x811B},   {ENXIO, 0x811A},     {ENODEV, 0x811A},      {ENOMEDIUM, 0x811A},
        {ESTALE, 0x8119},    {ENOMEM, 0x8401},    {EIO, 0x8100},         {ELOOP, 0x8100},
    };
    for (const auto& [error, expected] : table)
        EXPECT_EQ(xpResultFromErrno(XP_FILE_READ_WRITE, error), expected) << std::strerror(error);

    // Without a second argument the calling thread's errno is taken.
    errno = EEXIST;
    // errno is set directly before each call, because library calls made in between may change it.
    EXPECT_EQ(xpResultFromErrno(XP_FILE_READ), XP_E_FILE_EXISTS);
    errno = ENOENT;
    EXPECT_EQ(xpResultFromErrno(XP_FILE_READ), XP_E_FILE_NOT_FOUND);
}

} // namespace xp_abstract_file_test
