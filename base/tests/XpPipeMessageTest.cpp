/*
 * Checks the text form of a pipe message: a percent-encoded path, then '?' and the parameters
 * Command and Version joined by '&'. The tests go from the codec and the parameter helpers up to
 * encodePipeMessage and decodePipeMessage, which turn a PipeMessage into that text and back. They
 * share no state.
 */
#include "base/XpPipeMessage.h"

#include <gtest/gtest.h>

#include <climits>

namespace xp_pipe_message_test {

TEST(XpPipeMessageTest, PercentCodecAndQuery)
{
    EXPECT_EQ(percentEncode(u"a b#c%d&e?f/g:h\u00e9"), XpString(u"a%20b%23c%25d%26e%3Ff%2Fg%3Ah\u00e9"));
    EXPECT_EQ(queryStripParams(u"p?x=1"), XpString(u"p"));
    EXPECT_EQ(queryStripParams(u"p"), XpString(u"p"));
    EXPECT_EQ(queryGetParam(u"p?Command=2&Version=-1", u"Version"), XpString(u"-1"));
    // A key matches as a whole name only: "Ver" is a prefix of "Version" and finds nothing. An
    // absent key and an empty value both compare equal to an empty string, so the result does not
    // tell them apart.
    EXPECT_EQ(queryGetParam(u"p?Command=2&Version=-1", u"Ver"), XpString());
    EXPECT_EQ(queryGetParam(u"pVersion=3", u"Version"), XpString()) << "only after '?' or '&'";
    EXPECT_EQ(queryGetParam(u"p?x=Version=3", u"Version"), XpString()) << "inside another value";
    EXPECT_EQ(queryGetParam(u"p?Version&Version=4", u"Version"), XpString(u"4")) << "a key without '='";
    EXPECT_EQ(queryGetParam(u"p?Version=&x=1", u"Version"), XpString());
}

TEST(XpPipeMessageTest, DecodingFollowsTheWireRules)
{
    struct Case {
        const char16_t* text;
        const char16_t* decoded;
    };
    // The two characters after '%' make one value, high digit first: %4G is 4 * 16 + 0 = 0x40,
    // which is '@', and %ZZ is 0 and is dropped.
    const Case cases[] = {
        {u"a%20b%2fc", u"a b/c"},
        {u"%4G", u"@"},                     // a character that is no digit counts as 0
        {u"a%ZZb", u"ab"},                  // ... and a decoded NUL adds nothing
        {u"a.qm2%00.txt", u"a.qm2.txt"},    // never a NUL inside a path
        {u"x%4", u"x%4"},                   // '%' among the last two characters stays
        {u"x%", u"x%"},
        {u"%41%42", u"AB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(percentDecode(c.text), XpString(c.decoded)) << XpString(c.text).ToUtf8();
}

TEST(XpPipeMessageTest, MessagesAndNumbers)
{
    const PipeMessage m{u"/photos/a&b=c?.qm2", 2, -1};
    // The '&', '=' and '?' of the path are escaped, so the one bare '?' left in the text marks
    // where the parameters begin.
    EXPECT_EQ(encodePipeMessage(m), XpString(u"%2Fphotos%2Fa%26b%3Dc%3F.qm2?Command=2&Version=-1"));

    const PipeMessage bare = decodePipeMessage(u"%2Fx.qm2");
    EXPECT_EQ(bare.path, XpString(u"/x.qm2"));
    EXPECT_EQ(bare.command, 0);
    EXPECT_EQ(bare.version, 0);

    struct Case {
        const char16_t* text;
        int32_t command;
        int32_t version;
    };
    // Numbers past the int32_t range are held at its nearer end instead of wrapping, and the first
    // character that is no digit ends the number.
    const Case cases[] = {
        {u"p?Command=12x&Version=3", 12, 3},     // read as atoi reads it
        {u"p?Command=&Version=", 0, 0},          // empty
        {u"p?Version=abc", 0, 0},                // missing, no digits
        {u"p?Command=%2D5&Version=%201", -5, 1}, // decoded before it is read
        {u"p?Command= 7&Version=+2", 7, 2},
        {u"p?Command=99999999999&Version=-99999999999", INT32_MAX, INT32_MIN},
    };
    for (const Case& c : cases) {
        const PipeMessage decoded = decodePipeMessage(c.text);
        EXPECT_EQ(decoded.path, XpString(u"p")) << XpString(c.text).ToUtf8();
        EXPECT_EQ(decoded.command, c.command) << XpString(c.text).ToUtf8();
        EXPECT_EQ(decoded.version, c.version) << XpString(c.text).ToUtf8();
    }
    EXPECT_EQ(xpLeadingNumber(u"\t\n 42 7"), 42);
    EXPECT_EQ(xpLeadingNumber(u"-"), 0);
}

TEST(XpPipeMessageTest, SettingAParameter)
{
    struct Case {
        const char16_t* text;
        const char16_t* key;
        const char16_t* result;
    };
    // A new parameter is joined with '?' when the text has none and with '&' otherwise. Only a key
    // that follows one of these and is itself followed by '=' counts as present.
    const Case cases[] = {
        {u"p", u"Command", u"p?Command=1"},                                  // no query part yet
        {u"p?Command=2&Version=-1", u"Command", u"p?Command=1&Version=-1"},  // replaced, the rest kept
        {u"p?Version=-1&Command=2", u"Command", u"p?Version=-1&Command=1"},  // the last one replaced
        {u"p?Version=-1", u"Command", u"p?Version=-1&Command=1"},            // appended
        {u"p?x=Command=5", u"Command", u"p?x=Command=5&Command=1"},          // inside a value: not the key
        {u"p?Commander=5", u"Command", u"p?Commander=5&Command=1"},          // not followed by '='
        {u"p?Command", u"Command", u"p?Command&Command=1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(querySetParam(c.text, c.key, u"1"), XpString(c.result)) << XpString(c.text).ToUtf8();
}

} // namespace xp_pipe_message_test
