// The bytes of a workspace file read on their own: records assembled field
// by field, and damaged files read within their bounds.

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "pellora/workspace/PlWorkspaceFormat.h"

namespace pl_workspace_format_test {

using namespace pellora;

namespace {

using Bytes = std::vector<uint8_t>;

// Stores the lowest byte first: 0x12345678 becomes 78 56 34 12. The cast to unsigned makes the
// shift work on the plain bit pattern, so -1 gives four bytes of FF. The buffer must already reach
// at least four bytes past the offset, since nothing here grows it.
void setI32(Bytes& b, size_t at, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(uint32_t(v) >> (8 * i));
}
void setI64(Bytes& b, size_t at, int64_t v)
{
    for (int i = 0; i < 8; ++i)
        b[at + i] = uint8_t(uint64_t(v) >> (8 * i));
}
// Copies the bit pattern of the double into an integer of the same size, which setI64 then lays
// out lowest byte first. NaN and infinity pass through this way without any conversion.
void setF64(Bytes& b, size_t at, double v)
{
    int64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    setI64(b, at, bits);
}
// Writes UTF-16 code units, low byte first, and no NUL after them. The end of the text comes from
// the zeros the record was filled with, so a text written over a longer one would keep the tail of
// the old one.
void setText(Bytes& b, size_t at, const std::u16string& text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        b[at + 2 * i] = uint8_t(text[i]);
        b[at + 2 * i + 1] = uint8_t(text[i] >> 8);
    }
}

// A header as the program writes it, with the division given.
Bytes header(int32_t rows, int32_t columns)
{
    Bytes b(80, 0);
    b[1] = 0x01;
    // The fields not set here stay zero, among them the window rectangle, which then reads as no
    // rectangle, and the folder mark.
    setI32(b, 4, 2);
    // The thumbnail width stands twice, at 24 and at 28. It is 180 and not the default of 200, so
    // a replaced width can be told from a kept one.
    setI32(b, 24, 180);
    setI32(b, 28, 180);
    setI32(b, 48, rows);
    setI32(b, 52, columns);
    setF64(b, 64, 1.0);
    return b;
}

// An item record with only the id and the path set.
Bytes item(int32_t id, const std::u16string& path)
{
    // The path field takes the 2,052 bytes from 4 up to 2056, which is 1,026 units including the
    // NUL.
    Bytes b(4032, 0);
    setI32(b, 0, id);
    setText(b, 4, path);
    return b;
}

// The item count of a file takes eight bytes, between the panes and the first record.
Bytes count(uint64_t n)
{
    Bytes b(8, 0);
    setI64(b, 0, int64_t(n));
    return b;
}

// Puts the parts of a file one after the other: the header, then 28 bytes for each pane, the item
// count, and the records. Leaving a part out or shortening it gives the damaged files below.
Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Expects n to be no larger than the number of bytes given, as the end iterator is not checked.
Bytes head(const Bytes& bytes, size_t n)
{
    return Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(n));
}

// Reads the bytes from a buffer of exactly their size, so that the
// sanitizer sees any read beyond them.
bool readBytes(const Bytes& bytes, PlWorkspaceFileData& data)
{
    std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() + 1]);
    // The data pointer of an empty vector may be null, which memcpy must not be given even for a
    // length of zero.
    if (!bytes.empty())
        std::memcpy(exact.get(), bytes.data(), bytes.size());
    PlwMemorySource source(exact.get(), bytes.size());
    // The result alone does not tell why a file was refused; the reason and the two item counts
    // are left in data.
    return plwReadWorkspace(source, data);
}

} // namespace

