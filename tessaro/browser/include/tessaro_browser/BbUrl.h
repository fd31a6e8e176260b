#pragma once
// Identity texts of the converter's file browser.
//
// Every folder and file the browser knows is named by an identity: "file://"
// followed by its absolute Linux path, a folder's ending with "/". The path
// "/home/u/a.jpg" is the identity "file:///home/u/a.jpg", the folder
// "/home/u" is "file:///home/u/" and the root folder "/" is "file:///".
// Nothing is converted on the way: a backslash is an ordinary character of a
// Linux name, and a byte of a name that is not UTF-8 travels as its lone
// surrogate (see platform/XpUtf.h) both ways. Names and identities compare
// case-sensitively; only the scheme root "file://" is recognised in any case.
//
// The identity is built of levels, each adding its name to its parent's
// identity: the scheme root "file://", the root folder "/", one level per
// folder ("home/", "u/") and the file ("a.jpg").

#include "base/XpString.h"

namespace tessaro_browser {

// The scheme of every identity, with its separator.
inline constexpr const char16_t* kBbFileScheme = u"file://";

// The text before the first "://"; empty when there is none.
XpString bbUrlScheme(const XpString& identity);

// True for the scheme root "file://", in any letter case.
bool bbIsRootUrl(const XpString& identity);

// True when the identity is not empty and ends with "/" (a folder).
bool bbUrlEndsWithSlash(const XpString& identity);

// The identity with "/" appended.
XpString bbAppendUrlSlash(const XpString& identity);

// A path as the browser names it: a relative one taken from the folder
// `base` (itself absolute; empty: the path stays relative and is refused by
// the identities), runs of "/" made one, "." levels dropped and ".." levels
// taking the level before them away (never above "/"). A trailing "/" is
// kept. Only the text is looked at: links are not followed.
XpString bbCleanPath(const XpString& path, const XpString& base = XpString());

// The identity of an absolute path, cleaned as bbCleanPath does: "file://"
// and the path, with "/" appended when asFolder is set or the path names an
// existing folder (and it does not end with one already). Empty for an
// empty or relative path.
XpString bbPathToUrl(const XpString& path, bool asFolder);

// The path of an identity: the text after "file://" without the trailing
// "/" of a folder ("file:///" gives "/"). Empty when the identity does not
// start with "file://" or names no absolute path.
XpString bbUrlToPath(const XpString& identity);

// The identity of the level above: "file:///home/u/" gives "file:///home/",
// "file:///" gives "file://"; empty for an empty identity and the scheme
// root.
XpString bbParentUrl(const XpString& identity);

// The name the last level adds: "x.jpg" for "file:///home/u/x.jpg", "u/"
// for "file:///home/u/", "/" for "file:///"; an empty identity and the
// scheme root are answered unchanged. The whole identity is considered,
// however long.
XpString bbUrlName(const XpString& identity);

} // namespace tessaro_browser
