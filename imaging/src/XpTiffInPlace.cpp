// In-place edits of single tag values: the IFDs are walked straight from the
// stream, without building a tag model, and one value of unchanged size is
// overwritten.

#include "imaging/XpTiffInPlace.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "base/XpAbstractFile.h"
#include "base/XpDateTime.h"
#include "imaging/XpImageIo.h"
#include "imaging/XpTiffTagManager.h"
#include "imaging/XpTiffTagTexts.h"

namespace {

// IFD0 of a file with more entries than this is not rewritten.
constexpr uint32_t kMaxGpsRemovalEntries = 1000;

uint16_t load16(const uint8_t* p, bool bigEndian)
{
    return bigEndian ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
}

uint32_t load32(const uint8_t* p, bool bigEndian)
{
    return bigEndian ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                     : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

void store16(uint8_t* p, uint16_t v, bool bigEndian)
{
    p[bigEndian ? 0 : 1] = uint8_t(v >> 8);
    p[bigEndian ? 1 : 0] = uint8_t(v);
}

void store32(uint8_t* p, uint32_t v, bool bigEndian)
{
    for (int i = 0; i < 4; ++i)
        p[bigEndian ? 3 - i : i] = uint8_t(v >> (8 * i));
}

uint64_t streamSize(const XpAbstractFile& stream)
{
    const int64_t size = stream.GetSize();
    return size < 0 ? 0 : uint64_t(size);
}

XpResult seekTo(XpAbstractFile& stream, uint64_t position)
{
    if (position > uint64_t(INT64_MAX))
        return XP_E_FILE_ARG;
    return stream.Seek(int64_t(position), XP_SEEK_BEGIN);
}

XpResult readAt(XpAbstractFile& stream, uint64_t position, void* buffer, uint64_t count)
{
    XpResult result = seekTo(stream, position);
    if (result != XP_OK)
        return result;
    uint64_t got = 0;
    result = stream.Read(buffer, count, &got);
    if (result == XP_OK && got != count)
        result = XP_E_FILE_EOF;
    return result;
}

// Overwrites bytes of the file; a value running past the end of the stream
// belongs to a broken file and is not written (that would extend it).
XpResult writeAt(XpAbstractFile& stream, uint64_t position, const void* bytes, uint64_t count)
{
    const uint64_t size = streamSize(stream);
    if (position > size || count > size - position)
        return XP_E_NOT_THIS_FORMAT;
    XpResult result = seekTo(stream, position);
    if (result != XP_OK)
        return result;
    uint64_t written = 0;
    result = stream.WriteAndFlush(bytes, count, &written);
    if (result == XP_OK && written != count)
        result = XP_E_FILE_DISK_FULL;
    return result;
}

// Position of the value field of entry `index` of the IFD at `ifd`.
uint64_t valueField(uint64_t ifd, int32_t index) { return ifd + 2 + 12 * uint64_t(index) + 8; }

// The start of every operation: a valid TIFF header at the base, and IFD0
// starting more than 2 bytes before the end of the stream.
struct Start {
    bool bigEndian = false;
    uint64_t ifd0 = 0;
};

XpResult start(XpAbstractFile& stream, uint64_t base, Start& s)
{
    XpTiffTagManager order;  // supplies the byte order only
    if (seekTo(stream, base) != XP_OK || !order.ReadHeader(stream, &s.ifd0))
        return XP_E_NOT_THIS_FORMAT;
    s.bigEndian = order.IsBigEndian();
    if (s.ifd0 + 2 >= streamSize(stream))
        return XP_E_NOT_THIS_FORMAT;
    return XP_OK;
}

// The position of the next IFD of the one at `ifd`, or 0 when there is none,
// it cannot be read, or it links back to the IFD itself.
uint64_t nextIfd(XpAbstractFile& stream, uint64_t base, bool bigEndian, uint64_t ifd)
{
    uint16_t count = 0;
    uint8_t next[4];
    if (xpReadEntryCount(stream, ifd, bigEndian, &count) != XP_OK ||
        readAt(stream, ifd + 2 + 12 * uint64_t(count), next, 4) != XP_OK)
        return 0;
    const uint32_t offset = load32(next, bigEndian);
    return offset == 0 || base + offset == ifd ? 0 : base + offset;
}

// The EXIF IFD: IFD0 → 34665 (LONG or IFD, one value inside the stream).
bool findExif(XpAbstractFile& stream, uint64_t base, const Start& s, uint64_t* exif)
{
    XpInPlaceEntry entry;
    if (!xpFindEntryInPlace(stream, s.ifd0, s.bigEndian, base, XP_TIFF_TAG_EXIF_IFD, XP_TIFF_TYPE_LONG,
                            XP_TIFF_TYPE_IFD, 1, 1, false, &entry))
        return false;
    *exif = entry.valuePosition;
    return true;
}

// The maker-note IFD: EXIF → 37500 (UNDEFINED, 5 to 65536 bytes inside the
// stream). Behind the maker's 12-byte header the IFD follows it; a header of
// a positive header type makes the operation leave the file alone. Without
// the header the maker note is the IFD itself, unless the header is
// required.
enum class MakerNote { Found, Missing, LeaveAlone };

XpResult findMakerNote(XpAbstractFile& stream, uint64_t base, const Start& s, bool headerRequired, MakerNote* state,
                       uint64_t* ifd)
{
    *state = MakerNote::Missing;
    uint64_t exif = 0;
    XpInPlaceEntry entry;
    if (!findExif(stream, base, s, &exif) ||
        !xpFindEntryInPlace(stream, exif, s.bigEndian, base, XP_TIFF_TAG_MAKER_NOTE, XP_TIFF_TYPE_UNDEFINED, 0, 5,
                            65536, false, &entry))
        return XP_OK;
    uint8_t head[XP_TIFF_MAKER_NOTE_HEADER_SIZE];
    const XpResult result = readAt(stream, entry.valuePosition, head, sizeof head);
    if (result != XP_OK)
        return result;
    if (memcmp(head, XP_TIFF_MAKER_NOTE_SIGNATURE, 10) == 0) {  // the signature and its zero byte
        *state = static_cast<int8_t>(head[10]) > 0 ? MakerNote::LeaveAlone : MakerNote::Found;
        *ifd = entry.valuePosition + XP_TIFF_MAKER_NOTE_HEADER_SIZE;
    } else if (!headerRequired) {
        *state = MakerNote::Found;
        *ifd = entry.valuePosition;
    }
    return XP_OK;
}

// Reads or writes the LONG value field at `position` in the file's order.
XpResult readWriteLong(XpAbstractFile& stream, uint64_t position, bool bigEndian, bool write, uint32_t* value)
{
    uint8_t bytes[4];
    if (write) {
        store32(bytes, *value, bigEndian);
        return writeAt(stream, position, bytes, 4);
    }
    const XpResult result = readAt(stream, position, bytes, 4);
    if (result == XP_OK)
        *value = load32(bytes, bigEndian);
    return result;
}

// IFD1's result replaces IFD0's unless it is success or a missing tag.
XpResult combine(XpResult ifd0, XpResult ifd1)
{
    return ifd1 != XP_OK && ifd1 != XP_E_TAG_MISSING ? ifd1 : ifd0;
}

}  // namespace

XpResult xpReadEntryCount(XpAbstractFile& stream, uint64_t ifdPosition, bool bigEndian, uint16_t* count)
{
    uint8_t bytes[2];
    const XpResult result = readAt(stream, ifdPosition, bytes, 2);
    if (result == XP_OK && count)
        *count = load16(bytes, bigEndian);
    return result;
}

bool xpFindEntryInPlace(XpAbstractFile& stream, uint64_t ifdPosition, bool bigEndian, uint64_t base, uint16_t tag,
                        uint16_t type, uint16_t alternativeType, uint32_t minCount, uint32_t maxCount,
                        bool skipBoundsCheck, XpInPlaceEntry* entry)
{
    uint16_t count = 0;
    if (xpReadEntryCount(stream, ifdPosition, bigEndian, &count) != XP_OK || count == 0)
        return false;
    // The entries that lie in the stream, read at once.
    const uint64_t size = streamSize(stream);
    const uint64_t first = ifdPosition + 2;
    const uint64_t available = first < size ? (size - first) / 12 : 0;
    const uint32_t entries = uint32_t(available < count ? available : count);
    std::vector<uint8_t> table;
    try {
        table.resize(12 * size_t(entries));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (entries == 0 || readAt(stream, first, table.data(), table.size()) != XP_OK)
        return false;

    for (uint32_t i = 0; i < entries; ++i) {
        const uint8_t* e = &table[12 * size_t(i)];
        if (load16(e, bigEndian) != tag)
            continue;
        const uint16_t entryType = load16(e + 2, bigEndian);
        const uint32_t entryCount = load32(e + 4, bigEndian);
        const uint64_t position = base + load32(e + 8, bigEndian);
        if ((skipBoundsCheck || position < size) && minCount <= entryCount && entryCount <= maxCount &&
            (entryType == type || (alternativeType != 0 && entryType == alternativeType))) {
            if (entry) {
                entry->index = int32_t(i);
                entry->count = entryCount;
                entry->valuePosition = position;
            }
            return true;
        }
    }
    return false;
}

XpResult xpRotateOrientationInIfd(XpAbstractFile& stream, uint64_t base, bool bigEndian, uint64_t* ifdPosition,
                                  int32_t quarterTurns, bool absolute)
{
    const uint64_t ifd = *ifdPosition;
    *ifdPosition = 0;
    if (ifd + 2 >= streamSize(stream))
        return XP_E_NOT_THIS_FORMAT;
    XpInPlaceEntry entry;
    if (!xpFindEntryInPlace(stream, ifd, bigEndian, base, XP_TIFF_TAG_ORIENTATION, XP_TIFF_TYPE_SHORT, 0, 1, 1, true,
                            &entry))
        return XP_E_TAG_MISSING;

    const uint64_t field = valueField(ifd, entry.index);
    uint16_t current = 1;
    if (!absolute) {
        uint8_t bytes[2];
        const XpResult result = readAt(stream, field, bytes, 2);
        if (result != XP_OK)
            return result;
        current = load16(bytes, bigEndian);
    }
    // Unknown values count as no rotation; a mirror image turns and stays
    // mirrored.
    const int32_t turned = xpRotationAfterFlip(current) + quarterTurns % 4;
    uint8_t bytes[2];
    store16(bytes, xpOrientationFromTurnAndFlip(turned, xpIsMirroredOrientation(current)), bigEndian);
    const XpResult result = writeAt(stream, field, bytes, 2);
    if (result != XP_OK)
        return result;
    *ifdPosition = nextIfd(stream, base, bigEndian, ifd);
    return XP_OK;
}

namespace {

// The Orientation value of the IFD at `ifd`, 0 when it has none.
uint16_t orientationOf(XpAbstractFile& stream, uint64_t ifd, bool bigEndian, uint64_t base)
{
    XpInPlaceEntry entry;
    uint8_t bytes[2];
    if (!xpFindEntryInPlace(stream, ifd, bigEndian, base, XP_TIFF_TAG_ORIENTATION, XP_TIFF_TYPE_SHORT, 0, 1, 1, true,
                            &entry) ||
        readAt(stream, valueField(ifd, entry.index), bytes, 2) != XP_OK)
        return 0;
    return load16(bytes, bigEndian);
}

// The image IFDs that IFD0's SubIFDs (330) name, the raw image's own among
// them, get the value IFD0 now holds: a reader that takes the orientation
// from the last IFD it meets sees the same turn as one reading IFD0.
XpResult followInSubIfds(XpAbstractFile& stream, uint64_t base, const Start& s, uint16_t value)
{
    constexpr uint32_t kMaxSubIfds = 16;
    XpInPlaceEntry entry;
    if (!xpFindEntryInPlace(stream, s.ifd0, s.bigEndian, base, XP_TIFF_TAG_SUB_IFDS, XP_TIFF_TYPE_LONG,
                            XP_TIFF_TYPE_IFD, 1, kMaxSubIfds, true, &entry))
        return XP_OK;
    const uint32_t count = entry.count;
    // One offset sits in the entry's own field, several where it points.
    uint8_t offsets[4 * kMaxSubIfds];
    const uint64_t at = count == 1 ? valueField(s.ifd0, entry.index) : entry.valuePosition;
    if (readAt(stream, at, offsets, 4 * uint64_t(count)) != XP_OK)
        return XP_OK;
    XpResult result = XP_OK;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t ifd = base + load32(offsets + 4 * i, s.bigEndian);
        if (ifd == s.ifd0 || ifd + 2 >= streamSize(stream))
            continue;
        XpInPlaceEntry orientation;
        if (!xpFindEntryInPlace(stream, ifd, s.bigEndian, base, XP_TIFF_TAG_ORIENTATION, XP_TIFF_TYPE_SHORT, 0, 1, 1,
                                true, &orientation))
            continue;
        uint8_t bytes[2];
        store16(bytes, value, s.bigEndian);
        const XpResult written = writeAt(stream, valueField(ifd, orientation.index), bytes, 2);
        if (written != XP_OK)
            result = written;
    }
    return result;
}

}  // namespace

XpResult xpWriteOrientationInPlace(XpAbstractFile& stream, uint64_t base, int32_t quarterTurns, bool absolute)
{
    Start s;
    const XpResult started = start(stream, base, s);
    if (started != XP_OK)
        return started;
    uint64_t ifd = s.ifd0;
    XpResult result = xpRotateOrientationInIfd(stream, base, s.bigEndian, &ifd, quarterTurns, absolute);
    if (result == XP_OK) {
        const uint16_t value = orientationOf(stream, s.ifd0, s.bigEndian, base);
        if (value != 0)
            result = followInSubIfds(stream, base, s, value);
    }
    if (ifd == 0)
        return result;
    return combine(result, xpRotateOrientationInIfd(stream, base, s.bigEndian, &ifd, quarterTurns, absolute));
}

XpResult xpWriteDateTimeInIfd(XpAbstractFile& stream, uint64_t base, bool bigEndian, uint64_t* ifdPosition,
                              const char* text)
{
    const uint64_t ifd = *ifdPosition;
    *ifdPosition = 0;
    if (ifd + 2 >= streamSize(stream))
        return XP_E_NOT_THIS_FORMAT;
    XpInPlaceEntry entry;
    if (!xpFindEntryInPlace(stream, ifd, bigEndian, base, XP_TIFF_TAG_DATE_TIME, XP_TIFF_TYPE_ASCII, 0, 20, 20, false,
                            &entry))
        return XP_E_TAG_MISSING;
    const XpResult result = writeAt(stream, entry.valuePosition, text, 20);
    if (result != XP_OK)
        return result;
    *ifdPosition = nextIfd(stream, base, bigEndian, ifd);
    return XP_OK;
}

namespace {

// The 20 bytes of an EXIF date field: 19 characters and a NUL.
struct ExifDate {
    explicit ExifDate(const XpDateTime& date)
    {
        const XpStringA text = xpFormatExifDateTime(date);
        memcpy(bytes, text.GetString(), text.GetLength() < 19 ? size_t(text.GetLength()) : 19);
    }
    char bytes[20] = {};
};

}  // namespace

XpResult xpWriteDateTimeInPlace(XpAbstractFile& stream, uint64_t base, const XpDateTime& date, bool setFileTime)
{
    Start s;
    XpResult result = start(stream, base, s);
    if (result != XP_OK)
        return result;
    const ExifDate text(date);
    uint64_t ifd = s.ifd0;
    result = xpWriteDateTimeInIfd(stream, base, s.bigEndian, &ifd, text.bytes);
    if (ifd != 0)
        result = combine(result, xpWriteDateTimeInIfd(stream, base, s.bigEndian, &ifd, text.bytes));
    // The file time follows the date where the stream can set it; the date
    // itself is written either way.
    if (result == XP_OK && setFileTime)
        stream.SetTimes(nullptr, &date, nullptr);
    return result;
}

XpResult xpWriteExifDateInPlace(XpAbstractFile& stream, uint64_t base, uint16_t tag, const XpDateTime& date)
{
    Start s;
    const XpResult result = start(stream, base, s);
    if (result != XP_OK)
        return result;
    uint64_t exif = 0;
    XpInPlaceEntry entry;
    if (!findExif(stream, base, s, &exif) ||
        !xpFindEntryInPlace(stream, exif, s.bigEndian, base, tag, XP_TIFF_TYPE_ASCII, 0, 20, 20, false, &entry))
        return XP_OK;
    const ExifDate text(date);
    return writeAt(stream, entry.valuePosition, text.bytes, 20);
}

XpResult xpSetDateTimeOriginal(XpAbstractFile& stream, uint64_t base, const XpDateTime& date)
{
    return xpWriteExifDateInPlace(stream, base, XP_TIFF_TAG_DATE_TIME_ORIGINAL, date);
}

XpResult xpSetDateTimeDigitized(XpAbstractFile& stream, uint64_t base, const XpDateTime& date)
{
    return xpWriteExifDateInPlace(stream, base, XP_TIFF_TAG_DATE_TIME_DIGITIZED, date);
}

XpResult xpWriteColorSpaceInPlace(XpAbstractFile& stream, uint64_t base, uint16_t value)
{
    Start s;
    const XpResult result = start(stream, base, s);
    if (result != XP_OK)
        return result;
    uint64_t exif = 0;
    XpInPlaceEntry entry;
    if (!findExif(stream, base, s, &exif) ||
        !xpFindEntryInPlace(stream, exif, s.bigEndian, base, XP_TIFF_TAG_COLOR_SPACE, XP_TIFF_TYPE_SHORT, 0, 1, 1,
                            true, &entry))
        return XP_OK;
    uint8_t bytes[2];
    store16(bytes, value, s.bigEndian);
    if (XpResult r = writeAt(stream, valueField(exif, entry.index), bytes, 2))
        return r;
    // The interoperability index, where the file has one, names the same
    // space: a file marked uncalibrated with "R98" is read as sRGB.
    XpInPlaceEntry interop;
    XpInPlaceEntry index;
    if ((value != 1 && value != 0xFFFF) ||
        !xpFindEntryInPlace(stream, exif, s.bigEndian, base, XP_TIFF_TAG_INTEROPERABILITY_IFD, XP_TIFF_TYPE_LONG,
                            XP_TIFF_TYPE_IFD, 1, 1, false, &interop) ||
        !xpFindEntryInPlace(stream, interop.valuePosition, s.bigEndian, base, XP_TIFF_TAG_INTEROPERABILITY_INDEX,
                            XP_TIFF_TYPE_ASCII, 0, 4, 4, true, &index))
        return XP_OK;
    return writeAt(stream, valueField(interop.valuePosition, index.index), value == 1 ? "R98" : "R03", 4);
}

XpResult xpReadWriteMakerNoteRating(XpAbstractFile& stream, uint64_t base, bool write, uint32_t* value)
{
    if (!value)
        return XP_E_INVALID_ARG;
    Start s;
    XpResult result = start(stream, base, s);
    if (result != XP_OK)
        return result;
    MakerNote state;
    uint64_t makerNote = 0;
    if ((result = findMakerNote(stream, base, s, false, &state, &makerNote)) != XP_OK)
        return result;
    if (state == MakerNote::LeaveAlone)
        return XP_OK;
    XpInPlaceEntry entry;
    if (state == MakerNote::Missing ||
        !xpFindEntryInPlace(stream, makerNote, s.bigEndian, base, XP_TIFF_TAG_MAKER_RATING, XP_TIFF_TYPE_LONG, 0, 1,
                            1, true, &entry))
        return XP_E_TAG_MISSING;
    return readWriteLong(stream, valueField(makerNote, entry.index), s.bigEndian, write, value);
}

XpResult xpReadWriteCurrentVersion(XpAbstractFile& stream, uint64_t base, bool write, uint32_t* value)
{
    if (!value)
        return XP_E_INVALID_ARG;
    Start s;
    const XpResult result = start(stream, base, s);
    if (result != XP_OK)
        return result;
    // 50740 holds the private data IFD's offset as four bytes in file order,
    // which is exactly its value field read as a number.
    XpInPlaceEntry privateData, privateIfd, current;
    if (!xpFindEntryInPlace(stream, s.ifd0, s.bigEndian, base, XP_TIFF_TAG_PRIVATE_DATA, XP_TIFF_TYPE_BYTE, 0, 4, 4,
                            false, &privateData) ||
        !xpFindEntryInPlace(stream, privateData.valuePosition, s.bigEndian, base, XP_TIFF_TAG_PRIVATE_IFD,
                            XP_TIFF_TYPE_LONG, 0, 1, 1, false, &privateIfd) ||
        !xpFindEntryInPlace(stream, privateIfd.valuePosition, s.bigEndian, base, XP_TIFF_TAG_CURRENT_VERSION,
                            XP_TIFF_TYPE_LONG, 0, 1, 1, true, &current))
        return XP_E_TAG_MISSING;
    return readWriteLong(stream, valueField(privateIfd.valuePosition, current.index), s.bigEndian, write, value);
}

XpResult xpSetMakerNotePreview(XpAbstractFile& stream, uint64_t base, uint32_t offset, uint32_t length)
{
    Start s;
    XpResult result = start(stream, base, s);
    if (result != XP_OK)
        return result;
    MakerNote state;
    uint64_t makerNote = 0;
    if ((result = findMakerNote(stream, base, s, true, &state, &makerNote)) != XP_OK)
        return result;
    XpInPlaceEntry entry;
    if (state != MakerNote::Found ||
        !xpFindEntryInPlace(stream, makerNote, s.bigEndian, base, XP_TIFF_TAG_MAKER_PREVIEW, XP_TIFF_TYPE_UNDEFINED, 0,
                            0, 0x40000000, true, &entry))
        return XP_OK;
    // The entry's count and value field.
    uint8_t bytes[8];
    store32(bytes, length, s.bigEndian);
    store32(bytes + 4, offset, s.bigEndian);
    return writeAt(stream, valueField(makerNote, entry.index) - 4, bytes, 8);
}

XpResult xpSetPreviewLocation(XpAbstractFile& stream, uint64_t base, uint32_t offset, uint32_t length)
{
    Start s;
    XpResult result = start(stream, base, s);
    if (result != XP_OK)
        return result;
    uint16_t count = 0;
    if ((result = xpReadEntryCount(stream, s.ifd0, s.bigEndian, &count)) != XP_OK)
        return result;

    // Every entry is found before anything is written; the walk ends at an
    // unreadable or implausible entry.
    struct Patch {
        uint64_t field;
        uint32_t value;
    };
    std::vector<Patch> patches;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t e[12];
        if (readAt(stream, s.ifd0 + 2 + 12 * uint64_t(i), e, 12) != XP_OK)
            break;
        const uint16_t tag = load16(e, s.bigEndian);
        const uint16_t type = load16(e + 2, s.bigEndian);
        if (!xpIsTagDataInStream(load32(e + 4, s.bigEndian), stream, type, base))
            break;
        if (type != XP_TIFF_TYPE_LONG)
            continue;
        if (tag == XP_TIFF_TAG_JPEG_INTERCHANGE_FORMAT)
            patches.push_back({valueField(s.ifd0, int32_t(i)), offset});
        else if (tag == XP_TIFF_TAG_JPEG_INTERCHANGE_FORMAT_LENGTH)
            patches.push_back({valueField(s.ifd0, int32_t(i)), length});
    }
    for (const Patch& patch : patches) {
        uint8_t bytes[4];
        store32(bytes, patch.value, s.bigEndian);
        if ((result = writeAt(stream, patch.field, bytes, 4)) != XP_OK)
            return result;
    }
    return XP_OK;
}

