#pragma once
// UTF-16 <-> UTF-8 conversion.
//
// Wide texts are UTF-16 code units; everything that leaves the process (file
// names, environment, command lines, the narrow "ANSI" texts) is UTF-8.
// Both directions are lenient: an unpaired surrogate, and every maximal
// ill-formed subsequence of UTF-8, becomes U+FFFD. Nothing here fails or
// throws except the std::string / std::u16string helpers on allocation.
//
// The two-step forms (length, then conversion into the caller's memory) let
// callers fill a buffer of exactly the right size.

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr char16_t XP_REPLACEMENT_CHAR = u'\uFFFD';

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
