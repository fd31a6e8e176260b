/*
 * Checks that two parameter records keep their values through files, dictionaries and copies, and
 * that bad export files are refused whole. Export records are written as one property-list group
 * and read back, or read from text built by the helpers below, which can hold values out of range
 * or of the wrong kind. Development records also take display names from the application's string
 * table, so that test installs a BfTestApplication first. Files go into a BfTestFolder, while Save
 * and Load work on an XpIniDict in memory.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "BfTestApplication.h"
#include "BfTestFiles.h"
#include "base/XpIniElement.h"
#include "framework/BfDevelopmentParameters.h"
#include "framework/BfExportParameters.h"

namespace bf_parameters_test {

namespace {

// Each value is passed as a finished XML element, tag included, so a case can supply a wrong kind
// such as a string or a real as well as a bad number. Name and path are fixed, which lets a test
// tell a loaded record from an untouched one.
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
    // Moves the target away from its defaults first. Otherwise a read that did nothing would pass
    // the checks below.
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

    // The file holds the record's own group with the seven keys and their
    // kinds, and nothing else.
    XpIniDict dict;
    // Reads the same file again as a plain dictionary, because a writer and reader sharing the
    // same wrong key would still agree with each other.
    ASSERT_EQ(dict.Load(folder.file("ExportParameter.xml").GetString()), XP_OK);
    EXPECT_EQ(dict.Count(), 1);
    const XpIniElement* group = dict.Find(u"ExportParameters");
    ASSERT_NE(group, nullptr);
    // With the count fixed at seven and each of the seven keys found below, there is no room for
    // an extra entry.
    EXPECT_EQ(group->Count(), 7);
    const std::pair<const char16_t*, int32_t> keys[] = {
        {u"Name", XP_INI_STRING},    {u"Path", XP_INI_STRING},    {u"Type", XP_INI_INT},
        {u"ColorSpace", XP_INI_INT}, {u"BitCount", XP_INI_INT},   {u"Quality", XP_INI_INT},
        {u"StoreImageArea", XP_INI_INT},
    };
    for (const auto& [key, type] : keys) {
        const XpIniElement* entry = group->Find(key);
        // Stops here on a missing key, before the null entry is used on the next line.
        ASSERT_NE(entry, nullptr) << XpString(key).ToUtf8();
        EXPECT_EQ(entry->GetType(), type) << XpString(key).ToUtf8();
    }

    EXPECT_NE(read.readFile(folder.file("missing.xml")), XP_OK);
}

// The rows mark out the accepted values: type 0 to 3, colour space 1 to 3, quality 0 to 3, and
// image area up to 4. One bad value rejects the whole file, except for the bit count, where a
// wrong integer falls back to 8 but a wrong kind still rejects.
TEST(BfExportParameters, ValuesOutOfRangeLoadNothing)
{
    BfTestFolder folder;
    struct Case {
        std::string file;
        bool loads;
        // Compared only for rows that load; the 0 in the other rows is a filler.
        int32_t bitCount;  // as loaded
    };
    const Case cases[] = {
        {exportFile(integer(2), integer(3), integer(16), integer(0), integer(4)), true, 16},
        {exportFile(integer(0), integer(1), integer(8), integer(3), integer(2)), true, 8},
        // A TIFF writer knows 8 and 16 bits only: other counts load as 8.
        {exportFile(integer(3), integer(2), integer(12), integer(1), integer(3)), true, 8},
        {exportFile(integer(3), integer(2), integer(-16), integer(1), integer(0)), true, 8},
        {exportFile(integer(2), integer(0), integer(8), integer(2), integer(1)), false, 0},
        {exportFile(integer(2), integer(4), integer(8), integer(2), integer(1)), false, 0},
        {exportFile(integer(-1), integer(1), integer(8), integer(2), integer(1)), false, 0},
        {exportFile(integer(4), integer(1), integer(8), integer(2), integer(1)), false, 0},
        {exportFile(integer(2), integer(1), integer(8), integer(4), integer(1)), false, 0},
        {exportFile(integer(2), integer(1), integer(8), integer(-1), integer(1)), false, 0},
        {exportFile(integer(2), integer(1), integer(8), integer(2), integer(5)), false, 0},
        {exportFile(integer(2), integer(1), integer(8), "<string>2</string>", integer(1)), false, 0},
        {exportFile(integer(2), integer(1), "<real>8</real>", integer(2), integer(1)), false, 0},
        {bfPlist(bfEntry("ExportParameters", "not a dictionary")), false, 0},
        {bfPlist(""), false, 0},
    };
    int index = 0;
    for (const Case& c : cases) {
        // The running index gives each case its own file, so no case can read what an earlier one
        // left behind.
        const XpString path = folder.write("case" + std::to_string(index++) + ".xml", c.file);
        BfExportParameters record;
        const XpResult result = record.readFile(path);
        if (c.loads) {
            EXPECT_EQ(result, XP_OK) << c.file;
            EXPECT_EQ(record.name(), u"Editor");
            EXPECT_EQ(record.bitCount(), c.bitCount) << c.file;
        } else {
            EXPECT_EQ(result, XP_E_FAIL) << c.file;
            // Nothing may be loaded in part. With colour space 0, for example, the name Editor and
            // type 2 in the same file are valid, yet the record must still equal a default one.
            EXPECT_EQ(record, BfExportParameters()) << c.file;
        }
    }
}

TEST(BfExportParameters, SaveWritesEveryKeyIntoItsOwnGroup)
{
    BfExportParameters record;
    record.name() = u"Viewer";
    // The setter applies the same rule as loading: 12 becomes 8. The later 16 is kept, so the
    // saved record differs from a default one in this field too.
    record.setBitCount(12);
    EXPECT_EQ(record.bitCount(), 8);
    record.setBitCount(16);
    XpIniDict dict;
    ASSERT_EQ(record.Save(dict), XP_OK);
    const XpIniElement* group = dict.Find(u"ExportParameters");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->Count(), 7);
    // The group is reused, and the keys written before stay.
    EXPECT_EQ(record.Save(dict), XP_E_FAIL);
    // Loads after the second, failed save, which shows that the failure left the group complete
    // and readable.
    BfExportParameters copy;
    ASSERT_EQ(copy.Load(dict), XP_OK);
    EXPECT_EQ(copy, record);
}

// The table key is built from the mode number, so white balance mode 2 looks up WBPreset/2. For
// that mode the temperature is appended, giving "Colour Temperature 5500K".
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

    // The record still carries 5500, but the name must not show it: the mode decides whether a
    // temperature is appended, not the stored value.
    record.userWhiteBalanceMode = 0;
    parameters.SetAdjuster(record);
    EXPECT_EQ(parameters.whiteBalancePresetName(), u"As Shot");
}

TEST(BfDevelopmentParameters, CopiesAndColourModes)
{
    BfDevelopmentParameters parameters;
    parameters.SetName(u"pooled");
    // An extra value of 1 stored under a mode's number puts that mode on the allowed list. Mode 3
    // is added the same way before it is selected below.
    parameters.SetExtraValue(1, 1);
    EXPECT_EQ(parameters.allowedColorModes(), std::vector<int32_t>{1});
    parameters.SetExtraValue(3, 1);
    EXPECT_EQ(parameters.allowedColorModes(), (std::vector<int32_t>{1, 3}));

    parameters.setColorMode(3);
    EXPECT_EQ(parameters.colorMode(), 3);

    // Assigning through a reference makes this a self-assignment without the spelled-out form that
    // compilers warn about. An operator that cleared its target before copying would lose the name
    // and mode here.
    BfDevelopmentParameters& self = parameters;
    parameters = self;
    EXPECT_EQ(parameters.GetName(), u"pooled");
    EXPECT_EQ(parameters.colorMode(), 3);

    // The clone is a separate object owned by the caller. It must carry the name and the extra
    // values as well as the development values.
    const std::unique_ptr<BfDevelopmentParameters> copy = parameters.clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetName(), u"pooled");
    EXPECT_TRUE(copy->EqualsDevelopmentValues(parameters));
    EXPECT_EQ(copy->allowedColorModes(), (std::vector<int32_t>{1, 3}));

    // Copied from the clone and not from the source, so mode 3 has to survive both ways of
    // copying.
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

    // The file is loaded as a dictionary first and then handed to Load, so this also proves that
    // the written group is the one Load looks for.
    XpIniDict dict;
    ASSERT_EQ(dict.Load(folder.file("parameters.xml").GetString()), XP_OK);
    BfDevelopmentParameters read;
    ASSERT_EQ(read.Load(dict), XP_OK);
    EXPECT_EQ(read.GetName(), u"written");
    EXPECT_EQ(read.GetAdjuster()->userExposure, 150);

    // The parent folders do not exist. The write must report an error and not create them or fail
    // silently.
    EXPECT_NE(parameters.writeFile(folder.file("no/such/folder/parameters.xml")), XP_OK);
}

} // namespace

} // namespace bf_parameters_test
