// FormatHandlerQM2::write: a .QM2 file in the fixed layout becomes a file
// of format 3 (see FormatHandlerQM2.h).
#include <array>
#include <cstring>
#include <memory>

#include "engine/core/CameraProcessingRecord.h"
#include "engine/core/EngineResult.h"
#include "engine/formats/FormatHandlerQM2.h"
#include "engine/formats/KeyStream.h"
#include "engine/formats/Qm2FixedLayout.h"
#include "engine/formats/TiffHeader.h"
#include "engine/formats/TiffIfd.h"
#include "engine/formats/TiffStream.h"
#include "engine/formats/VersionSettings.h"
#include "engine/formats/VzkCameraTags.h"

namespace vize_moriva {
namespace {

// Rebuilds a QM2 image in place, using the private block, mode records and tone curves that the
// handler already holds. The checks that need no writing come first; then the maker note is
// changed, the private area is cleared, and its directory, the relocated source block and the VZK
// camera data are written in that order. The VZK directories are derived from the relocated ones,
// so the relocation has to be complete before them, and the scrambling has to follow both. The
// SubIFD, IFD0, IFD1 and the version settings lie outside the scrambled range and are finished
// last.
constexpr int32_t kTagOrientation = 274;
constexpr int32_t kTagStripOffsets = 273;
constexpr int32_t kTagXResolution = 282;
constexpr int32_t kTagYResolution = 283;
constexpr int32_t kTagSubIfd = 0x014A;
constexpr int32_t kTagExifIfd = 0x8769;
constexpr int32_t kTagMakerNote = 0x927C;
constexpr int32_t kTagPrivateIfd = 0xC634;
constexpr int32_t kTagFormatBytes = 0xB000;
constexpr int32_t kTagCfaPattern = 0x828E;
constexpr int32_t kTagBlockCurveBreakpoints = 0x7010;
constexpr int32_t kTagBlockCurveOffsets = 0x7011;
constexpr int32_t kTagModeIfds = 0x74C0;
constexpr int32_t kTagValidArea = 0x74C3;

// The private data of a written file (file offsets).
constexpr int32_t kPrivateIfdRoom = 256;
constexpr int32_t kBlockOffset = kQm2PrivateDataOffset + kPrivateIfdRoom;  // 2,164,416
// Covers both forms of the camera data: 80,128 bytes for the VZK form plus 12,288 for the
// relocated block make 92,416, so one pass with one seed scrambles both.
constexpr int32_t kBlockLength = 92416;
constexpr int32_t kRelocatedBlockOffset = 2244544;
constexpr int32_t kZeroTableOffset = kRelocatedBlockOffset + FormatHandlerQM2::kPrivateBlockRoom;  // 2,256,832
constexpr int32_t kZeroTableShorts = 5120;
constexpr int32_t kVersionIfdOffset = kZeroTableOffset + 2 * kZeroTableShorts;  // 2,267,072
static_assert(kBlockOffset + kBlockLength == kZeroTableOffset);

// Has to match the number of tags added to the private IFD in writeInOrder, because the place of
// the first out-of-line value is computed from it.
constexpr int32_t kPrivateIfdEntries = 9;

// The tone curve of the 16-byte block coding, which the VZK reader expects
// in the SubIFD.
constexpr int32_t kBlockCurveBreakpoints[4] = {8000, 10400, 12900, 14100};
constexpr int32_t kBlockCurveOffsets[4] = {4000, 7200, 10050, 12075};

// The model whose valid area the VZK reader takes from 0x74C3.
constexpr int32_t kModel1ValidArea[4] = {64, 6, 3136, 2318};

// The value field holding these four bytes in file order, as an entry
// mirrors it, so that writing the entry back writes the bytes.
int32_t fieldOfBytes(const TiffStream& stream, const uint8_t b[4])
{
    // The bytes 3, 0, 0, 0 give 0x03000000 in a big-endian file and 3 in a little-endian one.
    const uint32_t v = stream.bigEndian() ? uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]
                                          : uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0];
    return int32_t(v);
}


// Accepts a null entry and reports it as a failure, so callers can pass the result of find or
// addEntry directly. Elements written before a failure stay written.
bool writeElements(TiffEntry* entry, const int32_t* values, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        if (!entry || !entry->writeElement(values[i], i))
            return false;
    return true;
}

} // namespace

