#include <gtest/gtest.h>

#include <string>

#include "platform/XpUtf.h"

TEST(XpUtf, RoundTripsWellFormedText)
{
    // ASCII, two-, three- and four-byte forms (U+1F600 as a surrogate pair).
    const std::u16string wide = u"abc \u00e9\u00df \u20ac\u4e2d \U0001F600 end";
    const std::string narrow = "abc \xC3\xA9\xC3\x9F \xE2\x82\xAC\xE4\xB8\xAD \xF0\x9F\x98\x80 end";

    EXPECT_EQ(xpUtf16ToUtf8(wide), narrow);
    EXPECT_EQ(xpUtf8Length(wide), narrow.size());
    EXPECT_EQ(xpUtf8ToUtf16(narrow), wide);
    EXPECT_EQ(xpUtf16Length(narrow), wide.size());
    EXPECT_EQ(xpUtf16ToUtf8(std::u16string_view()), "");
    EXPECT_EQ(xpUtf8ToUtf16(std::string_view()), u"");
}

TEST(XpUtf, UnpairedSurrogatesBecomeReplacementCharacters)
{
    const std::string fffd = "\xEF\xBF\xBD";
    const struct {
        std::u16string in;
        std::string out;
    } cases[] = {
        {std::u16string{u'a', char16_t(0xD800)}, "a" + fffd},           // high at the end
        {std::u16string{char16_t(0xDC00), u'b'}, fffd + "b"},           // lone low
        {std::u16string{char16_t(0xD800), char16_t(0xD800), char16_t(0xDC00)},
         fffd + "\xF0\x90\x80\x80"},                                     // high, then a pair
        {std::u16string{char16_t(0xD83D), u'x'}, fffd + "x"},           // high before a BMP char
    };
    for (const auto& c : cases) {
        EXPECT_EQ(xpUtf16ToUtf8(c.in), c.out);
        EXPECT_EQ(xpUtf8Length(c.in), c.out.size());
    }
}

TEST(XpUtf, IllFormedUtf8BecomesReplacementCharacters)
{
    const std::u16string r(1, XP_REPLACEMENT_CHAR);
    const struct {
        std::string in;
        std::u16string out;
    } cases[] = {
        {"a\x80z", u"a" + r + u"z"},                       // stray continuation byte
        {"\xC0\xAF", r + r},                               // overlong lead byte
        {"\xE0\x80\xAF", r + r + r},                       // overlong three-byte form
        {"\xED\xA0\x80", r + r + r},                       // encoded surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},               // above U+10FFFF
        {"\xE2\x82", r},                                   // truncated at the end
        {"\xE2\x82z", r + u"z"},                           // truncated, next char kept
        {"\xF0\x9F\x98", r},                               // truncated four-byte form
        {"\xFF\xFEok", r + r + u"ok"},                     // bytes that never start a character
    };
    for (const auto& c : cases) {
        EXPECT_EQ(xpUtf8ToUtf16(c.in), c.out) << "input of " << c.in.size() << " bytes";
        EXPECT_EQ(xpUtf16Length(c.in), c.out.size());
    }
}

TEST(XpUtf, EncodesSingleCodePoints)
{
    char out[4];
    EXPECT_EQ(xpEncodeUtf8(U'A', out), 1u);
    EXPECT_EQ(xpEncodeUtf8(U'\u20ac', out), 3u);
    EXPECT_EQ(std::string(out, 3), "\xE2\x82\xAC");
    EXPECT_EQ(xpEncodeUtf8(0xD800, out), 3u);  // surrogate
    EXPECT_EQ(std::string(out, 3), "\xEF\xBF\xBD");
    EXPECT_EQ(xpEncodeUtf8(0x110000, out), 3u);
}
