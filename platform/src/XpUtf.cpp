#include "platform/XpUtf.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;
// What NextUtf8 answers for a byte that is not part of well-formed UTF-8,
// and NextUtf16 for a lone escape unit: the byte itself, marked.
constexpr char32_t kEscapedByte = 0x80000000;

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Next code point of UTF-16 text at `i` (advancing `i`). A lone escape unit
// answers its byte (marked with kEscapedByte); any other unpaired surrogate
// answers U+FFFD.
char32_t NextUtf16(std::u16string_view text, std::size_t& i)
{
    const char16_t c = text[i++];
    if (c < 0xD800 || c > 0xDFFF)
        return c;
    if (IsHighSurrogate(c) && i < text.size() && IsLowSurrogate(text[i])) {
        const char16_t low = text[i++];
        return 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(low) - 0xDC00);
    }
    if (xpIsEscapedByte(c))
        return kEscapedByte | (c & 0xFF);
    return kReplacement;
}

// Next code point of UTF-8 text at `i` (advancing `i`). The first byte of an
// ill-formed sequence answers itself, marked with kEscapedByte, and only
// that byte is consumed: the bytes after it are looked at afresh.
char32_t NextUtf8(std::string_view text, std::size_t& i)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    const std::size_t start = i;
    const unsigned lead = s[i++];
    if (lead < 0x80)
        return lead;

    int trail;
    char32_t cp;
    unsigned low = 0x80, high = 0xBF;  // allowed range of the first trail byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        trail = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trail = 2;
        cp = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;  // no overlong forms
        else if (lead == 0xED)
            high = 0x9F;  // no encoded surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trail = 3;
        cp = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;  // nothing above U+10FFFF
    } else {
        return kEscapedByte | lead;
    }

    for (int k = 0; k < trail; ++k) {
        if (i >= n || s[i] < low || s[i] > high) {
            i = start + 1;
            return kEscapedByte | lead;
        }
        cp = (cp << 6) | (s[i++] & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return cp;
}

std::size_t Utf8Size(char32_t cp)
{
    if (cp & kEscapedByte)
        return 1;
    return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

// The UTF-8 form of what NextUtf16 answered: an escaped byte is itself.
std::size_t PutUtf8(char32_t cp, char* out)
{
    if (cp & kEscapedByte) {
        *out = char(cp & 0xFF);
        return 1;
    }
    return xpEncodeUtf8(cp, out);
}

// The UTF-16 units of what NextUtf8 answered: an escaped byte becomes its
// escape unit.
char16_t EscapeUnit(char32_t cp)
{
    return char16_t(XP_ESCAPED_BYTE_FIRST + ((cp & 0xFF) - 0x80));
}

// Windows-1252 characters of the bytes 0x80 to 0x9F; 0 where it has none.
constexpr char16_t kWindows1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

}  // namespace

std::size_t xpEncodeUtf8(char32_t cp, char* out) noexcept
{
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        cp = kReplacement;
    if (cp < 0x80) {
        out[0] = char(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = char(0xC0 | (cp >> 6));
        out[1] = char(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = char(0xE0 | (cp >> 12));
        out[1] = char(0x80 | ((cp >> 6) & 0x3F));
        out[2] = char(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (cp >> 18));
    out[1] = char(0x80 | ((cp >> 12) & 0x3F));
    out[2] = char(0x80 | ((cp >> 6) & 0x3F));
    out[3] = char(0x80 | (cp & 0x3F));
    return 4;
}

std::size_t xpUtf8Length(std::u16string_view text) noexcept
{
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] < 0x80) {
            ++bytes;
            ++i;
        } else {
            bytes += Utf8Size(NextUtf16(text, i));
        }
    }
    return bytes;
}

std::size_t xpUtf16ToUtf8(std::u16string_view text, char* out) noexcept
{
    char* p = out;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] < 0x80)
            *p++ = char(text[i++]);
        else
            p += PutUtf8(NextUtf16(text, i), p);
    }
    return std::size_t(p - out);
}

std::string xpUtf16ToUtf8(std::u16string_view text)
{
    std::string result(xpUtf8Length(text), '\0');
    xpUtf16ToUtf8(text, result.data());
    return result;
}

std::size_t xpUtf16Length(std::string_view utf8) noexcept
{
    std::size_t units = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        if (static_cast<unsigned char>(utf8[i]) < 0x80) {
            ++units;
            ++i;
        } else {
            const char32_t cp = NextUtf8(utf8, i);
            units += cp >= 0x10000 && !(cp & kEscapedByte) ? 2 : 1;
        }
    }
    return units;
}

std::size_t xpUtf8ToUtf16(std::string_view utf8, char16_t* out) noexcept
{
    char16_t* p = out;
    for (std::size_t i = 0; i < utf8.size();) {
        if (static_cast<unsigned char>(utf8[i]) < 0x80) {
            *p++ = char16_t(static_cast<unsigned char>(utf8[i++]));
            continue;
        }
        const char32_t cp = NextUtf8(utf8, i);
        if (cp & kEscapedByte) {
            *p++ = EscapeUnit(cp);
        } else if (cp >= 0x10000) {
            *p++ = char16_t(0xD800 + ((cp - 0x10000) >> 10));
            *p++ = char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            *p++ = char16_t(cp);
        }
    }
    return std::size_t(p - out);
}

std::u16string xpUtf8ToUtf16(std::string_view utf8)
{
    std::u16string result(xpUtf16Length(utf8), u'\0');
    xpUtf8ToUtf16(utf8, result.data());
    return result;
}

std::u16string xpDisplayText(std::u16string_view text)
{
    std::u16string shown(text);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const char16_t c = shown[i];
        if (c < 0xD800 || c > 0xDFFF)
            continue;
        if (IsHighSurrogate(c) && i + 1 < shown.size() && IsLowSurrogate(shown[i + 1])) {
            ++i;
            continue;
        }
        if (!xpIsEscapedByte(c)) {
            shown[i] = XP_REPLACEMENT_CHAR;
            continue;
        }
        const unsigned byte = c & 0xFF;
        const char16_t legacy = byte >= 0xA0 ? char16_t(byte) : kWindows1252[byte - 0x80];
        shown[i] = legacy ? legacy : XP_REPLACEMENT_CHAR;
    }
    return shown;
}
