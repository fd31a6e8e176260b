#pragma once
// KeyStream: the key stream that scrambles the private camera data of RAW
// files (and, in .QMT files, the raw samples).
//
// Scrambling is an exclusive-or with a word sequence that depends only on
// the seed, so the same call with the same seed scrambles and unscrambles.
// The stream's recurrences and constants are described in
// KeyStreamConstants.h; readers and writers of the same files must share
// them.
//
//   KeyStream().seed(seed).apply(block, block + length);
//
// A KeyStream is a plain value object (a ring of 128 words and a position),
// made on the stack by the handler that needs it and used by one thread.
// apply does one step and one 32-bit exclusive-or per four bytes and
// allocates nothing.

#include <cstdint>

#include "engine/formats/KeyStreamConstants.h"

namespace vize_moriva {

class KeyStream {
public:
    // Restarts the stream for `seed`.
    KeyStream& seed(uint32_t seed);

    // XORs every group of four bytes that starts before `end`, from `begin`
    // on, with the next stream word, most significant byte first. Groups are
    // always whole: a range of 4k bytes is covered by (b, b + 4k) and by
    // (b, b + 4k − 1) alike, so the caller's buffer must hold every group
    // that starts before `end`. Nothing happens when `end` is not after
    // `begin`.
    void apply(uint8_t* begin, const uint8_t* end);
    // The same for a buffer that ends at `limit`: the bytes of a last group
    // that reach past it are left out (the stream still advances by the
    // whole word), so nothing outside the buffer is touched.
    void apply(uint8_t* begin, const uint8_t* end, const uint8_t* limit);

    // The next stream word.
    uint32_t next();

    // A fresh seed for a file being written: four bytes of 1 to 255 (never
    // 0), drawn from a generator of the calling thread seeded anew from the
    // system's entropy on every call, so that two writes in the same second
    // and writes on several threads get seeds of their own.
    static uint32_t freshSeed();

private:
    uint32_t m_ring[kKeyStreamRingSize] = {};
    int32_t m_position = 0;
};

} // namespace vize_moriva
