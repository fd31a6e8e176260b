/*
 * Routes operations on items to the accessor registered for the scheme of their identity.
 * registerAccessor fills the map, and accessorFor is the shared lookup behind the other calls,
 * initializing an accessor when it is first needed. The operations forward their arguments
 * unchanged and hand back the accessor's own result, or kBbNoAccessor when the scheme is unknown.
 * Accessors must therefore be registered before identities of their scheme are used.
 */
#include "tessaro_browser/BbDatabaseAccessorManager.h"

#include "tessaro_browser/BbContents.h"
#include "tessaro_browser/BbUrl.h"

namespace tessaro_browser {

BbDatabaseAccessorManager::~BbDatabaseAccessorManager()
{
    m_accessors.clear();
}

// Takes ownership on entry, even when registration fails: on kBbEmptyArgument or kBbSchemeTaken
// the accessor is destroyed on return, so the caller must not touch or delete it afterwards.
XpResult BbDatabaseAccessorManager::registerAccessor(const XpString& scheme, BbDatabaseAccessor* accessor)
{
    std::unique_ptr<BbDatabaseAccessor> owned(accessor);
    if (scheme.IsEmpty() || !owned)
        return kBbEmptyArgument;
    if (m_accessors.count(scheme))
        return kBbSchemeTaken;
    m_accessors.emplace(scheme, std::move(owned));
    return XP_OK;
}

// The returned pointer stays owned by the map; callers must not delete it. Null means that no
// accessor is registered for the scheme.
BbDatabaseAccessor* BbDatabaseAccessorManager::accessorFor(const XpString& identity)
{
    const auto found = m_accessors.find(bbUrlScheme(identity));
    if (found == m_accessors.end())
        return nullptr;
    BbDatabaseAccessor* accessor = found->second.get();
    // Initialization waits for the first lookup, which keeps registration cheap. An accessor that
    // still reports itself uninitialized is asked again at the next lookup.
    if (!accessor->isInitialized())
        accessor->initialize();
    return accessor;
}

// A registered scheme is not enough: the accessor must also confirm that the item exists. Asking
// may initialize the accessor.
bool BbDatabaseAccessorManager::canHandle(const XpString& identity)
{
    BbDatabaseAccessor* accessor = accessorFor(identity);
    return accessor && accessor->exists(identity);
}

XpResult BbDatabaseAccessorManager::openFolder(const XpString& identity, int32_t tagsFlag)
{
    BbDatabaseAccessor* accessor = accessorFor(identity);
    return accessor ? accessor->openFolder(identity, tagsFlag) : kBbNoAccessor;
}

XpResult BbDatabaseAccessorManager::createCommands(const BbContentsListPtr& list, const BbCommandRequests& requests)
{
    if (!list || list->empty() || !list->front())
        return kBbEmptyArgument;
    // The first entry picks the accessor for the whole list, so callers should pass entries of one
    // scheme.
    BbDatabaseAccessor* accessor = accessorFor(list->front()->identity());
    return accessor ? accessor->createCommands(list, requests) : kBbNoAccessor;
}

XpResult BbDatabaseAccessorManager::copyItems(const std::vector<XpString>& identities, const XpString& destination,
                                               BbFileFailures* failures)
{
    if (identities.empty())
        return kBbEmptyArgument;
    // Chosen by the first source, not by the destination; the accessor receives the destination as
    // given.
    BbDatabaseAccessor* accessor = accessorFor(identities.front());
    return accessor ? accessor->copyItems(identities, destination, failures) : kBbNoAccessor;
}

XpResult BbDatabaseAccessorManager::moveItems(const std::vector<XpString>& identities, const XpString& destination,
                                               BbFileFailures* failures)
{
    if (identities.empty())
        return kBbEmptyArgument;
    BbDatabaseAccessor* accessor = accessorFor(identities.front());
    return accessor ? accessor->moveItems(identities, destination, failures) : kBbNoAccessor;
}

XpResult BbDatabaseAccessorManager::deleteItems(const std::vector<XpString>& identities, BbFileFailures* failures)
{
    if (identities.empty())
        return kBbEmptyArgument;
    BbDatabaseAccessor* accessor = accessorFor(identities.front());
    return accessor ? accessor->deleteItems(identities, failures) : kBbNoAccessor;
}

XpResult BbDatabaseAccessorManager::setOrientation(const XpString& identity, int32_t orientation)
{
    BbDatabaseAccessor* accessor = accessorFor(identity);
    return accessor ? accessor->setOrientation(identity, orientation) : kBbNoAccessor;
}

XpResult BbDatabaseAccessorManager::copyDevelopmentParameters(const XpString& identity)
{
    BbDatabaseAccessor* accessor = accessorFor(identity);
    return accessor ? accessor->copyDevelopmentParameters(identity) : kBbNoAccessor;
}

XpResult BbDatabaseAccessorManager::pasteDevelopmentParameters(const XpString& identity)
{
    BbDatabaseAccessor* accessor = accessorFor(identity);
    return accessor ? accessor->pasteDevelopmentParameters(identity) : kBbNoAccessor;
}

} // namespace tessaro_browser
