/*
 * Checks a table of texts loaded from a property-list XML file and looked up by paths such as
 * A/B/C. An entry may refer to another one, either to a neighbour in its own group or, with a
 * leading slash, to a path from the top, and lookups follow such references up to a depth limit.
 * Group lookups, formatted texts and error messages build on the same table and answer an empty
 * text when nothing fits. A load replaces the whole table, also while other threads are reading
 * it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "BfTestFiles.h"
#include "framework/BfStringsManager.h"
#include "XpTestPaths.h"

namespace bf_strings_manager_test {

namespace {

class BfStringsManagerTest : public ::testing::Test {
protected:
    // Writes the entries as a complete property list into the test folder and loads it. A failed
    // ASSERT here leaves this helper and not the calling test, which then runs on with an empty
    // table.
    void load(const std::string& entries)
    {
        ASSERT_EQ(strings.load(folder.write("Strings.xml", bfPlist(entries))), XP_OK);
    }

    BfTestFolder folder;
    BfStringsManager strings;
};

TEST_F(BfStringsManagerTest, ResolvesAbsoluteAndGroupReferences)
{
    // Inside B, D points to its neighbour C and E to the absolute path X/Y. F and H name a missing
    // neighbour, and of their two groups B has an "Other" and G has none.
    load(bfGroup("A", bfGroup("B", bfEntry("C", "text of C") + bfEntry("D", "::C") + bfEntry("E", "::/X/Y") +
                                       bfEntry("F", "::Missing") + bfEntry("Other", "other of B"))) +
         bfGroup("G", bfEntry("H", "::Missing")) +
         bfGroup("X", bfEntry("Y", "text of X/Y")) +
         bfGroup("Named", bfEntry("Name", "the group's name")) +
         bfEntry("Top", "::C") + bfEntry("TopAbsolute", "::/X/Y"));

    EXPECT_EQ(strings.getString(u"A/B/C"), u"text of C");
    EXPECT_EQ(strings.getString(u"A/B/D"), u"text of C");
    EXPECT_EQ(strings.getString(u"A/B/E"), u"text of X/Y");
    // A key the group lacks falls back to its "Other"; without one, empty.
    EXPECT_EQ(strings.getString(u"A/B/F"), u"other of B");
    EXPECT_EQ(strings.getString(u"G/H"), u"");
    // A top-level text has no group to refer into: it stands as it is.
    EXPECT_EQ(strings.getString(u"Top"), u"::C");
    EXPECT_EQ(strings.getString(u"TopAbsolute"), u"text of X/Y");
    // A dictionary's text is its "Name"; a dictionary without one, or a key
    // that names nothing, has no text.
    EXPECT_EQ(strings.getString(u"Named"), u"the group's name");
    // B has an "Other" but no "Name", and "Other" does not serve as the text of the group itself.
    EXPECT_EQ(strings.getString(u"A/B"), u"");
    EXPECT_EQ(strings.getString(u"Nothing/Here"), u"");
    // contains answers for groups as well, so it tells an existing path with an empty text from a
    // path that does not exist.
    EXPECT_TRUE(strings.contains(u"A/B"));
    // Unlike getString, contains does not fall back to "Other": Z is absent even though its group
    // has one.
    EXPECT_FALSE(strings.contains(u"A/B/Z"));
}

TEST_F(BfStringsManagerTest, GroupStringFallsBackToOther)
{
    load(bfGroup("LensTable", bfEntry("25", "lens 25") + bfEntry("Other", "other lens")) +
         bfGroup("Bare", bfEntry("1", "one")) + bfEntry("Scalar", "x") +
         bfGroup("Refs", bfEntry("1", "::/LensTable/25") + bfEntry("2", "::1")));

    EXPECT_EQ(strings.getGroupString(u"LensTable", u"25"), u"lens 25");
    EXPECT_EQ(strings.getGroupString(u"LensTable", u"255"), u"other lens");
    EXPECT_EQ(strings.getGroupString(u"Bare", u"255"), u"");
    // The path leads to a text and not to a group, so there is nothing to look the key up in.
    EXPECT_EQ(strings.getGroupString(u"Scalar", u"1"), u"");
    EXPECT_EQ(strings.getGroupString(u"Missing", u"1"), u"");
    // Two steps: entry 2 refers to its neighbour 1, which refers to LensTable/25.
    EXPECT_EQ(strings.getGroupString(u"Refs", u"2"), u"lens 25");
}

TEST_F(BfStringsManagerTest, ReferenceCyclesEndInAnEmptyText)
{
    // Chains resolve up to the depth limit; cycles of either kind do not
    // resolve at all, and answer the empty text instead of recursing.
    std::string chain;
    // Entry i refers to entry i + 1, so resolving entry 0 follows exactly kMaxReferenceDepth
    // references before it reaches the final text.
    for (int i = 0; i < BfStringsManager::kMaxReferenceDepth; ++i)
        chain += bfEntry(std::to_string(i), "::" + std::to_string(i + 1));
    chain += bfEntry(std::to_string(BfStringsManager::kMaxReferenceDepth), "end of chain");
    load(bfGroup("Chain", chain) +
         bfGroup("Loop", bfEntry("A", "::/Loop/B") + bfEntry("B", "::/Loop/A")) +
         bfGroup("Self", bfEntry("X", "::Y") + bfEntry("Other", "::Other")) +
         bfGroup("Errors", bfGroup("File", bfEntry("Other", "::Other"))));

    EXPECT_EQ(strings.getString(u"Chain/0"), u"end of chain");
    EXPECT_EQ(strings.getString(u"Loop/A"), u"");
    // Y is missing, so the lookup falls back to "Other", which refers to itself. The loop is
    // entered through the fallback and not through X.
    EXPECT_EQ(strings.getString(u"Self/X"), u"");
    EXPECT_EQ(strings.getGroupString(u"Self", u"x"), u"");
    // The File group has no entry 5, so the error lookup ends in the same kind of self-referring
    // "Other".
    EXPECT_EQ(strings.getErrorString(0x8105), u"");
}

TEST_F(BfStringsManagerTest, FormatsTableTextsOnlyWithMatchingArguments)
{
    load(bfGroup("F", bfEntry("Count", "%d word") + bfEntry("Name", "file %s") + bfEntry("Two", "%s has %d") +
                          bfEntry("Store", "%n") + bfEntry("Plain", "no format")));

    EXPECT_EQ(strings.formatString(u"F/Count", 3), u"3 word");
    EXPECT_EQ(strings.formatString(u"F/Name", XpString(u"a.jpg")), u"file a.jpg");
    EXPECT_EQ(strings.formatString(u"F/Two", u"x", 2), u"x has 2");
    // A text without format specifiers passes unchanged when no arguments are given.
    EXPECT_EQ(strings.formatString(u"F/Plain"), u"no format");
    EXPECT_EQ(strings.formatString(u"F/Missing", 3), u"");

    // A format from the file that does not fit its arguments is refused,
    // not run against whatever lies where an argument should be.
    EXPECT_EQ(strings.formatString(u"F/Name", 3), u"");
    EXPECT_EQ(strings.formatString(u"F/Count", u"three"), u"");
    // The text wants two arguments and gets one; it is refused as a whole rather than filled in
    // halfway.
    EXPECT_EQ(strings.formatString(u"F/Two", u"x"), u"");
    // In the printf family %n writes through a pointer. A table text must not be able to cause
    // that, so it is refused even though an argument is present.
    EXPECT_EQ(strings.formatString(u"F/Store", 3), u"");
}

TEST_F(BfStringsManagerTest, FormattedTextsAreCutWithoutSplittingACharacter)
{
    load(bfGroup("F", bfEntry("S", "%s")));
    const std::u16string longText(2000, u'x');
    const XpString cut = strings.formatString(u"F/S", XpString(std::u16string_view(longText)));
    EXPECT_EQ(cut.GetLength(), BfStringsManager::kMaxFormattedLength);

    // A surrogate pair across the limit is dropped whole.
    std::u16string pair(BfStringsManager::kMaxFormattedLength - 1, u'x');
    // The first half of the pair would take the last unit within the limit and the second half
    // would fall outside. Both go, which leaves one unit less than the limit.
    pair += u"\U0001F600tail";
    const XpString text = strings.formatString(u"F/S", XpString(std::u16string_view(pair)));
    EXPECT_EQ(text.GetLength(), BfStringsManager::kMaxFormattedLength - 1);
}

TEST_F(BfStringsManagerTest, ErrorTextsByCategoryAndCode)
{
    // Entry 7 of File tests a longer route: it refers to the top-level Odd, whose own text
    // "::Thing" has no group there and is left standing, so the error lookup then resolves it
    // inside File. Thread has no "Other", so an unlisted thread code stays without text and does
    // not borrow the one from Generic.
    load(bfGroup("Errors",
                 bfGroup("Generic", bfEntry("Other", "generic")) +
                     bfGroup("File", bfEntry("5", "file 5") + bfEntry("6", "folder %s") + bfEntry("7", "::/Odd") +
                                         bfEntry("Thing", "file thing %d") + bfEntry("Other", "file other")) +
                     bfGroup("Thread", bfEntry("1", "thread 1")) +
                     bfGroup("Memory", bfEntry("1", "memory 1") + bfEntry("Other", "::1")) +
                     bfGroup("Ini", bfEntry("3", "ini 3")) +
                     bfGroup("DocumentRead", bfEntry("1", "read 1") + bfEntry("2", "read 2")) +
                     bfGroup("Color", bfEntry("1", "colour 1"))) +
         bfEntry("Odd", "::Thing"));

    struct Case {
        XpResult code;
        const char16_t* text;
    };
    // The high byte selects the group and the low byte the entry: 0x8105 is entry 5 of File. 0x86
    // and 0xC0 share the group DocumentRead, so 0xC002 reads its entry 2. 0x8402 has no entry of
    // its own and reaches "memory 1" through the reference in "Other".
    const Case cases[] = {
        {0x8105, u"file 5"},     {0x8401, u"memory 1"}, {0x8402, u"memory 1"}, {0x8201, u"thread 1"},
        {0x8503, u"ini 3"},      {0x8601, u"read 1"},   {0xC002, u"read 2"},   {0x8109, u"file other"},
        {0x8300, u"generic"},    {0x8700, u"generic"},  {0x8000, u"generic"},  {0x8801, u"colour 1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(strings.getErrorString(c.code), c.text) << std::hex << c.code;

    EXPECT_EQ(strings.getErrorString(0x8106, u"/tmp"), u"folder /tmp");
    // A reference the lookup leaves standing is followed within the category.
    EXPECT_EQ(strings.getErrorString(0x8107, 4), u"file thing 4");
    // A category without an entry for the code and without "Other".
    EXPECT_EQ(strings.getErrorString(0x8202), u"");
}

TEST_F(BfStringsManagerTest, FailedLoadLeavesTheManagerEmpty)
{
    load(bfGroup("A", bfEntry("B", "text")));
    EXPECT_EQ(strings.load(folder.write("bad.xml", "<plist><dict><key>A</key>")), XP_E_INI_NOT_XML);
    EXPECT_EQ(strings.getString(u"A/B"), u"");

    // Filled again, so that the empty answer after the next failed load is caused by that load and
    // not by the one before.
    load(bfGroup("A", bfEntry("B", "text")));
    EXPECT_NE(strings.load(folder.file("missing.xml")), XP_OK);
    EXPECT_EQ(strings.getString(u"A/B"), u"");
    // An empty path is reported as a failure like a missing file; the exact code is left open in
    // both cases.
    EXPECT_NE(strings.load(XpString()), XP_OK);
    EXPECT_EQ(strings.getErrorString(0x8105), u"");
}

TEST_F(BfStringsManagerTest, LookupsRunWhileTheTableIsReplaced)
{
    // Both files are written before the readers start, so the loop below does nothing but swap
    // tables.
    const XpString first = folder.write("first.xml", bfPlist(bfGroup("A", bfEntry("B", "first"))));
    const XpString second = folder.write("second.xml", bfPlist(bfGroup("A", bfEntry("B", "second"))));
    ASSERT_EQ(strings.load(first), XP_OK);

    std::atomic<bool> stop{false};
    std::atomic<int> unexpected{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                const XpString text = strings.getString(u"A/B");
                // Just the two complete texts are accepted. An empty answer counts as wrong too,
                // so a load must not let readers see the table between clearing and filling.
                if (!(text == u"first" || text == u"second"))
                    ++unexpected;
            }
        });
    }
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(strings.load(i % 2 ? first : second), XP_OK);
    // The readers loop until they see this flag, so it has to be set before they are joined.
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(unexpected.load(), 0);
}

TEST(BfStringsManagerShipped, TablesHoldTheKeysTheProgramUses)
{
    BfStringsManager strings;
    ASSERT_EQ(strings.load(XpString::FromUtf8(std::string(BF_TEST_RESOURCE_DIR) + "/Strings.xml")), XP_OK);
    // Groups of the shipped table that the user interface asks for by fixed paths; an empty answer
    // means that a key was renamed or lost.
    for (const char16_t* key :
         {u"Strings/ApplicationName", u"Strings/ColorSpace/sRGB", u"Strings/ColorSpace/AdobeRGB",
          u"Strings/ColorSpace/WideGamutRGBD50", u"Strings/ColorSpace/WideGamutRGBD65",
          u"Warnings/Platform/NotSupportedPlatform", u"Strings/Quality/LowValue", u"Strings/Quality/MiddleValue",
          u"Strings/Quality/HighValue", u"Strings/Quality/MaxValue", u"Strings/StoreImageArea/WholeSize",
          u"Strings/StoreImageArea/TrimmedArea", u"Strings/StoreImageArea/Aspect16_9", u"WBPreset/0",
          u"WBPreset/2", u"SpecialEffect/0"})
        EXPECT_FALSE(strings.getString(key).IsEmpty()) << XpString(key);
    // Every category has a message for codes without their own, and none of
    // them expects arguments.
    for (XpResult code : {0x8000, 0x8100, 0x8200, 0x8400, 0x8500, 0x8600, 0xC000, 0x8800})
        EXPECT_FALSE(strings.getErrorString(code).IsEmpty()) << std::hex << code;

    BfStringsManager lenses;
    ASSERT_EQ(lenses.load(XpString::FromUtf8(std::string(BF_TEST_RESOURCE_DIR) + "/LensTable.xml")), XP_OK);
    // The text may come from an entry of its own or from the table's "Other"; either way an
    // unfamiliar lens number must not show up blank.
    EXPECT_FALSE(lenses.getGroupString(u"LensTable", u"12345").IsEmpty());
}

} // namespace

} // namespace bf_strings_manager_test
