#pragma once
// The functions libfundix.so exports to an installer: plain C, 32-bit
// integer results (S_OK 0, E_FAIL 0x80004005 where a function answers
// those), UTF-8 texts, and a QWidget* where a dialog is meant.
//
// FDX_GetOSVerion (spelled so) names releases of another system: here it
// answers the code 99 ("another release"), service pack 0 and edition 99.
// FDX_IsWow64 answers 1 only for a 32-bit process on a 64-bit kernel.
// FDX_CompareGMTTime compares a folder's birth time with a moment given in
// the zone nine hours ahead of UTC: 1 when the folder was made before it,
// 0 in the same second, -1 after it, -2 for a missing path, a path that is
// not a folder, or a file system that records no birth time, and -3 for a
// year outside 1970..3000, a month outside 1..12 or a day outside 1..31.
// FDX_SetEULA sets the UTF-16 little-endian text of a file as the text of a
// dialog's numbered control (see fdxSetEulaFromStream).

#include <cstdint>

#define FDX_EXPORT extern "C" __attribute__((visibility("default")))

FDX_EXPORT int32_t FDX_GetOSVerion(int32_t* osCode, int32_t* servicePack, int32_t* edition);
FDX_EXPORT int32_t FDX_IsWow64();
FDX_EXPORT int32_t FDX_CompareGMTTime(const char* path, int32_t year, int32_t month, int32_t day, int32_t hour,
                                      int32_t minute, int32_t second);
FDX_EXPORT int32_t FDX_SetEULA(void* dialog, int32_t controlId, const char* path);
