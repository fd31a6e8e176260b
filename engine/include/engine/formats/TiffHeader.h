#pragma once
// TiffHeader: the header of a TIFF-structured RAW file and its first two
// directories.
//
// Opening checks the magic number 42 at position 2 and reads IFD0 at the
// offset stored at position 4 and IFD1 at IFD0's link. The maker's RAW
// files always carry both (IFD1 holds the thumbnail), so a file whose IFD0
// has no successor is not accepted: a link of 0 would read the byte-order
// mark as an entry count, which exceeds the limit of a directory.
//
// The header owns its two directories and keeps a plain pointer to the
// stream, which outlives it.

#include <memory>

#include "engine/formats/TiffIfd.h"

namespace vize_moriva {

class TiffStream;

class TiffHeader {
public:
    // Both directories, or false with neither kept.
    bool open(TiffStream* stream);
    // Drops both directories.
    void clear();

    TiffStream* stream() const { return m_stream; }
    TiffIfd* ifd0() const { return m_ifd0.get(); }
    TiffIfd* ifd1() const { return m_ifd1.get(); }

private:
    TiffStream* m_stream = nullptr;
    std::unique_ptr<TiffIfd> m_ifd0;
    std::unique_ptr<TiffIfd> m_ifd1;
};

} // namespace vize_moriva
