#pragma once
// The identity of a document: the one rule by which every layer (the
// document manager, the pending versions, the window layer's document
// templates and recent-file list) decides whether two paths name the same
// document.
//
// A document is the file it is: two paths name one document when they are
// spelled the same way (repeated '/' become one, "." steps go, a ".." step
// takes the step before it away, a trailing '/' goes), or when both name an
// existing file with the same device and node (a link, a folder reached
// another way, a relative path against the working folder). Case counts
// where the file system counts it. The spelling is the key of maps
// (BfDocumentPathLess): callers hand absolute paths, as every way in makes
// them (XpFileOperation::MakeAbsolute).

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
