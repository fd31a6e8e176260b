#pragma once
// The identity of a document: the one rule by which every layer (the
// document manager, the pending versions, the window layer's document
// templates and recent-file list) decides whether two paths name the same
// document.
//
// Paths are compared exactly, code unit for code unit, after the same
// spelling of a path has been made: repeated '/' become one, "." steps go,
// a ".." step takes the step before it away (at the root it stays at the
// root), and a trailing '/' goes. Case counts, as it does in the names of
// Linux file systems: "IMG.qm2" and "img.qm2" are two documents. Links are
// not followed (two links to one file are two documents, as the user named
// them). A relative path keeps its leading steps; callers hand absolute
// paths.

#include "base/XpString.h"

// The spelling described above; the empty path stays empty.
XpString bfDocumentIdentity(const XpString& path);

// Whether the two paths name the same document.
bool bfSameDocumentPath(const XpString& a, const XpString& b);

// Orders paths so that paths naming the same document are equivalent.
struct BfDocumentPathLess {
    bool operator()(const XpString& a, const XpString& b) const;
};
