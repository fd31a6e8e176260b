#pragma once
// TiffIfd: one image file directory of a TIFF-structured RAW file, read and
// rewritten in place through a TiffStream; TiffEntryList: its entries.
//
// In the file a directory is a 16-bit entry count n at `offset`, n entries
// of 12 bytes from `offset` + 2 and the 32-bit offset of the next directory
// at `offset` + 2 + 12n. A directory holds at most 1023 entries; reading
// one fails on a count outside 0..1023 and on the first invalid entry
// (the entries before it stay in the list).
//
// Tags are passed as signed 32-bit numbers and compared on their low 16
// bits, so 0x8769 and its sign-extended form name the same tag. The
// accessors by tag answer −1 (null, false) when the directory has no such
// entry; their meaning is that of the TiffEntry operation of the same name.
//
// Editing: setValue, setNumber, addEntry and addNumber change the entries
// in memory only (a new entry takes the slot behind the last one); the
// caller has reserved the room and writes the directory with write().
// writeElement and writeString write values through the stream at once.
//
// A directory owns its entries and keeps a plain pointer to its stream,
// which outlives it. Allocation failures throw std::bad_alloc.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/formats/TiffEntry.h"

namespace vize_moriva {

class TiffStream;

// A growable array of owned entries; it grows by ten slots at a time. The
// entries live in blocks the list owns, so an entry stays where it is while
// the list grows; a removed entry's storage is kept for the next append.
class TiffEntryList {
public:
    static constexpr int32_t kGrowth = 10;

    TiffEntryList() = default;
    TiffEntryList(const TiffEntryList&) = delete;
    TiffEntryList& operator=(const TiffEntryList&) = delete;

    // A new entry with every field zero, at the end.
    TiffEntry* append();
    // Deletes the entry at index and moves the later ones down; nothing for
    // an index outside 0..count − 1.
    void removeAt(int32_t index);
    // Deletes every entry; the slots stay.
    void clear();
    // Room for n entries without further growth: the capacity rises in one
    // step to the smallest multiple of ten that holds n.
    void reserve(int32_t n);

    TiffEntry* at(int32_t index) const;
    int32_t count() const { return m_count; }
    int32_t capacity() const { return m_capacity; }

private:
    // Slot i holds entry i below m_count, a spare entry from there on.
    std::unique_ptr<TiffEntry*[]> m_items;
    // A directory read reserves all its entries at once: one block mostly.
    std::unique_ptr<TiffEntry[]> m_firstBlock;
    std::vector<std::unique_ptr<TiffEntry[]>> m_laterBlocks;
    int32_t m_capacity = 0;
    int32_t m_count = 0;
};

class TiffIfd {
public:
    static constexpr int32_t kMaxEntries = 1023;

    TiffIfd() = default;
    TiffIfd(const TiffIfd&) = delete;
    TiffIfd& operator=(const TiffIfd&) = delete;

    // Reads the directory at stream position `offset` (its entries replace
    // any held before). The next-directory link is −1 when it cannot be
    // read, which does not fail the read.
    bool read(TiffStream* stream, int32_t offset);
    // An empty directory to be built at `offset`: nothing is read or
    // written, the link is 0.
    void create(TiffStream* stream, int32_t offset);
    // Writes the entry count, every entry at its position and the link.
    // false, with nothing written, when the directory does not fit into the
    // stream or has no stream.
    bool write();

    int32_t entryCount() const { return m_entries.count(); }
    TiffEntry* entryAt(int32_t i) const { return m_entries.at(i); }
    // The first entry with that tag, or null.
    TiffEntry* find(int32_t tag) const;

    // The entry's raw value field (−1 when absent).
    int32_t value(int32_t tag) const;
    int32_t count(int32_t tag) const;
    // Sets the in-memory value field; the entry, or null when absent.
    TiffEntry* setValue(int32_t value, int32_t tag);
    // Element 0 by its type (TiffEntry::number); −1 when absent.
    int32_t number(int32_t tag) const;
    TiffEntry* setNumber(int32_t number, int32_t tag);

    int32_t readElement(int32_t tag, int32_t index, ValuePlace place = ValuePlace::Auto, int32_t size = 0,
                        int32_t count = 0) const;
    bool writeElement(int32_t value, int32_t tag, int32_t index, ValuePlace place = ValuePlace::Auto,
                      int32_t size = 0, int32_t count = 0);
    int32_t readInlineByte(int32_t tag, int32_t i) const;
    TiffText readString(int32_t tag, ValuePlace place = ValuePlace::Auto) const;
    bool writeString(const char* text, int32_t tag, ValuePlace place = ValuePlace::Auto);

    // Updates the first entry with that tag, or appends one in the next
    // slot, with these fields; the entry.
    TiffEntry* addEntry(int32_t tag, int32_t type, int32_t count, int32_t value);
    // The same for a single number of the type, stored in the standard form
    // (TiffEntry::setNumber).
    TiffEntry* addNumber(int32_t tag, int32_t type, int32_t number);

    // Adds `delta` to the value field of every entry whose data lies
    // outside it (element size x count > 4), for a directory whose data
    // moved by that many bytes; in memory only. The sum wraps around.
    void moveOutOfLineValues(int32_t delta);

    TiffStream* stream() const { return m_stream; }
    int32_t offset() const { return m_offset; }
    int32_t nextOffset() const { return m_nextOffset; }
    void setNextOffset(int32_t offset) { m_nextOffset = offset; }
    const TiffEntryList& entries() const { return m_entries; }

private:
    // Makes m_firstByTag anew from the entries.
    void indexEntries();

    TiffStream* m_stream = nullptr;
    int32_t m_offset = 0;
    int32_t m_nextOffset = 0;
    TiffEntryList m_entries;
    // Each tag's first entry, as tag << 16 | entry index, in ascending
    // order: the readers ask for hundreds of tags of a directory, often
    // every element of a tag on its own, which a walk of the entries made
    // quadratic. Kept by read, create and addEntry, the only places that
    // add entries or set their tags.
    std::vector<uint32_t> m_firstByTag;
};

} // namespace vize_moriva
