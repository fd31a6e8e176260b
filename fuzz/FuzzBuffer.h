// One buffer kept for a whole fuzz run, handed out at the size each input
// asks for, so that a large output does not cost fresh pages (and their
// clearing) on every input. Under AddressSanitizer a band of bytes on
// either side of the part handed out is poisoned (wider than the heap's own
// guard zones), so that reading or writing just outside it is reported as
// for an allocation of exactly that size; poisoning the whole rest would
// cost a pass over the shadow of a buffer that may have grown large. The
// part holds whatever the last input left there: the caller writes every
// byte it reads.

#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define XP_FUZZ_POISON(at, size) ASAN_POISON_MEMORY_REGION(at, size)
#define XP_FUZZ_UNPOISON(at, size) ASAN_UNPOISON_MEMORY_REGION(at, size)
#endif
#endif
#ifndef XP_FUZZ_POISON
#define XP_FUZZ_POISON(at, size) ((void)(at), (void)(size))
#define XP_FUZZ_UNPOISON(at, size) ((void)(at), (void)(size))
#endif

namespace vize_moriva {

class FuzzBuffer {
public:
    static constexpr size_t kGuardBytes = size_t(1) << 16;

    ~FuzzBuffer() { unpoisonGuards(); }

    // size bytes (at least 1), 16-byte aligned, as near the buffer's end as
    // the alignment allows.
    uint8_t* take(size_t size)
    {
        if (size == 0)
            size = 1;
        unpoisonGuards();
        if (size > m_capacity) {
            m_data.reset();
            m_data.reset(new uint8_t[size]);
            m_capacity = size;
        }
        const size_t at = (m_capacity - size) & ~size_t(15);
        const size_t before = std::min(at, kGuardBytes);
        m_guards[0] = {at - before, before};
        m_guards[1] = {at + size, std::min(m_capacity - at - size, kGuardBytes)};
        for (const Guard& guard : m_guards)
            XP_FUZZ_POISON(m_data.get() + guard.at, guard.size);
        return m_data.get() + at;
    }

private:
    struct Guard {
        size_t at = 0;
        size_t size = 0;
    };

    void unpoisonGuards()
    {
        for (Guard& guard : m_guards) {
            XP_FUZZ_UNPOISON(m_data.get() + guard.at, guard.size);
            guard = Guard{};
        }
    }

    std::unique_ptr<uint8_t[]> m_data;
    size_t m_capacity = 0;
    Guard m_guards[2];
};

} // namespace vize_moriva
