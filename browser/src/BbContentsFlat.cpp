/*
 * Keeps records by location in two structures over the same entries: a doubly linked list in
 * insertion order and an open-addressing index of slots that point into it. Additions and removals
 * change both under the table lock, lookups go through the index, and iterators follow the list. A
 * second lock guards the next id to hand out; code that needs both takes the table lock first.
 */
#include "browser/BbContentsFlat.h"

#include <memory>
#include <utility>

namespace browser {

namespace {

// The index starts at this many places and doubles when three quarters are taken.
constexpr size_t kFirstIndexSize = 16;

} // namespace

BbContentsFlat::~BbContentsFlat()
{
    deleteEntries(m_last);
}

void BbContentsFlat::deleteEntries(Entry* last)
{
    while (last) {
        Entry* const previous = last->previous;
        delete last;
        last = previous;
    }
}

// Probes linearly until it meets the key or an empty slot. The loop has no other end, so the index
// must always keep an empty slot, which add() ensures by growing early.
size_t BbContentsFlat::findSlot(const BbContentsKey& key, uint32_t hash) const
{
    if (m_slots.empty())
        return kNotFound;
    const size_t mask = m_slots.size() - 1;
    for (size_t slot = homeOf(hash);; slot = (slot + 1) & mask) {
        const Slot& place = m_slots[slot];
        if (!place.entry)
            return kNotFound;
        if (place.hash == hash && place.entry->key == key)
            return slot;
    }
}

// Needs a non-empty index with a free slot, and does not look for duplicates, so callers first
// make sure that the key is absent.
size_t BbContentsFlat::freeSlot(uint32_t hash) const
{
    const size_t mask = m_slots.size() - 1;
    size_t slot = homeOf(hash);
    while (m_slots[slot].entry)
        slot = (slot + 1) & mask;
    return slot;
}

// Moves later entries back into the gap, since an empty slot left inside a run would end
// findSlot() too early.
void BbContentsFlat::eraseSlot(size_t slot)
{
    const size_t mask = m_slots.size() - 1;
    size_t hole = slot;
    for (size_t next = (slot + 1) & mask; m_slots[next].entry; next = (next + 1) & mask) {
        // A place may move back into the hole when the hole lies between
        // its home and itself.
        const size_t home = homeOf(m_slots[next].hash);
        // Distances wrap around the index. With 16 slots and the hole at 15, an entry at 1 with
        // home 14 gives 3 >= 2 and moves; with home 0 it gives 1 >= 2 and stays.
        if (((next - home) & mask) >= ((next - hole) & mask)) {
            m_slots[hole] = m_slots[next];
            hole = next;
        }
    }
    m_slots[hole] = Slot();
}

void BbContentsFlat::growIndex()
{
    std::vector<Slot> old;
    old.swap(m_slots);
    const size_t size = old.empty() ? kFirstIndexSize : old.size() * 2;
    m_slots.resize(size);
    m_shift = 32;
    // Leaves m_shift at 32 minus the base-two logarithm of the size, so 28 for 16 slots.
    for (size_t bits = size; bits > 1; bits >>= 1)
        --m_shift;
    for (const Slot& place : old) {
        if (place.entry)
            m_slots[freeSlot(place.hash)] = place;
    }
}

// Accepts only a location of exactly one path. For a duplicate key, existing receives the record
// already stored; for a null or rejected record it becomes empty.
bool BbContentsFlat::add(const XpSharedPtr<BbContents>& contents, XpSharedPtr<BbContents>* existing)
{
    XpSharedPtr<BbContents> stored;
    bool added = false;
    if (contents) {
        BbContentsKey key = contents->getLocation();
        if (key.getPathCount() == 1) {
            const uint32_t hash = hashOf(key);
            XpSingleLock guard(&m_tableLock);
            const size_t found = findSlot(key, hash);
            if (found != kNotFound) {
                stored = m_slots[found].entry->contents;
            } else {
                // With 16 slots the twelfth entry still fits (48 > 48 is false) and the thirteenth
                // doubles the index. An empty index passes the test too, so the first entry
                // allocates it.
                if ((m_count + 1) * 4 > m_slots.size() * 3)
                    growIndex();
                Entry* const entry = new Entry{std::move(key), contents, m_last, nullptr};
                (m_last ? m_last->next : m_first) = entry;
                m_last = entry;
                m_slots[freeSlot(hash)] = Slot{hash, entry};
                ++m_count;
                stored = contents;
                added = true;
            }
        }
    }
    if (existing)
        *existing = stored;
    return added;
}

bool BbContentsFlat::find(const BbContentsKey& key, XpSharedPtr<BbContents>* contents) const
{
    const uint32_t hash = hashOf(key);
    XpSingleLock guard(&m_tableLock);
    const size_t found = findSlot(key, hash);
    if (contents)
        *contents = found != kNotFound ? m_slots[found].entry->contents : XpSharedPtr<BbContents>();
    return found != kNotFound;
}

bool BbContentsFlat::contains(const BbContentsKey& key) const
{
    const uint32_t hash = hashOf(key);
    XpSingleLock guard(&m_tableLock);
    return findSlot(key, hash) != kNotFound;
}

bool BbContentsFlat::remove(const BbContentsKey& key)
{
    const uint32_t hash = hashOf(key);
    // Deleted after the lock is released: the table may hold a record's
    // last reference.
    std::unique_ptr<Entry> removed;
    XpSingleLock guard(&m_tableLock);
    const size_t found = findSlot(key, hash);
    if (found == kNotFound)
        return false;
    removed.reset(m_slots[found].entry);
    eraseSlot(found);
    (removed->previous ? removed->previous->next : m_first) = removed->next;
    (removed->next ? removed->next->previous : m_last) = removed->previous;
    --m_count;
    return true;
}

void BbContentsFlat::clear()
{
    Entry* last = nullptr;
    std::vector<Slot> old;
    {
        XpSingleLock guard(&m_tableLock);
        last = m_last;
        m_first = m_last = nullptr;
        old.swap(m_slots);
        m_count = 0;
        m_shift = 32;
    }
    // Freed outside the lock, so that record destructors do not hold up other users of the table.
    deleteEntries(last);
}

int32_t BbContentsFlat::count() const
{
    XpSingleLock guard(&m_tableLock);
    return static_cast<int32_t>(m_count);
}

// The id after `id`; the last id of the range asks for renumbering (-1).
static int32_t idAfter(int32_t id)
{
    return id == INT32_MAX ? -1 : id + 1;
}

// Once INT32_MAX is handed out, m_nextId is -1 and the next call renumbers the stored records.
// Three records become 0 to 2 and that call returns 3.
int32_t BbContentsFlat::allocateId()
{
    {
        XpSingleLock idGuard(&m_idLock);
        if (m_nextId >= 0) {
            const int32_t id = m_nextId;
            m_nextId = idAfter(id);
            return id;
        }
    }
    // Renumbering takes the table lock before the id lock.
    XpSingleLock tableGuard(&m_tableLock);
    XpSingleLock idGuard(&m_idLock);
    // Tested again because another thread may have renumbered between the two locked sections.
    if (m_nextId < 0)
        renumber();
    const int32_t id = m_nextId;
    m_nextId = idAfter(id);
    return id;
}

int32_t BbContentsFlat::noteId(int32_t id)
{
    XpSingleLock guard(&m_idLock);
    if (id >= m_nextId)
        m_nextId = idAfter(id);
    return id;
}

// allocateId() calls this with both locks held, so they must be re-entrant for the owning thread.
void BbContentsFlat::renumber()
{
    XpSingleLock tableGuard(&m_tableLock);
    XpSingleLock idGuard(&m_idLock);
    m_nextId = 0;
    for (const Entry* entry = m_first; entry; entry = entry->next)
        entry->contents->setId(m_nextId++);
}

int32_t BbContentsFlat::peekNextId() const
{
    XpSingleLock guard(&m_idLock);
    return m_nextId;
}

void BbContentsFlat::setNextId(int32_t id)
{
    XpSingleLock guard(&m_idLock);
    m_nextId = id;
}

void BbContentsFlat::lock() const
{
    m_tableLock.Lock();
}

void BbContentsFlat::unlock() const
{
    m_tableLock.Unlock();
}

XpSharedPtr<BbDatabaseViewIterator> BbContentsFlat::createIterator() const
{
    return XpSharedPtr<BbDatabaseViewIterator>(new BbContentsFlatIterator(this));
}

XpSharedPtr<BbContents> BbContentsFlatFullView::get(const BbContentsKey& key) const
{
    XpSharedPtr<BbContents> contents;
    m_database->find(key, &contents);
    return contents;
}

// Takes no lock, so the entry at m_position must stay in the table; lock() and unlock() let a
// caller hold off changes meanwhile.
BbContentsFlatIterator::BbContentsFlatIterator(const BbContentsFlat* database)
    : m_position(database->m_first)
{
}

bool BbContentsFlatIterator::hasNext() const
{
    return m_position != nullptr;
}

XpSharedPtr<BbContents> BbContentsFlatIterator::next()
{
    if (!hasNext())
        return XpSharedPtr<BbContents>();
    m_currentKey = m_position->key;
    m_current = m_position->contents;
    m_currentId = m_current ? m_current->getId() : -1;
    // Advanced before returning, so removing the record just returned does not upset the
    // iteration.
    m_position = m_position->next;
    return m_current;
}

} // namespace browser
