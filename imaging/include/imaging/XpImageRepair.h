#pragma once
// Repairing image files that a camera wrote a few bytes short.
//
// Some cameras end a file a few bytes early, so that its last strip or its
// raw data reaches past the end. Such a file is repaired, with the user's
// consent, by appending fill bytes until it has its full length; nothing else
// in the file changes. The readers that can detect the case take two
// callbacks from their caller, who owns the dialogue with the user. The
// RAW reader repairs into a copy (xpWriteRepairedCopy) and leaves the
// photographer's file as it is.

#include <cstdint>
#include <functional>

#include "base/XpResult.h"
#include "base/XpString.h"

// Asks whether the file at the path may be repaired; true allows it.
using XpAskRepairCallback = std::function<bool(const XpString& path)>;
// Told once a repair has made the file at the path readable.
using XpRepairedCallback = std::function<void(const XpString& path)>;

// The byte appended to a short file.
inline constexpr uint8_t XP_REPAIR_FILL_BYTE = 0x1A;

// Appends `count` fill bytes at the end of the file. A read-only file is
// made writable for the repair and read-only again afterwards, also when the
// repair fails. 0, 0x8105 for a missing file, or the first failing code of
// opening, writing or closing.
XpResult xpAppendFillBytes(const XpString& path, uint64_t count);

// Writes a copy of the file with `count` fill bytes appended, beside it under
// a hidden name of its own (".<title>-repaired-<n><extension>", the first
// free n), and answers its path. The copy appears whole or not at all; the
// original is only read. 0, or the code of the first failing step (nothing
// is left behind then).
XpResult xpWriteRepairedCopy(const XpString& path, uint64_t count, XpString& copy);
