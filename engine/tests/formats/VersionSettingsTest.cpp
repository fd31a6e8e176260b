/*
 * Checks how user settings and four tone curves are stored in a TIFF directory and read back, in a
 * current form and an older one that scales its values. Data goes from a UserAdjuster and curve
 * records through writeVersionSettings into a TiffIfd, then by its write() into the stream, where
 * a second TiffIfd reads it for readVersionSettings. The write() step is needed before another
 * TiffIfd can see the entries. Further tests feed hand-built directories and whole fixture files
 * to the reader, and check that a refused write changes nothing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/core/EngineResult.h"
#include "engine/formats/TiffIfd.h"
#include "engine/formats/VersionSettings.h"
#include "fixtures/raw/RawFileWriter.h"
#include "formats/OneIfd.h"

namespace version_settings_test {

using namespace vize_moriva;
using vize_moriva::testing::OneIfd;
using xpfixtures::TiffBuilder;

namespace {

// The expected data offsets below are written relative to this directory start.
constexpr int32_t kIfd = OneIfd::kOffset;

// Settings with a value of its own in every field.
UserAdjuster distinctSettings()
{
    UserAdjuster a;
    // Field 0 gets 7, field 1 gets -17, field 2 gets 27, and so on, so two fields swapped on the
    // way through the file cannot compare equal.
    for (int32_t i = 0; i < UserAdjuster::kFieldCount; ++i)
        a.setValue(i, (i % 2 ? -1 : 1) * (10 * i + 7));
    // The mode has to be one the reader accepts: -1 and 18, for instance, make the whole read
    // fail.
    a.userSelectColorMode = 4;
    a.userColorTemp = 5200;
    a.userNRAmout = -50;  // a 16-bit field that may be negative
    a.userGrayPointX0 = 1200;
    a.userGrayPointY1 = 900;
    return a;
}

ToneCurveRecord curveOf(std::vector<ToneCurvePoint> points, std::array<int16_t, 4> range = {0, 0, 511, 511})
{
    ToneCurveRecord c;
    c.curveType = ToneCurveRecord::kPointList;
    c.pointCount = int32_t(points.size());
    // The copy stops at the ten slots of a record, but pointCount keeps the full list size, so a
    // longer list yields a count above the points actually held.
    for (size_t k = 0; k < points.size() && k < 10; ++k)
        c.points[k] = points[k];
    std::copy(range.begin(), range.end(), c.range);
    return c;
}

void expectSameCurve(const ToneCurveRecord& a, const ToneCurveRecord& b)
{
    EXPECT_EQ(a.curveType, b.curveType);
    // The assertion leaves this helper when the counts differ, which keeps the loop from comparing
    // points that one side does not have. It does not stop the calling test. The id of the records
    // is not compared.
    ASSERT_EQ(a.pointCount, b.pointCount);
    for (int32_t k = 0; k < a.pointCount; ++k) {
        EXPECT_EQ(a.points[k].x, b.points[k].x) << k;
        EXPECT_EQ(a.points[k].y, b.points[k].y) << k;
    }
    for (int32_t k = 0; k < 4; ++k)
        EXPECT_EQ(a.range[k], b.range[k]) << k;
}

void expectSameSettings(const UserAdjuster& a, const UserAdjuster& b)
{
    // Goes through the fields by index, so a field added to UserAdjuster is covered once
    // kFieldCount includes it.
    for (int32_t i = 0; i < UserAdjuster::kFieldCount; ++i)
        EXPECT_EQ(a.value(i), b.value(i)) << "field " << i;
}

} // namespace

TEST(VersionSettings, WritesTheCurrentFormBehindRoomForFortyEntries)
{
    for (bool bigEndian : {false, true}) {
        OneIfd f(bigEndian, {}, 1024);
        TiffIfd ifd;
        ASSERT_TRUE(ifd.read(&f.stream, kIfd));
        const UserAdjuster written = distinctSettings();
        const ToneCurveRecord three = curveOf({{0, 0}, {200, 260}, {511, 511}}, {0, 3, 505, 511});
        const ToneCurveRecord two = curveOf({{0, 20}, {511, 490}});
        ToneCurveRecord eleven = curveOf({});
        eleven.pointCount = 11;  // more than a record holds: ten are written
        for (int16_t k = 0; k < 10; ++k)
            eleven.points[k] = {int16_t(50 * k), int16_t(50 * k + 1)};
        // The null fourth curve is written as the identity curve, which the comparison with r[3]
        // further down confirms.
        const ToneCurveRecord* curves[4] = {&three, &two, &eleven, nullptr};
        ASSERT_TRUE(writeVersionSettings(&ifd, &written, curves, 7));
        ASSERT_TRUE(ifd.write());

        EXPECT_EQ(ifd.entryCount(), 32);
        // A directory of forty entries takes 2 bytes of count, 40 × 12 of entries and 4 for the
        // next offset, together 486. The data starts there however few entries are in use; here it
        // is 32. The four grey point shorts take 8 bytes, which puts the curves at +494.
        EXPECT_EQ(ifd.value(0x8021), kIfd + 486);
        EXPECT_EQ(ifd.count(0x8021), 4);
        // Curve data from +494: three points take 12 bytes, their range 8;
        // the next curve starts 20 bytes later.
        EXPECT_EQ(ifd.value(0x9000), kIfd + 494);
        // The count is in shorts: three points of x and y make 6. Two points with their range take
        // 8 + 8 = 16 bytes, and the ten points of the third curve 40 + 8 = 48, which gives the
        // steps below.
        EXPECT_EQ(ifd.count(0x9000), 6);
        EXPECT_EQ(ifd.value(0x9004), kIfd + 494 + 12);
        EXPECT_EQ(ifd.value(0x9001), kIfd + 494 + 20);
        EXPECT_EQ(ifd.value(0x9002), kIfd + 494 + 20 + 16);
        EXPECT_EQ(ifd.count(0x9002), 20);
        EXPECT_EQ(ifd.value(0x9003), kIfd + 494 + 20 + 16 + 48);
        EXPECT_EQ(f.stream.readShort(kIfd + 494 + 2), 0);    // point 0 output
        EXPECT_EQ(f.stream.readShort(kIfd + 494 + 4), 200);  // point 1 input
        EXPECT_EQ(f.stream.readShort(kIfd + 486), 1200);     // grey point x0
        // A single SHORT stands at the start of its value field.
        const TiffEntry* temp = ifd.find(0x8013);
        // The value field follows 2 bytes of tag, 2 of type and 4 of count, hence the 8. A short
        // packed as the low half of a big-endian long would sit at +10 and fail this check in that
        // order.
        EXPECT_EQ(f.stream.readShort(int64_t{temp->position} + 8), 5200);

        // A second directory object takes the entries from the stream, so the comparison covers
        // the stored bytes and not what ifd still holds in memory.
        TiffIfd again;
        ASSERT_TRUE(again.read(&f.stream, kIfd));
        UserAdjuster read;
        ToneCurveRecord r[4];
        ToneCurveRecord* out[4] = {&r[0], &r[1], &r[2], &r[3]};
        int32_t flag = 0;
        ASSERT_EQ(readVersionSettings(again, VersionSettingsForm::Current, &read, out, &flag), kEngineOk);
        expectSameSettings(read, written);
        expectSameCurve(r[0], three);
        expectSameCurve(r[1], two);
        // The writer cut the eleven claimed points to the ten a record holds, so the expected
        // count has to follow before comparing.
        eleven.pointCount = 10;
        expectSameCurve(r[2], eleven);
        ToneCurveRecord identity;
        setIdentityToneCurve(&identity);
        expectSameCurve(r[3], identity);
        EXPECT_EQ(flag, 7);

        // Colour mode 0 reads back as 1.
        UserAdjuster unknownMode = written;
        unknownMode.userSelectColorMode = 0;
        // The 32 tags are present already, so this second write must find and replace them;
        // appending would give 64 entries.
        ASSERT_TRUE(writeVersionSettings(&ifd, &unknownMode, curves, 7));
        EXPECT_EQ(ifd.entryCount(), 32);  // updated in place
        ASSERT_TRUE(ifd.write());
        ASSERT_TRUE(again.read(&f.stream, kIfd));
        ASSERT_EQ(readVersionSettings(again, VersionSettingsForm::Current, &read, out, &flag), kEngineOk);
        EXPECT_EQ(read.userSelectColorMode, 1);
    }
}

TEST(VersionSettings, RefusesToWriteWhereThereIsNoRoom)
{
    const UserAdjuster settings = distinctSettings();
    const ToneCurveRecord* curves[4] = {};
    // Entries of other tags: with 8 the table takes 40 entries; with 9 it
    // would reach the data.
    for (int32_t foreign : {8, 9}) {
        TiffBuilder b;
        std::vector<xpfixtures::TiffEntry> entries;
        for (int32_t i = 0; i < foreign; ++i)
            entries.push_back(b.Long(uint16_t(0x100 + i), {uint32_t(i)}));
        OneIfd f(false, entries, 1024);
        const std::vector<uint8_t> before = f.bytes;
        TiffIfd ifd;
        ASSERT_TRUE(ifd.read(&f.stream, kIfd));
        // The settings add 32 entries. With 8 others that makes 40, which just fits; with 9 it
        // makes 41, and 2 + 41 × 12 + 4 = 498 bytes would run over the data at +486.
        EXPECT_EQ(writeVersionSettings(&ifd, &settings, curves, 0), foreign == 8);
        EXPECT_EQ(ifd.entryCount(), foreign == 8 ? 40 : 9);
        // The refusal has to come before anything is stored: neither the stream bytes nor the
        // entry count may change.
        if (foreign == 9) {
            EXPECT_TRUE(f.bytes == before);
        }
    }
    // Data that would reach past the stream; no settings.
    OneIfd small(false, {}, 400);
    TiffIfd ifd;
    ASSERT_TRUE(ifd.read(&small.stream, kIfd));
    // The grey point data alone begins 486 bytes behind the directory start, more than the room
    // asked for here. The directory must stay empty after the refusal.
    EXPECT_FALSE(writeVersionSettings(&ifd, &settings, curves, 0));
    EXPECT_EQ(ifd.entryCount(), 0);
    OneIfd room(false, {}, 1024);
    ASSERT_TRUE(ifd.read(&room.stream, kIfd));
    EXPECT_FALSE(writeVersionSettings(&ifd, nullptr, curves, 0));
    // Curves are optional: a null array is accepted, whereas null settings are refused.
    EXPECT_TRUE(writeVersionSettings(&ifd, &settings, nullptr, 0));
}

TEST(VersionSettings, OlderFormScalesTheValues)
{
    struct Case {
        int32_t tag;
        std::optional<int32_t> stored;  // none: the tag is absent
        // A member pointer lets one loop check a different field for each row.
        int32_t UserAdjuster::*field;
        int32_t expected;
    };
    // An absent tag counts as -1 and is then converted like a stored value. Colour temperature is
    // stored relative to 6000, so absent gives 5999 and -1000 gives 5000, and the sum stops at
    // INT32_MAX instead of wrapping. The noise reduction rows fit stored / 600 - 95: 57000 gives
    // 0, -3000 gives -100, and -1 / 600 truncates to 0, leaving -95.
    const Case cases[] = {
        {0x8004, -7, &UserAdjuster::userTempAdjust, -1},
        {0x8008, 14, &UserAdjuster::userExposure, 2},
        {0x8003, std::nullopt, &UserAdjuster::userColorTemp, 5999},
        {0x8003, -1000, &UserAdjuster::userColorTemp, 5000},
        {0x8003, INT32_MAX, &UserAdjuster::userColorTemp, INT32_MAX},
        {0x800E, 57000, &UserAdjuster::userNRAmout, 0},
        {0x800E, -3000, &UserAdjuster::userNRAmout, -100},
        {0x800E, std::nullopt, &UserAdjuster::userNRAmout, -95},
        {0x8006, -59, &UserAdjuster::userSaturation, -1},
        {0x8005, 3000, &UserAdjuster::userColorRendering, 100},
        {0x8002, 9, &UserAdjuster::userWhiteBalanceMode, 9},
    };
    for (const Case& c : cases) {
        TiffBuilder b;
        // Each directory needs a valid colour mode, or the reader would refuse it before the
        // scaled value could be checked.
        std::vector<xpfixtures::TiffEntry> entries = {b.Long(0x8000, {2})};
        if (c.stored)
            entries.push_back(b.SLong(uint16_t(c.tag), {*c.stored}));
        OneIfd f(false, entries);
        TiffIfd ifd;
        ASSERT_TRUE(ifd.read(&f.stream, kIfd));
        UserAdjuster a;
        // Preset to values other than the default, so that a reader which cleared or overwrote
        // fields it has no tag for would be noticed.
        a.userGrayPointX0 = 33;  // not part of the older form
        a.userEnableKLV = 1;
        ASSERT_EQ(readVersionSettings(ifd, VersionSettingsForm::Older, &a, nullptr, nullptr), kEngineOk);
        EXPECT_EQ(a.*c.field, c.expected) << std::hex << c.tag;
        EXPECT_EQ(a.userSelectColorMode, 2);
        EXPECT_EQ(a.userGrayPointX0, 33);
        EXPECT_EQ(a.userEnableKLV, 1);
    }
}

TEST(VersionSettings, ColourRenderingFromTheOlderForm)
{
    // The tag is divided by 3000, put through a curve, multiplied by 100 and truncated: 600
    // becomes 0.2, then 0.609, then 60. Inputs well outside ±3000, such as 3400 and -3600, give 0
    // and are not held at ±100.
    const std::pair<int32_t, int32_t> cases[] = {
        {0, 0},     {3000, 100}, {3400, 0},  {-3000, -100}, {-3600, 0},
        {-2500, -100},  // below −0.784625: −1
        {600, 60},      // 0.2: 0.2 × (0.2 × (24.431 − 7.479) − 0.3435) = 0.609
        {-900, -18},    // −0.3: −0.3 × (0.09 × −1.1307 + 0.3 × 2.6048 − 0.0677) = −0.184
        {INT32_MAX, 0}, {INT32_MIN, 0},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(colorRenderingFromTag(value), expected) << value;
}

TEST(VersionSettings, ToneCurveTags)
{
    TiffBuilder b;
    std::vector<uint16_t> thirty;
    for (uint16_t v = 0; v < 30; ++v)
        thirty.push_back(uint16_t(17 * v));
    // 0x9002 is present with no values and 0x9003 is missing. The first must give an empty point
    // list, the second the identity curve.
    OneIfd f(false, {b.Long(0x8000, {3}), b.Short(0x9000, {1, 2, 3, 4, 5}), b.Short(0x9004, {9, 8, 7, 6}),
                     b.Short(0x9001, thirty), b.Short(0x9002, {})});
    TiffIfd ifd;
    ASSERT_TRUE(ifd.read(&f.stream, kIfd));
    ToneCurveRecord r[4];
    // Set so that the check for -1 below proves the whole record is reset when its tag is absent,
    // not just its points.
    r[3].id = 3;
    ToneCurveRecord* out[4] = {&r[0], &r[1], &r[2], &r[3]};
    // A value other than the expected one: with no flag tag in the file the reader must overwrite
    // it with -1.
    int32_t flag = 5;
    // Null settings are accepted, so a caller can fetch the curves and the flag alone.
    ASSERT_EQ(readVersionSettings(ifd, VersionSettingsForm::Older, nullptr, out, &flag), kEngineOk);
    // Count 5: two points.
    expectSameCurve(r[0], curveOf({{1, 2}, {3, 4}}, {9, 8, 7, 6}));
    // Thirty values: the record's ten points, the rest left unread.
    EXPECT_EQ(r[1].pointCount, 10);
    // Value v of the list is 17 × v, and point 9 takes values 18 and 19, so its y is 17 × 19 =
    // 323.
    EXPECT_EQ(r[1].points[9].y, 17 * 19);
    EXPECT_EQ(r[2].pointCount, 0);
    EXPECT_EQ(r[2].curveType, ToneCurveRecord::kPointList);
    // Absent: the identity curve, as a fresh record.
    EXPECT_EQ(r[3].id, -1);
    expectSameCurve(r[3], curveOf({{0, 0}, {511, 511}}));
    EXPECT_EQ(flag, -1);
}

TEST(VersionSettings, AColourModeTheFileDoesNotNameIsRefused)
{
    TiffBuilder b;
    for (VersionSettingsForm form : {VersionSettingsForm::Current, VersionSettingsForm::Older}) {
        // The first directory has a neighbouring tag but no 0x8000 at all, the second stores -1
        // and the third 18. Both forms must answer with the error code and not fall back to a
        // default mode.
        for (const auto& entries : {std::vector<xpfixtures::TiffEntry>{b.SLong(0x8001, {1})},
                                    std::vector<xpfixtures::TiffEntry>{b.SLong(0x8000, {-1})},
                                    std::vector<xpfixtures::TiffEntry>{b.Long(0x8000, {18})}}) {
            OneIfd f(false, entries);
            TiffIfd ifd;
            ASSERT_TRUE(ifd.read(&f.stream, kIfd));
            UserAdjuster a;
            EXPECT_EQ(readVersionSettings(ifd, form, &a, nullptr, nullptr), kEngineBadFormat);
        }
    }
}

TEST(VersionSettings, ReadsTheSettingsOfFixtureFiles)
{
    // Fields not set here keep the fixture's defaults. Of the curves just number 2 is given, so
    // curve 0 is expected as the identity.
    xpfixtures::FixtureSettings s;
    s.userSelectColorMode = 5;
    s.userEffectMode = 2;
    s.userWhiteBalanceMode = 4;
    s.userColorTemp = 4800;
    s.userTempAdjust = -12;
    s.userColorRendering = 20;
    s.userExposure = 300;
    s.userSaturation = -30;
    s.userContrast = 15;
    s.userNRAmout = 40;
    s.userNREdge = 3;
    s.userEnableKLV = 1;
    s.userGrayPointX1 = 77;
    s.curves[2].points = {{0, 0}, {100, 140}, {511, 511}};
    s.curves[2].range = {0, 4, 500, 511};
    s.toneCurveFlag = 1;

    for (xpfixtures::RawFormat format : {xpfixtures::RawFormat::Vzk, xpfixtures::RawFormat::Qm2}) {
        for (bool bigEndian : {false, true}) {
            xpfixtures::RawFileOptions o;
            o.format = format;
            o.modelCode = format == xpfixtures::RawFormat::Vzk ? 258 : 1;
            o.bigEndian = bigEndian;
            o.settings = s;
            o.previewWidth = o.thumbnailWidth = 0;
            o.keepDecoded = false;
            xpfixtures::RawFile file = xpfixtures::WriteRawFile(o);
            ASSERT_EQ(file.error, "");
            TiffStream stream;
            ASSERT_TRUE(stream.attachMemory(file.bytes.data(), int32_t(file.bytes.size())));
            TiffIfd ifd;
            ASSERT_TRUE(ifd.read(&stream, int32_t(file.layout.settingsIfd)));
            // Vzk files carry the current form and Qm2 files the older one, so the format decides
            // which reader form and which expectations apply.
            const bool current = format == xpfixtures::RawFormat::Vzk;

            UserAdjuster a;
            ToneCurveRecord r[4];
            ToneCurveRecord* out[4] = {&r[0], &r[1], &r[2], &r[3]};
            int32_t flag = 0;
            ASSERT_EQ(readVersionSettings(ifd, current ? VersionSettingsForm::Current : VersionSettingsForm::Older,
                                          &a, out, &flag),
                      kEngineOk);
            EXPECT_EQ(a.userSelectColorMode, 5);
            EXPECT_EQ(a.userWhiteBalanceMode, 4);
            EXPECT_EQ(a.userColorTemp, 4800);
            EXPECT_EQ(a.userTempAdjust, -12);
            // The older form stores 20 as 600, and the reader puts that through its curve, giving
            // 60. This field therefore does not come back unchanged, unlike the temperature or the
            // exposure.
            EXPECT_EQ(a.userColorRendering, current ? 20 : colorRenderingFromTag(600));
            EXPECT_EQ(a.userExposure, 300);
            EXPECT_EQ(a.userSaturation, -30);
            EXPECT_EQ(a.userNRAmout, 40);
            // The older form has no tags for these three fields, so they stay at the 0 of a fresh
            // UserAdjuster.
            EXPECT_EQ(a.userNREdge, current ? 3 : 0);
            EXPECT_EQ(a.userEnableKLV, current ? 1 : 0);
            EXPECT_EQ(a.userGrayPointX1, current ? 77 : 0);
            expectSameCurve(r[2], curveOf({{0, 0}, {100, 140}, {511, 511}}, {0, 4, 500, 511}));
            expectSameCurve(r[0], curveOf({{0, 0}, {511, 511}}));
            EXPECT_EQ(flag, 1);
        }
    }
}

} // namespace version_settings_test
