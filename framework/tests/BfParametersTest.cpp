#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BfTestApplication.h"
#include "BfTestFiles.h"
#include "base/XpIniElement.h"
#include "framework/BfDevelopmentParameters.h"
#include "framework/BfExportParameters.h"

namespace {

std::string exportFile(const std::string& type, const std::string& colorSpace, const std::string& bitCount,
                       const std::string& quality, const std::string& area)
{
    return bfPlist("<key>ExportParameters</key><dict>" + bfEntry("Name", "Editor") + bfEntry("Path", "/usr/bin/ed") +
                   "<key>Type</key>" + type + "<key>ColorSpace</key>" + colorSpace + "<key>BitCount</key>" +
                   bitCount + "<key>Quality</key>" + quality + "<key>StoreImageArea</key>" + area + "</dict>");
}

std::string integer(int value)
{
    return "<integer>" + std::to_string(value) + "</integer>";
}

TEST(BfExportParameters, DefaultsSurviveAFileRoundTrip)
{
    BfTestFolder folder;
    BfExportParameters written;
    ASSERT_EQ(written.writeFile(folder.file("ExportParameter.xml")), XP_OK);

    BfExportParameters read;
    read.setType(1);
    read.name() = u"changed";
    ASSERT_EQ(read.readFile(folder.file("ExportParameter.xml")), XP_OK);
    EXPECT_TRUE(read.name().IsEmpty());
    EXPECT_TRUE(read.path().IsEmpty());
    EXPECT_EQ(read.type(), 3);
    EXPECT_EQ(read.colorSpace(), 1);
    EXPECT_EQ(read.bitCount(), 8);
    EXPECT_EQ(read.quality(), 2);
    EXPECT_EQ(read.storeImageArea(), 1);

    EXPECT_NE(read.readFile(folder.file("missing.xml")), XP_OK);
}

TEST(BfExportParameters, ValuesOutOfRangeLoadNothing)
{
    BfTestFolder folder;
    struct Case {
        std::string file;
        bool loads;
    };
    const Case cases[] = {
        {exportFile(integer(2), integer(3), integer(12), integer(0), integer(4)), true},
        {exportFile(integer(0), integer(1), integer(16), integer(3), integer(2)), true},
        {exportFile(integer(2), integer(0), integer(8), integer(2), integer(1)), false},
        {exportFile(integer(2), integer(4), integer(8), integer(2), integer(1)), false},
        {exportFile(integer(-1), integer(1), integer(8), integer(2), integer(1)), false},
        {exportFile(integer(4), integer(1), integer(8), integer(2), integer(1)), false},
        {exportFile(integer(2), integer(1), integer(8), integer(4), integer(1)), false},
        {exportFile(integer(2), integer(1), integer(8), integer(-1), integer(1)), false},
        {exportFile(integer(2), integer(1), integer(8), integer(2), integer(5)), false},
        {exportFile(integer(2), integer(1), integer(8), "<string>2</string>", integer(1)), false},
        {exportFile(integer(2), integer(1), "<real>8</real>", integer(2), integer(1)), false},
        {bfPlist(bfEntry("ExportParameters", "not a dictionary")), false},
        {bfPlist(""), false},
    };
    int index = 0;
    for (const Case& c : cases) {
        const XpString path = folder.write("case" + std::to_string(index++) + ".xml", c.file);
        BfExportParameters record;
        const XpResult result = record.readFile(path);
        if (c.loads) {
            EXPECT_EQ(result, XP_OK) << c.file;
            EXPECT_EQ(record.name(), u"Editor");
        } else {
            EXPECT_EQ(result, XP_E_FAIL) << c.file;
            EXPECT_EQ(record, BfExportParameters()) << c.file;
        }
    }
}

TEST(BfExportParameters, SaveWritesEveryKeyIntoItsOwnGroup)
{
    BfExportParameters record;
    record.name() = u"Viewer";
    record.setBitCount(16);
    XpIniDict dict;
    ASSERT_EQ(record.Save(dict), XP_OK);
    const XpIniElement* group = dict.Find(u"ExportParameters");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->Count(), 7);
    // The group is reused, and the keys written before stay.
    EXPECT_EQ(record.Save(dict), XP_E_FAIL);
    BfExportParameters copy;
    ASSERT_EQ(copy.Load(dict), XP_OK);
    EXPECT_EQ(copy, record);
}

TEST(BfDevelopmentParameters, PresetAndEffectNamesComeFromTheStringTable)
{
    BfTestApplication app;
    app.setString(u"WBPreset/0", u"As Shot");
    app.setString(u"WBPreset/2", u"Colour Temperature");
    app.setString(u"SpecialEffect/6", u"Soft");

    BfDevelopmentParameters parameters;
    UserAdjuster record;
    record.userWhiteBalanceMode = 2;
    record.userColorTemp = 5500;
    record.userEffectMode = 6;
    parameters.SetAdjuster(record);
    EXPECT_EQ(parameters.whiteBalancePresetName(), u"Colour Temperature 5500K");
    EXPECT_EQ(parameters.specialEffectName(), u"Soft");

    record.userWhiteBalanceMode = 0;
    parameters.SetAdjuster(record);
    EXPECT_EQ(parameters.whiteBalancePresetName(), u"As Shot");
}

TEST(BfDevelopmentParameters, CopiesAndColourModes)
{
    BfDevelopmentParameters parameters;
    parameters.SetName(u"pooled");
    parameters.SetExtraValue(1, 1);
    EXPECT_EQ(parameters.allowedColorModes(), std::vector<int32_t>{1});
    parameters.SetExtraValue(3, 1);
    EXPECT_EQ(parameters.allowedColorModes(), (std::vector<int32_t>{1, 3}));

    parameters.setColorMode(3);
    EXPECT_EQ(parameters.colorMode(), 3);

    BfDevelopmentParameters& self = parameters;
    parameters = self;
    EXPECT_EQ(parameters.GetName(), u"pooled");
    EXPECT_EQ(parameters.colorMode(), 3);

    const std::unique_ptr<BfDevelopmentParameters> copy = parameters.clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetName(), u"pooled");
    EXPECT_TRUE(copy->EqualsDevelopmentValues(parameters));
    EXPECT_EQ(copy->allowedColorModes(), (std::vector<int32_t>{1, 3}));

    BfDevelopmentParameters assigned;
    assigned = *copy;
    EXPECT_EQ(assigned.colorMode(), 3);
}

TEST(BfDevelopmentParameters, WriteFileStoresTheDevelopmentParametersGroup)
{
    BfTestFolder folder;
    BfDevelopmentParameters parameters;
    parameters.SetName(u"written");
    UserAdjuster record;
    record.userExposure = 150;
    parameters.SetAdjuster(record);
    ASSERT_EQ(parameters.writeFile(folder.file("parameters.xml")), XP_OK);

    XpIniDict dict;
    ASSERT_EQ(dict.Load(folder.file("parameters.xml").GetString()), XP_OK);
    BfDevelopmentParameters read;
    ASSERT_EQ(read.Load(dict), XP_OK);
    EXPECT_EQ(read.GetName(), u"written");
    EXPECT_EQ(read.GetAdjuster()->userExposure, 150);

    EXPECT_NE(parameters.writeFile(folder.file("no/such/folder/parameters.xml")), XP_OK);
}

} // namespace
