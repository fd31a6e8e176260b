/*
 * Keeps the records of files and folders in a tree and finds them by identity. Everything added
 * hangs below the search root, where find() starts a visitor that cuts one url level off the
 * remaining text at each folder and stops at a match. add() makes missing parent levels before the
 * record itself. add() and remove() call find() while they hold m_lock, so the lock must be one
 * its owner can take again.
 */
#include "tessaro_browser/BbContentsTree.h"

#include "tessaro_browser/BbUrl.h"

namespace tessaro_browser {

BbContentsVisitorFindContents::BbContentsVisitorFindContents(const XpString& target)
    : m_target(target), m_targetName(bbUrlName(target)), m_remaining(target)
{
}

XpString BbContentsVisitorFindContents::nextLevel(const XpString& remaining)
{
    const int32_t scheme = remaining.Find(u"://");
    const int32_t slash = remaining.FindChar(u'/');
    if (scheme >= 0 && (slash < 0 || scheme < slash))
        return remaining.Left(scheme + 3);
    return slash < 0 ? remaining : remaining.Left(slash + 1);
}

bool BbContentsVisitorFindContents::matches(const XpSharedPtr<BbContents>& contents) const
{
    return contents->name() == m_targetName && contents->identity() == m_target;
}

void BbContentsVisitorFindContents::visit(const XpSharedPtr<BbContents>& contents)
{
    if (!contents || m_found)
        return;
    if (contents->isFolder())
        visitComposite(contents);
    else
        visitItem(contents);
}

void BbContentsVisitorFindContents::visitItem(const XpSharedPtr<BbContents>& contents)
{
    if (contents && !m_found && matches(contents))
        m_found = contents;
}

void BbContentsVisitorFindContents::visitComposite(const XpSharedPtr<BbContents>& contents)
{
    if (!contents || m_found)
        return;
    if (matches(contents)) {
        m_found = contents;
        return;
    }
    if (m_remaining.IsEmpty())
        return;
    const XpString level = nextLevel(m_remaining);
    const XpSharedPtr<BbContents> child = contents->findChild(level);
    if (!child)
        return;
    // Cut before the child is visited, so that the child looks for the level below its own.
    m_remaining = m_remaining.Mid(level.GetLength());
    child->accept(*this);
}

BbContentsTree::BbContentsTree()
    : m_root(new BbContentsComposite(XpString(), XpSharedPtr<BbContents>())),
      m_searchRoot(new BbContentsComposite(XpString(), m_root))
{
    m_root->addChild(m_searchRoot);
}

BbContentsTree::~BbContentsTree() = default;

XpSharedPtr<BbContents> BbContentsTree::find(const XpString& identity)
{
    XpSingleLock lock(&m_lock);
    BbContentsVisitorFindContents visitor(identity);
    m_searchRoot->accept(visitor);
    return visitor.found();
}

bool BbContentsTree::contains(const XpString& identity)
{
    return !find(identity).IsNull();
}

// Missing levels are made by recursion: the parent's own name is added under the level above it,
// up to the first level that exists. Only then is the record made, and a refusal by the parent's
// addChild() is passed on as the result.
XpResult BbContentsTree::add(const XpString& name, const XpString& parentIdentity)
{
    XpSingleLock lock(&m_lock);
    XpSharedPtr<BbContents> parent = find(parentIdentity);
    if (!parent) {
        if (parentIdentity.IsEmpty())
            return kBbNoParentLevel;
        const XpString above = bbParentUrl(parentIdentity);
        // A level that is its own parent's text again would never end.
        if (above == parentIdentity)
            return kBbNoParentLevel;
        const XpResult made = add(bbUrlName(parentIdentity), above);
        parent = find(parentIdentity);
        if (!parent)
            return made == XP_OK || made == kBbChildExists ? kBbNoParentLevel : made;
    }
    XpSharedPtr<BbContents> record;
    // A closing slash in the name is what makes a record a folder.
    if (bbUrlEndsWithSlash(name))
        record.reset(new BbContentsComposite(name, parent));
    else
        record.reset(new BbContentsItem(name, parent));
    return parent->addChild(record);
}

XpResult BbContentsTree::addIdentity(const XpString& identity)
{
    return add(bbUrlName(identity), bbParentUrl(identity));
}

XpResult BbContentsTree::remove(const XpString& identity)
{
    XpSingleLock lock(&m_lock);
    const XpSharedPtr<BbContents> record = find(identity);
    // The search root cannot be removed, since each search starts there.
    if (!record || record.get() == m_searchRoot.get())
        return kBbFailed;
    const XpSharedPtr<BbContents> parent = record->parent();
    if (!parent)
        return kBbFailed;
    parent->removeChild(record);
    return XP_OK;
}

} // namespace tessaro_browser
