#pragma once
// UTF-16 <-> UTF-8 conversion.
//
// Wide texts are UTF-16 code units; everything that leaves the process (file
// names, environment, command lines, the narrow "ANSI" texts) is UTF-8.
//
// Both directions are lossless, so that every name the system hands out
// names the file it came from: a byte that is not part of well-formed UTF-8
// (a name written by an old camera or another system, say "Caf\xE9.jpg" in
// Latin-1) becomes the lone surrogate U+DC80 to U+DCFF of that byte (its
// "escape unit"), and an escape unit becomes its byte again. Well-formed
// UTF-8 and well-formed UTF-16 convert as they always did. Any other
// unpaired surrogate becomes U+FFFD. Nothing here fails or throws except the
// std::string / std::u16string helpers on allocation.
//
// Escape units are not for the eyes: texts shown to the user go through
// xpDisplayText first.
//
// The two-step forms (length, then conversion into the caller's memory) let
// callers fill a buffer of exactly the right size.

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr char16_t XP_REPLACEMENT_CHAR = u'\uFFFD';

// Escape units of the bytes 0x80 to 0xFF.
inline constexpr char16_t XP_ESCAPED_BYTE_FIRST = u'\xDC80';
inline constexpr char16_t XP_ESCAPED_BYTE_LAST = u'\xDCFF';

inline constexpr bool xpIsEscapedByte(char16_t unit)
{
    return unit >= XP_ESCAPED_BYTE_FIRST && unit <= XP_ESCAPED_BYTE_LAST;
}

// Number of UTF-8 bytes the conversion of `text` produces.
std::size_t xpUtf8Length(std::u16string_view text) noexcept;

// Writes the UTF-8 form of `text` to `out`, which has room for
// xpUtf8Length(text) bytes; answers the bytes written. No NUL is added.
std::size_t xpUtf16ToUtf8(std::u16string_view text, char* out) noexcept;

std::string xpUtf16ToUtf8(std::u16string_view text);

// Number of UTF-16 code units the conversion of `utf8` produces.
std::size_t xpUtf16Length(std::string_view utf8) noexcept;

// Writes the UTF-16 form of `utf8` to `out`, which has room for
// xpUtf16Length(utf8) units; answers the units written. No NUL is added.
std::size_t xpUtf8ToUtf16(std::string_view utf8, char16_t* out) noexcept;

std::u16string xpUtf8ToUtf16(std::string_view utf8);

// Appends the UTF-8 form of one code point (surrogates and values above
// U+10FFFF become U+FFFD) to `out`; answers the bytes written (1 to 4).
std::size_t xpEncodeUtf8(char32_t codePoint, char* out) noexcept;

// The text as it is shown to the user, unit for unit: each escape unit
// becomes the Windows-1252 character of its byte (the code page that the
// cameras and systems which write such names mostly used; Latin-1 for 0xA0
// to 0xFF), U+FFFD for the five bytes that code page leaves undefined and
// for any other unpaired surrogate. Well-formed text comes back unchanged.
// Only for display: the result does not name the same file.
std::u16string xpDisplayText(std::u16string_view text);
