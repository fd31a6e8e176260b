#pragma once
// A visitor of contents records: a record's accept calls visit with itself,
// for folders and files alike.

#include "base/XpSharedPtr.h"

namespace tessaro_browser {

class BbContents;

class BbContentsVisitor {
public:
    virtual ~BbContentsVisitor() = default;

    virtual void visitItem(const XpSharedPtr<BbContents>& contents) = 0;
    virtual void visitComposite(const XpSharedPtr<BbContents>& contents) = 0;
    virtual void visit(const XpSharedPtr<BbContents>& contents) = 0;
};

} // namespace tessaro_browser
