#pragma once
// XpRawPicture: what a save compares to tell a RAW file whose tags were
// rewritten from another file written over it
// (XpImageIoQMT_RAW::ReadPicture reads it).

#include <cstdint>

#include "base/XpString.h"

// What makes a RAW file the file it is, whatever the browser writes into
// its tags in place since (a rating, the orientation, with the date of the
// change): the capture date (DateTimeOriginal as stored, empty when it has
// none), the raw image's size, its one strip of samples by length and hash,
// and the hash of every other byte of the file (its tags, previews, private
// data and settings), those rewritable values counted as zeros. Two files
// of equal pictures took the same shot with the same sensor data and carry
// the same settings; a file rewritten in place by the suite's tag writers
// stays the same picture, and another file copied over it does not, even
// one of the same samples and size.
struct XpRawPicture {
    XpStringA captureDate;
    uint32_t width = 0;
    uint32_t height = 0;
    uint64_t sampleBytes = 0;
    uint64_t sampleHash = 0;
    uint64_t containerHash = 0;
    bool operator==(const XpRawPicture&) const = default;
};