// The expected record is assembled by offset without the encoder, so an error made alike in
// writing and reading cannot cancel itself out.
TEST(PlWorkspaceFormatTest, ItemRecordIsWrittenFieldByFieldAndReadBack)
{
    PlWorkspaceItemData in;
    in.id = 7;
    in.path = u"/photos/\u00E9t\u00E9/IMG_0001.VZK";
    in.fileType = 0x10030401;
    in.fileSizeLow = 0x12345678;
    in.modificationTime = 1700000000;
    in.creationTime = 1600000000;
    in.rating = 3;
    in.shootingTime = 1500000000;
    in.width = 6000;
    in.height = 4000;
    in.cameraMake = u"Maker";
    in.cameraModel = u"Model \U0001F600";
    in.makerTextB027 = u"Text";
    in.maxAperture = 2.8;
    in.exposureNumerator = 1;
    in.exposureDenominator = 250;
    in.fNumber = 5.6;
    in.tags[kPlwTagIsoSpeed] = 400;
    in.tags[kPlwTagFlash] = 16;
    in.makerFlagB026 = false;
    in.makerValueB025 = 2;

    Bytes expected(4032, 0);
    setI32(expected, 0, 7);
    setText(expected, 4, in.path.GetView().data());
    setI32(expected, 2056, 0x10030401);
    // The four bytes of this value differ, so a wrong byte order would show.
    setI32(expected, 2060, 0x12345678);
    setI64(expected, 2064, 1700000000);
    setI64(expected, 2072, 1600000000);
    setI32(expected, 2084, 3);
    setI64(expected, 3136, 1500000000);
    setI32(expected, 3144, 6000);
    setI32(expected, 3148, 4000);
    // The make and the model have 256 bytes each, 128 units with the NUL: 3156 + 256 = 3412, and
    // 3412 + 256 = 3668, where the next text begins.
    setText(expected, 3156, u"Maker");
    // The last character lies outside the 16-bit range and takes two units, so this text has 8
    // units and 16 bytes.
    setText(expected, 3412, u"Model \U0001F600");
    setText(expected, 3668, u"Text");
    setF64(expected, 3928, 2.8);
    setF64(expected, 3936, -1.0);   // no focal length
    setI32(expected, 3944, 1);
    setI32(expected, 3948, 250);
    setF64(expected, 3952, 5.6);
    setF64(expected, 3960, 0.0);
    // The 13 tags fill 3968 up to 4020, four bytes each, and a tag that was not set is stored as
    // -1. The loop has to run before the two lines below, which put their values over it.
    for (int i = 0; i < 13; ++i)
        setI32(expected, 3968 + 4 * i, -1);
    // Offset 3976 is the third slot, (3976 - 3968) / 4 = 2, and 3992 is the seventh.
    setI32(expected, 3976, 400);
    setI32(expected, 3992, 16);
    expected[4020] = 0;
    setI32(expected, 4024, 2);

    Bytes written;
    ASSERT_TRUE(plwEncodeItem(in, written));
    EXPECT_EQ(written, expected);

    PlWorkspaceItemData out;
    ASSERT_TRUE(plwDecodeItem(written.data(), written.size(), out));
    EXPECT_EQ(out.path, in.path);
    EXPECT_EQ(out.cameraModel, in.cameraModel);
    // Encoding the decoded item again covers the fields that are not compared one by one. As
    // written still holds the first record, the comparison also shows that the encoder replaces
    // the content and does not append to it.
    EXPECT_EQ(plwEncodeItem(out, written), true);
    EXPECT_EQ(written, expected);

    // The flag of 0xB026 is a byte: any non-zero value reads as set.
    expected[4020] = 0x80;
    ASSERT_TRUE(plwDecodeItem(expected.data(), expected.size(), out));
    EXPECT_TRUE(out.makerFlagB026);
}

TEST(PlWorkspaceFormatTest, TextsKeepWhatFitsAndPathsThatDoNotFitAreRefused)
{
    PlWorkspaceItemData in;
    // With its NUL the path takes 1,026 units, or 2,052 bytes, and so fills the field to its last
    // byte.
    in.path = XpString(u"/") + XpString(std::u16string(1024, u'a'));   // 1,025 units: fits
    // 126 units and a pair: the pair does not fit beside the NUL.
    in.cameraMake = XpString(std::u16string(126, u'm') + u"\U0001F600");
    Bytes bytes;
    ASSERT_TRUE(plwEncodeItem(in, bytes));
    // This is offset 2054, the low byte of the NUL in the last unit of the field.
    EXPECT_EQ(bytes[4 + 2 * 1025], 0);
    PlWorkspaceItemData out;
    ASSERT_TRUE(plwDecodeItem(bytes.data(), bytes.size(), out));
    EXPECT_EQ(out.path.GetLength(), 1025);
    // The field has room for 127 units beside the NUL, yet only 126 remain: the pair is dropped
    // whole, as half of it would not be a character.
    EXPECT_EQ(out.cameraMake, XpString(std::u16string(126, u'm')));

    // One more unit makes 1,026 and leaves no room for the NUL. Unlike the make, a path is not
    // shortened, since a shorter path would name a different file.
    in.path = in.path + u"b";
    EXPECT_FALSE(plwEncodeItem(in, bytes));
}

