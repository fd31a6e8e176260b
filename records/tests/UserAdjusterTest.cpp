/*
 * Checks that fields reached by position and by name are the same storage, and how records are
 * compared, copied and printed. Positions run from 0 to kFieldCount - 1, and the loops use them to
 * cover every field. The dump tests pin exact text, including padding and line order.
 */
#include <gtest/gtest.h>

#include <cstddef>

#include "records/UserAdjuster.h"

namespace user_adjuster_test {

TEST(UserAdjuster, DefaultsAndPositions)
{
    UserAdjuster a;
    for (int32_t i = 0; i < UserAdjuster::kFieldCount; ++i) {
        // Index 3 is userColorTemp and index 21 is userFlagHueTurnBlock.
        const int32_t expected = i == 3 ? 6000 : (i == 21 ? 1 : 0);
        EXPECT_EQ(a.value(i), expected) << "field " << i;
    }
    a.setValue(6, 300);
    a.setValue(25, -7);
    EXPECT_EQ(a.userExposure, 300);
    EXPECT_EQ(a.userGrayPointY1, -7);
    a.setValue(26, 5);  // outside: ignored
    a.setValue(-1, 5);
    EXPECT_EQ(a.value(26), 0);
    EXPECT_EQ(a.value(-1), 0);
}

TEST(UserAdjuster, EqualsComparesGrayPointOnlyInGrayPointWhiteBalance)
{
    UserAdjuster a, b;
    EXPECT_TRUE(a.equals(b));
    // With both modes at 0, a differing grey point leaves the records equal; it counts once both
    // modes are 3.
    b.userGrayPointX0 = 10;
    EXPECT_TRUE(a.equals(b));
    a.userWhiteBalanceMode = 3;
    EXPECT_TRUE(a.differs(b));  // 3 against 0
    b.userWhiteBalanceMode = 3;
    EXPECT_TRUE(a.differs(b));  // both 3: the grey point counts
    a.userGrayPointX0 = 10;
    EXPECT_TRUE(a.equals(b));
    b.userFlagHueTurnBlock = 0;  // field 22 always counts
    EXPECT_FALSE(a.equals(b));
}

TEST(UserAdjuster, AssignCopiesEveryFieldAndIgnoresNull)
{
    UserAdjuster source;
    // Each field gets a different value, so one copied to the wrong place would show;
    // userColorTemp at index 3 gets 103.
    for (int32_t i = 0; i < UserAdjuster::kFieldCount; ++i)
        source.setValue(i, 100 + i);
    UserAdjuster target;
    target.userExposure = 42;
    EXPECT_EQ(&target.assign(nullptr), &target);
    EXPECT_EQ(target.userExposure, 42);
    target.assign(&source);
    for (int32_t i = 0; i < UserAdjuster::kFieldCount; ++i)
        EXPECT_EQ(target.value(i), 100 + i);
    UserAdjuster copy(source);
    EXPECT_TRUE(copy.equals(source));
    EXPECT_EQ(copy.userColorTemp, 103);
}

TEST(UserAdjuster, DumpListsChromaBeforeEdge)
{
    const std::string text = UserAdjuster().dumpText();
    // Searching backwards from position 0 can match only there, so the heading must open the text.
    EXPECT_EQ(text.rfind("---------- User Adjuster ----------\n", 0), 0u);
    EXPECT_NE(text.find(" userSelectColorMode : 0\n"), std::string::npos);
    EXPECT_NE(text.find("       userColorTemp : 6000\n"), std::string::npos);
    EXPECT_NE(text.find("userFlagHueTurnBlock : 1\n"), std::string::npos);
    // One string across three lines also pins their order and that nothing stands between them.
    EXPECT_NE(text.find("         userNRAmout : 0\n        userNRChroma : 0\n          userNREdge : 0\n"),
              std::string::npos);
    EXPECT_NE(text.find("     userGrayPointY1 : 0\n------- End of User Adjuster -------\n"), std::string::npos);
}

TEST(UserAdjuster, DumpWritesTheTextToStandardOutput)
{
    UserAdjuster a;
    a.userExposure = -150;
    // Capturing must start before dump prints; fetching the text ends it.
    testing::internal::CaptureStdout();
    a.dump();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, a.dumpText());
    EXPECT_NE(printed.find("        userExposure : -150\n"), std::string::npos);
}

} // namespace user_adjuster_test
