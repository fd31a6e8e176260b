/*
 * Turns a path, a command and a version into one line of URL-like text and back. Encoding escapes
 * the path first and then appends the two numbers as query parameters, so the first '?' in the
 * text is the separator. Decoding cuts the text at that separator before it unescapes each piece,
 * and reads the numbers leniently: a missing or non-numeric one becomes 0.
 */
#include "base/XpPipeMessage.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

bool IsReserved(char16_t c)
{
    static constexpr char16_t kReserved[] = u" <>#%\"{}|\\^[]`;/?:@&=+$,";
    // The loop also visits the literal's terminating zero, which must not make a NUL character
    // count as reserved.
    for (char16_t r : kReserved)
        if (r != 0 && r == c)
            return true;
    return false;
}

// A character that is no hexadecimal digit counts as 0.
int HexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return 0;
}

std::u16string Units(const XpString& text) { return std::u16string(text.GetString(), size_t(text.GetLength())); }

XpString FromUnits(const std::u16string& units) { return XpString(units.data(), int32_t(units.size())); }

constexpr size_t npos = std::u16string::npos;

// The position of the parameter key in the query part: an occurrence after
// '?' or '&' and followed by '='; npos when there is none.
size_t FindParam(const std::u16string& s, const std::u16string& key)
{
    const size_t query = s.find(u'?');
    if (query == npos || key.empty())
        return npos;
    // Rejected hits are skipped one unit at a time: looking for "Command" in
    // "p?xCommand=1&Command=2" passes over the first, which follows 'x'.
    for (size_t b = s.find(key, query); b != npos; b = s.find(key, b + 1)) {
        const size_t after = b + key.size();
        if (b != 0 && (s[b - 1] == u'&' || s[b - 1] == u'?') && after < s.size() && s[after] == u'=')
            return b;
    }
    return npos;
}

XpString Decimal(int32_t value) { return XpString::FromUtf8(std::to_string(value)); }

} // namespace

XpString percentEncode(const XpString& text)
{
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    std::u16string out;
    for (char16_t c : Units(text)) {
        if (IsReserved(c)) {
            out += u'%';
            // Two digits suffice because the reserved characters are all ASCII; '?' (0x3F) becomes
            // "%3F". As '%' is itself reserved, a literal one becomes "%25" and survives decoding.
            out += kHex[(c >> 4) & 0xF];
            out += kHex[c & 0xF];
        } else {
            out += c;
        }
    }
    return FromUnits(out);
}

XpString percentDecode(const XpString& text)
{
    const std::u16string s = Units(text);
    std::u16string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // A '%' with fewer than two characters after it is copied literally.
        if (s[i] == u'%' && i + 2 < s.size()) {
            const char16_t c = char16_t(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
            i += 2;
            // "%00" yields nothing, and so does a pair without hexadecimal digits such as "%zz".
            if (c != 0)
                out += c;
        } else {
            out += s[i];
        }
    }
    return FromUnits(out);
}

XpString queryStripParams(const XpString& text)
{
    const std::u16string s = Units(text);
    return FromUnits(s.substr(0, s.find(u'?')));
}

XpString queryGetParam(const XpString& text, const XpString& key)
{
    const std::u16string s = Units(text);
    const size_t b = FindParam(s, Units(key));
    if (b == npos)
        return XpString();
    const size_t d = s.find(u'=', b);
    const size_t e = std::min(s.find(u'&', d + 1), s.size());
    return d + 1 < e ? FromUnits(s.substr(d + 1, e - d - 1)) : XpString();
}

// Key and value are inserted as given, so callers must escape them first. Setting Command to 7 in
// "p?Command=1&Version=2" keeps "p?", writes "Command=7" and reattaches "Version=2".
XpString querySetParam(const XpString& text, const XpString& key, const XpString& value)
{
    const std::u16string s = Units(text);
    const std::u16string param = Units(key) + u"=" + Units(value);
    if (s.find(u'?') == npos)
        return FromUnits(s + u"?" + param);
    const size_t b = FindParam(s, Units(key));
    if (b == npos)
        return FromUnits(s + u"&" + param);
    const size_t a = s.find(u'&', b);
    if (a == npos)
        return FromUnits(s.substr(0, b) + param);
    return FromUnits(s.substr(0, b) + param + u"&" + s.substr(a + 1));
}

XpString encodePipeMessage(const PipeMessage& message)
{
    XpString text = percentEncode(message.path);
    text = querySetParam(text, percentEncode(u"Command"), percentEncode(Decimal(message.command)));
    return querySetParam(text, percentEncode(u"Version"), percentEncode(Decimal(message.version)));
}

PipeMessage decodePipeMessage(const XpString& text)
{
    PipeMessage message;
    // Split before unescaping, or a '?' belonging to the path would end it early.
    message.path = percentDecode(queryStripParams(text));
    message.command = xpLeadingNumber(percentDecode(queryGetParam(text, percentEncode(u"Command"))));
    message.version = xpLeadingNumber(percentDecode(queryGetParam(text, percentEncode(u"Version"))));
    return message;
}

int32_t xpLeadingNumber(const XpString& text)
{
    const char16_t* s = text.GetString();
    const int32_t n = text.GetLength();
    int32_t i = 0;
    while (i < n && (s[i] == u' ' || (s[i] >= u'\t' && s[i] <= u'\r')))
        ++i;
    bool negative = false;
    if (i < n && (s[i] == u'-' || s[i] == u'+'))
        negative = s[i++] == u'-';
    int64_t value = 0;
    // Capping at 2147483648 on every digit prevents overflow, yet leaves room for the magnitude of
    // INT32_MIN; a positive result is cut to INT32_MAX below.
    for (; i < n && s[i] >= u'0' && s[i] <= u'9'; ++i)
        value = std::min<int64_t>(value * 10 + (s[i] - u'0'), int64_t(INT32_MAX) + 1);
    if (negative)
        return int32_t(-value);
    return int32_t(std::min<int64_t>(value, INT32_MAX));
}