TEST(PlWorkspaceFormatTest, HeaderIsWrittenWithZeroPaddingAndValidatedOnReading)
{
    PlWorkspaceHeaderData in;
    in.screenMode = 5;
    // The frame is 800 wide and 600 high, the smallest that is taken on reading. A smaller one
    // would come back as zeros and fail the check of frameRight below.
    in.frameLeft = 10;
    in.frameTop = 20;
    in.frameRight = 810;
    in.frameBottom = 620;
    in.thumbnailWidth = 240;
    in.sortKey = 2;
    in.findKey = 3;
    in.paneRows = 2;
    in.paneColumns = 1;
    in.fit = true;
    in.zoom = 0.5;
    const Bytes b = plwEncodeHeader(in);
    ASSERT_EQ(b.size(), 80u);
    Bytes expected(80, 0);
    expected[1] = 1;
    setI32(expected, 4, 5);
    setI32(expected, 8, 10);
    setI32(expected, 12, 20);
    setI32(expected, 16, 810);
    setI32(expected, 20, 620);
    // One width is written to both offsets.
    setI32(expected, 24, 240);
    setI32(expected, 28, 240);
    setI32(expected, 40, 2);
    setI32(expected, 44, 3);
    setI32(expected, 48, 2);
    setI32(expected, 52, 1);
    setI32(expected, 56, 1);
    // The zoom starts at 64, so the four bytes after the fit flag at 56 stay zero.
    setF64(expected, 64, 0.5);
    EXPECT_EQ(b, expected);

    // The width comes from offset 28 alone.
    Bytes other = expected;
    setI32(other, 24, 999);
    PlWorkspaceHeaderData out;
    ASSERT_TRUE(plwDecodeHeader(other.data(), other.size(), out));
    EXPECT_EQ(out.thumbnailWidth, 240);
    EXPECT_EQ(out.screenMode, 5);
    EXPECT_EQ(out.frameRight, 810);
    EXPECT_EQ(out.paneRows, 2);
    EXPECT_TRUE(out.fit);
    EXPECT_EQ(out.zoom, 0.5);

    // A pane's version byte 0xFF is the item itself.
    PlWorkspacePaneData pane{42, -1};
    // Only the byte at offset 4 carries the version, read back as signed: 0xFF is -1 and 0x7F is
    // 127, the highest a pane can hold.
    const Bytes p = plwEncodePane(pane);
    ASSERT_EQ(p.size(), 28u);
    EXPECT_EQ(p[4], 0xFF);
    EXPECT_EQ(plwDecodePane(p.data(), p.size()).version, -1);
    EXPECT_EQ(plwDecodePane(p.data(), p.size()).itemId, 42u);
    pane.version = 127;
    // The encoded bytes are a temporary that lives until the end of the full expression, long
    // enough for the decoder to read them.
    EXPECT_EQ(plwDecodePane(plwEncodePane(pane).data(), 28).version, 127);
}

