#pragma once
// Result codes. Every operation that can fail answers a signed 32-bit code:
// 0 is success, failures are grouped by their high byte.
//   0x80xx general, 0x81xx files, 0x82xx threads and waits, 0x84xx memory,
//   0x85xx settings and property lists, 0x86xx image and tag data,
//   0x88xx colour management.
// Exceptions never cross an interface; they are turned into these codes.

#include <cstdint>

using XpResult = int32_t;

inline constexpr XpResult XP_OK = 0;

// General
inline constexpr XpResult XP_E_FAIL = 0x8000;          // failure or cancel

// Threads and waits
inline constexpr XpResult XP_E_SYNC_SYSTEM = 0x8200;   // any other system failure
inline constexpr XpResult XP_E_TIMEOUT = 0x8201;
inline constexpr XpResult XP_E_NOT_OWNER = 0x8202;
inline constexpr XpResult XP_E_NOT_SUPPORTED = 0x8203;
inline constexpr XpResult XP_E_ABANDONED = 0x8204;
inline constexpr XpResult XP_E_SELF_JOIN = 0x8205;
inline constexpr XpResult XP_E_INVALID_HANDLE = 0x8206;
inline constexpr XpResult XP_E_PRIORITY_REFUSED = 0x8207;

// Memory
inline constexpr XpResult XP_E_OUT_OF_MEMORY = 0x8401;

inline constexpr bool xpSucceeded(XpResult r) { return r == XP_OK; }
