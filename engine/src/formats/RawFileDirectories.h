#pragma once
// What the .QM2 and .VZK handlers read alike: the directories of the file
// and its scrambled private block.
//
// Both formats hang the same directories off IFD0: the raw SubIFD (0x014A),
// the EXIF IFD (0x8769) with the maker note (its 0x927C, an IFD without a
// header), the private IFD (0xC634) and, below it, the version IFD with the
// stored development settings (0x7240). The private IFD locates a block
// scrambled with a seeded key stream (KeyStream.h); the handlers copy it out
// of the caller's image, which they never change, and read it through a
// stream whose base is the block's file offset.
//
// Internal to the format handlers; one parse at a time.

#include <cstdint>
#include <memory>

#include "engine/formats/TiffHeader.h"
#include "engine/formats/TiffIfd.h"
#include "engine/formats/TiffStream.h"

namespace vize_moriva {

struct RawFileDirectories {
    TiffStream file;
    TiffHeader header;
    TiffIfd subIfd, exifIfd, makerNote, privateIfd, versionIfd;

    // The header and the five directories of `size` bytes of `image`; false
    // when any of them cannot be read.
    bool read(const uint8_t* image, int32_t size);
};

// A copy of the `length` bytes at `offset` of the image, unscrambled with
// `seed`: every four-byte group of the copy that starts before
// `scrambledEnd` (a position in the copy; a last group that the length
// cuts takes the start of its key word); null when the bytes do not lie
// wholly inside the image. The offset and length are checked in 64 bits
// before anything is allocated.
std::unique_ptr<uint8_t[]> copyUnscrambledBlock(const uint8_t* image, int32_t size, int64_t offset, int64_t length,
                                                int64_t scrambledEnd, uint32_t seed);

// Mode IFD i of the camera IFD's list 0x74C0, whose elements are file
// offsets, read through the block's stream into `modeIfd`; the colour mode
// its name (0x7770) gives, or 0 (unknown) when the directory or its name
// cannot be read.
int32_t readModeIfd(const TiffIfd& cameraIfd, int32_t i, TiffStream* block, TiffIfd* modeIfd);

} // namespace vize_moriva
