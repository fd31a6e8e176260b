#pragma once
// RawSampleDecoder: turns the raw image data of a .QM2 or .VZK file into
// the sensor samples of the handler's raw plane.
//
// The format handlers fill one of these with what their parse found and let
// it write the plane they allocated (width x height samples; any margin is
// left alone). Four codings exist (`compressionKind`):
//   0  16-bit samples, row by row, in the byte order `bigEndianSamples`
//      says (every .QM2 file; .VZK Compression 1);
//   1  12-bit samples packed in pairs: bytes b0 b1 b2 give
//      (b0 + 256 (b1 & 0x0F)) x 4 and ((b1 >> 4) + 16 b2) x 4;
//   2  32 samples of a row in 32 bytes: a 16-byte block of the even and one
//      of the odd positions (decodeBlock), each value mapped through the
//      block tone curve (expandSample);
//   3  a prefix-coded difference stream, column by column from the right
//      (decodeColumns), for the models 259 and 261 (3880 x 2600) and 260
//      (4600 x 3064).
// The plane receives sensor values as 16-bit patterns, not the engine's Q14
// scale: codings 1 and 3 are shifted left by 2, coding 2 lies in 0..16383.
// The codings that store pairs (1 and 2) put them at columns x and x + 1 of
// a row; in a row of odd width the second sample of the last pair falls
// outside the row and is dropped.
//
// The decoders read nothing outside the `rawDataSize` bytes at `rawData`
// and write nothing outside the plane's width x height samples. Data that
// holds more than the plane takes is read only as far as the plane goes;
// data that runs out before the plane is full is refused with 4, and so are
// a plane without samples and a column-coded plane whose size is not its
// model's. Codings 0 to 2 check the size before they write, so a refused
// plane is untouched; the column coding can only tell where its stream ends
// by decoding it, and leaves the plane partly written when it runs out.
//
//   RawSampleDecoder decoder{.rawData = image + stripOffset, .rawDataSize = stripBytes,
//                            .bigEndianSamples = true, .compressionKind = 1};
//   if (decoder.checkPlaneSize(width, height) != 0) … refuse the file (4)
//   int32_t result = decoder.decodeRawData(&plane);
//
// Given a `source`, the decoders do not look at `rawData`: each band of
// rows reads its own bytes from the source (the open file) as it goes, the
// 16-bit samples of the machine's byte order straight into the plane's
// rows, the packed and block codings a slice at a time through a small
// buffer of the band's own, so that no copy of the whole image data is
// made. The column coding, one stream, reads its data into one buffer (in
// parts on every processor) and decodes it from there. A source that
// cannot read answers 6 (the source keeps why).
//
// Results are engine codes (engine/core/EngineResult.h): 0, 4, or 6 from a
// source. Nothing is thrown; only the reading from a source allocates. A
// decoder is a plain value with no state of its own: several threads may
// decode with one at the same time.

#include <cstdint>
#include <memory>

#include "engine/core/PlaneBuffer.h"

