#pragma once
// How the JPEG readers and writers drive the JPEG library (libjpeg 6b API).
//
// The library is C code: a library error must leave it without unwinding
// C++ frames through it. Every library call is therefore made inside a
// "step", a plain function run by xpJpegRun, whose error exit jumps back
// into xpJpegRun with longjmp. A step (and every callback the library makes)
// keeps no object with a destructor on its stack; what outlives a step lives
// in the caller's JpegDecoder or JpegEncoder, whose destructors release the
// library's structures.
//
// Streams: source and destination managers move data between the library
// and an XpAbstractFile in blocks of 65536 bytes. A source that runs dry
// offers an end-of-image marker, so files cut short near their end decode as
// far as they go (the rest grey) instead of failing. Data that ends before a
// quarter of the frame arrived in its first scan ends the decode instead
// (DataEndedEarly): a few bytes must not buy a large grey picture.
//
// The library never prints: its warnings and messages are dropped.

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include <jpeglib.h>

#include "base/XpResult.h"

class XpAbstractFile;

inline constexpr size_t XP_JPEG_BLOCK_BYTES = 65536;

// Largest data of one marker segment: its 16-bit length counts itself.
inline constexpr uint32_t XP_JPEG_MAX_MARKER_DATA = 65533;

// Progressive files with more scans than this are refused: each scan costs
// a pass over the whole image, and a few bytes describe a scan.
inline constexpr int XP_JPEG_MAX_SCANS = 500;

struct XpJpegErrorManager {
    jpeg_error_mgr library;
    std::jmp_buf jump;
};

struct XpJpegSource {
    jpeg_source_mgr library;
    XpAbstractFile* stream;
    JOCTET* buffer;
    // Bytes the source may still take from the stream.
    uint64_t left;
    // The data ended before a quarter of the frame had arrived.
    bool endedEarly;
};

struct XpJpegDestination {
    jpeg_destination_mgr library;
    XpAbstractFile* stream;
    JOCTET* buffer;
    // The first failed write's code; 0 while all went well.
    XpResult pending;
};

// Runs step(context); false when the library reported an error on the way.
// `error` must be the error manager of the structure the step works on.
bool xpJpegRun(XpJpegErrorManager& error, void (*step)(void* context), void* context);

// A decompressor reading from a stream, at most `limit` bytes of it. The
// buffer is allocated with the object; IsReady is false when that failed.
class JpegDecoder {
public:
    explicit JpegDecoder(XpAbstractFile& stream, uint64_t limit = UINT64_MAX);
    ~JpegDecoder();
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    bool IsReady() const { return m_buffer != nullptr; }
    // jpeg_create_decompress with the source manager attached.
    bool Create();
    // Runs a step on this decompressor (the context is the decoder itself).
    bool Run(void (*step)(JpegDecoder& decoder));
    // The bytes of data not yet decoded: what the library holds and what the
    // stream (within the limit) still has. False when that is unknown.
    bool DataLeft(uint64_t& bytes) const;
    // A step failed because the data ended long before the frame.
    bool DataEndedEarly() const { return m_source.endedEarly; }

    jpeg_decompress_struct info{};
    XpJpegErrorManager error{};
    // Opaque to the steps: whatever the caller's steps need.
    void* user = nullptr;

private:
    XpJpegSource m_source{};
    jpeg_progress_mgr m_progress{};
    std::unique_ptr<JOCTET[]> m_buffer;
};

// A compressor writing to a stream.
class JpegEncoder {
public:
    explicit JpegEncoder(XpAbstractFile& stream);
    ~JpegEncoder();
    JpegEncoder(const JpegEncoder&) = delete;
    JpegEncoder& operator=(const JpegEncoder&) = delete;

    bool IsReady() const { return m_buffer != nullptr; }
    // jpeg_create_compress with the destination manager attached.
    bool Create();
    bool Run(void (*step)(JpegEncoder& encoder));
    // The first failed write of the destination, 0 when none.
    XpResult PendingError() const { return m_destination.pending; }

    jpeg_compress_struct info{};
    XpJpegErrorManager error{};
    void* user = nullptr;

private:
    XpJpegDestination m_destination{};
    std::unique_ptr<JOCTET[]> m_buffer;
};

// Creates the compressor and sets what every JPEG of this system shares:
// width x height pixels of the input colour space, the library's defaults,
// the quality (baseline tables), no JFIF or Adobe marker, the accurate
// integer DCT, and 2 x 1 luminance sampling. To be called inside a step.
void xpJpegSetUpCompressor(JpegEncoder& encoder, int32_t width, int32_t height, J_COLOR_SPACE inputSpace,
                           int32_t quality);
