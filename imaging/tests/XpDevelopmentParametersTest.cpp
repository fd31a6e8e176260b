/*
 * Checks a set of development settings: its defaults, stored form, clipboard transfer, colour-mode
 * switching, copying and display texts. Most storage tests start from Sample(), whose values
 * differ from the defaults, so a value that gets lost on the way shows up in the comparison. Save
 * writes the set as a tree into an XpIniDict and Load reads it back; the clipboard carries the
 * same tree as UTF-16 text. Besides its current values a set can hold a record of its colour mode
 * 1 settings, which is neither copied nor visible until the mode returns to 1. The clipboard test
 * swaps the process-wide clipboard for one of its own.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/XpIniElement.h"
#include "records/UserAdjuster.h"
#include "imaging/XpDevelopmentParameters.h"
#include "platform/XpClipboard.h"

namespace xp_development_parameters_test {

namespace {

using Point = XpSerialize::Point;

// Cuts each UTF-16 unit down to one char, so it suits ASCII text such as the names, keys and
// number texts used here. The std::string result compares with literals and prints readably in
// failure messages.
std::string Narrow(const XpString& text)
{
    return std::string(text.GetView().begin(), text.GetView().end());
}

// A set with every value, the name, a curve and an extra value changed.
XpDevelopmentParameters Sample()
{
    XpDevelopmentParameters p;
    p.SetName(u"Evening");
    UserAdjuster a;
    // Each field gets its own number, so two swapped fields cannot pass for each other: position 3
    // gets -10, position 6 gets 20, position 25 gets 210. The colour mode is set after the loop
    // because the loop overwrites it too.
    for (int32_t i = 0; i < UserAdjuster::kFieldCount; ++i)
        a.setValue(i, 10 * i - 40);
    a.userSelectColorMode = 2;
    p.SetAdjuster(a);
    XpToneCurve curve;
    curve.InsertControlPoint({0.25, 0.4});
    p.SetToneCurve(XpDevelopmentParameters::kCurveBlue, curve);
    p.SetExtraValue(2, 7);
    return p;
}

// The path may span several levels separated by '/'. The entry it leads to must be an XP_INI_DICT,
// as the downcast relies on that type.
XpIniDict& Child(XpIniDict& dict, const char16_t* path)
{
    XpIniElement* node = dict.Find(path);
    EXPECT_TRUE(node && node->GetType() == XP_INI_DICT);
    return static_cast<XpIniDict&>(*node);
}

// EqualsDevelopmentValues leaves out the name, and the grey point too unless grey-point white
// balance is on. The name and every field are therefore compared one by one first, which also
// reports the position of a field that differs. Extra values are not compared, since Load does not
// bring them.
void ExpectSameSet(const XpDevelopmentParameters& a, const XpDevelopmentParameters& b)
{
    EXPECT_EQ(Narrow(a.GetName()), Narrow(b.GetName()));
    for (int32_t i = 0; i < UserAdjuster::kFieldCount; ++i)
        EXPECT_EQ(a.GetAdjusterUnlocked()->value(i), b.GetAdjusterUnlocked()->value(i)) << "value " << i;
    EXPECT_TRUE(a.EqualsDevelopmentValues(b));
}

} // namespace

TEST(XpDevelopmentParameters, Defaults)
{
    const XpDevelopmentParameters p;
    EXPECT_TRUE(p.GetName().IsEmpty());
    EXPECT_TRUE(p.GetAdjuster()->equals(UserAdjuster()));
    EXPECT_EQ(p.GetAdjuster()->userColorTemp, 6000);
    EXPECT_EQ(p.GetAdjuster()->userFlagHueTurnBlock, 1);
    for (int32_t i = 0; i < XpDevelopmentParameters::kCurveCount; ++i)
        EXPECT_TRUE(p.GetToneCurve(i)->IsIdentity());
    // Curve numbers run from 0 to 3; a number on either side of that range gives a null pointer,
    // not a neighbouring curve.
    EXPECT_EQ(p.GetToneCurve(4), nullptr);
    EXPECT_EQ(p.GetToneCurve(-1), nullptr);
    EXPECT_TRUE(p.GetExtraValues().empty());
    EXPECT_EQ(p.GetExtraValue(1), 0);
}

TEST(XpDevelopmentParameters, StoredForm)
{
    XpDevelopmentParameters source = Sample();
    XpIniDict dict;
    ASSERT_EQ(source.Save(dict), XP_OK);

    XpIniDict& root = Child(dict, u"DevelopmentParameters");
    EXPECT_EQ(root.Count(), 6);  // Name, Adjuster, four curves
    XpString name;
    ASSERT_TRUE(XpSerialize::GetString(root, u"Name", &name));
    EXPECT_EQ(Narrow(name), "Evening");
    XpIniDict& adjuster = Child(root, u"Adjuster");
    EXPECT_EQ(adjuster.Count(), 26);
    const char16_t* keys[] = {u"ColorModeByNum", u"ColorTemperature", u"Exposure", u"ApConGain", u"enableNR",
                              u"nrGain",         u"KLVAnkle",         u"KLVShoulder", u"FlagHueTurnBlock", u"GrayPointY1"};
    // Runs parallel to keys: keys[k] is the stored name of the field at positions[k]. The pairs
    // tie the dictionary key, the field number and AdjusterKey together, so moving a field or
    // renaming a key breaks the match with sets already stored.
    const int32_t positions[] = {0, 3, 6, 10, 14, 15, 19, 20, 21, 25};
    for (size_t k = 0; k < std::size(keys); ++k) {
        int32_t value = -1;
        ASSERT_TRUE(XpSerialize::GetLong(adjuster, keys[k], &value)) << Narrow(keys[k]);
        EXPECT_EQ(value, source.GetAdjusterUnlocked()->value(positions[k]));
        EXPECT_EQ(XpString(XpDevelopmentParameters::AdjusterKey(positions[k])).GetView(), std::u16string_view(keys[k]));
    }
    int32_t count = 0;
    ASSERT_TRUE(XpSerialize::GetLong(root, u"ToneCurve_B/ToneCurve/ControlPointCount", &count));
    // Sample() inserted one point into the blue curve; the other two are those a new curve starts
    // with.
    EXPECT_EQ(count, 3);
    for (const char16_t* curve : {u"ToneCurve_R/ToneCurve", u"ToneCurve_G/ToneCurve", u"ToneCurve_Y/ToneCurve"})
        EXPECT_NE(root.Find(curve), nullptr);

    // Loaded back: the same set, except what is never stored.
    XpDevelopmentParameters loaded;
    // Set before Load to show that loading leaves the target's own extra values alone: 9 survives,
    // while the source's value under key 2 does not arrive.
    loaded.SetExtraValue(9, 9);
    ASSERT_EQ(loaded.Load(dict), XP_OK);
    ExpectSameSet(loaded, source);
    EXPECT_EQ(loaded.GetExtraValue(9), 9);
    EXPECT_EQ(loaded.GetExtraValue(2), 0);

    // Saving twice into one dictionary fails (puts never overwrite).
    EXPECT_EQ(source.Save(dict), XP_E_FAIL);
}

// Dictionaries that already exist are entered and filled, but an existing value stops the save.
// What was written up to then stays in the dictionary, so a failed Save is not undone.
TEST(XpDevelopmentParameters, SaveOrderPutsSaturationAndContrastBeforeExposure)
{
    // An existing "Exposure" stops the save there: what came before it is in.
    XpIniDict dict;
    ASSERT_EQ(dict.Add(u"DevelopmentParameters", XP_INI_DICT), XP_OK);
    ASSERT_EQ(dict.Add(u"DevelopmentParameters/Adjuster", XP_INI_DICT), XP_OK);
    ASSERT_EQ(dict.Add(u"DevelopmentParameters/Adjuster/Exposure", XP_INI_INT, 5), XP_OK);
    XpDevelopmentParameters p = Sample();
    EXPECT_EQ(p.Save(dict), XP_E_FAIL);
    XpIniDict& adjuster = Child(dict, u"DevelopmentParameters/Adjuster");
    for (const char16_t* key : {u"ColorModeByNum", u"ColorRendering", u"Saturation", u"Contrast"})
        EXPECT_NE(adjuster.Find(key), nullptr) << Narrow(key);
    EXPECT_EQ(adjuster.Find(u"Hue"), nullptr);
    // Eight values written before the stop, plus the Exposure that was there from the start. By
    // field number Exposure is 6, so writing in plain field order would have put just six before
    // it.
    EXPECT_EQ(adjuster.Count(), 9);
}

TEST(XpDevelopmentParameters, LoadIsAllOrNothing)
{
    XpDevelopmentParameters source = Sample();
    // One way to damage a saved dictionary. The lambdas capture nothing, which lets them convert
    // to the plain function pointer.
    struct Case {
        const char* what;
        void (*spoil)(XpIniDict& dict);
    };
    const Case cases[] = {
        {"no GrayPointY1", [](XpIniDict& d) { d.Remove(u"DevelopmentParameters/Adjuster/GrayPointY1"); }},
        {"Exposure is a real",
         [](XpIniDict& d) {
             // The old entry has to go first, because adding never overwrites.
             d.Remove(u"DevelopmentParameters/Adjuster/Exposure");
             d.Add(u"DevelopmentParameters/Adjuster/Exposure", XP_INI_REAL);
         }},
        {"Exposure beyond 32 bits",
         [](XpIniDict& d) {
             d.Remove(u"DevelopmentParameters/Adjuster/Exposure");
             d.Add(u"DevelopmentParameters/Adjuster/Exposure", XP_INI_INT, int64_t{1} << 40);
         }},
        {"no name", [](XpIniDict& d) { d.Remove(u"DevelopmentParameters/Name"); }},
        {"no luminance curve", [](XpIniDict& d) { d.Remove(u"DevelopmentParameters/ToneCurve_Y"); }},
        {"short red curve", [](XpIniDict& d) { d.Remove(u"DevelopmentParameters/ToneCurve_R/ToneCurve/ControlPoint1"); }},
        {"no adjuster", [](XpIniDict& d) { d.Remove(u"DevelopmentParameters/Adjuster"); }},
        {"no root", [](XpIniDict& d) { d.Remove(u"DevelopmentParameters"); }},
    };
    // Each case saves into a new dictionary, as a second save into the same one would fail. The
    // target's name, exposure and straight blue curve all differ from Sample(), so a load that
    // applied some parts before meeting the damage would be seen.
    for (const Case& c : cases) {
        XpIniDict dict;
        ASSERT_EQ(source.Save(dict), XP_OK);
        c.spoil(dict);
        XpDevelopmentParameters target;
        target.SetName(u"Old");
        UserAdjuster a;
        a.userExposure = -300;
        target.SetAdjuster(a);
        EXPECT_EQ(target.Load(dict), XP_E_FAIL) << c.what;
        EXPECT_EQ(Narrow(target.GetName()), "Old") << c.what;
        EXPECT_EQ(target.GetAdjuster()->userExposure, -300) << c.what;
        EXPECT_TRUE(target.GetToneCurve(XpDevelopmentParameters::kCurveBlue)->IsIdentity()) << c.what;
    }
}

TEST(XpDevelopmentParameters, Clipboard)
{
    XpMemoryClipboard clipboard;
    // The clipboard in use so far is returned and kept, so that the last line can put it back; the
    // one set here is a local of this test.
    XpClipboard* previous = xpSetClipboard(&clipboard);
    const int32_t format = XpDevelopmentParameters::ClipboardFormat();
    EXPECT_EQ(format, xpRegisterClipboardFormat("Vize Raw Format Development Parameters"));

    XpDevelopmentParameters target;
    EXPECT_NE(target.LoadFromClipboard(format), XP_OK);  // nothing there yet

    XpDevelopmentParameters source = Sample();
    ASSERT_EQ(source.SaveToClipboard(format), XP_OK);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(clipboard.GetData(xpClipboardFormatName(format), bytes));
    XpIniDict copied;
    // The stored bytes end with a UTF-16 zero that is not part of the text: 200 bytes would be 100
    // units, of which 99 are parsed.
    ASSERT_EQ(copied.LoadText(std::u16string_view(reinterpret_cast<const char16_t*>(bytes.data()),
                                                  bytes.size() / 2 - 1)),
              XP_OK);
    EXPECT_EQ(copied.Count(), 1);
    EXPECT_NE(copied.Find(u"DevelopmentParameters/Adjuster"), nullptr);

    ASSERT_EQ(target.LoadFromClipboard(format), XP_OK);
    ExpectSameSet(target, source);

    // Another format's text is no set: nothing changes.
    const char16_t other[] = u"<plist version=\"1.0\"><dict><key>A</key><integer>1</integer></dict></plist>";
    const int32_t otherFormat = xpRegisterClipboardFormat("Some Other Text");
    ASSERT_TRUE(clipboard.SetData(xpClipboardFormatName(otherFormat), other, sizeof other));
    // The set copied earlier was under this format, so the failure also shows that storing another
    // format drops what the clipboard held before.
    EXPECT_NE(target.LoadFromClipboard(format), XP_OK);
    ASSERT_TRUE(clipboard.SetData(xpClipboardFormatName(format), other, sizeof other));
    // Here the format is right and the text parses, but it has no DevelopmentParameters entry.
    // Load refuses it and the target keeps the set from the earlier paste.
    EXPECT_EQ(target.LoadFromClipboard(format), XP_E_FAIL);
    ExpectSameSet(target, source);

    xpSetClipboard(previous);
}

TEST(XpDevelopmentParameters, ColorModeOneKeepsItsSettings)
{
    XpDevelopmentParameters p;
    UserAdjuster mode1;
    mode1.userSelectColorMode = 1;
    mode1.userExposure = 300;
    p.SetAdjuster(mode1);
    UserAdjuster mode2;
    mode2.userSelectColorMode = 2;
    // Replacing mode 1 values with those of another mode is what leaves the mode 1 record behind,
    // here with exposure 300.
    p.SetAdjuster(mode2);

    // Switching between other modes keeps what was set there...
    p.SetColorMode(3);
    EXPECT_EQ(p.GetColorMode(), 3);
    EXPECT_EQ(p.GetAdjuster()->userExposure, 0);
    // ...and a return to mode 1 brings its settings back.
    p.SetColorMode(1);
    EXPECT_EQ(p.GetColorMode(), 1);
    EXPECT_EQ(p.GetAdjuster()->userExposure, 300);
    // Already in mode 1: nothing is restored over the current values.
    p.GetAdjusterUnlocked()->userExposure = 150;
    p.SetColorMode(1);
    EXPECT_EQ(p.GetAdjuster()->userExposure, 150);

    // Without an earlier mode-1 record only the mode changes.
    XpDevelopmentParameters fresh;
    fresh.SetAdjuster(mode2);
    // Written straight into the current values. With no record to restore, the switch to mode 1
    // must leave this 90 in place.
    fresh.GetAdjusterUnlocked()->userExposure = 90;
    fresh.SetColorMode(1);
    EXPECT_EQ(fresh.GetColorMode(), 1);
    EXPECT_EQ(fresh.GetAdjuster()->userExposure, 90);
    EXPECT_EQ(fresh.GetAdjuster()->userColorTemp, 6000);
}

TEST(XpDevelopmentParameters, CopiesLeaveTheKeptRecordBehind)
{
    XpDevelopmentParameters p;
    UserAdjuster mode1;
    mode1.userSelectColorMode = 1;
    mode1.userExposure = 300;
    p.SetAdjuster(mode1);
    UserAdjuster mode2;
    mode2.userSelectColorMode = 2;
    p.SetAdjuster(mode2);
    p.SetName(u"Source");
    p.SetExtraValue(4, 44);

    XpDevelopmentParameters copy(p);
    std::unique_ptr<XpDevelopmentParameters> clone = p.Clone();
    XpDevelopmentParameters assigned;
    assigned = p;
    // All three were made while p was in mode 2 and held a mode 1 record with exposure 300.
    // Returning to mode 1 gives 0, the exposure of the copied mode 2 values, because the record
    // stayed with p.
    for (XpDevelopmentParameters* q : {&copy, clone.get(), &assigned}) {
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(Narrow(q->GetName()), "Source");
        EXPECT_EQ(q->GetExtraValue(4), 44);
        q->SetColorMode(1);
        EXPECT_EQ(q->GetColorMode(), 1);
        EXPECT_EQ(q->GetAdjuster()->userExposure, 0);
    }
    p.SetColorMode(1);
    EXPECT_EQ(p.GetAdjuster()->userExposure, 300);

    // CopyDevelopmentValues takes only the values and curves.
    XpDevelopmentParameters values;
    values.SetName(u"Mine");
    values.SetExtraValue(1, 1);
    XpDevelopmentParameters sample = Sample();
    EXPECT_FALSE(values.EqualsDevelopmentValues(sample));
    values.CopyDevelopmentValues(sample);
    EXPECT_TRUE(values.EqualsDevelopmentValues(sample));
    EXPECT_EQ(Narrow(values.GetName()), "Mine");
    EXPECT_EQ(values.GetExtraValues().size(), 1u);
    EXPECT_EQ(values.GetExtraValue(2), 0);

    // The grey point counts only in grey-point white balance; curves count.
    UserAdjuster grey = *values.GetAdjuster();
    grey.userWhiteBalanceMode = 0;
    // The two sets end up differing in this one coordinate, by 5, and still count as equal because
    // white balance mode 0 does not use the grey point.
    grey.userGrayPointX1 += 5;
    values.SetAdjuster(grey);
    grey.userGrayPointX1 -= 5;
    sample.SetAdjuster(grey);
    EXPECT_TRUE(values.EqualsDevelopmentValues(sample));
    values.GetToneCurve(XpDevelopmentParameters::kCurveLuminance)->InsertControlPoint({0.5, 0.6});
    EXPECT_FALSE(values.EqualsDevelopmentValues(sample));
}

TEST(XpDevelopmentParameters, ExtraValuesReplaceByKey)
{
    XpDevelopmentParameters p;
    p.SetExtraValue(5, 2);
    p.SetExtraValue(3, 8);
    p.SetExtraValue(5, 1);
    EXPECT_EQ(p.GetExtraValue(5), 1);
    EXPECT_EQ(p.GetExtraValue(3), 8);
    // A replaced key keeps its place: 5 was set first and stays ahead of 3, so the list is in
    // order of first setting, not sorted by key.
    const std::vector<std::pair<int32_t, int32_t>> expected = {{5, 1}, {3, 8}};
    EXPECT_EQ(p.GetExtraValues(), expected);
}

TEST(XpDevelopmentParameters, DisplayTexts)
{
    // Pairs a field with the method that shows it, both as member pointers, so one loop can set
    // the field and call the matching formatter.
    struct Case {
        int32_t UserAdjuster::* field;
        int32_t value;
        XpString (XpDevelopmentParameters::*format)() const;
        const char* text;
    };
    using P = XpDevelopmentParameters;
    // Exposure counts 300 steps to one EV, so -100 gives -0.33. The noise reduction texts are
    // (value + 100) / 2 cut towards zero: -99 gives 1 / 2 = 0 and -101 gives -1 / 2 = 0. For
    // 2147483647 the sum is 2147483747, more than a signed 32-bit number holds, and half of it is
    // 1073741873. The other texts carry a sign, even for 0.
    const Case cases[] = {
        {&UserAdjuster::userExposure, 150, &P::FormatExposure, "+0.50EV"},
        {&UserAdjuster::userExposure, -100, &P::FormatExposure, "-0.33EV"},
        {&UserAdjuster::userExposure, 0, &P::FormatExposure, "+0.00EV"},
        {&UserAdjuster::userExposure, 300, &P::FormatExposure, "+1.00EV"},
        {&UserAdjuster::userNRAmout, -100, &P::FormatNrGain, "0"},
        {&UserAdjuster::userNRAmout, 0, &P::FormatNrGain, "50"},
        {&UserAdjuster::userNRAmout, -99, &P::FormatNrGain, "0"},
        {&UserAdjuster::userNRAmout, 100, &P::FormatNrGain, "100"},
        {&UserAdjuster::userNREdge, -101, &P::FormatNrEdge, "0"},
        {&UserAdjuster::userNRChroma, 2147483647, &P::FormatNrChroma, "1073741873"},
        {&UserAdjuster::userTempAdjust, 0, &P::FormatTemperatureAdjust, "+0"},
        {&UserAdjuster::userColorRendering, -3, &P::FormatColorRendering, "-3"},
        {&UserAdjuster::userSaturation, 12, &P::FormatSaturation, "+12"},
        {&UserAdjuster::userContrast, -1, &P::FormatContrast, "-1"},
        {&UserAdjuster::userHue, 5, &P::FormatHue, "+5"},
        {&UserAdjuster::userApComGain, 7, &P::FormatApConGain, "+7"},
        {&UserAdjuster::userOvershoot, 8, &P::FormatOverShoot, "+8"},
        {&UserAdjuster::userUndershoot, -9, &P::FormatUnderShoot, "-9"},
        {&UserAdjuster::userThreshold, 10, &P::FormatThreshold, "+10"},
    };
    for (const Case& c : cases) {
        XpDevelopmentParameters p;
        UserAdjuster a;
        a.*c.field = c.value;
        p.SetAdjuster(a);
        // The inner parentheses are needed because a call binds tighter than the .* operator.
        EXPECT_EQ(Narrow((p.*c.format)()), c.text) << c.value;
    }
}

} // namespace xp_development_parameters_test
