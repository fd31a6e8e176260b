/*
 * Formats dates, times, weekday names and month names in a given locale and returns them as UTF-8.
 * The formatting functions make the locale current for the calling thread through a scope object,
 * read its forms with nl_langinfo and derive a strftime pattern from them. The text then goes
 * through strftime and iconv. Whenever a step gives an empty text, a plain English name or a plain
 * pattern in the "C" locale takes its place.
 */
#include "platform/XpLocaleText.h"

#include <iconv.h>
#include <langinfo.h>

#include <cctype>
#include <cstring>
#include <string_view>

namespace {

const char* const kDayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kDayAbbreviations[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};
const char* const kMonthAbbreviations[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Makes a locale the calling thread's for one scope, so that the plain C
// library calls (which also accept the global locale) read it.
class InLocale {
public:
    // uselocale returns the locale that was current, which the destructor puts back. It returns a
    // null locale on failure, and then there is nothing to restore.
    explicit InLocale(locale_t locale) : m_previous(uselocale(locale)) {}
    ~InLocale()
    {
        if (m_previous != locale_t{})
            uselocale(m_previous);
    }
    // A copy would restore the previous locale a second time, possibly in the middle of another
    // scope.
    InLocale(const InLocale&) = delete;
    InLocale& operator=(const InLocale&) = delete;

private:
    locale_t m_previous;
};

locale_t PlainLocale()
{
    // Made once and kept for the life of the process, so callers must not free it.
    static const locale_t plain = newlocale(LC_ALL_MASK, "C", locale_t{});
    return plain != locale_t{} ? plain : LC_GLOBAL_LOCALE;
}

std::string LangInfo(nl_item item)
{
    // Later nl_langinfo calls may overwrite the returned text, hence the copy into a string.
    const char* text = nl_langinfo(item);
    return text ? text : "";
}

bool IsAscii(std::string_view text)
{
    for (unsigned char c : text) {
        if (c >= 0x80)
            return false;
    }
    return true;
}

// Text of the current locale's character set as UTF-8; empty when it cannot
// be converted.
std::string ToUtf8(const std::string& text)
{
    if (IsAscii(text))
        return text;
    const std::string codeset = LangInfo(CODESET);
    if (codeset == "UTF-8" || codeset == "utf8")
        return text;

    iconv_t cd = iconv_open("UTF-8", codeset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    // Leaves four output bytes for each input byte, and four more. Should that not be enough,
    // iconv fails and the result is empty.
    std::string out(text.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* dst = out.data();
    size_t outLeft = out.size();
    const size_t rc = iconv(cd, &in, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    // Half-converted text is given up as a whole, so that callers use their plain fallback instead
    // of a cut name.
    if (rc == static_cast<size_t>(-1) || inLeft != 0)
        return {};
    out.resize(out.size() - outLeft);
    return out;
}

// strftime in the current locale; empty when the result is empty or too long.
std::string Strftime(const std::string& pattern, const std::tm& parts)
{
    char buffer[512];
    // strftime returns 0 both for an empty result and for one that does not fit; the buffer is
    // then not read, as the string is made with length 0.
    const size_t n = std::strftime(buffer, sizeof buffer, pattern.c_str(), &parts);
    return ToUtf8(std::string(buffer, n));
}

std::string Format(locale_t locale, const std::string& pattern, const std::string& plainPattern, const std::tm& parts)
{
    {
        InLocale scope(locale);
        std::string text = Strftime(pattern, parts);
        if (!text.empty())
            return text;
    }
    // The first scope has ended by now, so the thread's own locale is back before the plain one is
    // set.
    InLocale scope(PlainLocale());
    return Strftime(plainPattern, parts);
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to)
{
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text cannot loop forever.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Length of the conversion starting at text[at] == '%': flags, width and the
// E / O modifiers, then the conversion character.
size_t ConversionLength(std::string_view text, size_t at)
{
    // For "%-d" at position 0, j passes the flag and stops at 2 on 'd', which gives length 3. A
    // lone '%' at the end gives length 1.
    size_t j = at + 1;
    while (j < text.size() && std::strchr("-_0^#", text[j]) != nullptr)
        ++j;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9')
        ++j;
    if (j < text.size() && (text[j] == 'E' || text[j] == 'O'))
        ++j;
    return j < text.size() ? j + 1 - at : text.size() - at;
}

enum class DateOrder { DayMonthYear, MonthDayYear, YearMonthDay };

// The locale's short date form with composite conversions spelt out.
std::string ShortDatePattern()
{
    std::string pattern = LangInfo(D_FMT);
    // OrderOf looks at single conversions and would find no day, month or year in "%D" or "%F".
    ReplaceAll(pattern, "%D", "%m/%d/%y");
    ReplaceAll(pattern, "%F", "%Y-%m-%d");
    return pattern;
}

DateOrder OrderOf(std::string_view pattern)
{
    // Positions count date parts, not characters, and -1 marks a missing part. "%d.%m.%Y" gives
    // day 0, month 1 and year 2, so DayMonthYear; "%Y-%m-%d" gives YearMonthDay. A pattern without
    // a day or month ends as MonthDayYear.
    int day = -1, month = -1, year = -1, position = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%')
            continue;
        const size_t length = ConversionLength(pattern, i);
        const char c = pattern[i + length - 1];
        if (c == 'd' || c == 'e')
            day = position++;
        else if (c == 'm' || c == 'b' || c == 'B' || c == 'h')
            month = position++;
        else if (c == 'y' || c == 'Y' || c == 'C' || c == 'G' || c == 'g')
            year = position++;
        // Together with the loop's own step this lands behind the conversion, so the second '%' of
        // "%%" is not taken for the start of another.
        i += length - 1;
    }
    if (year >= 0 && month >= 0 && day >= 0 && year < month && month < day)
        return DateOrder::YearMonthDay;
    if (day >= 0 && month >= 0 && day < month)
        return DateOrder::DayMonthYear;
    return DateOrder::MonthDayYear;
}

// Must run while the wanted locale is current, because the short form is read from the thread's
// locale. Only the order of the parts is taken over for the long styles; the default style keeps
// the locale's separators too.
std::string DatePattern(int style)
{
    std::string shortForm = ShortDatePattern();
    switch (style) {
    case static_cast<int>(XpLocaleDateStyle::Long):
        switch (OrderOf(shortForm)) {
        case DateOrder::DayMonthYear:
            return "%A, %-d %B %Y";
        case DateOrder::YearMonthDay:
            return "%A, %Y %B %-d";
        case DateOrder::MonthDayYear:
            break;
        }
        return "%A, %B %-d, %Y";
    case static_cast<int>(XpLocaleDateStyle::YearMonth):
        return OrderOf(shortForm) == DateOrder::YearMonthDay ? "%Y %B" : "%B %Y";
    default:
        // Years run from 100 to 9999: two digits would not tell them apart.
        ReplaceAll(shortForm, "%y", "%Y");
        return shortForm.empty() ? "%Y-%m-%d" : shortForm;
    }
}

std::string PlainDatePattern(int style)
{
    switch (style) {
    case static_cast<int>(XpLocaleDateStyle::Long):
        return "%A, %B %-d, %Y";
    case static_cast<int>(XpLocaleDateStyle::YearMonth):
        return "%B %Y";
    default:
        return "%Y-%m-%d";
    }
}

std::string HoursMinutesSeconds(const char* hours, char separator, int precision)
{
    // Precision 0 gives the hours alone, 1 adds minutes, and any other value adds seconds as well.
    std::string pattern = hours;
    if (precision == 0)
        return pattern;
    pattern += separator;
    pattern += "%M";
    if (precision == 1)
        return pattern;
    pattern += separator;
    pattern += "%S";
    return pattern;
}

std::string TimePattern(int precision, bool force24)
{
    std::string form = LangInfo(T_FMT);
    ReplaceAll(form, "%T", "%H:%M:%S");
    ReplaceAll(form, "%R", "%H:%M");
    // "%r" hides its hour conversion, so it is spelt out before the search for "%I" and "%l"
    // below.
    if (form.find("%r") != std::string::npos) {
        std::string ampm = LangInfo(T_FMT_AMPM);
        ReplaceAll(form, "%r", ampm.empty() ? "%I:%M:%S %p" : ampm);
    }
    // Without an AM text, 3 in the morning and 3 in the afternoon would look alike, so such a
    // locale gets 24 hours.
    const bool twelveHours = (form.find("%I") != std::string::npos || form.find("%l") != std::string::npos) &&
                             !LangInfo(AM_STR).empty();

    // The separator after the hours when it is one punctuation character.
    char separator = ':';
    for (size_t i = 0; i < form.size(); ++i) {
        if (form[i] != '%')
            continue;
        const size_t length = ConversionLength(form, i);
        const char c = form[i + length - 1];
        if (c == 'H' || c == 'k' || c == 'I' || c == 'l') {
            const size_t next = i + length;
            // The character counts only when another conversion follows it directly. In "%H.%M.%S"
            // next is 2, where '.' stands before '%', so '.' is used; longer text between hours
            // and minutes leaves the ':' in place.
            if (next + 1 < form.size() && form[next + 1] == '%' && std::ispunct(static_cast<unsigned char>(form[next])) &&
                form[next] != '%')
                separator = form[next];
            break;
        }
        i += length - 1;
    }

    if (twelveHours && !force24)
        return HoursMinutesSeconds("%-I", separator, precision) + " %p";
    return HoursMinutesSeconds("%H", separator, precision);
}

std::string Name(locale_t locale, nl_item item, const char* plain)
{
    std::string text;
    {
        InLocale scope(locale);
        text = ToUtf8(LangInfo(item));
    }
    return text.empty() ? plain : text;
}

} // namespace

locale_t xpUserLocale()
{
    // The empty name makes newlocale read the environment. This happens on the first call only, so
    // later changes to the environment have no effect.
    static const locale_t user = [] {
        locale_t l = newlocale(LC_ALL_MASK, "", locale_t{});
        return l != locale_t{} ? l : PlainLocale();
    }();
    return user;
}

locale_t xpThreadLocale()
{
    // A null argument only asks for the current locale and changes nothing. The answer may be
    // LC_GLOBAL_LOCALE.
    return uselocale(locale_t{});
}

std::string xpLocaleWeekdayName(locale_t locale, int weekday, bool abbreviated)
{
    // Weekdays count from 0 for Sunday, which matches both the order of DAY_1 onwards and the
    // plain tables.
    if (weekday < 0 || weekday > 6)
        return {};
    return abbreviated ? Name(locale, ABDAY_1 + weekday, kDayAbbreviations[weekday])
                       : Name(locale, DAY_1 + weekday, kDayNames[weekday]);
}

std::string xpLocaleMonthName(locale_t locale, int month, bool abbreviated)
{
    // Months count from 1 here, unlike tm_mon, which counts from 0; hence the "- 1" in the
    // lookups.
    if (month < 1 || month > 12)
        return {};
    return abbreviated ? Name(locale, ABMON_1 + month - 1, kMonthAbbreviations[month - 1])
                       : Name(locale, MON_1 + month - 1, kMonthNames[month - 1]);
}

std::string xpLocaleFormatDate(locale_t locale, const std::tm& parts, int style)
{
    std::string pattern;
    {
        InLocale scope(locale);
        pattern = DatePattern(style);
    }
    return Format(locale, pattern, PlainDatePattern(style), parts);
}

std::string xpLocaleFormatTime(locale_t locale, const std::tm& parts, int precision, bool force24)
{
    std::string pattern;
    {
        InLocale scope(locale);
        pattern = TimePattern(precision, force24);
    }
    // The fallback shows 24 hours even when 12 were wanted, so it needs no AM or PM text.
    return Format(locale, pattern, HoursMinutesSeconds("%H", ':', precision), parts);
}
