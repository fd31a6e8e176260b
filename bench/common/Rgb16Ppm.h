#pragma once
// Writes interleaved 16-bit RGB as a binary PPM (maxval 65535, samples
// most significant byte first), the file a RAW developer's 16-bit output
// is compared by: the output step of the development report and benchmark.
// The samples are swapped a block of rows at a time, so no second copy of
// the image is made.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace xpbench {

// An empty text when written, else what went wrong.
inline std::string WriteRgb16Ppm(const std::string& path, const uint16_t* pixels, int32_t width, int32_t height)
{
    if (!pixels || width <= 0 || height <= 0)
        return "no image to write to " + path;
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> f(std::fopen(path.c_str(), "wb"));
    if (!f)
        return "cannot create " + path;
    if (std::fprintf(f.get(), "P6\n%d %d\n65535\n", width, height) < 0)
        return "cannot write " + path;
    const size_t rowSamples = size_t(width) * 3;
    const int32_t rowsPerBlock = int32_t(std::max<size_t>(1, (size_t(1) << 20) / (rowSamples * 2)));
    std::vector<uint8_t> block(size_t(rowsPerBlock) * rowSamples * 2);
    for (int32_t y = 0; y < height; y += rowsPerBlock) {
        const int32_t rows = std::min(rowsPerBlock, height - y);
        const size_t samples = size_t(rows) * rowSamples;
        const uint16_t* in = pixels + size_t(y) * rowSamples;
        for (size_t i = 0; i < samples; ++i) {
            block[2 * i] = uint8_t(in[i] >> 8);
            block[2 * i + 1] = uint8_t(in[i]);
        }
        if (std::fwrite(block.data(), 1, samples * 2, f.get()) != samples * 2)
            return "cannot write " + path;
    }
    if (std::fclose(f.release()) != 0)
        return "cannot write " + path;
    return {};
}

} // namespace xpbench
