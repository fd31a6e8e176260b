/*
 * Opens the first two directories of a TIFF stream, the second found through the first's next
 * offset. Both must be read successfully before either is kept, so a failed open() leaves the
 * header without directories.
 */
#include "engine/formats/TiffHeader.h"

#include "engine/formats/TiffStream.h"

namespace vize_moriva {

bool TiffHeader::open(TiffStream* stream)
{
    clear();
    m_stream = stream;
    if (!stream || stream->readValue(2, 2) != 42)
        return false;
    auto ifd0 = std::make_unique<TiffIfd>();
    auto ifd1 = std::make_unique<TiffIfd>();
    if (!ifd0->read(stream, stream->readValue(4, 4)) || !ifd1->read(stream, ifd0->nextOffset()))
        return false;
    m_ifd0 = std::move(ifd0);
    m_ifd1 = std::move(ifd1);
    return true;
}

void TiffHeader::clear()
{
    m_ifd0.reset();
    m_ifd1.reset();
}

} // namespace vize_moriva
