#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "base/XpThread.h"
#include "records/GammaTables.h"

namespace gamma_tables_test {

using namespace vize_moriva;

static_assert(std::is_same_v<decltype(gammaDecodeTable()), const uint16_t*>, "entries are unsigned");
static_assert(std::is_same_v<decltype(srgbEncodeTable()), const uint16_t*>, "entries are unsigned");

TEST(GammaTables, PinnedEntries)
{
    const uint16_t* decode = gammaDecodeTable();
    const uint16_t* encode = srgbEncodeTable();
    // Read into wide integers: 65535 must stay 65535, never -1.
    const int32_t decodeLast = decode[65535];
    const int32_t encodeLast = encode[65535];
    EXPECT_EQ(decode[0], 0);
    EXPECT_EQ(decodeLast, 65535);
    EXPECT_EQ(decode[32768], 14271); // 563/256; 2.2 would give 14263
    EXPECT_EQ(encode[0], 0);
    EXPECT_EQ(encode[1], 13);        // 12.92
    EXPECT_EQ(encode[205], 2649);    // nearest(205 x 12.92), the end of the linear segment
    EXPECT_EQ(encode[206], 2661);    // the power curve takes over
    EXPECT_EQ(encodeLast, 65535);
}

// The test thread rounds toward zero, like every thread of the programs, so
// the first call here builds the tables in that mode; they must still hold
// the values of arithmetic rounded to nearest.
TEST(GammaTables, EntriesDoNotDependOnTheBuildingThreadsRounding)
{
    ASSERT_EQ(std::fegetround(), FE_TOWARDZERO);
    const uint16_t* decode = gammaDecodeTable();
    const uint16_t* encode = srgbEncodeTable();

    XpFpuRoundingGuard nearest;
    int32_t decodeMismatches = 0, encodeMismatches = 0;
    for (int32_t i = 0; i < kGammaTableSize; ++i) {
        const double x = i * 1.5259021896696422e-05;
        const double d = std::nearbyint(std::pow(x, 2.19921875) * 65535.0);
        const double e = std::nearbyint(i <= 205 ? i * 12.92 : (std::pow(x, 0.4166666666666667) * 1.055 - 0.055) * 65535.0);
        decodeMismatches += decode[i] != d;
        encodeMismatches += encode[i] != e;
        if (i > 0) {
            ASSERT_GE(decode[i], decode[i - 1]) << i;
            ASSERT_GE(encode[i], encode[i - 1]) << i;
        }
    }
    EXPECT_EQ(decodeMismatches, 0);
    EXPECT_EQ(encodeMismatches, 0);
}

} // namespace gamma_tables_test