XpResult xpRemoveGpsPointer(XpAbstractFile& stream, uint64_t base)
{
    Start s;
    XpResult result = start(stream, base, s);
    if (result != XP_OK)
        return result;
    uint16_t count = 0;
    if ((result = xpReadEntryCount(stream, s.ifd0, s.bigEndian, &count)) != XP_OK)
        return result;
    if (count > kMaxGpsRemovalEntries)
        return XP_E_NOT_THIS_FORMAT;
    if (count == 0)
        return XP_OK;

    // Entry count, entries and next-IFD offset.
    std::vector<uint8_t> ifd;
    try {
        ifd.resize(12 * size_t(count) + 6);
    } catch (const std::bad_alloc&) {
        return XP_E_OUT_OF_MEMORY;
    }
    if ((result = readAt(stream, s.ifd0, ifd.data(), ifd.size())) != XP_OK)
        return result;
    uint32_t kept = count;
    for (uint32_t i = 0; i < kept;) {
        uint8_t* entry = &ifd[2 + 12 * size_t(i)];
        if (load16(entry, s.bigEndian) != XP_TIFF_TAG_GPS_IFD) {
            ++i;
            continue;
        }
        // Everything behind it, the next-IFD offset included, moves down.
        memmove(entry, entry + 12, 12 * size_t(kept - i - 1) + 4);
        --kept;
    }
    if (kept == count)
        return XP_OK;
    store16(ifd.data(), uint16_t(kept), s.bigEndian);
    return writeAt(stream, s.ifd0, ifd.data(), ifd.size());
}

