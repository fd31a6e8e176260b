/*
 * Keeps a date as a double: whole days since 1899-12-30 plus the time of day as a fraction that
 * points away from zero, so below day 0 the number does not run evenly with time. Arithmetic and
 * comparison therefore work on a timeline made by ToTimeline, and SetTimeline maps results back.
 * Split and CivilFromDays break a value into calendar fields, xpDateFromParts composes one, and
 * conversions to and from system time pass through std::tm. A validity flag travels with each date
 * and span; a span holds plain signed days.
 */
#include "base/XpDateTime.h"

#include <cerrno>
#include <cmath>
#include <ctime>
#include <limits>
#include <string_view>

#include "platform/XpLocaleText.h"

namespace {

// Thirteen entries, so that entry month minus entry month - 1 is a month's length even for
// December: 365 - 334 = 31. The table holds a common year; code using it adds the leap day itself.
constexpr int32_t kDaysBeforeMonth[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
constexpr int64_t kSecondsPerDay = 86400;
// Day number of 1970-01-01.
constexpr int64_t kUnixEpochDay = 25569;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kFileTimeEpochOffset = 11644473600;

bool InDateRange(double x)
{
    return x >= XP_DATE_MIN && x <= XP_DATE_MAX;
}

bool InSpanRange(double days)
{
    return std::fabs(days) <= XP_SPAN_MAX;
}

// A day number on the timeline, where time runs forward also below 0.
double ToTimeline(double x)
{
    // ceil gives the whole day, and the fraction is turned to run forward: -1.25 (1899-12-29
    // 06:00) becomes 2 * -1 + 1.25 = -0.75, a quarter of a day after -1. Values between -1 and 0
    // fold onto their positives, -0.25 onto 0.25.
    return x >= 0 ? x : 2.0 * std::ceil(x) - x;
}

// Undoes ToTimeline: -0.75 has floor -1, so -2 + 0.75 gives -1.25 again.
double FromTimeline(double t)
{
    return t >= 0 ? t : 2.0 * std::floor(t) - t;
}

// Splits a valid day number into its day (days since 1899-12-30) and the
// second of that day, rounded to the nearest second. The half second is added
// on the timeline before the split, so a value just before midnight becomes
// midnight of the next day and not of its own.
bool Split(double x, int64_t& day, int32_t& second)
{
    if (!InDateRange(x))
        return false;
    const double t = ToTimeline(x) + XP_HALF_SECOND;
    const double whole = std::floor(t);
    int64_t d = static_cast<int64_t>(whole);
    int64_t s = static_cast<int64_t>((t - whole) * static_cast<double>(kSecondsPerDay));
    if (s >= kSecondsPerDay) {
        s = 0;
        ++d;
    }
    day = d;
    second = static_cast<int32_t>(s);
    return true;
}

// Civil date of a count of days since 1970-01-01 (proleptic Gregorian).
void CivilFromDays(int64_t z, int32_t& year, int32_t& month, int32_t& day)
{
    // Counts from 0000-03-01 instead, so the leap day ends the year and the month formula needs no
    // leap case. Day 0 becomes 719468: era 4, doe 135080, yoe 369, doy 306, mp 10, which reads
    // back as 1970-01-01.
    z += 719468;
    // An era is 400 years or 146097 days. Division truncates towards zero, so negative days are
    // first lowered to get the floor: -1 falls in era -1 with doe 146096.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months from March on repeat a pattern of 153 days in five months, which this division
    // inverts; mp 0 is March and 11 is February.
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int32_t>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int32_t>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

// A time of day (any part may be negative or beyond its unit) in days.
double TimeInDays(int32_t hours, int32_t minutes, int32_t seconds)
{
    // Summed in 64 bits, as large int32_t hours times 3600 would overflow; 1 hour and -30 minutes
    // give 1800 seconds.
    const int64_t total = int64_t{hours} * 3600 + int64_t{minutes} * 60 + seconds;
    return static_cast<double>(total) / 86400.0;
}

bool PartsFromTm(const std::tm& tm, double& x)
{
    // A leap second shows as the last second of its minute.
    const int second = tm.tm_sec > 59 ? 59 : tm.tm_sec;
    return xpDateFromParts(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, second, x);
}

// mktime, telling a failure from the valid answer -1 (one second before
// 1970 UTC) by errno.
bool LocalSeconds(std::tm& tm, time_t& seconds)
{
    // A leftover error from an earlier call would otherwise turn a valid -1 into a failure.
    errno = 0;
    seconds = std::mktime(&tm);
    return seconds != static_cast<time_t>(-1) || errno == 0;
}

// One field of the date's parts; -1 when it is not valid.
int32_t PartOf(const XpDateTime& date, int32_t XpDateParts::*field)
{
    XpDateParts parts;
    return date.GetParts(parts) ? parts.*field : -1;
}

bool IsSpace(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// Reads integers as swscanf does with a format of %d (%u, %i) conversions
// and literal text: white space in the format skips any white space in the
// text, a conversion skips white space, then takes an optional sign and
// digits (at most its width), a literal must match. Answers the number of
// fields stored, up to `capacity`; stops at the first mismatch.
int32_t ScanIntegers(std::u16string_view text, std::u16string_view format, int32_t* out, int32_t capacity)
{
    size_t in = 0;
    int32_t stored = 0;
    for (size_t f = 0; f < format.size();) {
        const char16_t fc = format[f];
        if (IsSpace(fc)) {
            while (f < format.size() && IsSpace(format[f]))
                ++f;
            while (in < text.size() && IsSpace(text[in]))
                ++in;
            continue;
        }
        if (fc != u'%' || (f + 1 < format.size() && format[f + 1] == u'%')) {
            if (fc == u'%') {
                ++f; // "%%" matches one '%' after white space
                while (in < text.size() && IsSpace(text[in]))
                    ++in;
            }
            if (in >= text.size() || text[in] != format[f])
                return stored;
            ++in;
            ++f;
            continue;
        }

        // A conversion: [*][width][size]d
        ++f;
        bool suppress = false;
        if (f < format.size() && format[f] == u'*') {
            suppress = true;
            ++f;
        }
        // The width counts the sign too, and 0 stands for no limit. With "%4d%2d%2d" the text
        // "20240517" gives 2024, 5 and 17.
        size_t width = 0;
        while (f < format.size() && format[f] >= u'0' && format[f] <= u'9' && width < 1000)
            width = width * 10 + static_cast<size_t>(format[f++] - u'0');
        while (f < format.size() && (format[f] == u'h' || format[f] == u'l'))
            ++f;
        if (f >= format.size() || (format[f] != u'd' && format[f] != u'u' && format[f] != u'i'))
            return stored;
        ++f;
        if (width == 0)
            width = std::numeric_limits<size_t>::max();

        while (in < text.size() && IsSpace(text[in]))
            ++in;
        size_t used = 0;
        bool negative = false;
        // A sign belongs to the number, so "%d%d" reads "2024-05" as 2024 and -5.
        if (in < text.size() && used < width && (text[in] == u'-' || text[in] == u'+')) {
            negative = text[in] == u'-';
            ++in;
            ++used;
        }
        int64_t value = 0;
        size_t digits = 0;
        while (in < text.size() && used < width && text[in] >= u'0' && text[in] <= u'9') {
            // Stops growing once the int32_t limit is reached, which keeps the int64_t from
            // overflowing, while the remaining digits are still consumed; the clamp below then
            // yields 2147483647, or its negative.
            if (value < std::numeric_limits<int32_t>::max())
                value = value * 10 + (text[in] - u'0');
            ++in;
            ++used;
            ++digits;
        }
        if (digits == 0)
            return stored;
        if (value > std::numeric_limits<int32_t>::max())
            value = std::numeric_limits<int32_t>::max();
        if (!suppress) {
            if (stored >= capacity)
                return stored;
            out[stored++] = static_cast<int32_t>(negative ? -value : value);
        }
    }
    return stored;
}

} // namespace

// ---------------------------------------------------------------------------
// Calendar functions

bool xpIsLeapYear(int32_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int32_t xpDaysInMonth(int32_t year, int32_t month)
{
    if (month < 1 || month > 12)
        return 0;
    if (month == 2 && xpIsLeapYear(year))
        return 29;
    return kDaysBeforeMonth[month] - kDaysBeforeMonth[month - 1];
}

int32_t xpDayOfYear(int32_t year, int32_t month, int32_t day)
{
    if (month < 1 || month > 12)
        return 0;
    return kDaysBeforeMonth[month - 1] + day + (month > 2 && xpIsLeapYear(year) ? 1 : 0);
}

// Years below 100 are refused, not expanded to a century. On failure dayNumber is left as it was.
bool xpDateFromParts(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                     double& dayNumber)
{
    if (year < 100 || year > 9999 || month < 1 || month > 12)
        return false;
    if (day < 1 || day > xpDaysInMonth(year, month))
        return false;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return false;

    const int64_t y = year;
    // Days of the full years and months up to the date, shifted so that 1899-12-30 is 0. The leap
    // terms already include the year itself, hence the step back below for January and February:
    // 2000-01-01 first gives 36527, then 36526.
    int64_t n = y * 365 + y / 4 - y / 100 + y / 400 + kDaysBeforeMonth[month - 1] + day - 693959;
    if (month <= 2 && xpIsLeapYear(year))
        --n;
    // Divided rather than multiplied by the reciprocal: exact wherever the
    // fraction can be held exactly (06:00 is 0.25).
    const double f = static_cast<double>(hour * 3600 + minute * 60 + second) / 86400.0;
    // Below zero the time is subtracted: 1899-12-29 06:00 is day -1 and is stored as -1.25.
    dayNumber = n < 0 ? static_cast<double>(n) - f : static_cast<double>(n) + f;
    return true;
}

bool xpDateToParts(double dayNumber, XpDateParts& parts)
{
    int64_t day = 0;
    int32_t second = 0;
    if (!Split(dayNumber, day, second))
        return false;
    CivilFromDays(day - kUnixEpochDay, parts.year, parts.month, parts.day);
    parts.hour = second / 3600;
    parts.minute = second / 60 % 60;
    parts.second = second % 60;
    // Sunday is 0. Day 0 was a Saturday, and 693958 % 7 is 6; the large offset also keeps the sum
    // positive for dates before 1899, back to year 100.
    parts.dayOfWeek = static_cast<int32_t>((day + 693958) % 7);
    return true;
}

// Uses the thread's locale, whereas FormatDate and FormatTime use the user's, so the two can
// differ in language.
XpString xpWeekdayName(int32_t weekday, bool abbreviated)
{
    return XpString::FromUtf8(xpLocaleWeekdayName(xpThreadLocale(), weekday, abbreviated));
}

XpString xpMonthName(int32_t month, bool abbreviated)
{
    return XpString::FromUtf8(xpLocaleMonthName(xpThreadLocale(), month, abbreviated));
}

// ---------------------------------------------------------------------------
// XpDateTime

XpDateTime::XpDateTime(double dayNumber) : m_value(dayNumber), m_valid(InDateRange(dayNumber))
{
}

XpDateTime::XpDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second)
{
    SetDateTime(year, month, day, hour, minute, second);
}

// The argument's type decides its meaning: int64_t is seconds since 1970 UTC, double is a day
// number.
XpDateTime::XpDateTime(int64_t time64)
{
    SetTime64(time64);
}

XpDateTime XpDateTime::Now()
{
    return XpDateTime(static_cast<int64_t>(std::time(nullptr)));
}

XpDateTime& XpDateTime::operator=(double dayNumber)
{
    m_value = dayNumber;
    m_valid = InDateRange(dayNumber);
    return *this;
}

// Rejected fields make the date invalid while m_value keeps its former number.
bool XpDateTime::SetDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second)
{
    m_valid = xpDateFromParts(year, month, day, hour, minute, second, m_value);
    return m_valid;
}

// Stores local time, not UTC. If the conversion fails the date keeps its former value and
// validity, as SetFromTm writes only on success.
bool XpDateTime::SetTime64(int64_t time64)
{
    const time_t t = static_cast<time_t>(time64);
    std::tm local{};
    return localtime_r(&t, &local) != nullptr && SetFromTm(local);
}

bool XpDateTime::GetParts(XpDateParts& parts) const
{
    return m_valid && xpDateToParts(m_value, parts);
}

int32_t XpDateTime::GetYear() const
{
    return PartOf(*this, &XpDateParts::year);
}

int32_t XpDateTime::GetMonth() const
{
    return PartOf(*this, &XpDateParts::month);
}

int32_t XpDateTime::GetDay() const
{
    return PartOf(*this, &XpDateParts::day);
}

int32_t XpDateTime::GetHour() const
{
    return PartOf(*this, &XpDateParts::hour);
}

int32_t XpDateTime::GetMinute() const
{
    return PartOf(*this, &XpDateParts::minute);
}

int32_t XpDateTime::GetSecond() const
{
    return PartOf(*this, &XpDateParts::second);
}

int32_t XpDateTime::GetDayOfWeek() const
{
    return PartOf(*this, &XpDateParts::dayOfWeek);
}

int32_t XpDateTime::GetDayOfYear() const
{
    XpDateParts p;
    return GetParts(p) ? xpDayOfYear(p.year, p.month, p.day) : -1;
}

// Fields are taken in the fixed order year, month, day, hour, minute, second, and missing time
// fields are 0. "17.05.2024" with "%d.%d.%d" therefore has year 17 and is refused. With fewer than
// three fields the date stays as it was; with three or more that form no real date it turns
// invalid.
bool XpDateTime::Parse(const XpString& text, const char16_t* format)
{
    if (!format)
        return false;
    int32_t f[6] = {0, 0, 0, 0, 0, 0};
    const int32_t count = ScanIntegers(text.GetView(), format, f, 6);
    if (count < 3)
        return false;
    return SetDateTime(f[0], f[1], f[2], f[3], f[4], f[5]);
}

bool XpDateTime::ToTm(std::tm& out) const
{
    XpDateParts p;
    if (!GetParts(p))
        return false;
    out = std::tm{};
    out.tm_year = p.year - 1900;
    out.tm_mon = p.month - 1;
    out.tm_mday = p.day;
    out.tm_hour = p.hour;
    out.tm_min = p.minute;
    out.tm_sec = p.second;
    out.tm_wday = p.dayOfWeek;
    out.tm_yday = xpDayOfYear(p.year, p.month, p.day) - 1;
    out.tm_isdst = -1;
    return true;
}

bool XpDateTime::SetFromTm(const std::tm& parts)
{
    double x = 0.0;
    if (!PartsFromTm(parts, x))
        return false;
    m_value = x;
    m_valid = true;
    return true;
}

XpString XpDateTime::FormatDate(int32_t style) const
{
    std::tm tm{};
    if (!ToTm(tm))
        return XpString();
    return XpString::FromUtf8(xpLocaleFormatDate(xpUserLocale(), tm, style));
}

XpString XpDateTime::FormatTime(int32_t precision, bool force24) const
{
    std::tm tm{};
    if (!ToTm(tm))
        return XpString();
    return XpString::FromUtf8(xpLocaleFormatTime(xpUserLocale(), tm, precision, force24));
}

XpString XpDateTime::Format(int32_t style, int32_t precision, bool force24) const
{
    // Without this check an invalid date would give a lone space.
    if (!m_valid)
        return XpString();
    XpString text = FormatDate(style);
    text += u' ';
    text += FormatTime(precision, force24);
    return text;
}

// An answer of -1 means failure but is also the second before 1970 UTC; ToFileTime uses
// LocalSeconds to tell the two apart.
int64_t XpDateTime::ToTime64() const
{
    std::tm tm{};
    if (!ToTm(tm))
        return -1;
    // tm_isdst -1: the zone's rules decide whether daylight saving applied
    // on that date.
    return static_cast<int64_t>(std::mktime(&tm));
}

bool XpDateTime::ToFileTime(int64_t& fileTime) const
{
    std::tm tm{};
    time_t t = 0;
    if (!ToTm(tm) || !LocalSeconds(tm, t) || t < -kFileTimeEpochOffset)
        return false;
    // Units of 100 nanoseconds since 1601: the start of 1970 UTC is 116444736000000000.
    fileTime = (static_cast<int64_t>(t) + kFileTimeEpochOffset) * 10000000;
    return true;
}

// Reads the fields as UTC and writes them back as local time: with a zone two hours ahead, 10:00
// becomes 12:00. Fractions of a second are lost, as the fields are rounded to whole seconds.
bool XpDateTime::UtcToLocal()
{
    std::tm tm{};
    return ToTm(tm) && SetTime64(static_cast<int64_t>(timegm(&tm)));
}

bool XpDateTime::LocalToUtc()
{
    std::tm tm{};
    time_t t = 0;
    std::tm utc{};
    return ToTm(tm) && LocalSeconds(tm, t) && gmtime_r(&t, &utc) != nullptr && SetFromTm(utc);
}

void XpDateTime::SetTimeline(double timeline)
{
    m_value = FromTimeline(timeline);
    m_valid = InDateRange(m_value);
}

XpDateTime& XpDateTime::AddTime(int32_t hours, int32_t minutes, int32_t seconds)
{
    return *this += TimeInDays(hours, minutes, seconds);
}

XpDateTime& XpDateTime::SubtractTime(int32_t hours, int32_t minutes, int32_t seconds)
{
    return *this -= TimeInDays(hours, minutes, seconds);
}

XpDateTime XpDateTime::operator+(double days) const
{
    XpDateTime result(*this);
    return result += days;
}

XpDateTime XpDateTime::operator-(double days) const
{
    XpDateTime result(*this);
    return result -= days;
}

// Crossing day 0 works because the sum is made on the timeline: -1.25 plus 1 is -0.75 + 1 = 0.25,
// a day later at 06:00.
XpDateTime& XpDateTime::operator+=(double days)
{
    SetTimeline(ToTimeline(m_value) + days);
    return *this;
}

XpDateTime& XpDateTime::operator-=(double days)
{
    SetTimeline(ToTimeline(m_value) - days);
    return *this;
}

XpDateTimeSpan XpDateTime::operator-(const XpDateTime& other) const
{
    return XpDateTimeSpan(ToTimeline(m_value) - ToTimeline(other.m_value));
}

// Rounds both dates to whole seconds before subtracting, which avoids the tiny errors of a
// difference of doubles. The answer is negative when this date is the earlier one, and 0 is stored
// on failure.
bool XpDateTime::SecondsBetween(const XpDateTime& other, int64_t& seconds) const
{
    seconds = 0;
    int64_t day = 0, otherDay = 0;
    int32_t second = 0, otherSecond = 0;
    if (!m_valid || !other.m_valid || !Split(m_value, day, second) || !Split(other.m_value, otherDay, otherSecond))
        return false;
    seconds = (day - otherDay) * kSecondsPerDay + (second - otherSecond);
    return true;
}

// Comparing on the timeline makes -0.25 and 0.25 equal: both are 1899-12-30 06:00.
bool XpDateTime::operator==(const XpDateTime& other) const
{
    return ToTimeline(m_value) == ToTimeline(other.m_value);
}

bool XpDateTime::operator<(const XpDateTime& other) const
{
    return ToTimeline(m_value) < ToTimeline(other.m_value);
}

// ---------------------------------------------------------------------------
// XpDateTimeSpan

XpDateTimeSpan::XpDateTimeSpan(double days)
{
    SetDays(days);
}

XpDateTimeSpan::XpDateTimeSpan(int32_t days, int32_t hours, int32_t minutes, int32_t seconds)
{
    SetSpan(days, hours, minutes, seconds);
}

// Parts may have mixed signs: 1 day and -6 hours give 0.75.
void XpDateTimeSpan::SetSpan(int32_t days, int32_t hours, int32_t minutes, int32_t seconds)
{
    SetDays(static_cast<double>(days) + static_cast<double>(hours) / 24.0 + static_cast<double>(minutes) / 1440.0 +
            static_cast<double>(seconds) / 86400.0);
}

void XpDateTimeSpan::SetDays(double days)
{
    m_days = days;
    m_valid = InSpanRange(days);
}

XpDateTimeSpan XpDateTimeSpan::Invalid()
{
    XpDateTimeSpan span;
    span.m_valid = false;
    return span;
}

int32_t XpDateTimeSpan::GetDays() const
{
    return static_cast<int32_t>(std::llrint(m_days));
}

int64_t XpDateTimeSpan::Total(double unitsPerDay) const
{
    const double rounded = m_days < 0 ? m_days - XP_HALF_SECOND : m_days + XP_HALF_SECOND;
    return static_cast<int64_t>(std::llrint(rounded * unitsPerDay));
}

int64_t XpDateTimeSpan::GetTotalDays() const
{
    return Total(1.0);
}

int64_t XpDateTimeSpan::GetTotalHours() const
{
    return Total(24.0);
}

int64_t XpDateTimeSpan::GetTotalMinutes() const
{
    return Total(1440.0);
}

int64_t XpDateTimeSpan::GetTotalSeconds() const
{
    return Total(86400.0);
}

int32_t XpDateTimeSpan::GetHours() const
{
    return static_cast<int32_t>(GetTotalHours() % 24);
}

int32_t XpDateTimeSpan::GetMinutes() const
{
    return static_cast<int32_t>(GetTotalMinutes() % 60);
}

int32_t XpDateTimeSpan::GetSeconds() const
{
    return static_cast<int32_t>(GetTotalSeconds() % 60);
}

// Invalid operands make an invalid result, and a valid pair can still give one when the sum leaves
// the range. The compound operators inherit both rules.
XpDateTimeSpan XpDateTimeSpan::operator+(const XpDateTimeSpan& other) const
{
    if (!m_valid || !other.m_valid)
        return Invalid();
    return XpDateTimeSpan(m_days + other.m_days);
}

XpDateTimeSpan XpDateTimeSpan::operator-(const XpDateTimeSpan& other) const
{
    if (!m_valid || !other.m_valid)
        return Invalid();
    return XpDateTimeSpan(m_days - other.m_days);
}

XpDateTimeSpan& XpDateTimeSpan::operator+=(const XpDateTimeSpan& other)
{
    return *this = *this + other;
}

XpDateTimeSpan& XpDateTimeSpan::operator-=(const XpDateTimeSpan& other)
{
    return *this = *this - other;
}

XpDateTimeSpan XpDateTimeSpan::operator-() const
{
    return XpDateTimeSpan(-m_days);
}

// False when either span is invalid, so a false answer does not imply >=.
bool XpDateTimeSpan::operator<(const XpDateTimeSpan& other) const
{
    return m_valid && other.m_valid && m_days < other.m_days;
}

bool XpDateTimeSpan::operator>(const XpDateTimeSpan& other) const
{
    return m_valid && other.m_valid && m_days > other.m_days;
}

// Equality is left to operator==, so its rule for invalid spans applies here too.
bool XpDateTimeSpan::operator<=(const XpDateTimeSpan& other) const
{
    return (m_valid && other.m_valid && m_days < other.m_days) || *this == other;
}

bool XpDateTimeSpan::operator>=(const XpDateTimeSpan& other) const
{
    return (m_valid && other.m_valid && m_days > other.m_days) || *this == other;
}
