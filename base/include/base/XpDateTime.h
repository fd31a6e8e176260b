#pragma once
// Dates, times and time spans.
//
// XpDateTime holds a day number: the days since 1899-12-30 00:00, the
// fraction being the time of day. Its integer part counted toward zero is the
// date (proleptic Gregorian), the absolute value of its fraction the time, so
// 2.25 is 1900-01-01 06:00 and -1.25 is 1899-12-29 06:00. Valid values run
// from 0100-01-01 00:00:00 to 9999-12-31 23:59:59. A date-time is local time
// unless an operation says otherwise.
//
// Arithmetic and comparisons work on the timeline value, which grows
// steadily with time also below 0: x itself for x >= 0, else
// 2 * ceil(x) - x.
//
// XpDateTimeSpan is a signed difference in days (fraction = part of a day).

#include <cstdint>

#include "base/XpString.h"

inline constexpr double XP_DATE_MIN = -657434.0;           // 0100-01-01 00:00:00
inline constexpr double XP_DATE_MAX = 2958465.999988426;   // 9999-12-31 23:59:59
inline constexpr double XP_SPAN_MAX = 3615899.999988426;   // XP_DATE_MAX - XP_DATE_MIN
inline constexpr double XP_ONE_SECOND = 1.0 / 86400.0;     // in days
inline constexpr double XP_HALF_SECOND = 0.5 / 86400.0;

// The date form of EXIF tags ("2006:05:06 12:34:56").
inline constexpr const char16_t* XP_EXIF_DATE_FORMAT = u"%04d:%02d:%02d %02d:%02d:%02d";

struct XpDateParts {
    int32_t year = 0;
    int32_t month = 0;      // 1..12
    int32_t day = 0;        // 1..31
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    int32_t dayOfWeek = 0;  // 0 = Sunday

    bool operator==(const XpDateParts&) const = default;
};

bool xpIsLeapYear(int32_t year);
// Days of the month; 0 for a month outside 1..12.
int32_t xpDaysInMonth(int32_t year, int32_t month);
// 1-based day of the year; 0 for a month outside 1..12.
int32_t xpDayOfYear(int32_t year, int32_t month, int32_t day);

// The day number of a date and time, or false (and dayNumber unchanged) when
// a part is out of range: year 100..9999, month 1..12, day within the
// month, hour 0..23, minute and second 0..59.
bool xpDateFromParts(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                     double& dayNumber);
// The parts of a day number, rounded to the nearest second; false outside
// the valid range.
bool xpDateToParts(double dayNumber, XpDateParts& parts);

// Name of a day of the week (0 = Sunday) or month (1..12) in the calling
// thread's locale; empty outside the range.
XpString xpWeekdayName(int32_t weekday, bool abbreviated);
XpString xpMonthName(int32_t month, bool abbreviated);

class XpDateTimeSpan;

class XpDateTime {
public:
    // Day number 0.0, not valid.
    XpDateTime() = default;
    XpDateTime(const XpDateTime&) = default;
    XpDateTime& operator=(const XpDateTime&) = default;
    virtual ~XpDateTime() = default;

