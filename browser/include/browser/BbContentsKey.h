#pragma once
// BbContentsKey: the identity of a browsed item, its paths from the
// outermost container to the item itself. In pellora every record stands
// alone and its key is its file's path.
//
// Order: more paths is greater; with as many paths, the first path that
// differs decides, by UTF-16 code units (case-sensitive). Hash: the
// exclusive-or over the paths of the 32-bit sum of each path's UTF-16 units.
// The attributes travel with the key and take no part in either.
//
// That hash is kept for what compares it; sums of units place names such as
// "IMG_0001.JPG" ... "IMG_9999.JPG" on a few dozen values, so the tables of
// keys use BbContentsKeyHash, which mixes every unit.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "base/XpString.h"

namespace browser {

// Storage: a key almost always has one path, and a large folder makes two
// keys per record (the record's and the table's), so the first path is held
// in the key itself, further paths in a list and the attributes only once
// one is set.
class BbContentsKey {
public:
    using Attributes = std::map<XpString, XpString>;

    BbContentsKey() = default;
    explicit BbContentsKey(const XpString& path) : m_first(path), m_pathCount(1) {}
    explicit BbContentsKey(std::vector<XpString> paths);
    BbContentsKey(const BbContentsKey& other);
    BbContentsKey& operator=(const BbContentsKey& other);
    BbContentsKey(BbContentsKey&& other) noexcept = default;
    BbContentsKey& operator=(BbContentsKey&& other) noexcept = default;
    ~BbContentsKey() = default;

    size_t getPathCount() const { return m_pathCount; }
    // The path at the index (0 the outermost); empty past the last.
    XpString getPathAt(size_t index) const;
    // The last path (the item's own name); empty for a key without paths.
    XpString getLastPath() const { return m_pathCount == 0 ? XpString() : getPathAt(m_pathCount - 1); }

    Attributes& attributes();
    const Attributes& attributes() const;

    // A new key with the path, or the other key's paths, added at the end.
    BbContentsKey append(const XpString& path) const;
    BbContentsKey concat(const BbContentsKey& other) const;

    // 1, -1 or 0.
    int32_t compare(const BbContentsKey& other) const;
    uint32_t hash() const;

    friend bool operator==(const BbContentsKey& a, const BbContentsKey& b) { return a.compare(b) == 0; }
    friend std::strong_ordering operator<=>(const BbContentsKey& a, const BbContentsKey& b)
    {
        return a.compare(b) <=> 0;
    }

private:
    const XpString& pathRef(size_t index) const { return index == 0 ? m_first : m_more[index - 1]; }

    XpString m_first;                          // path 0 when there is one
    std::vector<XpString> m_more;              // paths 1 on
    size_t m_pathCount = 0;
    std::unique_ptr<Attributes> m_attributes;  // none until one is asked for to change
};

// The hash of the tables of keys: FNV-1a over the units of every path, the
// paths kept apart.
struct BbContentsKeyHash {
    size_t operator()(const BbContentsKey& key) const;
};

} // namespace browser
