// Reading the TIFF structure of a stream (a TIFF file, the EXIF block of a
// JPEG file, a RAW container) into the tag model.
//
// Nothing read from the stream is trusted: every position and size is checked
// against the stream's size in 64-bit arithmetic before anything is read or
// allocated for it. A damaged IFD keeps what was read before the damage and
// ends the chain there. To keep hostile files from making the load run long
// or allocate much, one load reads each IFD offset at most once, reads nested
// IFDs no deeper than XP_TIFF_MAX_NESTING below the chain, creates at most
// XP_TIFF_MAX_IFDS IFDs, and reads at most twice the stream's size (plus a
// little) in entries and values.

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_set>
#include <vector>

#include "base/XpAbstractFile.h"
#include "base/XpReadCache.h"
#include "imaging/XpTiffTagManager.h"

namespace {

// Bytes of entries and values a load may read beyond twice the stream size.
constexpr uint64_t kReadSlack = 1 << 20;
// IFDs of up to this many entries look for a repeated tag number by search.
constexpr uint32_t kShortIfd = 32;
// Entries of an IFD read with one read.
constexpr uint32_t kEntryBlock = 64;

uint16_t load16(const uint8_t* p, bool bigEndian)
{
    return bigEndian ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
}

uint32_t load32(const uint8_t* p, bool bigEndian)
{
    return bigEndian ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                     : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// The stream's size, or false when it is unknown.
bool streamSize(const XpAbstractFile& stream, uint64_t* size)
{
    const int64_t s = stream.GetSize();
    if (s < 0)
        return false;
    *size = uint64_t(s);
    return true;
}

bool seekTo(XpAbstractFile& stream, uint64_t position)
{
    return position <= uint64_t(INT64_MAX) && stream.Seek(int64_t(position), XP_SEEK_BEGIN) == XP_OK;
}

bool readExact(XpAbstractFile& stream, void* buffer, uint64_t count)
{
    uint64_t got = 0;
    return stream.Read(buffer, count, &got) == XP_OK && got == count;
}

// Reverses the bytes of every swap unit of a value's data.
void swapUnits(XpTiffTagDataBase& value)
{
    const uint32_t unit = value.GetSwapUnit();
    const uint64_t bytes = value.GetByteSize();
    auto* data = static_cast<uint8_t*>(value.GetData());
    if (unit < 2 || !data)
        return;
    for (uint64_t at = 0; at + unit <= bytes; at += unit) {
        switch (unit) {
        case 2: {
            uint16_t v;
            memcpy(&v, data + at, 2);
            v = xpSwapBytes16(v);
            memcpy(data + at, &v, 2);
            break;
        }
        case 4: {
            uint32_t v;
            memcpy(&v, data + at, 4);
            v = xpSwapBytes32(v);
            memcpy(data + at, &v, 4);
            break;
        }
        default: {
            uint64_t v;
            memcpy(&v, data + at, 8);
            v = xpSwapBytes64(v);
            memcpy(data + at, &v, 8);
            break;
        }
        }
    }
}

// Whether count values of the type fit in a stream of the size from base on.
bool tagDataFits(uint32_t count, int32_t type, uint64_t base, uint64_t size)
{
    const uint32_t elementSize = xpTiffElementSize(type);
    return elementSize != 0 && base <= size && uint64_t(count) * elementSize <= size - base;
}

// xpReadTagEntry, with the stream's size known, the choice whether a
// sub-IFD tag may become a pointer to nested IFDs (a maker note read in
// mode 1 never does) and, when the entry's four value bytes were read
// already, those bytes (field); without them the stream stands at the
// value field.
XpTiffTagDataBase* readTagEntry(uint16_t tag, int32_t type, uint32_t count, uint64_t base, uint64_t size,
                                XpAbstractFile& stream, bool bigEndian, bool relativeOffsets, uint64_t ifdOffset,
                                bool allowSubIfd, const uint8_t* field)
{
    const uint32_t elementSize = xpTiffElementSize(type);
    if (elementSize == 0)
        return nullptr;
    const uint64_t byteSize = uint64_t(count) * elementSize;

    // Locate the data and check it lies in the stream before allocating.
    bool seekToData = false;
    uint64_t dataPosition = 0;
    if (byteSize > 4) {
        uint8_t read[4];
        if (!field) {
            if (!readExact(stream, read, 4))
                return nullptr;
            field = read;
        }
        uint32_t valueOffset = load32(field, bigEndian);
        if (relativeOffsets)
            valueOffset += uint32_t(ifdOffset);  // 32-bit arithmetic, as the writer stores it
        if (base > size || uint64_t(valueOffset) + byteSize > size - base)
            return nullptr;
        dataPosition = base + valueOffset;
        seekToData = true;
    } else if (!field) {
        const int64_t here = stream.Tell();
        if (here < 0 || uint64_t(here) > size || byteSize > size - uint64_t(here))
            return nullptr;
    }

    XpTiffTagDataBase* value;
    if ((type == XP_TIFF_TYPE_LONG || type == XP_TIFF_TYPE_IFD) && allowSubIfd && xpIsSubIfdTag(tag)) {
        value = new (std::nothrow) XpTiffTagDataIFD(tag, count);
        if (value && !value->IsAllocated()) {
            delete value;
            value = nullptr;
        }
    } else {
        value = xpCreateTiffTagData(tag, type, count);
    }
    if (!value)
        return nullptr;

    // A short read leaves the remaining bytes zero.
    if (byteSize > 0) {
        if (!seekToData && field)
            memcpy(value->GetData(), field, byteSize);
        else if (!seekToData || seekTo(stream, dataPosition))
            readExact(stream, value->GetData(), byteSize);
    }
    if (bigEndian)
        swapUnits(*value);
    return value;
}

}  // namespace

// State of one load: what keeps a hostile file from making it endless.
struct XpTiffTagManager::ReadState {
    explicit ReadState(uint64_t streamSize)
        : budget(streamSize > (UINT64_MAX - kReadSlack) / 2 ? UINT64_MAX : 2 * streamSize + kReadSlack)
    {
    }

