#pragma once
// TiffEntry: one 12-byte directory entry of a TIFF-structured RAW file,
// mirrored in memory, with the ways to reach its value where it lies.
//
// In the file an entry is: bytes 0-1 tag, 2-3 field type, 4-7 count, 8-11
// the value field (the value itself when it fits, else the offset of the
// data), all in the stream's byte order. The in-memory `value` is those
// four bytes read as one 32-bit number in that order; write() puts the four
// fields back at `position`.
//
// Values are reached by place:
//   Auto    inside the value field when the data fits into 4 bytes, else at
//           the offset;
//   Inline  the value field (stream position `position` + 8);
//   Offset  stream position `value` − the stream's base: the entries of a
//           separately held private block store file offsets.
// Elements of the 8-byte types (RATIONAL, SRATIONAL, DOUBLE) are addressed
// as 32-bit words: index 2j is the numerator of rational j, 2j + 1 its
// denominator.
//
// Single numbers: a standard TIFF file keeps a lone 8- or 16-bit value at
// the start of the value field, so that in a big-endian file the field read
// as one 32-bit number is v·2^24 or v·2^16. Files that earlier versions of
// the engine wrote hold such values right-aligned instead (the field read
// as a number is v, or a negative v sign-extended to 32 bits). number()
// reads element 0 by its type and accepts these forms; setNumber() stores
// the standard form. `value` stays the raw field, for offsets and LONG
// values.
//
// Writes answer false, and write nothing at all, when any byte they would
// write lies outside the stream (or the stream is read-only), so that a
// writer can report a failure instead of a half-written file.
//
// An entry keeps a plain pointer to its stream, which outlives it.

#include <cstdint>
#include <memory>

namespace vize_moriva {

class TiffStream;

// TIFF field types.
inline constexpr uint16_t kTiffByte = 1;
inline constexpr uint16_t kTiffAscii = 2;
inline constexpr uint16_t kTiffShort = 3;
inline constexpr uint16_t kTiffLong = 4;
inline constexpr uint16_t kTiffRational = 5;
inline constexpr uint16_t kTiffSByte = 6;
inline constexpr uint16_t kTiffUndefined = 7;
inline constexpr uint16_t kTiffSShort = 8;
inline constexpr uint16_t kTiffSLong = 9;
inline constexpr uint16_t kTiffSRational = 10;
inline constexpr uint16_t kTiffFloat = 11;
inline constexpr uint16_t kTiffDouble = 12;

// Where an entry's value lies (see above); any other number fails.
enum class ValuePlace : int32_t { Auto = 0, Inline = 1, Offset = 2 };

// A text read from a file: NUL-terminated, owned by the caller; null when
// there is none.
using TiffText = std::unique_ptr<char[]>;

class TiffEntry {
public:
    // Reads the entry's 12 bytes at `position` and keeps the stream and the
    // position. Valid (true) when the tag and the type are not 0xFFFF, the
    // count is not −1 and the type is 1 to 12; the value is not tested.
    bool read(TiffStream* stream, int32_t position);
    // Writes the four fields back at `position`.
    bool write() const;

    // Bytes per element of a field type: 1, 2, 4 or 8; 0 for an unknown type.
    static int32_t typeSize(int32_t type);

    // The text at the place (Auto: inline when count ≤ 4): count bytes and a
    // NUL. A count reaching past the end of the stream is cut there; null for
    // a negative count, a place outside the stream or an unknown place.
    TiffText readString(ValuePlace place = ValuePlace::Auto) const;
    // Makes the entry ASCII with count = length + 1 and writes the text and
    // its NUL at the place (Auto: inline when that count ≤ 4); an inline text
    // reloads `value`. The entry's own 12 bytes are not rewritten, and for
    // Offset the caller has made `value` point at enough room. An empty text
    // changes nothing (true).
    bool writeString(const char* text, ValuePlace place = ValuePlace::Auto);

    // Element `index` of `size` bytes (0: the type's size) out of `count`
    // (0: the entry's count), zero-extended; −1 for a size other than 1, 2,
    // 4 or 8, a negative count or index, or data outside the stream. The
    // index is not held against the count.
    int32_t readElement(int32_t index, ValuePlace place = ValuePlace::Auto, int32_t size = 0,
                        int32_t count = 0) const;
    bool writeElement(int32_t value, int32_t index, ValuePlace place = ValuePlace::Auto, int32_t size = 0,
                      int32_t count = 0);

    // Byte i (0..3) of the value field in file order, sign-extended; −1 for
    // an index out of range or an unreadable field.
    int32_t readInlineByte(int32_t i) const;
    // The low 8 bits at byte i (0..3) or the low 16 bits at bytes 2i, 2i + 1
    // (i 0..1) of the value field; `value` is not changed.
    bool writeInlineByte(int32_t value, int32_t i);
    bool writeInlineShort(int32_t value, int32_t i);

    // Element 0 as a number of the entry's type: BYTE, UNDEFINED 0..255,
    // SBYTE −128..127, SHORT 0..65535, SSHORT sign-extended, anything else
    // the 32-bit element. A single 8- or 16-bit value of a big-endian file
    // is found in the standard and in the right-aligned form.
    int32_t number() const;
    // Sets `value` so that element 0 of a single value held in the value
    // field is `number`, in the standard form. Nothing is written.
    void setNumber(int32_t number);

    TiffStream* stream = nullptr;  // not owned
    int32_t position = 0;          // stream position of the entry's first byte
    uint16_t tag = 0;
    uint16_t type = 0;
    int32_t count = 0;
    int32_t value = 0;

private:
    // Stream position of the data at `place` for elements of `size` bytes,
    // −1 when it cannot be placed.
    int64_t placeOf(ValuePlace place, int64_t bytes) const;
    // Stream position of element `index` and its width in bytes, from the
    // arguments of readElement; false when they are refused.
    bool locateElement(int32_t index, ValuePlace place, int32_t size, int32_t count, int64_t& at,
                       int32_t& width) const;
};

} // namespace vize_moriva
