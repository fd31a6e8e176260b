/*
 * Checks a stream that reads and writes integers of zero to four bytes in a buffer the caller
 * owns. The tests build a small byte vector, attach it, and compare reads and writes with the
 * bytes expected for 'I' (low byte first) and 'M' (high byte first). The stream works on the
 * vector's own memory, so a write shows up in the vector, which must outlive the stream and must
 * not be resized while attached. Refused reads give -1 and refused writes give false.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "engine/formats/TiffStream.h"

namespace tiff_stream_test {

using vize_moriva::TiffStream;

namespace {

// Puts the order letter twice in front of the tail, so tail byte k stands at stream offset k + 2.
// The later expectations count from there.
std::vector<uint8_t> image(char order, std::vector<uint8_t> tail)
{
    // Sized once and filled: growing a two-byte vector by insert trips a
    // false array-bounds warning of the optimiser.
    std::vector<uint8_t> bytes(2 + tail.size(), uint8_t(order));
    std::copy(tail.begin(), tail.end(), bytes.begin() + 2);
    return bytes;
}

} // namespace

TEST(TiffStream, AttachesOnlyImagesThatStartWithAByteOrderMark)
{
    TiffStream s;
    std::vector<uint8_t> bytes = image('I', {42, 0});
    EXPECT_TRUE(s.attachMemory(bytes.data(), int32_t(bytes.size())));
    EXPECT_EQ(s.byteOrder(), 'I');
    EXPECT_TRUE(s.writable());
    bytes[0] = bytes[1] = 'M';
    // The const reference selects the read-only attach, which is why writable() turns false
    // although the memory is the same.
    const std::vector<uint8_t>& readOnly = bytes;
    EXPECT_TRUE(s.attachMemory(readOnly.data(), int32_t(readOnly.size())));
    EXPECT_EQ(s.byteOrder(), 'M');
    EXPECT_FALSE(s.writable());

    for (std::vector<uint8_t> bad : {std::vector<uint8_t>{'I', 'M', 0, 0}, std::vector<uint8_t>{'X', 'X', 0},
                                     std::vector<uint8_t>{'I'}, std::vector<uint8_t>{0xFF, 0xD8, 0xFF}}) {
        // The stream was attached to a good image just before. A refused attach must drop that one
        // too, so the byte order falls to 0 and reads fail instead of reaching the old buffer.
        EXPECT_FALSE(s.attachMemory(bad.data(), int32_t(bad.size())));
        EXPECT_EQ(s.byteOrder(), 0);
        EXPECT_EQ(s.readValue(0, 1), -1);
    }
    uint8_t* none = nullptr;
    EXPECT_FALSE(s.attachMemory(none, 10));
}

TEST(TiffStream, ReadsOnlyValuesThatLieWhollyInside)
{
    std::vector<uint8_t> bytes = image('I', {1, 2, 3, 4, 5, 6, 7, 8});  // 10 bytes
    TiffStream s;
    ASSERT_TRUE(s.attachMemory(bytes.data(), 10));
    // Offset 7 holds tail byte 5, which is 6, and offset 8 holds 7; low byte first this gives
    // 0x0706.
    EXPECT_EQ(s.readValue(7, 2), 0x0706);
    // A value may end at the last byte.
    EXPECT_EQ(s.readValue(8, 2), 0x0807);
    EXPECT_EQ(s.readValue(9, 2), -1);
    EXPECT_EQ(s.readValue(10, 1), -1);
    // An empty read exactly at the end lies inside and gives 0, while the same length on a stream
    // with no memory gives -1, as the last check of this test shows.
    EXPECT_EQ(s.readValue(10, 0), 0);
    EXPECT_EQ(s.readValue(-1, 1), -1);
    EXPECT_EQ(s.readValue(0, 5), -1);
    EXPECT_EQ(s.readValue(0, -1), -1);
    // Offsets from a file near the top of the 32-bit range do not wrap.
    EXPECT_EQ(s.readValue(INT32_MAX, 4), -1);
    EXPECT_EQ(s.readValue(INT32_MAX - 1, 2), -1);
    EXPECT_EQ(s.readValue(int64_t{UINT32_MAX}, 1), -1);
    // Adding the length to this offset would overflow even 64 bits, so the range test has to work
    // without forming that sum.
    EXPECT_EQ(s.readValue(INT64_MAX, 4), -1);
    EXPECT_FALSE(s.contains(INT64_MAX, 4));

    TiffStream empty;
    EXPECT_EQ(empty.readValue(0, 1), -1);
    EXPECT_EQ(empty.readValue(0, 0), -1);
}

TEST(TiffStream, AssemblesBytesInTheStreamOrderWithoutSign)
{
    // Values shorter than four bytes come back unsigned: FF FE in 'M' order is 65534. Four bytes
    // fill the whole int32_t, so FF FF FF FE is -2, and a legitimate four-byte value can therefore
    // equal the -1 of a failed read.
    struct Case {
        char order;
        std::vector<uint8_t> bytes;
        int32_t length;
        int32_t expected;
    };
    const Case cases[] = {
        {'M', {0x12, 0x34}, 2, 0x1234},
        {'I', {0x12, 0x34}, 2, 0x3412},
        {'M', {0xFF, 0xFE}, 2, 65534},
        {'I', {0xFF, 0xFE}, 2, 65279},
        {'I', {0x80}, 1, 128},
        {'M', {0x12, 0x34, 0x56, 0x78}, 4, 0x12345678},
        {'I', {0x12, 0x34, 0x56, 0x78}, 4, 0x78563412},
        {'M', {0xFF, 0xFF, 0xFF, 0xFE}, 4, -2},
        {'M', {0x12, 0x34, 0x56}, 3, 0x123456},
        {'I', {0x12, 0x34, 0x56}, 3, 0x563412},
        {'M', {0x12}, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = image(c.order, c.bytes);
        TiffStream s;
        ASSERT_TRUE(s.attachMemory(bytes.data(), int32_t(bytes.size())));
        EXPECT_EQ(s.readValue(2, c.length), c.expected) << c.order << " length " << c.length;
    }
}

TEST(TiffStream, WritesWholeValuesOrNothing)
{
    for (char order : {'I', 'M'}) {
        std::vector<uint8_t> bytes = image(order, std::vector<uint8_t>(8, 0));
        TiffStream s;
        ASSERT_TRUE(s.attachMemory(bytes.data(), 10));
        EXPECT_TRUE(s.writeShort(2, 0x1234));
        EXPECT_EQ(s.readShort(2), 0x1234);
        EXPECT_EQ(bytes[2], order == 'M' ? 0x12 : 0x34);
        EXPECT_TRUE(s.writeLong(6, -2));  // ends at the last byte
        EXPECT_EQ(s.readLong(6), -2);
        // Just the low eight bits are stored, so 0x1FF leaves 0xFF.
        EXPECT_TRUE(s.writeByte(4, 0x1FF));
        EXPECT_EQ(s.readByte(4), 0xFF);

        // Taken after the good writes, so that a refused write which stored part of its value
        // would show. The long at 7 needs bytes 7 to 10, one more than the buffer has.
        const std::vector<uint8_t> before = bytes;
        EXPECT_FALSE(s.writeLong(7, 0x01020304));
        EXPECT_FALSE(s.writeValue(INT32_MAX, 2, 1));
        EXPECT_FALSE(s.writeValue(-1, 1, 1));
        EXPECT_FALSE(s.writeValue(2, 5, 1));
        EXPECT_EQ(bytes, before);

        const std::vector<uint8_t>& readOnly = bytes;
        ASSERT_TRUE(s.attachMemory(readOnly.data(), 10));
        EXPECT_FALSE(s.writeByte(2, 9));
        EXPECT_EQ(bytes, before);
    }
}

TEST(TiffStream, ABlockOfItsOwnKeepsItsFileOffsetAndByteOrder)
{
    std::vector<uint8_t> block{0x00, 0x10, 0x00, 0x20};
    TiffStream s;
    // The block carries no order mark, so the caller passes the order; attachMemory would refuse
    // these bytes.
    ASSERT_TRUE(s.setMemory(block.data(), 4, 5000, 'M'));
    EXPECT_EQ(s.base(), 5000);
    // Positions stay stream positions: the base is not applied.
    EXPECT_EQ(s.readShort(2), 0x20);
    EXPECT_FALSE(s.setMemory(block.data(), 4, 0, 'X'));
    EXPECT_FALSE(s.setMemory(block.data(), -1, 0, 'I'));
    s.detach();
    EXPECT_EQ(s.readShort(0), -1);
    EXPECT_EQ(s.base(), 0);
}

} // namespace tiff_stream_test
