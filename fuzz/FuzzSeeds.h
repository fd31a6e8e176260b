#pragma once
// The frame of a seed program: it writes the seed corpus of its fuzz target
// into the folder given as its only argument.
//
//   int main(int argc, char** argv)
//   {
//       return xpfuzz::SeedMain(argc, argv, [](xpfuzz::SeedFolder& seeds) {
//           seeds.Write("plain.jpg", PlainJpeg());
//       });
//   }
//
// A seed that comes out empty (its builder failed) or cannot be written is
// reported on stderr, and the program ends with 1.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/XpThread.h"

namespace xpfuzz {

using Bytes = std::vector<uint8_t>;

// Writes `size` bytes as the file `name` in `folder`.
inline bool WriteSeed(const std::string& folder, const std::string& name, const void* data, size_t size)
{
    const std::string path = folder + "/" + name;
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    const bool written = std::fwrite(data, 1, size, out) == size;
    return std::fclose(out) == 0 && written;
}

class SeedFolder {
public:
    explicit SeedFolder(std::string folder) : m_folder(std::move(folder)) {}

    void Write(const std::string& name, const Bytes& bytes) { Put(name, bytes.data(), bytes.size()); }
    void WriteText(const std::string& name, std::string_view text) { Put(name, text.data(), text.size()); }
    void Write(const std::vector<std::pair<std::string, Bytes>>& seeds)
    {
        for (const auto& [name, bytes] : seeds)
            Write(name, bytes);
    }

    const std::string& Folder() const { return m_folder; }
    bool Ok() const { return m_ok; }

private:
    void Put(const std::string& name, const void* data, size_t size)
    {
        if (size == 0 || !WriteSeed(m_folder, name, data, size)) {
            std::fprintf(stderr, "cannot write %s/%s\n", m_folder.c_str(), name.c_str());
            m_ok = false;
        }
    }

    std::string m_folder;
    bool m_ok = true;
};

// Checks the arguments, sets the process up as the fuzz targets run and has
// `writeSeeds` fill the folder. Gives main's exit code.
inline int SeedMain(int argc, char** argv, const std::function<void(SeedFolder&)>& writeSeeds)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    xpInitProcess();
    SeedFolder seeds(argv[1]);
    writeSeeds(seeds);
    return seeds.Ok() ? 0 : 1;
}

} // namespace xpfuzz
