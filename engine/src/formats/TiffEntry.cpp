/*
 * Turns 12-byte TIFF directory entries into fields and back, and reaches the values they describe.
 * read() binds an entry to a stream and position, which the other methods then use. Values lie
 * either in the entry's last four bytes or at the offset stored there; placeOf() decides which,
 * and the element and string methods go through it. Element, string and inline writers change the
 * stream at once, while setNumber() changes only the field in memory, which write() stores later.
 */
#include "engine/formats/TiffEntry.h"

#include <cstring>

#include "engine/formats/TiffStream.h"

namespace vize_moriva {

namespace {

// The value field follows the tag (2 bytes), type (2) and count (4).
constexpr int64_t kValueField = 8;

// ASCII is left out, so number() and setNumber() treat the field of a text entry as one whole
// 32-bit number.
bool isEightBit(uint16_t type)
{
    return type == kTiffByte || type == kTiffSByte || type == kTiffUndefined;
}

bool isSixteenBit(uint16_t type)
{
    return type == kTiffShort || type == kTiffSShort;
}

} // namespace

bool TiffEntry::read(TiffStream* s, int32_t at)
{
    // Both are kept even if the read fails.
    stream = s;
    position = at;
    if (!s)
        return false;
    if (s->contains(at, 12)) {
        // The whole entry lies in the block (whose byte order is then set):
        // its four fields straight from its bytes.
        const uint8_t* p = s->data() + at;
        uint32_t fields[4] = {};
        if (s->bigEndian()) {
            fields[0] = uint32_t(p[0]) << 8 | p[1];
            fields[1] = uint32_t(p[2]) << 8 | p[3];
            fields[2] = uint32_t(p[4]) << 24 | uint32_t(p[5]) << 16 | uint32_t(p[6]) << 8 | p[7];
            fields[3] = uint32_t(p[8]) << 24 | uint32_t(p[9]) << 16 | uint32_t(p[10]) << 8 | p[11];
        } else {
            fields[0] = uint32_t(p[1]) << 8 | p[0];
            fields[1] = uint32_t(p[3]) << 8 | p[2];
            fields[2] = uint32_t(p[7]) << 24 | uint32_t(p[6]) << 16 | uint32_t(p[5]) << 8 | p[4];
            fields[3] = uint32_t(p[11]) << 24 | uint32_t(p[10]) << 16 | uint32_t(p[9]) << 8 | p[8];
        }
        tag = uint16_t(fields[0]);
        type = uint16_t(fields[1]);
        count = int32_t(fields[2]);
        value = int32_t(fields[3]);
    } else {
        tag = uint16_t(s->readValue(int64_t{at}, 2));
        type = uint16_t(s->readValue(int64_t{at} + 2, 2));
        count = s->readValue(int64_t{at} + 4, 4);
        value = s->readValue(int64_t{at} + kValueField, 4);
    }
    const int16_t signedType = int16_t(type);
    // A field of all ones counts as a failed read, except in `value`, where -1 can be genuine.
    // Types 1 to 12 are those typeSize() has a size for.
    return tag != 0xFFFF && type != 0xFFFF && count != -1 && signedType >= 1 && signedType <= 12;
}

bool TiffEntry::write() const
{
    // All 12 bytes are checked before the first is written, so an entry reaching past the block
    // leaves it unchanged.
    if (!stream || !stream->writable() || !stream->contains(position, 12))
        return false;
    return stream->writeValue(position, 2, tag) && stream->writeValue(int64_t{position} + 2, 2, type) &&
           stream->writeValue(int64_t{position} + 4, 4, count) &&
           stream->writeValue(int64_t{position} + kValueField, 4, value);
}

int32_t TiffEntry::typeSize(int32_t type)
{
    // BYTE, ASCII, SBYTE and UNDEFINED 1; SHORT and SSHORT 2; LONG, SLONG
    // and FLOAT 4; RATIONAL, SRATIONAL and DOUBLE 8.
    static constexpr int8_t kSizes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    // The unsigned comparison also turns away negative types, which get 0 like other unknown ones.
    return uint32_t(type) < 13 ? kSizes[type] : 0;
}

// Position in the stream's block where the values start. A negative result means there is no such
// place, and callers must test for it before using the stream.
int64_t TiffEntry::placeOf(ValuePlace place, int64_t bytes) const
{
    if (!stream)
        return -1;
    if (place == ValuePlace::Auto)
        place = bytes <= 4 ? ValuePlace::Inline : ValuePlace::Offset;
    switch (place) {
    case ValuePlace::Inline:
        return int64_t{position} + kValueField;
    case ValuePlace::Offset:
        // The stored offset counts from the stream's base, not from the start of its block.
        return int64_t{value} - stream->base();
    default:
        return -1;
    }
}

// n serves only to choose between inline and offset storage under Auto; 0 stands for the entry's
// own count.
bool TiffEntry::locateElement(int32_t index, ValuePlace place, int32_t size, int32_t n, int64_t& at,
                              int32_t& width) const
{
    const int32_t elementSize = size != 0 ? size : typeSize(type);
    if (elementSize != 1 && elementSize != 2 && elementSize != 4 && elementSize != 8)
        return false;
    if (n == 0)
        n = count;
    if (n < 0 || index < 0)
        return false;
    // Multiplied in 64 bits, since a large count times 8 would overflow 32.
    const int64_t start = placeOf(place, int64_t{elementSize} * n);
    if (start < 0)
        return false;
    // Eight-byte elements are addressed as 32-bit halves. For one RATIONAL, index 0 is the
    // numerator and index 1, four bytes on, the denominator.
    width = elementSize == 8 ? 4 : elementSize;
    at = start + int64_t{width} * index;
    return true;
}

int32_t TiffEntry::readElement(int32_t index, ValuePlace place, int32_t size, int32_t n) const
{
    int64_t at = 0;
    int32_t width = 0;
    if (!locateElement(index, place, size, n, at, width))
        return -1;
    return stream->readValue(at, width);
}

bool TiffEntry::writeElement(int32_t v, int32_t index, ValuePlace place, int32_t size, int32_t n)
{
    int64_t at = 0;
    int32_t width = 0;
    if (!locateElement(index, place, size, n, at, width))
        return false;
    return stream->writeValue(at, width, v);
}

TiffText TiffEntry::readString(ValuePlace place) const
{
    if (count < 0)
        return nullptr;
    const int64_t start = placeOf(place, count);
    if (start < 0 || !stream->contains(start, 0))
        return nullptr;
    // Only the bytes the stream holds: a count from a damaged file never
    // decides how much is allocated.
    const int64_t available = int64_t{stream->size()} - start;
    const int64_t length = count < available ? count : available;
    TiffText text(new char[size_t(length) + 1]);
    std::memcpy(text.get(), stream->data() + start, size_t(length));
    text[size_t(length)] = 0;
    return text;
}

bool TiffEntry::writeString(const char* text, ValuePlace place)
{
    // Empty text counts as success and leaves the entry as it was.
    if (!text || !*text)
        return true;
    const size_t length = std::strlen(text);
    if (length >= size_t(INT32_MAX))
        return false;
    type = kTiffAscii;
    // The count includes the closing zero: under Auto "abc" takes 4 bytes and goes inline, while
    // "abcd" takes 5 and goes to the offset `value` must already hold.
    count = int32_t(length) + 1;
    const int64_t start = placeOf(place, count);
    if (start < 0 || !stream->writable() || !stream->contains(start, count))
        return false;
    for (int32_t i = 0; i < count; ++i)
        stream->writeByte(start + i, uint8_t(text[i]));
    // Text written inline has replaced the value field in the stream, so `value` is reloaded;
    // otherwise a later write() would put the old field back over it.
    if (start == int64_t{position} + kValueField && place != ValuePlace::Offset)
        value = stream->readValue(start, 4);
    return true;
}

int32_t TiffEntry::readInlineByte(int32_t i) const
{
    if (!stream || i < 0 || i > 3)
        return -1;
    const int32_t byte = stream->readValue(int64_t{position} + kValueField + i, 1);
    // The byte is taken as signed: 0xFE comes back as -2.
    return byte < 0 ? -1 : int32_t(int8_t(uint8_t(byte)));
}

// Only the stream changes; `value` keeps its old content, which write() would store again.
bool TiffEntry::writeInlineByte(int32_t v, int32_t i)
{
    if (!stream || i < 0 || i > 3)
        return false;
    return stream->writeValue(int64_t{position} + kValueField + i, 1, v);
}

bool TiffEntry::writeInlineShort(int32_t v, int32_t i)
{
    if (!stream || i < 0 || i > 1)
        return false;
    return stream->writeValue(int64_t{position} + kValueField + 2 * i, 2, v);
}

int32_t TiffEntry::number() const
{
    const bool eightBit = isEightBit(type);
    const bool sixteenBit = isSixteenBit(type);
    // Wider types need no alignment. If the data exceeds four bytes, the first 32 bits at the
    // offset are returned, which for a RATIONAL is its numerator.
    if (!eightBit && !sixteenBit)
        return int64_t{typeSize(type)} * count > 4 ? readElement(0) : value;

    uint32_t v = 0;
    if (int64_t{typeSize(type)} * count > 4) {
        const int32_t element = readElement(0);
        if (element < 0)
            return -1;
        v = uint32_t(element);
    } else {
        const uint32_t field = uint32_t(value);
        const int shift = eightBit ? 24 : 16;
        const uint32_t mask = eightBit ? 0xFFu : 0xFFFFu;
        // Above a right-aligned value: zeros, or the ones of a negative
        // value stored as a sign-extended 32-bit number.
        const uint32_t above = field >> (32 - shift);
        const uint32_t signBit = (mask >> 1) + 1;
        // In a big-endian SSHORT field, 0xFFFFFFFE is a sign-extended -2. 0xFFFF0000 is not,
        // because its low half lacks the sign bit: it is a left-aligned -1.
        const bool signExtended = above == (0xFFFFFFFFu >> (32 - shift)) && (field & signBit) != 0;
        if (!stream || !stream->bigEndian())
            v = field & mask;
        else if (count <= 1 && (above == 0 || signExtended))
            v = field & mask;  // a single value stored right-aligned
        else
            v = field >> shift;
    }
    if (type == kTiffSByte)
        return int8_t(uint8_t(v));
    if (type == kTiffSShort)
        return int16_t(uint16_t(v));
    return int32_t(v);
}

// Left-aligns small values for big-endian streams, as number() expects: SHORT 5 becomes
// 0x00050000, which is stored as 00 05 00 00. The rest of the field is cleared.
void TiffEntry::setNumber(int32_t n)
{
    const bool bigEndian = stream && stream->bigEndian();
    if (isEightBit(type))
        value = int32_t(bigEndian ? uint32_t(n & 0xFF) << 24 : uint32_t(n & 0xFF));
    else if (isSixteenBit(type))
        value = int32_t(bigEndian ? uint32_t(n & 0xFFFF) << 16 : uint32_t(n & 0xFFFF));
    else
        value = n;
}

} // namespace vize_moriva
