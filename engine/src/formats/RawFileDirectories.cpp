/*
 * Walks the directories that hang off IFD0 and gives access to the scrambled private block. The
 * struct's read comes first; the block is then copied out, and mode directories are read through a
 * stream over that copy.
 */
#include "RawFileDirectories.h"

#include <cstring>

#include "engine/formats/ColorMode.h"
#include "engine/formats/KeyStream.h"

namespace vize_moriva {

namespace {

constexpr int32_t kTagSubIfd = 0x014A;
constexpr int32_t kTagExifIfd = 0x8769;
constexpr int32_t kTagPrivateIfd = 0xC634;
constexpr int32_t kTagMakerNote = 0x927C;
constexpr int32_t kTagVersionIfd = 0x7240;
constexpr int32_t kTagModeIfds = 0x74C0;
constexpr int32_t kTagModeName = 0x7770;

} // namespace

bool RawFileDirectories::read(const uint8_t* image, int32_t size)
{
    if (!image || size <= 0 || !file.attachMemory(image, size) || !header.open(&file))
        return false;
    const TiffIfd& ifd0 = *header.ifd0();
    // The order matters: makerNote takes its offset from exifIfd and versionIfd from privateIfd,
    // so each parent is read first. The first failure ends the chain and leaves the later
    // directories unread.
    return subIfd.read(&file, ifd0.value(kTagSubIfd)) && exifIfd.read(&file, ifd0.value(kTagExifIfd)) &&
           makerNote.read(&file, exifIfd.value(kTagMakerNote)) &&
           privateIfd.read(&file, ifd0.value(kTagPrivateIfd)) &&
           versionIfd.read(&file, privateIfd.value(kTagVersionIfd));
}

std::unique_ptr<uint8_t[]> copyUnscrambledBlock(const uint8_t* image, int32_t size, int64_t offset, int64_t length,
                                                int64_t scrambledEnd, uint32_t seed)
{
    // Testing offset against size first keeps size - offset from going negative, and no sum of
    // offset and length is formed that could overflow.
    if (!image || offset < 0 || length < 0 || offset > int64_t{size} || length > int64_t{size} - offset)
        return nullptr;
    scrambledEnd = scrambledEnd < 0 ? 0 : scrambledEnd > length ? length : scrambledEnd;
    // The extra byte stays zero, so even a length of 0 gives a non-null block.
    auto block = std::make_unique<uint8_t[]>(size_t(length) + 1);
    uint8_t* bytes = block.get();
    std::memcpy(bytes, image + offset, size_t(length));
    KeyStream().seed(seed).apply(bytes, bytes + scrambledEnd, bytes + length);
    return block;
}

int32_t readModeIfd(const TiffIfd& cameraIfd, int32_t i, TiffStream* block, TiffIfd* modeIfd)
{
    if (!block || !modeIfd)
        return kColorModeUnknown;
    // List elements are file offsets, but the stream counts from its base: 2,244,544 with a base
    // of 2,164,416 gives 80,128.
    const int64_t position = int64_t{cameraIfd.readElement(kTagModeIfds, i)} - block->base();
    if (position < 0 || position > INT32_MAX || !modeIfd->read(block, int32_t(position)))
        return kColorModeUnknown;
    return colorModeFromName(modeIfd->readString(kTagModeName, ValuePlace::Offset).get());
}

} // namespace vize_moriva
