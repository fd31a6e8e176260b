/*
 * Checks how a format handler answers questions about a parsed file: default settings, colour mode
 * records, tone curves, and as-shot settings read from a TIFF IFD. Apart from the first test,
 * which uses a plain FormatHandler, the tests drive a TestFormatHandler whose state they fill in
 * by hand, so no image file is parsed. Several tests load a field with a marker value first, so
 * that a later 0 proves it was cleared and an unchanged marker proves it was left alone. The model
 * code and parse flag together decide whether the camera's latest mode record is consulted.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine/core/EngineResult.h"
#include "engine/formats/FormatHandler.h"
#include "engine/formats/TiffIfd.h"
#include "formats/OneIfd.h"
#include "formats/TestFormatHandler.h"

namespace format_handler_test {

using vize_moriva::CameraParameterSet;
using vize_moriva::CameraProcessingRecord;
using vize_moriva::FormatHandler;
using vize_moriva::ToneCurveRecord;
using vize_moriva::TiffIfd;
using vize_moriva::UserAdjuster;
using vize_moriva::VersionSettingsForm;
using vize_moriva::testing::OneIfd;
using vize_moriva::testing::TestFormatHandler;

namespace {

// Every field but the ones named is 0.
void expectZeroExcept(const UserAdjuster& a, std::initializer_list<int32_t UserAdjuster::*> named)
{
    // The index i is used both for the kFields table and for value(i), so the two must keep the
    // same order. Named fields are skipped, not checked; the caller has to test their values
    // itself.
    for (int32_t i = 0; i < UserAdjuster::kFieldCount; ++i) {
        bool isNamed = false;
        for (auto field : named)
            isNamed = isNamed || UserAdjuster::kFields[i] == field;
        if (!isNamed) {
            EXPECT_EQ(a.value(i), 0) << "field " << i;
        }
    }
}

// Records of the colour modes given, each with a parameter set.
void addRecords(TestFormatHandler& h, std::initializer_list<int32_t> modes)
{
    // Appends after the records already counted. The record and its parameter set share one index,
    // which is the pairing that findColorModeRecord relies on. There is no bounds check here, so
    // callers must stay within the handler's slots.
    for (int32_t mode : modes) {
        const auto i = size_t(h.m_colorModeRecordCount++);
        h.m_colorModeRecords[i] = std::make_unique<CameraProcessingRecord>("File Mode");
        h.m_colorModeRecords[i]->colorMode = mode;
        h.m_parameterSets[i] = std::make_unique<CameraParameterSet>();
    }
}

} // namespace

TEST(FormatHandler, AFreshHandlerHasParsedNothing)
{
    FormatHandler h;
    EXPECT_EQ(h.modelCode(), -1);
    EXPECT_EQ(h.formatType(), -1);
    EXPECT_EQ(h.colorModeParameter(), -1);
    EXPECT_EQ(h.width(), 0);
    EXPECT_EQ(h.height(), 0);
    EXPECT_EQ(h.colorModeRecordCount(), 0);
    EXPECT_EQ(h.latestModeRecord(), nullptr);
    EXPECT_EQ(h.modelName(), nullptr);
    EXPECT_EQ(h.rawPlane(), nullptr);
    EXPECT_EQ(h.toneCurveCount(), 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(h.toneCurves()[i], nullptr);
    // The 9s are markers: they show that getValidArea writes all four values even when nothing was
    // parsed. The OR below is 0 only if each of the four is 0.
    int32_t area[4] = {9, 9, 9, 9};
    h.getValidArea(area);
    EXPECT_EQ(area[0] | area[1] | area[2] | area[3], 0);
    int32_t rotation = 9;
    h.getRotation(&rotation);
    EXPECT_EQ(rotation, 0);
    ASSERT_NE(h.asShotAdjuster(), nullptr);
    EXPECT_TRUE(h.asShotAdjuster()->equals(UserAdjuster()));
    // This switch starts at 1, not 0, so later tests that expect 0 in an as-shot adjuster depend
    // on the code clearing it.
    EXPECT_EQ(h.asShotAdjuster()->userFlagHueTurnBlock, 1);
    EXPECT_FALSE(h.supportsColorMode(2));
    EXPECT_EQ(h.findColorModeRecord(2), nullptr);

    // What a format has to provide is not available in the base.
    uint8_t byte = 0;
    EXPECT_EQ(h.parse(&byte, 1, 1), vize_moriva::kEngineNotAvailable);
    EXPECT_EQ(h.write(nullptr, &byte, 1, &byte), vize_moriva::kEngineNotAvailable);
    EXPECT_EQ(h.decodeRawData(nullptr), vize_moriva::kEngineNotAvailable);
}

TEST(FormatHandler, DefaultSettingsTakeTheFilesColourModeAndEffect)
{
    TestFormatHandler h(1);
    h.m_modelCode = 1;
    h.m_colorMode = 3;
    h.m_effectMode = 4;
    UserAdjuster a;
    // Stale values in the caller's adjuster. They must be gone afterwards, since defaultAdjuster
    // resets the whole object instead of merging into it.
    a.userExposure = 300;
    a.userGrayPointY1 = 7;
    EXPECT_EQ(h.defaultAdjuster(&a), &a);
    EXPECT_EQ(a.userSelectColorMode, 3);
    EXPECT_EQ(a.userEffectMode, 4);
    EXPECT_EQ(a.userWhiteBalanceMode, 1);
    EXPECT_EQ(a.userColorTemp, 6000);
    expectZeroExcept(a, {&UserAdjuster::userSelectColorMode, &UserAdjuster::userEffectMode,
                         &UserAdjuster::userWhiteBalanceMode, &UserAdjuster::userColorTemp});
    EXPECT_EQ(h.defaultAdjuster(nullptr), nullptr);
}

TEST(FormatHandler, DefaultSettingsOfAsShotModelsTakeTheCamerasSwitchesOnlyWhenAsked)
{
    TestFormatHandler h(3);
    h.m_modelCode = 260;
    h.m_colorMode = 2;
    h.m_latestModeRecord = std::make_unique<CameraProcessingRecord>("Latest Mode(KADJ:AsShot)");
    CameraProcessingRecord& latest = *h.m_latestModeRecord;
    // Values other than 0 and 1 show that these two switches are copied as they are. Noise
    // reduction differs: its two entries are merged into one switch, so {0, 1} gives 1 and {0, 0}
    // gives 0.
    latest.hueTurnBlock = -3;
    latest.klvEnable = 200;
    latest.noiseReductionEnable[0] = 0;
    latest.noiseReductionEnable[1] = 1;

    UserAdjuster a;
    // Parse flag 2 leaves the camera's switches out and 1 asks for them. The colour mode is 1
    // either way for model 260, although the file's own mode is 2.
    h.m_parseFlag = 2;
    h.defaultAdjuster(&a);
    EXPECT_EQ(a.userSelectColorMode, 1);
    EXPECT_EQ(a.userFlagHueTurnBlock, 0);
    EXPECT_EQ(a.userEnableKLV, 0);
    EXPECT_EQ(a.userEnableNR, 0);

    h.m_parseFlag = 1;
    h.defaultAdjuster(&a);
    EXPECT_EQ(a.userSelectColorMode, 1);
    EXPECT_EQ(a.userFlagHueTurnBlock, -3);
    EXPECT_EQ(a.userEnableKLV, 200);
    EXPECT_EQ(a.userEnableNR, 1);
    latest.noiseReductionEnable[1] = 0;
    EXPECT_EQ(h.defaultAdjuster(&a)->userEnableNR, 0);

    // Model 257 has no as-shot mode: the file's colour mode, no switches.
    h.m_modelCode = 257;
    // The parse flag is still 1 and the latest mode record is still present, so the model code
    // alone turns the as-shot handling off.
    h.defaultAdjuster(&a);
    EXPECT_EQ(a.userSelectColorMode, 2);
    EXPECT_EQ(a.userFlagHueTurnBlock, 0);
}

TEST(FormatHandler, AsShotRecordOnlyForModels258To261)
{
    for (int32_t model : {0, 1, 2, 256, 257, 258, 259, 261, 262}) {
        TestFormatHandler h;
        h.m_modelCode = model;
        h.m_latestModeRecord = std::make_unique<CameraProcessingRecord>();
        // A normal record with mode 1 is present on purpose. For models outside 258 to 261 the
        // lookup must still give null, so mode 1 never falls back to the ordinary list.
        addRecords(h, {1, 2});
        const bool asShot = model >= 258 && model <= 261;
        EXPECT_EQ(h.findColorModeRecord(1), asShot ? h.m_latestModeRecord.get() : nullptr) << model;
    }
}

TEST(FormatHandler, FindLinksTheRecordToItsOwnParameterSet)
{
    TestFormatHandler h;
    h.m_modelCode = 1;
    // Mode 3 occurs at indexes 3 and 4, and the first match wins. addRecords does not link a
    // record to its parameter set; the lookup does, and m_parameterSets keeps ownership.
    addRecords(h, {2, 4, 5, 3, 3});
    CameraProcessingRecord* found = h.findColorModeRecord(3);
    ASSERT_EQ(found, h.m_colorModeRecords[3].get());
    EXPECT_EQ(found->parameterSet, h.m_parameterSets[3].get());
    EXPECT_EQ(h.findColorModeRecord(7), nullptr);
    // Only the first colorModeRecordCount records count.
    h.m_colorModeRecordCount = 3;
    EXPECT_EQ(h.findColorModeRecord(3), nullptr);
    EXPECT_TRUE(h.carriesColorMode(5));
    EXPECT_FALSE(h.carriesColorMode(3));
}

TEST(FormatHandler, SetToneCurvesCopiesWholeRecords)
{
    TestFormatHandler h;
    // The slots have to exist before setToneCurves can be checked, as it fills as many of them as
    // m_toneCurveCount says and returns that number.
    for (int32_t i = 0; i < 4; ++i)
        h.makeToneCurve(i);
    h.m_toneCurveCount = 4;
    ToneCurveRecord source[4];
    for (int32_t i = 0; i < 4; ++i) {
        source[i].id = i;
        source[i].curveType = 2;
        source[i].pointCount = 3;
        source[i].points[2] = {int16_t(100 + i), int16_t(200 + i)};
        // This point lies beyond pointCount 3, so the memcmp below fails if the copy stops at the
        // points in use.
        source[i].points[9] = {511, 511};
        source[i].range[2] = int16_t(400 + i);
    }
    EXPECT_EQ(h.setToneCurves(source), 4);
    for (int32_t i = 0; i < 4; ++i) {
        ASSERT_NE(h.toneCurves()[i], nullptr);
        EXPECT_EQ(std::memcmp(h.toneCurves()[i], &source[i], sizeof(ToneCurveRecord)), 0) << i;
    }
    // With the count lowered to 2, slot 2 must keep its old id 2 and not take 77. A null source
    // copies nothing and returns 0.
    h.m_toneCurveCount = 2;
    source[2].id = 77;
    EXPECT_EQ(h.setToneCurves(source), 2);
    EXPECT_EQ(h.toneCurves()[2]->id, 2);
    EXPECT_EQ(h.setToneCurves(nullptr), 0);

    // A curve made fresh has no points and the full range.
    ToneCurveRecord* fresh = h.makeToneCurve(1);
    // Slot 1 held a copied curve until now, so making it again must reset its contents. Valid
    // indexes are 0 to 3; 4 gives null.
    EXPECT_EQ(fresh, h.toneCurves()[1]);
    EXPECT_EQ(fresh->id, -1);
    EXPECT_EQ(fresh->pointCount, 0);
    EXPECT_EQ(fresh->range[3], 511);
    EXPECT_EQ(h.makeToneCurve(4), nullptr);
}

namespace {

// Expects four curves of two points each, ending at (511, 511). A failed ASSERT leaves only this
// helper, so the calling test carries on.
void expectIdentityCurves(const FormatHandler& h)
{
    ASSERT_EQ(h.toneCurveCount(), 4);
    for (int32_t i = 0; i < 4; ++i) {
        const ToneCurveRecord* c = h.toneCurves()[i];
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->curveType, 2);
        ASSERT_EQ(c->pointCount, 2);
        EXPECT_EQ(c->points[1].x, 511);
        EXPECT_EQ(c->points[1].y, 511);
        EXPECT_EQ(c->range[2], 511);
    }
}

} // namespace

TEST(FormatHandler, AnEmptyVersionIfdGivesTheFilesOwnSettings)
{
    OneIfd f(false, {});
    TiffIfd empty;
    ASSERT_TRUE(empty.read(&f.stream, OneIfd::kOffset));

    // QM2 (older form): the as-shot colour mode; the three switches off.
    {
        TestFormatHandler h(2);
        h.m_modelCode = 256;
        h.m_colorMode = 3;
        h.m_toneCurveFlag = 6;
        UserAdjuster& a = *h.asShotAdjuster();
        // Unlike defaultAdjuster, reading the as-shot settings does not zero the whole adjuster,
        // so this amount survives while the switches set below are cleared.
        a.userNRAmout = 9;
        a.userEnableKLV = 1;
        a.userEnableNR = 1;
        ASSERT_EQ(h.readAsShotSettings(empty, VersionSettingsForm::Older), 0);
        EXPECT_EQ(a.userSelectColorMode, 3);
        EXPECT_EQ(a.userEffectMode, 1);
        EXPECT_EQ(a.userWhiteBalanceMode, 1);
        EXPECT_EQ(a.userNRAmout, 9);  // kept
        EXPECT_EQ(a.userEnableKLV, 0);
        EXPECT_EQ(a.userEnableNR, 0);
        EXPECT_EQ(a.userFlagHueTurnBlock, 0);
        EXPECT_EQ(h.toneCurveFlag(), 6);
        expectIdentityCurves(h);
    }

    // VZK (current form): "AsShot" above model 2; the camera's switches
    // only when the caller asked for them.
    struct Case {
        int32_t model;
        int32_t parseFlag;
        int32_t mode;
        int32_t switches;  // the three switches
    };
    // Model 259 gets mode 1 with either flag, but the switches only with flag 1. Model 1 with flag
    // 1 shows that asking is not enough: it keeps the file's mode 4 and the switches stay off.
    // Model 2 is the upper edge of that group.
    for (const Case c : {Case{259, 2, 1, 0}, Case{259, 1, 1, 1}, Case{1, 1, 4, 0}, Case{2, 2, 4, 0}}) {
        TestFormatHandler h(3);
        h.m_modelCode = c.model;
        h.m_colorMode = 4;
        h.m_parseFlag = c.parseFlag;
        h.m_latestModeRecord = std::make_unique<CameraProcessingRecord>("Latest Mode");
        h.m_latestModeRecord->klvEnable = 1;
        // Only entry 0 is cleared. The expected noise reduction of 1 therefore rests on the value
        // entry 1 has in a new record.
        h.m_latestModeRecord->noiseReductionEnable[0] = 0;
        h.asShotAdjuster()->userEnableKLV = 1;
        ASSERT_EQ(h.readAsShotSettings(empty, VersionSettingsForm::Current), 0);
        const UserAdjuster& a = *h.asShotAdjuster();
        EXPECT_EQ(a.userSelectColorMode, c.mode) << c.model;
        EXPECT_EQ(a.userEffectMode, 1);
        EXPECT_EQ(a.userFlagHueTurnBlock, c.switches) << c.model << " " << c.parseFlag;
        EXPECT_EQ(a.userEnableKLV, c.switches);
        EXPECT_EQ(a.userEnableNR, c.switches);
        expectIdentityCurves(h);
    }
}

// Values present in the IFD replace the defaults: 0x8000 gives colour mode 5, 0x9008 gives tone
// curve flag 1, and the 10 stored under 0x8008 comes out as exposure 2, so it is converted and not
// copied. No curves are stored, hence the identity curves.
TEST(FormatHandler, VersionIfdWithSettings)
{
    xpfixtures::TiffBuilder b;
    // The older form does not carry the switches: they end up off.
    OneIfd f(false, {b.Long(0x8000, {5}), b.SLong(0x8008, {10}), b.Long(0x9008, {1})});
    TiffIfd ifd;
    ASSERT_TRUE(ifd.read(&f.stream, OneIfd::kOffset));
    TestFormatHandler h(2);
    h.asShotAdjuster()->userEnableNR = 1;
    ASSERT_EQ(h.readAsShotSettings(ifd, VersionSettingsForm::Older), 0);
    EXPECT_EQ(h.asShotAdjuster()->userSelectColorMode, 5);
    EXPECT_EQ(h.asShotAdjuster()->userExposure, 2);
    EXPECT_EQ(h.asShotAdjuster()->userEnableNR, 0);
    EXPECT_EQ(h.toneCurveFlag(), 1);
    expectIdentityCurves(h);

    // Without a colour mode the file is refused.
    OneIfd g(false, {b.SLong(0x8008, {10})});
    // The same TiffIfd is read again, so read must drop the earlier entries; a leftover 0x8000
    // would hide the refusal.
    ASSERT_TRUE(ifd.read(&g.stream, OneIfd::kOffset));
    for (VersionSettingsForm form : {VersionSettingsForm::Older, VersionSettingsForm::Current}) {
        TestFormatHandler other(3);
        EXPECT_EQ(other.readAsShotSettings(ifd, form), 4);
    }
}

} // namespace format_handler_test
