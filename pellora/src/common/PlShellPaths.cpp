/*
 * Finds installed programs through the registry and compares two files byte for byte. The path
 * functions share one lookup, which yields either a complete path or an empty string, so an empty
 * result is how callers learn that nothing is registered. The converter alone has a fallback
 * search when its registry entry yields nothing.
 */
#include "pellora/common/PlShellPaths.h"

#include <cstring>
#include <vector>

#include "base/XpFile.h"
#include "base/XpFileOperation.h"
#include "base/XpProgramStart.h"
#include "base/XpRegistry.h"
#include "platform/XpUserFolders.h"

namespace pellora {

namespace {

XpString programUnder(const XpString& key, int32_t root)
{
    // Open gives null when the key can't be opened, and that counts as not installed. Both values
    // are read before Close, as the registry object must not be used after it.
    XpRegistry* registry = XpRegistry::Open(key, root, XP_REGISTRY_READ);
    if (!registry)
        return XpString();
    const XpString location = registry->GetString(u"InstalledLocation", XpString());
    const XpString name = registry->GetString(u"ExeName", XpString());
    XpRegistry::Close(registry);
    // Half an entry is useless: a folder without a name, or a name without a folder, gives no
    // path.
    if (location.IsEmpty() || name.IsEmpty())
        return XpString();
    return XpFileOperation::JoinPath(location, name);
}

// Block size of the comparison.
constexpr uint64_t kBlock = 64 * 1024;

} // namespace

XpString plInstalledProgramPath(const XpString& key)
{
    const XpString own = programUnder(key, XP_REGISTRY_CURRENT_USER);
    // The current user's entry wins. The machine-wide one is consulted when the user's is absent
    // or incomplete.
    return own.IsEmpty() ? programUnder(key, XP_REGISTRY_LOCAL_MACHINE) : own;
}

XpString plGetConverterProgramPath(const XpString& programFolder)
{
    const XpString installed = plInstalledProgramPath(kPlConverterKey);
    return installed.IsEmpty() ? xpFindSuiteProgram(u"tessaro", programFolder) : installed;
}

XpString plGetTethraProgramPath()
{
    return plInstalledProgramPath(kPlTethraKey);
}

XpString plGetProgramFilePath()
{
    return XpString::FromUtf8(xpProgramFilePath());
}

// Errs towards true: a file that can't be opened, sized or fully read counts as different, so
// false means that the contents were compared and match. Two empty files skip the loop and are
// equal.
bool plFilesDiffer(const XpString& first, const XpString& second)
{
    XpFile a(first);
    XpFile b(second);
    if (a.Open(1, 0) != XP_OK || b.Open(1, 0) != XP_OK)
        return true;
    const int64_t size = a.GetSize();
    if (size < 0 || size != b.GetSize())
        return true;
    std::vector<uint8_t> blockA(kBlock);
    std::vector<uint8_t> blockB(kBlock);
    uint64_t left = uint64_t(size);
    while (left > 0) {
        // The last block may be short: 150000 bytes are compared as 65536, 65536 and 18928.
        const uint64_t want = left < kBlock ? left : kBlock;
        uint64_t readA = 0;
        uint64_t readB = 0;
        if (a.Read(blockA.data(), want, &readA) != XP_OK || b.Read(blockB.data(), want, &readB) != XP_OK ||
            readA != want || readB != want)
            return true;
        if (std::memcmp(blockA.data(), blockB.data(), want) != 0)
            return true;
        left -= want;
    }
    return false;
}

} // namespace pellora
