/*
 * Implements a key made of an ordered list of paths, with the first path stored apart from the
 * rest, plus optional attributes allocated on demand. Extending a key yields a new one and leaves
 * the original unchanged. Ordering and both hashes look at the paths alone, never at the
 * attributes.
 */
#include "browser/BbContentsKey.h"

namespace browser {

BbContentsKey::BbContentsKey(std::vector<XpString> paths) : m_pathCount(paths.size())
{
    if (paths.empty())
        return;
    m_first = paths.front();
    m_more.assign(std::make_move_iterator(paths.begin() + 1), std::make_move_iterator(paths.end()));
}

BbContentsKey::BbContentsKey(const BbContentsKey& other)
    : m_first(other.m_first),
      m_more(other.m_more),
      m_pathCount(other.m_pathCount),
      m_attributes(other.m_attributes ? std::make_unique<Attributes>(*other.m_attributes) : nullptr)
{
}

BbContentsKey& BbContentsKey::operator=(const BbContentsKey& other)
{
    // The temporary selects move assignment, so the deep copy of the attributes is written only in
    // the copy constructor.
    if (this != &other)
        *this = BbContentsKey(other);
    return *this;
}

XpString BbContentsKey::getPathAt(size_t index) const
{
    return index < m_pathCount ? pathRef(index) : XpString();
}

BbContentsKey::Attributes& BbContentsKey::attributes()
{
    if (!m_attributes)
        m_attributes = std::make_unique<Attributes>();
    return *m_attributes;
}

const BbContentsKey::Attributes& BbContentsKey::attributes() const
{
    // One shared empty object serves keys without attributes, so reading through a const key
    // allocates nothing.
    static const Attributes s_none;
    return m_attributes ? *m_attributes : s_none;
}

BbContentsKey BbContentsKey::append(const XpString& path) const
{
    BbContentsKey key(*this);
    if (key.m_pathCount == 0)
        key.m_first = path;
    else
        key.m_more.push_back(path);
    ++key.m_pathCount;
    return key;
}

// The result keeps this key's attributes; those of the other key are not carried over.
BbContentsKey BbContentsKey::concat(const BbContentsKey& other) const
{
    BbContentsKey key(*this);
    for (size_t i = 0; i < other.m_pathCount; ++i)
        key = key.append(other.pathRef(i));
    return key;
}

// The path count decides first, so {"z"} sorts before {"a", "a"}. Only keys of equal length are
// compared path by path.
int32_t BbContentsKey::compare(const BbContentsKey& other) const
{
    if (m_pathCount != other.m_pathCount)
        return m_pathCount > other.m_pathCount ? 1 : -1;
    for (size_t i = 0; i < m_pathCount; ++i) {
        const int order = pathRef(i).GetView().compare(other.pathRef(i).GetView());
        if (order != 0)
            return order > 0 ? 1 : -1;
    }
    return 0;
}

// Ignores the order of units and of paths: "ab" and "ba" both sum to 195, and {"a", "a"} gives 0.
// Equal hashes therefore never prove equal keys.
uint32_t BbContentsKey::hash() const
{
    uint32_t hash = 0;
    for (size_t i = 0; i < m_pathCount; ++i) {
        const XpString& path = pathRef(i);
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
    for (size_t i = 0; i < key.getPathCount(); ++i) {
        for (char16_t unit : key.getPathAt(i).GetView()) {
            hash = (hash ^ (unit & 0xFFu)) * kPrime;
            hash = (hash ^ (unit >> 8)) * kPrime;
        }
        // A separator no unit pair gives, so that {"ab", "c"} and {"a", "bc"} differ.
        hash = (hash ^ 0x1FFu) * kPrime;
    }
    // Folds the upper half into the lower, so the high bits still count where size_t has 32 bits.
    return static_cast<size_t>(hash ^ (hash >> 32));
}

} // namespace browser
