/*
 * Reads and writes integers of up to four bytes, in either TIFF byte order, in a block of memory
 * that the stream points at but does not own. A block must be given first: attachMemory takes the
 * order from its first two bytes, while setMemory is told the order together with a base. Both
 * begin with detach, so a refused block leaves the stream empty.
 */
#include "engine/formats/TiffStream.h"

namespace vize_moriva {

bool TiffStream::attachMemory(uint8_t* data, int32_t size)
{
    detach();
    if (!data || size < 2 || data[0] != data[1] || (data[0] != 'I' && data[0] != 'M'))
        return false;
    m_byteOrder = char(data[0]);
    m_data = data;
    m_size = size;
    m_writable = true;
    return true;
}

bool TiffStream::attachMemory(const uint8_t* data, int32_t size)
{
    // The block is only read through a stream that is not writable.
    const bool attached = attachMemory(const_cast<uint8_t*>(data), size);
    // The call above sets this to true on success, so it has to be cleared afterwards.
    m_writable = false;
    return attached;
}

bool TiffStream::setMemory(uint8_t* data, int32_t size, int32_t base, char byteOrder)
{
    detach();
    if ((byteOrder != 'I' && byteOrder != 'M') || size < 0 || (!data && size != 0))
        return false;
    m_byteOrder = byteOrder;
    m_data = data;
    m_size = size;
    m_base = base;
    m_writable = true;
    return true;
}

void TiffStream::detach()
{
    m_byteOrder = 0;
    m_base = 0;
    m_data = nullptr;
    m_size = 0;
    m_writable = false;
}

int32_t TiffStream::readValue(int64_t offset, int32_t length) const
{
    // One test of the length and the place, and the byte order decided
    // once: this is the innermost read of every directory walk.
    if (uint32_t(length) > 4 || !contains(offset, length))
        return -1;
    const uint8_t* p = m_data + offset;
    uint32_t v = 0;
    if (m_byteOrder == 'I') {
        // Starts at the last byte, the highest one: bytes 01 02 give 0x0201 = 513 here and 0x0102
        // = 258 in the other branch.
        for (int32_t i = length - 1; i >= 0; --i)
            v = v << 8 | p[i];
    } else if (m_byteOrder == 'M') {
        for (int32_t i = 0; i < length; ++i)
            v = v << 8 | p[i];
    } else {
        return -1;
    }
    return int32_t(v);
}

bool TiffStream::writeValue(int64_t offset, int32_t length, int32_t value)
{
    if ((m_byteOrder != 'I' && m_byteOrder != 'M') || !m_writable || length < 0 || length > 4 ||
        !contains(offset, length))
        return false;
    uint8_t* p = m_data + offset;
    for (int32_t i = 0; i < length; ++i) {
        // Only the low bytes are kept: 0x12345 written with length 2 is stored as 0x2345.
        const uint8_t byte = uint8_t(uint32_t(value) >> (8 * i));
        p[m_byteOrder == 'I' ? i : length - 1 - i] = byte;
    }
    return true;
}

} // namespace vize_moriva
