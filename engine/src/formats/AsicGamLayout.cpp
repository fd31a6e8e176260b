/*
 * Writes the fixed entries around the camera's own values in the table's four data sets. Entries
 * 129 to 224 of sets 0 to 2 and 0 to 79 of set 3 are left untouched, so the camera's values may go
 * in before or after.
 */
#include "AsicGamLayout.h"

namespace vize_moriva {

namespace {

// Values 0 to 127 of data sets 1 and 2.
constexpr uint16_t kLowCurve[128] = {
    9,  10, 9,  9,  10, 9,  10, 9,  9,  10, 9,  9,  10, 9,  9,  10,  //
    9,  10, 9,  9,  10, 9,  9,  10, 9,  10, 8,  8,  8,  7,  8,  7,   //
    14, 12, 13, 12, 11, 11, 10, 10, 10, 9,  9,  9,  8,  8,  8,  8,   //
    15, 14, 13, 13, 12, 12, 11, 11, 10, 10, 10, 9,  9,  9,  9,  8,   //
    16, 15, 14, 14, 13, 13, 12, 12, 11, 11, 10, 10, 10, 10, 9,  9,   //
    17, 16, 16, 15, 14, 14, 13, 12, 12, 12, 11, 11, 11, 10, 10, 10,  //
    36, 33, 30, 28, 26, 24, 22, 21, 40, 35, 33, 30, 27, 26, 25, 23,  //
    42, 38, 35, 33, 30, 28, 26, 25, 46, 41, 38, 35, 32, 30, 29, 27,
};

// Values 225 to 255 of data sets 1 and 2.
constexpr uint16_t kHighCurve[31] = {1056, 1089, 1119, 1147, 1173, 1197, 1219, 1240, 1280, 1315, 1348,
                                     1378, 1405, 1431, 1456, 1479, 1521, 1559, 1594, 1627, 1657, 1685,
                                     1711, 1736, 1782, 1823, 1861, 1896, 1928, 1958, 1987};

constexpr int32_t kHighFirst = kAsicGamCurveFirst + kAsicGamCurveLength;  // 225

} // namespace

void fillFixedAsicGamValues(AsicGam& table, AsicGamTop top)
{
    uint16_t* set0 = table.dataSet(0);
    for (int32_t k = 0; k < kAsicGamCurveFirst; ++k)
        set0[k] = 0;
    for (int32_t k = kHighFirst; k < 256; ++k) {
        // Qm2 rises by 256 from 4352 at 225 to 8192 at 240, then by 512 from 8704 at 241 to 15872
        // at 255. The other form holds pairs: 225 and 226 give 4608, 239 and 240 give 8192, 253
        // and 254 give 15360.
        if (top == AsicGamTop::Qm2)
            set0[k] = uint16_t(k <= 240 ? 4352 + 256 * (k - 225) : 8704 + 512 * (k - 241));
        else  // each step twice, the last value alone
            set0[k] = uint16_t(k <= 240 ? 4608 + 512 * ((k - 225) / 2)
                               : k <= 254 ? 9216 + 1024 * ((k - 241) / 2)
                                          : 15872);
    }
    for (int32_t n = 1; n <= 2; ++n) {
        uint16_t* set = table.dataSet(n);
        for (int32_t k = 0; k < 128; ++k)
            set[k] = kLowCurve[k];
        set[128] = 0;
        for (int32_t k = kHighFirst; k < 256; ++k)
            set[k] = kHighCurve[k - kHighFirst];
    }
    uint16_t* set3 = table.dataSet(3);
    // Steps of 16 run from 1296 at 80 to 2032 at 126; the next would be 2048, but the last entry
    // holds 2047.
    for (int32_t k = kAsicGamToneLength; k < 127; ++k)
        set3[k] = uint16_t(1296 + 16 * (k - kAsicGamToneLength));
    set3[127] = 2047;
}

} // namespace vize_moriva
