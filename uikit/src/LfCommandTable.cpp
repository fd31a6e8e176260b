/*
 * Maps a command id and a notification code to a link and runs that link when the command arrives.
 * dispatch holds the lock while the link runs and may call removeLink under it, so m_lock has to
 * stay re-entrant for its own thread.
 */
#include "uikit/LfCommandTable.h"

#include <algorithm>

int32_t LfCommandTable::allocateId()
{
    XpSingleLock lock(&m_lock);
    int32_t largest = FIRST_ID - 1;
    for (const auto& [id, codes] : m_ids)
        largest = std::max(largest, id);
    // One above the largest id held: with 100 and 102 in use the next is 103. The empty entry made
    // below reserves it.
    const int32_t id = largest + 1;
    m_ids[id];
    return id;
}

void LfCommandTable::removeId(int32_t id)
{
    XpSingleLock lock(&m_lock);
    m_ids.erase(id);
}

void LfCommandTable::addLink(int32_t id, int32_t code, const LfLink<void>& link)
{
    XpSingleLock lock(&m_lock);
    auto& codes = m_ids[id];
    // The first link for a code stays; a later one is ignored until removeLink.
    if (codes.count(code) == 0)
        codes.emplace(code, link.sharedCopy());
}

void LfCommandTable::removeLink(int32_t id, int32_t code)
{
    XpSingleLock lock(&m_lock);
    auto found = m_ids.find(id);
    if (found == m_ids.end())
        return;
    found->second.erase(code);
    // An id without codes is dropped, which frees it for allocateId.
    if (found->second.empty())
        m_ids.erase(found);
}

bool LfCommandTable::dispatch(int32_t id, int32_t code)
{
    XpSingleLock lock(&m_lock);
    auto found = m_ids.find(id);
    if (found == m_ids.end())
        return false;
    auto bound = found->second.find(code);
    if (bound == found->second.end() || !bound->second)
        return false;
    // Our own reference: the link may remove its binding while it runs.
    XpSharedPtr<LfLink<void>> link = bound->second;
    if (link->invoke())
        return true;
    // Looked up afresh, since the link may have changed the maps. Comparing pointers spares a new
    // link bound in its place.
    auto again = m_ids.find(id);
    if (again != m_ids.end()) {
        auto still = again->second.find(code);
        if (still != again->second.end() && still->second.get() == link.get())
            removeLink(id, code);
    }
    return false;
}

bool LfCommandTable::hasId(int32_t id) const
{
    XpSingleLock lock(&m_lock);
    return m_ids.count(id) != 0;
}

bool LfCommandTable::hasLink(int32_t id, int32_t code) const
{
    XpSingleLock lock(&m_lock);
    auto found = m_ids.find(id);
    return found != m_ids.end() && found->second.count(code) != 0;
}
