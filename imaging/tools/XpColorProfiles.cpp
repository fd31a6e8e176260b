// Writes the profiles of the colour spaces of exports (sRGB, Adobe RGB, the
// wide-gamut space) into a folder, under the names the programs look for
// beside themselves. The build runs it and puts the files beside both
// programs.
//
//   xp_color_profiles <folder>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/XpColorSpace.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: xp_color_profiles <folder>\n");
        return 2;
    }
    for (int32_t space = XP_COLOR_SPACE_SRGB; space <= XP_COLOR_SPACE_WIDE_GAMUT; ++space) {
        const std::vector<uint8_t>& profile = xpColorSpaceProfile(space);
        const std::string path = std::string(argv[1]) + "/" + xpColorSpaceProfileFileName(space).ToUtf8();
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(profile.data()), std::streamsize(profile.size()));
        if (profile.empty() || !out) {
            std::fprintf(stderr, "xp_color_profiles: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
