/*
 * Runs each input through truncToInt32, truncToInt16 and nearestEvenToInt32 under the four
 * rounding modes and expects one fixed result per function. Out-of-range values and infinities
 * clamp to the nearest limit, and NaN gives 0.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <limits>

#include "records/FloatToInt.h"

namespace float_to_int_test {

using namespace vize_moriva;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

} // namespace

TEST(FloatToInt, EveryInputHasADefinedResultInEveryRoundingMode)
{
    struct Case {
        double v;
        int32_t trunc32;
        int16_t trunc16;
        int32_t nearest;
    };
    // Halves go to the even neighbour: 2.5 gives 2, but -3.5 gives -4. The 16-bit result clamps on
    // its own, so 32768.0 stays 32768 in 32 bits and becomes 32767 in 16.
    const Case cases[] = {
        {0.0, 0, 0, 0},
        {-0.0, 0, 0, 0},
        {0.5, 0, 0, 0},
        {1.5, 1, 1, 2},
        {2.5, 2, 2, 2},
        {-2.5, -2, -2, -2},
        {-3.5, -3, -3, -4},
        {2.4999999999999996, 2, 2, 2},
        {-7.75, -7, -7, -8},
        {32767.9, 32767, 32767, 32768},
        {32768.0, 32768, 32767, 32768},
        {-32768.9, -32768, -32768, -32769},
        {-32769.0, -32769, -32768, -32769},
        {2147483647.9, 2147483647, 32767, 2147483647},
        {-2147483648.9, -2147483648, -32768, INT32_MIN},
        {1e300, INT32_MAX, 32767, INT32_MAX},
        {-1e300, INT32_MIN, -32768, INT32_MIN},
        {kInf, INT32_MAX, 32767, INT32_MAX},
        {-kInf, INT32_MIN, -32768, INT32_MIN},
        {kNaN, 0, 0, 0},
    };
    // The rounding mode outlives the test, so it is put back after the loops; a failed EXPECT_EQ
    // does not return early and still reaches that.
    const int saved = std::fegetround();
    for (int mode : {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD}) {
        std::fesetround(mode);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "value " << c.v << " mode " << mode);
            EXPECT_EQ(truncToInt32(c.v), c.trunc32);
            EXPECT_EQ(truncToInt16(c.v), c.trunc16);
            EXPECT_EQ(nearestEvenToInt32(c.v), c.nearest);
        }
    }
    std::fesetround(saved);
}

} // namespace float_to_int_test
