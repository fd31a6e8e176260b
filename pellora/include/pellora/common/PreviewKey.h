#pragma once
// PreviewKey names an item version: the item's contents key (its path) and a
// version index, -1 for the item itself. Keys order by the contents key
// (number of paths, then path by path), then by version; their hash is the
// contents key's plus version x 0x5346131, in 32-bit arithmetic, and
// std::hash uses it, so the preview caches (LfUtil::LRUCacheMap) key on it.
// Copied freely.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

#include "browser/BbContentsKey.h"

namespace pellora {

class PreviewKey {
public:
    // The empty contents key, version -1.
    PreviewKey() = default;
    PreviewKey(browser::BbContentsKey contents, int32_t version)
        : m_contents(std::move(contents)), m_version(version)
    {
    }

    const browser::BbContentsKey& getContentsKey() const { return m_contents; }
    int32_t getVersion() const { return m_version; }
    // No item: the empty contents key.
    bool isEmpty() const { return m_contents.getPathCount() == 0; }

    // 1, -1 or 0: the contents keys first, then the versions.
    int32_t compare(const PreviewKey& other) const;
    uint32_t hash() const;

    friend bool operator==(const PreviewKey& a, const PreviewKey& b) { return a.compare(b) == 0; }
    friend bool operator<(const PreviewKey& a, const PreviewKey& b) { return a.compare(b) < 0; }

private:
    browser::BbContentsKey m_contents;
    int32_t m_version = -1;
};

} // namespace pellora

template <>
struct std::hash<pellora::PreviewKey> {
    std::size_t operator()(const pellora::PreviewKey& key) const { return key.hash(); }
};
