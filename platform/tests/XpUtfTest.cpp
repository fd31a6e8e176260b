#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/XpUtf.h"

namespace xp_utf_test {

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

TEST(XpUtf, UnpairedSurrogatesOtherThanEscapesBecomeReplacementCharacters)
{
    const std::string fffd = "\xEF\xBF\xBD";
    const struct {
        std::u16string in;
        std::string out;
    } cases[] = {
        {std::u16string{u'a', char16_t(0xD800)}, "a" + fffd},           // high at the end
        {std::u16string{char16_t(0xDC00), u'b'}, fffd + "b"},           // lone low below the escapes
        {std::u16string{char16_t(0xDD00), u'b'}, fffd + "b"},           // lone low above the escapes
        {std::u16string{char16_t(0xD800), char16_t(0xD800), char16_t(0xDC00)},
         fffd + "\xF0\x90\x80\x80"},                                     // high, then a pair
        {std::u16string{char16_t(0xD83D), u'x'}, fffd + "x"},           // high before a BMP char
    };
    for (const auto& c : cases) {
        EXPECT_EQ(xpUtf16ToUtf8(c.in), c.out);
        EXPECT_EQ(xpUtf8Length(c.in), c.out.size());
    }
}

// Names from old cameras and other systems: every byte sequence comes back
// as it was, each byte that is not part of well-formed UTF-8 held as its
// escape unit U+DC80 + (byte - 0x80).
TEST(XpUtf, BytesThatAreNotUtf8RoundTripThroughEscapeUnits)
{
    const auto e = [](unsigned byte) { return std::u16string(1, char16_t(0xDC00 + byte)); };
    // Appended piece by piece: GCC 12 at -O2 takes chains of operator+ on
    // such short strings for overlapping copies (-Wrestrict).
    const auto cat = [](std::initializer_list<std::u16string_view> parts) {
        std::u16string joined;
        for (const std::u16string_view part : parts)
            joined.append(part);
        return joined;
    };
    const struct {
        std::string in;
        std::u16string out;
    } cases[] = {
        {"Caf\xE9.jpg", cat({u"Caf", e(0xE9), u".jpg"})},                // Latin-1
        {"a\x80z", cat({u"a", e(0x80), u"z"})},                          // stray continuation byte
        {"\xC0\xAF", cat({e(0xC0), e(0xAF)})},                           // overlong lead byte
        {"\xE0\x80\xAF", cat({e(0xE0), e(0x80), e(0xAF)})},              // overlong three-byte form
        {"\xED\xA0\x80", cat({e(0xED), e(0xA0), e(0x80)})},              // encoded surrogate
        {"\xF4\x90\x80\x80", cat({e(0xF4), e(0x90), e(0x80), e(0x80)})}, // above U+10FFFF
        {"\xE2\x82", cat({e(0xE2), e(0x82)})},                           // truncated at the end
        {"\xE2\x82z", cat({e(0xE2), e(0x82), u"z"})},                    // truncated, next char kept
        {"\xF0\x9F\x98", cat({e(0xF0), e(0x9F), e(0x98)})},              // truncated four-byte form
        {"\xFF\xFEok", cat({e(0xFF), e(0xFE), u"ok"})},                  // bytes that never start a character
        {"\xE9\xC3\xA9", cat({e(0xE9), u"\u00e9"})},                     // a bad byte before a good character
    };
    for (const auto& c : cases) {
        EXPECT_EQ(xpUtf8ToUtf16(c.in), c.out) << "input of " << c.in.size() << " bytes";
        EXPECT_EQ(xpUtf16Length(c.in), c.out.size());
        EXPECT_EQ(xpUtf16ToUtf8(c.out), c.in);
        EXPECT_EQ(xpUtf8Length(c.out), c.in.size());
    }

    // Every single byte and every pair of bytes comes back unchanged.
    for (unsigned a = 0; a < 256; ++a) {
        for (unsigned b = 0; b < 256; ++b) {
            const std::string bytes = {char(a), char(b)};
            ASSERT_EQ(xpUtf16ToUtf8(xpUtf8ToUtf16(bytes)), bytes) << a << " " << b;
        }
    }
}

TEST(XpUtf, DisplayTextShowsEscapedBytesAsCharacters)
{
    EXPECT_EQ(xpDisplayText(xpUtf8ToUtf16("Caf\xE9 \x80 \xFF\xFE.jpg")), u"Caf\u00e9 \u20ac \u00ff\u00fe.jpg");
    // Bytes Windows-1252 leaves undefined, and other lone surrogates.
    EXPECT_EQ(xpDisplayText(xpUtf8ToUtf16("\x81\x8D")), u"\uFFFD\uFFFD");
    EXPECT_EQ(xpDisplayText(std::u16string{u'a', char16_t(0xD800), u'b'}), u"a\uFFFDb");
    // Well-formed text is shown as it is, pairs included.
    const std::u16string good = u"\u00e9t\u00e9 \U0001F600 \u4e2d";
    EXPECT_EQ(xpDisplayText(good), good);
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

} // namespace xp_utf_test