namespace vize_moriva {

// The codings of `compressionKind`.
inline constexpr int32_t kRawCodingPlain16 = 0;
inline constexpr int32_t kRawCodingPacked12 = 1;
inline constexpr int32_t kRawCodingBlocks = 2;
inline constexpr int32_t kRawCodingColumns = 3;

// Bytes of a file that are not in memory, read where they are needed.
// `read` fills `into` with `bytes` bytes of the file from `offset` on and
// answers false when it cannot have them all; several threads read at
// once.
class RawSampleSource {
public:
    virtual ~RawSampleSource() = default;
    virtual bool read(int64_t offset, uint8_t* into, int64_t bytes) const = 0;
};

// Bytes [begin, end) of a file that the image handed to a parse leaves
// out (they read as zeros there), and the source they are read from when
// the samples are decoded.
struct RawDeferredBytes {
    const RawSampleSource* source = nullptr;
    int64_t begin = 0;
    int64_t end = 0;
    // Whether `bytes` bytes from `offset` on all lie in the range.
    bool holds(int64_t offset, int64_t bytes) const
    {
        return source && offset >= begin && bytes >= 0 && bytes <= end - offset;
    }
};

struct RawSampleDecoder {
    // The first byte of the image data, and how many bytes from there may
    // be read (a 64-bit count, so that a caller can pass what the file
    // holds without narrowing it).
    const uint8_t* rawData = nullptr;
    int64_t rawDataSize = 0;
    // Coding 0: the 16-bit samples are stored most significant byte first.
    bool bigEndianSamples = false;
    // The coding, 0 to 3; decodeRawData answers 4 for any other.
    int32_t compressionKind = kRawCodingPlain16;
    // Coding 2: the block tone curve (.VZK SubIFD tags 0x7010 and 0x7011).
    int32_t curveBreakpoints[4] = {};
    int32_t curveOffsets[4] = {};
    // Coding 3: the camera model, which fixes the image's geometry.
    int32_t modelCode = -1;
    // Codings 0 to 2, whose rows (and 32-byte units) stand alone: how many
    // threads decode bands of rows at once (0 every processor; a small
    // image takes fewer). The samples are the same for any count. The
    // column coding is one stream whose every code depends on the one
    // before, so it decodes on the caller's thread.
    int32_t threadCount = 0;
    // Where the image data is read from instead of `rawData` (null: from
    // `rawData`): its first byte lies at `sourceOffset` of the source, and
    // `rawDataSize` bytes may be read.
    const RawSampleSource* source = nullptr;
    int64_t sourceOffset = 0;

    // The image of a column-coded model: C columns, each stored as two runs
    // (even rows, odd rows) of n values whose last four are fillers, so
    // 2n − 8 rows.
    struct ColumnGeometry {
        int32_t columns = 0;
        int32_t runLength = 0;
        int32_t rows() const { return 2 * runLength - 8; }
    };
    // The geometry of a column-coded model (259, 260, 261); false for
    // another model.
    static bool columnGeometry(int32_t modelCode, ColumnGeometry* geometry);

    // Whether this data can fill a plane of width x height: 0, or 4 for a
    // coding outside 0 to 3, a width or height below 1, too few bytes for
    // codings 0 to 2, or a column coding of another model or size. A
    // handler asks before it allocates the plane, so that a size taken from
    // a damaged file costs no memory.
    int32_t checkPlaneSize(int32_t width, int32_t height) const;

    // Decodes into `plane` with the coding of `compressionKind`: 0, or 4
    // (checkPlaneSize refuses the plane's size, the plane is null or has no
    // samples, or the column stream runs out). A coding outside 0 to 3
    // leaves the plane untouched.
    int32_t decodeRawData(PlaneBuffer* plane) const;

    // The four decoders on their own, whatever `compressionKind` says; the
    // same checks and results.
    int32_t decodePlain16(PlaneBuffer* plane) const;
    int32_t decodePacked12(PlaneBuffer* plane) const;
    int32_t decodeBlocks(PlaneBuffer* plane) const;
    int32_t decodeColumns(PlaneBuffer* plane) const;

    // One 16-byte block of coding 2, given as four little-endian 32-bit
    // words (bit 0 is the lowest bit of the first byte): max in bits 0-10,
    // min in 11-21, the position of max in 22-25 and of min in 26-29, and
    // fourteen 7-bit deltas from bit 30 on. Position imin receives min,
    // imax max (imin is tested first), every other position in turn the
    // next delta: min + (delta << shift), at most 2047, the shift 0 to 4 by
    // max − min (< 128, < 256, < 512, < 1024, larger). A block that names
    // one position for both asks for a fifteenth delta, which it does not
    // hold: that position takes 0.
    static void decodeBlock(const uint32_t words[4], uint16_t out[16]);

    // Maps one block value (its low 11 bits) through the block tone curve,
    // in place: v = 8 x value, then piecewise by the breakpoints B0..B3 and
    // offsets O0..O3 (compared as unsigned numbers) v / 4, (v − O0) / 2,
    // v − O1, 2 (v − O2), 4 (v − O3), each 0 below its offset, at most
    // 16383.
    void expandSample(uint16_t* value) const;

private:
    // The `rawDataSize` bytes of the source, read into `bytes` in parts on
    // the threads: 0, 3 or 6.
    int32_t readWhole(std::unique_ptr<uint8_t[]>* bytes) const;
};

} // namespace vize_moriva
