#pragma once
// The contents tree of the converter's file browser: every record the
// browser has met, arranged by identity level (BbUrl.h) below a search root
// with an empty identity: the scheme root "file://", the root folder "/",
// then one level per folder and the files.
//
// `find` descends from the search root level by level, taking at each level
// the child whose name is the whole next level of the identity, so "a.tif"
// never hides "a.tiff" and a file "x.jpg" never hides a folder "x.jpg/".
// Names compare case-sensitively. Missing levels are made on demand by
// `add`. Every operation holds the tree's lock; records take their own
// locks inside it.

#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "base/XpSyncObject.h"
#include "tessaro_browser/BbContents.h"
#include "tessaro_browser/BbContentsVisitor.h"

namespace tessaro_browser {

// Finds the record of one identity when the search root accepts it.
class BbContentsVisitorFindContents : public BbContentsVisitor {
public:
    explicit BbContentsVisitorFindContents(const XpString& target);

    void visitItem(const XpSharedPtr<BbContents>& contents) override;
    void visitComposite(const XpSharedPtr<BbContents>& contents) override;
    void visit(const XpSharedPtr<BbContents>& contents) override;
    virtual XpSharedPtr<BbContents> found() const { return m_found; }

    // The first level of a rest of an identity: a scheme with its "://",
    // else the text up to and including the next "/", else all of it.
    static XpString nextLevel(const XpString& remaining);

private:
    bool matches(const XpSharedPtr<BbContents>& contents) const;

    const XpString m_target;
    const XpString m_targetName;
    XpString m_remaining;
    XpSharedPtr<BbContents> m_found;
};

class BbContentsTree {
public:
    BbContentsTree();
    virtual ~BbContentsTree();

    BbContentsTree(const BbContentsTree&) = delete;
    BbContentsTree& operator=(const BbContentsTree&) = delete;

    // The record of that identity ("" is the search root), or empty.
    XpSharedPtr<BbContents> find(const XpString& identity);
    bool contains(const XpString& identity);

    // Makes the record `name` (a folder when it ends with "/") under the
    // record parentIdentity, making the missing levels above it first.
    // 0; 0x8204 when the parent has a child of that name (which stays);
    // 0x8202 when no parent level can be found or made.
    XpResult add(const XpString& name, const XpString& parentIdentity);
    // add(bbUrlName(identity), bbParentUrl(identity)).
    XpResult addIdentity(const XpString& identity);
    // Detaches the record from its parent (it lives on while held): 0, or
    // 0x8000 for an identity the tree does not hold and for the search root.
    XpResult remove(const XpString& identity);

    // The identity of the search root, under which the scheme root is added.
    XpString searchRootIdentity() const { return XpString(); }

private:
    XpCriticalSection m_lock;
    XpSharedPtr<BbContents> m_root;
    XpSharedPtr<BbContents> m_searchRoot;
};

} // namespace tessaro_browser
