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
#include <vector>

#include "base/XpString.h"

namespace browser {

class BbContentsKey {
public:
    BbContentsKey() = default;
    explicit BbContentsKey(const XpString& path) : m_paths{path} {}
    explicit BbContentsKey(std::vector<XpString> paths) : m_paths(std::move(paths)) {}

    const std::vector<XpString>& getPaths() const { return m_paths; }
    size_t getPathCount() const { return m_paths.size(); }
    // The last path (the item's own name); empty for a key without paths.
    XpString getLastPath() const { return m_paths.empty() ? XpString() : m_paths.back(); }

    std::map<XpString, XpString>& attributes() { return m_attributes; }
    const std::map<XpString, XpString>& attributes() const { return m_attributes; }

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
    std::vector<XpString> m_paths;
    std::map<XpString, XpString> m_attributes;
};

// The hash of the tables of keys: FNV-1a over the units of every path, the
// paths kept apart.
struct BbContentsKeyHash {
    size_t operator()(const BbContentsKey& key) const;
};

} // namespace browser
