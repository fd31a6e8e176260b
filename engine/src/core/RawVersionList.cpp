/*
 * Keeps the edited versions of a RAW file, each with settings, four curves, dates and a preview,
 * and moves them between memory and the file's private tags. importAll fills the list from another
 * list or from the file; a file without versions gets two made from its as-shot settings. Versions
 * are addressed by index or by key, and the current one is remembered by key, the first version
 * standing in when that key is not found. writeToFile builds the complete tag tree in memory, then
 * places it as one block in a copy of the file or in a file handed over, and makes the private
 * data lead to it.
 */
#include "engine/core/RawVersionList.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/XpDateTime.h"
#include "base/XpFile.h"
#include "base/XpFileOperation.h"
#include "base/XpFileReplacement.h"
#include "base/XpMemoryFile.h"
#include "engine/core/EngineResult.h"
#include "engine/core/RawImageFile.h"
#include "imaging/XpImageIoJpeg.h"
#include "imaging/XpTiffTagData.h"
#include "imaging/XpTiffTagIFD.h"
#include "imaging/XpTiffTagManager.h"
#include "imaging/XpTiffTagTexts.h"
#include "imaging/XpTiffTags.h"

namespace vize_moriva {

namespace {

// In a tree being built this tag carries the JPEG bytes themselves; when read back it is an offset
// counted from the start of the version's own IFD.
constexpr uint16_t kTagJpegOffset = 513;
constexpr uint16_t kTagJpegLength = 514;
constexpr uint16_t kTagCurrentVersion = 0xD000;
constexpr uint16_t kTagVersionIfds = 0xD001;
constexpr uint16_t kTagFirstDate = 0xD100;
constexpr uint16_t kTagSecondDate = 0xD101;
// First of four consecutive tags, one per curve record: 0x9000 to 0x9003 hold the x values, 0x9004
// to 0x9007 the y values.
constexpr uint16_t kTagCurveX = 0x9000;
constexpr uint16_t kTagCurveY = 0x9004;
constexpr uint16_t kTagGrayPoint = 0x8021;
constexpr int32_t kJpegQuality = 95;

// Codes of the list besides the engine's own.
constexpr int32_t kNoPrivateData = 1;  // no private data IFD, or no 29249 entry in it
constexpr int32_t kRefused = 3;        // the first or the current version
constexpr int32_t kNoMemory = 4;       // also: no preview to store
constexpr int32_t kFileNotOpenable = 5;
constexpr int32_t kTagsUnreadable = 6;

// The settings of a version IFD: tag, stored type, field.
struct SettingTag {
    uint16_t tag;
    int16_t type;
    int32_t UserAdjuster::*field;
};

// Both readVersionIfd and writeSettingTags walk this table, so a row added here is read and
// written alike. The type must be LONG, SHORT or SLONG: typedElement answers 0 for another one,
// while the writer would store it as SLONG.
constexpr SettingTag kSettingTags[] = {
    {0x8000, XP_TIFF_TYPE_LONG, &UserAdjuster::userSelectColorMode},
    {0x8001, XP_TIFF_TYPE_LONG, &UserAdjuster::userEffectMode},
    {0x8002, XP_TIFF_TYPE_LONG, &UserAdjuster::userWhiteBalanceMode},
    {0x8013, XP_TIFF_TYPE_SHORT, &UserAdjuster::userColorTemp},
    {0x8014, XP_TIFF_TYPE_SLONG, &UserAdjuster::userTempAdjust},
    {0x8015, XP_TIFF_TYPE_SLONG, &UserAdjuster::userColorRendering},
    {0x8016, XP_TIFF_TYPE_SLONG, &UserAdjuster::userSaturation},
    {0x8017, XP_TIFF_TYPE_SLONG, &UserAdjuster::userContrast},
    {0x8018, XP_TIFF_TYPE_SLONG, &UserAdjuster::userExposure},
    {0x8019, XP_TIFF_TYPE_SLONG, &UserAdjuster::userHue},
    {0x801A, XP_TIFF_TYPE_SLONG, &UserAdjuster::userApComGain},
    {0x801B, XP_TIFF_TYPE_SLONG, &UserAdjuster::userOvershoot},
    {0x801C, XP_TIFF_TYPE_SLONG, &UserAdjuster::userUndershoot},
    {0x801D, XP_TIFF_TYPE_SLONG, &UserAdjuster::userThreshold},
    {0x801E, XP_TIFF_TYPE_SHORT, &UserAdjuster::userEnableNR},
    {0x8022, XP_TIFF_TYPE_SHORT, &UserAdjuster::userEnableKLV},
    {0x8023, XP_TIFF_TYPE_SLONG, &UserAdjuster::userKLVShadow},
    {0x8024, XP_TIFF_TYPE_SLONG, &UserAdjuster::userKLVHilite},
    {0x8026, XP_TIFF_TYPE_SHORT, &UserAdjuster::userFlagHueTurnBlock},
    {0x8027, XP_TIFF_TYPE_SLONG, &UserAdjuster::userNRAmout},
    {0x8028, XP_TIFF_TYPE_SLONG, &UserAdjuster::userNREdge},
    {0x8029, XP_TIFF_TYPE_SLONG, &UserAdjuster::userNRChroma},
};

// The order of the four elements in the gray point tag, for reading as well as writing.
constexpr int32_t UserAdjuster::*kGrayPoint[4] = {&UserAdjuster::userGrayPointX0, &UserAdjuster::userGrayPointY0,
                                                  &UserAdjuster::userGrayPointX1, &UserAdjuster::userGrayPointY1};

// Element i of a tag of exactly this type; 0 when absent, of another type
// or shorter.
int32_t typedElement(const XpTiffTagIFD& ifd, uint16_t tag, int16_t type, uint32_t i)
{
    const XpTiffTagDataBase* value = ifd.FindTag(tag);
    if (!value || value->GetType() != type || i >= value->GetCount())
        return 0;
    // The casts below rely on the type test above: the class of the tag data follows from its
    // type.
    switch (type) {
    // Brings back negative values that were stored unsigned: -1 is written as 4294967295 and
    // becomes -1 again here.
    case XP_TIFF_TYPE_LONG: return int32_t(static_cast<const XpTiffTagData<XpTiffTagTypeLong>&>(*value)[i]);
    case XP_TIFF_TYPE_SHORT: return static_cast<const XpTiffTagData<XpTiffTagTypeShort>&>(*value)[i];
    case XP_TIFF_TYPE_SLONG: return static_cast<const XpTiffTagData<XpTiffTagTypeSLong>&>(*value)[i];
    default: return 0;
    }
}

XpString exifDate(const XpDateTime& date)
{
    return XpString::FromUtf8(xpFormatExifDateTime(date).ToUtf8());
}

XpString nowDate()
{
    return XpString::FromUtf8(xpCurrentExifDateTime().ToUtf8());
}

int16_t scaled(double coordinate)
{
    // Truncated: 0.5 is stored as 255.
    const double value = coordinate * ToneCurveRecord::kScale;
    // Written as a negation so that a NaN also ends here; converting one to an integer would be
    // undefined.
    if (!(value > 0.0))
        return 0;
    // The upper bound is applied before the conversion, so a large coordinate cannot overflow the
    // 16 bits.
    return value >= ToneCurveRecord::kScale ? ToneCurveRecord::kScale : int16_t(value);
}

// A SHORT array tag; false when memory runs out.
bool setShorts(XpTiffTagIFD& ifd, uint16_t tag, const uint16_t* values, uint32_t count)
{
    XpTiffTagDataBase* value = xpCreateTiffTagData(tag, XP_TIFF_TYPE_SHORT, count);
    if (!value)
        return false;
    auto& shorts = static_cast<XpTiffTagData<XpTiffTagTypeShort>&>(*value);
    for (uint32_t i = 0; i < count; ++i)
        shorts[i] = values[i];
    return ifd.SetTag(value) >= 0;
}

// The settings and curve tags of one version.
bool writeSettingTags(XpTiffTagIFD& ifd, const UserAdjuster& adjuster, const ToneCurveRecord records[4])
{
    // Failures are collected rather than returned at once; one of them makes the result false, and
    // buildTagManager then gives up the whole tree.
    bool ok = true;
    for (const SettingTag& s : kSettingTags) {
        const int32_t value = adjuster.*s.field;
        switch (s.type) {
        case XP_TIFF_TYPE_LONG: ok &= ifd.SetLong(s.tag, uint32_t(value)) >= 0; break;
        // Keeps the low 16 bits only, so a setting with a SHORT row has to lie between 0 and 65535
        // to come back unchanged.
        case XP_TIFF_TYPE_SHORT: ok &= ifd.SetShort(s.tag, uint16_t(value)) >= 0; break;
        default: ok &= ifd.SetSLong(s.tag, value) >= 0; break;
        }
    }
    uint16_t gray[4];
    for (int32_t i = 0; i < 4; ++i)
        gray[i] = uint16_t(adjuster.*kGrayPoint[i]);
    ok &= setShorts(ifd, kTagGrayPoint, gray, 4);
    for (int32_t k = 0; k < 4; ++k) {
        const ToneCurveRecord& record = records[k];
        const int32_t n = record.usablePointCount();
        // A curve without usable points gets no tags at all; readVersionIfd turns the missing x
        // tag back into a record of zero points.
        if (n == 0)
            continue;
        uint16_t xs[ToneCurveRecord::kMaxPoints];
        uint16_t ys[ToneCurveRecord::kMaxPoints];
        for (int32_t j = 0; j < n; ++j) {
            xs[j] = uint16_t(record.points[j].x);
            ys[j] = uint16_t(record.points[j].y);
        }
        ok &= setShorts(ifd, uint16_t(kTagCurveX + k), xs, uint32_t(n));
        ok &= setShorts(ifd, uint16_t(kTagCurveY + k), ys, uint32_t(n));
    }
    return ok;
}

// The pixmap as a baseline JPEG in memory; empty when it cannot be encoded.
std::vector<uint8_t> encodeJpeg(const XpPixmapBgra& preview)
{
    XpMemoryFile out;
    if (out.Open(XP_FILE_WRITE, 0) != XP_OK || xpEncodeJpeg(preview, out, kJpegQuality) != XP_OK)
        return {};
    const int64_t size = out.GetSize();
    if (size <= 0 || !out.GetBuffer())
        return {};
    // Copied into a vector because the buffer belongs to `out`, which ends with this function.
    const auto* bytes = static_cast<const uint8_t*>(out.GetBuffer());
    return std::vector<uint8_t>(bytes, bytes + size);
}

// Copies `length` bytes of `from` (at its position) to `to`: 0, 0x8103 on
// a short read, or the failing read's or write's code.
XpResult copyBytes(XpAbstractFile& from, XpAbstractFile& to, uint64_t length)
{
    // Works in pieces of 1 MiB, so memory use does not grow with the file: 2,500,000 bytes go as
    // two full pieces and one of 402,848.
    std::vector<uint8_t> buffer(size_t(1) << 20);
    while (length > 0) {
        const uint64_t chunk = std::min<uint64_t>(length, buffer.size());
        uint64_t got = 0;
        if (const XpResult read = from.Read(buffer.data(), chunk, &got))
            return read;
        if (got != chunk)
            return XP_E_FILE_EOF;
        uint64_t written = 0;
        if (const XpResult wrote = to.Write(buffer.data(), chunk, &written))
            return wrote;
        length -= chunk;
    }
    return XP_OK;
}

// Seeks before each write, so callers can fill regions of the file in whatever order suits them
// without tracking the position.
XpResult writeAt(XpAbstractFile& file, uint64_t position, const void* bytes, uint64_t size)
{
    uint64_t written = 0;
    if (const XpResult sought = file.Seek(int64_t(position), XP_SEEK_BEGIN))
        return sought;
    return file.Write(bytes, size, &written);
}

// Takes the bytes from the lowest up and mirrors the index for big-endian: 0x00012345 becomes 45
// 23 01 00, or 00 01 23 45 when bigEndian is set.
void put32(uint8_t* p, uint32_t value, bool bigEndian)
{
    for (int32_t i = 0; i < 4; ++i)
        p[bigEndian ? 3 - i : i] = uint8_t(value >> (8 * i));
}

// The file position of the value field... of the private data IFD's 29249
// entry: its count field (the value field follows); 0 when the entry is not
// there or the IFD lies outside the file.
uint64_t linkEntryPosition(XpAbstractFile& file, const XpTiffTagIFD& privateData, bool bigEndian, uint64_t size)
{
    const uint64_t at = privateData.GetOffset();
    uint8_t two[2];
    uint64_t got = 0;
    if (at + 2 > size || file.Seek(int64_t(at), XP_SEEK_BEGIN) != XP_OK || file.Read(two, 2, &got) != XP_OK ||
        got != 2)
        return 0;
    const uint32_t entries = bigEndian ? uint32_t(two[0]) << 8 | two[1] : uint32_t(two[1]) << 8 | two[0];
    for (uint32_t i = 0; i < entries; ++i) {
        // An IFD is a two-byte count followed by entries of 12 bytes: tag (2), type (2), count (4)
        // and value (4). For an IFD at 1000 the third entry starts at 1026, and its count field,
        // which is what gets returned, lies at 1030.
        const uint64_t entry = at + 2 + 12 * uint64_t(i);
        if (entry + 12 > size)
            return 0;
        uint8_t tag[2];
        if (file.Seek(int64_t(entry), XP_SEEK_BEGIN) != XP_OK || file.Read(tag, 2, &got) != XP_OK || got != 2)
            return 0;
        const uint16_t number = bigEndian ? uint16_t(tag[0] << 8 | tag[1]) : uint16_t(tag[1] << 8 | tag[0]);
        if (number == XP_TIFF_TAG_PRIVATE_IFD)
            return entry + 4;
    }
    return 0;
}

uint16_t get16(const uint8_t* p, bool bigEndian)
{
    return bigEndian ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
}

// The file position of the value field of IFD0's 50740 entry (the private
// data IFD's offset); 0 when it is not there.
uint64_t privateDataFieldPosition(XpAbstractFile& file, const XpTiffTagIFD& ifd0, bool bigEndian, uint64_t size)
{
    const uint64_t at = ifd0.GetOffset();
    uint8_t two[2];
    uint64_t got = 0;
    // Offset 0 is where the TIFF header lies, so it cannot be that of an IFD.
    if (at == 0 || at + 2 > size || file.Seek(int64_t(at), XP_SEEK_BEGIN) != XP_OK ||
        file.Read(two, 2, &got) != XP_OK || got != 2)
        return 0;
    const uint32_t entries = get16(two, bigEndian);
    for (uint32_t i = 0; i < entries; ++i) {
        const uint64_t entry = at + 2 + 12 * uint64_t(i);
        // Tag, type and count; what follows these eight bytes is the value field, whose position
        // is returned as entry + 8.
        uint8_t head[8];
        if (entry + 12 > size || file.Seek(int64_t(entry), XP_SEEK_BEGIN) != XP_OK ||
            file.Read(head, sizeof head, &got) != XP_OK || got != sizeof head)
            return 0;
        if (get16(head, bigEndian) == 50740)
            return entry + 8;
    }
    return 0;
}

// The private data IFD with a 29249 entry (LONG 1, value 0) added in its
// place among the others, to be written elsewhere in the file: the entries
// keep their values and out-of-line offsets, the next-IFD link stays.
// `linkField` is where the new entry's value field lies in it. Empty when
// the IFD cannot be read.
std::vector<uint8_t> privateDataWithLink(XpAbstractFile& file, const XpTiffTagIFD& privateData, bool bigEndian,
                                         uint64_t size, size_t& linkField)
{
    const uint64_t at = privateData.GetOffset();
    uint8_t two[2];
    uint64_t got = 0;
    if (at + 2 > size || file.Seek(int64_t(at), XP_SEEK_BEGIN) != XP_OK || file.Read(two, 2, &got) != XP_OK ||
        got != 2)
        return {};
    const uint32_t entries = get16(two, bigEndian);
    // The entries plus the four-byte link to the next IFD; the count has already been read. Five
    // entries make 64 bytes.
    const uint64_t length = 12 * uint64_t(entries) + 4;
    // 0xFFFF entries are refused because the count, itself 16 bits wide, could not take one more.
    if (entries == 0 || entries >= 0xFFFF || at + 2 + length > size)
        return {};
    std::vector<uint8_t> old(static_cast<size_t>(length));
    if (file.Read(old.data(), length, &got) != XP_OK || got != length)
        return {};
    // The value field stays zero here: where the block will lie depends on the size of this copy,
    // so writeToFile fills it in through `linkField`.
    uint8_t added[12] = {};
    const uint16_t tag = XP_TIFF_TAG_PRIVATE_IFD;
    added[bigEndian ? 0 : 1] = uint8_t(tag >> 8);
    added[bigEndian ? 1 : 0] = uint8_t(tag);
    added[bigEndian ? 3 : 2] = uint8_t(XP_TIFF_TYPE_LONG);
    put32(added + 4, 1, bigEndian);
    std::vector<uint8_t> out;
    // Two bytes for the count and twelve for the new entry on top of what was read: 64 bytes
    // become 78.
    out.reserve(size_t(length) + 14);
    const uint16_t count = uint16_t(entries + 1);
    out.push_back(uint8_t(bigEndian ? count >> 8 : count));
    out.push_back(uint8_t(bigEndian ? count : count >> 8));
    bool placed = false;
    for (uint32_t i = 0; i < entries; ++i) {
        const uint8_t* entry = old.data() + 12 * size_t(i);
        // TIFF wants the entries of an IFD in ascending tag order, so the new one goes before the
        // first larger tag.
        if (!placed && get16(entry, bigEndian) > tag) {
            // Skips tag, type and count of the new entry. Placed third, it starts at 2 + 24 = 26,
            // so its value field is at 34 within the copy.
            linkField = out.size() + 8;
            out.insert(out.end(), added, added + 12);
            placed = true;
        }
        out.insert(out.end(), entry, entry + 12);
    }
    // No tag was larger, so the new entry goes last.
    if (!placed) {
        linkField = out.size() + 8;
        out.insert(out.end(), added, added + 12);
    }
    out.insert(out.end(), old.end() - 4, old.end());
    return out;
}

std::unique_ptr<XpPixmapBgra> clonePixmap(const XpPixmapBgra& pixmap)
{
    return std::unique_ptr<XpPixmapBgra>(pixmap.Clone());
}

} // namespace

// --- Reading the tree ---------------------------------------------------------

int32_t openStoredTags(const XpString& path, XpFile& file, XpTiffTagManager& tags)
{
    // On success the file stays open, since callers go on to read previews from it or copy it, and
    // closing it is up to them. After a failure there is nothing to close.
    if (file.OpenPath(path, XP_FILE_READ, XP_SHARE_READ) != XP_OK)
        return kFileNotOpenable;
    if (!tags.Load(file, XP_TIFF_READ_MAKER_NOTE_ALWAYS)) {
        file.Close();
        return kTagsUnreadable;
    }
    return kEngineOk;
}

// A null IFD is allowed and gives the empty text, as does a tag that is absent or not ASCII.
XpString storedAsciiText(const XpTiffTagIFD* ifd, uint16_t tag)
{
    const XpTiffTagDataBase* value = ifd ? ifd->FindTag(tag) : nullptr;
    if (!value || value->GetType() != XP_TIFF_TYPE_ASCII)
        return XpString();
    return XpString::FromUtf8(ifd->FindAscii(tag).ToUtf8());
}

void readVersionIfd(const XpTiffTagIFD& ifd, UserAdjuster& adjuster, ToneCurveRecord records[4])
{
    // Every field of the table is assigned, with 0 where the tag is missing, so none of them keeps
    // its earlier value.
    for (const SettingTag& s : kSettingTags)
        adjuster.*s.field = typedElement(ifd, s.tag, s.type, 0);
    for (uint32_t i = 0; i < 4; ++i)
        adjuster.*kGrayPoint[i] = typedElement(ifd, kTagGrayPoint, XP_TIFF_TYPE_SHORT, i);
    for (int32_t k = 0; k < 4; ++k) {
        ToneCurveRecord& record = records[k];
        record = ToneCurveRecord();
        record.id = k;
        record.curveType = ToneCurveRecord::kPointList;
        const XpTiffTagDataBase* xs = ifd.FindTag(uint16_t(kTagCurveX + k));
        // The x tag alone decides the number of points; where the y tag is absent or shorter,
        // those y values read as 0.
        const uint32_t stored = xs && xs->GetType() == XP_TIFF_TYPE_SHORT ? xs->GetCount() : 0;
        // A record holds ten points; the rest of a longer curve is not read.
        const int32_t n = int32_t(std::min<uint32_t>(stored, ToneCurveRecord::kMaxPoints));
        record.pointCount = n;
        for (int32_t j = 0; j < n; ++j) {
            record.points[j].x = int16_t(typedElement(ifd, uint16_t(kTagCurveX + k), XP_TIFF_TYPE_SHORT, j));
            record.points[j].y = int16_t(typedElement(ifd, uint16_t(kTagCurveY + k), XP_TIFF_TYPE_SHORT, j));
        }
        // The range repeats the first and last point kept in the record, as x, y, x, y.
        if (n > 0) {
            record.range[0] = record.points[0].x;
            record.range[1] = record.points[0].y;
            record.range[2] = record.points[n - 1].x;
            record.range[3] = record.points[n - 1].y;
        }
    }
}

StoredVersions storedVersionsOf(const XpTiffTagManager& tags)
{
    StoredVersions stored;
    const XpTiffTagIFD* versions = tags.PrivateIfd();
    const XpTiffTagDataBase* list = versions ? versions->FindTag(kTagVersionIfds) : nullptr;
    if (!list || !list->IsSubIfd())
        return stored;
    stored.count = int32_t(std::min<uint32_t>(list->GetCount(), INT32_MAX));
    const XpTiffTagDataBase* current = versions->FindTag(kTagCurrentVersion);
    if (current && current->GetType() == XP_TIFF_TYPE_LONG && current->GetCount() > 0) {
        const uint32_t index = versions->FindLong(kTagCurrentVersion);
        // An index beyond the list is ignored: with three versions, 0 to 2 are accepted.
        if (index < uint32_t(stored.count))
            stored.current = int32_t(index);
    }
    return stored;
}

bool storedVersionJpeg(const XpTiffTagManager& tags, int32_t i, uint64_t fileSize, uint64_t& offset,
                       uint64_t& length)
{
    // The sign is tested before the cast, which would turn -1 into 4294967295.
    const XpTiffTagIFD* version = i >= 0 ? tags.PrivateEntryIfd(uint32_t(i)) : nullptr;
    if (!version || !version->HasTag(kTagJpegOffset) || !version->HasTag(kTagJpegLength))
        return false;
    offset = version->GetOffset() + uint64_t(version->FindLong(kTagJpegOffset));
    length = version->FindLong(kTagJpegLength);
    // The order matters with unsigned numbers: once offset < fileSize is known, the subtraction
    // cannot wrap, and neither can a sum as there is none. In a file of 1000 bytes with the offset
    // at 900, a length of 100 passes and 101 does not.
    return length > 0 && offset < fileSize && length <= fileSize - offset;
}

// --- RawVersion ---------------------------------------------------------------

RawVersion::RawVersion() = default;

// Takes over the preview, which may be null. The owner is kept as a plain pointer, may be null as
// well, and has to outlive the version's use of it.
RawVersion::RawVersion(int32_t key, RawImageFile* owner, std::unique_ptr<XpPixmapBgra> preview)
    : m_key(key), m_preview(std::move(preview)), m_file(owner)
{
}

RawVersion::~RawVersion() = default;

XpToneCurve RawVersion::getToneCurve(int32_t index) const
{
    if (index < 0 || index >= kCurveCount)
        return XpToneCurve();
    return m_curves[index];
}

// Goes through setToneCurves so that the records are derived again along with the curve; an index
// outside the four changes nothing.
void RawVersion::setToneCurve(int32_t index, const XpToneCurve& curve)
{
    if (index < 0 || index >= kCurveCount)
        return;
    XpToneCurve curves[kCurveCount];
    for (int32_t i = 0; i < kCurveCount; ++i)
        curves[i].Assign(i == index ? curve : m_curves[i]);
    setToneCurves(curves);
}

// Sets curves and records together. The two arrays are ordered differently: the curves run red,
// green, blue, master, the records master, red, green, blue.
void RawVersion::setToneCurves(const XpToneCurve curves[kCurveCount])
{
    for (int32_t i = 0; i < kCurveCount; ++i)
        m_curves[i].Assign(curves[i]);
    for (int32_t i = 0; i < kCurveCount; ++i) {
        // Record 0 comes from curve 3, and records 1, 2 and 3 from curves 0, 1 and 2.
        const XpToneCurve& curve = m_curves[i == 0 ? 3 : i - 1];
        const auto points = curve.GetControlPoints();
        ToneCurveRecord& record = m_records[i];
        record = ToneCurveRecord();
        record.id = i;
        record.curveType = ToneCurveRecord::kPointList;
        if (points.empty())
            continue;
        // A record holds ten points: a longer curve keeps its first nine
        // and its last.
        const int32_t total = int32_t(points.size());
        const int32_t n = std::min(total, ToneCurveRecord::kMaxPoints);
        record.pointCount = n;
        record.range[0] = scaled(points.front().x);
        record.range[1] = scaled(points.front().y);
        record.range[2] = scaled(points.back().x);
        record.range[3] = scaled(points.back().y);
        for (int32_t j = 0; j < n; ++j) {
            // With 12 points n is 10: j from 0 to 8 takes points 0 to 8, and j = 9 takes point 11,
            // so the curve still ends where it did.
            const auto& p = points[size_t(j == n - 1 ? total - 1 : j)];
            record.points[j].x = scaled(p.x);
            record.points[j].y = scaled(p.y);
        }
    }
}

// Returns a reference and so has to refer to something: an index out of range gets the master's
// record.
const ToneCurveRecord& RawVersion::curveRecord(int32_t index) const
{
    return m_records[index >= 0 && index < kCurveCount ? index : 0];
}

void RawVersion::setCurveRecords(const ToneCurveRecord records[kCurveCount])
{
    // Sized by the member, because `records` is only a pointer here; the caller must supply four.
    // The curves are not touched and have to be set separately to match.
    std::memcpy(m_records, records, sizeof m_records);
}

void RawVersion::setCurveFromRecord(int32_t channel, const ToneCurveRecord& record)
{
    // The inverse of the order used in setToneCurves: channels 1 to 3 go to curves 0 to 2, and 0
    // or any other number to the master at 3.
    const int32_t curve = channel >= 1 && channel <= 3 ? channel - 1 : 3;
    m_curves[curve].SetFromCurveRecord(record);
}

const XpPixmapBgra* RawVersion::renderedPreview(bool reduced)
{
    // Rendered at most once and then kept. `reduced` counts only while there is no preview yet: an
    // existing one is returned whatever its size. After a failed rendering the next call tries
    // again.
    if (!m_preview && m_file) {
        int32_t error = 0;
        m_preview = m_file->renderPreview(&m_adjuster, m_records, &error, reduced);
    }
    return m_preview.get();
}

const XpPixmapBgra* RawVersion::displayPreview()
{
    // Previews this small are reduced ones: the stored preview is the full
    // one.
    if (m_preview && (m_preview->GetWidth() <= RawImageFile::kReducedPreviewWidth ||
                      m_preview->GetHeight() <= RawImageFile::kReducedPreviewHeight))
        m_preview.reset();
    // Renders anew if the preview was dropped above, so a pointer obtained earlier may no longer
    // be valid after this call.
    return fullPreview();
}

// --- RawVersionList -----------------------------------------------------------

RawVersionList::~RawVersionList() = default;

void RawVersionList::clear()
{
    m_versions.clear();
}

// The bounds check the other lookups lean on: findByKey passes on the -1 of an unknown key and
// gets null.
RawVersion* RawVersionList::at(int32_t i) const
{
    if (i < 0 || i >= count())
        return nullptr;
    return m_versions[static_cast<size_t>(i)].get();
}

int32_t RawVersionList::indexOf(int32_t key) const
{
    for (int32_t i = 0; i < count(); ++i)
        if (m_versions[size_t(i)]->key() == key)
            return i;
    return -1;
}

RawVersion* RawVersionList::findByKey(int32_t key) const
{
    return at(indexOf(key));
}

// One more than the largest key: 0, 1 and 4 give 5, so a gap left by a removed version is not
// filled. An empty list starts at 0, and at INT32_MAX the value stays put instead of overflowing.
int32_t RawVersionList::nextKey() const
{
    int32_t next = 0;
    for (const auto& version : m_versions)
        if (version->key() >= next)
            next = version->key() == INT32_MAX ? INT32_MAX : version->key() + 1;
    return next;
}

// Null only for an empty list, because the first version stands in for an unknown key.
RawVersion* RawVersionList::current() const
{
    const int32_t index = indexOf(m_currentKey);
    return at(index >= 0 ? index : 0);
}

int32_t RawVersionList::currentIndex() const
{
    const int32_t index = indexOf(m_currentKey);
    return index >= 0 ? index : (m_versions.empty() ? -1 : 0);
}

// Answers with the key of the version that really stands as current, which differs from
// m_currentKey when the first one stands in.
int32_t RawVersionList::currentKey() const
{
    const RawVersion* version = current();
    return version ? version->key() : -1;
}

int32_t RawVersionList::setCurrentIndex(int32_t i)
{
    const RawVersion* version = at(i);
    if (!version)
        return kEngineNotAvailable;
    // Remembered by key rather than by index, so that removing an earlier version does not shift
    // the choice to a neighbour.
    m_currentKey = version->key();
    return kEngineOk;
}

int32_t RawVersionList::setCurrentKey(int32_t key)
{
    if (indexOf(key) < 0)
        return kEngineNotAvailable;
    m_currentKey = key;
    return kEngineOk;
}

// Returns the new index or -1, unlike the overload below, which returns an engine code. The
// version's key is taken as it is; should two be equal, indexOf finds the earlier one.
int32_t RawVersionList::add(std::unique_ptr<RawVersion> version)
{
    if (!version)
        return -1;
    m_versions.push_back(std::move(version));
    return count() - 1;
}

int32_t RawVersionList::add(const UserAdjuster& adjuster, const XpToneCurve curves[RawVersion::kCurveCount],
                            const XpDateTime& first, const XpDateTime& second)
{
    try {
        auto version = std::make_unique<RawVersion>(nextKey(), m_owner, nullptr);
        version->setAdjuster(adjuster);
        version->setToneCurves(curves);
        version->setDates(exifDate(first), exifDate(second));
        m_versions.push_back(std::move(version));
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    return kEngineOk;
}

// Records and curves are copied separately, not derived from one another, so the records keep
// their stored points exactly. Either may be null and is then left at its default.
int32_t RawVersionList::addCopy(const UserAdjuster& adjuster, const ToneCurveRecord* records,
                                const XpToneCurve* curves, bool renderNow)
{
    try {
        auto version = std::make_unique<RawVersion>(nextKey(), m_owner, nullptr);
        version->setFirstDate(nowDate());
        version->setAdjuster(adjuster);
        if (records)
            version->setCurveRecords(records);
        if (curves)
            for (int32_t i = 0; i < RawVersion::kCurveCount; ++i)
                version->m_curves[i].Assign(curves[i]);
        // Rendered before the version joins the list, so a failure here leaves the list unchanged.
        if (renderNow && !version->fullPreview())
            return kNoMemory;
        m_versions.push_back(std::move(version));
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    return kEngineOk;
}

int32_t RawVersionList::duplicate(int32_t i, bool withPreview)
{
    return copyFrom(*this, i, withPreview);
}

int32_t RawVersionList::copyFrom(const RawVersionList& other, int32_t i)
{
    return copyFrom(other, i, true);
}

int32_t RawVersionList::copyFrom(const RawVersionList& other, int32_t i, bool withPreview)
{
    // Stays valid when addCopy appends to this same list: growing the vector moves the owning
    // pointers, not the versions they own.
    RawVersion* source = other.at(i);
    if (!source)
        return kEngineNotAvailable;
    XpToneCurve curves[RawVersion::kCurveCount];
    for (int32_t c = 0; c < RawVersion::kCurveCount; ++c)
        curves[c].Assign(source->m_curves[c]);
    if (const int32_t added = addCopy(source->m_adjuster, source->m_records, curves, false))
        return added;
    RawVersion& copy = *m_versions.back();
    // The copy gets the source's second date, while its first date remains the moment of copying
    // set by addCopy.
    if (!withPreview) {
        copy.setSecondDate(source->secondDate());
        return kEngineOk;
    }
    // May render the source's preview first, if it has none yet. Should that fail, the copy still
    // stays in the list, without a preview.
    const XpPixmapBgra* preview = source->fullPreview();
    if (!preview)
        return kEngineOk;
    std::unique_ptr<XpPixmapBgra> clone;
    try {
        clone = clonePixmap(*preview);
    } catch (const std::bad_alloc&) {
    }
    // Reached both by a null clone and by the exception swallowed above. The copy was appended
    // last, so pop_back takes away exactly that one.
    if (!clone) {
        m_versions.pop_back();
        return kNoMemory;
    }
    copy.setSecondDate(source->secondDate());
    copy.setPreview(std::move(clone));
    return kEngineOk;
}

int32_t RawVersionList::duplicateByKey(int32_t key)
{
    const int32_t index = indexOf(key);
    return index < 0 ? kEngineNotAvailable : duplicate(index, true);
}

int32_t RawVersionList::remove(int32_t i)
{
    const RawVersion* version = at(i);
    if (!version)
        return kEngineNotAvailable;
    // The first version is what current() falls back on, so it stays for good; the current one has
    // to be exchanged for another before it can go.
    if (i == 0 || version == current())
        return kRefused;
    m_versions.erase(m_versions.begin() + i);
    return kEngineOk;
}

int32_t RawVersionList::removeByKey(int32_t key)
{
    const int32_t index = indexOf(key);
    return index < 0 ? kEngineNotAvailable : remove(index);
}

int32_t RawVersionList::updateCurrent(const UserAdjuster& adjuster,
                                      const XpToneCurve curves[RawVersion::kCurveCount], const XpDateTime& first,
                                      const XpDateTime& second)
{
    RawVersion* version = current();
    // There is no current version only when the list is empty.
    if (!version)
        return kEngineNotAvailable;
    version->setAdjuster(adjuster);
    version->setToneCurves(curves);
    version->setDates(exifDate(first), exifDate(second));
    return kEngineOk;
}

void RawVersionList::releasePreview(int32_t i)
{
    RawVersion* version = at(i);
    if (!version)
        return;
    version->fullPreview();
    version->releasePreview();
}

int32_t RawVersionList::importAll(const RawVersionList* source, int32_t key)
{
    if (!source)
        return importFromFile();
    for (int32_t i = 0; i < source->count(); ++i) {
        const RawVersion& from = *source->at(i);
        // The copies get new keys: appended to an empty list, versions with keys 0, 2 and 5 become
        // 0, 1 and 2. `key` therefore has to name a key of this list, not of the source.
        if (const int32_t added = addCopy(from.m_adjuster, from.m_records, from.m_curves, false))
            return added;
        // Replaces the date of copying set by addCopy with the dates of the source.
        m_versions.back()->setDates(from.firstDate(), from.secondDate());
        // Set inside the loop, so an empty source leaves the current key alone.
        m_currentKey = key;
    }
    return kEngineOk;
}

int32_t RawVersionList::importFromFile()
{
    XpFile file;
    XpTiffTagManager tags;
    if (const int32_t opened = openStoredTags(m_path, file, tags))
        return opened;
    const StoredVersions stored = storedVersionsOf(tags);
    if (stored.count == 0) {
        // synthesize needs only the tags already loaded, not the open file.
        file.Close();
        return synthesize(tags);
    }
    // The stored index can serve as a key because the versions below get their position in the
    // file as key. If version 1 is unreadable and skipped, the keys are 0 and 2, and a stored 2
    // still finds the right one.
    if (stored.current >= 0)
        m_currentKey = stored.current;
    // A negative size counts as 0, which makes storedVersionJpeg refuse every preview.
    const uint64_t fileSize = uint64_t(std::max<int64_t>(file.GetSize(), 0));
    int32_t result = kEngineOk;
    try {
        for (int32_t i = 0; i < stored.count; ++i) {
            const XpTiffTagIFD* ifd = tags.PrivateEntryIfd(uint32_t(i));
            if (!ifd)
                continue; // a version IFD that could not be read
            // A preview that cannot be decoded leaves the version without
            // one: its settings are still good, and a preview is rendered
            // when one is needed.
            std::unique_ptr<XpPixmapBgra> preview;
            uint64_t offset = 0;
            uint64_t length = 0;
            if (storedVersionJpeg(tags, i, fileSize, offset, length)) {
                XpImageIoJpeg jpeg;
                preview = jpeg.ReadEmbeddedImage(file, int64_t(offset), length, 1);
                // Kept as the samples are developed, as rendered ones are.
                if (preview && m_owner && m_owner->mirrored())
                    preview = m_owner->flipMirroredPreview(*preview);
            }
            auto version = std::make_unique<RawVersion>(i, m_owner, std::move(preview));
            version->setDates(storedAsciiText(ifd, kTagFirstDate), storedAsciiText(ifd, kTagSecondDate));
            UserAdjuster adjuster;
            ToneCurveRecord records[RawVersion::kCurveCount];
            readVersionIfd(*ifd, adjuster, records);
            version->setAdjuster(adjuster);
            version->setCurveRecords(records);
            // setCurveRecords fills the records alone; the curves are derived from them here.
            for (int32_t k = 0; k < RawVersion::kCurveCount; ++k)
                version->setCurveFromRecord(k, records[k]);
            m_versions.push_back(std::move(version));
        }
    } catch (const std::bad_alloc&) {
        // The versions read before memory ran out stay in the list.
        result = kNoMemory;
    }
    file.Close();
    return result;
}

// Makes two versions: the as-shot one, which comes first and cannot be removed, and a copy of it
// that becomes current and takes the edits.
int32_t RawVersionList::synthesize(const XpTiffTagManager& tags)
{
    ToneCurveRecord records[RawVersion::kCurveCount];
    XpToneCurve curves[RawVersion::kCurveCount];
    UserAdjuster adjuster;
    if (m_owner) {
        if (const UserAdjuster* asShot = m_owner->adjuster())
            adjuster.assign(asShot);
        const int32_t n = m_owner->toneCurveCount();
        ToneCurveRecord* const* stored = n > 0 ? m_owner->toneCurves() : nullptr;
        for (int32_t i = 0; stored && i < std::min(n, RawVersion::kCurveCount); ++i) {
            if (!stored[i])
                continue;
            records[i] = *stored[i];
            // The same order as in setCurveFromRecord: record 0 is the master and goes to curve 3.
            // Missing records leave both the record and the curve at their defaults.
            curves[i == 1 ? 0 : i == 2 ? 1 : i == 3 ? 2 : 3].SetFromCurveRecord(records[i]);
        }
    }
    if (const int32_t added = addCopy(adjuster, records, curves, false))
        return added;
    const XpString now = nowDate();
    // The time of shooting as far as the EXIF data gives it, else the present moment.
    XpString shot = now;
    if (const XpTiffTagIFD* exif = tags.ExifIfd()) {
        const XpString original = storedAsciiText(exif, XP_TIFF_TAG_DATE_TIME_ORIGINAL);
        if (!original.IsEmpty())
            shot = original;
    }
    m_versions.front()->setDates(shot, shot);
    // Copied without a preview, so opening a file for the first time does not wait for a
    // rendering.
    const int32_t result = duplicate(0, false);
    if (result == kEngineOk) {
        m_currentKey = m_versions.back()->key();
        m_createdFromAsShot = true;
    }
    m_versions.back()->setDates(now, now);
    if (result != kEngineOk && m_versions.size() == 1)
        m_versions.front()->setDates(now, now);
    return result;
}

// --- Writing ------------------------------------------------------------------

std::unique_ptr<XpTiffTagManager> RawVersionList::buildTagManager(const Progress& progress, int32_t from,
                                                                  int32_t to, bool* cancelled)
{
    if (cancelled)
        *cancelled = false;
    try {
        auto tags = std::make_unique<XpTiffTagManager>();
        if (!tags->Create() || !tags->Root())
            return nullptr;
        auto* top = new XpTiffTagIFD;
        if (!tags->Root()->AddIfd(top))
            return nullptr;
        // The file stores a position, not a key: with keys 0, 2 and 5 and 5 current, it gets 2. An
        // unknown key gives 4294967295, which storedVersionsOf ignores as beyond the list.
        if (top->SetLong(kTagCurrentVersion, uint32_t(indexOf(m_currentKey))) < 0)
            return nullptr;
        auto* list = new XpTiffTagDataIFD(kTagVersionIfds);
        if (top->SetTag(list) < 0)
            return nullptr;
        const int32_t n = count();
        for (int32_t i = 0; i < n; ++i) {
            RawVersion& version = *m_versions[size_t(i)];
            auto* ifd = new XpTiffTagIFD;
            if (!list->AddIfd(ifd))
                return nullptr;
            const std::string first = version.firstDate().ToUtf8();
            const std::string second = version.secondDate().ToUtf8();
            if (ifd->SetAscii(kTagFirstDate, first.c_str()) < 0 || ifd->SetAscii(kTagSecondDate, second.c_str()) < 0 ||
                !writeSettingTags(*ifd, version.m_adjuster, version.m_records))
                return nullptr;
            // May render, which makes this the slow step of the loop; a preview of reduced size is
            // replaced by a full one first.
            const XpPixmapBgra* preview = version.displayPreview();
            if (!preview)
                return nullptr;
            // Stored as the samples are stored, as the file's embedded
            // previews are.
            std::unique_ptr<XpPixmapBgra> flipped;
            if (m_owner && m_owner->mirrored()) {
                flipped = m_owner->flipMirroredPreview(*preview);
                if (!flipped)
                    return nullptr;
                preview = flipped.get();
            }
            const std::vector<uint8_t> jpeg = encodeJpeg(*preview);
            if (jpeg.empty() || jpeg.size() > UINT32_MAX)
                return nullptr;
            if (ifd->SetUndefined(kTagJpegOffset, jpeg.data(), uint32_t(jpeg.size())) < 0 ||
                ifd->SetLong(kTagJpegLength, uint32_t(jpeg.size())) < 0)
                return nullptr;
            // Reported after each version: from 10 to 90 with four versions gives 30, 50, 70 and
            // 90. The product is formed in 64 bits so that it cannot overflow, and a true answer
            // from the callback cancels.
            if (progress && progress(from + int32_t(int64_t(to - from) * (i + 1) / n))) {
                if (cancelled)
                    *cancelled = true;
                // The tree returned after a cancel holds only the versions done so far, so the
                // caller has to look at `cancelled` before using it.
                break;
            }
        }
        return tags;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int32_t RawVersionList::writeToFile(const Progress& progress, int32_t from, int32_t to, XpAbstractFile* inPlace)
{
    // Cleared first, so that the value afterwards speaks of this call alone.
    m_lastFileError = XP_OK;
    // Everything is built before the file is touched: a version without a
    // preview or a cancel leaves the file as it was.
    bool cancelled = false;
    std::unique_ptr<XpTiffTagManager> tree = buildTagManager(progress, from, to, &cancelled);
    // Tested before the tree, which is not null after a cancel but incomplete.
    if (cancelled)
        return kEngineAborted;
    if (!tree)
        return kNoMemory;

    XpFile source;
    XpTiffTagManager tags;
    if (const int32_t opened = openStoredTags(m_path, source, tags))
        return opened;
    const int64_t size = source.GetSize();
    const XpTiffTagIFD* privateData = tags.PrivateDataIfd();
    if (!privateData || size <= 0) {
        source.Close();
        return kNoPrivateData;
    }
    const bool bigEndian = tags.IsBigEndian();
    // The block becomes part of the file and has to share its byte order, so this is set before
    // WriteRelativeIfd produces any bytes.
    tree->SetByteOrder(bigEndian ? 1 : 0);

    // The existing versions block is replaced from its start; a file without
    // one gets it at its even end, linked through the 29249 entry. A file
    // whose private data IFD has no such entry (as cameras write them) gets
    // a copy of that IFD with the entry, at the even end before the block,
    // and IFD0 leads to the copy.
    uint64_t position = 0;
    uint64_t linkField = 0;
    uint64_t privateField = 0;
    uint64_t relocatedAt = 0;
    std::vector<uint8_t> relocated;
    if (const XpTiffTagIFD* existing = tags.PrivateIfd(); existing && existing->GetOffset() > 0 &&
                                                          existing->GetOffset() < uint64_t(size))
        position = existing->GetOffset();
    else {
        linkField = linkEntryPosition(source, *privateData, bigEndian, uint64_t(size));
        // Rounded up to an even offset, as TIFF asks for IFDs: 1001 becomes 1002, 1000 stays.
        position = (uint64_t(size) + 1) & ~uint64_t(1);
        if (linkField == 0) {
            const XpTiffTagIFD* ifd0 = tags.IfdAt(0);
            privateField = ifd0 ? privateDataFieldPosition(source, *ifd0, bigEndian, uint64_t(size)) : 0;
            relocatedAt = position;
            size_t relocatedLink = 0;
            if (privateField != 0)
                relocated = privateDataWithLink(source, *privateData, bigEndian, uint64_t(size), relocatedLink);
            // The block follows the copied IFD. With a file of 1001 bytes and a copy of 78, the
            // copy lies at 1002 and the block at 1080.
            position = (relocatedAt + relocated.size() + 1) & ~uint64_t(1);
            // Only now is the block's position known, so the link is entered into the copy while
            // it is still in memory.
            if (!relocated.empty() && position <= UINT32_MAX)
                put32(relocated.data() + relocatedLink, uint32_t(position), bigEndian);
            // TIFF offsets have 32 bits, so a block beyond that could not be linked.
            if (relocated.empty() || position > UINT32_MAX) {
                source.Close();
                return kNoPrivateData;
            }
        }
    }

    XpMemoryFile block;
    block.Open(XP_FILE_WRITE, 0);
    XpResult built = XP_OK;
    // Written to memory first: its size and any failure are known before the target file is
    // touched.
    const uint64_t blockSize = tree->WriteRelativeIfd(block, 0, tree->IfdAt(0), &built);
    if (built != XP_OK || blockSize == 0 || position + blockSize > UINT32_MAX) {
        source.Close();
        return kNoMemory;
    }

    // Into the file itself when it is handed over (a temporary file of the
    // caller's own), else into a copy that replaces it.
    XpFileReplacement replacement;
    XpResult error = XP_OK;
    if (!inPlace) {
        error = replacement.Begin(m_path, XpFileOperation::GetExtension(m_path));
        // Back to the start, because reading the tags and IFDs has moved the position.
        if (error == XP_OK && (error = source.Seek(0, XP_SEEK_BEGIN)) == XP_OK)
            error = copyBytes(source, replacement.File(), uint64_t(size));
    }
    // Everything still needed is in memory or in the target by now, and Commit replaces the file
    // at this very path.
    source.Close();
    // A file handed over must already hold the same bytes as the one at m_path, because all
    // positions were worked out from that one.
    XpAbstractFile& target = inPlace ? *inPlace : replacement.File();
    const uint64_t blockStart = relocated.empty() ? position : relocatedAt;
    // Fills the single byte between an odd end and the even start: at size 1001 a zero goes to
    // 1001 and the block starts at 1002. An existing block starts before the end and needs none.
    if (error == XP_OK && blockStart > uint64_t(size)) {
        const uint8_t pad = 0;
        error = writeAt(target, uint64_t(size), &pad, 1);
    }
    if (error == XP_OK && !relocated.empty()) {
        error = writeAt(target, relocatedAt, relocated.data(), relocated.size());
        if (error == XP_OK && position > relocatedAt + relocated.size()) {
            const uint8_t pad = 0;
            error = writeAt(target, relocatedAt + relocated.size(), &pad, 1);
        }
        uint8_t field[4];
        put32(field, uint32_t(relocatedAt), bigEndian);
        // Makes IFD0 lead to the copied private data IFD; the old one stays where it was, no
        // longer referred to from there.
        if (error == XP_OK)
            error = writeAt(target, privateField, field, sizeof field);
    }
    if (error == XP_OK)
        error = writeAt(target, position, block.GetBuffer(), blockSize);
    // Set only when the private data already had an entry to point at the block. The field takes
    // eight bytes, a count of 1 and then the block's position; a copied IFD had its link entered
    // in memory.
    if (error == XP_OK && linkField != 0) {
        uint8_t field[8];
        put32(field, 1, bigEndian);
        put32(field + 4, uint32_t(position), bigEndian);
        error = writeAt(target, linkField, field, sizeof field);
    }
    // Reached with no error only when all the writes above succeeded, so a partly written copy
    // does not replace the file.
    if (error == XP_OK && !inPlace)
        error = replacement.Commit();
    // Failures of copying, writing and replacing share one return code; m_lastFileError keeps the
    // actual cause.
    if (error != XP_OK) {
        m_lastFileError = error;
        return kFileNotOpenable;
    }
    return kEngineOk;
}

} // namespace vize_moriva
