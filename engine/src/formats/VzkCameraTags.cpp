/*
 * Moves processing values between a CameraProcessingRecord and the tags of two kinds of TIFF
 * directory, the camera IFD and the mode IFDs. One table gives each tag its type, its count, its
 * field in the record and its place in either directory; readRows and writeRows walk that table,
 * and the public functions choose the directory. Reading a mode IFD after the camera IFD lays the
 * mode's values over the camera's and leaves the camera-only fields alone. Writing checks the
 * whole extent before the target is changed.
 */
#include "engine/formats/VzkCameraTags.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "engine/formats/ColorMode.h"
#include "engine/formats/TiffIfd.h"
#include "engine/formats/TiffStream.h"

namespace vize_moriva {

namespace {

// What a row carries and how.
enum class Kind : uint8_t {
    Field16,      // 16-bit fields from `field` on, two bytes apart
    Field32,      // 32-bit fields from `field` on
    Switch,       // a byte field: 1 unless the tag says 0
    Name,         // 0x7770
    Parameter,    // 0x7771
    Rational01,   // 0 / 1
    ModeOffsets,  // 0x74C0
    ValidArea,    // 0x74C3, copied from the source camera IFD
    Zeros,        // 0x78E0
    KlvTable,     // 0x78E2: columns x rows values
    KlvSize,      // 0x78E8: columns, rows
};

// Where a row's data lies: in the value field, at a distance from the end
// of the name, or (mode IFDs) nowhere.
constexpr int16_t kInline = -1;
// Both markers are negative because 0 is a real distance, the one 0x74A5 has in a camera IFD.
constexpr int16_t kNotInMode = -2;

// One tag and its two homes. A count of 0 means that the writer works out the number itself: the
// length of the name, the number of mode IFDs or the blocks of the KLV table.
struct Row {
    uint16_t tag;
    uint16_t type;
    uint16_t count;
    Kind kind;
    uint32_t field;    // offset in CameraProcessingValues
    int16_t cameraAt;
    int16_t modeAt;
    bool read = true;  // false: written, never read back
};

// The offsets count from CameraProcessingValues, so fieldOf has to convert the record pointer to
// that base before it adds one.
#define XP_AT(member) uint32_t(offsetof(CameraProcessingValues, member))

// Pairs of fields that one tag carries as elements 0 and 1.
static_assert(offsetof(CameraProcessingValues, blueSmoothing) == offsetof(CameraProcessingValues, redSmoothing) + 2);
// Element 1 is reached by stepping two bytes from the first field, so a member placed between the
// two would be read and written instead of the second.
static_assert(offsetof(CameraProcessingValues, blueGreenFactor) ==
              offsetof(CameraProcessingValues, redGreenFactor) + 2);
static_assert(offsetof(CameraProcessingValues, klvBlockRows) == offsetof(CameraProcessingValues, klvBlockColumns) + 2);
static_assert(offsetof(CameraProcessingValues, klvLowerMix) == offsetof(CameraProcessingValues, klvRaiseMix) + 2);

constexpr uint16_t kAscii = kTiffAscii, kShort = kTiffShort, kLong = kTiffLong, kRational = kTiffRational,
                   kSShort = kTiffSShort;

constexpr int32_t kTagModeIfds = 0x74C0;
constexpr int32_t kTagValidArea = 0x74C3;
constexpr int32_t kTagModeName = 0x7770;
constexpr int32_t kTagModeParameter = 0x7771;

// Data behind the name: the camera IFD's ends with the KLV block table at
// 12210, a mode IFD's with 0x78BE's reserved room.
constexpr int64_t kCameraKlvTableAt = 12210;
// The last array, 0x7876, ends at 2290 + 6 = 2296, and two reserved pairs of four bytes each bring
// that to 2304.
constexpr int64_t kModeDataBytes = 2304;

// Every row in entry order.
const std::vector<Row>& rows()
{
    // Built at the first call and constant from then on. In each column the distances follow one
    // another, with only reserved room between them, so a changed count means moving all later
    // rows of that column and adjusting the size constants above.
    static const std::vector<Row> table = [] {
        std::vector<Row> r;
        auto add = [&r](uint16_t tag, uint16_t type, uint16_t count, Kind kind, uint32_t field, int16_t cameraAt,
                        int16_t modeAt, bool read = true) {
            r.push_back({tag, type, count, kind, field, cameraAt, modeAt, read});
        };
        using K = Kind;
        add(0x7770, kAscii, 0, K::Name, 0, kInline, kInline);
        add(0x7771, kShort, 1, K::Parameter, 0, kInline, kInline);
        add(0x74A5, kRational, 1, K::Rational01, 0, 0, kNotInMode);
        add(0x74A6, kRational, 1, K::Rational01, 0, 8, kNotInMode);
        // Bytes 16 to 72 hold fourteen offsets of four bytes, so kVzkMaxModeIfds must not go
        // beyond 14.
        add(0x74C0, kLong, 0, K::ModeOffsets, 0, 16, kNotInMode);
        add(0x74C3, kShort, 4, K::ValidArea, 0, 72, kNotInMode);
        // The field has 32 bits in memory but the tag carries 16.
        add(0x74C4, kShort, 1, K::Field32, XP_AT(effectMode), kInline, kNotInMode, false);
        add(0x7800, kSShort, 9, K::Field16, XP_AT(fourColorMatrix), 80, 0);
        add(0x7801, kSShort, 3, K::Field16, XP_AT(lumaWeights), 98, 18);
        add(0x7802, kSShort, 512, K::Field16, XP_AT(gammaCurve), 104, 24);
        add(0x7803, kSShort, 512, K::Field16, XP_AT(toneCurve), 1128, 1048);
        add(0x7804, kSShort, 3, K::Field16, XP_AT(fourthColorWeights), 2152, 2072);
        // The preset triples in tag order; 12 and 14 are not carried.
        constexpr int kPresetTriples[14] = {0, 1, 2, 3, 11, 4, 5, 6, 7, 8, 15, 13, 10, 9};
        // The file packs the triples while the record has them in another order: k = 4 is tag
        // 0x7824, lies 2158 + 24 = 2182 bytes behind the name, and belongs to triple 11, 66 bytes
        // into presetGains.
        for (int k = 0; k < 14; ++k)
            add(uint16_t(0x7820 + k), kSShort, 3, K::Field16, XP_AT(presetGains) + 6 * uint32_t(kPresetTriples[k]),
                int16_t(2158 + 6 * k), kNotInMode);
        // Block 0 exists in the camera IFD alone. Blocks 1 to 5, from the loop below, exist in
        // both, so reading a mode replaces them and keeps block 0.
        add(0x7841, kSShort, 8, K::Field16, XP_AT(hueSatBlocks[0]), 2242, kNotInMode);
        for (int k = 0; k < 5; ++k)
            add(uint16_t(0x7842 + k), kSShort, 8, K::Field16, XP_AT(hueSatBlocks) + 16 * uint32_t(k + 1),
                int16_t(2258 + 16 * k), int16_t(2078 + 16 * k));
        add(0x7847, kSShort, 4, K::Field16, XP_AT(hueSatWeights[0]), 2338, kNotInMode);
        add(0x7848, kSShort, 4, K::Field16, XP_AT(hueSatWeights[1]), 2346, kNotInMode);
        // The tags do not follow the order of hueRegionParameters: elements 3 to 5 are here, 6 to
        // 21 in the next three rows, 1 and 2 under 0x784F and 0 under 0x7850.
        for (int k = 0; k < 3; ++k)
            add(uint16_t(0x7849 + k), kSShort, 1, K::Field16, XP_AT(hueRegionParameters) + 2 * uint32_t(3 + k),
                kInline, kInline);
        add(0x784C, kSShort, 4, K::Field16, XP_AT(hueRegionParameters[6]), 2354, 2158);
        add(0x784D, kSShort, 4, K::Field16, XP_AT(hueRegionParameters[10]), 2362, 2166);
        add(0x784E, kSShort, 8, K::Field16, XP_AT(hueRegionParameters[14]), 2370, 2174);
        // A pair fits the value field, where the readers look for it; its
        // reserved room behind the name stays unused.
        add(0x784F, kSShort, 2, K::Field16, XP_AT(hueRegionParameters[1]), kInline, kInline, false);
        add(0x7850, kShort, 1, K::Field16, XP_AT(hueRegionParameters[0]), kInline, kInline, false);
        // Split like the hue blocks: matrix 0 for the camera only, matrices 1 to 5 for both. A
        // matrix is nine 16-bit values, hence the step of 18 bytes in the record and in the file.
        add(0x7861, kSShort, 9, K::Field16, XP_AT(colorMatrices[0]), 2390, kNotInMode);
        for (int k = 0; k < 5; ++k)
            add(uint16_t(0x7862 + k), kSShort, 9, K::Field16, XP_AT(colorMatrices) + 18 * uint32_t(k + 1),
                int16_t(2408 + 18 * k), int16_t(2194 + 18 * k));
        add(0x7867, kSShort, 4, K::Field16, XP_AT(colorMatrixWeights[0]), 2498, kNotInMode);
        add(0x7868, kSShort, 4, K::Field16, XP_AT(colorMatrixWeights[1]), 2506, kNotInMode);
        // fixedRegs 0 to 16 follow in tag order. Elements 5 to 7 and 8 to 10 form two triples of
        // six bytes, too long for the value field, so they lie behind the name.
        for (int k = 0; k < 5; ++k)
            add(uint16_t(0x7870 + k), kShort, 1, K::Field16, XP_AT(fixedRegs) + 2 * uint32_t(k), kInline, kInline);
        add(0x7875, kShort, 3, K::Field16, XP_AT(fixedRegs[5]), 2514, 2284);
        add(0x7876, kShort, 3, K::Field16, XP_AT(fixedRegs[8]), 2520, 2290);
        for (int k = 0; k < 6; ++k)
            add(uint16_t(0x7877 + k), kShort, 1, K::Field16, XP_AT(fixedRegs) + 2 * uint32_t(11 + k), kInline,
                kInline);
        add(0x787D, kShort, 1, K::Field16, XP_AT(hueTurnBlock), kInline, kInline);
        for (int k = 0; k < 4; ++k)
            add(uint16_t(0x787E + k), kShort, 1, K::Field16, XP_AT(modeRegisters) + 2 * uint32_t(k), kInline,
                kInline);
        add(0x7310, kShort, 4, K::Field16, XP_AT(blackLevel), 2526, kNotInMode);
        add(0x7311, kShort, 1, K::Field16, XP_AT(levelScale), kInline, kNotInMode);
        add(0x7312, kSShort, 4, K::Field16, XP_AT(referenceSiteGain), 2534, kNotInMode);
        add(0x7313, kSShort, 4, K::Field16, XP_AT(siteGain), 2542, kNotInMode);
        add(0x7314, kSShort, 3, K::Field16, XP_AT(referenceRgbGain), 2550, kNotInMode);
        add(0x7315, kSShort, 3, K::Field16, XP_AT(rgbGain), 2556, kNotInMode);
        add(0x78A0, kShort, 1, K::Switch, XP_AT(noiseReductionEnable[0]), kInline, kInline);
        add(0x78A1, kShort, 1, K::Switch, XP_AT(noiseReductionEnable[1]), kInline, kInline);
        // Each field is given by its own offset, so these members need not be neighbours in the
        // struct; their order in this list alone decides which tag they get.
        const uint32_t demosaic[13] = {
            XP_AT(edgeBoostGain),      XP_AT(edgeBoostThreshold),     XP_AT(crossBoostGain),
            XP_AT(crossBoostThreshold), XP_AT(defaultApComGain),      XP_AT(defaultApComThreshold),
            XP_AT(detailEdgeSlope),    XP_AT(detailEdgeThreshold),    XP_AT(directionContrast),
            XP_AT(directionBias),      XP_AT(smoothDirectionWeights), XP_AT(impulseMode),
            XP_AT(blendWithAverage)};
        for (int k = 0; k < 13; ++k)
            add(uint16_t(0x78B0 + k), kShort, 1, K::Field16, demosaic[k], kInline, kInline);
        add(0x78BD, kShort, 2, K::Field16, XP_AT(redSmoothing), kInline, kInline);
        add(0x78BE, kShort, 2, K::Field16, XP_AT(redGreenFactor), kInline, kInline);
        add(0x78BF, kShort, 1, K::Field16, XP_AT(chromaSuppression), kInline, kInline);
        const uint32_t noise[18] = {
            XP_AT(nrPedestal),         XP_AT(nrBlackG),           XP_AT(nrBlackR),        XP_AT(nrBlackB),
            XP_AT(nrBlackG2),          XP_AT(nrNoiseLow),         XP_AT(nrNoiseHigh),     XP_AT(nrNoiseOffset),
            XP_AT(nrNoiseSlope),       XP_AT(nrAmountBase[0]),    XP_AT(nrAmountBase[1]), XP_AT(nrAmountBase[2]),
            XP_AT(nrEdgeBase[0]),      XP_AT(nrEdgeBase[1]),      XP_AT(nrEdgeBase[2]),   XP_AT(nrEdgeLimitBase[0]),
            XP_AT(nrEdgeLimitBase[1]), XP_AT(nrEdgeLimitBase[2])};
        // 32-bit fields stored in 16 bits, as in the three loops that follow.
        for (int k = 0; k < 18; ++k)
            add(uint16_t(0x78C0 + k), kShort, 1, K::Field32, noise[k], kInline, kInline);
        const uint32_t chroma[6] = {XP_AT(chromaBlackR),    XP_AT(chromaBlackG),    XP_AT(chromaBlackB),
                                    XP_AT(nrChromaBase[0]), XP_AT(nrChromaBase[1]), XP_AT(nrChromaBase[2])};
        for (int k = 0; k < 6; ++k)
            add(uint16_t(0x78D2 + k), kShort, 1, K::Field32, chroma[k], kInline, kInline);
        for (int k = 0; k < 4; ++k)
            add(uint16_t(0x78D8 + k), kSShort, 1, K::Field32, XP_AT(nrBlendLower) + 4 * uint32_t(k), kInline,
                kInline);
        for (int k = 0; k < 4; ++k)
            add(uint16_t(0x78DC + k), kSShort, 1, K::Field32, XP_AT(nrBlendUpper) + 4 * uint32_t(k), kInline,
                kInline);
        // The zeros take 9600 bytes, from 2570 to 12170, where 0x78E1 begins. The data of 0x7315
        // end at 2562; the eight bytes between are the unused room of the pairs 0x78BD and 0x78BE.
        add(0x78E0, kShort, 4800, K::Zeros, 0, 2570, kNotInMode);
        add(0x78E1, kShort, 20, K::Field16, XP_AT(klvControlPoints), 12170, kNotInMode);
        add(0x78E2, kShort, 0, K::KlvTable, XP_AT(klvBlockTable), int16_t(kCameraKlvTableAt), kNotInMode);
        add(0x78E3, kShort, 1, K::Field16, XP_AT(klvLumaGain), kInline, kNotInMode);
        add(0x78E4, kShort, 1, K::Field16, XP_AT(klvChromaGain), kInline, kNotInMode);
        for (int k = 0; k < 3; ++k)
            add(uint16_t(0x78E5 + k), kShort, 1, K::Field16, XP_AT(klvLumaWeights) + 2 * uint32_t(k), kInline,
                kNotInMode);
        add(0x78E8, kShort, 2, K::KlvSize, XP_AT(klvBlockColumns), kInline, kNotInMode);
        add(0x78E9, kSShort, 1, K::Field16, XP_AT(klvGainExponent), kInline, kNotInMode);
        add(0x78EA, kSShort, 2, K::Field16, XP_AT(klvRaiseMix), kInline, kNotInMode);
        add(0x78EB, kShort, 1, K::Switch, XP_AT(klvEnable), kInline, kNotInMode);
        return r;
    }();
    return table;
}

#undef XP_AT

uint8_t* fieldOf(CameraProcessingRecord* record, uint32_t field)
{
    // The static_cast finds the base wherever it lies in the record; reinterpreting the record
    // pointer directly would hold only with the base at its very start.
    return reinterpret_cast<uint8_t*>(static_cast<CameraProcessingValues*>(record)) + field;
}

const uint8_t* fieldOf(const CameraProcessingRecord* record, uint32_t field)
{
    return reinterpret_cast<const uint8_t*>(static_cast<const CameraProcessingValues*>(record)) + field;
}

int32_t widthOf(Kind kind)
{
    // Width in the record, not in the file. It is also the step between elements, so it has to
    // match the declared type of the fields.
    return kind == Kind::Field32 ? 4 : kind == Kind::Switch ? 1 : 2;
}

// --- reading -------------------------------------------------------------------

// Element k of a row's tag: a single value by its type, an array element
// where it lies; −1 when the tag is absent or holds fewer elements.
int32_t elementOf(const TiffEntry* entry, const Row& row, int32_t k)
{
    if (!entry || k >= entry->count)
        return -1;
    // The count of the row decides, not that of the entry. The KLV table has a row count of 0, so
    // it is read as an array even if it holds a single block.
    return row.count == 1 ? entry->number() : entry->readElement(k);
}

int32_t elementOf(const TiffIfd* ifd, const Row& row, int32_t k)
{
    return elementOf(ifd ? ifd->find(row.tag) : nullptr, row, k);
}

// Puts element k into the record. A missing value arrives as -1 and is stored like any other: it
// stays -1 in a 32-bit field, becomes 0xFFFF in a 16-bit one and turns a switch on.
void store(CameraProcessingRecord* record, Kind kind, uint32_t field, int32_t k, int32_t v)
{
    uint8_t* at = fieldOf(record, field) + widthOf(kind) * k;
    if (kind == Kind::Field32) {
        std::memcpy(at, &v, 4);
    } else if (kind == Kind::Switch) {
        *at = v != 0 ? 1 : 0;
    } else {
        const uint16_t low = uint16_t(v);
        std::memcpy(at, &low, 2);
    }
}

void readRows(CameraProcessingRecord* record, const TiffIfd* ifd, bool modeIfd)
{
    if (!record)
        return;
    // The size of the KLV block table first: it says how much of 0x78E2
    // there is.
    int32_t klvCount = 0;
    if (!modeIfd) {
        // 0x78E2 comes before 0x78E8 in the table, so a single pass would reach the blocks without
        // knowing how many to read.
        for (const Row& row : rows()) {
            if (row.kind != Kind::KlvSize)
                continue;
            // As unsigned numbers, a missing size of -1 becomes 4294967295 and is cut to the
            // maximum like any other size that is too large.
            const uint32_t columns = uint32_t(elementOf(ifd, row, 0));
            const uint32_t blockRows = uint32_t(elementOf(ifd, row, 1));
            record->klvBlockColumns = uint16_t(columns > CameraProcessingValues::kMaxKlvBlockColumns
                                                   ? CameraProcessingValues::kMaxKlvBlockColumns
                                                   : columns);
            record->klvBlockRows = uint16_t(blockRows > CameraProcessingValues::kMaxKlvBlockRows
                                                ? CameraProcessingValues::kMaxKlvBlockRows
                                                : blockRows);
            klvCount = record->klvBlockCount();
        }
    }
    for (const Row& row : rows()) {
        // The rows that are only written, 0x74C4, 0x784F and 0x7850, leave their fields in the
        // record as they were.
        if (!row.read || (modeIfd && row.modeAt == kNotInMode))
            continue;
        switch (row.kind) {
        case Kind::Field16:
        case Kind::Field32:
        case Kind::Switch: {
            const TiffEntry* entry = ifd ? ifd->find(row.tag) : nullptr;
            // Runs over the count of the row: surplus elements in the file are ignored and lacking
            // ones become -1.
            for (int32_t k = 0; k < row.count; ++k)
                store(record, row.kind, row.field, k, elementOf(entry, row, k));
            break;
        }
        case Kind::KlvTable: {
            const TiffEntry* entry = ifd ? ifd->find(row.tag) : nullptr;
            for (int32_t k = 0; k < klvCount; ++k)
                store(record, Kind::Field16, row.field, k, elementOf(entry, row, k));
            break;
        }
        // The remaining kinds have no field to fill here; the KLV size was already stored by the
        // first pass.
        default:
            break;
        }
    }
}

// --- writing -------------------------------------------------------------------

// The 32-bit value field holding two 16-bit elements in file order.
int32_t pairField(int32_t first, int32_t second, bool bigEndian)
{
    // The casts cut off the sign bits, which would otherwise spill into the other half. Elements
    // 0x11 and 0x22 give 0x00110022 for big-endian and 0x00220011 for little-endian; both put 0x11
    // first in the file.
    const uint32_t a = uint16_t(first), b = uint16_t(second);
    return int32_t(bigEndian ? (a << 16) | b : a | (b << 16));
}

// Counterpart of store. A 16-bit field comes back without its sign, -5 as 65531, which does no
// harm in an array because writeValue keeps only the low two bytes.
int32_t fieldElement(const CameraProcessingRecord* record, Kind kind, uint32_t field, int32_t k)
{
    const uint8_t* at = fieldOf(record, field) + widthOf(kind) * k;
    if (kind == Kind::Field32) {
        int32_t v = 0;
        std::memcpy(&v, at, 4);
        return v;
    }
    if (kind == Kind::Switch)
        return *at;
    uint16_t v = 0;
    std::memcpy(&v, at, 2);
    return v;
}

// The target and the record are required, the source may be null. The source supplies what is not
// taken from the record: the number of mode IFDs and the valid area for a camera IFD, the name and
// the parameter for a mode IFD.
struct WriteJob {
    TiffIfd* target;
    const TiffIfd* source;
    const CameraProcessingRecord* record;
    bool modeIfd;
};

bool writeRows(const WriteJob& job)
{
    TiffIfd* target = job.target;
    const CameraProcessingRecord* record = job.record;
    if (!target || !record || !target->stream() || !target->stream()->writable())
        return false;
    TiffStream* stream = target->stream();

    // Owns the text that name points into for a mode IFD, so it has to live until the row loop has
    // written the name.
    TiffText sourceName;
    const char* name = nullptr;
    int32_t parameter = record->colorModeParameter;
    if (job.modeIfd) {
        sourceName = job.source ? job.source->readString(kTagModeName, ValuePlace::Offset) : nullptr;
        name = sourceName ? sourceName.get() : "";
        parameter = job.source ? job.source->number(kTagModeParameter) : -1;
    } else {
        name = colorModeName(record->colorMode);
    }
    const int64_t nameBytes = int64_t(std::strlen(name)) + 1;
    int32_t modeIfds = 0;
    // Only the number of modes comes from the source; their offsets are worked out anew for the
    // target.
    if (!job.modeIfd && job.source && job.source->find(kTagModeIfds))
        modeIfds = job.source->count(kTagModeIfds);
    if (modeIfds < 0 || modeIfds > kVzkMaxModeIfds)
        return false;

    // Positions in the stream, and the file offsets stored in the entries.
    const int64_t ifdAt = target->offset();
    const int64_t room = job.modeIfd ? kVzkModeIfdRoom : kVzkCameraIfdRoom;
    // The data follow the name's closing zero without padding, so the length of the name moves
    // every array. With the name ABC, four bytes, 0x7800 of a camera IFD starts at ifdAt + room +
    // 4 + 80.
    const int64_t dataAt = ifdAt + room + nameBytes;
    const int64_t fileDelta = stream->base();
    const int64_t dataBytes = job.modeIfd ? kModeDataBytes : kCameraKlvTableAt + 2 * int64_t{record->klvBlockCount()};
    // Distance to the farthest mode IFD, needed to make sure that its file offset still fits into
    // 32 bits.
    const int64_t lastModeIfd = modeIfds == 1 ? kVzkSingleModeIfdAt
                                              : kVzkFirstModeIfdAt + kVzkModeIfdStep * int64_t{modeIfds - 1};
    // Everything is checked before anything is written.
    if (ifdAt < 0 || !stream->contains(ifdAt, room + nameBytes + dataBytes) ||
        fileDelta + ifdAt + lastModeIfd > INT32_MAX || fileDelta + dataAt + dataBytes > INT32_MAX)
        return false;

    const bool bigEndian = stream->bigEndian();
    // Entries hold file offsets while the stream is written by position: with a base of 1000, data
    // at position 200 are entered as 1200.
    auto fileOffset = [&](int64_t position) { return int32_t(fileDelta + position); };
    auto writeArray = [&](const Row& row, int64_t at, int32_t count, auto&& element) {
        // A rational is two 32-bit words, so it is written in steps of four bytes with twice as
        // many words as its count, and element receives the index of the word.
        const int32_t width = TiffEntry::typeSize(row.type) == 8 ? 4 : TiffEntry::typeSize(row.type);
        const int32_t words = row.type == kRational ? 2 * count : count;
        target->addEntry(row.tag, row.type, count, fileOffset(at));
        for (int32_t k = 0; k < words; ++k)
            stream->writeValue(at + int64_t{width} * k, width, element(k));
    };

    for (const Row& row : rows()) {
        const int16_t place = job.modeIfd ? row.modeAt : row.cameraAt;
        if (place == kNotInMode)
            continue;
        // For an inline row this position has no meaning, so such a row must not reach writeArray.
        const int64_t at = dataAt + place;
        switch (row.kind) {
        case Kind::Name: {
            const int64_t nameAt = ifdAt + room;
            target->addEntry(row.tag, kAscii, int32_t(nameBytes), fileOffset(nameAt));
            for (int64_t i = 0; i < nameBytes; ++i)
                stream->writeByte(nameAt + i, uint8_t(name[i]));
            break;
        }
        case Kind::Parameter:
            target->addNumber(row.tag, row.type, int32_t(uint16_t(parameter)));
            break;
        case Kind::Rational01:
            // The two words are their own indices, which gives numerator 0 and denominator 1.
            writeArray(row, at, 1, [](int32_t k) { return k; });
            break;
        case Kind::ModeOffsets:
            if (modeIfds <= 1) {
                // A single offset fits the value field and the array room stays unused; with no
                // mode, count and value are both 0. Only offsets are stored here: the mode IFDs
                // are written by calls of writeVzkModeData, whose targets must stand at these
                // places.
                target->addEntry(row.tag, kLong, modeIfds,
                                 modeIfds ? fileOffset(ifdAt + kVzkSingleModeIfdAt) : 0);
            } else {
                writeArray(row, at, modeIfds, [&](int32_t k) {
                    return fileOffset(ifdAt + kVzkFirstModeIfdAt + int64_t{kVzkModeIfdStep} * k);
                });
            }
            break;
        case Kind::ValidArea:
            // Without a source the four values are written as 0xFFFF, the low half of -1.
            writeArray(row, at, row.count,
                       [&](int32_t k) { return job.source ? job.source->readElement(kTagValidArea, k) : -1; });
            break;
        case Kind::Zeros:
            writeArray(row, at, row.count, [](int32_t) { return 0; });
            break;
        case Kind::KlvTable:
            writeArray(row, at, record->klvBlockCount(),
                       [&](int32_t k) { return fieldElement(record, Kind::Field16, row.field, k); });
            break;
        case Kind::KlvSize:
        case Kind::Field16:
        case Kind::Field32:
        case Kind::Switch: {
            // For the writer the KLV columns and rows are just two neighbouring 16-bit fields;
            // their own kind matters only in reading.
            const Kind kind = row.kind == Kind::KlvSize ? Kind::Field16 : row.kind;
            auto element = [&](int32_t k) { return fieldElement(record, kind, row.field, k); };
            if (row.count == 1)
                target->addNumber(row.tag, row.type, element(0));
            else if (row.count == 2 && place == kInline)
                target->addEntry(row.tag, row.type, 2, pairField(element(0), element(1), bigEndian));
            else
                writeArray(row, at, row.count, element);
            break;
        }
        }
    }
    return true;
}

} // namespace

// A null record skips the table, yet validArea is still filled; without a directory its four
// values are -1.
void readVzkCameraData(CameraProcessingRecord* record, const TiffIfd* cameraIfd, int32_t validArea[4])
{
    readRows(record, cameraIfd, false);
    if (validArea) {
        for (int32_t k = 0; k < 4; ++k)
            validArea[k] = cameraIfd ? cameraIfd->readElement(kTagValidArea, k) : -1;
    }
}

// Meant to follow readVzkCameraData on the same record. A tag that the mode IFD should carry but
// lacks replaces the camera's value with -1 instead of keeping it.
void readVzkModeData(CameraProcessingRecord* record, const TiffIfd* modeIfd)
{
    readRows(record, modeIfd, true);
}

// The target has to stand at its final offset before the call, because the stored places of the
// data and of the mode IFDs are counted from it.
bool writeVzkCameraData(TiffIfd* target, const TiffIfd* sourceCameraIfd, const CameraProcessingRecord* record)
{
    return writeRows({target, sourceCameraIfd, record, false});
}

bool writeVzkModeData(TiffIfd* target, const TiffIfd* sourceModeIfd, const CameraProcessingRecord* record)
{
    return writeRows({target, sourceModeIfd, record, true});
}

} // namespace vize_moriva
