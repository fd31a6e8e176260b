/*
 * Checks how TIFF directories are read, searched, changed and written back, and how a header opens
 * the first two of them. Most tests build a small image with its directory at offset 8, read it
 * through a stream and compare entries with the values put in. Changes made through a directory's
 * entries are held in memory until write() stores them, whereas element, inline and string writes
 * go straight to the image; tests of write() therefore read the image again with a second object.
 * Lookups that fail answer -1 or null, and several tests run in both byte orders because the place
 * of a short value within its field depends on it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/formats/TiffHeader.h"
#include "engine/formats/TiffIfd.h"
#include "engine/formats/TiffStream.h"
#include "fixtures/TiffBuilder.h"
#include "formats/OneIfd.h"

namespace tiff_ifd_test {

using vize_moriva::TiffEntry;
using vize_moriva::TiffEntryList;
using vize_moriva::TiffHeader;
using vize_moriva::TiffIfd;
using vize_moriva::TiffStream;
using vize_moriva::ValuePlace;
using vize_moriva::testing::OneIfd;
using xpfixtures::TiffBuilder;

TEST(TiffIfd, ReadsUpTo1023Entries)
{
    // The limit lies between 1023 and 1024 entries, and an empty directory is valid.
    for (int32_t n : {0, 1023, 1024}) {
        TiffBuilder b;
        std::vector<xpfixtures::TiffEntry> entries;
        // Entry i has tag i + 1 and value i, so the last of 1023 entries, tag 1023, must hold
        // 1022.
        for (int32_t i = 0; i < n; ++i)
            entries.push_back(b.Long(uint16_t(i + 1), {uint32_t(i)}));
        OneIfd f(false, entries);
        TiffIfd ifd;
        EXPECT_EQ(ifd.read(&f.stream, 8), n < 1024) << n;
        if (n == 1023) {
            EXPECT_EQ(ifd.entryCount(), 1023);
            EXPECT_EQ(ifd.value(1023), 1022);
            EXPECT_EQ(ifd.nextOffset(), 0);
        }
    }
    // A count whose 16 bits read negative.
    OneIfd f(false, {});
    // Overwrites the entry count at the start of the directory. As a signed 16-bit number 0x8001
    // is -32767, which a test for "at most 1023" alone would let through.
    f.stream.writeShort(8, 0x8001);
    TiffIfd ifd;
    EXPECT_FALSE(ifd.read(&f.stream, 8));
    EXPECT_FALSE(ifd.read(&f.stream, -4));
    // Adding the 2-byte count and one 12-byte entry to this offset passes INT32_MAX, so the bounds
    // check must not wrap round to a small position.
    EXPECT_FALSE(ifd.read(&f.stream, INT32_MAX - 10));
}

TEST(TiffIfd, AnInvalidEntryFailsTheReadAndKeepsTheEntriesBeforeIt)
{
    struct Bad {
        uint16_t tag;
        uint16_t type;
        uint32_t count;
    };
    // Types outside 1 to 12 are refused, including 0x8003, whose low byte alone would look like
    // SHORT. A tag or a count is refused here when its bits are all set; the tests below read a
    // tag of 0xFFFE and a count of 0x80000000 without failure.
    for (const Bad bad : {Bad{7, 0, 1}, Bad{7, 13, 1}, Bad{7, 0xFFFF, 1}, Bad{0xFFFF, 3, 1}, Bad{7, 3, 0xFFFFFFFF},
                          Bad{7, 0x8003, 1}}) {
        TiffBuilder b;
        OneIfd f(false, {b.Short(1, {10}), b.Short(2, {20}), TiffBuilder::Field(bad.tag, bad.type, bad.count, 0),
                         b.Short(4, {40})});
        TiffIfd ifd;
        EXPECT_FALSE(ifd.read(&f.stream, 8)) << bad.tag << " " << bad.type;
        // The read stops at the bad third entry: the two before it stay usable after the false
        // result, and tag 4 behind it is not reached.
        EXPECT_EQ(ifd.entryCount(), 2);
        EXPECT_EQ(ifd.number(2), 20);
        EXPECT_EQ(ifd.find(4), nullptr);
    }
    // Types 1 and 12 are valid; the value is not tested.
    TiffBuilder b;
    OneIfd f(false, {TiffBuilder::Field(1, 1, 1, 0xFFFFFFFF), TiffBuilder::Field(2, 12, 1, 0x7FFFFFF0)});
    TiffIfd ifd;
    EXPECT_TRUE(ifd.read(&f.stream, 8));
    // Here -1 is the stored value 0xFFFFFFFF, yet value() gives the same answer for an absent tag.
    // A caller that must tell them apart needs find().
    EXPECT_EQ(ifd.value(1), -1);
}

TEST(TiffIfd, ADirectoryCutShortByTheEndOfTheImage)
{
    TiffBuilder b;
    OneIfd f(false, {b.Short(1, {10}), b.Short(2, {20}), b.Short(3, {30})});
    // The image ends inside the third entry.
    TiffStream cut;
    // The stream gets 40 bytes. The third entry starts at 34 and needs 12, so it lacks its last 6
    // bytes.
    ASSERT_TRUE(cut.attachMemory(f.bytes.data(), 8 + 2 + 12 * 2 + 6));
    TiffIfd ifd;
    EXPECT_FALSE(ifd.read(&cut, 8));
    EXPECT_EQ(ifd.entryCount(), 2);
    // The image ends inside the link: the directory reads, the link is -1.
    ASSERT_TRUE(cut.attachMemory(f.bytes.data(), 8 + 2 + 12 * 3 + 2));
    EXPECT_TRUE(ifd.read(&cut, 8));
    EXPECT_EQ(ifd.entryCount(), 3);
    // A link that cannot be read gives -1, which keeps it apart from 0, the mark of the last
    // directory.
    EXPECT_EQ(ifd.nextOffset(), -1);
}

TEST(TiffIfd, FindsTagsByTheirLow16Bits)
{
    TiffBuilder b;
    OneIfd f(false, {b.Long(0x8769, {1234}), b.Short(3, {5})});
    TiffIfd ifd;
    ASSERT_TRUE(ifd.read(&f.stream, 8));
    EXPECT_EQ(ifd.value(0x8769), 1234);
    // -30871 is 0x8769 taken as a signed 16-bit number, and 0x18769 differs from it just above the
    // low 16 bits, so both must find the same entry.
    EXPECT_EQ(ifd.value(-30871), 1234);
    EXPECT_EQ(ifd.value(0x18769), 1234);
    EXPECT_EQ(ifd.value(0x8768), -1);
    EXPECT_EQ(ifd.count(3), 1);
    EXPECT_EQ(ifd.count(4), -1);
    EXPECT_EQ(ifd.entryAt(2), nullptr);
    EXPECT_EQ(ifd.entryAt(-1), nullptr);
    // The value comes first and the tag second. An absent tag gives null and adds nothing; a
    // present one gives the changed entry.
    EXPECT_EQ(ifd.setValue(7, 4), nullptr);
    EXPECT_EQ(ifd.setValue(7, 3)->value, 7);
}

TEST(TiffIfd, FindsTheFirstEntryOfATagInAnyOrderThroughAddsAndRereads)
{
    // Tags out of order, one twice: the first of the two is the one found.
    TiffBuilder b;
    OneIfd f(false, {b.Short(9, {90}), b.Short(3, {30}), b.Short(0xFFFE, {1}), b.Short(3, {31}), b.Short(0, {2})});
    TiffIfd ifd;
    ASSERT_TRUE(ifd.read(&f.stream, 8));
    // Compares entry addresses, not values, to prove that the earlier of the two entries with tag
    // 3 was chosen.
    EXPECT_EQ(ifd.find(3), ifd.entryAt(1));
    EXPECT_EQ(ifd.number(9), 90);
    EXPECT_EQ(ifd.number(0xFFFE), 1);
    EXPECT_EQ(ifd.number(0), 2);
    for (int32_t absent : {1, 4, 8, 10, 0xFFFF})
        EXPECT_EQ(ifd.find(absent), nullptr) << absent;

    // Added tags are found at once, below, between and above the others;
    // adding a tag held already changes its first entry.
    const TiffEntry* added[] = {ifd.addEntry(5, 3, 1, 50), ifd.addEntry(1, 3, 1, 10), ifd.addEntry(0xFFFF, 3, 1, 70),
                                ifd.addEntry(3, 3, 1, 32)};
    // The list began with five entries, so the three new tags take indexes 5, 6 and 7, while tag 3
    // reuses index 1 and leaves the count at 8. The pointers are compared after later adds, so an
    // add must keep earlier ones valid.
    EXPECT_EQ(added[0], ifd.entryAt(5));
    EXPECT_EQ(added[1], ifd.entryAt(6));
    EXPECT_EQ(added[2], ifd.entryAt(7));
    EXPECT_EQ(added[3], ifd.entryAt(1));
    EXPECT_EQ(ifd.entryCount(), 8);
    EXPECT_EQ(ifd.find(5), ifd.entryAt(5));
    EXPECT_EQ(ifd.find(1), ifd.entryAt(6));
    EXPECT_EQ(ifd.find(0xFFFF), ifd.entryAt(7));
    EXPECT_EQ(ifd.find(3)->value, 32);

    // A directory read again, or made anew, knows only its own entries.
    OneIfd other(false, {b.Short(4, {40})});
    // Reuses the same object on purpose: anything kept for lookups from the first directory, added
    // tags included, has to go before the new entries count.
    ASSERT_TRUE(ifd.read(&other.stream, 8));
    EXPECT_EQ(ifd.find(3), nullptr);
    EXPECT_EQ(ifd.find(5), nullptr);
    EXPECT_EQ(ifd.number(4), 40);
    // Creating does not read what the image holds at offset 8. Tag 4 is still in those bytes but
    // must not be found.
    ifd.create(&other.stream, 8);
    EXPECT_EQ(ifd.find(4), nullptr);
    const TiffEntry* made = ifd.addNumber(4, 3, 41);
    EXPECT_EQ(made, ifd.entryAt(0));
    EXPECT_EQ(ifd.number(4), 41);
}

TEST(TiffIfd, ElementsInlineAtTheOffsetAndAsRationalWords)
{
    for (bool be : {false, true}) {
        TiffBuilder b(be);
        // Two shorts fill the 4-byte value field, while three shorts, five bytes and the rationals
        // are too long for it and stand at an offset.
        OneIfd f(be, {b.Short(1, {11, 12}), b.Short(2, {21, 22, 23}), b.Rational(3, {{300, 7}, {5, 9}}),
                      b.Byte(4, {1, 2, 3, 4, 5}), b.Long(5, {0x01020304})});
        TiffIfd ifd;
        ASSERT_TRUE(ifd.read(&f.stream, 8));
        EXPECT_EQ(ifd.readElement(1, 1), 12);
        EXPECT_EQ(ifd.readElement(1, 0, ValuePlace::Inline), 11);
        EXPECT_EQ(ifd.readElement(2, 2), 23);
        EXPECT_EQ(ifd.readElement(2, 0, ValuePlace::Offset), 21);
        EXPECT_EQ(ifd.readElement(3, 0), 300);
        // A rational counts as two 32-bit words, so indexes 0 and 1 are 300 and 7, and index 3 is
        // the second denominator, 9.
        EXPECT_EQ(ifd.readElement(3, 1), 7);
        EXPECT_EQ(ifd.readElement(3, 3), 9);
        EXPECT_EQ(ifd.readElement(4, 4), 5);
        // Size and count given by the caller: the long as two shorts inline.
        EXPECT_EQ(ifd.readElement(5, 1, ValuePlace::Auto, 2, 2), be ? 0x0304 : 0x0102);
        // Bad requests all answer -1: an element size of 3, a negative index, a place outside the
        // enum and an absent tag.
        EXPECT_EQ(ifd.readElement(5, 0, ValuePlace::Auto, 3), -1);
        EXPECT_EQ(ifd.readElement(5, -1), -1);
        EXPECT_EQ(ifd.readElement(5, 0, ValuePlace(3)), -1);
        EXPECT_EQ(ifd.readElement(9, 0), -1);
        // An index far past the data reads nothing outside the image.
        EXPECT_EQ(ifd.readElement(2, 1 << 30), -1);

        // The arguments are value, tag and index. The 99 replaces the 22 in the data at the
        // offset, and the next read sees it without a directory write.
        EXPECT_TRUE(ifd.writeElement(99, 2, 1));
        EXPECT_EQ(ifd.readElement(2, 1), 99);
        // At 2 bytes an element, index 1 << 30 lies 2^31 bytes on, one more than INT32_MAX, so the
        // byte position must be checked without overflow.
        EXPECT_FALSE(ifd.writeElement(99, 2, 1 << 30));
        EXPECT_FALSE(ifd.writeElement(99, 9, 0));
    }
}

TEST(TiffIfd, OffsetsOfAPrivateBlockCountFromItsFileOffset)
{
    // A block copied out of a file at offset 4000; its IFD's out-of-line
    // values hold file offsets.
    TiffBuilder b(true);
    b.Put({0, 0});
    const uint32_t values = b.Put(b.Encode16(7));
    b.Put16(8);
    b.Put16(9);
    b.Align4();
    // The first field holds a file offset, so the stream has to take 4000 off it to reach index
    // `values` in the block. The second is inline and needs no such step.
    const uint32_t ifdAt = b.Ifd({TiffBuilder::Field(0x7320, 3, 3, 4000 + values), b.Short(0x7321, {5, 6})});
    b.PadTo(b.Here() + 16);
    std::vector<uint8_t> block = b.Bytes();
    TiffStream s;
    // The block has no TIFF header to tell its byte order, so the caller passes it as 'M' together
    // with the file offset.
    ASSERT_TRUE(s.setMemory(block.data(), int32_t(block.size()), 4000, 'M'));
    TiffIfd ifd;
    // The directory's own position is given relative to the block, unlike the offsets stored in
    // its entries.
    ASSERT_TRUE(ifd.read(&s, int32_t(ifdAt)));
    EXPECT_EQ(ifd.readElement(0x7320, 0), 7);
    EXPECT_EQ(ifd.readElement(0x7320, 2), 9);
    EXPECT_EQ(ifd.readElement(0x7321, 1), 6);
    EXPECT_EQ(ifd.number(0x7320), 7);
}

TEST(TiffIfd, InlineBytesInFileOrderSignExtended)
{
    for (bool be : {false, true}) {
        TiffBuilder b(be);
        OneIfd f(be, {b.Byte(0xB000, {3, 0x80, 0, 0xFF})});
        TiffIfd ifd;
        ASSERT_TRUE(ifd.read(&f.stream, 8));
        EXPECT_EQ(ifd.readInlineByte(0xB000, 0), 3);
        EXPECT_EQ(ifd.readInlineByte(0xB000, 1), -128);
        // This -1 is the byte 0xFF sign-extended; the next two come from indexes outside 0 to 3.
        // The result alone does not tell them apart.
        EXPECT_EQ(ifd.readInlineByte(0xB000, 3), -1);
        EXPECT_EQ(ifd.readInlineByte(0xB000, 4), -1);
        EXPECT_EQ(ifd.readInlineByte(0xB000, -1), -1);
        EXPECT_EQ(ifd.readInlineByte(0xB001, 0), -1);

        TiffEntry* e = ifd.find(0xB000);
        const int32_t value = e->value;
        // Keeps the low 8 bits: 0x105 is stored as 5.
        EXPECT_TRUE(e->writeInlineByte(0x105, 2));
        EXPECT_TRUE(e->writeInlineShort(0x1234, 0));
        EXPECT_FALSE(e->writeInlineByte(1, 4));
        // The index counts shorts, not bytes: the field has room for shorts 0 and 1, so 2 is
        // refused.
        EXPECT_FALSE(e->writeInlineShort(1, 2));
        // Inline writes change the image but not the value already loaded in the entry, while the
        // inline reads below see the new bytes. The short at index 0 covers bytes 0 and 1, so the
        // 5 in byte 2 survives.
        EXPECT_EQ(e->value, value);
        EXPECT_EQ(e->readInlineByte(2), 5);
        EXPECT_EQ(e->readElement(0, ValuePlace::Inline, 2), 0x1234);
    }
}

TEST(TiffIfd, StringsInlineAtTheOffsetAndCutAtTheEnd)
{
    TiffBuilder b;
    // The terminating zero counts towards the length: "QRX-T6" takes 7 bytes and goes to an
    // offset, while "ab" takes 3 and stays inline. The other fields carry extreme counts and
    // offsets, which must not fail the directory read itself.
    OneIfd f(false, {b.Ascii(0x110, "QRX-T6"), b.Ascii(0x131, "ab"), TiffBuilder::Field(0x132, 2, 0, 0),
                     TiffBuilder::Field(0x133, 2, 0x7FFFFFFF, 0), TiffBuilder::Field(0x134, 2, 5, 0x7FFFFFF0),
                     TiffBuilder::Field(0x135, 2, 0x80000000u, 8)});
    TiffIfd ifd;
    ASSERT_TRUE(ifd.read(&f.stream, 8));
    EXPECT_STREQ(ifd.readString(0x110).get(), "QRX-T6");
    EXPECT_STREQ(ifd.readString(0x131).get(), "ab");
    EXPECT_STREQ(ifd.readString(0x131, ValuePlace::Inline).get(), "ab");
    // A count of 0 gives an empty string, whereas an absent tag or an unknown place gives null.
    EXPECT_STREQ(ifd.readString(0x132).get(), "");
    EXPECT_EQ(ifd.readString(0x140), nullptr);
    EXPECT_EQ(ifd.readString(0x110, ValuePlace(7)), nullptr);
    // A count of 2^31 − 1 from offset 0: only the image's bytes are taken.
    auto huge = ifd.readString(0x133);
    ASSERT_NE(huge, nullptr);
    // Offset 0 is the start of the image, so the text begins with its byte-order mark.
    EXPECT_EQ(std::string(huge.get(), 2), "II");
    // Null where no byte can be taken: this offset lies far beyond the image, and the next count,
    // 0x80000000, is negative as a signed 32-bit number.
    EXPECT_EQ(ifd.readString(0x134), nullptr);
    EXPECT_EQ(ifd.readString(0x135), nullptr);
}

TEST(TiffIfd, WritesStringsInlineOrAtTheOffset)
{
    TiffBuilder b;
    OneIfd f(false, {TiffBuilder::Field(0x110, 3, 1, 0), TiffBuilder::Field(0x131, 7, 1, 0),
                     TiffBuilder::Field(0x132, 2, 1, 0)});
    TiffIfd ifd;
    ASSERT_TRUE(ifd.read(&f.stream, 8));
    // "ab" fits the value field: ASCII, count 3, and the value reloaded.
    EXPECT_TRUE(ifd.writeString("ab", 0x110));
    TiffEntry* e = ifd.find(0x110);
    EXPECT_EQ(e->type, 2);
    EXPECT_EQ(e->count, 3);
    // In little-endian order 'a' is the lowest byte; the terminator and the last byte of the field
    // are zero.
    EXPECT_EQ(e->value, 'a' | 'b' << 8);
    EXPECT_STREQ(ifd.readString(0x110).get(), "ab");

    // A longer text goes where the value points, and only when it fits.
    const int32_t size = int32_t(f.bytes.size());
    // "Standard" needs 9 bytes with its terminator, and 8 remain from here to the end of the
    // image, so one byte too few.
    ifd.setValue(size - 8, 0x131);
    const std::vector<uint8_t> unwritten = f.bytes;
    EXPECT_FALSE(ifd.writeString("Standard", 0x131));
    // The failed write has already set the entry's count to 9, though the image is unchanged.
    // Callers cannot take false to mean that the entry was left alone.
    EXPECT_EQ(ifd.find(0x131)->count, 9);
    EXPECT_EQ(f.bytes, unwritten);
    ifd.setValue(size - 9, 0x131);
    EXPECT_TRUE(ifd.writeString("Standard", 0x131));
    EXPECT_STREQ(ifd.readString(0x131).get(), "Standard");
    EXPECT_EQ(ifd.find(0x131)->value, size - 9);

    // An empty text changes nothing.
    const std::vector<uint8_t> before = f.bytes;
    // Succeeds without touching the entry: the count stays 1 and does not become that of a lone
    // terminator.
    EXPECT_TRUE(ifd.writeString("", 0x132));
    EXPECT_EQ(ifd.find(0x132)->count, 1);
    EXPECT_EQ(f.bytes, before);
    EXPECT_FALSE(ifd.writeString("x", 0x199));
}

TEST(TiffIfd, NumbersByTypeInBothForms)
{
    // A single value of 8 or 16 bits stands at the start of the value field
    // in a standard file; the right-aligned form is read as well.
    struct Case {
        bool be;
        uint16_t type;
        uint32_t field;  // the value field as a 32-bit number in the file's order
        int32_t expected;
    };
    // In big-endian files the two forms use different ends of the field. A zero front part means
    // right-aligned: 0x00001234 gives 0x1234. A front part of all ones is taken as sign extension
    // just when the rest has its sign bit set: 0xFFFFFFCE gives 0xFFCE, but 0xFFFF1234 gives the
    // front half, 0xFFFF. In little-endian files both forms put the number in the low bytes, so
    // the rest is ignored.
    const Case cases[] = {
        {true, 3, 0x12340000, 0x1234},   // SHORT, standard
        {true, 3, 0x00001234, 0x1234},   // SHORT, right-aligned
        {true, 3, 0x00000000, 0},
        {true, 8, 0xFFFE0000, -2},       // SSHORT
        {true, 8, 0x0000FFFE, -2},
        {true, 8, 0xFFFFFFFE, -2},       // right-aligned, sign-extended to 32 bits
        {true, 3, 0xFFFFFFCE, 0xFFCE},
        {true, 3, 0xFFFF0000, 0xFFFF},   // standard: the padding is zero
        {true, 3, 0xFFFF1234, 0xFFFF},   // no sign to extend: padding after all
        {true, 6, 0xFFFFFF80, -128},
        {true, 1, 0xC8000000, 200},      // BYTE
        {true, 1, 0x000000C8, 200},
        {true, 6, 0x80000000, -128},     // SBYTE
        {true, 7, 0x05000000, 5},        // UNDEFINED
        {true, 4, 0x00001234, 0x1234},   // LONG: the whole field
        {true, 9, 0xFFFFFFFF, -1},
        {false, 3, 0x00001234, 0x1234},
        {false, 3, 0x56781234, 0x1234},  // the other half is padding
        {false, 8, 0x0000FFFE, -2},
        {false, 1, 0x000000C8, 200},
        {false, 6, 0x000000FF, -1},
        {false, 4, 0x80000000, INT32_MIN},
    };
    for (const Case& c : cases) {
        OneIfd f(c.be, {TiffBuilder::Field(0x100, c.type, 1, c.field)});
        TiffIfd ifd;
        ASSERT_TRUE(ifd.read(&f.stream, 8));
        EXPECT_EQ(ifd.number(0x100), c.expected) << c.be << " type " << c.type << " field " << c.field;
    }

    // Count 2 inline: element 0 in file order; count 3: read at the offset.
    TiffBuilder mm(true);
    // Big-endian, so that element 0 of the inline pair is the upper half of the field. The three
    // shorts and two longs exceed 4 bytes and are read at their offset.
    OneIfd f(true, {mm.Short(1, {7, 8}), mm.Short(2, {9, 10, 11}), mm.Long(3, {12, 13})});
    TiffIfd ifd;
    ASSERT_TRUE(ifd.read(&f.stream, 8));
    EXPECT_EQ(ifd.number(1), 7);
    EXPECT_EQ(ifd.number(2), 9);
    EXPECT_EQ(ifd.number(3), 12);
    EXPECT_EQ(ifd.number(4), -1);
}

TEST(TiffIfd, SetNumberStoresTheStandardForm)
{
    for (bool be : {false, true}) {
        TiffBuilder b(be);
        OneIfd f(be, {TiffBuilder::Field(274, 3, 1, 0), TiffBuilder::Field(0x7001, 1, 1, 0),
                      TiffBuilder::Field(0x7221, 4, 1, 0)});
        TiffIfd ifd;
        ASSERT_TRUE(ifd.read(&f.stream, 8));
        // Takes the number first and the tag second, and places it according to the type already
        // in the entry.
        ifd.setNumber(6, 274);
        ifd.setNumber(0x81, 0x7001);
        ifd.setNumber(-5, 0x7221);
        EXPECT_EQ(ifd.setNumber(1, 0x9999), nullptr);
        // A new single number takes the slot the padding behind the IFD leaves.
        EXPECT_EQ(ifd.addNumber(0x7000, 3, 2)->count, 1);
        // Number changes reach the image here, so the byte checks below have to come after this
        // call.
        ASSERT_TRUE(ifd.write());
        // As a reader of standard TIFF finds them: the first bytes of the
        // value field.
        const uint8_t* field = f.bytes.data() + TiffBuilder::ValueField(8, 0);
        // Puts the first two bytes together in the file's order; a right-aligned big-endian 6
        // would leave them zero and fail.
        EXPECT_EQ(be ? field[0] << 8 | field[1] : field[1] << 8 | field[0], 6);
        EXPECT_EQ(field[2] | field[3], 0);
        EXPECT_EQ(f.bytes[TiffBuilder::ValueField(8, 1)], 0x81);
        TiffIfd again;
        ASSERT_TRUE(again.read(&f.stream, 8));
        EXPECT_EQ(again.number(274), 6);
        EXPECT_EQ(again.number(0x7001), 0x81);
        EXPECT_EQ(again.number(0x7221), -5);
        EXPECT_EQ(again.number(0x7000), 2);
        // value() gives the raw 32-bit field, number() the decoded one. The big-endian bytes 0, 2,
        // 0, 0 make 2 << 16 as a whole field.
        EXPECT_EQ(again.value(0x7000), be ? 2 << 16 : 2);
    }
}

TEST(TiffIfd, AddEntryFillsTheNextSlotAndTheListGrowsByTen)
{
    TiffEntryList list;
    EXPECT_EQ(list.capacity(), 0);
    list.append();
    EXPECT_EQ(list.capacity(), 10);
    for (int i = 1; i < 10; ++i)
        list.append();
    EXPECT_EQ(list.capacity(), 10);
    // The eleventh append exceeds the first block of ten, which takes the capacity to 20.
    TiffEntry* eleventh = list.append();
    EXPECT_EQ(list.capacity(), 20);
    EXPECT_EQ(list.count(), 11);
    EXPECT_EQ(eleventh->tag, 0);
    EXPECT_EQ(eleventh->count, 0);
    list.removeAt(0);
    // With ten entries left, indexes 11 and -1 are out of range and must be ignored.
    list.removeAt(11);
    list.removeAt(-1);
    EXPECT_EQ(list.count(), 10);
    // The removal moves the entry from index 10 to 9, but its address stays the same, so pointers
    // held by callers outlive a shift of the list.
    EXPECT_EQ(list.at(9), eleventh);

    TiffBuilder b;
    OneIfd f(false, {b.Short(1, {10}), b.Short(2, {20})});
    TiffIfd ifd;
    ASSERT_TRUE(ifd.read(&f.stream, 8));
    // Tag 2 exists already, so type, count and value are replaced in place and the position stays
    // 22, the second slot.
    TiffEntry* existing = ifd.addEntry(2, 4, 1, 77);
    EXPECT_EQ(existing, ifd.entryAt(1));
    EXPECT_EQ(existing->position, 8 + 2 + 12);
    EXPECT_EQ(existing->type, 4);
    EXPECT_EQ(existing->value, 77);
    TiffEntry* added = ifd.addEntry(-30871, 4, 1, 99);
    EXPECT_EQ(added, ifd.entryAt(2));
    // Position 34 is the slot right behind the two entries, where the directory's link stood
    // before the add.
    EXPECT_EQ(added->position, 8 + 2 + 12 * 2);
    EXPECT_EQ(added->tag, 0x8769);
    EXPECT_EQ(added->stream, &f.stream);
}

TEST(TiffIfd, WritesTheDirectoryBackInPlace)
{
    for (bool be : {false, true}) {
        TiffBuilder b(be);
        OneIfd f(be, {b.Short(1, {10}), b.Long(2, {20})});
        TiffIfd ifd;
        ASSERT_TRUE(ifd.read(&f.stream, 8));
        ifd.setValue(21, 2);
        ifd.addEntry(3, 4, 1, 30);
        // With three entries the link belongs at 46 instead of 34, so write() has to place it by
        // the new count.
        ifd.setNextOffset(4);
        ASSERT_TRUE(ifd.write());
        TiffIfd again;
        ASSERT_TRUE(again.read(&f.stream, 8));
        EXPECT_EQ(again.entryCount(), 3);
        EXPECT_EQ(again.value(2), 21);
        EXPECT_EQ(again.value(3), 30);
        EXPECT_EQ(again.nextOffset(), 4);

        // A directory that no longer fits the image is not written at all.
        for (int i = 0; i < 10; ++i)
            ifd.addEntry(100 + i, 4, 1, i);
        const std::vector<uint8_t> before = f.bytes;
        // Thirteen entries need 2 + 156 + 4 = 162 bytes from offset 8. The size has to be checked
        // before the first byte is stored, or a failed write would leave half a directory behind.
        EXPECT_FALSE(ifd.write());
        EXPECT_EQ(f.bytes, before);
        TiffIfd unattached;
        // A directory that was neither read nor created has no stream to write to and answers
        // false.
        EXPECT_FALSE(unattached.write());
    }
}

TEST(TiffIfd, BuildsANewDirectoryAtAnOffset)
{
    std::vector<uint8_t> bytes(64, 0);
    // The byte-order mark is enough for the stream to attach; the rest of the header stays zero
    // because these reads go straight to offset 10.
    bytes[0] = bytes[1] = 'I';
    TiffStream s;
    ASSERT_TRUE(s.attachMemory(bytes.data(), 64));
    TiffIfd ifd;
    ifd.create(&s, 10);
    ifd.addEntry(0x8000, 4, 1, 5);
    ifd.addEntry(0x9008, 4, 1, 1);
    // Two entries take 2 + 24 + 4 = 30 bytes, which end at 40 and fit the 64-byte image.
    ASSERT_TRUE(ifd.write());
    TiffIfd read;
    ASSERT_TRUE(read.read(&s, 10));
    EXPECT_EQ(read.value(0x8000), 5);
    EXPECT_EQ(read.value(0x9008), 1);
    EXPECT_EQ(read.nextOffset(), 0);
}

TEST(TiffHeader, OpensTheFirstTwoDirectories)
{
    for (bool be : {false, true}) {
        TiffBuilder b(be);
        b.Header();
        // The second directory is built first because its offset has to be known when the first
        // one's link is written.
        const uint32_t ifd1 = b.Ifd({b.Long(513, {0})});
        b.SetIfd0(b.Ifd({b.Short(274, {1})}, ifd1));
        b.PadTo(b.Here() + 16);
        std::vector<uint8_t> bytes = b.Bytes();
        TiffStream s;
        ASSERT_TRUE(s.attachMemory(bytes.data(), int32_t(bytes.size())));
        TiffHeader header;
        ASSERT_TRUE(header.open(&s));
        EXPECT_EQ(header.ifd0()->number(274), 1);
        EXPECT_EQ(header.ifd1()->offset(), int32_t(ifd1));

        // IFD0 without a successor: the byte-order mark read as a count.
        std::vector<uint8_t> single = bytes;
        TiffBuilder patch(be);
        const uint32_t ifd0 = b.Get32(4);
        const std::vector<uint8_t> zero = patch.Encode32(0);
        // Sets the link behind the single entry of IFD0 to 0, so IFD1 is looked for at offset 0.
        // "II" read as a count is 0x4949 = 18761 and "MM" is 0x4D4D = 19789, both above the limit
        // of 1023.
        std::memcpy(single.data() + TiffBuilder::NextField(ifd0, 1), zero.data(), 4);
        ASSERT_TRUE(s.attachMemory(single.data(), int32_t(single.size())));
        EXPECT_FALSE(header.open(&s));
        // A failed open also drops IFD0, although that directory itself is valid and the same
        // object had opened it before.
        EXPECT_EQ(header.ifd0(), nullptr);
        EXPECT_EQ(header.ifd1(), nullptr);

        std::vector<uint8_t> notTiff = bytes;
        // TIFF's identifying number 42 has its low byte at index 3 in big-endian and index 2 in
        // little-endian files; 43 there must be refused.
        notTiff[be ? 3 : 2] = 43;
        ASSERT_TRUE(s.attachMemory(notTiff.data(), int32_t(notTiff.size())));
        EXPECT_FALSE(header.open(&s));
    }
}

} // namespace tiff_ifd_test
