#include "base/XpPipeMessage.h"

#include <cstdint>
#include <string>

namespace {

bool IsReserved(char16_t c)
{
    static constexpr char16_t kReserved[] = u" <>#%\"{}|\\^[]`;/?:@&=+$,";
    for (char16_t r : kReserved)
        if (r != 0 && r == c)
            return true;
    return false;
}

int HexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

std::u16string Units(const XpString& text) { return std::u16string(text.GetString(), size_t(text.GetLength())); }

XpString FromUnits(const std::u16string& units) { return XpString(units.data(), int32_t(units.size())); }

// A decimal number with an optional sign; 0 when the text is none.
int32_t DecimalOf(const XpString& text)
{
    const std::u16string s = Units(text);
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+'))
        negative = s[i++] == u'-';
    if (i == s.size())
        return 0;
    int64_t value = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < u'0' || s[i] > u'9')
            return 0;
        value = value * 10 + (s[i] - u'0');
        if (value > INT32_MAX)
            return 0;
    }
    return int32_t(negative ? -value : value);
}

} // namespace

XpString percentEncode(const XpString& text)
{
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    std::u16string out;
    for (char16_t c : Units(text)) {
        if (IsReserved(c)) {
            out += u'%';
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
        if (s[i] == u'%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
            out += char16_t(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
            i += 2;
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
    const size_t query = s.find(u'?');
    if (query == std::u16string::npos)
        return XpString();
    const std::u16string name = Units(key) + u"=";
    for (size_t at = query; at < s.size();) {
        const size_t start = at + 1;
        if (s.compare(start, name.size(), name) == 0) {
            const size_t end = s.find(u'&', start);
            return FromUnits(s.substr(start + name.size(), end == std::u16string::npos ? std::u16string::npos
                                                                                       : end - start - name.size()));
        }
        at = s.find(u'&', start);
        if (at == std::u16string::npos)
            break;
    }
    return XpString();
}

XpString encodePipeMessage(const PipeMessage& message)
{
    const std::u16string command = Units(XpString::FromUtf8(std::to_string(message.command)));
    const std::u16string version = Units(XpString::FromUtf8(std::to_string(message.version)));
    return FromUnits(Units(percentEncode(message.path)) + u"?" + Units(percentEncode(u"Command")) + u"=" +
                     Units(percentEncode(FromUnits(command))) + u"&" + Units(percentEncode(u"Version")) + u"=" +
                     Units(percentEncode(FromUnits(version))));
}

PipeMessage decodePipeMessage(const XpString& text)
{
    PipeMessage message;
    message.path = percentDecode(queryStripParams(text));
    message.command = DecimalOf(percentDecode(queryGetParam(text, u"Command")));
    message.version = DecimalOf(percentDecode(queryGetParam(text, u"Version")));
    return message;
}