    // Valid when the number lies in the valid range.
    explicit XpDateTime(double dayNumber);
    // Through xpDateFromParts; not valid (0.0) when a part is out of range.
    XpDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second);
    // Local time of a count of seconds since 1970-01-01 00:00 UTC.
    explicit XpDateTime(int64_t time64);
    XpDateTime(int) = delete; // say which: a day number or a time count

    // The current local time.
    static XpDateTime Now();

    bool IsValid() const { return m_valid; }
    double GetValue() const { return m_value; }

    XpDateTime& operator=(double dayNumber);
    // False (and not valid) when a part is out of range.
    bool SetDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second);
    // Local time of the count; false and unchanged when it cannot be
    // converted.
    bool SetTime64(int64_t time64);

    // One part each; -1 when not valid.
    int32_t GetYear() const;
    int32_t GetMonth() const;
    int32_t GetDay() const;
    int32_t GetHour() const;
    int32_t GetMinute() const;
    int32_t GetSecond() const;
    int32_t GetDayOfWeek() const;
    int32_t GetDayOfYear() const;
    bool GetParts(XpDateParts& parts) const;

    // Reads year, month, day, hour, minute and second as swscanf would with
    // the format (%d conversions with widths, and literal text; blanks match
    // any run of white space). Three fields give midnight, four or five
    // leave the rest 0. Fewer than three fields: false and no change; else
    // the answer and the valid flag tell whether the parts make a date.
    bool Parse(const XpString& text, const char16_t* format = XP_EXIF_DATE_FORMAT);

    // Display texts in the user's locale; empty when not valid.
    // Date style: 0 short, 1 long, 2 year and month, other the default form.
    XpString FormatDate(int32_t style = 0) const;
    // Precision: 0 hours, 1 hours and minutes, other with seconds. force24
    // gives the 24-hour form without a day-half marker.
    XpString FormatTime(int32_t precision = 2, bool force24 = false) const;
    // FormatDate, a blank, FormatTime.
    XpString Format(int32_t style = 0, int32_t precision = 2, bool force24 = false) const;

    // Seconds since 1970-01-01 00:00 UTC of this local time (daylight saving
    // as it was on that date); -1 when not valid.
    int64_t ToTime64() const;
    // The same as a file time (100 ns units since 1601-01-01 00:00 UTC);
    // false when not valid or before 1601.
    bool ToFileTime(int64_t& fileTime) const;

    // Takes the value as UTC and makes it the local time of the current zone
    // (or the reverse); false and unchanged when not valid or when it cannot
    // be converted. Parts of a second are dropped.
    bool UtcToLocal();
    bool LocalToUtc();

    // Moves along the timeline; the range check sets the valid flag.
    XpDateTime& AddTime(int32_t hours, int32_t minutes, int32_t seconds);
    XpDateTime& SubtractTime(int32_t hours, int32_t minutes, int32_t seconds);
    XpDateTime operator+(double days) const;
    XpDateTime operator-(double days) const;
    XpDateTime& operator+=(double days);
    XpDateTime& operator-=(double days);

    // The span from other to this.
    XpDateTimeSpan operator-(const XpDateTime& other) const;

    // Whole seconds from other to this, counting the parts as shown; false
    // and 0 when either is not valid.
    bool SecondsBetween(const XpDateTime& other, int64_t& seconds) const;

    // Timeline order; the valid flags are not consulted.
    bool operator==(const XpDateTime& other) const;
    bool operator!=(const XpDateTime& other) const { return !(*this == other); }
    bool operator<(const XpDateTime& other) const;
    bool operator>(const XpDateTime& other) const { return other < *this; }
    bool operator<=(const XpDateTime& other) const { return !(other < *this); }
    bool operator>=(const XpDateTime& other) const { return !(*this < other); }

private:
    void SetTimeline(double timeline);
    bool ToTm(struct tm& out) const;
    bool SetFromTm(const struct tm& parts);

    double m_value = 0.0;
    bool m_valid = false;
};

class XpDateTimeSpan {
public:
    // 0 days, valid.
    XpDateTimeSpan() = default;
    XpDateTimeSpan(const XpDateTimeSpan&) = default;
    XpDateTimeSpan& operator=(const XpDateTimeSpan&) = default;
    virtual ~XpDateTimeSpan() = default;

    explicit XpDateTimeSpan(double days);
    XpDateTimeSpan(int32_t days, int32_t hours, int32_t minutes, int32_t seconds);

    void SetSpan(int32_t days, int32_t hours, int32_t minutes, int32_t seconds);
    void SetDays(double days);

    bool IsValid() const { return m_valid; }
    double GetValue() const { return m_days; }

    // Whole days with the thread's rounding (toward zero by default).
    int32_t GetDays() const;
    // The length rounded to the nearest second, then in these units with the
    // thread's rounding.
    int64_t GetTotalDays() const;
    int64_t GetTotalHours() const;
    int64_t GetTotalMinutes() const;
    int64_t GetTotalSeconds() const;
    // Total hours modulo 24, minutes modulo 60, seconds modulo 60 (negative
    // for a negative span).
    int32_t GetHours() const;
    int32_t GetMinutes() const;
    int32_t GetSeconds() const;

    // With an invalid operand the result is 0 and not valid.
    XpDateTimeSpan operator+(const XpDateTimeSpan& other) const;
    XpDateTimeSpan operator-(const XpDateTimeSpan& other) const;
    XpDateTimeSpan& operator+=(const XpDateTimeSpan& other);
    XpDateTimeSpan& operator-=(const XpDateTimeSpan& other);
    XpDateTimeSpan operator-() const;

    bool operator==(const XpDateTimeSpan& other) const { return m_valid == other.m_valid && m_days == other.m_days; }
    bool operator!=(const XpDateTimeSpan& other) const { return !(*this == other); }
    bool operator<(const XpDateTimeSpan& other) const;
    bool operator>(const XpDateTimeSpan& other) const;
    bool operator<=(const XpDateTimeSpan& other) const;
    bool operator>=(const XpDateTimeSpan& other) const;

private:
    static XpDateTimeSpan Invalid();
    int64_t Total(double unitsPerDay) const;

    bool m_valid = true;
    double m_days = 0.0;
};