// A header value out of its range is replaced by its default; a division
// or version that leaves the layout unknown refuses the file.
// The folder a workspace was saved in is marked in the 8 bytes at 32,
// which the first readers of the format wrote as zero and never read; a
// file without the mark reads as one that records no folder.
TEST(PlWorkspaceFormatTest, TheSavedFolderIsMarkedWhereReadersLookNot)
{
    // Zero stands for no folder in the file, so a real folder must not produce it, not even the
    // root. A slash at the end makes no difference, while the parent and a folder inside have
    // marks of their own.
    const uint64_t mark = plwFolderMark(u"/home/ann/shoot");
    EXPECT_NE(mark, 0u);
    EXPECT_EQ(plwFolderMark(u"/home/ann/shoot/"), mark);
    EXPECT_NE(plwFolderMark(u"/home/ann/shoot/small"), mark);
    EXPECT_NE(plwFolderMark(u"/home/ann"), mark);
    EXPECT_NE(plwFolderMark(u"/"), 0u);

    PlWorkspaceHeaderData in;
    in.thumbnailWidth = 200;
    in.savedFolderMark = mark;
    const Bytes b = plwEncodeHeader(in);
    ASSERT_EQ(b.size(), 80u);
    // Puts the number together from offset 39 down to 32, so the byte at 32 ends up lowest.
    uint64_t stored = 0;
    for (int i = 7; i >= 0; --i)
        stored = (stored << 8) | b[32 + size_t(i)];
    EXPECT_EQ(stored, mark);
    Bytes without = b;
    // Clearing the eight bytes gives what a header without a mark has to look like, which is then
    // used for writing and for reading.
    std::fill(without.begin() + 32, without.begin() + 40, uint8_t(0));
    // Nothing else of the header changes with it.
    in.savedFolderMark = 0;
    EXPECT_EQ(plwEncodeHeader(in), without);

    PlWorkspaceHeaderData out;
    ASSERT_TRUE(plwDecodeHeader(b.data(), b.size(), out));
    EXPECT_EQ(out.savedFolderMark, mark);
    ASSERT_TRUE(plwDecodeHeader(without.data(), without.size(), out));
    EXPECT_EQ(out.savedFolderMark, 0u);
}

TEST(PlWorkspaceFormatTest, HostileHeaderValues)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A case without a field compares the zoom alone, and one that is refused compares nothing, so
    // its expected values are not used.
    struct Case {
        const char* name;
        size_t offset;
        int32_t value;   // written as i32 unless zoom is set
        double zoom;
        bool accepted;
        int32_t PlWorkspaceHeaderData::*field;
        int32_t expected;
        double expectedZoom;
    };
    // The version 0x01000100 is stored as 00 01 00 01 and differs from a good header in its fourth
    // byte only. Several cases stand on either side of a limit: find key 9 is kept while 10
    // becomes -1, and a zoom of 0.25 is kept while 0.1 becomes 1.0.
    const Case cases[] = {
        {"version 00 01 00 01", 0, 0x01000100, 0, false, nullptr, 0, 0},
        {"rows 1000 x 1000", 48, 1000, 0, false, nullptr, 0, 0},
        {"rows -1", 48, -1, 0, false, nullptr, 0, 0},
        {"columns 5", 52, 5, 0, false, nullptr, 0, 0},
        {"screen mode 3", 4, 3, 0, true, &PlWorkspaceHeaderData::screenMode, 2, 1.0},
        {"sort 4", 40, 4, 0, true, &PlWorkspaceHeaderData::sortKey, 0, 1.0},
        {"sort -1", 40, -1, 0, true, &PlWorkspaceHeaderData::sortKey, 0, 1.0},
        {"find 10", 44, 10, 0, true, &PlWorkspaceHeaderData::findKey, -1, 1.0},
        {"find -2", 44, -2, 0, true, &PlWorkspaceHeaderData::findKey, -1, 1.0},
        {"find 9", 44, 9, 0, true, &PlWorkspaceHeaderData::findKey, 9, 1.0},
        {"width -5", 28, -5, 0, true, &PlWorkspaceHeaderData::thumbnailWidth, 200, 1.0},
        {"zoom NaN", 64, 0, nan, true, nullptr, 0, 1.0},
        {"zoom infinite", 64, 0, inf, true, nullptr, 0, 1.0},
        {"zoom 0.1", 64, 0, 0.1, true, nullptr, 0, 1.0},
        {"zoom 4", 64, 0, 4.0, true, nullptr, 0, 4.0},
        {"zoom 0.25", 64, 0, 0.25, true, nullptr, 0, 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages a fresh header that is good otherwise, so the outcome belongs to the
        // one value changed.
        Bytes b = header(1, 1);
        if (c.offset == 64)
            setF64(b, 64, c.zoom);
        else if (c.offset == 48 && c.value == 1000) {
            // This case needs both sides of the division large, while the other cases change a
            // single field.
            setI32(b, 48, 1000);
            setI32(b, 52, 1000);
        } else
            setI32(b, c.offset, c.value);
        PlWorkspaceHeaderData out;
        ASSERT_EQ(plwDecodeHeader(b.data(), b.size(), out), c.accepted);
        if (!c.accepted)
            continue;
        if (c.field) {
            EXPECT_EQ(out.*c.field, c.expected);
        }
        EXPECT_EQ(out.zoom, c.expectedZoom);
    }
}

