/*
 * Decodes the camera settings of a QMT file: one tag holds a register image whose bytes and bits
 * are spread over the parameter block, and four more hold the curves and tone points of the
 * AsicGam table. A table of rows, built at compile time, names the place in the image for each
 * field, and a single loop carries it out. All tag data passes through one bounds-checked byte
 * reader, so a missing or short tag yields one bits instead of a failure.
 */
#include "engine/formats/QmtCameraData.h"

#include "AsicGamLayout.h"
#include "engine/formats/TiffIfd.h"

namespace vize_moriva {

namespace {

// The positions in the rows below are byte offsets into this tag's data, counted from 0.
constexpr int32_t kTagRegisters = 3;
constexpr int32_t kTagCurves[3] = {32, 34, 36};  // data sets 0 to 2
constexpr int32_t kTagTonePoints = 38;

// Where a field of the block comes from in the register image.
enum class Source : uint8_t {
    Constant,    // `at` is the value
    Word,        // the big-endian word at `at`, its low `bits` bits
    Bits,        // bits `low` to `low` + `bits` − 1 of the byte at `at`
    SignedByte,  // the byte at `at` as a signed value
};

// The meaning of `at` depends on the source: a value for Constant, a byte position for the rest.
// `low` counts only for Bits, and `bits` only for Word and Bits.
struct RegisterRow {
    int16_t field;
    Source source;
    int16_t at;
    uint8_t low;
    uint8_t bits;
};

constexpr RegisterRow C(int f, int value)
{
    // Both bit members are 0 because a constant is taken over without shift or mask.
    return {int16_t(f), Source::Constant, int16_t(value), 0, 0};
}
constexpr RegisterRow W(int f, int at, int bits = 16)
{
    // Fewer than 16 bits drops the upper part of the word: W(46, 1068, 9) yields 0 to 511.
    return {int16_t(f), Source::Word, int16_t(at), 0, uint8_t(bits)};
}
// Bits lo to hi of a byte (the whole byte by default).
constexpr RegisterRow B(int f, int at, int lo = 0, int hi = 7)
{
    // Both ends are included, hence the + 1: B(126, 1846, 4, 6) is stored as low 4 and 3 bits. A
    // byte of 0xB5 there gives 0xB after the shift and 3 after the mask.
    return {int16_t(f), Source::Bits, int16_t(at), uint8_t(lo), uint8_t(hi - lo + 1)};
}
constexpr RegisterRow Bit(int f, int at, int bit)
{
    return B(f, at, bit, bit);
}
constexpr RegisterRow S(int f, int at)
{
    return {int16_t(f), Source::SignedByte, int16_t(at), 0, 8};
}

// Every even field from P[30] to P[566], once.
constexpr RegisterRow kRegisterRows[] = {
    C(30, 2), C(32, 0), C(34, 0), C(36, 0),
    W(38, 1060), W(40, 1062), W(42, 1064), W(44, 1066),
    W(46, 1068, 9),
    W(48, 1076, 12), W(50, 1078, 12), W(52, 1080, 12), W(54, 1082, 12),
    W(56, 1612, 12), C(58, 256), W(60, 1616, 12),
    B(62, 1672), B(64, 1673), B(66, 1674), B(68, 1675), B(70, 1676), B(72, 1677), B(74, 1678), B(76, 1679),
    W(78, 1084), W(80, 1618),
    Bit(82, 1317, 0),
    Bit(84, 1322, 2), Bit(86, 1322, 1), Bit(88, 1322, 0),
    B(90, 1323),
    B(92, 1324, 0, 5), B(94, 1325, 0, 5),
    W(96, 1326),
    B(98, 1328), B(100, 1329),
    Bit(102, 1330, 0),
    Bit(104, 1331, 7), Bit(106, 1331, 6), Bit(108, 1331, 5), Bit(110, 1331, 4),
    Bit(112, 1331, 3), Bit(114, 1331, 2), Bit(116, 1331, 1), Bit(118, 1331, 0),
    W(120, 1828),
    Bit(122, 1844, 0),
    Bit(124, 1846, 7), B(126, 1846, 4, 6), B(128, 1846, 1, 2), Bit(130, 1846, 0),
    B(132, 1847, 4, 6), B(134, 1847, 0, 2),
    B(136, 1092, 4, 5), B(138, 1092, 0, 1),
    B(140, 1093, 0, 2),
    B(142, 1094, 4, 6), B(144, 1094, 0, 2),
    Bit(146, 1095, 4), Bit(148, 1095, 0),
    Bit(150, 1573, 1), Bit(152, 1573, 0),
    B(154, 1574, 0, 2), B(156, 1575, 0, 2),
    W(158, 1576),
    W(160, 1716), W(162, 1718), W(164, 1720), W(166, 1722),
    W(168, 1636), W(170, 1638), W(172, 1640),
    Bit(174, 1642, 0),
    B(176, 1643, 0, 2),
    B(178, 1652, 0, 1),
    B(180, 1653, 4, 7), B(182, 1653, 0, 3),
    B(184, 1654, 0, 5),
    B(186, 1655),
    B(188, 1656, 4, 7), B(190, 1656, 0, 3),
    B(192, 1657),
    Bit(194, 1659, 1), Bit(196, 1659, 0),
    Bit(198, 1660, 0),
    Bit(200, 1661, 4), B(202, 1661, 0, 2),
    Bit(204, 2217, 3), Bit(206, 2217, 2), Bit(208, 2217, 1), Bit(210, 2217, 0),
    B(212, 2218), B(214, 2219),
    W(216, 1588, 15), W(218, 1590, 15), W(220, 1592, 15), W(222, 1594, 15), W(224, 1596, 15), W(226, 1598, 15),
    W(228, 1600, 15), W(230, 1602, 15), W(232, 1604, 15), W(234, 1606, 15), W(236, 1608, 15), W(238, 1610, 15),
    B(240, 1668, 0, 1), B(242, 1669, 0, 6),
    B(244, 1670, 0, 1), B(246, 1671, 0, 6),
    B(248, 1680), B(250, 1681),
    Bit(252, 1683, 2), B(254, 1683, 0, 1),
    W(256, 1684),
    B(258, 1686, 4, 6),
    W(260, 1686, 9),
    B(262, 1688, 4, 6),
    B(264, 1689), B(266, 1700), B(268, 1701),
    B(270, 1702, 0, 2),
    B(272, 1703, 4, 6), B(274, 1703, 0, 2),
    Bit(276, 1705, 2), Bit(278, 1705, 1), Bit(280, 1705, 0),
    Bit(282, 1892, 1), Bit(284, 1892, 0),
    B(286, 1893, 6, 7), B(288, 1893, 4, 5), Bit(290, 1893, 1), Bit(292, 1893, 0),
    B(294, 1894, 4, 6), B(296, 1894, 0, 2),
    B(298, 1895, 4, 6), B(300, 1895, 0, 2),
    B(302, 1896), B(304, 1897), B(306, 1898), B(308, 1899),
    Bit(310, 2116, 0),
    Bit(312, 2117, 3), Bit(314, 2117, 2), Bit(316, 2117, 1), Bit(318, 2117, 0),
    B(320, 2118, 0, 4), B(322, 2119, 0, 4), B(324, 2120, 0, 4), B(326, 2121, 0, 4), B(328, 2122, 0, 4),
    B(330, 2123, 0, 4),
    Bit(332, 2125, 0),
    Bit(334, 2126, 4), B(336, 2126, 0, 1),
    B(338, 2127),
    B(340, 2165), B(342, 2166), B(344, 2167),
    S(346, 2170), S(348, 2171),
    B(350, 2172), B(352, 2176), B(354, 2180), B(356, 2184),
    B(358, 2173), B(360, 2177), B(362, 2181), B(364, 2185),
    S(366, 2174), S(368, 2178), S(370, 2182), S(372, 2186),
    S(374, 2175), S(376, 2179), S(378, 2183), S(380, 2187),
    B(382, 2188, 4, 7), Bit(384, 2188, 0),
    Bit(386, 1317, 2),
    B(388, 1332, 4, 7), B(390, 1332, 0, 3),
    B(392, 1333, 4, 7), B(394, 1333, 0, 3),
    W(396, 1334),
    B(398, 1336, 0, 1), B(400, 1337, 0, 6),
    B(402, 1338, 0, 1), B(404, 1339, 0, 6),
    B(406, 1340, 4, 5), B(408, 1340, 0, 1),
    B(410, 1341, 0, 3),
    B(412, 1342, 0, 1),
    B(414, 1343, 0, 5),
    Bit(416, 1345, 1), Bit(418, 1345, 0),
    Bit(420, 1848, 4), B(422, 1848, 0, 2),
    B(424, 1849, 0, 2),
    Bit(426, 1850, 4), B(428, 1850, 0, 2),
    B(430, 1851, 0, 2),
    // P[432 + 4j], P[434 + 4j] for j = 0 to 15: the two halves of byte 1852 + j.
    B(432, 1852, 4, 7), B(434, 1852, 0, 3), B(436, 1853, 4, 7), B(438, 1853, 0, 3),
    B(440, 1854, 4, 7), B(442, 1854, 0, 3), B(444, 1855, 4, 7), B(446, 1855, 0, 3),
    B(448, 1856, 4, 7), B(450, 1856, 0, 3), B(452, 1857, 4, 7), B(454, 1857, 0, 3),
    B(456, 1858, 4, 7), B(458, 1858, 0, 3), B(460, 1859, 4, 7), B(462, 1859, 0, 3),
    B(464, 1860, 4, 7), B(466, 1860, 0, 3), B(468, 1861, 4, 7), B(470, 1861, 0, 3),
    B(472, 1862, 4, 7), B(474, 1862, 0, 3), B(476, 1863, 4, 7), B(478, 1863, 0, 3),
    B(480, 1864, 4, 7), B(482, 1864, 0, 3), B(484, 1865, 4, 7), B(486, 1865, 0, 3),
    B(488, 1866, 4, 7), B(490, 1866, 0, 3), B(492, 1867, 4, 7), B(494, 1867, 0, 3),
    B(496, 1876, 4, 7), B(498, 1876, 0, 3),
    Bit(500, 1317, 1),
    W(502, 1620),
    B(504, 1622, 0, 6), B(506, 1623),
    W(508, 1624),
    B(510, 1626, 0, 1), B(512, 1627),
    B(514, 1628, 4, 5), B(516, 1628, 0, 1),
    B(518, 1629, 0, 5),
    B(520, 1630, 0, 1), B(522, 1631, 0, 5),
    W(524, 1632),
    B(526, 2148, 0, 3), B(528, 2149, 0, 3),
    B(530, 2151),
    B(532, 2152, 0, 1), B(534, 2153, 0, 5),
    B(536, 2154, 0, 1), B(538, 2155, 0, 5),
    B(540, 2156, 4, 5), B(542, 2156, 0, 1),
    B(544, 2157, 0, 3),
    B(546, 2158, 0, 1), B(548, 2159, 0, 5),
    Bit(550, 2161, 5), Bit(552, 2161, 4), Bit(554, 2161, 3), Bit(556, 2161, 2), Bit(558, 2161, 1),
    Bit(560, 2161, 0),
    Bit(562, 2162, 0),
    Bit(564, 2163, 4), B(566, 2163, 0, 3),
};

// Byte n of a tag's bytes, read at its offset; 0xFF for a byte the tag
// does not hold.
int32_t byteAt(const TiffEntry* entry, int32_t n)
{
    // The count is taken as a number of bytes. The null check lets callers pass on the result of a
    // failed lookup.
    if (!entry || n < 0 || n >= entry->count)
        return 0xFF;
    // The mask removes any sign extension, so the result is 0 to 255 and can be shifted and joined
    // by the callers.
    return entry->readElement(n, ValuePlace::Offset, 1) & 0xFF;
}

int32_t wordAt(const TiffEntry* entry, int32_t n)
{
    // Joining single bytes makes the result independent of the file's byte order: 0x12 followed by
    // 0x34 is 0x1234. When the tag ends between the two, the low half reads as 0xFF.
    return byteAt(entry, n) << 8 | byteAt(entry, n + 1);
}

const TiffEntry* entryOf(const TiffIfd* ifd, int32_t tag)
{
    return ifd ? ifd->find(tag) : nullptr;
}

} // namespace

void fillAsicGamFromQmt(AsicGam* table, const TiffIfd* ifd)
{
    if (!table)
        return;
    // The fixed values come first, since the loops below then put the file's values into their
    // part of each data set.
    fillFixedAsicGamValues(*table, AsicGamTop::Qmt);
    for (int32_t n = 0; n < 3; ++n) {
        const TiffEntry* entry = entryOf(ifd, kTagCurves[n]);
        uint16_t* set = table->dataSet(n);
        // Value j takes the bytes 2j and 2j + 1, and only its low 12 bits are kept: 0xFABC becomes
        // 0x0ABC. A value the tag does not hold becomes 0x0FFF, not 0xFFFF as in the QM2 reader.
        for (int32_t j = 0; j < kAsicGamCurveLength; ++j)
            set[kAsicGamCurveFirst + j] = uint16_t(wordAt(entry, 2 * j) & 0x0FFF);
    }
    const TiffEntry* tone = entryOf(ifd, kTagTonePoints);
    uint16_t* set3 = table->dataSet(3);
    // Tone points keep all 16 bits, so a missing one reads as 0xFFFF.
    for (int32_t j = 0; j < kAsicGamToneLength; ++j)
        set3[j] = uint16_t(wordAt(tone, 2 * j));
}

void readCameraBlockFromQmt(CameraParameterBlock* block, const TiffIfd* ifd)
{
    if (!block)
        return;
    // One lookup serves all rows. When the tag is missing, the constants are still set, a
    // three-bit field becomes 7, a full word 65535 and a signed byte -1.
    const TiffEntry* registers = entryOf(ifd, kTagRegisters);
    // No field occurs in two rows, so their order does not matter. Fields outside the table keep
    // their old contents.
    for (const RegisterRow& row : kRegisterRows) {
        int32_t v = 0;
        switch (row.source) {
        case Source::Constant:
            v = row.at;
            break;
        case Source::Word:
            // For 9 bits the mask is 511. Words stay unsigned here: 0xFFFF is stored as 65535,
            // whereas the QM2 rows sign-extend it to -1.
            v = wordAt(registers, row.at) & int32_t((1u << row.bits) - 1);
            break;
        case Source::Bits:
            // The shift binds tighter than the mask, so the wanted bits move down first. For
            // B(180, 1653, 4, 7), a byte of 0xA7 gives 10.
            v = byteAt(registers, row.at) >> row.low & int32_t((1u << row.bits) - 1);
            break;
        case Source::SignedByte:
            // The byte is narrowed to eight bits before it is widened again, which carries the
            // sign over: 0xFE becomes -2 and 0x7F stays 127.
            v = int8_t(uint8_t(byteAt(registers, row.at)));
            break;
        }
        block->P[row.field] = v;
    }
}

} // namespace vize_moriva
