#pragma once
// The messages the suite's programs hand each other about image files
// ("open this file", "this file was updated"), and their text form, shared
// by the socket that pellora listens on, the converter's notices and the
// items dragged between the programs.
//
// The text is the percent-encoded path, then "?Command=<n>&Version=<n>"
// (decimal). Percent-encoding replaces each character of the reserved set
// (space < > # % " { } | \ ^ [ ] ` ; / ? : @ & = + $ ,) by '%' and two
// upper-case hexadecimal digits; every other character, non-ASCII included,
// stays as it is (it travels as UTF-8 on the socket). Texts are UTF-16.
//
// Commands: 1 open (add the file or folder to pellora's workspace, or open
// it when it is a workspace file), 2 the file was rewritten (refresh its
// item and previews), 3 bring pellora's main window to the front.

#include <cstdint>

#include "base/XpString.h"

// The endpoint pellora listens on (xpLocalSocketPath of this name).
inline constexpr const char* kPelloraPipeName = "vizeRawApp_Pipe";

inline constexpr int32_t kPipeCommandOpen = 1;
inline constexpr int32_t kPipeCommandRefresh = 2;
inline constexpr int32_t kPipeCommandActivate = 3;

struct PipeMessage {
    XpString path;
    int32_t command = 0;
    int32_t version = 0;
};

XpString percentEncode(const XpString& text);
// A '%' followed by at least two characters takes them as hexadecimal
// digits (a character that is no digit counts as 0) and becomes the
// character of that value; a decoded NUL adds nothing, so that a path never
// holds one. A '%' among the last two characters stays.
XpString percentDecode(const XpString& text);

// The text before the first '?'.
XpString queryStripParams(const XpString& text);
// The value of key: the text after "key=" (the key following '?' or '&') up
// to the next '&'; empty when absent.
XpString queryGetParam(const XpString& text, const XpString& key);
// The text with the parameter key set to value: an existing value of the key
// replaced (the parameters after it kept in place), else "&key=value"
// appended, or "?key=value" when the text has no query part yet.
XpString querySetParam(const XpString& text, const XpString& key, const XpString& value);

XpString encodePipeMessage(const PipeMessage& message);
// Path: the decoded text before '?'; command and version: the numbers at the
// start of the decoded parameters (xpLeadingNumber), 0 when absent.
PipeMessage decodePipeMessage(const XpString& text);

// The number at the start of the text, read as the C library's atoi reads
// it: blanks skipped, an optional sign, then decimal digits up to the first
// other character ("12x" gives 12); no digits give 0; a value beyond the
// 32-bit range is held at its limit.
int32_t xpLeadingNumber(const XpString& text);