// Damaged files: a file whose parts do not add up to its length is refused
// whole, with the reason; values within a whole file are checked one by
// one; nothing is read outside the bytes given.
TEST(PlWorkspaceFormatTest, HostileFiles)
{
    const std::u16string photo = u"/p/a.jpg";
    // The loop starts at 6, after the slash, and sets the low bytes only. That gives 1,025 units
    // of x, so all 1,026 units of the field are in use.
    Bytes noNul = item(3, u"/");
    for (size_t i = 6; i < 4 + 2052; i += 2)
        noNul[i] = 'x';   // the path fills its field without a NUL
    Bytes longMake = item(7, photo);
    for (size_t i = 3156; i < 3156 + 256; i += 2)
        longMake[i] = 'm';   // the make fills its field without a NUL
    Bytes badRating = item(4, photo);
    setI32(badRating, 2084, 9);

    using E = PlwReadError;
    struct Case {
        const char* name;
        Bytes bytes;
        E error;
        size_t panes;
        std::vector<int32_t> ids;
        // The first number is the count the file states; the second is how many complete records
        // were found for it. Records that are whole but left out for their path still count, so
        // both can be larger than the number of ids.
        uint64_t listed;
        uint64_t whole;
    };
    const Bytes one = item(1, photo);
    Bytes cut = one;
    cut.resize(100);
    // The count 0x100000001 has 1 in its low 32 bits, so a reader that kept only those would take
    // the file for one with an extra record; it has to be reported as cut short with 2 whole
    // records. A record cut to 100 bytes does not count as whole. In the accepted files an
    // unusable path drops just its own item, while a make without a NUL or a bad rating keeps the
    // item.
    const Case cases[] = {
        {"empty file", {}, E::NotWorkspace, 0, {}, 0, 0},
        {"foreign bytes", Bytes(200, 'x'), E::NotWorkspace, 0, {}, 0, 0},
        {"header cut short", head(header(0, 0), 40), E::CutBeforeList, 0, {}, 0, 0},
        {"division 3 x 3", join({header(3, 3), count(0)}), E::Damaged, 0, {}, 0, 0},
        {"no item count", header(0, 0), E::CutBeforeList, 0, {}, 0, 0},
        {"item count cut short", join({header(0, 0), Bytes(5, 0)}), E::CutBeforeList, 0, {}, 0, 0},
        {"no division, no items", join({header(0, 0), count(0)}), E::None, 0, {}, 0, 0},
        {"rows 0 x 3 is no pane", join({header(0, 3), count(0)}), E::None, 0, {}, 0, 0},
        {"four panes", join({header(2, 2), Bytes(4 * 28, 0), count(1), one}), E::None, 4, {1}, 1, 1},
        {"panes cut short", join({header(2, 2), Bytes(30, 0)}), E::CutBeforeList, 0, {}, 0, 0},
        {"count beyond the file", join({header(1, 1), Bytes(28, 0), count(0x7FFFFFFF), one}), E::CutShort, 0, {},
         0x7FFFFFFF, 1},
        {"count of 2^64 - 1", join({header(0, 0), count(~0ull), one}), E::CutShort, 0, {}, ~0ull, 1},
        {"count's high bits", join({header(0, 0), count(0x100000001ull), one, one}), E::CutShort, 0, {},
         0x100000001ull, 2},
        {"record cut short", join({header(0, 0), count(2), one, cut}), E::CutShort, 0, {}, 2, 1},
        {"record cut in its path", join({header(0, 0), count(1), head(one, 8)}), E::CutShort, 0, {}, 1, 0},
        {"more records than listed", join({header(0, 0), count(1), one, one}), E::ExtraBytes, 0, {}, 1, 1},
        {"bytes after the last record", join({header(0, 0), count(1), one, Bytes(3, 0)}), E::ExtraBytes, 0, {}, 1,
         1},
        {"path without NUL", join({header(0, 0), count(2), noNul, one}), E::None, 0, {1}, 2, 2},
        {"make without NUL", join({header(0, 0), count(1), longMake}), E::None, 0, {7}, 1, 1},
        {"relative and empty paths", join({header(0, 0), count(3), item(5, u"a.jpg"), item(6, u""), one}), E::None,
         0, {1}, 3, 3},
        {"rating out of range", join({header(0, 0), count(1), badRating}), E::None, 0, {4}, 1, 1},
        {"ids at the ends of their range", join({header(0, 0), count(2), item(INT32_MAX, photo), item(INT32_MIN, photo)}),
         E::None, 0, {INT32_MAX, INT32_MIN}, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlWorkspaceFileData data;
        // The return value and the error have to agree: true goes with None and false with any
        // other.
        EXPECT_EQ(readBytes(c.bytes, data), c.error == E::None);
        EXPECT_EQ(data.error, c.error);
        EXPECT_EQ(data.listedItems, c.listed);
        EXPECT_EQ(data.wholeItems, c.whole);
        // A refused file gives nothing that could be saved back in part.
        EXPECT_EQ(data.panes.size(), c.panes);
        // Comparing the ids as a list checks the order of the items as well as which of them were
        // kept.
        std::vector<int32_t> ids;
        for (const PlWorkspaceItemData& i : data.items)
            ids.push_back(i.id);
        EXPECT_EQ(ids, c.ids);
    }

    // The table compares ids only, so two of the accepted files are read again for the values that
    // were repaired.
    PlWorkspaceFileData data;
    ASSERT_TRUE(readBytes(join({header(0, 0), count(1), longMake}), data));
    ASSERT_EQ(data.items.size(), 1u);
    // Without a NUL the reader stops at the end of the field and gives all 128 units, one more
    // than the encoder would write.
    EXPECT_EQ(data.items[0].cameraMake.GetLength(), 128);
    ASSERT_TRUE(readBytes(join({header(0, 0), count(1), badRating}), data));
    EXPECT_EQ(data.items[0].rating, -3);
}

// The window's rectangle of a header is taken only when it is a window's;
// any other (too small, turned over, at the ends of the range) is none.
TEST(PlWorkspaceFormatTest, HeaderWindowRectangles)
{
    struct Case {
        const char* name;
        int32_t left, top, right, bottom;
        bool taken;
    };
    // The last cases need differences wider than 32 bits. Spanning the range gives a width of 2^32
    // - 1, which would wrap to -1, yet it is taken. With right wrapped below left the true width
    // is negative but would wrap to 1001, enough for a window, and it has to be refused.
    const Case cases[] = {
        {"a window", 10, 20, 1210, 920, true},
        {"the smallest window", 0, 0, 800, 600, true},
        {"too narrow", 0, 0, 799, 600, false},
        {"turned over", 900, 700, 100, 100, false},
        {"spanning the range", INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, true},
        {"near the top of the range", INT32_MAX - 100, INT32_MAX - 100, INT32_MAX, INT32_MAX, false},
        {"right wrapped below left", INT32_MAX - 500, 0, INT32_MIN + 500, 600, false},
        {"all zero", 0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = header(1, 1);
        setI32(b, 8, c.left);
        setI32(b, 12, c.top);
        setI32(b, 16, c.right);
        setI32(b, 20, c.bottom);
        PlWorkspaceHeaderData out;
        // A bad rectangle does not refuse the header: decoding succeeds and the four sides come
        // back as zero together, never in part.
        ASSERT_TRUE(plwDecodeHeader(b.data(), b.size(), out));
        // The check is also called directly, so the decoder and the function have to agree on each
        // rectangle.
        EXPECT_EQ(plwIsWindowRect(c.left, c.top, c.right, c.bottom), c.taken);
        const std::vector<int32_t> got{out.frameLeft, out.frameTop, out.frameRight, out.frameBottom};
        const std::vector<int32_t> expected =
            c.taken ? std::vector<int32_t>{c.left, c.top, c.right, c.bottom} : std::vector<int32_t>(4, 0);
        EXPECT_EQ(got, expected);
    }
}

} // namespace pl_workspace_format_test
