/*
 * Tests small system helpers on values passed in by the test: the check for a 32-bit process on a
 * 64-bit kernel, the range of dates that may be compared, and the comparison of a birth time with
 * a date given nine hours ahead of UTC. The time tests change TZ for a scope to show that the
 * local zone has no influence. Expected values are fixed second counts or come from the C library.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <string>
#include <tuple>

#include "fundix/FdxSystem.h"

namespace fdx_system_test {

namespace {

// Sets TZ for the scope.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone)
    {
        if (const char* old = getenv("TZ")) {
            m_had = true;
            // Copied, because the pointer from getenv may no longer be valid after setenv.
            m_old = old;
        }
        setenv("TZ", zone, 1);
        // Makes the C library take up the new zone; changing the variable alone may not reach it.
        tzset();
    }
    ~ZoneScope()
    {
        // An unset TZ and an empty one mean different things, so the variable is removed if it was
        // not there before.
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_had = false;
    std::string m_old;
};

// The C library's reading of the same fields as UTC, shifted by the zone's
// nine hours: the independent reference of the calendar arithmetic.
int64_t referenceSeconds(int year, int month, int day, int hour, int minute, int second)
{
    tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // timegm also carries fields that are out of range, so odd inputs have a defined reference.
    return static_cast<int64_t>(timegm(&fields)) - 9 * 3600;
}

} // namespace

TEST(FdxSystem, Wow64IsA32BitProcessOnA64BitKernel)
{
    struct Case {
        bool process32;
        const char* machine;
        int32_t answer;
    };
    const Case cases[] = {
        {true, "x86_64", 1}, {true, "aarch64", 1}, {true, "i686", 0},
        {true, "armv7l", 0}, {false, "x86_64", 0}, {true, "", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fdxIsWow64For(c.process32, XpStringA(c.machine)), c.answer) << c.machine << " " << c.process32;
}

TEST(FdxSystem, DatesOutsideTheirRangeAreRefused)
{
    EXPECT_TRUE(fdxIsCompareDateValid(1970, 1, 1));
    EXPECT_TRUE(fdxIsCompareDateValid(3000, 12, 31));
    for (const auto& [y, m, d] : {std::tuple{1969, 6, 1}, {3001, 6, 1}, {2007, 0, 1}, {2007, 13, 1}, {2007, 6, 0},
                                  {2007, 6, 32}})
        EXPECT_FALSE(fdxIsCompareDateValid(y, m, d)) << y << "-" << m << "-" << d;
}

TEST(FdxSystem, TheGivenTimeIsNineHoursAheadOfUtcInEveryLocalZone)
{
    const int64_t birth = 1182999600; // 2007-06-28 03:00:00 UTC
    const int64_t birthOnSwitch = 1173596400; // 2007-03-11 07:00:00 UTC, when New York went to summer time
    for (const char* zone : {"UTC", "Asia/Tokyo", "America/New_York"}) {
        ZoneScope scope(zone);
        // 03:00 UTC plus nine hours is 12:00, hence equal. The sign is positive when the given
        // time lies after the birth and negative when it lies before.
        EXPECT_EQ(fdxCompareBirthTime(birth, 2007, 6, 28, 12, 0, 0), 0) << zone;
        EXPECT_EQ(fdxCompareBirthTime(birth, 2007, 6, 28, 12, 0, 1), 1) << zone;
        EXPECT_EQ(fdxCompareBirthTime(birth, 2007, 6, 28, 11, 59, 59), -1) << zone;
        EXPECT_EQ(fdxCompareBirthTime(birthOnSwitch, 2007, 3, 11, 16, 0, 0), 0) << zone;
        EXPECT_EQ(fdxCompareBirthTime(birthOnSwitch, 2007, 3, 11, 15, 59, 59), -1) << zone;
        EXPECT_EQ(fdxCompareBirthTime(birthOnSwitch, 2007, 3, 11, 16, 0, 1), 1) << zone;
    }
    // Before 1970 once shifted, and a birth before 1970: plain arithmetic.
    EXPECT_EQ(fdxJapanTimeToSeconds(1970, 1, 1, 0, 0, 0), -32400);
    // The given time is -32400 here; -100 is a later birth and yields -1, while -40000 is an
    // earlier one and yields 1.
    EXPECT_EQ(fdxCompareBirthTime(-100, 1970, 1, 1, 0, 0, 0), -1);
    EXPECT_EQ(fdxCompareBirthTime(-40000, 1970, 1, 1, 0, 0, 0), 1);
    EXPECT_EQ(fdxCompareBirthTime(-32400, 1970, 1, 1, 0, 0, 0), 0);
}

TEST(FdxSystem, CalendarArithmeticAgreesWithTheCLibrary)
{
    ZoneScope scope("UTC");
    // Impossible fields have to carry over: 31 February 2007 counts as 3 March, 25:61:61 as
    // 02:02:01 on the next day, and hour -1 as 23:00 on the day before.
    const int cases[][6] = {
        {1970, 1, 1, 0, 0, 0},    {2007, 6, 28, 12, 0, 0},  {2000, 2, 29, 23, 59, 59}, {2100, 3, 1, 0, 0, 0},
        {3000, 12, 31, 23, 59, 59}, {2007, 2, 31, 0, 0, 0}, {2007, 6, 28, 25, 61, 61}, {1999, 12, 31, -1, 0, 0},
        {2024, 2, 29, 9, 0, 0},   {1970, 1, 1, 8, 59, 59},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fdxJapanTimeToSeconds(c[0], c[1], c[2], c[3], c[4], c[5]),
                  referenceSeconds(c[0], c[1], c[2], c[3], c[4], c[5]))
            << c[0] << "-" << c[1] << "-" << c[2] << " " << c[3] << ":" << c[4] << ":" << c[5];
}

} // namespace fdx_system_test
