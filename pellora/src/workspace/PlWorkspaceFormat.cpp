/*
 * Turns workspace data into fixed-size records and back: a header, one record per pane, an item
 * count and one record per item, in that order. Numbers are stored least significant byte first
 * and texts as UTF-16 units at fixed offsets, so the encoders and decoders share the offset
 * constants and must change together. The encoders fill a zeroed buffer, while the decoders read
 * through Block and replace most values out of range by a default. plwReadWorkspace runs the whole
 * sequence over a byte source and reports where it stopped.
 */
#include "pellora/workspace/PlWorkspaceFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace pellora {

namespace {

// Field offsets of the header.
constexpr size_t kHeaderScreenMode = 4;
// Four 32-bit values: left, top, right and bottom at 8, 12, 16 and 20.
constexpr size_t kHeaderFrame = 8;
// Two 32-bit values: the encoder writes the same width to 24 and 28, and the decoder reads the one
// at 28.
constexpr size_t kHeaderThumbnailWidth = 24;
constexpr size_t kHeaderSavedFolder = 32;
constexpr size_t kHeaderSortKey = 40;
constexpr size_t kHeaderFindKey = 44;
constexpr size_t kHeaderDivision = 48;
constexpr size_t kHeaderFit = 56;
constexpr size_t kHeaderZoom = 64;
constexpr uint8_t kVersionBytes[4] = {0x00, 0x01, 0x00, 0x00};

// Field offsets of an item record.
constexpr size_t kItemPath = 4;
constexpr size_t kItemFileType = 2056;
constexpr size_t kItemFileSize = 2060;
constexpr size_t kItemModified = 2064;
constexpr size_t kItemCreated = 2072;
constexpr size_t kItemRating = 2084;
constexpr size_t kItemShooting = 3136;
constexpr size_t kItemWidth = 3144;
constexpr size_t kItemHeight = 3148;
// Each text field takes 128 units of 2 bytes: 3156 + 256 = 3412, then 3668, and the last one ends
// at 3924, before the first double at 3928.
constexpr size_t kItemMake = 3156;
constexpr size_t kItemModel = 3412;
constexpr size_t kItemMakerText = 3668;
constexpr size_t kItemMaxAperture = 3928;
constexpr size_t kItemFocalLength = 3936;
constexpr size_t kItemExposureNumerator = 3944;
constexpr size_t kItemExposureDenominator = 3948;
constexpr size_t kItemFNumber = 3952;
constexpr size_t kItemExposureBias = 3960;
// Four bytes per tag; there is room for 13 of them before the flag at 4020.
constexpr size_t kItemTags = 3968;
constexpr size_t kItemMakerFlag = 4020;
constexpr size_t kItemMakerValueB025 = 4024;
// One unit more than the longest path, so that a stored path always keeps its NUL.
constexpr int32_t kPathFieldUnits = kPlwMaxPathUnits + 1;
constexpr int32_t kTextFieldUnits = 128;

// Shifting makes the byte order independent of the machine: 0x0102 is stored as 02 01 00 00.
void putU32(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(value >> (8 * i));
}
void putI32(uint8_t* at, int32_t value)
{
    putU32(at, uint32_t(value));
}
void putU64(uint8_t* at, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        at[i] = uint8_t(value >> (8 * i));
}
// The bit pattern is copied, not the value converted, so f64 gets back exactly the same double.
void putF64(uint8_t* at, double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    putU64(at, bits);
}

// A field read from a block that may end early: the missing bytes count as
// zeros.
class Block {
public:
    // Only the pointer is kept: the bytes must outlive the Block.
    Block(const uint8_t* bytes, size_t size) : m_bytes(bytes), m_size(size) {}
    // The one place where the block's end is checked; the other readers all go through here, so a
    // new one should too.
    uint8_t u8(size_t at) const { return at < m_size ? m_bytes[at] : 0; }
    uint32_t u32(size_t at) const
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= uint32_t(u8(at + i)) << (8 * i);
        return value;
    }
    int32_t i32(size_t at) const { return int32_t(u32(at)); }
    uint64_t u64(size_t at) const { return uint64_t(u32(at)) | (uint64_t(u32(at + 4)) << 32); }
    int64_t i64(size_t at) const { return int64_t(u64(at)); }
    double f64(size_t at) const
    {
        const uint64_t bits = u64(at);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // The units up to the first NUL within the field, or the whole field.
    XpString text(size_t at, int32_t units) const
    {
        std::u16string out;
        for (int32_t i = 0; i < units; ++i) {
            // Past the end of the block both bytes read as zero, which ends the text like a stored
            // NUL.
            const char16_t unit = char16_t(u8(at + 2 * size_t(i)) | (u8(at + 2 * size_t(i) + 1) << 8));
            if (unit == 0)
                break;
            out.push_back(unit);
        }
        return XpString(std::u16string_view(out));
    }

private:
    const uint8_t* m_bytes;
    size_t m_size;
};

// How many units of the text fit in a field of the size with the NUL,
// never ending on the first half of a surrogate pair.
int32_t fittingUnits(const XpString& text, int32_t fieldUnits)
{
    int32_t n = std::min(text.GetLength(), fieldUnits - 1);
    // Only a text that was cut is tested. With a 128-unit field and 200 units of text, n is 127;
    // if unit 126 is the first half of a pair, n becomes 126 and the pair is dropped whole.
    if (n < text.GetLength() && n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF)
        --n;
    return n;
}

// The field must be zeroed beforehand, since nothing is written after the text. A text that is too
// long is cut without notice; a caller that cannot accept this has to check the length first, as
// plwEncodeItem does for the path.
void putText(uint8_t* at, const XpString& text, int32_t fieldUnits)
{
    const int32_t n = fittingUnits(text, fieldUnits);
    for (int32_t i = 0; i < n; ++i) {
        at[2 * i] = uint8_t(text[i]);
        at[2 * i + 1] = uint8_t(text[i] >> 8);
    }
    // The rest of the field, the NUL included, is zero already.
}

// Each factor is bounded before the two are multiplied, so the product is never formed from
// arbitrary file values. Zero is accepted here; plwDecodeHeader then keeps the default division.
bool isPaneDivision(int32_t rows, int32_t columns)
{
    return rows >= 0 && rows <= kPlwMaxPanes && columns >= 0 && columns <= kPlwMaxPanes &&
           rows * columns <= kPlwMaxPanes;
}

// Reads exactly count bytes unless the source ends: how many were read.
size_t readBlock(PlwByteSource& source, uint8_t* buffer, size_t count)
{
    size_t done = 0;
    while (done < count) {
        // A source may return fewer bytes than asked for without being at its end; only a return
        // of 0 ends the loop.
        const size_t n = source.read(buffer + done, count - done);
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

} // namespace

// The values are stored as they come, with no range check; plwDecodeHeader applies the limits when
// the file is read.
std::vector<uint8_t> plwEncodeHeader(const PlWorkspaceHeaderData& header)
{
    std::vector<uint8_t> bytes(kPlwHeaderSize, 0);
    uint8_t* b = bytes.data();
    std::memcpy(b, kVersionBytes, sizeof kVersionBytes);
    putI32(b + kHeaderScreenMode, header.screenMode);
    putI32(b + kHeaderFrame, header.frameLeft);
    putI32(b + kHeaderFrame + 4, header.frameTop);
    putI32(b + kHeaderFrame + 8, header.frameRight);
    putI32(b + kHeaderFrame + 12, header.frameBottom);
    putI32(b + kHeaderThumbnailWidth, header.thumbnailWidth);
    putI32(b + kHeaderThumbnailWidth + 4, header.thumbnailWidth);
    putU64(b + kHeaderSavedFolder, header.savedFolderMark);
    putI32(b + kHeaderSortKey, header.sortKey);
    putI32(b + kHeaderFindKey, header.findKey);
    putI32(b + kHeaderDivision, header.paneRows);
    putI32(b + kHeaderDivision + 4, header.paneColumns);
    putI32(b + kHeaderFit, header.fit ? 1 : 0);
    putF64(b + kHeaderZoom, header.zoom);
    // The list status (72) and both paddings (60, 76) stay zero.
    return bytes;
}

// The version keeps its low byte only and is read back as signed: -1 is stored as 0xFF and returns
// as -1. Values must stay within -128 to 127 to survive the round trip.
std::vector<uint8_t> plwEncodePane(const PlWorkspacePaneData& pane)
{
    std::vector<uint8_t> bytes(kPlwPaneRecordSize, 0);
    putU32(bytes.data(), pane.itemId);
    bytes[4] = uint8_t(pane.version & 0xFF);
    return bytes;
}

std::vector<uint8_t> plwEncodeItemCount(uint64_t count)
{
    std::vector<uint8_t> bytes(kPlwItemCountSize, 0);
    putU64(bytes.data(), count);
    return bytes;
}

// A path that is too long is refused, not cut, because a cut path would name another file; bytes
// is then left untouched. The path should also begin with '/', or plwDecodeItem will not accept
// the record.
bool plwEncodeItem(const PlWorkspaceItemData& item, std::vector<uint8_t>& bytes)
{
    if (item.path.GetLength() > kPlwMaxPathUnits)
        return false;
    // The assign also clears what an earlier item left in a reused vector, as putText relies on
    // zeros.
    bytes.assign(kPlwItemRecordSize, 0);
    uint8_t* b = bytes.data();
    putI32(b, item.id);
    putText(b + kItemPath, item.path, kPathFieldUnits);
    putI32(b + kItemFileType, item.fileType);
    putU32(b + kItemFileSize, item.fileSizeLow);
    putU64(b + kItemModified, uint64_t(item.modificationTime));
    putU64(b + kItemCreated, uint64_t(item.creationTime));
    putI32(b + kItemRating, item.rating);
    putU64(b + kItemShooting, uint64_t(item.shootingTime));
    putI32(b + kItemWidth, item.width);
    putI32(b + kItemHeight, item.height);
    putText(b + kItemMake, item.cameraMake, kTextFieldUnits);
    putText(b + kItemModel, item.cameraModel, kTextFieldUnits);
    putText(b + kItemMakerText, item.makerTextB027, kTextFieldUnits);
    putF64(b + kItemMaxAperture, item.maxAperture);
    putF64(b + kItemFocalLength, item.focalLength);
    putI32(b + kItemExposureNumerator, item.exposureNumerator);
    putI32(b + kItemExposureDenominator, item.exposureDenominator);
    putF64(b + kItemFNumber, item.fNumber);
    putF64(b + kItemExposureBias, item.exposureBias);
    for (size_t i = 0; i < std::size(item.tags); ++i)
        putI32(b + kItemTags + 4 * i, item.tags[i]);
    b[kItemMakerFlag] = item.makerFlagB026 ? 1 : 0;
    putI32(b + kItemMakerValueB025, item.makerValueB025);
    return true;
}

// Hands out at most what is left and then returns 0, which readBlock takes as the end. The
// position never passes the size, so the subtraction cannot wrap.
size_t PlwMemorySource::read(uint8_t* buffer, size_t count)
{
    const size_t n = std::min(count, m_size - m_position);
    if (n > 0)
        std::memcpy(buffer, m_data + m_position, n);
    m_position += n;
    return n;
}

// Only wrong version bytes or an impossible pane division make this fail, and header is then
// unchanged. Any other value out of range is replaced, so one odd field does not cost the user the
// whole workspace.
bool plwDecodeHeader(const uint8_t* bytes, size_t size, PlWorkspaceHeaderData& header)
{
    const Block b(bytes, size);
    for (size_t i = 0; i < sizeof kVersionBytes; ++i)
        if (b.u8(i) != kVersionBytes[i])
            return false;
    const int32_t rows = b.i32(kHeaderDivision);
    const int32_t columns = b.i32(kHeaderDivision + 4);
    if (!isPaneDivision(rows, columns))
        return false;

    // Reset only after both tests have passed; fields not set below keep their defaults.
    header = PlWorkspaceHeaderData();
    const int32_t screenMode = b.i32(kHeaderScreenMode);
    header.screenMode = screenMode == kPlwScreenModeThumbnails || screenMode == kPlwScreenModePreview ||
                                screenMode == kPlwScreenModeNoPanes
                            ? screenMode
                            : kPlwScreenModePreview;
    // The window's rectangle only when it is a window's, as the settings
    // take one; otherwise none (all zero), and the window stays where it is.
    const int32_t left = b.i32(kHeaderFrame);
    const int32_t top = b.i32(kHeaderFrame + 4);
    const int32_t right = b.i32(kHeaderFrame + 8);
    const int32_t bottom = b.i32(kHeaderFrame + 12);
    if (plwIsWindowRect(left, top, right, bottom)) {
        header.frameLeft = left;
        header.frameTop = top;
        header.frameRight = right;
        header.frameBottom = bottom;
    }
    const int32_t width = b.i32(kHeaderThumbnailWidth + 4);
    header.thumbnailWidth = width >= 1 && width <= kPlwMaxThumbnailWidth ? width : kPlwDefaultThumbnailWidth;
    const int32_t sortKey = b.i32(kHeaderSortKey);
    header.sortKey = sortKey >= 0 && sortKey <= 3 ? sortKey : 0;
    const int32_t findKey = b.i32(kHeaderFindKey);
    header.findKey = findKey >= -1 && findKey <= 9 ? findKey : -1;
    // With a zero in the division both defaults stay. plwReadWorkspace takes the number of pane
    // records from the division held here, not from the raw bytes.
    if (rows * columns > 0) {
        header.paneRows = rows;
        header.paneColumns = columns;
    }
    header.fit = b.i32(kHeaderFit) != 0;
    const double zoom = b.f64(kHeaderZoom);
    // A zoom outside the limits becomes 1.0 and is not moved to the nearest limit.
    header.zoom = std::isfinite(zoom) && zoom >= kPlwMinZoom && zoom <= kPlwMaxZoom ? zoom : 1.0;
    header.savedFolderMark = b.u64(kHeaderSavedFolder);
    return true;
}

// A 64-bit FNV-1a hash of the UTF-8 path. Any change to the steps gives other marks than those
// already stored in files.
uint64_t plwFolderMark(const XpString& folder)
{
    std::string bytes = folder.ToUtf8();
    // "/a/" and "/a" give the same mark; the size test keeps the root "/" from becoming empty.
    while (bytes.size() > 1 && bytes.back() == '/')
        bytes.pop_back();
    uint64_t mark = 0xcbf29ce484222325ull;
    for (const char c : bytes) {
        // The cast matters where char is signed: a byte from 0x80 up would otherwise be
        // sign-extended and change the upper bits too.
        mark ^= uint8_t(c);
        mark *= 0x100000001b3ull;
    }
    // Zero is never returned, so it stays distinct from every folder's mark.
    return mark == 0 ? 1 : mark;
}

bool plwIsWindowRect(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    // Widened before subtracting, because file values such as right = 2147483647 and left = -1
    // would overflow 32 bits. A rectangle with its sides swapped gives a negative difference and
    // is rejected.
    return int64_t(right) - left >= kPlwMinWindowWidth && int64_t(bottom) - top >= kPlwMinWindowHeight;
}

PlWorkspacePaneData plwDecodePane(const uint8_t* bytes, size_t size)
{
    const Block b(bytes, size);
    PlWorkspacePaneData pane;
    pane.itemId = b.u32(0);
    pane.version = int8_t(b.u8(4));
    return pane;
}

// The path alone decides whether the record is accepted; the other fields are taken as stored,
// except a rating outside -3 to 4, which becomes -3. On failure item has already been reset.
bool plwDecodeItem(const uint8_t* bytes, size_t size, PlWorkspaceItemData& item)
{
    const Block b(bytes, size);
    item = PlWorkspaceItemData();
    item.path = b.text(kItemPath, kPathFieldUnits);
    // A path without its NUL in the field is cut: it names no file.
    if (item.path.IsEmpty() || item.path[0] != u'/' || item.path.GetLength() > kPlwMaxPathUnits)
        return false;
    item.id = b.i32(0);
    item.fileType = b.i32(kItemFileType);
    item.fileSizeLow = b.u32(kItemFileSize);
    item.modificationTime = b.i64(kItemModified);
    item.creationTime = b.i64(kItemCreated);
    const int32_t rating = b.i32(kItemRating);
    item.rating = rating >= -3 && rating <= 4 ? rating : -3;
    item.shootingTime = b.i64(kItemShooting);
    item.width = b.i32(kItemWidth);
    item.height = b.i32(kItemHeight);
    item.cameraMake = b.text(kItemMake, kTextFieldUnits);
    item.cameraModel = b.text(kItemModel, kTextFieldUnits);
    item.makerTextB027 = b.text(kItemMakerText, kTextFieldUnits);
    item.maxAperture = b.f64(kItemMaxAperture);
    item.focalLength = b.f64(kItemFocalLength);
    item.exposureNumerator = b.i32(kItemExposureNumerator);
    item.exposureDenominator = b.i32(kItemExposureDenominator);
    item.fNumber = b.f64(kItemFNumber);
    item.exposureBias = b.f64(kItemExposureBias);
    for (size_t i = 0; i < std::size(item.tags); ++i)
        item.tags[i] = b.i32(kItemTags + 4 * i);
    item.makerFlagB026 = b.u8(kItemMakerFlag) != 0;
    item.makerValueB025 = b.i32(kItemMakerValueB025);
    return true;
}

// Reads strictly forward, since each part tells how much follows: the header gives the number of
// panes, the count the number of items. The result is all or nothing for panes and items.
bool plwReadWorkspace(PlwByteSource& source, PlWorkspaceFileData& data)
{
    data = PlWorkspaceFileData();
    // The header and the two item counts are left in place, so the caller can still tell how many
    // items were listed and how many were whole.
    auto refuse = [&data](PlwReadError error) {
        data.error = error;
        data.panes.clear();
        data.items.clear();
        return false;
    };
    uint8_t header[kPlwHeaderSize] = {};
    const size_t headerRead = readBlock(source, header, sizeof header);
    // Tested before the length, so a short file of another kind is reported as not a workspace and
    // not as a cut one.
    if (headerRead < sizeof kVersionBytes || std::memcmp(header, kVersionBytes, sizeof kVersionBytes) != 0)
        return refuse(PlwReadError::NotWorkspace);
    if (headerRead < sizeof header)
        return refuse(PlwReadError::CutBeforeList);
    // The header is complete and its version bytes match by now, so only the pane division can
    // fail here.
    if (!plwDecodeHeader(header, headerRead, data.header))
        return refuse(PlwReadError::Damaged);

    const int32_t panes = data.header.paneRows * data.header.paneColumns;
    for (int32_t i = 0; i < panes; ++i) {
        uint8_t record[kPlwPaneRecordSize] = {};
        if (readBlock(source, record, sizeof record) < sizeof record)
            return refuse(PlwReadError::CutBeforeList);
        data.panes.push_back(plwDecodePane(record, sizeof record));
    }

    uint8_t countBytes[kPlwItemCountSize] = {};
    if (readBlock(source, countBytes, sizeof countBytes) < sizeof countBytes)
        return refuse(PlwReadError::CutBeforeList);
    // The count comes straight from the file, so no memory is reserved from it; the list grows as
    // records arrive.
    const uint64_t count = Block(countBytes, sizeof countBytes).u64(0);
    data.listedItems = count;
    // The records the count lists are the rest of the file, exactly: fewer
    // bytes are a file cut short, more a count that is not the file's.
    const int64_t left = source.remaining();
    // A negative value means the source cannot tell its length; a cut is then found only in the
    // loop below.
    if (left >= 0) {
        // With 3 items listed and bytes for two and a half, whole is 2: wholeItems becomes 2 and
        // the file is refused as cut short.
        const uint64_t whole = uint64_t(left) / kPlwItemRecordSize;
        data.wholeItems = std::min(whole, count);
        if (whole < count)
            return refuse(PlwReadError::CutShort);
        // The product cannot overflow here: count is at most whole, so it is no larger than left.
        // This test must stay after the one above.
        if (uint64_t(left) != count * kPlwItemRecordSize)
            return refuse(PlwReadError::ExtraBytes);
    }

    std::vector<uint8_t> record(kPlwItemRecordSize);
    for (uint64_t i = 0; i < count; ++i) {
        if (readBlock(source, record.data(), record.size()) < record.size()) {
            // Records 0 to i - 1 were complete, so i is their number.
            data.wholeItems = i;
            return refuse(PlwReadError::CutShort);
        }
        PlWorkspaceItemData item;
        // A record without a usable path is skipped and reading goes on, so items can hold fewer
        // entries than the count. Pane item ids are not checked against the list here.
        if (plwDecodeItem(record.data(), record.size(), item))
            data.items.push_back(std::move(item));
    }
    // Counts the records read in full, skipped ones included.
    data.wholeItems = count;
    data.itemsRead = true;
    return true;
}

} // namespace pellora
