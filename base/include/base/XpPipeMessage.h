#pragma once
// The messages the suite's programs hand each other about image files
// ("this file was updated"), and their text form, shared by the socket that
// pellora listens on, the converter's notices and the items dragged between
// the programs.
//
// The text is the percent-encoded path, then "?Command=<n>&Version=<n>"
// (decimal). Percent-encoding replaces each character of the reserved set
// (space < > # % " { } | \ ^ [ ] ` ; / ? : @ & = + $ ,) by '%' and two
// upper-case hexadecimal digits; every other character, non-ASCII included,
// stays as it is (it travels as UTF-8 on the socket). Texts are UTF-16.

#include <cstdint>

#include "base/XpString.h"

struct PipeMessage {
    XpString path;
    int32_t command = 0;
    int32_t version = 0;
};

XpString percentEncode(const XpString& text);
// Every '%' followed by two hexadecimal digits becomes the character of
// that value; any other '%' stays.
XpString percentDecode(const XpString& text);

// The text before the first '?'.
XpString queryStripParams(const XpString& text);
// The value of key: the text after "key=" (the key following '?' or '&') up
// to the next '&'; empty when absent.
XpString queryGetParam(const XpString& text, const XpString& key);

XpString encodePipeMessage(const PipeMessage& message);
// Path: the decoded text before '?'; command and version: the decimal
// values of the decoded parameters, 0 when absent or not a number.
PipeMessage decodePipeMessage(const XpString& text);
