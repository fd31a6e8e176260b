#include "engine/formats/KeyStream.h"

#include <cstddef>
#include <random>

namespace vize_moriva {

KeyStream& KeyStream::seed(uint32_t seed)
{
    uint32_t x = seed;
    for (int32_t i = 0; i < 4; ++i) {
        x = x * kKeyStreamSeedMultiplier + kKeyStreamSeedIncrement;
        m_ring[i] = x;
    }
    m_ring[3] ^= (m_ring[kKeyStreamMixTapA] ^ m_ring[kKeyStreamMixTapB]) & 0x80000000u;
    for (int32_t k = 4; k + 2 < kKeyStreamRingSize; k += 3) {
        for (int32_t i = k; i < k + 3; ++i)
            m_ring[i] = (m_ring[i - kKeyStreamFillLagLeft] << 1) ^ (m_ring[i - kKeyStreamFillLagRight] >> 1) ^
                        m_ring[i - kKeyStreamFillLagXor];
    }
    m_position = kKeyStreamFirstPosition;
    return *this;
}

uint32_t KeyStream::next()
{
    static_assert((kKeyStreamRingSize & (kKeyStreamRingSize - 1)) == 0, "the ring is addressed by a mask");
    constexpr int32_t mask = kKeyStreamRingSize - 1;
    const uint32_t word =
        m_ring[(m_position - kKeyStreamFarTap) & mask] ^ m_ring[(m_position - kKeyStreamNearTap) & mask];
    m_ring[m_position & mask] = word;
    m_position = (m_position + 1) & mask;
    return word;
}

void KeyStream::apply(uint8_t* begin, const uint8_t* end)
{
    if (end <= begin)
        return;
    size_t groups = (size_t(end - begin) + 3) / 4;
    uint8_t* p = begin;
    auto group = [&] {
        const uint32_t word = next();
        p[0] ^= uint8_t(word >> 24);
        p[1] ^= uint8_t(word >> 16);
        p[2] ^= uint8_t(word >> 8);
        p[3] ^= uint8_t(word);
        p += 4;
    };
    // Four groups a turn: blocks run to hundreds of kilobytes.
    for (; groups >= 4; groups -= 4) {
        group();
        group();
        group();
        group();
    }
    for (; groups > 0; --groups)
        group();
}

void KeyStream::apply(uint8_t* begin, const uint8_t* end, const uint8_t* limit)
{
    if (limit < end)
        end = limit;
    if (end <= begin)
        return;
    const size_t whole = size_t(end - begin) / 4 * 4;
    apply(begin, begin + whole);
    const size_t tail = size_t(end - begin) - whole;
    if (tail == 0)
        return;
    // A last group that starts before the end: only its bytes inside the
    // buffer change.
    const size_t inBuffer = size_t(limit - (begin + whole)) < 4 ? size_t(limit - (begin + whole)) : 4;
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