// --- The byte ranges a file refers to ------------------------------------------------------

namespace {

constexpr uint16_t kTagStripOffsets = 273;
constexpr uint16_t kTagStripByteCounts = 279;
constexpr uint16_t kTagTileOffsets = 324;
constexpr uint16_t kTagTileByteCounts = 325;
constexpr uint16_t kTagJpegOffset = 513;
constexpr uint16_t kTagJpegLength = 514;
constexpr uint16_t kTagPrivateData = 50740;
constexpr uint16_t kNestedIfdTags[] = {330, 34665, 34853, 40965};
constexpr uint32_t kMaxWalkedIfds = 64;
// Offset arrays longer than this are not followed (their values still count
// as referenced bytes).
constexpr uint32_t kMaxOffsetValues = 65536;

uint32_t typeSize(uint16_t type)
{
    static constexpr uint8_t kSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    return type < sizeof kSizes ? kSizes[type] : 0;
}

struct RangeWalk {
    XpAbstractFile& stream;
    uint64_t base;
    bool bigEndian;
    uint64_t size;
    std::vector<XpByteRange>& ranges;
    std::vector<uint64_t> visited;
    // Set when something referred to reaches past the end of the stream.
    bool beyondEnd = false;

    void add(uint64_t begin, uint64_t length)
    {
        if (length == 0)
            return;
        if (begin >= size || length > size - begin)
            beyondEnd = true;
        if (begin >= size)
            return;
        ranges.push_back({begin, length > size - begin ? size : begin + length});
    }

