/*
 * Answers whether two paths mean one document, and orders paths by their normalised form.
 */
#include "framework/BfDocumentPath.h"

#include "base/XpFileOperation.h"

XpString bfDocumentIdentity(const XpString& path)
{
    return XpFileOperation::NormalizePath(path);
}

bool bfSameDocumentPath(const XpString& a, const XpString& b)
{
    return XpFileOperation::IsSameFile(a, b);
}

bool BfDocumentPathLess::operator()(const XpString& a, const XpString& b) const
{
    // Spellings that normalise alike compare as neither less, so an ordered container holds them
    // as one key.
    return bfDocumentIdentity(a) < bfDocumentIdentity(b);
}
