/*
 * Checks how a camera parameter set holds its two pairs of tables and parameter blocks: they exist
 * with default values after construction, and a copied set gets pairs of its own. Clearing a block
 * is tested apart from the set, since it resets only part of the fields. Each test builds its own
 * objects, so the tests can run in any order.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/CameraParameterSet.h"

namespace camera_parameter_set_test {

using vize_moriva::AsicGam;
using vize_moriva::CameraParameterBlock;
using vize_moriva::CameraParameterSet;

TEST(CameraParameterSet, ConstructionMakesBothPairsAndTheDefaults)
{
    const CameraParameterSet set;
    // These four checks stop the test on failure, because lines further down read through some of
    // the pointers and would crash on a null one.
    ASSERT_NE(set.asicGam, nullptr);
    ASSERT_NE(set.parameterBlock, nullptr);
    ASSERT_NE(set.baseAsicGam, nullptr);
    ASSERT_NE(set.baseParameterBlock, nullptr);
    EXPECT_EQ(set.getModelCode(), -1);
    EXPECT_EQ(set.getColorMode(), 0);
    EXPECT_EQ(set.getColorModeParameter(), -1);
    EXPECT_EQ(set.effectMode, 0);
    EXPECT_EQ(set.whiteBalanceMode, 0);
    EXPECT_EQ(set.contrast, 0.0f);
    EXPECT_EQ(set.threshold, 0.0f);
    for (const auto& triple : set.whiteBalanceGains)
        for (int32_t gain : triple)
            EXPECT_EQ(gain, 256);
    EXPECT_EQ(set.sectorCoefficients[4][7], 0);
    EXPECT_EQ(set.parameterBlock->P[0], 0);
    EXPECT_EQ(set.baseParameterBlock->P[665], 0);
    EXPECT_EQ(set.asicGam->dataSet(3)[127], 0);

    // The four data sets lie one after another in the 896 values.
    AsicGam& table = *set.asicGam;
    // Set n starts at n * 256, and the last one is half as long, so it ends at 768 + 128 = 896.
    EXPECT_EQ(table.dataSet(1), table.values + 256);
    EXPECT_EQ(table.dataSet(3), table.values + 768);
    EXPECT_EQ(AsicGam::dataSetLength(2), 256);
    EXPECT_EQ(AsicGam::dataSetLength(3), 128);
}

TEST(CameraParameterSet, BlockClearKeepsTheUpperFields)
{
    CameraParameterBlock block;
    // Each field gets its index plus one, so none starts at 0 and a cleared field can be told from
    // a kept one.
    for (int32_t k = 0; k < CameraParameterBlock::kFieldCount; ++k)
        block.P[k] = k + 1;
    const CameraParameterBlock copy(block);
    block.clear();
    EXPECT_EQ(block.P[0], 0);
    // The boundary of the clear: field 623 is reset, while 624 still holds 624 + 1 = 625.
    EXPECT_EQ(block.P[623], 0);
    EXPECT_EQ(block.P[624], 625);
    EXPECT_EQ(block.P[665], 666);
    EXPECT_EQ(copy.P[0], 1);
    EXPECT_EQ(copy.P[623], 624);
}

TEST(CameraParameterSet, AssignmentCopiesDeeply)
{
    CameraParameterSet source;
    source.modelCode = 256;
    source.colorMode = 5;
    source.colorModeParameter = 1;
    source.cfaGains[3] = 300;
    source.sectorCoefficients[4][7] = -9;
    source.whiteBalanceGains[15][2] = 400;
    source.exposure = -0.5f;
    source.flagB = 1;
    source.grayPointBlueGain = 2.0f;
    source.asicGam->dataSet(3)[79] = 1280;
    source.baseAsicGam->dataSet(0)[0] = 7;
    source.parameterBlock->P[46] = 300;
    source.parameterBlock->P[665] = 11;
    source.baseParameterBlock->P[530] = 12;

    CameraParameterSet latest;
    // The source has 0 here, so the assignment must overwrite this value and not keep what the
    // target had before.
    latest.contrast = 0.75f;
    latest = source;
    EXPECT_EQ(latest.getModelCode(), 256);
    EXPECT_EQ(latest.getColorMode(), 5);
    EXPECT_EQ(latest.getColorModeParameter(), 1);
    EXPECT_EQ(latest.cfaGains[3], 300);
    EXPECT_EQ(latest.sectorCoefficients[4][7], -9);
    EXPECT_EQ(latest.whiteBalanceGains[15][2], 400);
    EXPECT_EQ(latest.exposure, -0.5f);
    EXPECT_EQ(latest.contrast, 0.0f);
    EXPECT_EQ(latest.flagB, 1);
    EXPECT_EQ(latest.grayPointBlueGain, 2.0f);
    // The pointers must differ first, as a shared table would pass the byte comparison below
    // without any copying.
    ASSERT_NE(latest.asicGam, source.asicGam);
    EXPECT_EQ(std::memcmp(latest.asicGam.get(), source.asicGam.get(), sizeof(AsicGam)), 0);
    EXPECT_EQ(latest.baseAsicGam->dataSet(0)[0], 7);
    EXPECT_EQ(latest.parameterBlock->P[46], 300);
    EXPECT_EQ(latest.parameterBlock->P[665], 11);
    EXPECT_EQ(latest.baseParameterBlock->P[530], 12);

    // The copy is its own: changing the source leaves it.
    source.parameterBlock->P[46] = 1;
    source.asicGam->dataSet(3)[79] = 0;
    EXPECT_EQ(latest.parameterBlock->P[46], 300);
    EXPECT_EQ(latest.asicGam->dataSet(3)[79], 1280);

    // Self-assignment keeps everything; a source without a table gives a
    // copy without it.
    CameraParameterSet& alias = latest;
    // An assignment that released its own tables before reading the source would lose the 300
    // here.
    latest = alias;
    EXPECT_EQ(latest.parameterBlock->P[46], 300);
    source.baseAsicGam.reset();
    // This goes through the copy constructor, where the lines above used assignment.
    const CameraParameterSet partial(source);
    EXPECT_EQ(partial.baseAsicGam, nullptr);
    ASSERT_NE(partial.asicGam, nullptr);
    EXPECT_EQ(partial.modelCode, 256);
}

} // namespace camera_parameter_set_test
