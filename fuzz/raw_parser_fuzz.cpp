// Reads arbitrary bytes the way the engine reads a RAW file: format
// detection and Parser::open under every format type, then a walk over
// every directory the three formats place (IFD0, IFD1, EXIF, interop,
// maker note, raw SubIFD, private IFD, settings IFD; the .QMT private
// areas and the camera and mode IFDs of the .QM2/.VZK private block, each
// unscrambled in a copy) with every value accessor of the engine's TIFF
// layer on every entry, and the in-place writes on a copy of the input.
// The format handlers join through Parser::open as they are built.
//
// Besides memory errors it stops on three broken promises: open answering
// otherwise than detection demands, an opened file whose raw plane is not
// width x height or whose offered colour modes have no record, and a
// directory written back unchanged that does not reproduce its bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "base/XpThread.h"
#include "engine/core/ParallelDeveloper.h"
#include "engine/core/EngineResult.h"
#include "engine/formats/ColorMode.h"
#include "engine/formats/KeyStream.h"
#include "engine/formats/Parser.h"
#include "engine/formats/RawFormat.h"
#include "engine/formats/TiffHeader.h"
#include "engine/formats/TiffStream.h"

using namespace vize_moriva;

namespace {

constexpr int32_t kMaxIfds = 64;
constexpr int32_t kQmtFirstArea = 36296;

// Reads each directory once, and not too many, so that links that loop or
// fan out cost little.
class Walk {
public:
    explicit Walk(TiffStream& stream) : m_stream(stream) { m_seen.reserve(size_t(kMaxIfds)); }

    const TiffIfd* ifd(int64_t offset)
    {
        if (offset < 0 || offset > INT32_MAX || m_ifds.size() >= size_t(kMaxIfds) ||
            std::find(m_seen.begin(), m_seen.end(), offset) != m_seen.end())
            return nullptr;
        m_seen.push_back(offset);
        auto ifd = std::make_unique<TiffIfd>();
        if (!ifd->read(&m_stream, int32_t(offset)))
            return nullptr;
        touch(*ifd);
        m_ifds.push_back(std::move(ifd));
        return m_ifds.back().get();
    }

