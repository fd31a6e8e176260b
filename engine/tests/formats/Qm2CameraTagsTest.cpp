/*
 * Checks reading and writing of 16-bit QM2 camera tags against small IFDs built in memory, mostly
 * with literal expected numbers. A test makes entries with TiffBuilder, wraps them in Ifd, which
 * holds the bytes and the directory read from them, and passes that directory to the functions
 * under test. The reading tests go from single elements to the tone table, the parameter block,
 * the mixed coefficients and the effect code. The writing tests change elements, write the
 * directory and read it again through a second TiffIfd, so that they judge the stored bytes rather
 * than the object in memory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <vector>

#include "engine/core/EngineResult.h"
#include "engine/formats/Qm2CameraTags.h"
#include "engine/formats/TiffIfd.h"
#include "fixtures/raw/RawCameraData.h"
#include "formats/OneIfd.h"

namespace qm2_camera_tags_test {

using namespace vize_moriva;
using vize_moriva::testing::OneIfd;
using xpfixtures::TiffBuilder;

namespace {

constexpr int32_t kIfd = OneIfd::kOffset;

// An IFD of 16-bit tags as the fixtures' camera data holds them.
std::vector<xpfixtures::TiffEntry> entriesOf(const TiffBuilder& b, const xpfixtures::TagSet& tags)
{
    // Type 8 is TIFF's signed SHORT; a value of any other type is stored as an unsigned SHORT.
    std::vector<xpfixtures::TiffEntry> entries;
    for (const auto& [tag, value] : tags) {
        // Passing through uint16_t keeps the bit pattern of a negative value: −16 becomes 0xFFF0
        // here and −16 again when the entry is built as SSHORT.
        std::vector<uint16_t> v(value.values.begin(), value.values.end());
        entries.push_back(value.type == 8 ? b.SShort(tag, std::vector<int16_t>(v.begin(), v.end()))
                                          : b.Short(tag, v));
    }
    return entries;
}

// Keeps the bytes and the directory read from them together. `image` is declared before `ifd`, so
// the stream exists before the directory is read from it and outlives it on destruction.
struct Ifd {
    Ifd(bool bigEndian, const std::vector<xpfixtures::TiffEntry>& entries) : image(bigEndian, entries)
    {
        // EXPECT rather than ASSERT, because a fatal gtest assertion returns from the function and
        // cannot be used in a constructor.
        EXPECT_TRUE(ifd.read(&image.stream, kIfd));
    }
    OneIfd image;
    TiffIfd ifd;
};

} // namespace

TEST(Qm2CameraTags, ElementsOfSixteenBitTags)
{
    // Both byte orders matter because one or two SHORTs sit inside the entry's four-byte value
    // field, while three need six bytes and are stored at an offset.
    for (bool be : {false, true}) {
        TiffBuilder b(be);
        Ifd f(be, {b.Short(1, {0x1234}), b.Short(2, {5, 7}), b.Short(3, {10, 20, 30}),
                   TiffBuilder::Field(4, 3, 0, 0), b.Long(5, {0x00056789}), b.SShort(6, {-16})});
        struct Case {
            int32_t tag;
            int32_t k;
            int32_t expected;
        };
        // The result is the low 16 bits without a sign: the LONG 0x00056789 gives 0x6789, and the
        // SSHORT −16 gives 0xFFF0, not −16.
        const Case cases[] = {
            {1, 0, 0x1234}, {1, 1, 0x1234}, {1, 3, 0x1234},  // one value: every element
            {2, 0, 5},      {2, 1, 7},      {2, 2, 0},       // two in the value field
            {3, 0, 10},     {3, 2, 30},     {3, 3, 0},       // at the offset; none beyond the count
            {4, 0, 0},      {9, 0, 0},      {1, -1, 0},      // count 0, absent, no element −1
            {5, 0, 0x6789}, {6, 0, 0xFFF0},
        };
        for (const Case& c : cases)
            EXPECT_EQ(readShortElement(&f.ifd, c.tag, c.k), c.expected) << be << " tag " << c.tag << " k " << c.k;
        EXPECT_EQ(readShortElement(nullptr, 1, 0), 0);
    }

    TiffBuilder b;
    Ifd f(false, {b.Short(1, {0x00FF}), b.Short(2, {0xFFF0}), b.Short(3, {0x0180})});
    // The same stored 0x00FF is −1 or 255 depending on the last argument, which decides whether
    // the top bit of the chosen width is a sign.
    EXPECT_EQ(readSignedBits(&f.ifd, 1, 0, 8, true), -1);
    EXPECT_EQ(readSignedBits(&f.ifd, 1, 0, 8, false), 255);
    EXPECT_EQ(readSignedBits(&f.ifd, 2, 0, 16, true), -16);
    EXPECT_EQ(readSignedBits(&f.ifd, 2, 0, 8, true), -16);
    // Bits above the width are dropped before the sign is taken: 0x0180 cut to 8 bits is 0x80,
    // hence −128, and cut to 1 bit it is 0.
    EXPECT_EQ(readSignedBits(&f.ifd, 3, 0, 8, true), -128);
    EXPECT_EQ(readSignedBits(&f.ifd, 3, 0, 1, true), 0);
    // A width of 0 leaves no bits to read and gives 0 even for a nonzero element.
    EXPECT_EQ(readSignedBits(&f.ifd, 2, 0, 0, true), 0);
}

TEST(Qm2CameraTags, AsicGamTable)
{
    TiffBuilder b;
    std::vector<uint16_t> curve;
    // The 96 values run from 3 to 3803, each different, so a curve placed one entry too early or
    // too late shows up at entries 129 and 224 of set 1.
    for (uint16_t j = 0; j < 96; ++j)
        curve.push_back(uint16_t(40 * j + 3));
    Ifd f(false, {b.Short(0x7631, curve), b.Short(0x7633, {100, 200})});
    AsicGam t;
    fillAsicGamTable(&t, &f.ifd);
    const uint16_t* s0 = t.dataSet(0);
    const uint16_t* s1 = t.dataSet(1);
    const uint16_t* s3 = t.dataSet(3);
    EXPECT_EQ(s0[0], 0);
    EXPECT_EQ(s0[128], 0);
    for (int32_t k = 129; k <= 224; ++k)
        EXPECT_EQ(s0[k], 0xFFFF) << k;  // no 0x7630
    // The checked entries fit steps of 256 from 225 to 240 (4352 + 15 · 256 = 8192) and of 512
    // from there to 255 (8704 + 14 · 512 = 15872). They are filled although the set's tag is
    // absent.
    EXPECT_EQ(s0[225], 4352);
    EXPECT_EQ(s0[240], 8192);
    EXPECT_EQ(s0[241], 8704);
    EXPECT_EQ(s0[255], 15872);
    EXPECT_EQ(s1[0], 9);
    EXPECT_EQ(s1[127], 27);
    EXPECT_EQ(s1[128], 0);
    EXPECT_EQ(s1[129], 3);
    EXPECT_EQ(s1[224], 40 * 95 + 3);
    EXPECT_EQ(s1[225], 1056);
    EXPECT_EQ(s1[255], 1987);
    EXPECT_EQ(t.dataSet(2)[129], 0xFFFF);
    // Sets 1 and 2 agree here although only set 1 has a curve, so entries in front of 129 do not
    // depend on it.
    EXPECT_EQ(t.dataSet(2)[100], t.dataSet(1)[100]);
    EXPECT_EQ(s3[0], 100);
    EXPECT_EQ(s3[1], 200);
    EXPECT_EQ(s3[2], 0xFFFF);  // beyond the tag's two values
    // From entry 80 set 3 no longer comes from the tag: 1296 + 46 · 16 = 2032 at entry 126. One
    // more step would give 2048, but the last entry is 2047.
    EXPECT_EQ(s3[80], 1296);
    EXPECT_EQ(s3[126], 2032);
    EXPECT_EQ(s3[127], 2047);
}

TEST(Qm2CameraTags, ModeReaderForms)
{
    TiffBuilder b;
    Ifd camera(false, {b.Short(0x7308, {1, 2, 3, 4, 5, 6, 7, 8}), b.Short(0x7321, {44})});
    Ifd mode(false, {b.Short(0x768E, {1, 0, 0, 0, 0, 0, 0, 1}), b.Short(0x76C3, {0x00F0}), b.Short(0x76C4, {0x017F}),
                     b.Short(0x76C7, {0xFF, 2, 0x80, 4}), b.Short(0x76C9, {1, 0, 0, 3}), b.Short(0x76D5, {0x8001}),
                     b.Short(0x7600, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), b.Short(0x7609, {5, 0, 0, 0, 0, 0, 0, 0})});
    CameraParameterBlock block;
    readCameraBlockFromCameraIfd(&block, &camera.ifd);
    // The camera reader runs first and leaves 44 here, so that the later check can tell whether
    // the mode reader replaced it.
    EXPECT_EQ(block.P[396], 44);
    readCameraBlockFromModeIfd(&block, &mode.ifd, true, &camera.ifd);
    // The eight elements of 0x768E are packed as bits, element k into bit k: elements 0 and 7 are
    // set, so 1 + 128 = 129.
    EXPECT_EQ(block.P[338], 129);
    EXPECT_EQ(block.P[346], -16);
    // Only the low byte of 0x017F counts, 0x7F = 127.
    EXPECT_EQ(block.P[348], 127);
    EXPECT_EQ(block.P[366], -1);
    EXPECT_EQ(block.P[368], 2);
    EXPECT_EQ(block.P[370], -128);
    // Packed in the same way from four elements: elements 0 and 3 give 1 + 8 = 9, the stored 3
    // counting as one bit.
    EXPECT_EQ(block.P[382], 9);
    EXPECT_EQ(block.P[396], -32767);  // the mode's own, over the camera's
    EXPECT_EQ(block.P[216], 1);
    EXPECT_EQ(block.P[238], 12);
    EXPECT_EQ(block.P[62], 1);  // the file's mode keeps the camera's hue blocks
    EXPECT_EQ(block.P[76], 8);

    // With the flag false the hue blocks are computed from the mode's weights instead. The camera
    // has no 0x7307 here, so 0x7609 alone contributes: 5 for element 0 and 0 for the others.
    readCameraBlockFromModeIfd(&block, &mode.ifd, false, &camera.ifd);
    EXPECT_EQ(block.P[62], 5);  // m0 of k = 0
    for (int32_t k = 1; k < 8; ++k)
        EXPECT_EQ(block.P[62 + 2 * k], 0) << k;
}

TEST(Qm2CameraTags, ReadersFillOnlyTheEvenFieldsFrom30To566)
{
    CameraParameterBlock block;
    // The marker shows which fields the readers assign. It has to be a value they do not produce
    // themselves from null IFDs, or a filled field would look untouched.
    for (int32_t& p : block.P)
        p = 0x5A5A5A5A;
    readCameraBlockFromCameraIfd(&block, nullptr);
    readCameraBlockFromModeIfd(&block, nullptr, false, nullptr);
    for (int32_t k = 0; k < CameraParameterBlock::kFieldCount; ++k) {
        const bool filled = k >= 30 && k <= 566 && k % 2 == 0;
        EXPECT_EQ(block.P[k] != 0x5A5A5A5A, filled) << k;
    }
    EXPECT_EQ(block.P[30], 2);
    EXPECT_EQ(block.P[32], 0);
}

TEST(Qm2CameraTags, MixedCoefficients)
{
    struct Case {
        std::vector<uint16_t> c;              // camera 0x7307
        std::vector<std::vector<uint16_t>> m;  // mode 0x7609 to 0x760D, element k
        int32_t k;
        int32_t expected;
    };
    // The result is m0 plus each camera coefficient times its own mode weight, with 16384 standing
    // for 1. In the fourth case 8192 · 64 / 16384 = 32, and 0xC000 is −16384 as a signed value, so
    // 128 counts as −128: 3 + 32 − 128 = −93.
    const Case cases[] = {
        {{0, 0, 0, 0}, {{5}, {0}, {0}, {0}, {0}}, 0, 5},
        {{16384, 0, 0, 0}, {{0}, {128}, {0}, {0}, {0}}, 0, 128},
        {{16384, 0, 0, 0}, {{0}, {128}, {0}, {0}, {0}}, 4, -128},  // from k = 4 the bytes are signed
        {{0, 8192, 0, 0xC000}, {{3}, {0}, {64}, {0}, {128}}, 0, 3 + 32 - 128},
        {{0, 0, 16384, 0}, {{0}, {0}, {0}, {0xFF}, {0}}, 5, -1},
    };
    for (const Case& c : cases) {
        TiffBuilder b;
        Ifd camera(false, {b.Short(0x7307, c.c)});
        std::vector<xpfixtures::TiffEntry> weights;
        // All eight elements get the same weight, so k changes only whether the byte is taken as
        // signed, not which number is read.
        for (uint16_t i = 0; i < 5; ++i)
            weights.push_back(b.Short(uint16_t(0x7609 + i), std::vector<uint16_t>(8, c.m[i][0])));
        Ifd mode(false, weights);
        EXPECT_EQ(mixedCoefficient(&camera.ifd, c.k, &mode.ifd), c.expected) << c.expected;
    }
}

TEST(Qm2CameraTags, EffectCode)
{
    struct Case {
        std::vector<uint16_t> hueBlocks;  // 0x7308; empty: absent
        std::vector<int32_t> effectTags;  // 0x7465, 0x7466; absent when empty
        int32_t p194, p196;
        int32_t expected;
    };
    // Hue blocks ending in four zeros give 3, or 4 when both effect tags are present with 0 and
    // the block's two fields are 0. The remaining cases depend on P[194] and P[196]: 0 and 0 give
    // 2, 1 and 1 give 5, 0 and 1 give 6.
    const Case cases[] = {
        {{9, 9, 9, 9, 0, 0, 0, 0}, {}, 0, 0, 3},
        {{9, 9, 9, 9, 0, 0, 0, 0}, {0, 0}, 0, 0, 4},
        {{9, 9, 9, 9, 0, 0, 0, 0}, {0, 1}, 1, 0, 3},
        {{0, 0, 0, 0, 0, 0, 0, 1}, {}, 0, 0, 2},
        {{}, {}, 1, 1, 5},  // an absent tag is not a plain camera
        {{0, 0, 0, 0, 0, 0, 0, 1}, {}, 0, 1, 6},
    };
    for (const Case& c : cases) {
        TiffBuilder b;
        std::vector<xpfixtures::TiffEntry> entries;
        if (!c.hueBlocks.empty())
            entries.push_back(b.Short(0x7308, c.hueBlocks));
        if (!c.effectTags.empty()) {
            entries.push_back(b.Short(0x7465, {uint16_t(c.effectTags[0])}));
            entries.push_back(b.Short(0x7466, {uint16_t(c.effectTags[1])}));
        }
        Ifd camera(false, entries);
        CameraParameterBlock block;
        block.P[194] = c.p194;
        block.P[196] = c.p196;
        block.P[70] = 7;
        EXPECT_EQ(qm2EffectCode(&camera.ifd, &block), c.expected) << c.expected;
        // The call also changes the block: with code 3 or 4 it puts 111 into P[70] and 65 into
        // P[76], otherwise the 7 set above stays.
        const bool plain = c.expected == 3 || c.expected == 4;
        EXPECT_EQ(block.P[70], plain ? 111 : 7);
        EXPECT_EQ(block.P[76], plain ? 65 : 0);
    }
}

TEST(Qm2CameraTags, SetShortElement)
{
    for (bool be : {false, true}) {
        TiffBuilder b(be);
        // Tags 2 and 3 hold the same pair, so that element 0 is changed in one and element 1 in
        // the other, and the neighbour can be checked. Tag 6 claims three SHORTs at an offset far
        // behind the end of the stream.
        Ifd f(be, {b.Short(1, {0}), b.Short(2, {5, 7}), b.Short(3, {5, 7}), b.Short(4, {1, 2, 3}),
                   TiffBuilder::Field(5, 3, 0, 0), TiffBuilder::Field(6, 3, 3, 0x7FFFFF00)});
        const std::vector<uint8_t> before = f.image.bytes;
        EXPECT_EQ(setShortElement(9, 1, 0, &f.ifd), -1);
        EXPECT_EQ(setShortElement(5, 1, 0, &f.ifd), -1);
        EXPECT_EQ(setShortElement(4, 1, 3, &f.ifd), -1);  // beyond the array
        EXPECT_TRUE(f.image.bytes == before);
        EXPECT_EQ(setShortElement(6, 1, 0, &f.ifd), kEngineWriteFailed);  // outside the stream

        // A tag with a single value accepts any of these k and writes the one value each time, so
        // 103 remains.
        for (int32_t k = 0; k < 4; ++k)
            EXPECT_EQ(setShortElement(1, 100 + k, k, &f.ifd), 0);
        EXPECT_EQ(setShortElement(2, 9, 0, &f.ifd), 0);
        EXPECT_EQ(setShortElement(3, 9, 1, &f.ifd), 0);
        EXPECT_EQ(setShortElement(4, -16, 2, &f.ifd), 0);
        ASSERT_TRUE(f.ifd.write());
        TiffIfd again;
        ASSERT_TRUE(again.read(&f.image.stream, kIfd));
        EXPECT_EQ(readShortElement(&again, 1, 0), 103);  // the last one written
        EXPECT_EQ(readShortElement(&again, 2, 0), 9);
        EXPECT_EQ(readShortElement(&again, 2, 1), 7);
        EXPECT_EQ(readShortElement(&again, 3, 0), 5);
        EXPECT_EQ(readShortElement(&again, 3, 1), 9);
        EXPECT_EQ(readShortElement(&again, 4, 2), 0xFFF0);
        // The single value stands where a standard reader looks for it.
        EXPECT_EQ(f.image.stream.readShort(TiffBuilder::ValueField(kIfd, 0)), 103);
    }
}

// What a QMT writer does: a block and a table of any values go into the
// tags of a camera IFD and a mode IFD, and the QM2 readers take back what
// the tags can hold.
TEST(Qm2CameraTags, EncodersWriteWhatTheReadersReadBack)
{
    // The fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937 random(25);
    for (bool be : {false, true}) {
        const TiffBuilder b(be);
        std::vector<xpfixtures::TiffEntry> entries = entriesOf(b, xpfixtures::NeutralQm2CameraTags(1, {0, 0, 8, 8}));
        for (const auto& e : entriesOf(b, xpfixtures::NeutralQm2ModeTags()))
            entries.push_back(e);
        Ifd f(be, entries);  // one IFD serves as both: the tag numbers differ

        CameraParameterBlock written;
        // Full 32-bit values are used on purpose, since they show how each field is cut down to
        // what its tag can hold.
        for (int32_t k = 30; k <= 566; k += 2)
            written.P[k] = int32_t(random());
        written.P[338] = 129;
        written.P[346] = -16;
        written.P[382] = 9;
        // 40000 does not fit a signed 16-bit value and comes back as 40000 − 65536 = −25536.
        written.P[38] = 40000;
        AsicGam table;
        for (uint16_t& v : table.values)
            v = uint16_t(random());
        ASSERT_TRUE(writeCameraBlockToCameraIfd(&written, &f.ifd));
        ASSERT_TRUE(writeCameraBlockToModeIfd(&f.ifd, &written));
        ASSERT_TRUE(writeAsicGamToModeIfd(&table, &f.ifd));
        ASSERT_TRUE(f.ifd.write());

        TiffIfd again;
        ASSERT_TRUE(again.read(&f.image.stream, kIfd));
        EXPECT_EQ(readShortElement(&again, 0x768E, 0), 1);
        EXPECT_EQ(readShortElement(&again, 0x768E, 6), 0);
        EXPECT_EQ(readShortElement(&again, 0x768E, 7), 1);
        // The camera reader does not return P[212], so the written value is checked in its tag
        // instead.
        EXPECT_EQ(readShortElement(&again, 0x7605, 0), written.P[212] & 0xFFFF);

        CameraParameterBlock read;
        readCameraBlockFromCameraIfd(&read, &again);
        readCameraBlockFromModeIfd(&read, &again, true, &again);
        EXPECT_EQ(read.P[38], -25536);
        EXPECT_EQ(read.P[346], -16);
        EXPECT_EQ(read.P[382], 9);
        EXPECT_EQ(read.P[338], 129);
        const int32_t s8Fields[] = {346, 348, 366, 368, 370, 372, 374, 376, 378, 380};
        for (int32_t k = 38; k <= 566; k += 2) {
            if (k == 212 || k == 214 || k == 338 || k == 382)
                continue;  // zeroed by the camera reader; bit rows above
            const bool s8 = std::find(std::begin(s8Fields), std::end(s8Fields), k) != std::end(s8Fields);
            // For 0x1234ABCD a signed byte field expects 0xCD = −51, any other field 0xABCD =
            // −21555.
            const int32_t expected = s8 ? int8_t(uint8_t(written.P[k])) : int16_t(uint16_t(written.P[k]));
            EXPECT_EQ(read.P[k], expected) << be << " P[" << k << "]";
        }
        // Only entries 129 to 224 of sets 0 to 2 and the first 80 of set 3 are compared, because
        // the rest of a filled table does not come from the tags.
        AsicGam back;
        fillAsicGamTable(&back, &again);
        for (int32_t n = 0; n < 3; ++n)
            for (int32_t j = 129; j <= 224; ++j)
                EXPECT_EQ(back.dataSet(n)[j], table.dataSet(n)[j]) << n << " " << j;
        for (int32_t j = 0; j < 80; ++j)
            EXPECT_EQ(back.dataSet(3)[j], table.dataSet(3)[j]) << j;
    }
}

} // namespace qm2_camera_tags_test
