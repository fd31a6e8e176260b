#include <gtest/gtest.h>

#include <string>

#include "fixtures/XpTempDir.h"
#include "tessaro_browser/BbUrl.h"

namespace bb_url_test {

using namespace tessaro_browser;

namespace {

// Gives EXPECT_EQ an XpString to compare with, instead of a bare char16_t literal.
XpString W(const char16_t* text)
{
    return XpString(text);
}

} // namespace

TEST(BbUrlTest, PathsAndIdentitiesConvertBothWays)
{
    xpfixtures::XpTempDir temp;
    // Writing the file also brings folder "a" into being, so the table can hold one real folder
    // and one real file.
    temp.Write("a/b.jpg", "x");
    const XpString folder = temp.Path("a");
    struct Case {
        XpString path;
        bool asFolder;
        XpString identity;
    };
    // The slash is expected when asFolder is set, when the path already ends in one, or when the
    // path is an existing folder: the temporary "a" gains it although asFolder is false. Relative
    // and empty paths give an empty identity.
    const Case cases[] = {
        {u"/home/u/a", false, u"file:///home/u/a"},
        {u"/home/u/a", true, u"file:///home/u/a/"},
        {u"/home/u/a/", true, u"file:///home/u/a/"},
        {u"/", false, u"file:///"},
        {folder, false, u"file://" + folder + u"/"},
        {temp.Path("a/b.jpg"), false, u"file://" + temp.Path("a/b.jpg")},
        {u"home/u/a", false, u""},
        {u"", true, u""},
        // A backslash is a character of the name, and a byte that is not
        // UTF-8 travels as its lone surrogate.
        {u"/home/u/a\\b.jpg", false, u"file:///home/u/a\\b.jpg"},
        {XpString(u"/home/u/x") + XpString(u"\xDCE9.jpg"), false, XpString(u"file:///home/u/x") + u"\xDCE9.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.ToUtf8());
        EXPECT_EQ(bbPathToUrl(c.path, c.asFolder), c.identity);
    }

    struct Back {
        XpString identity;
        XpString path;
    };
    // The way back drops the folder slash, except for "/" itself, so a round trip does not
    // preserve whether the path was marked as a folder.
    const Back backs[] = {
        {u"file:///home/u/a/", u"/home/u/a"},
        {u"file:///home/u/a", u"/home/u/a"},
        {u"file:///", u"/"},
        {u"/home/u/a", u""},
        {u"http:///home", u""},
        {u"file://", u""},
        {u"xfile:///home/", u""},
        {u"file:///home/u/a\\b.jpg", u"/home/u/a\\b.jpg"},
        {XpString(u"file:///x\xDC80/"), XpString(u"/x\xDC80")},
    };
    for (const Back& c : backs) {
        SCOPED_TRACE(c.identity.ToUtf8());
        EXPECT_EQ(bbUrlToPath(c.identity), c.path);
    }
}

TEST(BbUrlTest, PathsAreCleanedBeforeTheyBecomeIdentities)
{
    struct Case {
        XpString path;
        XpString base;
        XpString cleaned;
    };
    // A trailing slash survives cleaning, ".." at the root stays at the root, and base matters
    // only for relative paths: "b/../c" from "/home/u" becomes "/home/u/c".
    const Case cases[] = {
        {u"/a//b", u"", u"/a/b"},
        {u"/a/./b/", u"", u"/a/b/"},
        {u"/a/b/../c", u"", u"/a/c"},
        {u"/../..", u"", u"/"},
        {u"//", u"", u"/"},
        {u"b/../c", u"/home/u", u"/home/u/c"},
        {u"./", u"/home/u", u"/home/u/"},
        {u"..", u"/home/u", u"/home"},
        {u"b", u"", u"b"},   // no folder to take it from: left as it is
        {u"", u"/home", u""},
        {u"/a/..b/.c", u"", u"/a/..b/.c"},   // names that only start with dots
    };
    for (const Case& c : cases)
        EXPECT_EQ(bbCleanPath(c.path, c.base), c.cleaned) << c.path.ToUtf8() << " from " << c.base.ToUtf8();
    EXPECT_EQ(bbPathToUrl(u"/home//u/./x/../a.jpg", false), XpString(u"file:///home/u/a.jpg"));
    EXPECT_EQ(bbPathToUrl(u"/home/u/../", false), XpString(u"file:///home/"));
}

TEST(BbUrlTest, LevelsNamesAndSchemes)
{
    std::vector<XpString> chain;
    for (XpString url = W(u"file:///home/u/"); !url.IsEmpty(); url = bbParentUrl(url))
        chain.push_back(url);
    const std::vector<XpString> expected = {u"file:///home/u/", u"file:///home/", u"file:///", u"file://"};
    EXPECT_EQ(chain, expected);
    EXPECT_EQ(bbParentUrl(u"file:///home/u/x.jpg"), W(u"file:///home/u/"));
    EXPECT_EQ(bbParentUrl(u"FILE://"), W(u""));

    EXPECT_EQ(bbUrlName(u"file:///home/u/x.jpg"), W(u"x.jpg"));
    EXPECT_EQ(bbUrlName(u"file:///home/u/"), W(u"u/"));
    EXPECT_EQ(bbUrlName(u"file:///"), W(u"/"));
    EXPECT_EQ(bbUrlName(u"file://"), W(u"file://"));
    EXPECT_EQ(bbUrlName(u""), W(u""));

    EXPECT_EQ(bbUrlScheme(u"/a"), W(u""));
    EXPECT_EQ(bbUrlScheme(u"file:///a"), W(u"file"));
    EXPECT_TRUE(bbIsRootUrl(u"FILE://"));
    // The root is the bare scheme, one level above the file system's "/".
    EXPECT_FALSE(bbIsRootUrl(u"file:///"));
    EXPECT_TRUE(bbUrlEndsWithSlash(u"file:///a/"));
    EXPECT_FALSE(bbUrlEndsWithSlash(u""));
    EXPECT_EQ(bbAppendUrlSlash(u"file:///a"), W(u"file:///a/"));
}

TEST(BbUrlTest, TheNameOfADeepLevelComesFromTheWholeIdentity)
{
    // A Linux path may be much longer than the buffers of other systems.
    XpString identity = u"file://";
    for (int i = 0; i < 290; ++i)
        identity += u"/level_";
    identity += u"/deep-name.jpg";
    // 7 characters of scheme, 290 times 7 and a final 14 make 2051.
    ASSERT_GT(identity.GetLength(), 2000);
    EXPECT_EQ(bbUrlName(identity), W(u"deep-name.jpg"));
    // Cutting the 13 characters of "deep-name.jpg" leaves the slash before it, so the rest is a
    // folder identity.
    XpString folder = identity.Left(identity.GetLength() - 13);
    EXPECT_EQ(bbUrlName(folder), W(u"level_/"));

    std::u16string longName(1990, u'n');
    const XpString single = XpString(u"file:///") + XpString(longName.c_str());
    ASSERT_EQ(single.GetLength(), 1998);
    EXPECT_EQ(bbUrlName(single), XpString(longName.c_str()));
}

} // namespace bb_url_test