// The result replaces the contents of image; the last argument is ignored.
int32_t FormatHandlerQM2::write(const UserAdjuster* settings, uint8_t* image, int32_t size, uint8_t*)
{
    return guardEngineCall([&] { return writeInOrder(settings, image, size); });
}

bool FormatHandlerQM2::writeVzkCameraIfd(TiffIfd* target, const TiffIfd* sourceCameraIfd,
                                         const CameraProcessingRecord* record)
{
    return writeVzkCameraData(target, sourceCameraIfd, record);
}

bool FormatHandlerQM2::writeVzkModeIfd(TiffIfd* target, const TiffIfd* sourceModeIfd,
                                       const CameraProcessingRecord* record)
{
    return writeVzkModeData(target, sourceModeIfd, record);
}

// Once the maker note is written, an error return leaves the image partly converted, so it is
// usable only after kEngineOk.
int32_t FormatHandlerQM2::writeInOrder(const UserAdjuster* settings, uint8_t* image, int32_t size)
{
    // Everything that can be checked without writing is checked first.
    if (!image || size < kQm2HeaderBytes || !fitsFixedLayout() || !m_latestModeRecord ||
        m_colorModeRecordCount < 1 || m_colorModeRecordCount > kMaxColorModeRecords)
        return kEngineBadFormat;
    // The stream spans the header area only, not the whole size: the samples start at
    // kQm2HeaderBytes and are not touched.
    TiffStream file;
    TiffHeader header;
    if (!file.attachMemory(image, kQm2HeaderBytes) || !header.open(&file))
        return kEngineBadFormat;
    TiffIfd& ifd0 = *header.ifd0();
    TiffIfd& ifd1 = *header.ifd1();
    TiffIfd exif, makerNote, subIfd, privateIfd, versionIfd;
    if (!exif.read(&file, ifd0.value(kTagExifIfd)) || !makerNote.read(&file, exif.value(kTagMakerNote)))
        return kEngineBadFormat;
    TiffEntry* format = makerNote.find(kTagFormatBytes);
    const int32_t subIfdOffset = ifd0.value(kTagSubIfd);
    const int32_t privateOffset = ifd0.value(kTagPrivateIfd);
    // The private data has fixed places: the layout must be the fixed one.
    if (!format || subIfdOffset != kQm2SubIfdOffset || privateOffset != kQm2PrivateDataOffset ||
        !subIfd.read(&file, subIfdOffset) || subIfd.entryCount() > kQm2MaxSubIfdEntries)
        return kEngineBadFormat;
    int32_t resolutions[2][2];
    for (int32_t k = 0; k < 2; ++k)
        for (int32_t j = 0; j < 2; ++j) {
            // Element 0 is the numerator and element 1 the denominator; -1 is taken as a failed
            // read.
            resolutions[k][j] = ifd0.readElement(k == 0 ? kTagXResolution : kTagYResolution, j);
            if (resolutions[k][j] == -1)
                return kEngineBadFormat;
        }
    TiffStream sourceBlock;
    TiffIfd sourceCamera;
    // A trial read of the block in memory, based at its old file offset, so that a block without
    // mode IFDs is refused while the image is still unchanged.
    if (!sourceBlock.setMemory(m_privateBlock.get(), m_privateBlockSize, m_privateBlockOffset, file.byteOrder()) ||
        !sourceCamera.read(&sourceBlock, 0) || !sourceCamera.find(kTagModeIfds))
        return kEngineBadFormat;

    // The maker note names format 3.
    const uint8_t format3[4] = {3, 0, 0, 0};
    format->value = fieldOfBytes(file, format3);
    if (!makerNote.write())
        return kEngineBadFormat;

    // The private data is built afresh.
    std::memset(image + privateOffset, 0, size_t(subIfdOffset - privateOffset));
    // The private area has just been zeroed, so this read finds an entry count of 0 and gives an
    // empty directory bound to its offset, ready for addEntry.
    if (!privateIfd.read(&file, privateOffset) || !versionIfd.read(&file, kVersionIfdOffset))
        return kEngineBadFormat;
    const uint32_t seed = KeyStream::freshSeed();
    m_scrambleSeed = int32_t(seed);
    // Entry count, nine entries and next-directory offset: 2 + 108 + 4 = 114 bytes. The two block
    // offsets need 8 bytes, too many for a value field, and follow directly behind.
    const int32_t privateIfdBytes = 2 + 12 * kPrivateIfdEntries + 4;
    TiffEntry* blockOffsets = privateIfd.addEntry(0x7200, kTiffLong, 2, privateOffset + privateIfdBytes);
    privateIfd.addEntry(0x7201, kTiffLong, 1, kBlockLength);
    const uint8_t shorts01[4] = {0, 0, uint8_t(file.bigEndian() ? 0 : 1), uint8_t(file.bigEndian() ? 1 : 0)};
    privateIfd.addEntry(0x7202, kTiffShort, 2, fieldOfBytes(file, shorts01));
    privateIfd.addNumber(0x7220, kTiffShort, 1);
    // The same seed has to drive the KeyStream pass below, or the block cannot be unscrambled from
    // the file.
    privateIfd.addEntry(0x7221, kTiffUndefined, 4, int32_t(seed));
    privateIfd.addEntry(0x7240, kTiffLong, 1, kVersionIfdOffset);
    privateIfd.addEntry(0x7241, kTiffLong, 1, 0);
    // The table's 10,240 bytes are never filled: they keep the zeros of the clearing and lie
    // behind the scrambled range.
    privateIfd.addEntry(0x7250, kTiffShort, kZeroTableShorts, kZeroTableOffset);
    privateIfd.addNumber(0x7251, kTiffShort, 1);
    // Element 0 leads to the VZK form, element 1 to the relocated block.
    const int32_t offsets[2] = {kBlockOffset, kRelocatedBlockOffset};
    if (privateIfd.entryCount() != kPrivateIfdEntries || !privateIfd.write() || !writeElements(blockOffsets, offsets, 2))
        return kEngineBadFormat;

    // The file's own block travels along, its offsets moved to its new
    // place; its directories are read and written only inside it.
    std::memcpy(image + kRelocatedBlockOffset, m_privateBlock.get(), size_t(m_privateBlockSize));
    TiffStream block;
    TiffIfd camera;
    if (!block.setMemory(image + kRelocatedBlockOffset, m_privateBlockSize, kRelocatedBlockOffset, file.byteOrder()) ||
        !camera.read(&block, 0))
        return kEngineBadFormat;
    // Offsets in the block count from the start of the file. Had the block been at 2,200,000,
    // delta would be 44,544 and a stored 2,200,100 would become 2,244,644.
    const int32_t delta = kRelocatedBlockOffset - m_privateBlockOffset;
    camera.moveOutOfLineValues(delta);
    TiffEntry* modeIfds = camera.find(kTagModeIfds);
    if (!modeIfds || modeIfds->count < m_colorModeRecordCount)
        return kEngineBadFormat;
    // A single 4-byte offset sits in the value field itself and is shifted there. With two or
    // more, the field points to a list: moveOutOfLineValues has dealt with that pointer, but the
    // listed offsets still need their own shift.
    if (int64_t{TiffEntry::typeSize(modeIfds->type)} * modeIfds->count <= 4) {
        modeIfds->value = int32_t(uint32_t(modeIfds->value) + uint32_t(delta));
    } else {
        for (int32_t i = 0; i < m_colorModeRecordCount; ++i) {
            const int32_t at = modeIfds->readElement(i);
            if (at == -1 || !modeIfds->writeElement(int32_t(uint32_t(at) + uint32_t(delta)), i))
                return kEngineBadFormat;
        }
    }
    if (m_modelCode == 1 && camera.find(kTagValidArea) &&
        !writeElements(camera.find(kTagValidArea), kModel1ValidArea, 4))
        return kEngineBadFormat;
    if (!camera.write())
        return kEngineBadFormat;
    // Kept until the VZK mode IFDs are written, each of which takes its source from here.
    std::array<std::unique_ptr<TiffIfd>, kMaxColorModeRecords> sourceModes;
    for (int32_t i = 0; i < m_colorModeRecordCount; ++i) {
        sourceModes[i] = std::make_unique<TiffIfd>();
        // Turns a file offset into one relative to the block: 2,244,800 becomes 256. A failed
        // read's -1 turns negative and is refused below.
        const int64_t at = int64_t{camera.readElement(kTagModeIfds, i)} - kRelocatedBlockOffset;
        if (at < 0 || at > INT32_MAX || !sourceModes[i]->read(&block, int32_t(at)))
            return kEngineBadFormat;
        sourceModes[i]->moveOutOfLineValues(delta);
        if (!sourceModes[i]->write())
            return kEngineBadFormat;
    }

    // The camera data in the VZK form, in front of the relocated block.
    TiffStream vzk;
    TiffIfd newCamera;
    // This stream ends where the relocated block begins, which keeps the two forms apart. The
    // source is the relocated camera IFD, whose offsets are already shifted.
    if (!vzk.setMemory(image + kBlockOffset, kRelocatedBlockOffset - kBlockOffset, kBlockOffset, file.byteOrder()) ||
        !newCamera.read(&vzk, 0) || !writeVzkCameraIfd(&newCamera, &camera, m_latestModeRecord.get()) ||
        newCamera.entryCount() != kVzkCameraIfdEntries || !newCamera.write())
        return kEngineBadFormat;
    for (int32_t i = 0; i < m_colorModeRecordCount; ++i) {
        TiffIfd newMode;
        // The place of each mode IFD comes from the list in the new camera IFD, so that one has to
        // be filled first.
        const int64_t at = int64_t{newCamera.readElement(kTagModeIfds, i)} - kBlockOffset;
        if (at < 0 || at > INT32_MAX || !newMode.read(&vzk, int32_t(at)) ||
            !writeVzkModeIfd(&newMode, sourceModes[i].get(), m_colorModeRecords[i].get()) || !newMode.write())
            return kEngineBadFormat;
    }
    // Has to follow the last read or write of either form, since their directories are unreadable
    // afterwards.
    KeyStream().seed(seed).apply(image + kBlockOffset, image + kBlockOffset + kBlockLength);

    // The SubIFD: the resolutions and the block tone curve go 24 bytes
    // behind its entry table, room for the two entries it may gain.
    const int32_t valuesAt = subIfdOffset + 12 * subIfd.entryCount() + 30;
    subIfd.addEntry(kTagStripOffsets, kTiffLong, 1, kQm2HeaderBytes);
    TiffEntry* xResolution = subIfd.addEntry(kTagXResolution, kTiffRational, 1, valuesAt);
    TiffEntry* yResolution = subIfd.addEntry(kTagYResolution, kTiffRational, 1, valuesAt + 8);
    uint8_t cfa[4];
    for (int32_t k = 0; k < 4; ++k)
        cfa[k] = uint8_t(m_latestModeRecord->cfaPattern[k]);
    subIfd.addEntry(kTagCfaPattern, kTiffByte, 4, fieldOfBytes(file, cfa));
    TiffEntry* breakpoints = subIfd.addEntry(kTagBlockCurveBreakpoints, kTiffShort, 4, valuesAt + 16);
    TiffEntry* curveOffsets = subIfd.addEntry(kTagBlockCurveOffsets, kTiffShort, 4, valuesAt + 24);
    // valuesAt was fixed from the entry count before the additions. With 20 entries the table ends
    // at 246 and the values start at 270 from the SubIFD; 22 entries end exactly at 270, while 23
    // would reach 282 and overwrite the values, so they are refused.
    if (subIfdOffset + 6 + 12 * int64_t{subIfd.entryCount()} > valuesAt ||
        !writeElements(xResolution, resolutions[0], 2) || !writeElements(yResolution, resolutions[1], 2) ||
        !writeElements(breakpoints, kBlockCurveBreakpoints, 4) || !writeElements(curveOffsets, kBlockCurveOffsets, 4))
        return kEngineBadFormat;

    const int32_t orientation = storedOrientation();
    for (TiffIfd* ifd : {&ifd0, &ifd1, &subIfd}) {
        // The orientation is only updated where a directory already has it; none gains an entry,
        // so the table sizes checked above still hold.
        if (ifd->find(kTagOrientation))
            ifd->setNumber(orientation, kTagOrientation);
        if (!ifd->write())
            return kEngineBadFormat;
    }

    // Fills the directory that tag 0x7240 points to, which was opened empty at the start of the
    // rebuild and stays unscrambled.
    if (!writeVersionSettings(&versionIfd, settings, toneCurves(), toneCurveFlag()) || !versionIfd.write())
        return kEngineWriteFailed;
    return kEngineOk;
}

} // namespace vize_moriva
