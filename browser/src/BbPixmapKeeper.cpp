/*
 * Keeps recently used pixmaps in memory, with separate lists for thumbnails, large images and
 * spare images. The limits are computed from the physical memory and the tile size, and a list
 * that exceeds its limit on an add gives up its oldest entry. The lists do no locking of their
 * own; the keeper's methods take the lock around each use of them.
 */
#include "browser/BbPixmapKeeper.h"

#include <utility>

#include "imaging/XpPixmap.h"

namespace browser {

namespace {

// One over the bytes of a 640 x 480 image of 24 bits.
constexpr double kPerVgaImage = 1.0850694444444444e-6;

} // namespace

// The capacities start out for tiles of 160 x 160 and are computed anew by setTileSize.
BbPixmapKeeper::BbPixmapKeeper(uint64_t physicalMemory)
    : m_physicalMemory(physicalMemory), m_capacities(computeCapacities(physicalMemory, {160, 160}))
{
}

BbPixmapKeeper::~BbPixmapKeeper() = default;

// For 1,000,000,000 bytes and tiles of 160 x 160, d is 76800 and r about 0.083. That gives 3255
// thumbnails, 813 large images and 444 spare images, before any halving for a small machine.
BbKeeperCapacities BbPixmapKeeper::computeCapacities(uint64_t m, XpPointTemplate<int32_t> tileSize)
{
    const bool small = m < kSmallMachineBytes;
    // A side of 0 or less counts as 1, which keeps d from being 0 in the division below.
    const uint64_t d = static_cast<uint64_t>(tileSize.x > 0 ? tileSize.x : 1) *
                       static_cast<uint64_t>(tileSize.y > 0 ? tileSize.y : 1) * 3;
    const double r = static_cast<double>(d) * kPerVgaImage;
    uint64_t a = 3;
    uint64_t f = 1;
    // Larger tiles shift memory from thumbnails to large images. For square tiles the weights are
    // 3 and 1 up to a side of 350, 2 and 2 from 351, and 1 and 3 from 496.
    if (r > 0.8) {
        a = 1;
        f = 3;
    } else if (r > 0.4) {
        a = 2;
        f = 2;
    }
    // Casts truncate; the threads round toward zero as well.
    uint64_t thumbnails = static_cast<uint64_t>(static_cast<double>(a * m) * kPerVgaImage);
    uint64_t largeImages = static_cast<uint64_t>(static_cast<double>(f * m) * 0.0625 / static_cast<double>(d));
    uint64_t spareImages = (m / 4) / 562500;
    if (small) {
        // Less memory keeps fewer images, not more.
        thumbnails /= 2;
        largeImages /= 2;
        spareImages /= 2;
    }
    BbKeeperCapacities capacities;
    // Limited before the cast, which would otherwise drop the high bits and could turn a huge
    // count into a tiny one.
    capacities.thumbnails = static_cast<uint32_t>(std::min<uint64_t>(thumbnails, UINT32_MAX));
    if (capacities.thumbnails < kMinThumbnails)
        capacities.thumbnails = kMinThumbnails;
    capacities.largeImages = static_cast<uint32_t>(std::min<uint64_t>(largeImages, UINT32_MAX));
    capacities.spareImages = static_cast<uint32_t>(std::min<uint64_t>(spareImages, UINT32_MAX));
    return capacities;
}

// --- UseList --------------------------------------------------------------------

void BbPixmapKeeper::UseList::add(Key key, const XpSharedPtr<XpPixmapBase>& pixmap, uint32_t capacity)
{
    // Removes an older entry of the same key first. Otherwise the list would hold the key twice
    // while the index knew only the new entry.
    remove(key);
    m_entries.push_back(Entry{key, XpDateTime::Now(), pixmap});
    m_index[key] = std::prev(m_entries.end());
    if (m_entries.size() > capacity) {
        // The index goes first because the key is read from the entry that is about to be
        // destroyed. With a capacity of 0 this is the entry just added.
        m_index.erase(m_entries.front().key);
        m_entries.pop_front();
    }
}

void BbPixmapKeeper::UseList::touch(Key key)
{
    const auto found = m_index.find(key);
    if (found == m_index.end())
        return;
    found->second->lastUse = XpDateTime::Now();
    // Splicing moves the node itself to the end, the place of the latest use, so the iterator
    // stored in the index remains valid.
    m_entries.splice(m_entries.end(), m_entries, found->second);
}

void BbPixmapKeeper::UseList::remove(Key key)
{
    const auto found = m_index.find(key);
    if (found == m_index.end())
        return;
    // The list entry must go first, since the iterator to it is stored in the index element erased
    // next.
    m_entries.erase(found->second);
    m_index.erase(found);
}

void BbPixmapKeeper::UseList::clear()
{
    m_index.clear();
    m_entries.clear();
}

std::list<BbPixmapKeeper::Key> BbPixmapKeeper::UseList::keys() const
{
    std::list<Key> keys;
    // The order is that of use, the oldest first, so the first key is the next to be dropped.
    for (const Entry& entry : m_entries)
        keys.push_back(entry.key);
    return keys;
}

// --- Lists ------------------------------------------------------------------------

void BbPixmapKeeper::add(UseList& list, uint32_t BbKeeperCapacities::*capacity, Key key,
                         const XpSharedPtr<XpPixmapBase>& pixmap)
{
    XpSingleLock guard(&m_lock);
    // The capacity is read through the member pointer only here, under the lock, so it cannot be
    // changed by setTileSize halfway.
    list.add(key, pixmap, m_capacities.*capacity);
}

void BbPixmapKeeper::touch(UseList& list, Key key)
{
    XpSingleLock guard(&m_lock);
    list.touch(key);
}

void BbPixmapKeeper::remove(UseList& list, Key key)
{
    XpSingleLock guard(&m_lock);
    list.remove(key);
}

void BbPixmapKeeper::clearSpareImages()
{
    XpSingleLock guard(&m_lock);
    m_spareImages.clear();
}

void BbPixmapKeeper::setTileSize(XpPointTemplate<int32_t> size)
{
    XpSingleLock guard(&m_lock);
    m_tileSize = size;
    // Changed together with the size under one lock, so a reader never gets capacities that belong
    // to another tile size.
    m_capacities = computeCapacities(m_physicalMemory, m_tileSize);
}

XpPointTemplate<int32_t> BbPixmapKeeper::getTileSize() const
{
    XpSingleLock guard(&m_lock);
    return m_tileSize;
}

void BbPixmapKeeper::setSecondSize(XpPointTemplate<int32_t> size)
{
    XpSingleLock guard(&m_lock);
    m_secondSize = size;
}

XpPointTemplate<int32_t> BbPixmapKeeper::getSecondSize() const
{
    XpSingleLock guard(&m_lock);
    return m_secondSize;
}

BbKeeperCapacities BbPixmapKeeper::getCapacities() const
{
    XpSingleLock guard(&m_lock);
    return m_capacities;
}

size_t BbPixmapKeeper::thumbnailCount() const
{
    XpSingleLock guard(&m_lock);
    return m_thumbnails.size();
}

size_t BbPixmapKeeper::largeImageCount() const
{
    XpSingleLock guard(&m_lock);
    return m_largeImages.size();
}

size_t BbPixmapKeeper::spareImageCount() const
{
    XpSingleLock guard(&m_lock);
    return m_spareImages.size();
}

bool BbPixmapKeeper::holdsThumbnail(Key key) const
{
    XpSingleLock guard(&m_lock);
    return m_thumbnails.contains(key);
}

std::list<BbPixmapKeeper::Key> BbPixmapKeeper::thumbnailKeys() const
{
    XpSingleLock guard(&m_lock);
    return m_thumbnails.keys();
}

} // namespace browser
