/*
 * Moves camera settings between the tags of a QM2 file's directories and the even-numbered fields
 * of a parameter block, and tone curves between tags and the AsicGam table. Two row tables say
 * which tag element belongs to which field, and the same tables drive reading and writing. The
 * camera directory is read first and the mode directory second, because some fields occur in both
 * and the later reading wins. Writing changes only entries that already exist and never adds a
 * tag.
 */
#include "engine/formats/Qm2CameraTags.h"

#include <iterator>

#include "AsicGamLayout.h"
#include "engine/core/EngineResult.h"
#include "engine/formats/TiffIfd.h"
#include "engine/formats/TiffStream.h"
#include "records/FloatToInt.h"

namespace vize_moriva {

namespace {

// How a reader takes the elements of a row.
enum class Form : uint8_t {
    S16,   // signed 16-bit
    S8,    // the low byte, sign-extended
    Bits,  // bit 0 of each element, packed into one field, element 0 the highest
};

// One row of the layout: `fields` fields from P[field] on, two positions
// apart, in the elements 0, 1 … of one tag, or in element 0 of `fields`
// consecutive tags; a Bits row is one field over `fields` elements.
struct Row {
    int16_t field;
    uint16_t tag;
    uint8_t fields;
    bool oneTag;
    Form form = Form::S16;
    bool read = true;  // false: written, never read back
};

constexpr bool kOneTag = true;
constexpr bool kTags = false;

// The camera IFD, in the order the encoder writes it.
constexpr Row kCameraRows[] = {
    {38, 0x7300, 4, kOneTag},  {46, 0x7301, 1, kTags},    {48, 0x7303, 4, kOneTag}, {56, 0x7305, 3, kOneTag},
    {62, 0x7308, 8, kOneTag},  {396, 0x7321, 1, kTags},   {502, 0x7322, 1, kTags},  {530, 0x7323, 1, kTags},
    {78, 0x7340, 2, kTags},    {82, 0x7360, 19, kTags},   {120, 0x7390, 8, kTags},  {136, 0x73B0, 7, kTags},
    {150, 0x73D0, 5, kTags},   {160, 0x73F0, 4, kTags},   {168, 0x7430, 3, kOneTag}, {174, 0x7431, 15, kTags},
    {204, 0x7461, 4, kTags},   {248, 0x7465, 2, kTags},
};

// A mode IFD, in the order both directions take it.
constexpr Row kModeRows[] = {
    {216, 0x7600, 12, kOneTag},
    {240, 0x7601, 4, kTags},
    {212, 0x7605, 2, kTags, Form::S16, false},
    {252, 0x7607, 2, kTags},
    {256, 0x7650, 7, kTags},
    {270, 0x7657, 3, kOneTag},
    {276, 0x7658, 9, kTags},
    {294, 0x7661, 4, kOneTag},
    {302, 0x7662, 4, kTags},
    {310, 0x7680, 14, kTags},
    {338, 0x768E, 8, kOneTag, Form::Bits},
    {340, 0x76C0, 3, kTags},
    {346, 0x76C3, 2, kTags, Form::S8},
    {350, 0x76C5, 4, kOneTag},
    {358, 0x76C6, 4, kOneTag},
    {366, 0x76C7, 4, kOneTag, Form::S8},
    {374, 0x76C8, 4, kOneTag, Form::S8},
    {382, 0x76C9, 4, kOneTag, Form::Bits},
    {384, 0x76CA, 1, kTags},
    {386, 0x76D0, 17, kTags},
    {420, 0x7700, 6, kTags},
    {432, 0x7706, 8, kOneTag},
    {448, 0x7707, 8, kOneTag},
    {464, 0x7708, 8, kOneTag},
    {480, 0x7709, 8, kOneTag},
    {496, 0x770A, 2, kTags},
    {500, 0x7720, 13, kTags},
    {526, 0x7740, 12, kTags},
    {550, 0x774D, 9, kTags},
};

constexpr int32_t kTagCurves = 0x7630;  // 0x7630 to 0x7632: data sets 0 to 2
constexpr int32_t kTagTonePoints = 0x7633;
constexpr int32_t kTagMixCoefficients = 0x7307;
constexpr int32_t kTagMixWeights = 0x7609;  // 0x7609 to 0x760D
// The same tag fills P[62] to P[76]; its elements 4 to 7, the fields P[70] to P[76], decide the
// effect code.
constexpr int32_t kTagHueBlocks = 0x7308;
constexpr int32_t kTagEffectA = 0x7465;
constexpr int32_t kTagEffectB = 0x7466;

const TiffEntry* entryOf(const TiffIfd* ifd, int32_t tag)
{
    // A missing directory counts as a missing tag, so the readers need no check of their own.
    return ifd ? ifd->find(tag) : nullptr;
}

// An element kept to its low `width` (1 to 16) bits and, when isSigned,
// sign-extended from the top one of them.
int16_t signedBits(int32_t element, int32_t width, bool isSigned)
{
    // Outside this range the shift below would be negative or leave no mask.
    if (width < 1 || width > 16)
        return 0;
    const uint32_t mask = 0xFFFFu >> (16 - width);
    uint32_t v = uint32_t(element) & mask;
    // For a width of 8 the mask is 0xFF and the sign bit 0x80: element 0xFE has that bit set, is
    // filled up with ones and comes out as -2. Unsigned, it stays 254.
    const uint32_t signBit = (mask >> 1) + 1;
    if (isSigned && (v & signBit) != 0)
        v |= ~mask;
    return int16_t(uint16_t(v));
}

// Tag and element of field f (0-based) of a row.
int32_t tagOf(const Row& row, int32_t f)
{
    // Field 1 of the row {78, 0x7340, 2, kTags} is element 0 of tag 0x7341 and belongs to P[80];
    // field 1 of {48, 0x7303, 4, kOneTag} is element 1 of 0x7303 and belongs to P[50].
    return row.oneTag ? row.tag : row.tag + f;
}
int32_t elementOf(const Row& row, int32_t f)
{
    return row.oneTag ? f : 0;
}

void readRows(CameraParameterBlock& block, const TiffIfd* ifd, const Row* rows, size_t n)
{
    for (size_t r = 0; r < n; ++r) {
        const Row& row = rows[r];
        // The fields of such a row keep what the block held before, which for P[212] and P[214] is
        // the zero set by the camera reading.
        if (!row.read)
            continue;
        // A row in one tag looks its entry up once.
        const TiffEntry* rowEntry = row.oneTag ? entryOf(ifd, row.tag) : nullptr;
        if (row.form == Form::Bits) {
            int32_t packed = 0;
            // Four elements 1, 0, 1, 1 pack to 8 + 2 + 1 = 11. Only bit 0 of each element counts.
            for (int32_t k = 0; k < row.fields; ++k)
                packed |= (readShortElement(rowEntry, k) & 1) << (row.fields - 1 - k);
            block.P[row.field] = packed;
            continue;
        }
        const int32_t width = row.form == Form::S8 ? 8 : 16;
        for (int32_t f = 0; f < row.fields; ++f) {
            const TiffEntry* entry = row.oneTag ? rowEntry : entryOf(ifd, tagOf(row, f));
            // A missing tag reads as 0 and still overwrites the field, so no value of an earlier
            // file survives in a row that is read.
            block.P[row.field + 2 * f] = signedBits(readShortElement(entry, elementOf(row, f)), width, true);
        }
    }
}

bool writeRows(const CameraParameterBlock& block, TiffIfd* ifd, const Row* rows, size_t n)
{
    bool ok = true;
    auto put = [&](int32_t tag, int32_t value, int32_t index) {
        // The call stands before "&& ok" so that the remaining elements are still written after
        // one has failed.
        ok = setShortElement(tag, value, index, ifd) != kEngineWriteFailed && ok;
    };
    for (size_t r = 0; r < n; ++r) {
        const Row& row = rows[r];
        if (row.form == Form::Bits) {
            // The reverse of the packing in readRows: 11 in a row of four goes out as 1, 0, 1, 1.
            for (int32_t k = 0; k < row.fields; ++k)
                put(row.tag, block.P[row.field] >> (row.fields - 1 - k) & 1, k);
            continue;
        }
        // An S8 row is written like a 16-bit one: -2 goes out as 0xFFFE in a longer tag, and
        // reading back takes the low byte 0xFE, again -2.
        for (int32_t f = 0; f < row.fields; ++f)
            put(tagOf(row, f), block.P[row.field + 2 * f], elementOf(row, f));
    }
    return ok;
}

// A value of the camera's curves and tone points: one the tag does not
// hold reads as all ones.
uint16_t curveValue(const TiffEntry* entry, int32_t j)
{
    // This check comes first because readShortElement would give 0 for a missing value, which
    // could not be told from a stored 0.
    if (!entry || j >= entry->count)
        return 0xFFFF;
    return uint16_t(readShortElement(entry, j));
}


} // namespace

int32_t readShortElement(const TiffIfd* ifd, int32_t tag, int32_t k)
{
    return readShortElement(entryOf(ifd, tag), k);
}

int32_t readShortElement(const TiffEntry* entry, int32_t k)
{
    if (!entry || entry->count <= 0 || k < 0)
        return 0;
    // A single value answers for any index from 0 up, so k is not compared with the count here.
    if (entry->count == 1)
        return entry->number() & 0xFFFF;
    if (k >= entry->count)
        return 0;
    // Two 16-bit values fill the four-byte value field of a TIFF entry and lie in the entry
    // itself; from three on, the field holds the offset of the values.
    const ValuePlace place = entry->count == 2 ? ValuePlace::Inline : ValuePlace::Offset;
    return entry->readElement(k, place, 2) & 0xFFFF;
}

int16_t readSignedBits(const TiffIfd* ifd, int32_t tag, int32_t k, int32_t width, bool isSigned)
{
    return signedBits(readShortElement(ifd, tag, k), width, isSigned);
}

void fillAsicGamTable(AsicGam* table, const TiffIfd* modeIfd)
{
    if (!table)
        return;
    // The fixed values go in first, so that the curves and points from the tags have the last
    // word.
    fillFixedAsicGamValues(*table, AsicGamTop::Qm2);
    for (int32_t n = 0; n < 3; ++n) {
        uint16_t* set = table->dataSet(n);
        const TiffEntry* curve = entryOf(modeIfd, kTagCurves + n);
        for (int32_t j = 0; j < kAsicGamCurveLength; ++j)
            set[kAsicGamCurveFirst + j] = curveValue(curve, j);
    }
    uint16_t* tone = table->dataSet(3);
    const TiffEntry* tonePoints = entryOf(modeIfd, kTagTonePoints);
    for (int32_t j = 0; j < kAsicGamToneLength; ++j)
        tone[j] = curveValue(tonePoints, j);
}

void readCameraBlockFromCameraIfd(CameraParameterBlock* block, const TiffIfd* cameraIfd)
{
    if (!block)
        return;
    // No row of either table covers these four fields, so they get constants, the same ones as for
    // a QMT file.
    block->P[30] = 2;
    block->P[32] = block->P[34] = block->P[36] = 0;
    readRows(*block, cameraIfd, kCameraRows, std::size(kCameraRows));
    // The mode row for these two fields is only written, never read, so they are cleared here.
    block->P[212] = block->P[214] = 0;
}

void readCameraBlockFromModeIfd(CameraParameterBlock* block, const TiffIfd* modeIfd, bool isFileMode,
                                const TiffIfd* cameraIfd)
{
    if (!block)
        return;
    // Run this after the camera reading: the mode rows also cover P[396], P[502] and P[530], here
    // from the tags 0x76D5, 0x7721 and 0x7742, and replace the camera directory's values.
    readRows(*block, modeIfd, kModeRows, std::size(kModeRows));
    // Outside the file's own mode, the eight fields taken from tag 0x7308 are replaced by values
    // computed from the camera's coefficients and this mode's weights.
    if (!isFileMode) {
        for (int32_t k = 0; k < 8; ++k)
            block->P[62 + 2 * k] = mixedCoefficient(cameraIfd, k, modeIfd);
    }
}

int32_t mixedCoefficient(const TiffIfd* cameraIfd, int32_t k, const TiffIfd* modeIfd)
{
    // The coefficients are fixed-point numbers in which 16384 stands for 1.
    double c[4];
    for (int32_t i = 0; i < 4; ++i)
        c[i] = readSignedBits(cameraIfd, kTagMixCoefficients, i, 16, true) / 16384.0;
    double m[5];
    // One weight from each of five consecutive tags, 128 standing for 1. The weights are unsigned
    // bytes for k below 4 and signed from 4 on, so 0xC0 is 1.5 for k = 0 but -0.5 for k = 4.
    for (int32_t i = 0; i < 5; ++i)
        m[i] = readSignedBits(modeIfd, kTagMixWeights + i, k, 8, k >= 4) / 128.0;
    // m[0] is an offset without a coefficient. With c[0] = 1, m[0] = 0.5, m[1] = 0.25 and the rest
    // 0, the sum is 0.75 and the result 96.
    const double sum = m[4] * c[3] + m[3] * c[2] + m[2] * c[1] + m[1] * c[0] + m[0];
    return truncToInt32(128.0 * sum);
}

int32_t qm2EffectCode(const TiffIfd* cameraIfd, CameraParameterBlock* block)
{
    bool plain = true;
    for (int32_t k = 4; k < 8; ++k) {
        const TiffEntry* entry = entryOf(cameraIfd, kTagHueBlocks);
        // A missing tag is not plain: all four elements have to be present and zero.
        plain = plain && entry && entry->readElement(k) == 0;
    }
    if (plain) {
        // The zeros read into these fields are replaced by fixed values, so the call changes the
        // block as well as returning a code.
        if (block) {
            block->P[70] = 111;
            block->P[72] = 48;
            block->P[74] = 67;
            block->P[76] = 65;
        }
        const auto number = [cameraIfd](int32_t tag) { return cameraIfd ? cameraIfd->number(tag) : -1; };
        // The code is 4 only when both tags hold 0; one other value is enough for 3.
        return number(kTagEffectA) != 0 || number(kTagEffectB) != 0 ? 3 : 4;
    }
    // The block must have been filled from the camera directory before. P[194] takes precedence
    // over P[196], and without a block the code is 2.
    if (block && block->P[194] == 1)
        return 5;
    if (block && block->P[196] == 1)
        return 6;
    return 2;
}

int32_t setShortElement(int32_t tag, int32_t value, int32_t index, TiffIfd* ifd)
{
    TiffEntry* entry = ifd ? ifd->find(tag) : nullptr;
    if (!entry || entry->count <= 0 || index < 0)
        return -1;
    if (entry->count == 1) {
        // As in reading, a single value takes any index from 0 up.
        entry->setNumber(value);
        return kEngineOk;
    }
    if (entry->count == 2) {
        // The first slot is the first two bytes as stored: the high half
        // of the field's number in a big-endian file, the low half else.
        const bool bigEndian = entry->stream && entry->stream->bigEndian();
        const int shift = (index == 0) == bigEndian ? 16 : 0;
        // Only one half is replaced: in a big-endian file, writing 0x3333 to index 1 of 0x11112222
        // gives 0x11113333.
        const uint32_t field = uint32_t(entry->value) & ~(0xFFFFu << shift);
        entry->value = int32_t(field | uint32_t(value & 0xFFFF) << shift);
        return kEngineOk;
    }
    if (index >= entry->count)
        return -1;
    return entry->writeElement(value & 0xFFFF, index, ValuePlace::Offset, 2) ? kEngineOk : kEngineWriteFailed;
}

bool writeCameraBlockToCameraIfd(const CameraParameterBlock* block, TiffIfd* cameraIfd)
{
    // Without a block there is nothing to write, which counts as success.
    return !block || writeRows(*block, cameraIfd, kCameraRows, std::size(kCameraRows));
}

bool writeCameraBlockToModeIfd(TiffIfd* modeIfd, const CameraParameterBlock* block)
{
    return !block || writeRows(*block, modeIfd, kModeRows, std::size(kModeRows));
}

bool writeAsicGamToModeIfd(const AsicGam* table, TiffIfd* modeIfd)
{
    if (!table)
        return true;
    bool ok = true;
    for (int32_t n = 0; n < 3; ++n) {
        const uint16_t* set = table->dataSet(n);
        // Only the parts read from tags go back; the table's fixed values have no place in the
        // file.
        for (int32_t j = 0; j < kAsicGamCurveLength; ++j)
            ok = setShortElement(kTagCurves + n, set[kAsicGamCurveFirst + j], j, modeIfd) != kEngineWriteFailed && ok;
    }
    const uint16_t* tone = table->dataSet(3);
    for (int32_t j = 0; j < kAsicGamToneLength; ++j)
        ok = setShortElement(kTagTonePoints, tone[j], j, modeIfd) != kEngineWriteFailed && ok;
    return ok;
}

void readQm2FormParameterSet(CameraParameterSet* set, const TiffIfd* cameraIfd, const TiffIfd* modeIfd,
                             bool isFileMode, int32_t modelCode)
{
    if (!set || !cameraIfd || !modeIfd)
        return;
    // Model 2 takes its gains and mixA from the tag just before the one used for other models.
    // mixB comes from 0x7307 in either case, so for other models mixA and mixB are equal.
    const bool model2 = modelCode == 2;
    for (int32_t k = 0; k < 4; ++k)
        set->cfaGains[k] = cameraIfd->readElement(model2 ? 0x7302 : 0x7303, k);
    for (int32_t k = 0; k < 3; ++k)
        set->colorGains[k] = cameraIfd->readElement(model2 ? 0x7304 : 0x7305, k);
    for (int32_t k = 0; k < 4; ++k) {
        set->mixA[k] = cameraIfd->readElement(model2 ? 0x7306 : 0x7307, k);
        set->mixB[k] = cameraIfd->readElement(0x7307, k);
    }
    // These are the weights that mixedCoefficient uses, kept here as stored and without scaling.
    for (int32_t row = 0; row < 5; ++row)
        for (int32_t k = 0; k < 8; ++k)
            set->sectorCoefficients[row][k] = modeIfd->readElement(0x7609 + row, k);

    // The camera reading sets defaults and shared fields that the mode reading then replaces, so
    // the two must not change places. A null block or table is skipped by each reader itself.
    readCameraBlockFromCameraIfd(set->parameterBlock.get(), cameraIfd);
    readCameraBlockFromModeIfd(set->parameterBlock.get(), modeIfd, isFileMode, cameraIfd);
    fillAsicGamTable(set->asicGam.get(), modeIfd);
    readCameraBlockFromCameraIfd(set->baseParameterBlock.get(), cameraIfd);
    // The base block always gets the mixed coefficients, whereas the block above keeps the
    // camera's own ones when isFileMode is set.
    readCameraBlockFromModeIfd(set->baseParameterBlock.get(), modeIfd, false, cameraIfd);
    fillAsicGamTable(set->baseAsicGam.get(), modeIfd);
}

void readLatestToneData(CameraParameterSet* set, const TiffIfd* cameraIfd)
{
    if (!set || !cameraIfd)
        return;
    if (set->asicGam) {
        fillFixedAsicGamValues(*set->asicGam, AsicGamTop::Qm2);
        uint16_t* tone = set->asicGam->dataSet(3);
        const TiffEntry* points = cameraIfd->find(0x7320);
        // Without the tag, -1 becomes 0xFFFF in each tone point, as in curveValue.
        for (int32_t k = 0; k < kAsicGamToneLength; ++k)
            tone[k] = uint16_t(points ? points->readElement(k, ValuePlace::Offset, 2) : -1);
    }
    if (set->parameterBlock) {
        // These three fields are the ones the mode rows overwrite. Call this after the mode
        // directory has been read, or the camera's values are lost again.
        set->parameterBlock->P[396] = cameraIfd->number(0x7321);
        set->parameterBlock->P[502] = cameraIfd->number(0x7322);
        set->parameterBlock->P[530] = cameraIfd->number(0x7323);
    }
}

} // namespace vize_moriva
