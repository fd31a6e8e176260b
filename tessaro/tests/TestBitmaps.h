#pragma once
// Bitmap files written by the converter's window tests.

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>

#include "imaging/XpPixmap.h"

using Bgra = XpPixelBGRA<uint8_t>;

// A 32-bit bitmap file with alpha, pixel (x, y) from the function.
inline void WriteBitmap(const std::string& path, int32_t w, int32_t h, const std::function<Bgra(int32_t, int32_t)>& pixel)
{
    std::string bytes = "BM";
    auto le = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            bytes += char(v >> (8 * i));
    };
    le(14 + 40 + uint32_t(w * h * 4), 4);
    le(0, 4);
    le(54, 4);
    le(40, 4);
    le(uint32_t(w), 4);
    le(uint32_t(h), 4);
    le(1, 2);
    le(32, 2);
    for (int i = 0; i < 6; ++i)
        le(0, 4);
    for (int32_t y = h - 1; y >= 0; --y)
        for (int32_t x = 0; x < w; ++x) {
            const Bgra p = pixel(x, y);
            bytes += {char(p.blue), char(p.green), char(p.red), char(p.alpha)};
        }
    std::ofstream(path, std::ios::binary) << bytes;
}

