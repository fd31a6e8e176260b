#pragma once
// LfUtil::LRUCacheMap: a map that forgets its least recently used entries
// beyond a capacity. Entries are kept in use order, the least recently used
// first; a hit (get) or a put makes an entry the most recently used. Text
// keys hash as the sum of their UTF-16 units, other keys through std::hash.
// No lock: the holder serialises its use.

#include <cstdint>
#include <functional>
#include <list>
#include <unordered_map>
#include <utility>

#include "base/XpString.h"

namespace LfUtil {

template <class Key>
struct LRUHash {
    std::size_t operator()(const Key& key) const { return std::hash<Key>()(key); }
};

template <class Unit>
struct LRUHash<XpStringT<Unit>> {
    std::size_t operator()(const XpStringT<Unit>& key) const
    {
        std::size_t sum = 0;
        const Unit* units = key.GetString();
        for (int32_t i = 0; i < key.GetLength(); ++i)
            sum += static_cast<std::make_unsigned_t<Unit>>(units[i]);
        return sum;
    }
};

template <class Key, class Value>
class LRUCacheMap {
public:
    using Entry = std::pair<Key, Value>;

    explicit LRUCacheMap(uint32_t capacity)
        : m_capacity(capacity)
    {
    }
    virtual ~LRUCacheMap() = default;

    LRUCacheMap(const LRUCacheMap& other)
        : m_entries(other.m_entries)
        , m_capacity(other.m_capacity)
    {
        reindex();
    }
    LRUCacheMap& operator=(const LRUCacheMap& other)
    {
        if (this != &other) {
            m_entries = other.m_entries;
            m_capacity = other.m_capacity;
            reindex();
        }
        return *this;
    }

    // The value of the key, made the most recently used; null when missing.
    // The pointer stays valid until the entry is evicted or the map goes.
    Value* get(const Key& key)
    {
        auto found = m_index.find(key);
        if (found == m_index.end())
            return nullptr;
        m_entries.splice(m_entries.end(), m_entries, found->second);
        return &found->second->second;
    }

    // Adds the key or gives it the new value, as the most recently used;
    // then trims to the capacity.
    void put(const Key& key, Value value)
    {
        auto found = m_index.find(key);
        if (found != m_index.end()) {
            found->second->second = std::move(value);
            m_entries.splice(m_entries.end(), m_entries, found->second);
        } else {
            m_entries.emplace_back(key, std::move(value));
            m_index.emplace(key, std::prev(m_entries.end()));
        }
        trimToCapacity();
    }

    // Drops the key's entry; false when there is none.
    bool remove(const Key& key)
    {
        auto found = m_index.find(key);
        if (found == m_index.end())
            return false;
        m_entries.erase(found->second);
        m_index.erase(found);
        return true;
    }

    // Removes the least recently used entry; false when there is none.
    virtual bool evictOldest()
    {
        if (m_entries.empty())
            return false;
        m_index.erase(m_entries.front().first);
        m_entries.pop_front();
        return true;
    }

    virtual void trimToCapacity()
    {
        while (m_entries.size() > m_capacity) {
            if (!evictOldest())
                break;
        }
    }

    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    uint32_t capacity() const { return m_capacity; }
    bool contains(const Key& key) const { return m_index.count(key) != 0; }
    // The entries from the least to the most recently used.
    const std::list<Entry>& entries() const { return m_entries; }

private:
    void reindex()
    {
        m_index.clear();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            m_index.emplace(it->first, it);
    }

    std::list<Entry> m_entries;
    std::unordered_map<Key, typename std::list<Entry>::iterator, LRUHash<Key>> m_index;
    uint32_t m_capacity;
};

} // namespace LfUtil
