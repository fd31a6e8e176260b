#pragma once
// Letter-case folding of ASCII texts from files (model and colour-mode
// names), independent of the thread's locale.

#include <cstddef>

namespace vize_moriva {

inline char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// The first n characters of a equal those of b ignoring case (both texts
// hold at least n characters up to their NUL, or differ before it).
inline bool equalsIgnoringCase(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
        if (a[i] == 0)
            return true;
    }
    return true;
}

// The whole texts are equal ignoring case.
inline bool equalsIgnoringCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        if (asciiLower(*a) != asciiLower(*b))
            return false;
        if (*a == 0)
            return true;
    }
}

} // namespace vize_moriva
