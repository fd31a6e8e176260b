#pragma once
// Repairing image files that a camera wrote a few bytes short.
//
// Some cameras end a file a few bytes early, so that its last strip or its
// raw data reaches past the end. Such a file is repaired, with the user's
// consent, by appending fill bytes until it has its full length; nothing else
// in the file changes. The readers that can detect the case take two
// callbacks from their caller, who owns the dialogue with the user. The
// RAW reader repairs into a copy (xpRepairedCopyFor) and leaves the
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

// The repaired copy of the file as it is now: a copy with `count` fill bytes
// appended, beside it under a hidden name that tells which file it was made
// from (".<title>-repaired-<key><extension>", the key taken from the file's
// device, node, size and modification time). A whole copy made earlier of
// the same file is taken as it is; otherwise one is written, whole or not
// at all, the file itself only read. Copies made of the file before it last
// changed (and copies of its name under older names) are removed. 0, or the
// code of the first failing step.
XpResult xpRepairedCopyFor(const XpString& path, uint64_t count, XpString& copy);
// Whether a whole repaired copy of the file as it is now is there already
// (its path in copy); stale copies are removed as above.
bool xpFindRepairedCopy(const XpString& path, uint64_t count, XpString& copy);
// True for a name xpRepairedCopyFor gives its copies.
bool xpIsRepairedCopyName(const XpString& name);
