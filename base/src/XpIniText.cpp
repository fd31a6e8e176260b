#include "base/XpIniText.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <system_error>

#include "base/XpThread.h"

namespace XpIniText {

namespace {

// The "C" locale as an object, for strtod_l; made once, kept for the process.
locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return locale;
}

} // namespace

double ParseReal(std::string_view text)
{
    if (text.empty())
        return 0.0;
    // strtod needs a terminated text; numbers are short, so a stack copy
    // serves nearly always.
    char small[128];
    std::string large;
    const char* terminated;
    if (text.size() < sizeof small) {
        std::memcpy(small, text.data(), text.size());
        small[text.size()] = '\0';
        terminated = small;
    } else {
        large.assign(text);
        terminated = large.c_str();
    }

    XpFpuRoundingGuard nearest;
    const locale_t c = cLocale();
    // Without a locale object (out of memory at start-up) the thread's
    // locale is the best that is left.
    const double value = c != locale_t{} ? strtod_l(terminated, nullptr, c) : std::strtod(terminated, nullptr);
    return value;
}

std::string FormatReal(double value)
{
    XpFpuRoundingGuard nearest;
    char buffer[64];

    // Fixed form with 15 decimals, as the files have always held, where it
    // is exact enough to give the number back.
    if (std::isfinite(value) && std::fabs(value) < 1e15) {
        auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 15);
        if (error == std::errc{}) {
            const std::string_view fixed(buffer, static_cast<std::size_t>(end - buffer));
            const double back = ParseReal(fixed);
            if (std::memcmp(&back, &value, sizeof value) == 0)
                return std::string(fixed);
        }
    }

    // Otherwise the shortest text that reads back exactly.
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc{})
        return "0";
    return std::string(buffer, static_cast<std::size_t>(end - buffer));
}

void AppendHex(std::string& out, const uint8_t* bytes, std::size_t size)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    const std::size_t start = out.size();
    out.resize(start + 2 * size);
    char* p = out.data() + start;
    for (std::size_t i = 0; i < size; ++i) {
        *p++ = kDigits[bytes[i] >> 4];
        *p++ = kDigits[bytes[i] & 0x0F];
    }
}

namespace {

uint8_t nibble(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return static_cast<uint8_t>(c - u'0');
    if (c >= u'A' && c <= u'F')
        return static_cast<uint8_t>(c - u'A' + 10);
    if (c >= u'a' && c <= u'f')
        return static_cast<uint8_t>(c - u'a' + 10);
    return static_cast<uint8_t>(c & 0x0F);
}

} // namespace

std::vector<uint8_t> ParseHex(std::u16string_view text)
{
    std::vector<uint8_t> bytes(text.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(nibble(text[2 * i]) << 4 | nibble(text[2 * i + 1]));
    return bytes;
}

void ParseDateNumbers(std::u16string_view text, int32_t (&numbers)[6])
{
    std::size_t position = 0;
    for (int32_t& number : numbers) {
        number = ParseInteger<int32_t>(text.substr(position));
        while (position < text.size() && IsDigit(text[position]))
            ++position;
        if (position < text.size())
            ++position;
    }
}

} // namespace XpIniText
