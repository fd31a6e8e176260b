/*
 * Keeps an integer key for each file path in a map guarded by one mutex. Paths are made absolute
 * on every access, so relative and absolute spellings of a file meet in one entry as long as the
 * working folder stays the same.
 */
#include "framework/BfPendingVersions.h"

#include "base/XpFileOperation.h"

namespace {

// A relative path is the file it names in the working folder now: the
// entry is kept under its absolute spelling, as the document is.
XpString keyOf(const XpString& path) { return XpFileOperation::MakeAbsolute(path); }

} // namespace

void BfPendingVersions::set(const XpString& path, int32_t key)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_keys[keyOf(path)] = key;
}

std::optional<int32_t> BfPendingVersions::find(const XpString& path) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_keys.find(keyOf(path));
    if (found == m_keys.end())
        return std::nullopt;
    return found->second;
}

// Looks up and erases under one lock, so of two threads taking the same path only one gets the
// key.
std::optional<int32_t> BfPendingVersions::take(const XpString& path)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_keys.find(keyOf(path));
    if (found == m_keys.end())
        return std::nullopt;
    const int32_t key = found->second;
    m_keys.erase(found);
    return key;
}

void BfPendingVersions::erase(const XpString& path)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_keys.erase(keyOf(path));
}

int32_t BfPendingVersions::count() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return static_cast<int32_t>(m_keys.size());
}

void BfPendingVersions::clear()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_keys.clear();
}

BfPendingVersions& pendingVersionByPath()
{
    // Built on the first call and shared by all callers.
    static BfPendingVersions map;
    return map;
}
