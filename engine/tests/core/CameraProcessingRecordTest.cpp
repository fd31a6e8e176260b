/*
 * Pins the default values of a fresh camera processing record and what its copy function carries
 * over. The block count is a derived value: columns times rows, limited to what the block table
 * holds. One test covers a product within that limit, the other a product beyond it.
 */
#include <gtest/gtest.h>

#include "engine/core/CameraParameterSet.h"
#include "engine/core/CameraProcessingRecord.h"

namespace camera_processing_record_test {

using vize_moriva::CameraParameterSet;
using vize_moriva::CameraProcessingRecord;

TEST(CameraProcessingRecord, FreshRecordHoldsTheCameraDefaults)
{
    const CameraProcessingRecord r("File Mode");
    EXPECT_EQ(r.name(), "File Mode");
    EXPECT_EQ(CameraProcessingRecord().name(), "");
    EXPECT_EQ(r.asShot, 0);
    EXPECT_EQ(r.colorMode, 0);
    EXPECT_EQ(r.colorModeParameter, -1);
    EXPECT_EQ(r.modelCode, -1);
    EXPECT_EQ(r.modelClass, 0);
    EXPECT_EQ(r.hueTurnBlock, 1);
    EXPECT_EQ(r.noiseReductionEnable[0], 1);
    EXPECT_EQ(r.noiseReductionEnable[1], 1);
    const int16_t fixedRegs[17] = {166, 9600, 79, 9728, 25088, 13, 6, 13, 58, 38, 58, 64, 0, 83, 12800, 16320, 64};
    // The index printed on failure tells which of the 17 values differs.
    for (int32_t i = 0; i < 17; ++i)
        EXPECT_EQ(r.fixedRegs[i], fixedRegs[i]) << i;
    EXPECT_EQ(r.nrPedestal, 576);
    EXPECT_EQ(r.nrNoiseLow, 760);
    EXPECT_EQ(r.nrNoiseHigh, 3747);
    EXPECT_EQ(r.nrNoiseOffset, 180);
    EXPECT_EQ(r.nrNoiseSlope, 96);
    EXPECT_EQ(r.nrAmountBase[2], 70);
    EXPECT_EQ(r.nrEdgeBase[0], 179);
    EXPECT_EQ(r.nrEdgeLimitBase[1], 1000);
    EXPECT_EQ(r.nrBlendLower[3], 0);
    EXPECT_EQ(r.nrBlendUpper[0], 8184);
    EXPECT_EQ(r.nrBlendUpper[3], 8184);
    EXPECT_EQ(r.nrChromaBase[0], 500);
    EXPECT_EQ(r.nrChromaBase[2], 512);
    // No set is linked until a caller assigns one, so code that follows this pointer must allow
    // for null.
    EXPECT_EQ(r.parameterSet, nullptr);
    EXPECT_EQ(r.klvEnable, 0);
    EXPECT_EQ(r.klvChromaGain, 256);
    EXPECT_EQ(r.klvLumaGain, 256);
    EXPECT_EQ(r.klvBlockColumns, 8);
    EXPECT_EQ(r.klvBlockRows, 6);
    // 8 * 6 = 48 fits in the table, so the limit does not apply.
    EXPECT_EQ(r.klvBlockCount(), 48);
    EXPECT_EQ(r.klvRaiseMix, 256);
    EXPECT_EQ(r.klvLowerMix, 256);
    // The three weights add up to 54 + 183 + 19 = 256.
    EXPECT_EQ(r.klvLumaWeights[0], 54);
    EXPECT_EQ(r.klvLumaWeights[1], 183);
    EXPECT_EQ(r.klvLumaWeights[2], 19);
    EXPECT_EQ(r.cfaPattern[3], 0);
    EXPECT_EQ(r.gammaCurve[511], 0);
    EXPECT_EQ(r.klvBlockTable[1199], 0);
}

TEST(CameraProcessingRecord, CopyTakesEverythingButTheName)
{
    // The records hold only the address of this local, so they must not delete it, and copying a
    // record links the same set instead of duplicating it.
    CameraParameterSet set;
    CameraProcessingRecord source("Latest Mode(KADJ:AsShot)");
    source.asShot = 1;
    source.colorMode = 3;
    source.modelCode = 256;
    source.blackLevel[3] = 512;
    source.toneCurve[511] = 4095;
    source.presetGains[15][2] = -7;
    source.nrChromaBase[2] = 1;
    source.parameterSet = &set;
    source.klvBlockColumns = 50; // beyond the table: only what it holds is used
    source.klvBlockRows = 30;
    // 0xB86A is 47210, too large for int16_t, and is stored as -18326; the check below needs the
    // same cast, or it would compare -18326 with 47210.
    source.klvBlockTable[1199] = static_cast<int16_t>(0xB86A);

    CameraProcessingRecord target("");
    target.copy(source);
    EXPECT_EQ(target.name(), "");
    EXPECT_EQ(target.asShot, 1);
    EXPECT_EQ(target.colorMode, 3);
    EXPECT_EQ(target.modelCode, 256);
    EXPECT_EQ(target.blackLevel[3], 512);
    EXPECT_EQ(target.toneCurve[511], 4095);
    EXPECT_EQ(target.presetGains[15][2], -7);
    EXPECT_EQ(target.nrChromaBase[2], 1);
    EXPECT_EQ(target.parameterSet, &set);
    EXPECT_EQ(target.klvBlockTable[1199], static_cast<int16_t>(0xB86A));
    // 50 * 30 = 1500 is more than the table holds, so the count stops at 1200.
    EXPECT_EQ(target.klvBlockCount(), 1200);
    EXPECT_EQ(target.hueTurnBlock, 1);
}

} // namespace camera_processing_record_test
