// Writes the seed corpus of pipe_message_fuzz into the folder given as the
// argument: notices as the converter sends them and items as pellora offers
// them, with reserved, non-ASCII and broken escapes.

#include <string>

#include "FuzzSeeds.h"
#include "base/XpPipeMessage.h"

int main(int argc, char** argv)
{
    return xpfuzz::SeedMain(argc, argv, [](xpfuzz::SeedFolder& seeds) {
        const std::string notice =
            encodePipeMessage(PipeMessage{u"/photos/My Photo #1 100% & more?/\u00e9t\u00e9.VZK", 2, -1}).ToUtf8();
        seeds.Write("notice.txt", xpfuzz::Bytes(notice.begin(), notice.end()));
        const std::string item = "%2Fa%2Fb.qm2?Command=1&Version=7";
        seeds.Write("item.txt", xpfuzz::Bytes(item.begin(), item.end()));
        const std::string broken = "%2/x%ZZ.qm2?Version=&Command=99999999999&Version=-3%";
        seeds.Write("broken.txt", xpfuzz::Bytes(broken.begin(), broken.end()));
    });
}
