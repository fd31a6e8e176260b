#include "engine/formats/Qm2FixedLayout.h"

#include <cstring>
#include <vector>

#include "engine/core/EngineResult.h"
#include "engine/formats/TiffHeader.h"
#include "engine/formats/TiffIfd.h"
#include "engine/formats/TiffStream.h"

namespace vize_moriva {
namespace {

constexpr int32_t kTagStripOffsets = 273;
constexpr int32_t kTagStripByteCounts = 279;
constexpr int32_t kTagSubIfd = 0x014A;
constexpr int32_t kTagJpegOffset = 0x0201;
constexpr int32_t kTagJpegLength = 0x0202;
constexpr int32_t kTagExifIfd = 0x8769;
constexpr int32_t kTagMakerNote = 0x927C;
constexpr int32_t kTagInteroperabilityIfd = 0xA005;
constexpr int32_t kTagPrivateIfd = 0xC634;

// A part of the source: [offset, offset + length).
struct Span {
    int64_t offset = -1;
    int64_t length = -1;
    bool inside(int64_t size) const { return offset >= 0 && length >= 0 && length <= size - offset; }
};

Span jpegOf(const TiffIfd& ifd)
{
    if (!ifd.find(kTagJpegOffset) || !ifd.find(kTagJpegLength))
        return {};
    return {uint32_t(ifd.value(kTagJpegOffset)), uint32_t(ifd.value(kTagJpegLength))};
}

// The metadata of the rebuilt header area `head` with the shift taken out
// of the moved directories and the previews, SubIFD and private data
// pointed at their fixed places. false when a directory does not read or
// cannot be written back.
bool fixHeaderArea(TiffStream& head, int32_t shift)
{
    TiffIfd ifd0, ifd1, exif, makerNote;
    if (!ifd0.read(&head, head.readLong(4)))
        return false;
    if (shift != 0) {
        // IFD0's own values lie in front of the cut and stay.
        ifd0.setNextOffset(int32_t(uint32_t(ifd0.nextOffset()) - uint32_t(shift)));
        ifd0.setValue(int32_t(uint32_t(ifd0.value(kTagExifIfd)) - uint32_t(shift)), kTagExifIfd);
    }
    if (!ifd1.read(&head, ifd0.nextOffset()) || !exif.read(&head, ifd0.value(kTagExifIfd)))
        return false;
    if (shift != 0) {
        ifd1.moveOutOfLineValues(-shift);
        exif.moveOutOfLineValues(-shift);
        if (exif.find(kTagInteroperabilityIfd))
            exif.setValue(int32_t(uint32_t(exif.value(kTagInteroperabilityIfd)) - uint32_t(shift)),
                          kTagInteroperabilityIfd);
    }
    if (!makerNote.read(&head, exif.value(kTagMakerNote)))
        return false;
    if (shift != 0) {
        makerNote.moveOutOfLineValues(-shift);
        // The interoperability directory moved with the EXIF IFD; its
        // out-of-line values would otherwise point into other data.
        TiffIfd interoperability;
        if (exif.find(kTagInteroperabilityIfd) &&
            interoperability.read(&head, exif.value(kTagInteroperabilityIfd))) {
            interoperability.moveOutOfLineValues(-shift);
            if (!interoperability.write())
                return false;
        }
        if (!exif.write() || !makerNote.write())
            return false;
    }

    if (!ifd0.setValue(kQm2SubIfdOffset, kTagSubIfd) || !ifd0.setValue(kQm2PrivateDataOffset, kTagPrivateIfd))
        return false;
    // The length is the reserved room: the JPEG is followed by zeros.
    ifd0.addEntry(kTagJpegOffset, kTiffLong, 1, kQm2LargePreviewOffset);
    ifd0.addEntry(kTagJpegLength, kTiffLong, 1, kQm2LargePreviewRoom);
    ifd1.addEntry(kTagJpegOffset, kTiffLong, 1, kQm2SmallPreviewOffset);
    ifd1.addEntry(kTagJpegLength, kTiffLong, 1, kQm2SmallPreviewRoom);
    return ifd0.entryCount() > 0 && ifd0.write() && ifd1.write();
}

} // namespace

int32_t layOutQm2(const uint8_t* source, int32_t size, uint8_t* output, int32_t outputSize)
{
    // The metadata is read through a window of the header area's length
    // (the whole source when it is shorter: a small file's metadata lies
    // in it all the same).
    if (!source || !output || size <= 0 || outputSize < kQm2HeaderBytes)
        return kEngineWriteFailed;
    TiffStream file;
    TiffHeader header;
    if (!file.attachMemory(source, size < kQm2HeaderBytes ? size : kQm2HeaderBytes) || !header.open(&file))
        return kEngineWriteFailed;
    const TiffIfd& ifd0 = *header.ifd0();
    const TiffIfd& ifd1 = *header.ifd1();
    TiffIfd exif, makerNote, subIfd;
    const int64_t exifOffset = ifd0.value(kTagExifIfd);
    if (!exif.read(&file, int32_t(exifOffset)) || !makerNote.read(&file, exif.value(kTagMakerNote)) ||
        !subIfd.read(&file, ifd0.value(kTagSubIfd)) || !ifd0.find(kTagPrivateIfd))
        return kEngineWriteFailed;

    const Span large = jpegOf(ifd0);
    const Span small = jpegOf(ifd1);
    if (!large.inside(size) || !small.inside(size) || large.length > kQm2LargePreviewRoom ||
        small.length > kQm2SmallPreviewRoom)
        return kEngineWriteFailed;

    // The SubIFD and its values end where the strip begins.
    const int64_t subIfdOffset = subIfd.offset();
    const Span strip{subIfd.find(kTagStripOffsets) ? int64_t{uint32_t(subIfd.value(kTagStripOffsets))} : -1,
                     subIfd.find(kTagStripByteCounts) ? int64_t{uint32_t(subIfd.value(kTagStripByteCounts))} : -1};
    if (!strip.inside(size) || strip.offset < subIfdOffset || strip.offset - subIfdOffset > kQm2SubIfdRoom ||
        subIfd.entryCount() > kQm2MaxSubIfdEntries || strip.length > int64_t{outputSize} - kQm2HeaderBytes)
        return kEngineWriteFailed;

    // The metadata in front of the large preview, and, when the preview
    // lies between IFD0 and the EXIF IFD, the metadata from the EXIF IFD up
    // to the small preview moved up behind it.
    int64_t shift = 0;
    int64_t tail = 0;
    if (large.offset <= exifOffset) {
        shift = exifOffset - large.offset;
        tail = small.offset - exifOffset;
        const int64_t ifd0End = int64_t{ifd0.offset()} + 6 + 12 * int64_t{ifd0.entryCount()};
        if (tail < 0 || ifd0End > large.offset)
            return kEngineWriteFailed;
    }
    if (large.offset + tail > kQm2SmallPreviewOffset)
        return kEngineWriteFailed;

    std::vector<uint8_t> area(size_t(kQm2SmallPreviewOffset), 0);
    std::memcpy(area.data(), source, size_t(large.offset));
    std::memcpy(area.data() + large.offset, source + exifOffset, size_t(tail));
    TiffStream head;
    if (!head.attachMemory(area.data(), kQm2SmallPreviewOffset) || !fixHeaderArea(head, int32_t(shift)))
        return kEngineWriteFailed;

    std::memset(output, 0, size_t(kQm2HeaderBytes));
    std::memcpy(output, area.data(), area.size());
    std::memcpy(output + kQm2SmallPreviewOffset, source + small.offset, size_t(small.length));
    std::memcpy(output + kQm2LargePreviewOffset, source + large.offset, size_t(large.length));
    std::memcpy(output + kQm2SubIfdOffset, source + subIfdOffset, size_t(strip.offset - subIfdOffset));
    std::memcpy(output + kQm2HeaderBytes, source + strip.offset, size_t(strip.length));
    const int64_t end = kQm2HeaderBytes + strip.length;
    std::memset(output + end, 0, size_t(outputSize - end));
    return kEngineOk;
}

} // namespace vize_moriva
