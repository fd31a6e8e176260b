#pragma once
// A TIFF image for tests of the engine's TIFF layer and its users: the
// header "II" or "MM", 42, 8, one IFD at 8 holding the given entries with
// their values behind it, then `room` zero bytes, attached to a writable
// stream.

#include <cstdint>
#include <vector>

#include "engine/formats/TiffStream.h"
#include "fixtures/TiffBuilder.h"

namespace vize_moriva::testing {

struct OneIfd {
    static constexpr int32_t kOffset = 8;

    OneIfd(bool bigEndian, const std::vector<xpfixtures::TiffEntry>& entries, uint32_t room = 16) : b(bigEndian)
    {
        b.Header();
        ifd = b.Ifd(entries);
        b.PadTo(b.Here() + room);
        bytes = b.Bytes();
        stream.attachMemory(bytes.data(), int32_t(bytes.size()));
    }
    OneIfd(const OneIfd&) = delete;
    OneIfd& operator=(const OneIfd&) = delete;

    xpfixtures::TiffBuilder b;
    uint32_t ifd = 0;
    std::vector<uint8_t> bytes;
    TiffStream stream;
};

} // namespace vize_moriva::testing
