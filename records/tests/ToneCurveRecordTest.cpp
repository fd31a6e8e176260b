/*
 * Pins a fresh record's defaults, two member offsets and the clamping of the point count.
 */
#include <gtest/gtest.h>

#include <cstddef>

#include "records/ToneCurveRecord.h"

namespace tone_curve_record_test {

TEST(ToneCurveRecord, FreshRecordAndLayout)
{
    const ToneCurveRecord r;
    EXPECT_EQ(r.id, -1);
    EXPECT_EQ(r.curveType, -1);
    EXPECT_EQ(r.pointCount, 0);
    EXPECT_EQ(r.range[0], 0);
    EXPECT_EQ(r.range[1], 0);
    EXPECT_EQ(r.range[2], 511);
    EXPECT_EQ(r.range[3], 511);
    EXPECT_EQ(offsetof(ToneCurveRecord, points), 12u);
    EXPECT_EQ(offsetof(ToneCurveRecord, range), 52u);

    ToneCurveRecord filled;
    // The stored count may be out of range; usablePointCount limits it to 0 through 10, so -3
    // gives 0 and 11 gives 10.
    for (int32_t count : {-3, 0, 4, 10, 11, 1000})
    {
        filled.pointCount = count;
        EXPECT_EQ(filled.usablePointCount(), count < 0 ? 0 : (count > 10 ? 10 : count));
    }
}

} // namespace tone_curve_record_test
