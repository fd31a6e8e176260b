#pragma once
// The identity of a document: the one rule by which every layer (the
// document manager, the pending versions, the window layer's document
// templates and recent-file list) decides whether two paths name the same
// document.
//
// A document is the file it is: two paths that both name an existing file
// name one document when its device and node are the same (a link, a
// folder reached another way, a relative path against the working folder);
// a path of a file that exists never names the same document as one of a
// file that does not; two paths of files away are one document when they
// are spelled the same way (XpFileOperation::NormalizePath: repeated '/'
// become one, "." steps go, a ".." step goes up from where the system is,
// a trailing '/' goes). Case counts where the file system counts it. The
// spelling is the key of maps (BfDocumentPathLess): callers hand absolute
// paths, as every way in makes them (XpFileOperation::MakeAbsolute).

#include "base/XpString.h"

// The spelling described above (XpFileOperation::NormalizePath); the empty
// path stays empty.
XpString bfDocumentIdentity(const XpString& path);

// Whether the two paths name the same document
// (XpFileOperation::IsSameFile).
bool bfSameDocumentPath(const XpString& a, const XpString& b);

// Orders paths by their spelling.
struct BfDocumentPathLess {
    bool operator()(const XpString& a, const XpString& b) const;
};
