/*
 * Exercises the reading and writing of property lists through XpIniDict. A typical test builds a
 * tree with Add or loads one from XML text, sends it through text, a file or the clipboard, and
 * compares both single values and the whole written form. The small helpers at the top wrap XML
 * bodies, fetch values by path and record a failure when a node is missing; FillSample supplies
 * the tree that the text, file and clipboard round trips share. Two pieces of state outlive a
 * statement and have to be put back by the test that changes them: the thread's locale and the
 * installed clipboard.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cfenv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <locale.h>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with a macro, Clang through __has_feature. The Clang test
// sits in an #if of its own because a preprocessor without __has_feature could not parse the call.
// With neither, the name stays undefined and counts as 0 in the later #if lines.
#define XP_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define XP_LEAK_CHECKER 1
#endif
#endif
#if XP_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
#endif

#include "base/XpIniElement.h"
#include "base/XpMemoryFile.h"
#include "fixtures/ShellWord.h"
#include "fixtures/XpTempDir.h"
#include "platform/XpClipboard.h"

namespace xp_plist_test {

namespace {

namespace fs = std::filesystem;

// The body supplies the children of the plist element, so a caller can pass a dictionary,
// something else, or markup that is wrong on purpose. It is taken as UTF-8.
XpString Doc(const char* body)
{
    return XpString::FromUtf8(std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<plist version=\"1.0\">") +
                              body + "</plist>");
}

std::string Utf8(const XpString& text)
{
    return text.ToUtf8();
}

// EXPECT is used because a fatal gtest assertion needs a function returning void. After a failure
// the text, whatever it holds, still goes back to the caller.
std::string SaveText(const XpIniDict& dict)
{
    XpString text;
    EXPECT_EQ(dict.SaveText(text), XP_OK);
    return Utf8(text);
}

// A missing node or a failed read records a failure and yields -999, so the test carries on
// without touching a null pointer. Real and Text follow the same pattern with their own
// placeholder values.
int64_t Int(const XpIniElement& root, const char16_t* path)
{
    const XpIniElement* node = root.Find(path);
    int64_t value = -999;
    if (!node || node->GetInt64(value) != XP_OK)
        ADD_FAILURE() << "no integer at " << XpString(path);
    return value;
}

double Real(const XpIniElement& root, const char16_t* path)
{
    const XpIniElement* node = root.Find(path);
    double value = -999.0;
    if (!node || node->GetReal(value) != XP_OK)
        ADD_FAILURE() << "no real at " << XpString(path);
    return value;
}

XpString Text(const XpIniElement& root, const char16_t* path)
{
    const XpIniElement* node = root.Find(path);
    XpString value = u"<missing>";
    if (!node || node->GetString(value) != XP_OK)
        ADD_FAILURE() << "no string at " << XpString(path);
    return value;
}

// The type is compared before the static_cast, which checks nothing itself; on any other kind of
// node the cast would be undefined behaviour. The bytes are copied, so the result stays usable
// after the tree changes.
std::vector<uint8_t> Bytes(const XpIniElement& root, const char16_t* path)
{
    const XpIniElement* node = root.Find(path);
    if (!node || node->GetType() != XP_INI_DATA) {
        ADD_FAILURE() << "no data at " << XpString(path);
        return {};
    }
    auto bytes = static_cast<const XpIniMemChunk*>(node)->Bytes();
    return {bytes.begin(), bytes.end()};
}

// A tree holding every kind of node, with values that are easy to spoil.
void FillSample(XpIniDict& root)
{
    ASSERT_EQ(root.Add(u"yes", XP_INI_BOOL, 1), XP_OK);
    ASSERT_EQ(root.Add(u"no", XP_INI_BOOL, 0), XP_OK);
    ASSERT_EQ(root.Add(u"min", XP_INI_INT, INT64_MIN), XP_OK);
    ASSERT_EQ(root.Add(u"max", XP_INI_INT, INT64_MAX), XP_OK);
    // Values that a careless conversion would change: 0.1 and 1/3 have no exact binary form,
    // 5e-324 is the smallest positive double, and 1e-20 and 1.5e300 need long texts when written
    // without an exponent.
    const double reals[] = {0.1, 1.0 / 3.0, 1e3, -2.5, 1e-20, 1.5e300, 5e-324, 123456789.123456789};
    ASSERT_EQ(root.Add(u"reals", XP_INI_ARRAY), XP_OK);
    for (double r : reals) {
        // Index -1 appends. Insert gets no value here, so the new node is fetched again as the
        // last one, at Count() - 1, and set afterwards.
        ASSERT_EQ(root.Find(u"reals")->Insert(-1, XP_INI_REAL), XP_OK);
        root.Find(u"reals")->At(root.Find(u"reals")->Count() - 1)->SetReal(r);
    }
    // Holds the characters XML reserves and also "]]>", the sequence that would close a CDATA
    // section early.
    ASSERT_EQ(root.Add(u"markup", XP_INI_STRING, u"a < b && c > \"d\" 'e' ]]>"), XP_OK);
    // The spaces, tab and line break belong to the value. They would be lost if string content
    // were trimmed like the layout between elements, and the all-blank string below would come
    // back empty.
    ASSERT_EQ(root.Add(u"spaces", XP_INI_STRING, u"  padded\tline\nnext  "), XP_OK);
    ASSERT_EQ(root.Add(u"blank", XP_INI_STRING, u"   "), XP_OK);
    ASSERT_EQ(root.Add(u"empty", XP_INI_STRING, u""), XP_OK);
    // The last character lies outside the 16-bit range, so it takes a surrogate pair in UTF-16 and
    // four bytes in UTF-8.
    ASSERT_EQ(root.Add(u"unicode", XP_INI_STRING, u"Gr\u00FC\u00DFe \u65E5\u672C \U0001F600"), XP_OK);
    ASSERT_EQ(root.Add(u"data", XP_INI_DATA), XP_OK);
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<uint8_t>(i);
    static_cast<XpIniMemChunk*>(root.Find(u"data"))->SetBytes(all);
    ASSERT_EQ(root.Add(u"nodata", XP_INI_DATA), XP_OK);
    ASSERT_EQ(root.Add(u"when", XP_INI_DATE), XP_OK);
    static_cast<XpIniDate*>(root.Find(u"when"))->SetDate(XpDateTime(2006, 5, 1, 10, 20, 30));
    // No date is set on this node, so it holds an invalid one, which has to be written and read
    // back as invalid.
    ASSERT_EQ(root.Add(u"never", XP_INI_DATE), XP_OK);
    ASSERT_EQ(root.Add(u"nested", XP_INI_DICT), XP_OK);
    ASSERT_EQ(root.Add(u"nested/list", XP_INI_ARRAY), XP_OK);
    // A final "-1" in a path appends to the array. This dictionary becomes entry 0, which the next
    // line addresses by that index, and the array added after it becomes entry 1.
    ASSERT_EQ(root.Add(u"nested/list/-1", XP_INI_DICT), XP_OK);
    ASSERT_EQ(root.Add(u"nested/list/0/deep", XP_INI_INT, 42), XP_OK);
    ASSERT_EQ(root.Add(u"nested/list/-1", XP_INI_ARRAY), XP_OK);
    ASSERT_EQ(root.Add(u"nested/emptydict", XP_INI_DICT), XP_OK);
}

// Numbers formatted the way of a locale with a decimal comma: an installed
// one, or else one made for the test (when the system's locale sources are
// there). Null when neither works.
locale_t CommaLocale()
{
    // Only the numeric category is asked for, which leaves the others as in the C locale.
    // newlocale gives null for a name that is not installed, so the first usable one wins. The
    // caller owns the result and releases it with freelocale.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8"})
        if (locale_t locale = newlocale(LC_NUMERIC_MASK, name, locale_t{}))
            return locale;

    const xpfixtures::XpTempDir temp("xplocale");
    const std::string folder = temp.Dir().string();
    temp.Write("comma.src", "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\n"
                            "grouping 3;3\nEND LC_NUMERIC\n");
    // The source describes LC_NUMERIC alone; -c makes localedef write its output in spite of
    // warnings. Its exit status is ignored because the newlocale call below shows whether a usable
    // locale came out.
    const std::string command =
        "localedef -c -i " + xpfixtures::ShellWord(folder + "/comma.src") + " -f UTF-8 " +
        xpfixtures::ShellWord(folder + "/xx_XX.UTF-8") + " >/dev/null 2>&1";
    (void)std::system(command.c_str());
    ::setenv("LOCPATH", folder.c_str(), 1);
#if XP_LEAK_CHECKER
    __lsan_disable();  // the C library keeps the search path it made from LOCPATH
#endif
    // LOCPATH has to be set before this call, since that is where the C library looks for the
    // compiled locale. It is removed right after, so later lookups use the normal places again.
    const locale_t locale = newlocale(LC_NUMERIC_MASK, "xx_XX.UTF-8", locale_t{});
#if XP_LEAK_CHECKER
    __lsan_enable();
#endif
    ::unsetenv("LOCPATH");
    return locale;
}

} // namespace

TEST(XpPlist, EveryKindSurvivesAWriteAndARead)
{
    XpIniDict original;
    FillSample(original);
    const std::string text = SaveText(original);

    XpIniDict copy;
    // Comparing the two texts alone would miss a value already lost in the first write, because
    // both texts would then lack it. That is why the values are compared one by one as well.
    ASSERT_EQ(copy.LoadText(XpString::FromUtf8(text).GetString()), XP_OK);
    EXPECT_EQ(SaveText(copy), text);

    bool flag = false;
    EXPECT_EQ(copy.Find(u"yes")->GetBool(flag), XP_OK);
    EXPECT_TRUE(flag);
    EXPECT_EQ(copy.Find(u"no")->GetBool(flag), XP_OK);
    EXPECT_FALSE(flag);
    EXPECT_EQ(Int(copy, u"min"), INT64_MIN);
    EXPECT_EQ(Int(copy, u"max"), INT64_MAX);
    for (int32_t i = 0; i < original.Find(u"reals")->Count(); ++i) {
        // The starting values differ, so two reads that leave their variables untouched cannot
        // pass as equal. The comparison is made on the bits, which is stricter than ==: it would
        // also tell -0.0 from 0.0.
        double a = 0, b = 1;
        original.Find(u"reals")->At(i)->GetReal(a);
        copy.Find(u"reals")->At(i)->GetReal(b);
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << a << " came back as " << b;
    }
    for (const char16_t* key : {u"markup", u"spaces", u"blank", u"empty", u"unicode"})
        EXPECT_EQ(Text(copy, key), Text(original, key)) << XpString(key);
    EXPECT_EQ(Bytes(copy, u"data"), Bytes(original, u"data"));
    EXPECT_TRUE(Bytes(copy, u"nodata").empty());
    XpDateTime when, never;
    EXPECT_EQ(copy.Find(u"when")->GetDate(when), XP_OK);
    EXPECT_EQ(when, XpDateTime(2006, 5, 1, 10, 20, 30));
    // An invalid date is not a read error: GetDate reports XP_OK and the caller has to ask
    // IsValid.
    EXPECT_EQ(copy.Find(u"never")->GetDate(never), XP_OK);
    EXPECT_FALSE(never.IsValid());
    EXPECT_EQ(Int(copy, u"nested/list/0/deep"), 42);
    EXPECT_EQ(copy.Find(u"nested/list/1")->GetType(), XP_INI_ARRAY);
    EXPECT_EQ(copy.Find(u"nested/emptydict")->Count(), 0);
}

TEST(XpPlist, WrittenFormKeepsTheFilesFormat)
{
    XpIniDict root;
    // Added before "a" on purpose, so that the order checked at the end can only come from sorting
    // by key and not from the order of insertion.
    ASSERT_EQ(root.Add(u"b", XP_INI_REAL), XP_OK);
    root.Find(u"b")->SetReal(1e3);
    ASSERT_EQ(root.Add(u"a", XP_INI_DATA), XP_OK);
    const uint8_t bytes[] = {0x00, 0xAB, 0x10};
    static_cast<XpIniMemChunk*>(root.Find(u"a"))->SetBytes(bytes);
    ASSERT_EQ(root.Add(u"c", XP_INI_DATE), XP_OK);
    static_cast<XpIniDate*>(root.Find(u"c"))->SetDate(XpDateTime(2006, 5, 1, 10, 20, 30));
    ASSERT_EQ(root.Add(u"d", XP_INI_INT, -42), XP_OK);
    ASSERT_EQ(root.Add(u"e", XP_INI_BOOL, 1), XP_OK);
    ASSERT_EQ(root.Add(u"f", XP_INI_REAL), XP_OK);
    root.Find(u"f")->SetReal(1.0 / 3.0);

    const std::string text = SaveText(root);
    // With a start position of 0, rfind can match only at the very beginning, so this says that
    // nothing precedes the XML declaration.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u) << text;
    // Reals are written without an exponent. 1000 gets fifteen decimals, but for 1/3 fifteen would
    // read back as a different double, so a sixteenth is written. Dates are written with colons
    // between year, month and day, although dashes are read too, and data as lower-case hex.
    for (const char* part : {"<plist version=\"1.0\">", "<key>b</key>", "<real>1000.000000000000000</real>",
                             "<data>00ab10</data>", "<date>2006:05:01T10:20:30Z</date>", "<integer>-42</integer>",
                             "<true />", "<real>0.3333333333333333</real>"})
        EXPECT_NE(text.find(part), std::string::npos) << part << " missing in\n" << text;
    // Entries in key order.
    EXPECT_LT(text.find("<key>a</key>"), text.find("<key>b</key>"));
    EXPECT_LT(text.find("<key>b</key>"), text.find("<key>c</key>"));
}

TEST(XpPlist, ValueTextsAreReadLeniently)
{
    XpIniDict root;
    ASSERT_EQ(root.LoadText(Doc("<dict>"
                                "<key>hex0G</key><data>0G</data>"
                                "<key>hex5</key><data>0aFf1</data>"
                                "<key>hex1</key><data>a</data>"
                                "<key>hexEmpty</key><data/>"
                                "<key>dash</key><date>2006-05-01T10:20:30Z</date>"
                                "<key>badDate</key><date>2006-13-01T10:20:30Z</date>"
                                "<key>emptyDate</key><date></date>"
                                "<key>exp</key><real>1e3</real>"
                                "<key>comma</key><real>1,5</real>"
                                "<key>junkReal</key><real>abc</real>"
                                "<key>emptyReal</key><real/>"
                                "<key>spacedReal</key><real> -0.25 </real>"
                                "<key>intJunk</key><integer>12abc</integer>"
                                "<key>intEmpty</key><integer></integer>"
                                "<key>intSpaced</key><integer>  -7</integer>"
                                "<key>intHuge</key><integer>99999999999999999999</integer>"
                                "<key>trueText</key><true>ignored</true>"
                                "</dict>")
                                .GetString()),
              XP_OK);

    // Hex data is read in pairs and is not refused for a bad character: "0G" still gives one byte.
    // In "0aFf1" the pairs 0a and Ff give two bytes and the single digit left over is dropped, so
    // a lone "a" gives no byte at all.
    EXPECT_EQ(Bytes(root, u"hex0G"), std::vector<uint8_t>{0x07});
    EXPECT_EQ(Bytes(root, u"hex5"), (std::vector<uint8_t>{0x0A, 0xFF}));
    EXPECT_TRUE(Bytes(root, u"hex1").empty());
    EXPECT_TRUE(Bytes(root, u"hexEmpty").empty());

    XpDateTime date;
    EXPECT_EQ(root.Find(u"dash")->GetDate(date), XP_OK);
    EXPECT_EQ(date, XpDateTime(2006, 5, 1, 10, 20, 30));
    EXPECT_TRUE(date.IsValid());
    // Month 13 still counts as a successful read. The same variable held a valid date just before,
    // so IsValid turning false shows that GetDate overwrote it.
    EXPECT_EQ(root.Find(u"badDate")->GetDate(date), XP_OK);
    EXPECT_FALSE(date.IsValid());
    EXPECT_EQ(root.Find(u"emptyDate")->GetDate(date), XP_OK);
    EXPECT_FALSE(date.IsValid());

    EXPECT_EQ(Real(root, u"exp"), 1000.0);
    EXPECT_EQ(Real(root, u"comma"), 1.0);  // the C locale's decimal point only
    EXPECT_EQ(Real(root, u"junkReal"), 0.0);
    EXPECT_EQ(Real(root, u"emptyReal"), 0.0);
    // Blanks around a number are tolerated. For integers, reading ends at the first character that
    // is no digit, so "12abc" gives 12, empty text gives 0, and a number too large for 64 bits is
    // held at INT64_MAX.
    EXPECT_EQ(Real(root, u"spacedReal"), -0.25);
    EXPECT_EQ(Int(root, u"intJunk"), 12);
    EXPECT_EQ(Int(root, u"intEmpty"), 0);
    EXPECT_EQ(Int(root, u"intSpaced"), -7);
    EXPECT_EQ(Int(root, u"intHuge"), INT64_MAX);
    bool flag = false;
    EXPECT_EQ(root.Find(u"trueText")->GetBool(flag), XP_OK);
    EXPECT_TRUE(flag);

    // "1e3" is written back in the fixed form of the files.
    EXPECT_NE(SaveText(root).find("<real>1000.000000000000000</real>"), std::string::npos);
}

TEST(XpPlist, AnEmptyKeyEndsTheDictionaryKeepingWhatWasRead)
{
    // Written: the empty key sorts first, so reading stops before anything.
    XpIniDict written;
    ASSERT_EQ(written.Add(u"", XP_INI_INT, 1), XP_OK);
    ASSERT_EQ(written.Add(u"b", XP_INI_INT, 2), XP_OK);
    const std::string text = SaveText(written);
    EXPECT_NE(text.find("<key />"), std::string::npos) << text;
    XpIniDict back;
    // Text that SaveText has written can thus fail to load: an empty key can be stored and saved,
    // but not read back.
    EXPECT_EQ(back.LoadText(XpString::FromUtf8(text).GetString()), XP_E_INI_NOT_PLIST);
    EXPECT_EQ(back.Count(), 0);

    // Entries before the bad one stay; after it nothing is read.
    XpIniDict root;
    EXPECT_EQ(root.LoadText(Doc("<dict><key>a</key><integer>1</integer>"
                                "<key></key><integer>2</integer>"
                                "<key>c</key><integer>3</integer></dict>")
                                .GetString()),
              XP_E_INI_NOT_PLIST);
    // An error result does not mean an empty dictionary. Callers that go on after
    // XP_E_INI_NOT_PLIST may see the entries that came before the fault.
    EXPECT_EQ(Int(root, u"a"), 1);
    EXPECT_EQ(root.Count(), 1);

    // Text where a key is due stops the same way; in a nested dictionary the
    // stop only ends that dictionary.
    EXPECT_EQ(root.LoadText(Doc("<dict><key>a</key><true/>stray<key>c</key><true/></dict>").GetString()),
              XP_E_INI_NOT_PLIST);
    EXPECT_EQ(root.Count(), 1);
    // In "d" the empty key stops the reading after x, so y is lost, yet the parent goes on with
    // "e" and the result is XP_OK. Only a stop at the root is reported.
    EXPECT_EQ(root.LoadText(Doc("<dict><key>d</key><dict><key>x</key><true/><key/><true/><key>y</key><true/></dict>"
                                "<key>e</key><integer>5</integer></dict>")
                                .GetString()),
              XP_OK);
    EXPECT_NE(root.Find(u"d/x"), nullptr);
    EXPECT_EQ(root.Find(u"d/y"), nullptr);
    EXPECT_EQ(Int(root, u"e"), 5);
}

TEST(XpPlist, RepeatedKeysKeepTheirFirstValue)
{
    XpIniDict root;
    // The first value wins even when the second is of another kind, as with "r", and a repeated
    // dictionary is dropped whole instead of being merged, so d/y does not exist. Six keys leave
    // three entries.
    ASSERT_EQ(root.LoadText(Doc("<dict><key>a</key><integer>1</integer><key>a</key><integer>2</integer>"
                                "<key>d</key><dict><key>x</key><true/></dict>"
                                "<key>d</key><dict><key>y</key><true/></dict>"
                                "<key>r</key><real>1.5</real><key>r</key><string>no</string></dict>")
                                .GetString()),
              XP_OK);
    EXPECT_EQ(Int(root, u"a"), 1);
    EXPECT_NE(root.Find(u"d/x"), nullptr);
    EXPECT_EQ(root.Find(u"d/y"), nullptr);
    EXPECT_EQ(Real(root, u"r"), 1.5);
    EXPECT_EQ(root.Count(), 3);
}

TEST(XpPlist, LayoutCommentsAndForeignRootChildrenAreSkipped)
{
    const char* text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Example//DTD PLIST 1.0//EN\" \"http://example.com/PropertyList-1.0.dtd\">\n"
        "<!-- settings -->\n"
        "<plist version=\"1.0\">\n"
        "  <array><string>not this</string></array>\n"
        "  <dict>\n"
        "    <!-- before a key -->\n"
        "    <key>list</key>\n"
        "    <!-- between a key and its value -->\n"
        "    <array>\n"
        "      <integer>1</integer>\n"
        "      <!-- inside an array -->\n"
        "      <key>skipped</key>\n"
        "      stray text\n"
        "      <unknown/>\n"
        "      <integer>2</integer>\n"
        "    </array>\n"
        "    <key>name</key>\t<string>value</string>\n"
        "    <key>empty</key>\n"
        "    <dict>\n"
        "    </dict>\n"
        "    <key>unknown</key><color>red</color>\n"
        "    <key>after</key><false/>\n"
        "  </dict>\n"
        "  <dict><key>second</key><true/></dict>\n"
        "</plist>\n";
    XpIniDict root;
    ASSERT_EQ(root.LoadText(XpString::FromUtf8(text).GetString()), XP_OK);
    // The key, the loose text and the unknown element inside the array take up no index, so the
    // second integer is entry 1. An array is more tolerant here than a dictionary, where text in
    // place of a key ends the reading.
    EXPECT_EQ(root.Find(u"list")->Count(), 2);
    EXPECT_EQ(Int(root, u"list/1"), 2);
    EXPECT_EQ(Text(root, u"name"), u"value");
    EXPECT_EQ(root.Find(u"empty")->Count(), 0);
    // A value element of unknown kind takes its key with it, but reading goes on, as the entry
    // "after" shows.
    EXPECT_EQ(root.Find(u"unknown"), nullptr);
    EXPECT_NE(root.Find(u"after"), nullptr);
    // Only the first dictionary below the plist element is read. The array in front of it is
    // passed over and the second dictionary is ignored.
    EXPECT_EQ(root.Find(u"second"), nullptr);
}

TEST(XpPlist, KeysWithSlashesLandBelowExistingNodes)
{
    XpIniDict root;
    // A key is used as a path: "a/b" lands inside the existing "a". For "zz/b" there is no "zz",
    // and none is made, so the entry is dropped without an error and the root ends up with just
    // "a" and "l".
    ASSERT_EQ(root.LoadText(Doc("<dict><key>a</key><dict/>"
                                "<key>a/b</key><integer>5</integer>"
                                "<key>a/c</key><array><true/></array>"
                                "<key>zz/b</key><integer>6</integer>"
                                "<key>l</key><array/><key>l/-1</key><real>2.5</real></dict>")
                                .GetString()),
              XP_OK);
    EXPECT_EQ(Int(root, u"a/b"), 5);
    EXPECT_EQ(root.Find(u"a/c")->Count(), 1);
    EXPECT_EQ(root.Find(u"zz"), nullptr);
    EXPECT_EQ(root.Count(), 2);
    // The real was appended, but its value cannot be found again under "-1".
    ASSERT_EQ(root.Find(u"l")->Count(), 1);
    EXPECT_EQ(Real(root, u"l/0"), 0.0);
}

TEST(XpPlist, DocumentsThatAreNotPropertyListsAreRefused)
{
    struct Case {
        const char* text;
        XpResult result;
    };
    // Two results are told apart. Text that is not one well-formed document gives
    // XP_E_INI_NOT_XML: nothing but blanks, unclosed elements, two roots or text before the root.
    // Well-formed XML gives XP_E_INI_NOT_PLIST when its root is not named exactly "plist", in
    // lower case, or holds no dictionary.
    const Case cases[] = {
        {"", XP_E_INI_NOT_XML},
        {"   ", XP_E_INI_NOT_XML},
        {"not xml at all", XP_E_INI_NOT_XML},
        {"<plist><dict></plist>", XP_E_INI_NOT_XML},
        {"<plist/><plist/>", XP_E_INI_NOT_XML},
        {"text<plist><dict/></plist>", XP_E_INI_NOT_XML},
        {"<dict><key>a</key><true/></dict>", XP_E_INI_NOT_PLIST},
        {"<PLIST><dict/></PLIST>", XP_E_INI_NOT_PLIST},
        {"<plist/>", XP_E_INI_NOT_PLIST},
        {"<plist><array/></plist>", XP_E_INI_NOT_PLIST},
        {"<plist>text</plist>", XP_E_INI_NOT_PLIST},
        {"<plist><dict/></plist>", XP_OK},
        {"<plist><dict><key>a</key></dict></plist>", XP_OK},  // a key without a value ends the dictionary
    };
    for (const Case& c : cases) {
        XpIniDict root;
        // The old entry has to be gone after every row, failures included, so a load clears the
        // dictionary even when the document is refused.
        ASSERT_EQ(root.Add(u"stale", XP_INI_INT), XP_OK);
        EXPECT_EQ(root.LoadText(XpString::FromUtf8(c.text).GetString()), c.result) << c.text;
        EXPECT_EQ(root.Find(u"stale"), nullptr) << "not cleared: " << c.text;
    }
    XpIniDict root;
    EXPECT_EQ(root.LoadText(static_cast<const char16_t*>(nullptr)), XP_E_INI_NOT_XML);
}

TEST(XpPlist, NestingIsLimited)
{
    // Builds a root dictionary with the given number of arrays nested under "x". The root counts
    // as a level too, so kMaxDepth - 1 arrays are the most that still load.
    auto nested = [](int depth) {
        std::string body = "<dict><key>x</key>";
        for (int i = 0; i < depth; ++i)
            body += "<array>";
        for (int i = 0; i < depth; ++i)
            body += "</array>";
        return Doc((body + "</dict>").c_str());
    };
    XpIniDict root;
    EXPECT_EQ(root.LoadText(nested(XpIniDict::kMaxDepth - 1).GetString()), XP_OK);
    XpString path = u"x";
    // "x" is already the outermost array and each "/0" goes one deeper. With a limit of 5 there
    // would be 4 arrays, and x/0/0/0, three steps, would name the innermost.
    for (int i = 0; i < XpIniDict::kMaxDepth - 2; ++i)
        path += u"/0";
    ASSERT_NE(root.Find(path), nullptr);
    EXPECT_EQ(root.Find(path)->GetType(), XP_INI_ARRAY);

    EXPECT_EQ(root.LoadText(nested(XpIniDict::kMaxDepth).GetString()), XP_E_INI_NOT_PLIST);
    // A document far beyond the limit has to end in the same error as one that is a single level
    // too deep, rather than exhaust the stack.
    EXPECT_EQ(root.LoadText(nested(100000).GetString()), XP_E_INI_NOT_PLIST);
}

TEST(XpPlist, RealsIgnoreTheThreadsRoundingModeAndLocale)
{
    // The process computes with rounding toward zero; the texts must still
    // be the exact nearest ones both ways.
    ASSERT_EQ(std::fegetround(), FE_TOWARDZERO);
    XpIniDict root;
    ASSERT_EQ(root.LoadText(Doc("<dict><key>a</key><real>0.1</real><key>b</key><real>2.675</real></dict>").GetString()),
              XP_OK);
    // The compiler rounds the literal to nearest. The double nearest to 0.1 lies slightly above
    // it, so a reader that rounded toward zero would return the neighbour below and fail here.
    EXPECT_EQ(Real(root, u"a"), 0.1);
    EXPECT_EQ(Real(root, u"b"), 2.675);
    const std::string text = SaveText(root);
    EXPECT_NE(text.find("<real>0.100000000000000</real>"), std::string::npos) << text;
    // The double for 2.675 is really 2.67499999999999982..., so cutting it off after fifteen
    // decimals would print 2.674999999999999. Only rounding to nearest gives the expected text.
    EXPECT_NE(text.find("<real>2.675000000000000</real>"), std::string::npos) << text;

    // A thread in a locale with a decimal comma writes and reads the same.
    const locale_t comma = CommaLocale();
    if (comma == locale_t{})
        GTEST_SKIP() << "no locale with a decimal comma can be had here";
    // uselocale changes the calling thread only and returns the locale it had, which is kept so it
    // can be put back.
    const locale_t previous = uselocale(comma);
    // Confirms that the comma is really in force; otherwise the checks below would pass without
    // proving anything.
    ASSERT_STREQ(localeconv()->decimal_point, ",");
    EXPECT_EQ(SaveText(root), text);
    XpIniDict again;
    EXPECT_EQ(again.LoadText(Doc("<dict><key>a</key><real>1.5</real></dict>").GetString()), XP_OK);
    EXPECT_EQ(Real(again, u"a"), 1.5);
    // The thread has to leave the locale before it is freed, because freeing one that is still in
    // use is undefined.
    uselocale(previous);
    freelocale(comma);
}

namespace {

// Gives each test a folder of its own to work in. Path names a file for the dictionary's calls,
// Native names the same file for system calls, and EntryNames shows what a save has left behind.
class XpPlistFileTest : public xpfixtures::XpTempDirTest {};

} // namespace

TEST_F(XpPlistFileTest, SaveAndLoadAFile)
{
    XpIniDict original;
    FillSample(original);
    ASSERT_EQ(original.Save(Path("config.xml").GetString()), XP_OK);
    EXPECT_EQ(EntryNames(), std::vector<std::string>{"config.xml"});  // no temporary file left
    EXPECT_EQ(Read("config.xml"), SaveText(original));

    XpIniDict copy;
    ASSERT_EQ(copy.Add(u"stale", XP_INI_INT), XP_OK);
    ASSERT_EQ(copy.Load(Path("config.xml").GetString()), XP_OK);
    EXPECT_EQ(copy.Find(u"stale"), nullptr);
    EXPECT_EQ(SaveText(copy), SaveText(original));
}

TEST_F(XpPlistFileTest, LoadReportsWhyAFileCannotBeRead)
{
    Write("notxml.xml", "this is not XML");
    Write("other.xml", "<?xml version=\"1.0\"?><settings><dict/></settings>");
    // The three bytes in front are the UTF-8 byte order mark. They have to be skipped, although
    // other text before the root makes a document fail as not XML.
    Write("bom.xml", "\xEF\xBB\xBF<plist><dict><key>k</key><string>\xC3\xBC</string></dict></plist>");
    fs::create_directory(m_dir / "folder");

    XpIniDict root;
    ASSERT_EQ(root.Add(u"stale", XP_INI_INT), XP_OK);
    EXPECT_EQ(root.Load(Path("missing.xml").GetString()), XP_E_FILE_NOT_FOUND);
    EXPECT_EQ(root.Count(), 0);  // cleared all the same
    EXPECT_EQ(root.Load(Path("notxml.xml").GetString()), XP_E_INI_NOT_XML);
    EXPECT_EQ(root.Load(Path("other.xml").GetString()), XP_E_INI_NOT_PLIST);
    // Only failure is required for a folder; the exact code is left open.
    EXPECT_NE(root.Load(Path("folder").GetString()), XP_OK);
    EXPECT_EQ(root.Load(nullptr), XP_E_FILE_NOT_FOUND);
    ASSERT_EQ(root.Load(Path("bom.xml").GetString()), XP_OK);
    EXPECT_EQ(Text(root, u"k"), u"\u00FC");
}

TEST_F(XpPlistFileTest, SaveReplacesTheFileAsAWhole)
{
    XpIniDict first, second;
    ASSERT_EQ(first.Add(u"v", XP_INI_INT, 1), XP_OK);
    ASSERT_EQ(second.Add(u"v", XP_INI_INT, 2), XP_OK);

    ASSERT_EQ(first.Save(Path("a.xml").GetString()), XP_OK);
    // A mode set by hand shows whether it is carried over: a save that puts a new file in place
    // would otherwise leave that file's default permissions.
    ASSERT_EQ(::chmod(Native("a.xml").c_str(), 0640), 0);
    ASSERT_EQ(second.Save(Path("a.xml").GetString()), XP_OK);
    struct stat status;
    ASSERT_EQ(::stat(Native("a.xml").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);  // the permissions stay
    XpIniDict back;
    ASSERT_EQ(back.Load(Path("a.xml").GetString()), XP_OK);
    EXPECT_EQ(Int(back, u"v"), 2);

    // A link stays a link; the file it points to is replaced.
    fs::create_symlink(Native("a.xml"), Native("link.xml"));
    // "first" holds 1 while a.xml holds 2 by now, so reading 1 from a.xml proves that the save
    // went through the link.
    ASSERT_EQ(first.Save(Path("link.xml").GetString()), XP_OK);
    EXPECT_TRUE(fs::is_symlink(Native("link.xml")));
    ASSERT_EQ(back.Load(Path("a.xml").GetString()), XP_OK);
    EXPECT_EQ(Int(back, u"v"), 1);
    EXPECT_EQ((std::vector<std::string>{"a.xml", "link.xml"}), EntryNames());
}

TEST_F(XpPlistFileTest, SaveLeavesProtectedTargetsAlone)
{
    XpIniDict root;
    ASSERT_EQ(root.Add(u"v", XP_INI_INT, 1), XP_OK);

    Write("readonly.xml", "old");
    ASSERT_EQ(::chmod(Native("readonly.xml").c_str(), 0444), 0);
    // The refusal has to come from the file's own mode, since the folder is writable and would
    // allow a replacement. This check runs before the superuser test below, so the same result is
    // expected for root.
    EXPECT_EQ(root.Save(Path("readonly.xml").GetString()), XP_E_FILE_ACCESS);
    EXPECT_EQ(Read("readonly.xml"), "old");

    EXPECT_EQ(root.Save(Path("missing/x.xml").GetString()), XP_E_FILE_CREATE_FAILED);
    EXPECT_EQ(root.Save(nullptr), XP_E_FILE_CREATE_FAILED);
    EXPECT_EQ((std::vector<std::string>{"readonly.xml"}), EntryNames());

    if (::geteuid() == 0)
        GTEST_SKIP() << "folder permissions do not bind the superuser";
    fs::create_directory(m_dir / "locked");
    // Mode 0555 lets the folder be listed but allows no new entries, so the save must fail with an
    // access error and leave nothing inside.
    ASSERT_EQ(::chmod(Native("locked").c_str(), 0555), 0);
    EXPECT_EQ(root.Save(Path("locked/x.xml").GetString()), XP_E_FILE_ACCESS);
    EXPECT_TRUE(fs::is_empty(m_dir / "locked"));
    EXPECT_EQ((std::vector<std::string>{"locked", "readonly.xml"}), EntryNames());
}

TEST(XpPlistClipboard, TheDocumentTravelsAsUtf16WithATerminator)
{
    XpMemoryClipboard clipboard;
    // The in-memory clipboard stands in for the one installed before, so the bytes can be
    // inspected. It is a local object, so the previous one has to be reinstalled before the test
    // returns, or a dangling pointer would remain.
    XpClipboard* previous = xpSetClipboard(&clipboard);
    const int32_t format = xpRegisterClipboardFormat("Vize Raw Format Development Parameters");
    EXPECT_EQ(xpRegisterClipboardFormat("Vize Raw Format Development Parameters"), format);
    EXPECT_GE(format, 0xC000);

    XpIniDict original;
    FillSample(original);
    ASSERT_EQ(original.SaveClipboard(format), XP_OK);

    std::vector<uint8_t> bytes;
    ASSERT_TRUE(clipboard.GetData("Vize Raw Format Development Parameters", bytes));
    XpString text;
    ASSERT_EQ(original.SaveText(text), XP_OK);
    // Two bytes for each UTF-16 unit plus two for the terminator: a text of 10 units takes 22
    // bytes. The memcmp below covers the terminator as well.
    ASSERT_EQ(bytes.size(), (static_cast<std::size_t>(text.GetLength()) + 1) * 2);
    EXPECT_EQ(std::memcmp(bytes.data(), text.GetString(), bytes.size()), 0);

    XpIniDict pasted;
    ASSERT_EQ(pasted.LoadClipboard(format), XP_OK);
    EXPECT_EQ(SaveText(pasted), SaveText(original));

    // Nothing of the format, or a number nobody registered: 0x8000, and
    // the dictionary keeps what it held.
    const int32_t other = xpRegisterClipboardFormat("Some other format");
    // Unlike a failed load from text or a file, a clipboard without the wanted format leaves the
    // dictionary uncleared, so a paste that finds nothing loses no data.
    EXPECT_EQ(pasted.LoadClipboard(other), XP_E_FAIL);
    EXPECT_EQ(pasted.LoadClipboard(0x7FFF0000), XP_E_FAIL);
    EXPECT_EQ(pasted.SaveClipboard(0x7FFF0000), XP_E_FAIL);
    EXPECT_EQ(SaveText(pasted), SaveText(original));

    // Data without a terminator and with an odd byte is read up to its end.
    const std::u16string doc = u"<plist><dict><key>k</key><integer>3</integer></dict></plist>";
    std::vector<uint8_t> raw(reinterpret_cast<const uint8_t*>(doc.data()),
                             reinterpret_cast<const uint8_t*>(doc.data() + doc.size()));
    // Makes the length odd. The extra byte is only half a unit and must not be read as part of the
    // document, nor may the reader run on in search of a terminator.
    raw.push_back(0x41);
    ASSERT_TRUE(clipboard.SetData("Some other format", raw.data(), raw.size()));
    ASSERT_EQ(pasted.LoadClipboard(other), XP_OK);
    EXPECT_EQ(Int(pasted, u"k"), 3);
    EXPECT_EQ(pasted.Count(), 1);

    xpSetClipboard(previous);
}

} // namespace xp_plist_test
