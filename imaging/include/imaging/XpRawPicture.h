#pragma once
// XpRawPicture: what a save compares to tell a RAW file whose tags were
// rewritten from another picture written over it
// (XpImageIoQMT_RAW::ReadPicture reads it).

#include <cstdint>

#include "base/XpString.h"

// What makes a RAW file the picture it is, whatever is written into its
// tags since (a rating, the orientation, dates): the capture date
// (DateTimeOriginal as stored, empty when it has none), the raw image's
// size and its one strip of samples, by length and hash. Two files of equal
// pictures took the same shot with the same sensor data; a file rewritten
// in place by the suite's tag writers stays the same picture.
struct XpRawPicture {
    XpStringA captureDate;
    uint32_t width = 0;
    uint32_t height = 0;
    uint64_t sampleBytes = 0;
    uint64_t sampleHash = 0;
    bool operator==(const XpRawPicture&) const = default;
};
