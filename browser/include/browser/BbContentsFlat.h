#pragma once
// BbContentsFlat: the flat database of the browsed records, a hash table
// from key to record that also hands out the records' ids; and the reader
// side over it, BbDatabaseView with its iterator.
//
// Only keys of exactly one path are stored. The table is open-addressed: its
// places hold each key's hash beside its record's entry, so a name that is not
// stored is told from the stored ones by the places alone, and growing reads
// no record; a folder of tens of thousands of files is imported at about the
// same cost per name as a small one. Iterators and renumbering go through the
// records in the order they were added. Ids: the creator of a record
// takes one with allocateId, and one read back from a stored workspace is
// noted with noteId so that new ids never collide; a negative counter asks
// for every record to be numbered again before the next id.
//
// Locks: the table lock guards the table, the id lock the counter; where
// both are held the table lock comes first (renumbering, or allocateId under
// the table lock). Both are recursive. Iterators take no lock: a caller
// locks the view before making one and unlocks after its last next, and
// changes nothing in between.

#include <cstdint>
#include <vector>

#include "base/XpSharedPtr.h"
#include "base/XpSyncObject.h"
#include "browser/BbContents.h"
#include "browser/BbContentsKey.h"

namespace browser {

class BbDatabaseViewIterator {
public:
    virtual ~BbDatabaseViewIterator() = default;
    virtual bool hasNext() const = 0;
    // The key of the record next returned last.
    virtual BbContentsKey currentKey() const = 0;
    virtual XpSharedPtr<BbContents> current() const = 0;
    // The next record; empty at the end.
    virtual XpSharedPtr<BbContents> next() = 0;
};

class BbDatabaseView {
public:
    virtual ~BbDatabaseView() = default;
    virtual bool contains(const BbContentsKey& key) const = 0;
    // Empty when absent.
    virtual XpSharedPtr<BbContents> get(const BbContentsKey& key) const = 0;
    virtual int32_t count() const = 0;
    virtual XpSharedPtr<BbDatabaseViewIterator> createIterator() const = 0;
    virtual void lock() const = 0;
    virtual void unlock() const = 0;
};

class BbContentsFlat {
public:
    BbContentsFlat() = default;
    virtual ~BbContentsFlat();
    BbContentsFlat(const BbContentsFlat&) = delete;
    BbContentsFlat& operator=(const BbContentsFlat&) = delete;

    // Stores the record under its key: true and the record in `existing`.
    // A key already stored: false, nothing changes, `existing` is the stored
    // record. An empty record or a key without exactly one path: false and
    // an empty `existing`.
    bool add(const XpSharedPtr<BbContents>& contents, XpSharedPtr<BbContents>* existing);
    bool find(const BbContentsKey& key, XpSharedPtr<BbContents>* contents) const;
    bool contains(const BbContentsKey& key) const;
    // False when absent.
    bool remove(const BbContentsKey& key);
    // Empties the table; the id counter stays.
    void clear();
    int32_t count() const;

    // The next id (numbering every record again first when the counter is
    // negative).
    int32_t allocateId();
    // Makes sure later ids lie above the id; answers it. After the last id
    // of the range (INT32_MAX), the next allocation numbers every record
    // again.
    int32_t noteId(int32_t id);
    // Gives every record a new id from 0 on, in table order.
    void renumber();
    // The counter as it stands (for tests and diagnostics).
    int32_t peekNextId() const;
    // Sets the counter; a negative value asks for renumbering.
    void setNextId(int32_t id);

    void lock() const;
    void unlock() const;
    // A new iterator at the first record; see the header comment for locking.
    XpSharedPtr<BbDatabaseViewIterator> createIterator() const;

private:
    friend class BbContentsFlatIterator;

    // A record with its key, linked in the order the records were added.
    struct Entry {
        BbContentsKey key;
        XpSharedPtr<BbContents> contents;
        Entry* previous = nullptr;
        Entry* next = nullptr;
    };
    // A place of the index: the hash of its record's key beside the record,
    // so that probing reads no record but the one it finds.
    struct Slot {
        uint32_t hash = 0;
        Entry* entry = nullptr;   // null: the place is free
    };
    static constexpr size_t kNotFound = ~size_t(0);

    static uint32_t hashOf(const BbContentsKey& key) { return static_cast<uint32_t>(BbContentsKeyHash()(key)); }
    // With the table lock held: where the probe for the hash starts.
    size_t homeOf(uint32_t hash) const { return (hash * 2654435769u) >> m_shift; }
    // With the table lock held: the place of the key, or kNotFound.
    size_t findSlot(const BbContentsKey& key, uint32_t hash) const;
    // With the table lock held: a free place for the hash.
    size_t freeSlot(uint32_t hash) const;
    // With the table lock held: frees the place, moving later places of the
    // same run back so that no probe stops short.
    void eraseSlot(size_t slot);
    void growIndex();
    // Deletes the entries from the last back to the first: the newest
    // first, so that the memory goes back in the reverse order it was taken
    // and the next import finds it whole.
    static void deleteEntries(Entry* last);

    std::vector<Slot> m_slots;   // empty, or a power of two at most three quarters full
    Entry* m_first = nullptr;
    Entry* m_last = nullptr;
    size_t m_count = 0;
    uint32_t m_shift = 32;
    mutable XpCriticalSection m_tableLock;
    int32_t m_nextId = 0;
    mutable XpCriticalSection m_idLock;
};

// The view of the whole database; it does not own the database.
class BbContentsFlatFullView final : public BbDatabaseView {
public:
    explicit BbContentsFlatFullView(const BbContentsFlat* database) : m_database(database) {}
    bool contains(const BbContentsKey& key) const override { return m_database->contains(key); }
    XpSharedPtr<BbContents> get(const BbContentsKey& key) const override;
    int32_t count() const override { return m_database->count(); }
    XpSharedPtr<BbDatabaseViewIterator> createIterator() const override { return m_database->createIterator(); }
    void lock() const override { m_database->lock(); }
    void unlock() const override { m_database->unlock(); }

private:
    const BbContentsFlat* const m_database;
};

class BbContentsFlatIterator final : public BbDatabaseViewIterator {
public:
    explicit BbContentsFlatIterator(const BbContentsFlat* database);
    bool hasNext() const override;
    BbContentsKey currentKey() const override { return m_currentKey; }
    XpSharedPtr<BbContents> current() const override { return m_current; }
    XpSharedPtr<BbContents> next() override;
    int32_t currentId() const { return m_currentId; }

private:
    const BbContentsFlat::Entry* m_position;
    XpSharedPtr<BbContents> m_current;
    BbContentsKey m_currentKey;
    int32_t m_currentId = -1;
};

} // namespace browser
