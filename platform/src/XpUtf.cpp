#include "platform/XpUtf.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Next code point of UTF-16 text at `i` (advancing `i`); an unpaired
// surrogate answers U+FFFD.
char32_t NextUtf16(std::u16string_view text, std::size_t& i)
{
    const char16_t c = text[i++];
    if (c < 0xD800 || c > 0xDFFF)
        return c;
    if (IsHighSurrogate(c) && i < text.size() && IsLowSurrogate(text[i])) {
        const char16_t low = text[i++];
        return 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(low) - 0xDC00);
    }
    return kReplacement;
}

// Next code point of UTF-8 text at `i` (advancing `i`). An ill-formed
// sequence answers U+FFFD and consumes its maximal valid prefix (at least one
// byte), so a broken lead byte never swallows the characters after it.
char32_t NextUtf8(std::string_view text, std::size_t& i)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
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
        return kReplacement;
    }

    for (int k = 0; k < trail; ++k) {
        if (i >= n || s[i] < low || s[i] > high)
            return kReplacement;
        cp = (cp << 6) | (s[i++] & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return cp;
}

std::size_t Utf8Size(char32_t cp)
{
    return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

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
            p += xpEncodeUtf8(NextUtf16(text, i), p);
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
            units += NextUtf8(utf8, i) >= 0x10000 ? 2 : 1;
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
        if (cp >= 0x10000) {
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