    // Every accessor on every entry.
    static void touch(const TiffIfd& ifd)
    {
        volatile int64_t sink = 0;
        for (int32_t i = 0; i < ifd.entryCount(); ++i) {
            const TiffEntry& e = *ifd.entryAt(i);
            sink = sink + e.number();
            for (int32_t b = 0; b < 4; ++b)
                sink = sink + e.readInlineByte(b);
            sink = sink + e.readElement(0) + e.readElement(1) + e.readElement(e.count > 0 ? e.count - 1 : 0);
            sink = sink + e.readElement(0, ValuePlace::Offset) + e.readElement(1, ValuePlace::Inline, 2, 2);
            sink = sink + e.readElement(3, ValuePlace::Auto, 8);
            if (e.count <= 4096) {
                const TiffText text = e.readString();
                const TiffText at = e.readString(ValuePlace::Offset);
                sink = sink + (text ? text[0] : 0) + (at ? at[0] : 0);
            }
        }
        sink = sink + ifd.value(0x110) + ifd.count(0x8769) + ifd.readInlineByte(0xB000, 1);
    }

private:
    TiffStream& m_stream;
    // A few dozen offsets at most: a list costs less than a tree.
    std::vector<int64_t> m_seen;
    std::vector<std::unique_ptr<TiffIfd>> m_ifds;
};

// The camera IFD at the start of a .QM2/.VZK private block and the mode
// IFDs it lists, read from an unscrambled copy of the block.
void walkPrivateBlock(const uint8_t* data, int32_t size, char byteOrder, const TiffIfd& privateIfd)
{
    const int64_t offset = privateIfd.readElement(0x7200, 0);
    const int64_t second = privateIfd.count(0x7200) >= 2 ? privateIfd.readElement(0x7200, 1) : -1;
    int64_t length = privateIfd.value(0x7201);
    if (offset < 0 || length <= 0 || offset + length > size)
        return;
    if (offset + length + 4 <= size)
        length += 4;  // the .QM2 form stores the length less four
    std::vector<uint8_t> block(data + offset, data + offset + length);
    KeyStream().seed(uint32_t(privateIfd.value(0x7221))).apply(block.data(), block.data() + block.size(),
                                                                block.data() + block.size());
    TiffStream stream;
    stream.setMemory(block.data(), int32_t(block.size()), int32_t(offset), byteOrder);
    Walk walk(stream);
    for (int64_t cameraAt : {int64_t{0}, second - offset}) {
        const TiffIfd* camera = walk.ifd(cameraAt);
        if (!camera)
            continue;
        const int32_t modes = camera->count(0x74C0);
        for (int32_t i = 0; i < modes && i < 15; ++i)
            walk.ifd(int64_t{camera->readElement(0x74C0, i)} - offset);
    }
}

// The .QMT private areas: the first behind the maker note, scrambled with
// the seed its key table names; the second from the first IFD's link up to
// the raw samples, scrambled with that IFD's tag 0.
void walkQmtAreas(const uint8_t* data, int32_t size, const TiffIfd& ifd0, const TiffIfd& makerNote)
{
    const int64_t start = makerNote.nextOffset();
    const int64_t keyTable = start + kQmtFirstArea;
    if (start <= 0 || keyTable >= size)
        return;
    const int64_t seedAt = keyTable + 4 * int64_t{data[keyTable]};
    if (seedAt + 4 > size)
        return;
    const uint32_t seed = uint32_t(data[seedAt]) << 24 | uint32_t(data[seedAt + 1]) << 16 |
                          uint32_t(data[seedAt + 2]) << 8 | data[seedAt + 3];
    std::vector<uint8_t> copy(data, data + size);
    uint8_t* const end = copy.data() + copy.size();
    KeyStream().seed(seed).apply(copy.data() + start, copy.data() + keyTable, end);
    TiffStream stream;
    if (!stream.attachMemory(copy.data(), size))
        return;
    Walk walk(stream);
    const TiffIfd* first = walk.ifd(start);
    if (!first)
        return;
    const int64_t second = first->nextOffset();
    const int64_t width = ifd0.number(256);
    const int64_t height = ifd0.number(257);
    if (width <= 0 || height <= 0 || width * height > size / 2)
        return;
    const int64_t raw = size - 2 * width * height;
    if (second > 0 && second < raw) {
        KeyStream().seed(uint32_t(first->value(0))).apply(copy.data() + second, copy.data() + raw, end);
        if (const TiffIfd* latest = walk.ifd(second))
            walk.ifd(latest->nextOffset());
    }
}

void walkFile(const uint8_t* data, int32_t size)
{
    TiffStream stream;
    TiffHeader header;
    if (!stream.attachMemory(data, size) || !header.open(&stream))
        return;
    Walk::touch(*header.ifd0());
    Walk::touch(*header.ifd1());
    const TiffIfd& ifd0 = *header.ifd0();
    Walk walk(stream);
    walk.ifd(ifd0.value(0x14A));
    if (const TiffIfd* exif = walk.ifd(ifd0.value(0x8769))) {
        walk.ifd(exif->value(0xA005));
        if (const TiffIfd* makerNote = walk.ifd(exif->value(0x927C)))
            walkQmtAreas(data, size, ifd0, *makerNote);
    }
    if (const TiffIfd* privateIfd = walk.ifd(ifd0.value(0xC634))) {
        walk.ifd(privateIfd->value(0x7240));
        walkPrivateBlock(data, size, stream.byteOrder(), *privateIfd);
    }
}

// Writes into a copy: IFD0 written back unchanged must give its bytes
// again; then every entry's value edited in place, a text written and an
// entry added.
void writeCopy(const uint8_t* data, int32_t size)
{
    std::vector<uint8_t> copy(data, data + size);
    TiffStream stream;
    TiffHeader header;
    if (!stream.attachMemory(copy.data(), size) || !header.open(&stream))
        return;
    TiffIfd& ifd0 = *header.ifd0();
    if (ifd0.write() && std::memcmp(copy.data(), data, size_t(size)) != 0)
        __builtin_trap();
    for (int32_t i = 0; i < ifd0.entryCount(); ++i) {
        TiffEntry& e = *ifd0.entryAt(i);
        // A value one up, wrapping at the type's end (a LONG may hold the
        // largest value already).
        e.writeElement(int32_t(uint32_t(e.readElement(0)) + 1u), 0);
        e.writeElement(7, e.count > 0 ? e.count - 1 : 0, ValuePlace::Offset);
        e.writeInlineShort(3, 1);
        e.setNumber(e.number());
        if (e.type == kTiffAscii)
            e.writeString(i % 2 ? "ab" : "QRX-F258 v1.00");
    }
    ifd0.addEntry(0x0131, kTiffAscii, 1, 0);
    ifd0.write();
    header.ifd1()->write();
}

// What detection says of the input, asked once per input: only an
// expected .VZK file is detected differently (its software may name the
// refused model).
struct Detection {
    int32_t other = 0;
    int32_t vzk = 0;

