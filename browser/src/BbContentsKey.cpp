#include "browser/BbContentsKey.h"

namespace browser {

BbContentsKey BbContentsKey::append(const XpString& path) const
{
    BbContentsKey key(*this);
    key.m_paths.push_back(path);
    return key;
}

BbContentsKey BbContentsKey::concat(const BbContentsKey& other) const
{
    BbContentsKey key(*this);
    key.m_paths.insert(key.m_paths.end(), other.m_paths.begin(), other.m_paths.end());
    return key;
}

int32_t BbContentsKey::compare(const BbContentsKey& other) const
{
    if (m_paths.size() != other.m_paths.size())
        return m_paths.size() > other.m_paths.size() ? 1 : -1;
    for (size_t i = 0; i < m_paths.size(); ++i) {
        const int order = m_paths[i].GetView().compare(other.m_paths[i].GetView());
        if (order != 0)
            return order > 0 ? 1 : -1;
    }
    return 0;
}

uint32_t BbContentsKey::hash() const
{
    uint32_t hash = 0;
    for (const XpString& path : m_paths) {
        uint32_t sum = 0;
        for (char16_t unit : path.GetView())
            sum += unit;
        hash ^= sum;
    }
    return hash;
}

size_t BbContentsKeyHash::operator()(const BbContentsKey& key) const
{
    constexpr uint64_t kPrime = 1099511628211ull;
    uint64_t hash = 14695981039346656037ull;
    for (const XpString& path : key.getPaths()) {
        for (char16_t unit : path.GetView()) {
            hash = (hash ^ (unit & 0xFFu)) * kPrime;
            hash = (hash ^ (unit >> 8)) * kPrime;
        }
        // A separator no unit pair gives, so that {"ab", "c"} and {"a", "bc"} differ.
        hash = (hash ^ 0x1FFu) * kPrime;
    }
    return static_cast<size_t>(hash ^ (hash >> 32));
}

} // namespace browser