    // The SHORT or LONG values of an entry (its value field given), at most
    // kMaxOffsetValues of them; empty when they cannot be read.
    std::vector<uint32_t> values(uint16_t type, uint32_t count, const uint8_t* field)
    {
        std::vector<uint32_t> out;
        const uint32_t width = typeSize(type);
        if ((type != 3 && type != 4 && type != 13) || count == 0 || count > kMaxOffsetValues)
            return out;
        const uint64_t bytes = uint64_t(count) * width;
        std::vector<uint8_t> raw(static_cast<size_t>(bytes), 0);
        if (bytes <= 4)
            std::memcpy(raw.data(), field, size_t(bytes));
        else if (readAt(stream, base + load32(field, bigEndian), raw.data(), bytes) != XP_OK)
            return out;
        out.reserve(count);
        for (uint32_t i = 0; i < count; ++i)
            out.push_back(width == 2 ? load16(&raw[2 * i], bigEndian) : load32(&raw[4 * i], bigEndian));
        return out;
    }

    // Pairs of offset and length tags: the data they name.
    void addData(const std::vector<uint32_t>& offsets, const std::vector<uint32_t>& lengths)
    {
        for (size_t i = 0; i < offsets.size() && i < lengths.size(); ++i)
            add(base + offsets[i], lengths[i]);
    }

