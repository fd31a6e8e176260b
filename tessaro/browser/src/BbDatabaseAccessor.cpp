/*
 * Holds what accessors have in common: opening a folder, turning read requests into commands and
 * making records. openFolder() stops the listing under way, clears the old work from the scheduler
 * and then schedules a new listing, which calls back into the accessor. The scheduler, sender and
 * tree are plain pointers that must outlive it.
 */
#include "tessaro_browser/BbDatabaseAccessor.h"

#include "tessaro_browser/BbCommandScheduler.h"
#include "tessaro_browser/BbContents.h"
#include "tessaro_browser/BbContentsTree.h"
#include "tessaro_browser/BbUrl.h"

namespace tessaro_browser {

BbDatabaseAccessor::BbDatabaseAccessor(BbCommandScheduler* scheduler, BbContentsNotificationSender* sender,
                                       BbContentsTree* tree)
    : m_scheduler(scheduler), m_sender(sender), m_tree(tree)
{
}

BbDatabaseAccessor::~BbDatabaseAccessor() = default;

XpResult BbDatabaseAccessor::initialize()
{
    m_initialized = true;
    return XP_OK;
}

void BbDatabaseAccessor::onOpeningFolder(const XpSharedPtr<BbContents>&) {}

// Frees the pictures of the files directly in the folder; subfolders and what lies below them are
// left alone.
void BbDatabaseAccessor::dropPictures(const BbContents& folder)
{
    const BbContentsSetPtr children = folder.children();
    if (!children)
        return;
    for (const XpSharedPtr<BbContents>& child : *children)
        if (child && !child->isFolder())
            child->clearImages();
}

XpResult BbDatabaseAccessor::openFolder(const XpString& identity, int32_t tagsFlag)
{
    const XpSharedPtr<BbContents> folder = m_tree ? m_tree->find(identity) : XpSharedPtr<BbContents>();
    if (!folder)
        return kBbNoParentLevel;
    // Runs before the flag is set and the commands are locked, so an accessor can halt its own
    // work on the old folder.
    onOpeningFolder(folder);
    if (!m_scheduler)
        return kBbFailed;
    // A listing under way sees the flag and ends; then nothing runs while
    // the old folder's reading work is dropped.
    m_stopListing = true;
    m_scheduler->lockCommands();
    m_scheduler->purgeCancellable();
    // The pictures of the folder shown before go while no command runs; its
    // records stay in the tree and read their pictures again when shown.
    if (const XpSharedPtr<BbContents> previous = m_shownFolder.lock(); previous && previous != folder)
        dropPictures(*previous);
    // Held weakly, so a folder removed from the tree is not kept alive by having been shown.
    m_shownFolder = folder;
    m_scheduler->unlockCommands();
    // Must be cleared before the new listing is scheduled, which would otherwise end at its first
    // entry.
    m_stopListing = false;
    return m_scheduler->schedule(BbCommandPtr(new BbCommandEnumFiles(folder, tagsFlag, this)), true);
}

XpResult BbDatabaseAccessor::createCommands(const BbContentsListPtr& list, const BbCommandRequests& requests)
{
    if (!m_scheduler)
        return kBbFailed;
    return m_scheduler->schedule(BbCommandPtr(new BbCommnadCreateCommands(list, requests, m_scheduler, this)), true);
}

XpResult BbDatabaseAccessor::unsupportedOperation1(const XpString&)
{
    return kBbUnsupported;
}

XpResult BbDatabaseAccessor::unsupportedOperation2(const XpString&)
{
    return kBbUnsupported;
}

XpResult BbDatabaseAccessor::unsupportedOperation3(const XpString&, const XpString&, const XpString&)
{
    return kBbUnsupported;
}

XpResult BbDatabaseAccessor::unsupportedOperation4(const XpString&)
{
    return kBbUnsupported;
}

// Follows the same slash rule as BbContentsTree::add(), and the two must agree. The record knows
// its parent, but the caller still has to add it to the parent's children.
XpSharedPtr<BbContents> BbDatabaseAccessor::createContents(const XpString& name, const XpSharedPtr<BbContents>& parent)
{
    if (bbUrlEndsWithSlash(name))
        return XpSharedPtr<BbContents>(new BbContentsComposite(name, parent));
    return XpSharedPtr<BbContents>(new BbContentsItem(name, parent));
}

} // namespace tessaro_browser
