/*
 * Checks the writers and readers that carry a CameraProcessingRecord to and from the camera and
 * mode directories of a private block. A source directory supplies what is copied over, such as
 * the mode name and the valid area, and the record supplies the rest. A target TiffIfd is created
 * on the block's stream, filled by a writer and stored with write(); a fresh TiffIfd then reads it
 * and a reader fills a record. Positions passed to the stream count from the block's start, while
 * offsets stored in entries are file offsets with kBase added. The tests cover layout, refusals, a
 * byte-exact round trip and the defaults for absent tags.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <random>
#include <vector>

#include "engine/core/CameraProcessingRecord.h"
#include "engine/formats/ColorMode.h"
#include "engine/formats/TiffIfd.h"
#include "engine/formats/TiffStream.h"
#include "engine/formats/VzkCameraTags.h"
#include "formats/OneIfd.h"

namespace vzk_camera_tags_test {

using namespace vize_moriva;
using vize_moriva::testing::OneIfd;
using xpfixtures::TiffBuilder;

namespace {

// A private block held apart from its file, as the handlers hold it: the
// stream's byte 0 is file offset kBase.
constexpr int32_t kBase = 100000;
// Has to hold the camera data from 0 and the mode data from 20000 at once, as the round trip
// places them.
constexpr int32_t kBlockBytes = 40000;

struct Block {
    explicit Block(bool bigEndian) : bytes(kBlockBytes, 0)
    {
        // The block starts with a directory and not an order mark, so the order is passed in. The
        // stream points into the vector, which must not be resized, nor the Block copied, while it
        // is in use.
        stream.setMemory(bytes.data(), kBlockBytes, kBase, bigEndian ? 'M' : 'I');
    }
    std::vector<uint8_t> bytes;
    TiffStream stream;
};

// A source camera IFD listing `modes` mode IFDs and a valid area, and a
// source mode IFD with a name and a parameter.
struct Sources {
    // The number of 0x74C0 entries is what counts. Their value 7 is a filler that the writer
    // replaces with offsets of its own, as the layout test shows.
    Sources(bool bigEndian, uint32_t modes)
        : camera(bigEndian,
                 {TiffBuilder(bigEndian).Long(0x74C0, std::vector<uint32_t>(modes, 7)),
                  TiffBuilder(bigEndian).Short(0x74C3, {16, 8, 3904, 2600})}),
          mode(bigEndian, {TiffBuilder::Field(0x7770, 2, 5, 0), TiffBuilder(bigEndian).Short(0x7771, {1})}, 64)
    {
        EXPECT_TRUE(cameraIfd.read(&camera.stream, OneIfd::kOffset));
        // The name lies behind the directory, at a file offset.
        const int32_t nameAt = int32_t(mode.bytes.size()) - 32;
        // Six bytes take in the closing zero of the name.
        std::memcpy(mode.bytes.data() + nameAt, "Vivid", 6);
        EXPECT_TRUE(modeIfd.read(&mode.stream, OneIfd::kOffset));
        // Changes the entry held in memory after the directory was read; the bytes in the source
        // buffer keep the 0. The writer finds the name through this TiffIfd, so that is enough.
        modeIfd.find(0x7770)->value = nameAt;
    }
    OneIfd camera;
    OneIfd mode;
    TiffIfd cameraIfd;
    TiffIfd modeIfd;
};

// A record whose carried fields all differ from their defaults.
void fillRecord(CameraProcessingRecord& r, uint32_t seed)
{
    // A fixed seed gives the same record on each run, so a failure can be repeated.
    std::mt19937 random(seed);
    auto s16 = [&] { return int16_t(int32_t(random() % 65536) - 32768); };
    // Takes fields of different element types: the random value spans -32768 to 32767 and is cast
    // to the element type, so unsigned fields receive the same bits as a value from 0 to 65535.
    auto fill16 = [&](auto* values, size_t n) {
        for (size_t i = 0; i < n; ++i)
            values[i] = std::remove_reference_t<decltype(values[0])>(s16());
    };
    fill16(r.blackLevel, 4);
    r.levelScale = uint16_t(s16());
    fill16(r.referenceSiteGain, 4);
    fill16(r.siteGain, 4);
    fill16(r.referenceRgbGain, 3);
    fill16(r.rgbGain, 3);
    fill16(&r.edgeBoostGain, 1);
    r.chromaSuppression = 77;
    r.redSmoothing = 11;
    r.blueSmoothing = 12;
    r.redGreenFactor = 13;
    r.blueGreenFactor = 14;
    fill16(r.fourColorMatrix, 9);
    fill16(r.gammaCurve, 512);
    fill16(r.toneCurve, 512);
    fill16(&r.hueSatBlocks[0][0], 48);
    fill16(&r.colorMatrices[0][0], 54);
    fill16(r.hueRegionParameters, 22);
    // Two-dimensional tables are filled as one run from their first element; 48 is 16 triples.
    fill16(&r.presetGains[0][0], 48);
    fill16(r.fixedRegs, 17);
    fill16(r.modeRegisters, 4);
    r.hueTurnBlock = 0;
    r.noiseReductionEnable[0] = 0;
    r.noiseReductionEnable[1] = 1;
    // Above the signed 16-bit range, so storing this field as a signed short would show up as a
    // changed value.
    r.nrPedestal = 40000;
    r.nrAmountBase[2] = 3;
    for (int32_t k = 0; k < 4; ++k) {
        r.nrBlendLower[k] = -100 - k;
        r.nrBlendUpper[k] = 5000 + k;
    }
    r.nrChromaBase[1] = 400;
    r.klvEnable = 1;
    r.klvBlockColumns = 12;
    r.klvBlockRows = 7;
    // 84 is 12 columns × 7 rows. The table must match the two sizes set above, because the reader
    // takes just columns × rows values.
    fill16(r.klvBlockTable, 84);
    fill16(r.klvControlPoints, 20);
    r.klvRaiseMix = 300;
    r.klvLowerMix = 200;
    r.klvGainExponent = uint16_t(-3);
    r.effectMode = 5;
    r.colorMode = kColorModeStandard;
    r.colorModeParameter = 1;
}

} // namespace

TEST(VzkCameraTags, CameraIfdLayout)
{
    for (bool be : {false, true}) {
        Sources sources(be, 3);
        Block block(be);
        CameraProcessingRecord record;
        record.colorMode = kColorModeStandard;
        TiffIfd camera;
        // A start other than 0 makes sure the writer adds the directory's own position to its
        // offsets as well as the base.
        constexpr int32_t at = 12;
        camera.create(&block.stream, at);
        ASSERT_TRUE(writeVzkCameraData(&camera, &sources.cameraIfd, &record));
        EXPECT_EQ(camera.entryCount(), kVzkCameraIfdEntries);
        ASSERT_TRUE(camera.write());

        const int32_t x = kBase + at;
        TiffIfd back;
        ASSERT_TRUE(back.read(&block.stream, at));
        EXPECT_EQ(back.entryCount(), 136);
        EXPECT_EQ(back.count(0x7770), 9);
        // 1686 is 2 + 140 × 12 + 4, a directory with room for 140 entries although 136 are used.
        // "Standard" with its closing zero takes 9 bytes, which puts the next value at 1695.
        EXPECT_EQ(back.value(0x7770), x + 1686);
        EXPECT_STREQ(back.readString(0x7770, ValuePlace::Offset).get(), "Standard");
        EXPECT_EQ(back.value(0x74A5), x + 1695);
        EXPECT_EQ(back.readElement(0x74A5, 1, ValuePlace::Offset), 1) << "denominator";
        EXPECT_EQ(back.count(0x74C0), 3);
        // The places for mode directories are 3880 bytes apart: 17416, 21296, 25176. They are
        // counted from the camera directory and stored as file offsets.
        EXPECT_EQ(back.readElement(0x74C0, 0), x + 17416);
        EXPECT_EQ(back.readElement(0x74C0, 1), x + 21296);
        EXPECT_EQ(back.readElement(0x74C0, 2), x + 25176);
        EXPECT_EQ(back.readElement(0x74C3, 2), 3904);
        EXPECT_EQ(back.value(0x78E2), x + 1695 + 12210);
        EXPECT_EQ(back.count(0x78E0), 4800);
        // Entries in their fixed order.
        EXPECT_EQ(back.entryAt(0)->tag, 0x7770);
        EXPECT_EQ(back.entryAt(73)->tag, 0x7315);
        EXPECT_EQ(back.entryAt(135)->tag, 0x78EB);
    }

    // One mode IFD stands in the value field; none leaves the list empty.
    for (uint32_t modes : {1u, 0u}) {
        Sources sources(false, modes);
        Block block(false);
        CameraProcessingRecord record;
        TiffIfd camera;
        camera.create(&block.stream, 0);
        ASSERT_TRUE(writeVzkCameraData(&camera, &sources.cameraIfd, &record));
        EXPECT_EQ(camera.count(0x74C0), int32_t(modes));
        // A single long fits the four-byte value field, so the entry holds the mode's offset
        // itself and not the offset of a list. One mode gets the place at 21296, not the one at
        // 17416.
        EXPECT_EQ(camera.value(0x74C0), modes ? kBase + 21296 : 0);
    }
}

TEST(VzkCameraTags, ModeIfdLayout)
{
    Sources sources(false, 1);
    Block block(false);
    CameraProcessingRecord record;
    TiffIfd mode;
    mode.create(&block.stream, 4);
    ASSERT_TRUE(writeVzkModeData(&mode, &sources.modeIfd, &record));
    EXPECT_EQ(mode.entryCount(), kVzkModeIfdEntries);
    ASSERT_TRUE(mode.write());
    TiffIfd back;
    ASSERT_TRUE(back.read(&block.stream, 4));
    EXPECT_EQ(back.entryCount(), 93);
    EXPECT_STREQ(back.readString(0x7770, ValuePlace::Offset).get(), "Vivid");
    // 1158 is 2 + 96 × 12 + 4, room for 96 entries of which 93 are used. The name "Vivid" and its
    // zero take the 6 bytes before the next value.
    EXPECT_EQ(back.value(0x7770), kBase + 4 + 1158);
    EXPECT_EQ(back.number(0x7771), 1);
    EXPECT_EQ(back.value(0x7800), kBase + 4 + 1158 + 6);
    EXPECT_EQ(back.find(0x7310), nullptr) << "camera-only rows stay out";
}

TEST(VzkCameraTags, WritersRefuseWhatDoesNotFit)
{
    CameraProcessingRecord record;
    Block block(false);
    TiffIfd camera;
    // Leaves 10000 bytes, too few for the camera data: the value of 0x78E2 alone begins 13905
    // bytes behind the directory start.
    camera.create(&block.stream, kBlockBytes - 10000);
    Sources sources(false, 2);
    EXPECT_FALSE(writeVzkCameraData(&camera, &sources.cameraIfd, &record));
    // The refusal must come before the first store, leaving both the directory and the block
    // untouched.
    EXPECT_EQ(camera.entryCount(), 0);
    EXPECT_TRUE(std::all_of(block.bytes.begin(), block.bytes.end(), [](uint8_t b) { return b == 0; }));

    Sources fifteen(false, 15);
    camera.create(&block.stream, 0);
    // There is room from offset 0 for a camera directory with one mode, so here it is the fifteen
    // modes that are refused.
    EXPECT_FALSE(writeVzkCameraData(&camera, &fifteen.cameraIfd, &record));

    TiffIfd mode;
    mode.create(&block.stream, kBlockBytes - 3000);
    EXPECT_FALSE(writeVzkModeData(&mode, &sources.modeIfd, &record));
    EXPECT_FALSE(writeVzkModeData(nullptr, &sources.modeIfd, &record));
}

// Whatever the writers store, the readers take back: a record written, read
// back and written again gives the same bytes.
TEST(VzkCameraTags, RecordsRoundTrip)
{
    for (bool be : {false, true}) {
        Sources sources(be, 2);
        CameraProcessingRecord original;
        fillRecord(original, be ? 7 : 3);

        Block first(be);
        TiffIfd camera, mode;
        camera.create(&first.stream, 0);
        mode.create(&first.stream, 20000);
        ASSERT_TRUE(writeVzkCameraData(&camera, &sources.cameraIfd, &original));
        ASSERT_TRUE(writeVzkModeData(&mode, &sources.modeIfd, &original));
        ASSERT_TRUE(camera.write() && mode.write());

        TiffIfd cameraBack, modeBack;
        ASSERT_TRUE(cameraBack.read(&first.stream, 0));
        ASSERT_TRUE(modeBack.read(&first.stream, 20000));
        // A fresh record, so fields the directories do not carry keep their defaults. This is why
        // triple 12 is expected as 0 although the original had random values there.
        CameraProcessingRecord read;
        int32_t validArea[4] = {};
        readVzkCameraData(&read, &cameraBack, validArea);
        EXPECT_EQ(validArea[3], 2600);
        EXPECT_EQ(read.klvBlockColumns, 12);
        EXPECT_EQ(read.klvBlockRows, 7);
        EXPECT_EQ(read.klvBlockTable[83], original.klvBlockTable[83]);
        EXPECT_EQ(read.gammaCurve[511], original.gammaCurve[511]);
        EXPECT_EQ(read.presetGains[15][2], original.presetGains[15][2]);
        EXPECT_EQ(read.presetGains[12][0], 0) << "triple 12 is not carried";
        EXPECT_EQ(read.redSmoothing, 11);
        EXPECT_EQ(read.blueGreenFactor, 14);
        EXPECT_EQ(read.klvLowerMix, 200);
        EXPECT_EQ(read.noiseReductionEnable[0], 0);
        EXPECT_EQ(read.klvEnable, 1);
        EXPECT_EQ(read.nrChromaBase[1], 400);
        for (int32_t k = 0; k < 4; ++k) {
            EXPECT_EQ(read.nrBlendLower[k], original.nrBlendLower[k]) << k;
            EXPECT_EQ(read.nrBlendUpper[k], original.nrBlendUpper[k]) << k;
        }

        // The mode IFD's values win over the camera's.
        CameraProcessingRecord other;
        // Another seed makes the tables differ from the original, so it can be told which
        // directory a value came from.
        fillRecord(other, 99);
        Block modeBlock(be);
        TiffIfd otherMode;
        otherMode.create(&modeBlock.stream, 0);
        ASSERT_TRUE(writeVzkModeData(&otherMode, &sources.modeIfd, &other));
        ASSERT_TRUE(otherMode.write());
        TiffIfd otherBack;
        ASSERT_TRUE(otherBack.read(&modeBlock.stream, 0));
        // Reading a mode directory over a filled record replaces the fields that directory carries
        // and leaves others, such as levelScale, as the camera directory set them. Callers
        // therefore read the camera first and the mode second.
        readVzkModeData(&read, &otherBack);
        EXPECT_EQ(read.toneCurve[100], other.toneCurve[100]);
        EXPECT_EQ(read.levelScale, original.levelScale) << "not a mode row";
        // Puts the original mode values back, which the byte comparison at the end depends on.
        readVzkModeData(&read, &modeBack);

        // These fields are set from the original by hand, so the second write starts from the same
        // values in them and the comparison does not depend on the readers for them.
        read.colorMode = original.colorMode;
        read.colorModeParameter = original.colorModeParameter;
        read.effectMode = original.effectMode;
        std::copy(original.hueRegionParameters, original.hueRegionParameters + 3, read.hueRegionParameters);
        Block second(be);
        TiffIfd cameraAgain, modeAgain;
        cameraAgain.create(&second.stream, 0);
        modeAgain.create(&second.stream, 20000);
        ASSERT_TRUE(writeVzkCameraData(&cameraAgain, &sources.cameraIfd, &read));
        ASSERT_TRUE(writeVzkModeData(&modeAgain, &sources.modeIfd, &read));
        ASSERT_TRUE(cameraAgain.write() && modeAgain.write());
        // Compares whole blocks, gaps included. That works because both start zeroed and use the
        // same sources and the same directory positions.
        EXPECT_EQ(first.bytes, second.bytes) << (be ? "MM" : "II");
    }
}

TEST(VzkCameraTags, ReadersOfSpecialRows)
{
    for (bool be : {false, true}) {
        TiffBuilder b(be);
        std::vector<uint16_t> table(1000);
        for (size_t i = 0; i < table.size(); ++i)
            table[i] = uint16_t(i + 1);
        // The tag asks for 50 columns but a record takes 40 at most, so 40 × 20 = 800 values are
        // read. Entry i holds i + 1, so the last one read is 800, and entry 800 keeps its default
        // 0.
        OneIfd klv(be, {b.Short(0x78A1, {0}), b.Short(0x7802, {5, 6, 7}), b.Short(0x78E2, table),
                        b.Short(0x78E8, {50, 20}), b.SShort(0x78D8, {-7})});
        TiffIfd ifd;
        ASSERT_TRUE(ifd.read(&klv.stream, OneIfd::kOffset));
        CameraProcessingRecord record;
        // Preset so that the -1 expected below shows the reader writes the area even when its tag
        // is absent.
        int32_t validArea[4] = {1, 2, 3, 4};
        readVzkCameraData(&record, &ifd, validArea);
        EXPECT_EQ(record.klvBlockColumns, 40) << be;
        EXPECT_EQ(record.klvBlockRows, 20);
        EXPECT_EQ(record.klvBlockTable[799], 800);
        EXPECT_EQ(record.klvBlockTable[800], 0) << "past columns x rows";
        EXPECT_EQ(record.noiseReductionEnable[0], 1) << "absent: on";
        EXPECT_EQ(record.noiseReductionEnable[1], 0);
        EXPECT_EQ(record.klvEnable, 1);
        // An absent tag reads as -1, which an unsigned 16-bit field keeps as 65535. Code testing
        // such a field for absence must not compare it with -1.
        EXPECT_EQ(record.levelScale, 65535) << "absent";
        EXPECT_EQ(record.nrBlendLower[0], -7);
        EXPECT_EQ(record.nrPedestal, -1) << "a 32-bit value reads the whole −1";
        EXPECT_EQ(record.gammaCurve[2], 7);
        EXPECT_EQ(record.gammaCurve[3], -1) << "beyond the tag's count";
        EXPECT_EQ(validArea[0], -1);
    }

    // Nothing to read from: every read field is −1 (its low bits).
    CameraProcessingRecord record;
    // A null directory is treated like one without tags, and the valid area may be null as well. A
    // null record, as in the next call, is accepted and nothing is filled.
    readVzkCameraData(&record, nullptr, nullptr);
    readVzkModeData(nullptr, nullptr);
    EXPECT_EQ(record.klvBlockColumns, 40);
    EXPECT_EQ(record.klvBlockRows, 30);
    // The missing sizes fall to 40 × 30 = 1200, so 1199 is the last table entry filled.
    EXPECT_EQ(record.klvBlockTable[1199], -1);
    EXPECT_EQ(record.hueTurnBlock, -1);
}

} // namespace vzk_camera_tags_test
