/*
 * Checks how XpSerialize moves typed values into and out of an XpIniDict. A small record saves
 * itself into a nested dictionary, which goes through text and back before a second record is
 * loaded from it and compared. The other tests call the static put and get helpers directly: a put
 * onto a taken key fails, and so does a get that asks for another kind than the stored one. They
 * also fix what a failed get leaves in the caller's variable, which differs from case to case.
 */
#include <gtest/gtest.h>

#include "base/XpSerialize.h"

namespace xp_serialize_test {

namespace {

// A record as the programs write them: one dictionary under its own key.
class Sample final : public XpSerialize {
public:
    int32_t count = 0;
    double gain = 0.0;
    XpString name;
    XpDateTime when;
    Point origin;

    XpResult Load(XpIniDict& dict) override
    {
        const XpIniElement* node = dict.Find(u"Sample");
        // The kind is checked before the cast below, since a plain value could be stored under the
        // same key.
        if (!node || node->GetType() != XP_INI_DICT)
            return XP_E_FAIL;
        const auto& own = static_cast<const XpIniDict&>(*node);
        // Fields are read into a temporary and copied over only when each get succeeded, so a
        // failed Load leaves this record as it was.
        Sample read;
        if (!GetLong(own, u"Count", &read.count) || !GetDouble(own, u"Gain", &read.gain) ||
            !GetString(own, u"Name", &read.name) || !GetDate(own, u"When", &read.when) ||
            !GetPoint(own, u"Origin", &read.origin))
            return XP_E_FAIL;
        *this = read;
        return XP_OK;
    }

    XpResult Save(XpIniDict& dict) override
    {
        // The nested dictionary must exist before the puts can fill it. Add refuses a key that is
        // already there, so a second Save stops here.
        if (dict.Add(u"Sample", XP_INI_DICT) != XP_OK)
            return XP_E_FAIL;
        auto& own = static_cast<XpIniDict&>(*dict.Find(u"Sample"));
        return PutLong(own, u"Count", count) && PutDouble(own, u"Gain", gain) && PutString(own, u"Name", name) &&
                       PutDate(own, u"When", when) && PutPoint(own, u"Origin", origin)
                   ? XP_OK
                   : XP_E_FAIL;
    }
};

} // namespace

TEST(XpSerialize, ARecordRoundTripsThroughAPropertyList)
{
    Sample out;
    out.count = -1;
    out.gain = 0.1;
    out.name = u"Portr\u00E4t";
    out.when = XpDateTime(2006, 5, 6, 12, 34, 56);
    out.origin = {1.5, -2.25};

    XpIniDict dict;
    ASSERT_EQ(out.Save(dict), XP_OK);
    int64_t stored = 0;
    // The slash in the key path steps into the nested dictionary.
    ASSERT_EQ(dict.Find(u"Sample/Count")->GetInt64(stored), XP_OK);
    EXPECT_EQ(stored, -1);  // sign-extended to 64 bits

    XpString text;
    ASSERT_EQ(dict.SaveText(text), XP_OK);
    XpIniDict read;
    ASSERT_EQ(read.LoadText(text.GetString()), XP_OK);
    Sample in;
    ASSERT_EQ(in.Load(read), XP_OK);
    EXPECT_EQ(in.count, -1);
    // 0.1 has no exact binary form, so this equality holds only if the text carries enough digits
    // to restore the same double.
    EXPECT_EQ(in.gain, 0.1);
    EXPECT_EQ(in.name, out.name);
    EXPECT_EQ(in.when, out.when);
    EXPECT_EQ(in.origin.x, 1.5);
    EXPECT_EQ(in.origin.y, -2.25);

    // Saving twice into the same dictionary fails on the record's key.
    EXPECT_EQ(out.Save(dict), XP_E_FAIL);
}

TEST(XpSerialize, PutsNeverReplace)
{
    XpIniDict dict;
    ASSERT_TRUE(XpSerialize::PutLong(dict, u"v", 1));
    EXPECT_FALSE(XpSerialize::PutLong(dict, u"v", 2));
    EXPECT_FALSE(XpSerialize::PutDouble(dict, u"v", 2.0));
    int32_t value = 0;
    EXPECT_TRUE(XpSerialize::GetLong(dict, u"v", &value));
    EXPECT_EQ(value, 1);

    // A point over an existing key adds nothing.
    ASSERT_TRUE(XpSerialize::PutString(dict, u"p", u"text"));
    EXPECT_FALSE(XpSerialize::PutPoint(dict, u"p", {1.0, 2.0}));
    EXPECT_EQ(dict.Find(u"p")->GetType(), XP_INI_STRING);
    EXPECT_EQ(dict.Count(), 2);

    // A key path whose head is missing cannot be added.
    EXPECT_FALSE(XpSerialize::PutDouble(dict, u"missing/x", 1.0));
}

TEST(XpSerialize, GetsNeedExactlyTheirKind)
{
    XpIniDict dict;
    ASSERT_TRUE(XpSerialize::PutDouble(dict, u"real", 2.5));
    ASSERT_TRUE(XpSerialize::PutLong(dict, u"int", 7));
    // 4294967296 is 2 to the power 32, so its low 32 bits are all zero. That is why number ends as
    // 0 further down.
    ASSERT_EQ(dict.Add(u"big", XP_INI_INT, 4294967296LL), XP_OK);

    int32_t number = 99;
    EXPECT_FALSE(XpSerialize::GetLong(dict, u"real", &number));
    EXPECT_EQ(number, 99);
    double real = 99.0;
    EXPECT_FALSE(XpSerialize::GetDouble(dict, u"int", &real));
    EXPECT_EQ(real, 99.0);
    XpString text = u"keep";
    EXPECT_FALSE(XpSerialize::GetString(dict, u"int", &text));
    EXPECT_EQ(text, u"keep");
    EXPECT_FALSE(XpSerialize::GetLong(dict, u"absent", &number));

    // Beyond 32 bits: false, with the low half stored.
    EXPECT_FALSE(XpSerialize::GetLong(dict, u"big", &number));
    EXPECT_EQ(number, 0);

    float single = 0.0f;
    EXPECT_TRUE(XpSerialize::GetFloat(dict, u"real", &single));
    EXPECT_EQ(single, 2.5f);
    single = 9.0f;
    EXPECT_FALSE(XpSerialize::GetFloat(dict, u"int", &single));
    EXPECT_EQ(single, 9.0f);
    // A null output is refused even though the key exists and holds the right kind.
    EXPECT_FALSE(XpSerialize::GetDouble(dict, u"real", nullptr));
}

TEST(XpSerialize, APointWithoutYFailsAfterReadingX)
{
    XpIniDict dict;
    ASSERT_EQ(dict.Add(u"p", XP_INI_DICT), XP_OK);
    ASSERT_TRUE(XpSerialize::PutDouble(static_cast<XpIniDict&>(*dict.Find(u"p")), u"X", 4.0));

    XpSerialize::Point point{-1.0, -1.0};
    // X is stored before Y is looked up, so the failed get leaves the new 4.0 beside the old -1.0.
    EXPECT_FALSE(XpSerialize::GetPoint(dict, u"p", &point));
    EXPECT_EQ(point.x, 4.0);
    EXPECT_EQ(point.y, -1.0);

    // A point that is not a dictionary is not read at all.
    ASSERT_TRUE(XpSerialize::PutDouble(dict, u"q", 1.0));
    point = {-1.0, -1.0};
    EXPECT_FALSE(XpSerialize::GetPoint(dict, u"q", &point));
    EXPECT_EQ(point.x, -1.0);
}

} // namespace xp_serialize_test
