/*
 * Turns a seed into a repeatable stream of 32-bit words and exclusive-ors it into byte buffers, so
 * the same seed applied from the same position a second time restores the bytes. Seeding fills the
 * ring and sets the position; single words and whole buffers then draw from that one ring and
 * position. What a buffer is combined with therefore depends on how many words were drawn since
 * seeding.
 */
#include "engine/formats/KeyStream.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <random>

namespace vize_moriva {

KeyStream& KeyStream::seed(uint32_t seed)
{
    uint32_t x = seed;
    for (int32_t i = 0; i < 4; ++i) {
        x = x * kKeyStreamSeedMultiplier + kKeyStreamSeedIncrement;
        m_ring[i] = x;
    }
    // Only the top bit of word 3 can change here.
    m_ring[3] ^= (m_ring[kKeyStreamMixTapA] ^ m_ring[kKeyStreamMixTapB]) & 0x80000000u;
    // Each word is built from earlier ones, so the ring has to be filled upwards.
    for (int32_t k = 4; k + 2 < kKeyStreamRingSize; k += 3) {
        for (int32_t i = k; i < k + 3; ++i)
            m_ring[i] = (m_ring[i - kKeyStreamFillLagLeft] << 1) ^ (m_ring[i - kKeyStreamFillLagRight] >> 1) ^
                        m_ring[i - kKeyStreamFillLagXor];
    }
    m_position = kKeyStreamFirstPosition;
    return *this;
}

namespace {

constexpr uint32_t kRingMask = uint32_t(kKeyStreamRingSize) - 1;
static_assert((kKeyStreamRingSize & (kKeyStreamRingSize - 1)) == 0, "the ring is addressed by a mask");

// One step of the stream at `position`, which moves on by one.
[[gnu::always_inline]] inline uint32_t step(uint32_t* ring, uint32_t& position)
{
    // The subtraction may wrap below zero; the mask still finds the slot. Position 2 less 5 gives
    // the slot three before the ring's end.
    const uint32_t word = ring[(position - uint32_t(kKeyStreamFarTap)) & kRingMask] ^
                          ring[(position - uint32_t(kKeyStreamNearTap)) & kRingMask];
    ring[position & kRingMask] = word;
    position = (position + 1) & kRingMask;
    return word;
}

// The word's bytes as they lie in memory, most significant first.
[[gnu::always_inline]] inline uint32_t inMemoryOrder(uint32_t word)
{
    // The swap makes a four-byte exclusive-or agree with the byte-wise tail below, which takes the
    // top byte first.
    if constexpr (std::endian::native == std::endian::little)
        return __builtin_bswap32(word);
    else
        return word;
}

} // namespace

uint32_t KeyStream::next()
{
    auto position = uint32_t(m_position);
    const uint32_t word = step(m_ring, position);
    m_position = int32_t(position);
    return word;
}

void KeyStream::apply(uint8_t* begin, const uint8_t* end)
{
    if (end <= begin)
        return;
    // Rounded up to whole groups: 5 bytes make 2 groups, so 8 bytes change and the buffer must
    // have room for them.
    const size_t groups = (size_t(end - begin) + 3) / 4;
    // Blocks run to megabytes: the stream steps here on a local position,
    // and each group is one four-byte exclusive-or.
    uint32_t* const ring = m_ring;
    auto position = uint32_t(m_position);
    uint8_t* p = begin;
    auto group = [&]() __attribute__((always_inline)) {
        uint32_t bytes = 0;
        std::memcpy(&bytes, p, 4);
        bytes ^= inMemoryOrder(step(ring, position));
        std::memcpy(p, &bytes, 4);
        p += 4;
    };
    size_t g = 0;
    for (; g + 4 <= groups; g += 4) {
        group();
        group();
        group();
        group();
    }
    for (; g < groups; ++g)
        group();
    m_position = int32_t(position);
}

void KeyStream::apply(uint8_t* begin, const uint8_t* end, const uint8_t* limit)
{
    if (limit < end)
        end = limit;
    if (end <= begin)
        return;
    // Cut to a multiple of four, the range handed on is not rounded up past its end.
    const size_t whole = size_t(end - begin) / 4 * 4;
    apply(begin, begin + whole);
    const size_t tail = size_t(end - begin) - whole;
    if (tail == 0)
        return;
    // A last group that starts before the end: only its bytes inside the
    // buffer change.
    const size_t inBuffer = size_t(limit - (begin + whole)) < 4 ? size_t(limit - (begin + whole)) : 4;
    // Even a one-byte tail uses up a whole word, which keeps the position in step with the
    // unbounded version.
    const uint32_t word = next();
    for (size_t i = 0; i < inBuffer; ++i)
        begin[whole + i] ^= uint8_t(word >> (24 - 8 * i));
}

uint32_t KeyStream::freshSeed()
{
    std::random_device entropy;
    std::mt19937 generator(entropy());
    std::uniform_int_distribution<uint32_t> byte(1, 255);
    uint32_t seed = 0;
    for (int i = 0; i < 4; ++i)
        seed = seed << 8 | byte(generator);
    return seed;
}

} // namespace vize_moriva
