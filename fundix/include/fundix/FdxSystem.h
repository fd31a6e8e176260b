#pragma once
// What the installer asks of the system before it installs: the rules
// behind FDX_IsWow64 and FDX_CompareGMTTime, computed without the system so
// that they can be checked for any machine and any moment.

#include <cstdint>

#include "base/XpString.h"

// The answers of FDX_CompareGMTTime besides 1, 0 and -1.
inline constexpr int32_t FDX_TIME_NO_FOLDER = -2; // missing, not a folder, or no birth time recorded
inline constexpr int32_t FDX_TIME_INVALID = -3;   // year, month or day out of range

// 1 for a 32-bit process on a kernel of a 64-bit machine ("x86_64",
// "aarch64"), else 0.
int32_t fdxIsWow64For(bool process32Bit, const XpStringA& machine);

// Year 1970 to 3000, month 1 to 12, day 1 to 31; the time of day is not
// checked.
bool fdxIsCompareDateValid(int32_t year, int32_t month, int32_t day);

// Seconds since 1970-01-01 00:00 UTC of a date and time in the zone nine
// hours ahead of UTC, by plain calendar arithmetic (no local time is
// involved; fields out of their range carry over, negative before 1970).
int64_t fdxJapanTimeToSeconds(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                              int32_t second);

// 1 when the given moment (UTC+9) lies after the birth time (the folder was
// created earlier), -1 when before, 0 when they are the same second.
int32_t fdxCompareBirthTime(int64_t birthSeconds, int32_t year, int32_t month, int32_t day, int32_t hour,
                            int32_t minute, int32_t second);
