/*
 * Keeps a TIFF directory in memory, looks its entries up by tag and writes it back. TiffEntryList
 * owns the entries in blocks that never move, so pointers to them survive growth. TiffIfd holds
 * them in file order, beside a sorted index of tag and position that find() searches and the
 * accessors by tag rely on. read() or create() must come first, as they set the stream and offset.
 * Changed fields reach the stream only through write(), whereas element and string writes go there
 * directly.
 */
#include "engine/formats/TiffIfd.h"

#include <algorithm>
#include <type_traits>

#include <sanitizer/asan_interface.h>

#include "engine/formats/TiffStream.h"

namespace vize_moriva {

namespace {

constexpr int64_t kEntryBytes = 12;

// Entries follow a two-byte count: with the directory at 8, entry 2 starts at 8 + 2 + 24 = 34. An
// index equal to the entry count gives the place of the next directory's offset.
int64_t slotPosition(int32_t offset, int32_t index)
{
    return int64_t{offset} + 2 + kEntryBytes * index;
}

// With the tag in the high half, keys sort by tag and then by position: tag 0x0100 at index 3
// gives 0x01000003. The index must fit in 16 bits.
uint32_t indexKey(uint16_t tag, int32_t index)
{
    return uint32_t{tag} << 16 | uint32_t(index);
}

} // namespace

// --- TiffEntryList -----------------------------------------------------------

// A spare entry is poisoned under AddressSanitizer until append hands it
// out, so that a pointer kept to a removed or cleared entry is reported as
// it would be for a deleted one. The blocks are freed without touching
// their entries.
static_assert(std::is_trivially_destructible_v<TiffEntry>);

void TiffEntryList::reserve(int32_t n)
{
    if (n <= m_capacity)
        return;
    // Grows by the smallest multiple of kGrowth that covers n.
    const int32_t capacity = m_capacity + (n - m_capacity + kGrowth - 1) / kGrowth * kGrowth;
    // The new slots' entries come in one block; the entries already held
    // keep their places.
    auto items = std::make_unique<TiffEntry*[]>(size_t(capacity));
    // The whole capacity is copied, not just m_count slots, because the spare slots point to
    // entries append() has still to hand out.
    std::copy(m_items.get(), m_items.get() + m_capacity, items.get());
    auto entries = std::make_unique<TiffEntry[]>(size_t(capacity - m_capacity));
    TiffEntry* block = entries.get();
    if (!m_firstBlock)
        m_firstBlock = std::move(entries);
    else
        m_laterBlocks.push_back(std::move(entries));
    ASAN_POISON_MEMORY_REGION(block, sizeof(TiffEntry) * size_t(capacity - m_capacity));
    TiffEntry** slots = items.get();
    for (int32_t i = m_capacity; i < capacity; ++i)
        slots[i] = block + (i - m_capacity);
    // The new table takes over last, after every allocation that could throw.
    m_items = std::move(items);
    m_capacity = capacity;
}

// The pointer stays good while the list grows, until the entry is removed or the list cleared.
TiffEntry* TiffEntryList::append()
{
    if (m_count == m_capacity)
        reserve(m_count + 1);
    TiffEntry* entry = m_items.get()[m_count++];
    // Unpoisoned before the assignment, which would otherwise be reported itself. The assignment
    // wipes what a removed entry may have left in the storage.
    ASAN_UNPOISON_MEMORY_REGION(entry, sizeof(TiffEntry));
    *entry = TiffEntry();
    return entry;
}

// Other entries keep their addresses but those behind move down one index, so an index of
// positions has to be rebuilt afterwards.
void TiffEntryList::removeAt(int32_t index)
{
    if (index < 0 || index >= m_count)
        return;
    // The removed entry's storage becomes the spare slot behind the last.
    TiffEntry** slots = m_items.get();
    TiffEntry* removed = slots[index];
    ASAN_POISON_MEMORY_REGION(removed, sizeof(TiffEntry));
    for (int32_t i = index; i + 1 < m_count; ++i)
        slots[i] = slots[i + 1];
    // Removing B from A, B, C leaves A, C in use and B as the next slot to hand out.
    slots[--m_count] = removed;
}

// The storage stays for reuse; only the count drops.
void TiffEntryList::clear()
{
    TiffEntry** slots = m_items.get();
    for (int32_t i = 0; i < m_count; ++i)
        ASAN_POISON_MEMORY_REGION(slots[i], sizeof(TiffEntry));
    m_count = 0;
}

TiffEntry* TiffEntryList::at(int32_t index) const
{
    return index >= 0 && index < m_count ? m_items.get()[index] : nullptr;
}

// --- TiffIfd -----------------------------------------------------------------

bool TiffIfd::read(TiffStream* stream, int32_t offset)
{
    m_stream = stream;
    m_offset = offset;
    // Stays -1 unless all entries can be read.
    m_nextOffset = -1;
    m_entries.clear();
    m_firstByTag.clear();
    if (!stream)
        return false;
    // Taken as signed 16 bits, so a result of -1 or a count from 0x8000 up turns negative and is
    // refused.
    const int32_t n = int16_t(uint16_t(stream->readValue(offset, 2)));
    if (n < 0 || n > kMaxEntries)
        return false;
    m_entries.reserve(n);
    for (int32_t i = 0; i < n; ++i) {
        const int64_t at = slotPosition(offset, i);
        TiffEntry* entry = m_entries.append();
        if (at > INT32_MAX || !entry->read(stream, int32_t(at))) {
            // Only the entry that failed is dropped. Those before it are indexed and can still be
            // found, although the result is false.
            m_entries.removeAt(m_entries.count() - 1);
            indexEntries();
            return false;
        }
    }
    indexEntries();
    m_nextOffset = stream->readValue(slotPosition(offset, n), 4);
    return true;
}

// Rebuilds the lookup from the entries. Tags 258, 256, 256 give the sorted pairs (256, 1), (256,
// 2), (258, 0), of which (256, 1) and (258, 0) remain.
void TiffIfd::indexEntries()
{
    m_firstByTag.clear();
    m_firstByTag.reserve(size_t(m_entries.count()));
    for (int32_t i = 0; i < m_entries.count(); ++i)
        m_firstByTag.push_back(indexKey(m_entries.at(i)->tag, i));
    // Most files list their tags in ascending order already.
    if (!std::is_sorted(m_firstByTag.begin(), m_firstByTag.end()))
        std::sort(m_firstByTag.begin(), m_firstByTag.end());
    // The first entry of each tag stays: in ascending order it comes first.
    m_firstByTag.erase(std::unique(m_firstByTag.begin(), m_firstByTag.end(),
                                   [](uint32_t a, uint32_t b) { return a >> 16 == b >> 16; }),
                       m_firstByTag.end());
}

void TiffIfd::create(TiffStream* stream, int32_t offset)
{
    m_stream = stream;
    m_offset = offset;
    // A next offset of 0 marks the last directory of the chain.
    m_nextOffset = 0;
    m_entries.clear();
    m_firstByTag.clear();
}

// Adjusts the stored offsets after the data they point to has moved by delta; it moves no data
// itself. Values of up to four bytes sit in the entry and are left alone.
void TiffIfd::moveOutOfLineValues(int32_t delta)
{
    for (int32_t i = 0; i < m_entries.count(); ++i) {
        TiffEntry* e = m_entries.at(i);
        // Added as unsigned numbers, so an overflow wraps instead of being undefined.
        if (int64_t{TiffEntry::typeSize(e->type)} * e->count > 4)
            e->value = int32_t(uint32_t(e->value) + uint32_t(delta));
    }
}

bool TiffIfd::write()
{
    const int32_t n = m_entries.count();
    if (!m_stream || !m_stream->writable() || !m_stream->contains(m_offset, 2 + kEntryBytes * n + 4))
        return false;
    // Each entry is written at its own position, which need not lie in the range checked above, so
    // these are tested too before the first byte changes.
    for (int32_t i = 0; i < n; ++i) {
        const TiffEntry* entry = m_entries.at(i);
        if (entry->stream == m_stream && !m_stream->contains(entry->position, kEntryBytes))
            return false;
    }
    if (!m_stream->writeValue(m_offset, 2, n))
        return false;
    for (int32_t i = 0; i < n; ++i) {
        if (!m_entries.at(i)->write())
            return false;
    }
    return m_stream->writeValue(slotPosition(m_offset, n), 4, m_nextOffset);
}

TiffEntry* TiffIfd::find(int32_t tag) const
{
    const uint16_t wanted = uint16_t(tag);
    // Index 0 makes the smallest key the tag can have, so the search lands on the tag's key
    // whatever position it holds.
    const auto first = std::lower_bound(m_firstByTag.begin(), m_firstByTag.end(), indexKey(wanted, 0));
    if (first == m_firstByTag.end() || *first >> 16 != wanted)
        return nullptr;
    return m_entries.at(int32_t(*first & 0xFFFF));
}

int32_t TiffIfd::value(int32_t tag) const
{
    const TiffEntry* entry = find(tag);
    return entry ? entry->value : -1;
}

int32_t TiffIfd::count(int32_t tag) const
{
    const TiffEntry* entry = find(tag);
    return entry ? entry->count : -1;
}

// Replaces the raw field in memory, without the alignment setNumber() applies to small types.
TiffEntry* TiffIfd::setValue(int32_t v, int32_t tag)
{
    TiffEntry* entry = find(tag);
    if (entry)
        entry->value = v;
    return entry;
}

int32_t TiffIfd::number(int32_t tag) const
{
    const TiffEntry* entry = find(tag);
    return entry ? entry->number() : -1;
}

TiffEntry* TiffIfd::setNumber(int32_t n, int32_t tag)
{
    TiffEntry* entry = find(tag);
    if (entry)
        entry->setNumber(n);
    return entry;
}

int32_t TiffIfd::readElement(int32_t tag, int32_t index, ValuePlace place, int32_t size, int32_t n) const
{
    const TiffEntry* entry = find(tag);
    return entry ? entry->readElement(index, place, size, n) : -1;
}

bool TiffIfd::writeElement(int32_t v, int32_t tag, int32_t index, ValuePlace place, int32_t size, int32_t n)
{
    TiffEntry* entry = find(tag);
    return entry && entry->writeElement(v, index, place, size, n);
}

int32_t TiffIfd::readInlineByte(int32_t tag, int32_t i) const
{
    const TiffEntry* entry = find(tag);
    return entry ? entry->readInlineByte(i) : -1;
}

TiffText TiffIfd::readString(int32_t tag, ValuePlace place) const
{
    const TiffEntry* entry = find(tag);
    return entry ? entry->readString(place) : nullptr;
}

bool TiffIfd::writeString(const char* text, int32_t tag, ValuePlace place)
{
    TiffEntry* entry = find(tag);
    return entry && entry->writeString(text, place);
}

// Reuses the first entry with this tag or appends a new one, so entries stay in the order they
// were added, not sorted by tag. The position always follows from the slot.
TiffEntry* TiffIfd::addEntry(int32_t tag, int32_t type, int32_t n, int32_t v)
{
    TiffEntry* entry = find(tag);
    int32_t index = 0;
    if (entry) {
        while (m_entries.at(index) != entry)
            ++index;
    } else {
        index = m_entries.count();
        // Room in the index is made before the entry is appended, so a failed allocation cannot
        // leave an entry that find() does not know.
        m_firstByTag.reserve(m_firstByTag.size() + 1);
        entry = m_entries.append();
        const uint32_t key = indexKey(uint16_t(tag), index);
        m_firstByTag.insert(std::lower_bound(m_firstByTag.begin(), m_firstByTag.end(), key), key);
    }
    entry->stream = m_stream;
    entry->position = int32_t(slotPosition(m_offset, index));
    entry->tag = uint16_t(tag);
    entry->type = uint16_t(type);
    entry->count = n;
    entry->value = v;
    return entry;
}

TiffEntry* TiffIfd::addNumber(int32_t tag, int32_t type, int32_t n)
{
    TiffEntry* entry = addEntry(tag, type, 1, 0);
    // Set only once the entry has its type and stream, which decide the alignment: SHORT 1 in a
    // big-endian stream becomes 0x00010000.
    entry->setNumber(n);
    return entry;
}

} // namespace vize_moriva
