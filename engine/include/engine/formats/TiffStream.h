#pragma once
// TiffStream: a window onto the memory image of a TIFF-structured RAW file,
// with the file's byte order, through which the engine's TIFF layer reads
// and writes single values of 1 to 4 bytes.
//
// The stream never owns, copies or allocates memory: whoever attaches a
// block keeps it alive for as long as any directory or entry read through
// the stream refers to it. A block attached read-only (the caller's file
// image, which the engine never changes) refuses every write.
//
// Positions are stream positions: byte 0 is the first byte of the block.
// `base` only tells the file offset of that byte, for a private block that
// a format handler has copied out of the file; offsets stored inside such a
// block are file offsets, and the entries subtract `base` themselves.
//
// Every position is checked in 64-bit arithmetic before the block is
// touched, so no offset from a file, however large, wraps around. -1 is
// also the answer of a failed read; a stored all-ones 32-bit value cannot
// be told from it, and callers accept that.
//
// A stream is a plain single-owner object, used by one thread at a time.

#include <cstdint>

namespace vize_moriva {

class TiffStream {
public:
    // Unattached: every read and write is refused.
    TiffStream() = default;

    // Attaches a whole file image: it must hold at least 2 bytes and start
    // with "II" (little-endian) or "MM" (big-endian). Clears `base`. false
    // (and the stream left unattached) otherwise.
    bool attachMemory(uint8_t* data, int32_t size);
    // The same for an image the stream must not change: writes are refused.
    bool attachMemory(const uint8_t* data, int32_t size);
    // Installs a block that starts at file offset `base`, with the byte
    // order given ('I' or 'M'). false for another byte order, a negative
    // size or a null block of non-zero size.
    bool setMemory(uint8_t* data, int32_t size, int32_t base, char byteOrder);
    // Back to the unattached state.
    void detach();

    // The `length` (0 to 4) bytes at `offset`, assembled in the stream's
    // byte order and zero-extended (a 2-byte value is 0..65535; length 0 is
    // 0). -1 when the stream is unattached, the length is outside 0..4, or
    // the bytes do not lie wholly inside the block.
    int32_t readValue(int64_t offset, int32_t length) const;
    int32_t readByte(int64_t offset) const { return readValue(offset, 1); }
    int32_t readShort(int64_t offset) const { return readValue(offset, 2); }
    int32_t readLong(int64_t offset) const { return readValue(offset, 4); }

    // Stores the low `length` bytes of `value` at `offset` in the stream's
    // byte order. false, and nothing written, under the same conditions as
    // a read, and for a read-only block.
    bool writeValue(int64_t offset, int32_t length, int32_t value);
    bool writeByte(int64_t offset, int32_t value) { return writeValue(offset, 1, value); }
    bool writeShort(int64_t offset, int32_t value) { return writeValue(offset, 2, value); }
    bool writeLong(int64_t offset, int32_t value) { return writeValue(offset, 4, value); }

    // True when `length` bytes from `offset` lie inside the block.
    bool contains(int64_t offset, int64_t length) const
    {
        // A value may end at the block's last byte.
        return m_data && offset >= 0 && length >= 0 && offset <= int64_t{m_size} - length;
    }

    char byteOrder() const { return m_byteOrder; }
    bool bigEndian() const { return m_byteOrder == 'M'; }
    int32_t base() const { return m_base; }
    const uint8_t* data() const { return m_data; }
    int32_t size() const { return m_size; }
    bool writable() const { return m_writable; }

private:
    char m_byteOrder = 0;
    int32_t m_base = 0;
    uint8_t* m_data = nullptr;
    int32_t m_size = 0;
    bool m_writable = false;
};

} // namespace vize_moriva
