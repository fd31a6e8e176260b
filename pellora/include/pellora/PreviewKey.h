#pragma once
// PreviewKey: names one previewed item version, the item's contents key and
// a version index (-1 for the item itself, and in an empty key). Copied
// freely; ordered by contents key, then version.

#include <cstdint>

#include "browser/BbContentsKey.h"

namespace pellora {

struct PreviewKey {
    PreviewKey() = default;
    PreviewKey(const browser::BbContentsKey& key, int32_t versionIndex) : contentsKey(key), version(versionIndex) {}

    browser::BbContentsKey contentsKey;
    int32_t version = -1;

    bool isEmpty() const { return contentsKey.getPathCount() == 0; }
    friend bool operator==(const PreviewKey& a, const PreviewKey& b)
    {
        return a.version == b.version && a.contentsKey.compare(b.contentsKey) == 0;
    }
    friend bool operator<(const PreviewKey& a, const PreviewKey& b)
    {
        const int32_t order = a.contentsKey.compare(b.contentsKey);
        return order != 0 ? order < 0 : a.version < b.version;
    }
};

} // namespace pellora
