/*
 * Checks weekday and month names and the date and time forms against the C locale, whose texts are
 * fixed, so the expected strings do not depend on the machine's language. CLocale owns the locale
 * object for one test and converts to the handle the functions take; Sample gives the one moment
 * that is formatted.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "platform/XpLocaleText.h"

namespace xp_locale_text_test {

namespace {

// 2006-05-06 (a Saturday) 18:04:05.
std::tm Sample()
{
    std::tm tm{};
    // Years count from 1900 and months from 0, so 106 and 4 mean May 2006.
    tm.tm_year = 106;
    tm.tm_mon = 4;
    tm.tm_mday = 6;
    tm.tm_wday = 6;
    // Days of the year count from 0: 31 + 28 + 31 + 30 + 5 = 125.
    tm.tm_yday = 125;
    tm.tm_hour = 18;
    tm.tm_min = 4;
    tm.tm_sec = 5;
    return tm;
}

class CLocale {
public:
    CLocale() : m_locale(newlocale(LC_ALL_MASK, "C", locale_t{})) {}
    ~CLocale() { freelocale(m_locale); }
    operator locale_t() const { return m_locale; }

private:
    locale_t m_locale;
};

} // namespace

TEST(XpLocaleTextTest, NamesInRangeAndEmptyOutside)
{
    CLocale c;
    // Weekdays run from 0 for Sunday, months from 1 for January.
    EXPECT_EQ(xpLocaleWeekdayName(c, 0, false), "Sunday");
    EXPECT_EQ(xpLocaleWeekdayName(c, 6, true), "Sat");
    EXPECT_EQ(xpLocaleMonthName(c, 1, false), "January");
    EXPECT_EQ(xpLocaleMonthName(c, 9, true), "Sep");
    EXPECT_EQ(xpLocaleWeekdayName(c, -1, false), "");
    EXPECT_EQ(xpLocaleMonthName(c, 13, false), "");
    // The process-wide locale is accepted as well.
    EXPECT_FALSE(xpLocaleMonthName(LC_GLOBAL_LOCALE, 5, false).empty());
    EXPECT_NE(xpUserLocale(), locale_t{});
}

TEST(XpLocaleTextTest, DateAndTimeFormsOfTheCLocale)
{
    CLocale c;
    const std::tm tm = Sample();
    EXPECT_EQ(xpLocaleFormatDate(c, tm, 0), "05/06/2006"); // four-digit year
    EXPECT_EQ(xpLocaleFormatDate(c, tm, 1), "Saturday, May 6, 2006");
    EXPECT_EQ(xpLocaleFormatDate(c, tm, 2), "May 2006");
    // A form number with no form of its own gives the same text as form 0.
    EXPECT_EQ(xpLocaleFormatDate(c, tm, 7), "05/06/2006");

    EXPECT_EQ(xpLocaleFormatTime(c, tm, 0, false), "18");
    EXPECT_EQ(xpLocaleFormatTime(c, tm, 1, false), "18:04");
    EXPECT_EQ(xpLocaleFormatTime(c, tm, 2, false), "18:04:05");
    EXPECT_EQ(xpLocaleFormatTime(c, tm, 9, true), "18:04:05");

    // The thread's own locale is left as it was.
    EXPECT_EQ(uselocale(locale_t{}), xpThreadLocale());
}

} // namespace xp_locale_text_test