    // Whether an IFD may still be created to be read at this position.
    bool MayRead(uint64_t position) const { return ifdsLeft > 0 && !visited.contains(position); }
    // Takes bytes from the budget of entry and value bytes.
    bool Spend(uint64_t bytes)
    {
        if (bytes > budget)
            return false;
        budget -= bytes;
        return true;
    }

    std::unordered_set<uint64_t> visited;  // positions of the IFDs read
    uint64_t budget;                       // entry and value bytes still allowed
    uint32_t ifdsLeft = XP_TIFF_MAX_IFDS;  // IFDs that may still be created
    uint32_t depth = 0;                    // nesting below the chain
};

bool xpIsTagDataInStream(uint32_t count, XpAbstractFile& stream, int32_t type, uint64_t base)
{
    uint64_t size;
    return streamSize(stream, &size) && tagDataFits(count, type, base, size);
}

XpTiffTagDataBase* xpReadTagEntry(uint16_t tag, int32_t type, uint32_t count, uint64_t base, XpAbstractFile& stream,
                                  bool bigEndian, bool relativeOffsets, uint64_t ifdOffset)
{
    uint64_t size;
    if (!streamSize(stream, &size))
        return nullptr;
    return readTagEntry(tag, type, count, base, size, stream, bigEndian, relativeOffsets, ifdOffset, true, nullptr);
}

bool XpTiffTagManager::Load(XpAbstractFile& source, int mode)
{
    m_root.reset();
    // The entries and values of a file's directories lie scattered over its
    // first blocks: read through a cache of them, they cost a few reads of
    // the file instead of one or two for every tag.
    XpReadCache stream(source);
    try {
        const int64_t here = stream.Tell();
        if (here < 0)
            return false;
        const uint64_t base = uint64_t(here);
        uint64_t position = 0;
        if (!ReadHeader(stream, &position))
            return false;
        uint64_t size = 0;
        streamSize(stream, &size);

        m_root.reset(new XpTiffTagDataIFD(0));
        ReadState state(size);
        // An IFD that does not even start inside the stream is no part of
        // the chain: the chain ends before it.
        while (position != 0 && position < size && size - position > 2 && state.MayRead(position)) {
            auto* ifd = new XpTiffTagIFD;
            --state.ifdsLeft;
            if (!m_root->AddIfd(ifd))
                break;
            if (!ReadIfd(stream, base, ifd, &position, mode, state))
                break;
        }
    } catch (const std::bad_alloc&) {
        // Out of memory: keep what was read, as for a damaged IFD.
    }
    return true;
}

bool XpTiffTagManager::ReadHeader(XpAbstractFile& stream, uint64_t* ifd0Position)
{
    const int64_t here = stream.Tell();
    uint64_t size;
    if (here < 0 || !streamSize(stream, &size) || uint64_t(here) > size || size - uint64_t(here) < 8)
        return false;
    const uint64_t start = uint64_t(here);
    uint8_t header[8];
    if (!seekTo(stream, start) || !readExact(stream, header, 8))
        return false;
    if (header[0] == 'I' && header[1] == 'I')
        m_bigEndian = false;
    else if (header[0] == 'M' && header[1] == 'M')
        m_bigEndian = true;
    else
        return false;
    if (load16(header + 2, m_bigEndian) != 42)
        return false;
    const uint64_t ifd0 = start + load32(header + 4, m_bigEndian);
    if (ifd0 >= size)
        return false;
    if (ifd0Position)
        *ifd0Position = ifd0;
    return true;
}

bool XpTiffTagManager::ReadIfd(XpAbstractFile& stream, uint64_t base, XpTiffTagIFD* ifd, uint64_t* offset, int mode)
{
    uint64_t size;
    if (!offset || !streamSize(stream, &size))
        return false;
    try {
        ReadState state(size);
        return ReadIfd(stream, base, ifd, offset, mode, state);
    } catch (const std::bad_alloc&) {
        *offset = 0;
        return false;
    }
}

bool XpTiffTagManager::ReadIfd(XpAbstractFile& stream, uint64_t base, XpTiffTagIFD* ifd, uint64_t* offset, int mode,
                               ReadState& state)
{
    const uint64_t position = *offset;
    *offset = 0;
    uint64_t size;
    if (!ifd || !streamSize(stream, &size))
        return false;
    ifd->SetOffset(position);
    if (position >= size || size - position <= 2)
        return false;
    state.visited.insert(position);

    uint8_t bytes[12];
    if (!seekTo(stream, position) || !readExact(stream, bytes, 2))
        return false;
    const uint32_t entryCount = load16(bytes, m_bigEndian);

    // The entries are read a block at a time: entries [blockFirst,
    // blockFirst + blockBytes / 12) and their bytes as far as the stream
    // holds them.
    uint8_t block[kEntryBlock * 12];
    uint32_t blockFirst = 0;
    uint64_t blockBytes = 0;

    // Tag numbers seen so far, kept for long IFDs only: a new number is then
    // appended without searching the tags read before.
    std::vector<uint64_t> seen(entryCount > kShortIfd ? 65536 / 64 : 0);
    bool makerNoteHeader = false;
    uint32_t i = 0;
    for (; i < entryCount; ++i) {
        const uint64_t entry = position + 2 + 12 * uint64_t(i);
        const uint64_t valueField = entry + 8;
        if (!state.Spend(12))
            break;
        if (i >= blockFirst + blockBytes / 12) {
            // Past the block: the next entries (a short read keeps what the
            // stream held).
            blockFirst = i;
            const uint64_t want = 12 * uint64_t(std::min(kEntryBlock, entryCount - i));
            blockBytes = 0;
            if (!seekTo(stream, entry) || stream.Read(block, want, &blockBytes) != XP_OK || blockBytes > want)
                break;
        }
        const uint64_t at = 12 * uint64_t(i - blockFirst);
        if (at + 8 > blockBytes)
            break;
        const uint8_t* const fields = block + at;
        // The four value bytes, when the block holds them.
        const uint8_t* const field = at + 12 <= blockBytes ? fields + 8 : nullptr;
        const uint16_t tag = load16(fields, m_bigEndian);
        int32_t type = load16(fields + 2, m_bigEndian);
        uint32_t count = load32(fields + 4, m_bigEndian);
        if (!tagDataFits(count, type, base, size))
            break;

        // The development programs' private IFD is one IFD or nothing.
        if (tag == XP_TIFF_TAG_PRIVATE_IFD && type == XP_TIFF_TYPE_LONG && count != 1)
            continue;
        // Some RAW formats store the private-data pointer as four bytes.
        if (tag == XP_TIFF_TAG_PRIVATE_DATA && type == XP_TIFF_TYPE_BYTE && count == 4 &&
            mode == XP_TIFF_READ_MAKER_NOTE_ALWAYS) {
            type = XP_TIFF_TYPE_LONG;
            count = 1;
        }
        if (tag == XP_TIFF_TAG_MAKER_NOTE) {
            if (count == 0)
                continue;
            if (mode != XP_TIFF_READ_MAKER_NOTE_AS_VALUE) {
                bool header = false;
                uint8_t head[XP_TIFF_MAKER_NOTE_HEADER_SIZE];
                if (seekTo(stream, valueField) && readExact(stream, bytes, 4) &&
                    seekTo(stream, base + load32(bytes, m_bigEndian)) && readExact(stream, head, sizeof head)) {
                    static constexpr uint8_t kHeader[XP_TIFF_MAKER_NOTE_HEADER_SIZE] = {'V', 'I', 'Z', 'E', ' ', 'Q',
                                                                                       'R', 'X', ' ', 0,   0,   0};
                    header = memcmp(head, kHeader, sizeof head) == 0;
                }
                makerNoteHeader = makerNoteHeader || header;
                if (mode == XP_TIFF_READ_MAKER_NOTE_ALWAYS || header) {
                    type = XP_TIFF_TYPE_LONG;
                    count = 1;
                }
            }
        }

        const uint64_t byteSize = uint64_t(count) * xpTiffElementSize(type);
        if ((byteSize > 4 && !state.Spend(byteSize)) || (!field && !seekTo(stream, valueField)))
            break;
        const bool allowSubIfd = !(tag == XP_TIFF_TAG_MAKER_NOTE && mode == XP_TIFF_READ_MAKER_NOTE_AS_VALUE);
        // A relative IFD counts its value offsets from its own offset in
        // the structure, as the writer stores them.
        XpTiffTagDataBase* value = readTagEntry(tag, type, count, base, size, stream, m_bigEndian,
                                                ifd->HasRelativeOffsets(), position - base, allowSubIfd, field);
        if (!value)
            break;
        if (seen.empty()) {
            if (ifd->SetTag(value) < 0)
                break;
            continue;
        }
        uint64_t& word = seen[tag / 64];
        const uint64_t bit = uint64_t(1) << (tag % 64);
        if (((word & bit) ? ifd->SetTag(value) : ifd->AppendNewTag(value)) < 0)
            break;
        word |= bit;
    }
    if (i < entryCount)
        return false;

    if (seekTo(stream, position + 2 + 12 * uint64_t(entryCount)) && readExact(stream, bytes, 4)) {
        const uint32_t next = load32(bytes, m_bigEndian);
        if (next != 0 && base + next != position)
            *offset = base + next;
    }

    ReadNestedIfds(stream, base, ifd, mode, makerNoteHeader, state);
    return true;
}

void XpTiffTagManager::ReadNestedIfds(XpAbstractFile& stream, uint64_t base, XpTiffTagIFD* ifd, int mode,
                                      bool makerNoteHeader, ReadState& state)
{
    if (state.depth >= XP_TIFF_MAX_NESTING)
        return;
    for (uint32_t t = 0; t < ifd->TagCount(); ++t) {
        XpTiffTagDataBase* value = ifd->TagAt(t);
        if (!value->IsSubIfd())
            continue;
        auto& nested = static_cast<XpTiffTagDataIFD&>(*value);
        const uint16_t tag = nested.GetTag();
        for (uint32_t k = 0; k < nested.GetCount(); ++k) {
            if (nested[k] == 0)
                continue;
            uint64_t position = base + nested[k];
            if (position == ifd->GetOffset() && tag != XP_TIFF_TAG_VERSION_IFDS)
                break;
            if (tag == XP_TIFF_TAG_MAKER_NOTE && makerNoteHeader)
                position += XP_TIFF_MAKER_NOTE_HEADER_SIZE;
            if (tag == XP_TIFF_TAG_VERSION_IFDS)
                position += ifd->GetOffset() - base;
            if (!state.MayRead(position))
                continue;

            auto child = std::make_unique<XpTiffTagIFD>();
            --state.ifdsLeft;
            child->SetRelativeOffsets(tag == XP_TIFF_TAG_PRIVATE_IFD || tag == XP_TIFF_TAG_VERSION_IFDS);
            child->SetMakerNote(tag == XP_TIFF_TAG_MAKER_NOTE);
            ++state.depth;
            uint64_t next = position;  // the nested IFD's own chain is not followed
            const bool read = ReadIfd(stream, base, child.get(), &next, mode, state);
            --state.depth;
            if (read || (tag == XP_TIFF_TAG_MAKER_NOTE && mode != XP_TIFF_READ_MAKER_NOTE_ALWAYS))
                nested.AddIfd(child.release());
        }
    }
}
