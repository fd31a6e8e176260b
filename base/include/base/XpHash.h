#pragma once
// FNV-1a, 64 bits: a quick hash of bytes that may be fed in pieces, for
// telling data apart (file names, data read again), never for security.
//
//   uint64_t hash = kXpFnvOffset;
//   hash = xpFnv1a64(first, firstSize, hash);
//   hash = xpFnv1a64(second, secondSize, hash);

#include <cstddef>
#include <cstdint>

inline constexpr uint64_t kXpFnvOffset = 0xcbf29ce484222325ull;
inline constexpr uint64_t kXpFnvPrime = 0x100000001b3ull;

// The hash of the bytes, going on from hash (kXpFnvOffset to start).
inline uint64_t xpFnv1a64(const void* data, size_t size, uint64_t hash = kXpFnvOffset)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * kXpFnvPrime;
    return hash;
}
