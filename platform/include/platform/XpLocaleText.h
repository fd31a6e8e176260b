#pragma once
// Date and time texts of a locale: day and month names, and dates and times
// in the locale's own forms.
//
// Texts come out as UTF-8 whatever the locale's character set. Where a
// locale has no text (an empty name, a format that yields nothing), a plain
// English text or an ISO-like form is used instead, so a valid request never
// answers the empty text.
//
// A locale argument is a handle from newlocale/uselocale; LC_GLOBAL_LOCALE is
// accepted and means the process-wide locale.

#include <locale.h>

#include <ctime>
#include <string>

// The user's default locale, as the environment (LANG, LC_*) names it;
// created once and kept for the life of the process. "C" when the
// environment names no usable locale.
locale_t xpUserLocale();

// The calling thread's current locale (LC_GLOBAL_LOCALE when the thread has
// none of its own).
locale_t xpThreadLocale();

// Full or abbreviated name of a day of the week (0 = Sunday .. 6) or a month
// (1 .. 12); empty outside the range.
std::string xpLocaleWeekdayName(locale_t locale, int weekday, bool abbreviated);
std::string xpLocaleMonthName(locale_t locale, int month, bool abbreviated);

// Date forms: short (digits, four-digit year), long (with day and month
// names), year and month. Any other style is the locale's default, the short
// form.
enum class XpLocaleDateStyle { Short = 0, Long = 1, YearMonth = 2 };

// The date of `parts` (tm_year, tm_mon, tm_mday and tm_wday used) in the
// locale's form of that style.
std::string xpLocaleFormatDate(locale_t locale, const std::tm& parts, int style);

// The time of `parts`: precision 0 hours only, 1 hours and minutes, anything
// else with seconds; in the locale's 12- or 24-hour form, or always 24-hour
// without a day-half marker when force24 is set.
std::string xpLocaleFormatTime(locale_t locale, const std::tm& parts, int precision, bool force24);