    // Walks the IFD at `ifd` and the IFDs it nests; answers the offset of
    // the next IFD of its chain (0 when none).
    uint64_t walk(uint64_t ifd)
    {
        if (ifd + 2 > size)
            beyondEnd = true;
        if (ifd + 2 > size || visited.size() >= kMaxWalkedIfds ||
            std::find(visited.begin(), visited.end(), ifd) != visited.end())
            return 0;
        visited.push_back(ifd);
        uint16_t count = 0;
        if (xpReadEntryCount(stream, ifd, bigEndian, &count) != XP_OK)
            return 0;
        const uint64_t tableBytes = 12 * uint64_t(count) + 4;
        add(ifd, 2 + tableBytes);
        std::vector<uint8_t> table(static_cast<size_t>(tableBytes));
        if (readAt(stream, ifd + 2, table.data(), tableBytes) != XP_OK)
            return 0;
        std::vector<uint32_t> data[6];  // 273, 279, 324, 325, 513, 514
        std::vector<uint64_t> nested;
        for (uint16_t i = 0; i < count; ++i) {
            const uint8_t* entry = &table[12 * size_t(i)];
            const uint16_t tag = load16(entry, bigEndian);
            const uint16_t type = load16(entry + 2, bigEndian);
            const uint32_t n = load32(entry + 4, bigEndian);
            const uint8_t* field = entry + 8;
            const uint64_t bytes = uint64_t(n) * typeSize(type);
            if (bytes > 4)
                add(base + load32(field, bigEndian), bytes);
            if (tag == kTagPrivateData && bytes == 4) {
                // The private data runs from its offset to the end of the file.
                const uint32_t offset = load32(field, bigEndian);
                if (offset >= size)
                    beyondEnd = true;
                add(offset, size - std::min<uint64_t>(offset, size));
                continue;
            }
            const uint16_t kinds[6] = {kTagStripOffsets, kTagStripByteCounts, kTagTileOffsets,
                                       kTagTileByteCounts, kTagJpegOffset, kTagJpegLength};
            for (int k = 0; k < 6; ++k)
                if (tag == kinds[k])
                    data[k] = values(type, n, field);
            if (std::find(std::begin(kNestedIfdTags), std::end(kNestedIfdTags), tag) != std::end(kNestedIfdTags))
                for (uint32_t offset : values(type, n, field))
                    if (offset != 0)
                        nested.push_back(base + offset);
        }
        addData(data[0], data[1]);
        addData(data[2], data[3]);
        addData(data[4], data[5]);
        for (uint64_t child : nested)
            walk(child);
        const uint32_t next = load32(&table[12 * size_t(count)], bigEndian);
        return next == 0 ? 0 : base + next;
    }
};

} // namespace

XpResult xpCollectReferencedRanges(XpAbstractFile& stream, uint64_t base, std::vector<XpByteRange>& ranges,
                                   bool* beyondEnd)
{
    if (beyondEnd)
        *beyondEnd = false;
    Start s;
    if (XpResult result = start(stream, base, s))
        return result;
    try {
        ranges.push_back({0, base + 8});  // what precedes the TIFF structure, and its header
        RangeWalk walk{stream, base, s.bigEndian, streamSize(stream), ranges, {}};
        for (uint64_t ifd = s.ifd0; ifd != 0;)
            ifd = walk.walk(ifd);
        if (beyondEnd)
            *beyondEnd = walk.beyondEnd;
    } catch (const std::bad_alloc&) {
        return XP_E_OUT_OF_MEMORY;
    }
    return XP_OK;
}

bool xpIsByteRangeFree(const std::vector<XpByteRange>& ranges, uint64_t begin, uint64_t end)
{
    for (const XpByteRange& range : ranges)
        if (range.begin < end && begin < range.end)
            return false;
    return true;
}