    int32_t of(int32_t type) const { return type == kFormatVzk ? vzk : other; }
};

void checkOpen(const Detection& detection, int32_t type, int32_t result)
{
    if (result == kEngineOutOfMemory)
        return;
    const int32_t detected = detection.of(type);
    const bool opens = type >= kFormatQmt && type <= kFormatVzk && detected == type;
    const int32_t expected = detected == kDetectUnknownVersion ? kEngineUnknownVersion
                             : detected == kDetectRefusedModel ? kEngineRefusedModel
                             : !opens                          ? kEngineBadFormat
                                                               : result;
    if (result != expected)
        __builtin_trap();
}

// Reads what an opened file offers: the raw plane from its first to its last
// sample, and the record (with its parameter set) of every colour mode the
// file says it supports.
void readOpened(Parser& parser)
{
    volatile int64_t sink = parser.modelCode() + parser.outputSize() + parser.colorModeParameter();
    if (const PlaneBuffer* plane = parser.rawPlane()) {
        if (plane->width() != parser.width() || plane->height() != parser.height())
            __builtin_trap();
        if (plane->isValid())
            sink = sink + plane->row(0)[0] + plane->row(plane->height() - 1)[plane->width() - 1];
    }
    for (int32_t mode = 0; mode < kColorModeCount; ++mode) {
        if (!parser.supportsColorMode(mode))
            continue;
        // "AsShot" is developed with the camera's latest settings, which
        // name the picture's own colour mode.
        const CameraProcessingRecord* record = parser.findColorModeRecord(mode);
        const bool asShot = mode == kColorModeAsShot;
        if (!record || (asShot ? record != parser.handler()->latestModeRecord() : record->colorMode != mode))
            __builtin_trap();
        if (record->parameterSet)
            sink = sink + record->parameterSet->whiteBalanceGains[15][2];
    }
    if (const CameraProcessingRecord* latest = parser.handler()->latestModeRecord())
        sink = sink + latest->cfaPattern[3];
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    xpInitProcess();
    // One thread: a campaign runs one process per processor, and the
    // decoding's bands are the same on one thread as on many.
    ParallelDeveloper::setProcessorLimit(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t length)
{
    if (length > size_t(INT32_MAX))
        return 0;
    const auto size = int32_t(length);
    const Detection detection{detectRawFormat(data, size, 0), detectRawFormat(data, size, kFormatVzk)};
    for (int32_t type = 0; type <= 4; ++type) {
        Parser parser;
        const int32_t result = parser.open(data, size, type, type % 2 + 1);
        checkOpen(detection, type, result);
        if (result == kEngineOk)
            readOpened(parser);
    }
    walkFile(data, size);
    writeCopy(data, size);
    return 0;
}
