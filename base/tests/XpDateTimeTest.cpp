/*
 * Checks the conversion between calendar parts and day numbers, then the date and span classes
 * built on such numbers. Day 0 is 1899-12-30 and the fraction is the time of day, which runs
 * forward even below zero, so -1.25 is 06:00 on 1899-12-29. Arithmetic and comparison therefore
 * have to work on a continuous timeline and not on the raw numbers. Dates and spans carry a
 * validity flag, and the tests fix which failures clear it and which leave the object as it was.
 * Tests that depend on the time zone or the locale set it themselves and restore it.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <iomanip>
#include <ostream>
#include <ctime>
#include <limits>
#include <string>

#include "base/XpDateTime.h"

// googletest finds PrintTo by argument-dependent lookup when it reports a failed comparison, so it
// stands at global scope beside the type and not in the test namespace.
static void PrintTo(const XpDateParts& p, std::ostream* os)
{
    *os << p.year << "-" << p.month << "-" << p.day << " " << p.hour << ":" << p.minute << ":" << p.second
        << " (weekday " << p.dayOfWeek << ")";
}

// Seventeen significant digits tell any two doubles apart, so values that differ only in the last
// bit do not print alike in a failure message.
static void PrintTo(const XpDateTime& d, std::ostream* os)
{
    *os << std::setprecision(17) << d.GetValue() << (d.IsValid() ? "" : " (invalid)");
}

namespace xp_date_time_test {

namespace {

XpDateParts Parts(int32_t y, int32_t mo, int32_t d, int32_t h, int32_t mi, int32_t s, int32_t dow)
{
    return XpDateParts{y, mo, d, h, mi, s, dow};
}

// A refused value is recorded as a failure but does not end the test; the caller goes on with
// whatever p holds.
XpDateParts PartsOf(double x)
{
    XpDateParts p;
    EXPECT_TRUE(xpDateToParts(x, p)) << x;
    return p;
}

// Runs the test under a time zone given as a POSIX TZ rule and restores the
// zone afterwards.
class ZoneGuard {
public:
    // TZ belongs to the whole process, so no other thread may use the environment or local time
    // while a guard is being set up or torn down.
    explicit ZoneGuard(const char* rule)
    {
        if (const char* tz = std::getenv("TZ")) {
            m_had = true;
            // The text is copied because the pointer from getenv may become invalid once setenv
            // changes the variable.
            m_saved = tz;
        }
        setenv("TZ", rule, 1);
        // Makes the C library read TZ again; not every conversion function is required to do so by
        // itself.
        tzset();
    }
    ~ZoneGuard()
    {
        if (m_had)
            setenv("TZ", m_saved.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // Tells a TZ that was unset from one that was set but empty, since the two are restored
    // differently.
    bool m_had = false;
    std::string m_saved;
};

// Central European time with daylight saving from the last Sunday of March
// to the last Sunday of October.
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

} // namespace

TEST(XpDateTest, PartsMakeDayNumbersAndOutOfRangePartsAreRefused)
{
    struct Case {
        int32_t y, mo, d, h, mi, s;
        double expected;
    };
    // The row for 1899-12-29 06:00 shows the rule below zero: day -1 and a quarter day give -1.25,
    // not -0.75. The fractions used are exact in binary, so the results can be compared with plain
    // equality.
    const Case good[] = {
        {1899, 12, 30, 0, 0, 0, 0.0},
        {1900, 1, 1, 6, 0, 0, 2.25},
        {1899, 12, 29, 6, 0, 0, -1.25},
        {1899, 12, 30, 12, 0, 0, 0.5},
        {2000, 2, 29, 0, 0, 0, 36585.0},
        {100, 1, 1, 0, 0, 0, XP_DATE_MIN},
    };
    for (const Case& c : good) {
        double x = 99.0;
        EXPECT_TRUE(xpDateFromParts(c.y, c.mo, c.d, c.h, c.mi, c.s, x)) << c.y << "-" << c.mo << "-" << c.d;
        EXPECT_EQ(x, c.expected) << c.y << "-" << c.mo << "-" << c.d;
    }

    // Each row breaks one limit, mostly by a single step: February 29 in a year that is not leap,
    // years 99 and 10000, hour 24, minute and second 60, months 0 and 13, April 31, day 0 and hour
    // -1.
    const Case bad[] = {
        {1900, 2, 29, 0, 0, 0, 0}, {99, 12, 31, 0, 0, 0, 0}, {10000, 1, 1, 0, 0, 0, 0}, {2006, 5, 6, 24, 0, 0, 0},
        {2006, 5, 6, 0, 60, 0, 0}, {2006, 5, 6, 0, 0, 60, 0}, {2006, 0, 6, 0, 0, 0, 0},  {2006, 13, 6, 0, 0, 0, 0},
        {2006, 4, 31, 0, 0, 0, 0}, {2006, 5, 0, 0, 0, 0, 0},  {2006, 5, 6, -1, 0, 0, 0},
    };
    for (const Case& c : bad) {
        // A value no row would produce, so that the check below proves the output is untouched on
        // refusal.
        double x = 99.0;
        EXPECT_FALSE(xpDateFromParts(c.y, c.mo, c.d, c.h, c.mi, c.s, x)) << c.y << "-" << c.mo << "-" << c.d;
        EXPECT_EQ(x, 99.0);
    }

    EXPECT_TRUE(xpIsLeapYear(2000));
    EXPECT_FALSE(xpIsLeapYear(1900));
    EXPECT_EQ(xpDaysInMonth(2004, 2), 29);
    EXPECT_EQ(xpDaysInMonth(2006, 13), 0);
    // January and February of a leap year have 31 + 29 days, so March 1 is day 61.
    EXPECT_EQ(xpDayOfYear(2004, 3, 1), 61);
    EXPECT_EQ(xpDayOfYear(2006, 12, 31), 365);
}

TEST(XpDateTest, DayNumbersGiveTheirParts)
{
    EXPECT_EQ(PartsOf(2.25), Parts(1900, 1, 1, 6, 0, 0, 1));
    EXPECT_EQ(PartsOf(-1.25), Parts(1899, 12, 29, 6, 0, 0, 5));
    EXPECT_EQ(PartsOf(0.0), Parts(1899, 12, 30, 0, 0, 0, 6));
    EXPECT_EQ(PartsOf(XP_DATE_MAX), Parts(9999, 12, 31, 23, 59, 59, 5));
    EXPECT_EQ(PartsOf(XP_DATE_MIN), Parts(100, 1, 1, 0, 0, 0, 5));

    XpDateParts p;
    EXPECT_FALSE(xpDateToParts(XP_DATE_MAX + XP_ONE_SECOND, p));
    EXPECT_FALSE(xpDateToParts(XP_DATE_MIN - XP_ONE_SECOND, p));
    // NaN compares false with both limits, so a check that merely asks whether the value is too
    // small or too large would let it through.
    EXPECT_FALSE(xpDateToParts(std::numeric_limits<double>::quiet_NaN(), p));
}

TEST(XpDateTest, EveryDayOfTheRangeRoundTripsThroughItsParts)
{
    // Walk day by day from 0100-01-01 to 9999-12-31 with a changing time of
    // day; the calendar must step one day at a time and the weekday with it.
    XpDateParts expected = Parts(100, 1, 1, 0, 0, 0, 5);
    for (int64_t i = 0;; ++i) {
        expected.hour = static_cast<int32_t>(i % 24);
        expected.minute = static_cast<int32_t>(i % 60);
        // 7 and 60 share no factor, so the seconds run through all sixty values. Day 25, for
        // example, gets 01:25:55.
        expected.second = static_cast<int32_t>(i * 7 % 60);
        double x = 0.0;
        // ASSERT ends the walk at the first wrong day; otherwise one error could be reported for
        // millions of days.
        ASSERT_TRUE(xpDateFromParts(expected.year, expected.month, expected.day, expected.hour, expected.minute,
                                    expected.second, x));
        XpDateParts got;
        ASSERT_TRUE(xpDateToParts(x, got));
        ASSERT_EQ(got, expected) << "day " << i;

        // Tested after the comparison, so that the last day is checked as well.
        if (expected.year == 9999 && expected.month == 12 && expected.day == 31)
            break;
        expected.dayOfWeek = (expected.dayOfWeek + 1) % 7;
        // The calendar is stepped by hand, so the expected parts depend on xpDaysInMonth but not
        // on the two conversions under test.
        if (++expected.day > xpDaysInMonth(expected.year, expected.month)) {
            expected.day = 1;
            if (++expected.month > 12) {
                expected.month = 1;
                ++expected.year;
            }
        }
    }
}

TEST(XpDateTest, ValueJustBeforeMidnightShowsTheNextDaysMidnight)
{
    // Rounded to the nearest second, a hair before midnight is midnight of
    // the following day, never of its own day.
    EXPECT_EQ(PartsOf(1.0 - 1e-9), Parts(1899, 12, 31, 0, 0, 0, 0));
    // The value is about -1.999999999: day -1 with nearly a full day of time, which rounds up to
    // midnight of day 0.
    EXPECT_EQ(PartsOf(-1.0 - (1.0 - 1e-9)), Parts(1899, 12, 30, 0, 0, 0, 6));
    EXPECT_EQ(PartsOf(1.0 - 0.4 * XP_ONE_SECOND), Parts(1899, 12, 31, 0, 0, 0, 0));
    // 0.6 seconds before midnight is 23:59:59.4 and rounds down, while the 0.4 seconds of the line
    // above round up.
    EXPECT_EQ(PartsOf(1.0 - 0.6 * XP_ONE_SECOND), Parts(1899, 12, 30, 23, 59, 59, 6));

    XpDateTime late(2006, 5, 6, 23, 59, 59);
    late.AddTime(0, 0, 1);
    EXPECT_EQ(late.GetDay(), 7);
    EXPECT_EQ(late.GetHour(), 0);
    EXPECT_EQ(late.GetSecond(), 0);
}

TEST(XpDateTimeTest, DefaultIsInvalidAndAnswersNothing)
{
    XpDateTime none;
    EXPECT_FALSE(none.IsValid());
    EXPECT_EQ(none.GetValue(), 0.0);
    EXPECT_EQ(none.GetYear(), -1);
    // Failure is -1 and not 0, because 0 stands for Sunday.
    EXPECT_EQ(none.GetDayOfWeek(), -1);
    EXPECT_EQ(none.GetDayOfYear(), -1);
    XpDateParts p;
    EXPECT_FALSE(none.GetParts(p));
    EXPECT_TRUE(none.FormatDate(0).IsEmpty());
    EXPECT_TRUE(none.Format(0, 2, false).IsEmpty());
    EXPECT_EQ(none.ToTime64(), -1);
    // Starts at a nonzero value to show that a failed SecondsBetween clears its output, whereas
    // xpDateFromParts leaves its own alone.
    int64_t seconds = 5;
    EXPECT_FALSE(XpDateTime(2.0).SecondsBetween(none, seconds));
    EXPECT_EQ(seconds, 0);
    EXPECT_FALSE(none.UtcToLocal());

    EXPECT_FALSE(XpDateTime(2006, 2, 29, 0, 0, 0).IsValid());
    XpDateTime d;
    d = 5e6;
    EXPECT_FALSE(d.IsValid());
    d = 2.25;
    EXPECT_TRUE(d.IsValid());
    EXPECT_EQ(d.GetDayOfYear(), 1);
}

TEST(XpDateTimeTest, ParsesExifDates)
{
    XpDateTime d;
    ASSERT_TRUE(d.Parse(XpString(u"2006:05:06 12:34:56"), u"%04d:%02d:%02d %02d:%02d:%02d"));
    XpDateParts p;
    ASSERT_TRUE(d.GetParts(p));
    EXPECT_EQ(p, Parts(2006, 5, 6, 12, 34, 56, 6));
    double expected = 0.0;
    ASSERT_TRUE(xpDateFromParts(2006, 5, 6, 12, 34, 56, expected));
    EXPECT_EQ(d.GetValue(), expected);

    struct Case {
        const char16_t* text;
        bool ok;
        int32_t h, mi, s;
    };
    // Three fields are enough, and time fields that are not there count as zero. Leading blanks, a
    // tab in place of the space, single digits and text after the last field are all accepted.
    const Case cases[] = {
        {u"2006:05:06", true, 0, 0, 0},
        {u"2006:05:06 12", true, 12, 0, 0},
        {u"2006:05:06 12:34", true, 12, 34, 0},
        {u"  2006:05:06\t12:34:56 trailing", true, 12, 34, 56},
        {u"2006:5:6 1:2:3", true, 1, 2, 3},
    };
    for (const Case& c : cases) {
        XpDateTime t;
        EXPECT_EQ(t.Parse(XpString(c.text)), c.ok) << XpString(c.text);
        EXPECT_EQ(t.GetDay(), 6);
        EXPECT_EQ(t.GetHour(), c.h);
        EXPECT_EQ(t.GetMinute(), c.mi);
        EXPECT_EQ(t.GetSecond(), c.s);
    }

    // Too few fields: false and nothing changed.
    for (const char16_t* text : {u"", u"2006:05", u"    :  :  ", u"2006-05-06"}) {
        // Starts from a valid date, since a default one could not show that a failed parse leaves
        // the object unchanged.
        XpDateTime t(2.25);
        EXPECT_FALSE(t.Parse(XpString(text))) << XpString(text);
        EXPECT_TRUE(t.IsValid());
        EXPECT_EQ(t.GetValue(), 2.25);
    }
    // Enough fields that make no date: false and invalid.
    XpDateTime t(2.25);
    EXPECT_FALSE(t.Parse(XpString(u"2006:02:30 00:00:00")));
    EXPECT_FALSE(t.IsValid());
    EXPECT_FALSE(t.Parse(XpString(u"0000:00:00 00:00:00")));
    EXPECT_FALSE(t.Parse(XpString(u"99999999999:05:06")));

    // Other formats, literal '%' and an ignored field.
    EXPECT_TRUE(t.Parse(XpString(u"6.5.2006"), u"%d.%d.%d") == false); // day first is not a year
    EXPECT_TRUE(t.Parse(XpString(u"2006-05-06T07:08:09Z"), u"%d-%d-%dT%d:%d:%dZ"));
    EXPECT_EQ(t.GetSecond(), 9);
    // The starred field reads the 7 without storing it, so 2006 is still taken as the year, and
    // each doubled percent sign matches one in the text.
    EXPECT_TRUE(t.Parse(XpString(u"x 7 2006%05%06"), u"x %*d %d%%%d%%%d"));
    EXPECT_EQ(t.GetMonth(), 5);
}

TEST(XpDateTimeTest, RangeEndsAndTimelineOrder)
{
    XpDateTime last(9999, 12, 31, 23, 59, 59);
    ASSERT_TRUE(last.IsValid());
    EXPECT_LE(last.GetValue(), XP_DATE_MAX);
    last.AddTime(0, 0, 1);
    EXPECT_FALSE(last.IsValid());
    // Going back one second makes the date valid again, so an overflowing AddTime has to keep the
    // value it reached and not just the flag.
    last.SubtractTime(0, 0, 1);
    EXPECT_TRUE(last.IsValid());

    XpDateTime first(100, 1, 1, 0, 0, 0);
    ASSERT_TRUE(first.IsValid());
    EXPECT_FALSE((first - XP_ONE_SECOND).IsValid());

    // Below zero the date counts toward zero and the time forward.
    XpDateTime a(-1.25);
    // Adding nothing still has to bring -1.25 back unchanged from the timeline, where it lies at
    // -0.75.
    a.AddTime(0, 0, 0);
    EXPECT_EQ(a.GetValue(), -1.25);
    EXPECT_GT(a, XpDateTime(-1.0));
    EXPECT_LT(a, XpDateTime(-0.5));
    // Both have day part 0 and half a day of time, so they name the same noon.
    EXPECT_EQ(XpDateTime(-0.5), XpDateTime(0.5));

    EXPECT_EQ((a + 1.0).GetValue(), 0.25);
    EXPECT_EQ((XpDateTime(0.25) - 1.0).GetValue(), -1.25);
    XpDateTime b(-1.25);
    // On the timeline this is -0.75 + 0.5 = -0.25, a quarter day before day 0, which is written as
    // day -1 at 18:00.
    b.AddTime(12, 0, 0);
    EXPECT_EQ(b.GetValue(), -1.75); // 1899-12-29 18:00
    b += 0.25;
    EXPECT_EQ(b.GetValue(), 0.0);
    b -= 0.5;
    EXPECT_EQ(b.GetValue(), -1.5);

    const XpDateTimeSpan span = XpDateTime(2.25) - XpDateTime(-1.25);
    // Measured on the timeline: 2.25 - (-0.75). Subtracting the raw numbers would give 3.5.
    EXPECT_EQ(span.GetValue(), 3.0);
    EXPECT_TRUE(span.IsValid());
    EXPECT_FALSE((XpDateTime(XP_DATE_MAX) - XpDateTime(-1e7)).IsValid());
}

TEST(XpDateTimeTest, SecondsBetweenCountsTheShownSeconds)
{
    int64_t seconds = 0;
    EXPECT_TRUE(XpDateTime(2006, 5, 7, 0, 0, 1).SecondsBetween(XpDateTime(2006, 5, 6, 23, 59, 59), seconds));
    EXPECT_EQ(seconds, 2);
    EXPECT_TRUE(XpDateTime(1899, 12, 29, 6, 0, 0).SecondsBetween(XpDateTime(1900, 1, 1, 6, 0, 0), seconds));
    // The result is this date minus the argument, so it is negative when this date is the earlier
    // one.
    EXPECT_EQ(seconds, -3 * 86400);
    EXPECT_TRUE(XpDateTime(XP_DATE_MAX).SecondsBetween(XpDateTime(XP_DATE_MIN), seconds));
    EXPECT_EQ(seconds, 312413759999LL);
}

TEST(XpDateTimeTest, LocalTimeFollowsTheZonesDaylightSaving)
{
    // In a POSIX rule the sign is reversed: CET-1 lies one hour ahead of UTC.
    ZoneGuard zone(kCentralEurope);
    // 2006-07-01 10:00:00 UTC is 12:00 summer time; 2006-01-15 11:00:00 UTC
    // is 12:00 winter time.
    for (int64_t t : {int64_t{1151748000}, int64_t{1137322800}}) {
        // An int64_t is taken as seconds since 1970 and converted to local time, whereas a double
        // is a day number, so the argument's type picks the meaning.
        XpDateTime local(t);
        ASSERT_TRUE(local.IsValid());
        EXPECT_EQ(local.GetHour(), 12) << t;
        EXPECT_EQ(local.ToTime64(), t);

        XpDateTime set;
        EXPECT_TRUE(set.SetTime64(t));
        EXPECT_EQ(set, local);
    }

    XpDateTime utc(2006, 7, 1, 10, 0, 0);
    ASSERT_TRUE(utc.UtcToLocal());
    EXPECT_EQ(utc, XpDateTime(2006, 7, 1, 12, 0, 0));
    ASSERT_TRUE(utc.LocalToUtc());
    EXPECT_EQ(utc, XpDateTime(2006, 7, 1, 10, 0, 0));

    XpDateTime winter(2006, 1, 15, 23, 30, 0);
    ASSERT_TRUE(winter.UtcToLocal());
    EXPECT_EQ(winter, XpDateTime(2006, 1, 16, 0, 30, 0));

    // Far from 1970 too.
    XpDateTime old(1800, 6, 1, 12, 0, 0);
    XpDateTime back(old.ToTime64());
    EXPECT_EQ(back, old);

    // Out of range after the conversion: unchanged.
    XpDateTime top(9999, 12, 31, 23, 30, 0);
    // One hour later is in the year 10000. Unlike AddTime, a failed conversion leaves the date
    // valid and unchanged.
    EXPECT_FALSE(top.UtcToLocal());
    EXPECT_EQ(top, XpDateTime(9999, 12, 31, 23, 30, 0));
}

TEST(XpDateTimeTest, FileTimesCountFrom1601InUtc)
{
    // With UTC as the local zone, local and UTC readings agree and the expected numbers need no
    // offset.
    ZoneGuard zone("UTC0");
    int64_t fileTime = 0;
    ASSERT_TRUE(XpDateTime(1970, 1, 1, 0, 0, 0).ToFileTime(fileTime));
    // 134774 days from 1601 to 1970, times 86400 seconds, times 10000000 units of 100 nanoseconds.
    EXPECT_EQ(fileTime, 116444736000000000LL);
    ASSERT_TRUE(XpDateTime(1601, 1, 1, 0, 0, 1).ToFileTime(fileTime));
    EXPECT_EQ(fileTime, 10000000LL);
    EXPECT_FALSE(XpDateTime(1600, 12, 31, 23, 59, 59).ToFileTime(fileTime));
    EXPECT_FALSE(XpDateTime().ToFileTime(fileTime));

    // Out of the valid range: invalid.
    EXPECT_FALSE(XpDateTime(int64_t{253402300800}).IsValid()); // 10000-01-01
    XpDateTime kept(2.25);
    // The constructor has no earlier value and ends up invalid, while SetTime64 refuses the same
    // time and keeps the old date.
    EXPECT_FALSE(kept.SetTime64(int64_t{253402300800}));
    EXPECT_EQ(kept.GetValue(), 2.25);
    EXPECT_TRUE(XpDateTime::Now().IsValid());
}

TEST(XpDateTimeTest, TextsUseTheLocaleAndAreEmptyWhenInvalid)
{
    // Names follow the thread's locale; this thread runs with "C".
    locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
    // Must hold before uselocale, which given a null locale changes nothing and just returns the
    // current one.
    ASSERT_NE(c, locale_t{});
    locale_t previous = uselocale(c);
    EXPECT_EQ(xpWeekdayName(1, false), XpString(u"Monday"));
    EXPECT_EQ(xpWeekdayName(0, true), XpString(u"Sun"));
    EXPECT_EQ(xpMonthName(5, false), XpString(u"May"));
    EXPECT_EQ(xpMonthName(12, true), XpString(u"Dec"));
    EXPECT_TRUE(xpWeekdayName(7, false).IsEmpty());
    EXPECT_TRUE(xpMonthName(0, true).IsEmpty());
    // The old locale goes back first, because a locale still in use by a thread must not be freed.
    uselocale(previous);
    freelocale(c);

    // Dates and times in the user's locale, whichever it is here.
    const XpDateTime d(2006, 5, 6, 12, 34, 56);
    const XpString date = d.FormatDate(0);
    const XpString time = d.FormatTime(2, true);
    EXPECT_NE(date.Find(u"2006"), -1) << date;
    EXPECT_NE(time.Find(u"34"), -1) << time;
    EXPECT_NE(time.Find(u"56"), -1) << time;
    EXPECT_EQ(d.FormatTime(0, true).Find(u"34"), -1);
    EXPECT_EQ(d.Format(0, 2, true), date + u" " + time);
}

TEST(XpDateTimeSpanTest, PartsAndTotals)
{
    const XpDateTimeSpan span(1, 2, 3, 4);
    EXPECT_TRUE(span.IsValid());
    EXPECT_EQ(span.GetDays(), 1);
    EXPECT_EQ(span.GetTotalSeconds(), 93784);
    // Totals drop the fraction: 93784 seconds are 1563.07 minutes and 26.05 hours. GetHours and
    // its kin give what remains after the larger units.
    EXPECT_EQ(span.GetTotalMinutes(), 1563);
    EXPECT_EQ(span.GetTotalHours(), 26);
    EXPECT_EQ(span.GetTotalDays(), 1);
    EXPECT_EQ(span.GetHours(), 2);
    EXPECT_EQ(span.GetMinutes(), 3);
    EXPECT_EQ(span.GetSeconds(), 4);

    const XpDateTimeSpan back = -span;
    EXPECT_EQ(back.GetTotalSeconds(), -93784);
    // The sign goes to each part, so a negative span reads as -1 day and -2 hours, not as -2 days
    // and 22 hours.
    EXPECT_EQ(back.GetHours(), -2);
    EXPECT_EQ(back.GetDays(), -1);

    // Totals beyond 32 bits.
    EXPECT_EQ(XpDateTimeSpan(30000.0).GetTotalSeconds(), 2592000000LL);
    XpDateTimeSpan longest(XP_SPAN_MAX);
    EXPECT_TRUE(longest.IsValid());
    EXPECT_EQ(longest.GetTotalSeconds(), 312413759999LL);
}

TEST(XpDateTimeSpanTest, InvalidSpansPoisonArithmeticAndOrder)
{
    const XpDateTimeSpan tooLong(XP_SPAN_MAX + 1.0);
    const XpDateTimeSpan day(1.0);
    EXPECT_FALSE(tooLong.IsValid());

    const XpDateTimeSpan sum = tooLong + day;
    EXPECT_FALSE(sum.IsValid());
    // An invalid operand leaves the result with length 0 as well as the cleared flag.
    EXPECT_EQ(sum.GetValue(), 0.0);
    XpDateTimeSpan acc(day);
    acc -= tooLong;
    EXPECT_FALSE(acc.IsValid());
    EXPECT_FALSE((XpDateTimeSpan(XP_SPAN_MAX) + day).IsValid());
    EXPECT_EQ((day + day).GetValue(), 2.0);
    EXPECT_EQ((day - XpDateTimeSpan(0.5)).GetValue(), 0.5);

    EXPECT_TRUE(day < XpDateTimeSpan(2.0));
    EXPECT_FALSE(day < tooLong);
    EXPECT_FALSE(tooLong > day);
    EXPECT_TRUE(day <= XpDateTimeSpan(1.0));
    EXPECT_TRUE(tooLong <= XpDateTimeSpan(XP_SPAN_MAX + 1.0)); // equal flags and lengths
    EXPECT_FALSE(tooLong >= day);
    // Both are invalid, but the sum has length 0, and equality compares length as well as flag.
    EXPECT_NE(tooLong, XpDateTimeSpan(XP_SPAN_MAX + 1.0) + day);
    EXPECT_EQ(XpDateTimeSpan(), XpDateTimeSpan(0.0));
}

} // namespace xp_date_time_test
