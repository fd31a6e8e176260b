/*
 * Checks how a camera parameter block and a set of tone tables are filled from a private IFD, and
 * what they hold where the IFD lacks data. Each test builds its IFDs in memory through QmtIfd,
 * runs one of the two readers and compares single fields or table entries. A missing byte counts
 * as 0xFF, so an absent value shows as all ones cut to its width, while some entries are fixed
 * numbers.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/formats/QmtCameraData.h"
#include "engine/formats/TiffIfd.h"
#include "formats/OneIfd.h"

namespace qmt_camera_data_test {

using namespace vize_moriva;
using vize_moriva::testing::OneIfd;
using xpfixtures::TiffBuilder;

namespace {

// A private IFD with a register image and, when given, tone tables.
struct QmtIfd {
    explicit QmtIfd(std::vector<uint8_t> registers, std::vector<xpfixtures::TiffEntry> more = {})
        : image(false, withRegisters(std::move(registers), std::move(more)))
    {
        // A constructor cannot use ASSERT_TRUE, so a failed read is recorded and the test still
        // runs on.
        EXPECT_TRUE(ifd.read(&image.stream, OneIfd::kOffset));
    }
    static std::vector<xpfixtures::TiffEntry> withRegisters(std::vector<uint8_t> registers,
                                                            std::vector<xpfixtures::TiffEntry> more)
    {
        // Empty registers leave tag 3 out altogether instead of storing it without bytes. At the
        // front it keeps the tags ascending, as long as the others are higher.
        if (!registers.empty())
            more.insert(more.begin(), TiffBuilder().Undefined(3, registers));
        return more;
    }
    // Declared before ifd, so the stream that ifd reads from is destroyed after it.
    OneIfd image;
    TiffIfd ifd;
};

CameraParameterBlock blockOf(const std::vector<uint8_t>& registers)
{
    QmtIfd f(registers);
    CameraParameterBlock block;
    readCameraBlockFromQmt(&block, &f.ifd);
    return block;
}

} // namespace

TEST(QmtCameraData, WithoutRegistersEveryFieldIsAllOnes)
{
    CameraParameterBlock block;
    // A marker no field is expected to receive, so the loop at the end can tell written fields
    // from untouched ones.
    for (int32_t& p : block.P)
        p = 0x5A5A5A5A;
    QmtIfd f({}, {TiffBuilder().Long(7, {1})});
    readCameraBlockFromQmt(&block, &f.ifd);
    EXPECT_EQ(block.P[38], 65535);
    EXPECT_EQ(block.P[46], 0x1FF);
    EXPECT_EQ(block.P[62], 255);
    EXPECT_EQ(block.P[104], 1);
    EXPECT_EQ(block.P[346], -1);
    EXPECT_EQ(block.P[216], 0x7FFF);
    // These five do not follow the all-ones rule; P[58] is 256 with a register image too.
    EXPECT_EQ(block.P[30], 2);
    EXPECT_EQ(block.P[32], 0);
    EXPECT_EQ(block.P[34], 0);
    EXPECT_EQ(block.P[36], 0);
    EXPECT_EQ(block.P[58], 256);
    // Every even field from 30 to 566, nothing else.
    for (int32_t k = 0; k < CameraParameterBlock::kFieldCount; ++k)
        EXPECT_EQ(block.P[k] != 0x5A5A5A5A, k >= 30 && k <= 566 && k % 2 == 0) << k;
}

TEST(QmtCameraData, RegisterFields)
{
    std::vector<uint8_t> r(2220, 0);
    r[1060] = 0x12;
    r[1061] = 0x34;
    r[1068] = 0xFE;  // W 1068 & 0x1FF
    r[1069] = 0x03;
    // Taken as a signed byte: 0xF0 gives -16, and a missing 0xFF gives -1.
    r[2170] = 0xF0;
    r[1846] = 0xB7;  // 1 011 0 11 1
    r[1588] = 0xC0;  // W 1588 & 0x7FFF
    r[1589] = 0x01;
    // The fields share this byte: 0x5A gives 5 in bits 4-6, and 0x5ACD & 0x1FF leaves 0xCD.
    r[1686] = 0x5A;  // B 1686 bits 4-6 and W 1686 & 0x1FF
    r[1687] = 0xCD;
    r[1853] = 0x9C;  // P[436], P[438]
    r[1867] = 0x21;  // P[492], P[494]
    r[2161] = 0x25;  // bits 5 … 0 into P[550] … P[560]
    r[2219] = 0x77;
    const CameraParameterBlock b = blockOf(r);
    struct Case {
        int32_t field;
        int32_t expected;
    };
    const Case cases[] = {
        {38, 0x1234}, {40, 0},  {46, 0x003},  {346, -16}, {348, 0},   {124, 1},   {126, 3},   {128, 3},
        {130, 1},     {216, 0x4001}, {258, 5}, {260, 0xCD}, {436, 9}, {438, 12}, {492, 2},  {494, 1},
        {550, 1},     {552, 0}, {554, 0},     {556, 1},    {558, 0},   {560, 1},   {214, 0x77}, {58, 256},
    };
    for (const Case& c : cases)
        EXPECT_EQ(b.P[c.field], c.expected) << "P[" << c.field << "]";

    // A register image that ends early: the bytes it lacks read all ones.
    r.resize(1062);
    // Bytes 1060 and 1061 are now the last ones, so P[38] keeps its value and P[40], the next
    // word, is missing.
    const CameraParameterBlock shortImage = blockOf(r);
    EXPECT_EQ(shortImage.P[38], 0x1234);
    EXPECT_EQ(shortImage.P[40], 0xFFFF);
    EXPECT_EQ(shortImage.P[346], -1);
}

TEST(QmtCameraData, ToneTables)
{
    TiffBuilder b;
    std::vector<uint8_t> pairs;
    for (int32_t j = 0; j < 96; ++j) {
        pairs.push_back(uint8_t(0xF0 | j >> 4));  // the high nibble is not part of the value
        pairs.push_back(uint8_t(j));
    }
    std::vector<uint8_t> tone;
    for (int32_t j = 0; j < 80; ++j) {
        tone.push_back(uint8_t(0x80 + j));
        tone.push_back(uint8_t(j));
    }
    QmtIfd f({}, {b.Undefined(34, pairs), b.Undefined(38, tone)});
    AsicGam t;
    fillAsicGamFromQmt(&t, &f.ifd);
    const uint16_t* s0 = t.dataSet(0);
    for (int32_t k = 129; k <= 224; ++k)
        EXPECT_EQ(s0[k], 4095) << k;  // no tag 32
    // Entries outside 129 to 224 are not taken from the 96 pairs of a tag.
    EXPECT_EQ(s0[128], 0);
    EXPECT_EQ(s0[225], 4608);
    EXPECT_EQ(s0[226], 4608);
    EXPECT_EQ(s0[227], 5120);
    EXPECT_EQ(s0[240], 8192);
    EXPECT_EQ(s0[241], 9216);
    EXPECT_EQ(s0[254], 15360);
    EXPECT_EQ(s0[255], 15872);
    // Tag 34 fills set 1 from entry 129. Pair 40 is F2 28, and without the high nibble 0x228 =
    // 552.
    EXPECT_EQ(t.dataSet(1)[129 + 40], (40 >> 4) * 256 + 40);
    EXPECT_EQ(t.dataSet(1)[0], 9);
    EXPECT_EQ(t.dataSet(1)[225], 1056);
    EXPECT_EQ(t.dataSet(2)[130], 4095);
    // Tag 38 fills entries 0 to 79 of set 3 with whole 16-bit words, so the top bit stays.
    EXPECT_EQ(t.dataSet(3)[0], 0x8000);
    EXPECT_EQ(t.dataSet(3)[79], (0x80 + 79) * 256 + 79);
    EXPECT_EQ(t.dataSet(3)[80], 1296);
    EXPECT_EQ(t.dataSet(3)[127], 2047);

    QmtIfd none({});
    // t still holds the tables from above, so 65535 also shows that old entries are overwritten
    // when the tag is missing.
    fillAsicGamFromQmt(&t, &none.ifd);
    for (int32_t k = 0; k < 80; ++k)
        EXPECT_EQ(t.dataSet(3)[k], 65535) << k;
}

} // namespace qmt_camera_data_test
