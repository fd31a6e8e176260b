#pragma once
// BbPixmapKeeper: the owner of the browser's thumbnails and large images.
//
// The browser shows thousands of records whose images cannot all stay in
// memory. Records hold only weak references to their pixmaps; the keeper
// holds the strong ones, in three lists ordered by last use: thumbnails,
// large images (tile-sized) and a spare list. Adding to a list that then
// holds more entries than its capacity drops the least recently used entry
// (one per add); a dropped pixmap is freed as soon as no painter holds it,
// and the record finds its weak reference expired and asks again.
//
// Capacities count entries and follow the machine's memory and the tile
// size (computeCapacities). One keeper per core; every record holds a
// shared pointer to it. All operations may be called from any thread; the
// keeper never calls out, so a record may call it with its own lock held.

#include <cstdint>
#include <list>
#include <unordered_map>

#include "base/XpDateTime.h"
#include "base/XpGeometry.h"
#include "base/XpSharedPtr.h"
#include "base/XpSyncObject.h"

class XpPixmapBase;

namespace browser {

// Capacities of the three lists, in entries.
struct BbKeeperCapacities {
    uint32_t thumbnails = 0;
    uint32_t largeImages = 0;
    uint32_t spareImages = 0;
    friend bool operator==(const BbKeeperCapacities&, const BbKeeperCapacities&) = default;
};

class BbPixmapKeeper {
public:
    // Keys of the lists: a thumbnail is kept per record and version, the
    // other images per record.
    using Key = uint64_t;
    // The key of a record's thumbnail of a version (0 for the record's own
    // image); every record key (BbContents::getPictureKey) and index gives
    // its own key.
    static Key thumbnailKey(int32_t id, int32_t versionIndex)
    {
        return (static_cast<uint64_t>(static_cast<uint32_t>(versionIndex)) << 32) | static_cast<uint32_t>(id);
    }
    static Key imageKey(int32_t id) { return static_cast<uint32_t>(id); }

    // Thumbnails are kept at least this many.
    static constexpr uint32_t kMinThumbnails = 550;
    // Machines with less memory than this keep half as many images.
    static constexpr uint64_t kSmallMachineBytes = 209715200;

    // Empty lists, tiles of 160 x 160; capacities for the memory size given
    // (the program passes xpGetPhysicalMemory()).
    explicit BbPixmapKeeper(uint64_t physicalMemory);
    virtual ~BbPixmapKeeper();
    BbPixmapKeeper(const BbPixmapKeeper&) = delete;
    BbPixmapKeeper& operator=(const BbPixmapKeeper&) = delete;

    // The capacities for a memory size and tile size. Thumbnails:
    // a x m / 921600 (a = 1, 2 or 3 as a tile image is large, medium or
    // small against 640 x 480), at least 550; large images: f x m / 16
    // bytes of tile images (f = 3, 2 or 1); spare: m / 2,250,000. Machines
    // below kSmallMachineBytes keep half of each (thumbnails still at least
    // 550). Truncating throughout.
    static BbKeeperCapacities computeCapacities(uint64_t physicalMemory, XpPointTemplate<int32_t> tileSize);

    // Adds under the key, replacing an entry of that key, at the back (most
    // recently used); then drops the front entry when over capacity.
    void addThumbnail(Key key, const XpSharedPtr<XpPixmapBase>& pixmap)
    {
        add(m_thumbnails, &BbKeeperCapacities::thumbnails, key, pixmap);
    }
    // Marks the entry as used now (moves it to the back); nothing when absent.
    void touchThumbnail(Key key) { touch(m_thumbnails, key); }
    // Drops the entry; the pixmap goes unless someone else holds it.
    void removeThumbnail(Key key) { remove(m_thumbnails, key); }
    void addLargeImage(Key key, const XpSharedPtr<XpPixmapBase>& pixmap)
    {
        add(m_largeImages, &BbKeeperCapacities::largeImages, key, pixmap);
    }
    void touchLargeImage(Key key) { touch(m_largeImages, key); }
    void removeLargeImage(Key key) { remove(m_largeImages, key); }
    void addSpareImage(Key key, const XpSharedPtr<XpPixmapBase>& pixmap)
    {
        add(m_spareImages, &BbKeeperCapacities::spareImages, key, pixmap);
    }
    void touchSpareImage(Key key) { touch(m_spareImages, key); }
    void removeSpareImage(Key key) { remove(m_spareImages, key); }
    void clearSpareImages();

    // Stores the tile size (large images are read fitted to it) and
    // recomputes the capacities, also when the size is unchanged.
    void setTileSize(XpPointTemplate<int32_t> size);
    XpPointTemplate<int32_t> getTileSize() const;
    void setSecondSize(XpPointTemplate<int32_t> size);
    XpPointTemplate<int32_t> getSecondSize() const;

    BbKeeperCapacities getCapacities() const;
    // Entries per list, and whether a key is held (for tests and statistics).
    size_t thumbnailCount() const;
    size_t largeImageCount() const;
    size_t spareImageCount() const;
    bool holdsThumbnail(Key key) const;
    // The keys of the thumbnail list from least to most recently used.
    std::list<Key> thumbnailKeys() const;

private:
    // Entries by last use, front the least recent, with an index by key.
    class UseList {
    public:
        void add(Key key, const XpSharedPtr<XpPixmapBase>& pixmap, uint32_t capacity);
        void touch(Key key);
        void remove(Key key);
        void clear();
        size_t size() const { return m_entries.size(); }
        bool contains(Key key) const { return m_index.count(key) != 0; }
        std::list<Key> keys() const;

    private:
        struct Entry {
            Key key;
            XpDateTime lastUse;
            XpSharedPtr<XpPixmapBase> pixmap;
        };
        std::list<Entry> m_entries;
        std::unordered_map<Key, std::list<Entry>::iterator> m_index;
    };

    // The list operations under the lock.
    void add(UseList& list, uint32_t BbKeeperCapacities::*capacity, Key key, const XpSharedPtr<XpPixmapBase>& pixmap);
    void touch(UseList& list, Key key);
    void remove(UseList& list, Key key);

    mutable XpCriticalSection m_lock;
    const uint64_t m_physicalMemory;
    BbKeeperCapacities m_capacities;
    UseList m_thumbnails;
    UseList m_largeImages;
    UseList m_spareImages;
    XpPointTemplate<int32_t> m_tileSize{160, 160};
    XpPointTemplate<int32_t> m_secondSize{0, 0};
};

} // namespace browser
