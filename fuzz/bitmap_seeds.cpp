// Writes the seed corpus of bitmap_fuzz into the folder given as the
// argument: small bitmaps of 24 and 32 bits per pixel, with and without the
// file header, after a 40-byte header with or without colour masks and after
// a larger header, in sizes that leave incomplete blocks to the box
// reductions, with blit parameters in the header fields the decoder skips.

#include <cstdio>
#include <string>
#include <vector>

#include "base/XpThread.h"

namespace {

using Bytes = std::vector<uint8_t>;

bool write(const std::string& folder, const std::string& name, const Bytes& bytes)
{
    const std::string path = folder + "/" + name;
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && written;
}

void le16(Bytes& b, uint16_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void le32(Bytes& b, uint32_t v)
{
    b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}

struct Dib {
    int32_t width = 3;
    int32_t height = 2;
    uint16_t bitCount = 32;
    uint32_t headerSize = 40;
    uint32_t compression = 0;
    bool fileHeader = false;
    // Bytes 20 to 30 of the info header: reduction factor, destination
    // colour, blit position, size, source position and source size.
    Bytes parameters;
};

Bytes dib(const Dib& d)
{
    Bytes b;
    if (d.fileHeader) {
        b.insert(b.end(), {'B', 'M'});
        le32(b, 0);
        le32(b, 0);
        le32(b, 0);
    }
    le32(b, d.headerSize);
    le32(b, uint32_t(d.width));
    le32(b, uint32_t(d.height));
    le16(b, 1);
    le16(b, d.bitCount);
    le32(b, d.compression);
    Bytes rest(d.headerSize - 20, 0);
    for (size_t i = 0; i < d.parameters.size() && i < rest.size(); ++i)
        rest[i] = d.parameters[i];
    b.insert(b.end(), rest.begin(), rest.end());
    if (d.compression == 3 && d.headerSize == 40) {
        le32(b, 0x00FF0000);
        le32(b, 0x0000FF00);
        le32(b, 0x000000FF);
    }
    const uint32_t stride = (uint32_t(d.width) * d.bitCount + 31) / 32 * 4;
    for (int32_t r = 0; r < d.height; ++r)
        for (uint32_t i = 0; i < stride; ++i)
            b.push_back(uint8_t(r * 37 + i * 11 + (i % 4 == 3 ? 128 : 0)));
    return b;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    xpInitProcess();
    const std::string folder = argv[1];

    // factor, colour b/a, x, y, w, h, sx, sy, sw, sh (signed, scaled in the fuzzer)
    const Bytes inside{0, 40, 200, 8, 8, 12, 8, 0, 0, 6, 4};
    const Bytes edges{1, 0, 255, 0xF0, 0xF4, 60, 60, 0xFC, 4, 30, 20};
    const Bytes shrink{3, 10, 128, 0, 0, 8, 6, 0, 0, 40, 40};

    Dib plain;
    plain.parameters = inside;
    Dib file = plain;
    file.fileHeader = true;
    Dib rgb;
    rgb.bitCount = 24;
    rgb.width = 5;
    rgb.height = 3;
    rgb.fileHeader = true;
    rgb.parameters = inside;
    Dib masks;
    masks.compression = 3;
    masks.width = 9;
    masks.height = 7;
    masks.parameters = edges;
    Dib large;
    large.headerSize = 124;
    large.width = 17;
    large.height = 18;
    large.fileHeader = true;
    large.parameters = shrink;
    Dib column;
    column.width = 1;
    column.height = 33;
    column.parameters = edges;

    const std::vector<std::pair<std::string, Bytes>> seeds = {
        {"plain-32.dib", dib(plain)}, {"file-32.bmp", dib(file)}, {"file-24.bmp", dib(rgb)},
        {"masks-32.dib", dib(masks)}, {"v5-32.bmp", dib(large)},  {"column-32.dib", dib(column)},
    };
    for (const auto& [name, bytes] : seeds) {
        if (bytes.empty() || !write(folder, name, bytes)) {
            std::fprintf(stderr, "cannot write %s\n", name.c_str());
            return 1;
        }
    }
    return 0;
}
