#include "framework/BfPendingVersions.h"

void BfPendingVersions::set(const XpString& path, int32_t key)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_keys[path] = key;
}

std::optional<int32_t> BfPendingVersions::find(const XpString& path) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_keys.find(path);
    if (found == m_keys.end())
        return std::nullopt;
    return found->second;
}

std::optional<int32_t> BfPendingVersions::take(const XpString& path)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_keys.find(path);
    if (found == m_keys.end())
        return std::nullopt;
    const int32_t key = found->second;
    m_keys.erase(found);
    return key;
}

void BfPendingVersions::erase(const XpString& path)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_keys.erase(path);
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
    static BfPendingVersions map;
    return map;
}
