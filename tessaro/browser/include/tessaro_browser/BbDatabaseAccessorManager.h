#pragma once
// Routes the browser's operations on identities to the accessor of their
// scheme (the text before "://", compared case-sensitively). The manager
// owns the accessors and initialises each on the first operation that needs
// it. It is used on the user-interface thread only and takes no lock.

#include <map>
#include <memory>
#include <vector>

#include "tessaro_browser/BbDatabaseAccessor.h"

namespace tessaro_browser {

inline constexpr XpResult kBbNoAccessor = 0x8301;
inline constexpr XpResult kBbSchemeTaken = 0x8302;

class BbDatabaseAccessorManager {
public:
    BbDatabaseAccessorManager() = default;
    virtual ~BbDatabaseAccessorManager();

    BbDatabaseAccessorManager(const BbDatabaseAccessorManager&) = delete;
    BbDatabaseAccessorManager& operator=(const BbDatabaseAccessorManager&) = delete;

    // Takes the accessor: 0; 0x8002 when either is missing; 0x8302 when the
    // scheme has an accessor already (the newcomer is destroyed).
    XpResult registerAccessor(const XpString& scheme, BbDatabaseAccessor* accessor);
    // The initialised accessor of the identity's scheme, or null.
    BbDatabaseAccessor* accessorFor(const XpString& identity);
    bool canHandle(const XpString& identity);

    // 0x8301 without an accessor; the list operations 0x8002 when empty
    // (the scheme is that of the first entry).
    virtual XpResult openFolder(const XpString& identity, int32_t tagsFlag);
    virtual XpResult createCommands(const BbContentsListPtr& list, const BbCommandRequests& requests);
    virtual XpResult copyItems(const std::vector<XpString>& identities, const XpString& destination,
                               BbFileFailures* failures = nullptr);
    virtual XpResult moveItems(const std::vector<XpString>& identities, const XpString& destination,
                               BbFileFailures* failures = nullptr);
    virtual XpResult deleteItems(const std::vector<XpString>& identities, BbFileFailures* failures = nullptr);
    virtual XpResult setOrientation(const XpString& identity, int32_t orientation);
    virtual XpResult copyDevelopmentParameters(const XpString& identity);
    virtual XpResult pasteDevelopmentParameters(const XpString& identity);

private:
    std::map<XpString, std::unique_ptr<BbDatabaseAccessor>> m_accessors;
};

} // namespace tessaro_browser
