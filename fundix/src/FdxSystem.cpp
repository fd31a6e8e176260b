/*
 * Decides a few system questions by plain arithmetic, without asking the system; a date in Japan
 * time becomes Unix seconds so it can be compared with a birth time.
 */
#include "fundix/FdxSystem.h"

namespace {

constexpr int64_t kJapanOffsetSeconds = 9 * 3600;

// Days from 1970-01-01 to the date of the proleptic Gregorian calendar; a
// month out of 1..12 carries into the year, a day out of its month into the
// next months.
int64_t daysFromCivil(int64_t year, int64_t month, int64_t day)
{
    year += (month - 1) / 12;
    month = (month - 1) % 12 + 1;
    // Division truncates toward zero: month 0 leaves 0 here and becomes December of the year
    // before.
    if (month < 1) {
        month += 12;
        --year;
    }
    // Years start in March here, so January and February count as months 10 and 11 of the previous
    // year and a leap day comes last.
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468 + (day - 1);
}

} // namespace

int32_t fdxIsWow64For(bool process32Bit, const XpStringA& machine)
{
    if (!process32Bit)
        return 0;
    return machine == "x86_64" || machine == "aarch64" ? 1 : 0;
}

bool fdxIsCompareDateValid(int32_t year, int32_t month, int32_t day)
{
    return year >= 1970 && year <= 3000 && month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

int64_t fdxJapanTimeToSeconds(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                              int32_t second)
{
    const int64_t days = daysFromCivil(year, month, day);
    // 09:00:00 on 1 January 1970 in Japan gives 0.
    return days * 86400 + int64_t(hour) * 3600 + int64_t(minute) * 60 + second - kJapanOffsetSeconds;
}

int32_t fdxCompareBirthTime(int64_t birthSeconds, int32_t year, int32_t month, int32_t day, int32_t hour,
                            int32_t minute, int32_t second)
{
    const int64_t given = fdxJapanTimeToSeconds(year, month, day, hour, minute, second);
    // The sign describes the given time: 1 means it is later than the birth.
    if (given > birthSeconds)
        return 1;
    return given < birthSeconds ? -1 : 0;
}
