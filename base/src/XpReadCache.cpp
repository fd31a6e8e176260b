/*
 * Answers small reads from a few memory blocks laid over another file object, and hands the rest
 * to that object. The position is the source's own, so Read asks for it first, lets BlockAt move
 * it while filling a block, and sets it behind the bytes delivered. The size is taken once at
 * construction and a filled block is not read again while it stays, so the source's content must
 * hold still meanwhile. Writing is refused.
 */
#include "base/XpReadCache.h"

#include <algorithm>
#include <cstring>
#include <new>

XpReadCache::XpReadCache(XpAbstractFile& source) : m_source(source), m_size(source.GetSize())
{
    if (source.GetByteOrder() != XP_ORDER_NOT_SET)
        SetByteOrder(source.GetByteOrder());
    SetPath(source.GetPath());
}

XpReadCache::~XpReadCache() = default;

XpString XpReadCache::GetTitle() const
{
    return m_source.GetTitle();
}

int64_t XpReadCache::GetSize() const
{
    return m_size;
}

XpResult XpReadCache::GetTimes(XpDateTime* created, XpDateTime* modified, XpDateTime* accessed) const
{
    return m_source.GetTimes(created, modified, accessed);
}

bool XpReadCache::IsHidden() const
{
    return m_source.IsHidden();
}

XpResult XpReadCache::Open(int32_t, int32_t)
{
    return XP_OK;
}

XpResult XpReadCache::Close()
{
    return XP_OK;
}

XpResult XpReadCache::Read(void* buffer, uint64_t count, uint64_t* countRead)
{
    const int64_t position = m_source.Tell();
    // Only what lies wholly inside the stream comes from the blocks: a read
    // at or past the end reports itself as the stream does.
    if (buffer == nullptr || count == 0 || count > kBlockSize || m_size < 0 || position < 0 || position > m_size ||
        count > uint64_t(m_size - position))
        return PassOn(position, buffer, count, countRead);

    auto* out = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    // A read that gets here is no longer than a block, so it touches two at the most: with blocks
    // of B bytes, 10 bytes at B - 4 take 4 from block 0 and 6 from block 1.
    while (done < count) {
        const int64_t at = position + int64_t(done);
        const int64_t index = at / kBlockSize;
        const uint8_t* block = BlockAt(index);
        if (!block)
            return PassOn(position, buffer, count, countRead);
        const uint64_t offset = uint64_t(at - index * int64_t{kBlockSize});
        const uint64_t take = std::min<uint64_t>(count - done, kBlockSize - offset);
        std::memcpy(out + done, block + offset, take);
        done += take;
    }
    if (m_source.Seek(position + int64_t(count), XP_SEEK_BEGIN) != XP_OK)
        return PassOn(position, buffer, count, countRead);
    if (countRead)
        *countRead = count;
    return XP_OK;
}

// On a miss the least recently used block is refilled, so the returned pointer holds only until a
// later call reuses that block.
const uint8_t* XpReadCache::BlockAt(int64_t index)
{
    Block* chosen = &m_blocks[0];
    for (Block& block : m_blocks) {
        if (block.index == index) {
            block.used = ++m_clock;
            return block.bytes.get();
        }
        if (block.used < chosen->used)
            chosen = &block;
    }
    if (!chosen->bytes) {
        chosen->bytes.reset(new (std::nothrow) uint8_t[kBlockSize]);
        if (!chosen->bytes)
            return nullptr;
    }
    // The old index goes before the bytes are overwritten; after a failed or short read a later
    // lookup would otherwise hit on mixed content.
    chosen->index = -1;
    chosen->used = 0;
    const int64_t start = index * int64_t{kBlockSize};
    // Read keeps the index inside the file, so want stays above 0; the last block asks only for
    // the bytes left.
    const uint64_t want = uint64_t(std::min<int64_t>(kBlockSize, m_size - start));
    uint64_t got = 0;
    ++m_sourceReads;
    if (m_source.Seek(start, XP_SEEK_BEGIN) != XP_OK || m_source.Read(chosen->bytes.get(), want, &got) != XP_OK ||
        got != want)
        return nullptr;
    chosen->index = index;
    chosen->used = ++m_clock;
    return chosen->bytes.get();
}

// Repeats the whole request from the original position, since a failed BlockAt or Seek may have
// moved the source. A negative position is not sought.
XpResult XpReadCache::PassOn(int64_t position, void* buffer, uint64_t count, uint64_t* countRead)
{
    if (position >= 0)
        m_source.Seek(position, XP_SEEK_BEGIN);
    ++m_sourceReads;
    return m_source.Read(buffer, count, countRead);
}

XpResult XpReadCache::Write(const void*, uint64_t, uint64_t* countWritten)
{
    if (countWritten)
        *countWritten = 0;
    return XP_E_FILE_ACCESS;
}

XpResult XpReadCache::Flush()
{
    return XP_OK;
}

XpResult XpReadCache::SetLength(uint64_t)
{
    return XP_E_FILE_ACCESS;
}

XpResult XpReadCache::Seek(int64_t offset, int32_t origin)
{
    return m_source.Seek(offset, origin);
}

int64_t XpReadCache::Tell() const
{
    return m_source.Tell();
}
