/*
 * Feeds applyCameraData with hand-picked camera values and compares the record it fills with
 * results worked out from them. The input is a CameraParameterSet: the parameter block P, several
 * gain and coefficient arrays, and the curve table asicGam. The record must have its model code,
 * filter pattern and set pointer before the call, because the results depend on all three. Most
 * tests use Filled to prepare that state; the last one takes the set from complete camera files
 * through the tag readers instead, so it covers reading and filling together.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <vector>

#include "engine/formats/CameraRecordFill.h"
#include "engine/formats/Qm2CameraTags.h"
#include "engine/formats/QmtCameraData.h"
#include "engine/formats/TiffIfd.h"
#include "engine/formats/TiffStream.h"
#include "fixtures/raw/RawFileWriter.h"

namespace camera_record_fill_test {

using namespace vize_moriva;

namespace {

// A record of `model` linked to a set whose block and table are zero.
struct Filled {
    // The record keeps a pointer to the set beside it, so a Filled must not be copied or moved:
    // the new record would still point into the old object.
    explicit Filled(int32_t model)
    {
        std::fill(std::begin(set.asicGam->values), std::end(set.asicGam->values), uint16_t(0));
        record.modelCode = model;
        record.parameterSet = &set;
        // Filter codes by site: 0 is red, 1 green, 2 blue. This pattern reads green, red, blue,
        // green.
        const int32_t greenFirst[4] = {1, 0, 2, 1};
        std::copy_n(greenFirst, 4, record.cfaPattern);
    }
    // Points into the live block, so a value written through it takes effect at the next
    // applyCameraData.
    int32_t* P() { return set.parameterBlock->P; }
    CameraParameterSet set;
    CameraProcessingRecord record{"File Mode"};
};

} // namespace

// Two ways of having no data: a record without a set, and a set whose parameter block is gone. In
// both cases the record must keep what its constructor gave it.
TEST(CameraRecordFill, NothingWithoutCameraData)
{
    CameraProcessingRecord record;
    applyCameraData(record);
    CameraParameterSet set;
    set.parameterBlock.reset();
    record.parameterSet = &set;
    applyCameraData(record);
    EXPECT_EQ(record.crossBoostGain, 0);
    // 166 and the 8184 below are values of a fresh record. Filling a model 2 record turns them
    // into 102 and 0, as HueAndModeValues shows, so they prove that nothing was filled here.
    EXPECT_EQ(record.fixedRegs[0], 166);
    EXPECT_EQ(record.nrBlendUpper[0], 8184);
    EXPECT_EQ(record.gammaCurve[100], 0);
}

TEST(CameraRecordFill, DemosaicValuesByModel)
{
    struct Case {
        int32_t model;
        int32_t crossBoostGain, crossBoostThreshold, detailEdgeSlope, directionBias, impulseMode, blendWithAverage,
            chromaSuppression;
    };
    // Models 5 and 0 differ only in the last column. Model 256 is the one with its own cross boost
    // values and edge slope, while it shares direction bias and impulse mode with model 1.
    const Case cases[] = {
        {5, 64, 0, 512, 64, 0, 0, 160},    {0, 64, 0, 512, 64, 0, 0, 512},   {1, 64, 0, 512, 128, 2, 1, 512},
        {2, 64, 0, 512, 64, 0, 1, 160},    {256, 128, 10, 256, 128, 2, 1, 160},
    };
    for (const Case& c : cases) {
        // A new record for each model, so that no value left by the model before can make a check
        // pass.
        Filled f(c.model);
        applyCameraData(f.record);
        const CameraProcessingRecord& r = f.record;
        EXPECT_EQ(r.crossBoostGain, c.crossBoostGain) << c.model;
        EXPECT_EQ(r.crossBoostThreshold, c.crossBoostThreshold) << c.model;
        EXPECT_EQ(r.detailEdgeSlope, c.detailEdgeSlope) << c.model;
        EXPECT_EQ(r.directionBias, c.directionBias) << c.model;
        EXPECT_EQ(r.impulseMode, c.impulseMode) << c.model;
        EXPECT_EQ(r.blendWithAverage, c.blendWithAverage) << c.model;
        EXPECT_EQ(r.chromaSuppression, c.chromaSuppression) << c.model;
        // These three come out the same for all five models.
        EXPECT_EQ(r.defaultApComGain, 256);
        EXPECT_EQ(r.directionContrast, 512);
        EXPECT_EQ(r.blueGreenFactor, 256);
    }
}

// The two models take their as-shot gains from different places. Model 0 uses P[56] and P[60] for
// the RGB gains and leaves the site gains at 1024; model 1 uses P[50] and P[52] for the site gains
// and leaves the RGB gains at 1024.
TEST(CameraRecordFill, GainsLevelsAndMatrix)
{
    for (int32_t model : {0, 1}) {
        Filled f(model);
        int32_t* P = f.P();
        // Four different values, so that the checks show which entry each level comes from.
        P[38] = 10, P[40] = 11, P[42] = 12, P[44] = 13;
        // 0x8100 * 2 is 0x10200, of which 16 bits keep 0x0200.
        P[46] = 0x8100;  // doubled on 16 bits
        P[50] = 300, P[52] = 0x4100;
        P[56] = 260, P[60] = 270;
        // Matrix entries are signed numbers of 15 bits. 0x4001 has the sign bit 0x4000 set and
        // gives 16385 - 32768 = -16383, 0x3FFF stays 16383, and 0x8005 loses its top bit and gives
        // 5.
        P[216] = 0x4001, P[218] = 0x3FFF, P[222] = 0x8005;
        // The bit above the low 16 in 0x10007 is dropped, which leaves 7.
        P[168] = 19, P[170] = 38, P[172] = 0x10007;
        f.set.colorGains[0] = 200;
        applyCameraData(f.record);
        const CameraProcessingRecord& r = f.record;
        EXPECT_EQ(r.blackLevel[0], 10);
        EXPECT_EQ(r.blackLevel[1], 11);
        // The last two levels change places: P[44] goes to site 2 and P[42] to site 3.
        EXPECT_EQ(r.blackLevel[2], 13);
        EXPECT_EQ(r.blackLevel[3], 12);
        EXPECT_EQ(r.levelScale, 0x0200);
        EXPECT_EQ(r.siteGain[0], 1024);
        EXPECT_EQ(r.siteGain[1], model == 0 ? 1024 : 1200);
        EXPECT_EQ(r.siteGain[2], model == 0 ? 1024 : 0x0400);  // 0x4100 × 4 on 16 bits
        // 260 * 4, from the camera's scale of 256 to the record's 1024.
        EXPECT_EQ(r.rgbGain[0], model == 0 ? 1040 : 1024);
        EXPECT_EQ(r.rgbGain[2], model == 0 ? 1080 : 1024);
        EXPECT_EQ(r.referenceRgbGain[0], 800);
        EXPECT_EQ(r.fourColorMatrix[0], -16383);
        EXPECT_EQ(r.fourColorMatrix[1], 16383);
        EXPECT_EQ(r.fourthColorWeights[0], 5);
        EXPECT_EQ(r.lumaWeights[2], 7);
        EXPECT_EQ(r.chromaBlackR, 11);
        EXPECT_EQ(r.chromaBlackG, 10);
        EXPECT_EQ(r.chromaBlackB, 12);
    }
}

TEST(CameraRecordFill, SiteGainsFollowTheColourFilterLayout)
{
    // The reference gains from the camera's per-site gains (100 to 103,
    // green, red, blue, green), the as-shot ones from its red (P[50] 300)
    // and blue (P[52] 200) gains; 256 = 1.0 in the camera, 1024 in the
    // record.
    struct Case {
        std::array<int32_t, 4> pattern;
        std::array<int16_t, 4> reference;
        std::array<int16_t, 4> asShot;
    };
    // The third row traced: red at site 0 takes camera gain 101, so 404; the greens at sites 1 and
    // 2 take 100 and 103, so 400 and 412; blue takes 102, so 408. In the last two patterns the
    // reference gains stay at 1024, while the as-shot gains still follow the colours. A first code
    // of 11 gives the same results as 1.
    const Case cases[] = {
        {{1, 0, 2, 1}, {400, 404, 408, 412}, {1024, 1200, 800, 1024}},
        {{11, 0, 2, 1}, {400, 404, 408, 412}, {1024, 1200, 800, 1024}},
        {{0, 1, 1, 2}, {404, 400, 412, 408}, {1200, 1024, 1024, 800}},
        {{2, 1, 1, 0}, {1024, 1024, 1024, 1024}, {800, 1024, 1024, 1200}},
        {{1, 2, 0, 1}, {1024, 1024, 1024, 1024}, {1024, 800, 1200, 1024}},
    };
    for (const Case& c : cases) {
        Filled f(2);
        // Replaces the pattern that Filled set, and has to come before applyCameraData, which
        // reads it.
        std::copy(c.pattern.begin(), c.pattern.end(), f.record.cfaPattern);
        for (int32_t i = 0; i < 4; ++i)
            f.set.cfaGains[i] = 100 + i;
        f.P()[50] = 300;
        f.P()[52] = 200;
        applyCameraData(f.record);
        for (int32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(f.record.referenceSiteGain[i], c.reference[size_t(i)]) << c.pattern[0] << " " << i;
            EXPECT_EQ(f.record.siteGain[i], c.asShot[size_t(i)]) << c.pattern[0] << " " << i;
        }
    }
}

TEST(CameraRecordFill, Curves)
{
    // Model 1 reads its first curve from data set 0, the others from data
    // set 1: entries 128 to 224 rising evenly from 0 to 4095.
    for (int32_t model : {1, 2}) {
        Filled f(model);
        uint16_t* source = f.set.asicGam->dataSet(model == 1 ? 0 : 1);
        // 97 points, both ends included, so the last one is exactly 4095.
        for (int32_t k = 0; k <= 96; ++k)
            source[128 + k] = uint16_t(k * 4095 / 96);
        uint16_t* tone = f.set.asicGam->dataSet(3);
        // The j % 3 term makes the steps uneven, so an entry taken from the wrong place or a wrong
        // interpolation shows.
        for (int32_t j = 0; j < 80; ++j)
            tone[j] = uint16_t(100 + 30 * j + (j % 3));
        applyCameraData(f.record);
        const CameraProcessingRecord& r = f.record;
        EXPECT_EQ(r.gammaCurve[0], 0);
        // The last entry lies 120/128 of the way between the last two points: 4052 + 43 * 120 /
        // 128 = 4092 in whole numbers. The curve therefore ends just short of 4095.
        EXPECT_EQ(r.gammaCurve[511], 4095 * 95 / 96 + (4095 - 4095 * 95 / 96) * 120 / 128);
        for (int32_t i = 1; i < 512; ++i) {
            EXPECT_GE(r.gammaCurve[i], r.gammaCurve[i - 1]) << i;
            EXPECT_LE(r.gammaCurve[i], 4095) << i;
        }
        // Below the first tone entry the curve climbs in four equal steps from 0 to tone[0] = 100,
        // giving 25 at index 1 and 75 at index 3.
        EXPECT_EQ(r.toneCurve[0], 0);
        EXPECT_EQ(r.toneCurve[1], 25);
        EXPECT_EQ(r.toneCurve[3], 75);
        EXPECT_EQ(r.toneCurve[4], 100);
        // Each tone entry spans four curve entries. From 100 to 131 the quarter step is 31 >> 2 =
        // 7, so this is 107.
        EXPECT_EQ(r.toneCurve[5], 100 + ((131 - 100) >> 2));
        // tone[j] sits at index 4 * j + 4, so the last entry, tone[79], is reached at 320 and held
        // to the end.
        for (int32_t i = 320; i < 512; ++i)
            EXPECT_EQ(r.toneCurve[i], tone[79]) << i;
    }
    // A source above 4095 is limited; a falling tone step shifts
    // arithmetically.
    Filled f(2);
    // All 97 points lie above the limit, so interpolating between them cannot bring the result
    // back under 4095.
    std::fill_n(f.set.asicGam->dataSet(1) + 128, 97, uint16_t(60000));
    f.set.asicGam->dataSet(3)[0] = 400;
    f.set.asicGam->dataSet(3)[1] = 397;
    applyCameraData(f.record);
    EXPECT_EQ(f.record.gammaCurve[300], 4095);
    // The step is -3, and -3 >> 2 is -1, which gives 399. Dividing by 4 would round to 0 and leave
    // 400.
    EXPECT_EQ(f.record.toneCurve[5], 399);
}

TEST(CameraRecordFill, HueAndModeValues)
{
    Filled f(2);
    int32_t* P = f.P();
    // Hue values are taken as signed bytes and multiplied by 8: -1 gives -8, the low byte of 0x17F
    // gives 127 * 8 = 1016, and 111 gives 888.
    P[62] = 0xFF;   // −1 as a signed byte
    P[64] = 0x17F;  // 127
    P[70] = 111;
    P[384] = 7, P[346] = -2, P[340] = 3, P[350] = 5, P[358] = 6, P[366] = 1, P[374] = 2;
    P[258] = 3, P[260] = 2, P[262] = 0x201, P[264] = 1;
    // Sector 4 lands in block 5, because block 0 is filled from P. The byte 0x80 is -128, times 8
    // is -1024.
    f.set.sectorCoefficients[4][7] = 0x80;
    // Weights are shifted right by 4, rounding down: -33 gives -3, where a division by 16 would
    // give -2. The 160 below gives 10.
    f.set.mixA[0] = -33;
    f.set.mixB[3] = 160;
    f.set.whiteBalanceGains[1][0] = 500;
    f.set.whiteBalanceGains[3][2] = 300;
    applyCameraData(f.record);
    const CameraProcessingRecord& r = f.record;
    EXPECT_EQ(r.hueSatBlocks[0][0], -8);
    EXPECT_EQ(r.hueSatBlocks[0][1], 1016);
    EXPECT_EQ(r.hueSatBlocks[0][4], 888);
    EXPECT_EQ(r.hueSatBlocks[5][7], -1024);
    EXPECT_EQ(r.hueSatWeights[0][0], -3);
    EXPECT_EQ(r.hueSatWeights[1][3], 10);
    // Each input has a scale of its own: 7 passes unchanged, -2 becomes -128 (times 64) and 5
    // becomes 80 (times 16). The zeros matter as well, since they show that no input spills into a
    // neighbouring entry.
    const int16_t regions[22] = {7, -128, 0, 12, 0, 0, 80, 0, 0, 0, 192, 0, 0, 0, 64, 128, 0, 0, 0, 0, 0, 0};
    for (int32_t i = 0; i < 22; ++i)
        EXPECT_EQ(r.hueRegionParameters[i], regions[i]) << i;
    EXPECT_EQ(r.modeRegisters[0], 64);
    // P[260] = 2, times 64.
    EXPECT_EQ(r.modeRegisters[1], 128);
    EXPECT_EQ(r.modeRegisters[2], 128);  // 0x201 × 128 on 16 bits
    EXPECT_EQ(r.modeRegisters[3], 64);
    // The gain of 500 times 4. Triple 0 of the camera is not the one that fills preset 0.
    EXPECT_EQ(r.presetGains[0][0], 2000);  // triple 1 first
    EXPECT_EQ(r.presetGains[15][2], 1200);  // triple 3 last
    EXPECT_EQ(r.presetGains[1][1], 1024);
    EXPECT_EQ(r.fixedRegs[0], 102);
    EXPECT_EQ(r.fixedRegs[16], 64);
    EXPECT_EQ(r.nrBlendLower[3], 2046);
    EXPECT_EQ(r.nrBlendUpper[0], 0);
    EXPECT_EQ(r.hueTurnBlock, 1);

    // A mode register step outside 0 to 7 leaves entry 0 alone.
    P[258] = 8;
    // A marker that the first call did not produce. The second call works on the same record, so
    // finding 99 again shows that the entry is skipped, not reset to some default.
    f.record.modeRegisters[0] = 99;
    applyCameraData(f.record);
    EXPECT_EQ(f.record.modeRegisters[0], 99);
}

// setDefaultKlvValues works on a bare record and needs no parameter set. The values set beforehand
// sort the fields into two groups: the gain of 7 must be replaced, while the column count of 5 and
// table entry 48 must survive.
TEST(CameraRecordFill, KlvDefaults)
{
    CameraProcessingRecord r;
    r.klvBlockColumns = 5;
    r.klvChromaGain = 7;
    r.klvBlockTable[48] = 3;
    setDefaultKlvValues(r);
    EXPECT_EQ(r.klvChromaGain, 256);
    EXPECT_EQ(r.klvLumaGain, 256);
    // The control points are ten pairs, and the two halves of each pair start out equal.
    for (int32_t i = 0; i < 10; ++i)
        EXPECT_EQ(r.klvControlPoints[2 * i], r.klvControlPoints[2 * i + 1]) << i;
    // Too large for a signed 16-bit number, so the control points need a wider or an unsigned
    // type.
    EXPECT_EQ(r.klvControlPoints[18], 61435);
    // The cast compares bit patterns: as a signed 16-bit value 0xB86A would read as -18326 and not
    // match. Only the first 48 entries are filled.
    for (int32_t i = 0; i < 48; ++i)
        EXPECT_EQ(uint16_t(r.klvBlockTable[i]), 0xB86A) << i;
    EXPECT_EQ(r.klvBlockTable[48], 3);
    EXPECT_EQ(r.klvBlockColumns, 5);
}

// The fixtures' neutral camera, written in the QM2 and the QMT form (by a
// writer that shares no code with the engine), develops into the record of
// the neutral camera of the VZK form, but for the as-shot gains: those are
// the model's sensor's under the scene's white, where the VZK camera's
// sensor needs none.
TEST(CameraRecordFill, FixtureCamerasGiveTheNeutralRecord)
{
    const xpfixtures::VzkCameraRecord neutral = xpfixtures::NeutralVzkCamera();
    for (xpfixtures::RawFormat format : {xpfixtures::RawFormat::Qm2, xpfixtures::RawFormat::Qmt}) {
        // The same camera in both byte orders has to give the same record, so a reader that
        // forgets to swap a value fails in one of the two rounds.
        for (bool bigEndian : {false, true}) {
            xpfixtures::RawFileOptions o;
            o.format = format;
            o.modelCode = 1;
            o.bigEndian = bigEndian;
            // The pictures are left out because the checks below need nothing but the camera tags.
            o.previewWidth = o.thumbnailWidth = 0;
            o.keepDecoded = false;
            const xpfixtures::RawFile file = xpfixtures::WriteRawFile(o);
            // Fatal, because the offsets in the layout are used right below to cut and address the
            // bytes.
            ASSERT_EQ(file.error, "");
            std::vector<uint8_t> plain = xpfixtures::UnscrambledBytes(file);
            const xpfixtures::RawFileLayout& l = file.layout;

            CameraParameterSet set;
            set.modelCode = 1;
            TiffStream stream;
            TiffIfd camera, mode;
            int32_t effect = 0;
            if (format == xpfixtures::RawFormat::Qm2) {
                // The block as a handler holds it: copied out, its offsets
                // counted from the file.
                std::vector<uint8_t> block(plain.begin() + l.block, plain.begin() + l.block + l.blockLength);
                // Passing l.block as the base lets the stream turn offsets counted from the file
                // into places in the copied block. The byte order is passed as well, since the
                // block is handed over without the start of the file.
                ASSERT_TRUE(stream.setMemory(block.data(), int32_t(block.size()), int32_t(l.block),
                                             bigEndian ? 'M' : 'I'));
                // The layout gives positions in the file, while the directory is read at a
                // position within the block, so l.block is taken off.
                ASSERT_TRUE(camera.read(&stream, int32_t(l.cameraIfd - l.block)));
                ASSERT_TRUE(mode.read(&stream, int32_t(l.modeIfds[0] - l.block)));
                fillAsicGamTable(set.asicGam.get(), &mode);
                readCameraBlockFromCameraIfd(set.parameterBlock.get(), &camera);
                readCameraBlockFromModeIfd(set.parameterBlock.get(), &mode, true, &camera);
                // Comes after the two block readers because it also looks at the parameter block
                // they fill.
                effect = qm2EffectCode(&camera, set.parameterBlock.get());
            } else {
                // Here the stream sees the whole file, so the layout's offsets are used as they
                // are.
                ASSERT_TRUE(stream.attachMemory(plain.data(), int32_t(plain.size())));
                ASSERT_TRUE(mode.read(&stream, int32_t(l.secondIfd)));
                fillAsicGamFromQmt(set.asicGam.get(), &mode);
                readCameraBlockFromQmt(set.parameterBlock.get(), &mode);
                // No effect code is read in this form. The test supplies the value itself, so the
                // comparison below says something about the QM2 form alone.
                effect = 2;
            }
            EXPECT_EQ(effect, neutral.effectMode);
            CameraProcessingRecord record("File Mode");
            record.modelCode = 1;
            record.parameterSet = &set;
            const int32_t greenFirst[4] = {1, 0, 2, 1};
            std::copy_n(greenFirst, 4, record.cfaPattern);
            applyCameraData(record);

            const std::array<int32_t, 3> white = xpfixtures::ModelSensor(1).white;
            // In the order of the filter pattern: green, red, blue, green. The white gains are on
            // the scale of 256, hence the factor 4; green stays at 1024, which is 1.0.
            const int32_t asShot[4] = {1024, 4 * white[0], 4 * white[2], 1024};
            EXPECT_EQ(record.levelScale, neutral.levelScale);
            for (int32_t i = 0; i < 4; ++i) {
                EXPECT_EQ(record.blackLevel[i], neutral.blackLevel[size_t(i)]);
                EXPECT_EQ(record.siteGain[i], asShot[i]) << i;
            }
            for (int32_t i = 0; i < 9; ++i)
                EXPECT_EQ(record.fourColorMatrix[i], neutral.fourColorMatrix[size_t(i)]) << i;
            for (int32_t i = 0; i < 3; ++i)
                EXPECT_EQ(record.lumaWeights[i], neutral.lumaWeights[size_t(i)]) << i;
            for (int32_t i = 0; i < 512; ++i)
                EXPECT_EQ(record.toneCurve[i], neutral.toneCurve[size_t(i)]) << i;
            // The first curve is exact where the camera gives a point, and
            // interpolated between.
            for (int32_t i : {0, 1, 31, 32, 34, 64, 128, 256, 384, 496}) {
                // Only these entries are compared exactly. For those between, the next loop asks
                // no more than that the curve does not fall.
                EXPECT_EQ(record.gammaCurve[i], neutral.gammaCurve[size_t(i)]) << i;
            }
            for (int32_t i = 1; i < 512; ++i)
                EXPECT_GE(record.gammaCurve[i], record.gammaCurve[i - 1]) << i;
            for (int32_t i = 0; i < 8; ++i)
                EXPECT_EQ(record.hueSatBlocks[0][i], xpfixtures::kNeutralHueBlock[i]) << i;
            // 255 times 64 is 16320, the same scale of 64 as for this register in
            // HueAndModeValues.
            EXPECT_EQ(record.modeRegisters[1], 255 * 64);
        }
    }
}

} // namespace camera_record_fill_test
