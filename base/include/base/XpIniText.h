#pragma once
// Number and byte texts of the settings tree and its property-list form,
// and numbers typed by the user, read as the C library reads them in the
// "C" locale. All of them are independent of the thread's locale and
// rounding mode.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace XpIniText {

template <class C>
constexpr bool IsBlank(C c)
{
    return c == C(' ') || (c >= C('\t') && c <= C('\r'));
}

template <class C>
constexpr bool IsDigit(C c)
{
    return c >= C('0') && c <= C('9');
}

// Lenient integer reading, as the C library's atoi family: leading blanks
// (space, tab, line breaks, vertical tab, form feed) and one sign allowed,
// then decimal digits up to the first other character; no digits give 0.
// Values beyond the range of T saturate.
template <class T, class C>
T ParseInteger(std::basic_string_view<C> text)
{
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == C('-') || text[i] == C('+')))
        negative = text[i++] == C('-');
    // Accumulate the magnitude as unsigned, saturating at the range's limit.
    using U = std::make_unsigned_t<T>;
    const U limit = negative ? U(std::numeric_limits<T>::max()) + 1u : U(std::numeric_limits<T>::max());
    U magnitude = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        const U digit = U(text[i] - C('0'));
        if (magnitude > (limit - digit) / 10u) {
            magnitude = limit;
            break;
        }
        magnitude = magnitude * 10u + digit;
    }
    return negative ? T(U(0) - magnitude) : T(magnitude);
}

inline int64_t ParseInt64(std::string_view text) { return ParseInteger<int64_t>(text); }
inline int32_t ParseInt32(std::u16string_view text) { return ParseInteger<int32_t>(text); }

// A real read like strtod in the C locale (leading blanks, sign, decimals,
// exponent, "inf", "nan", hexadecimal forms); 0.0 when the text does not
// start with a number. Rounded to nearest whatever the thread's mode.
double ParseReal(std::string_view text);

// The text of a real that reads back as the same number: 15 fixed decimals
// ("1000.000000000000000") when that text does, otherwise the shortest form
// that does ("0.3333333333333333", "1e-20", "1.5e+300"). Locale independent.
std::string FormatReal(double value);

// Two lower-case hexadecimal digits per byte, appended.
void AppendHex(std::string& out, const uint8_t* bytes, std::size_t size);

// Pairs of code units from the start, an odd last one ignored; '0'-'9',
// 'A'-'F' and 'a'-'f' give their values, any other unit the low four bits
// of its code.
std::vector<uint8_t> ParseHex(std::u16string_view text);

// The six numbers of a date text (year, month, day, hour, minute, second):
// each is read like ParseInteger from the current position, which then moves
// past the run of digits there and exactly one further unit.
void ParseDateNumbers(std::u16string_view text, int32_t (&numbers)[6]);

} // namespace XpIniText
