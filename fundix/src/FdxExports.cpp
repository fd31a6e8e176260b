#include "fundix/FdxExports.h"

#include <string_view>

#include <QWidget>

#include "base/XpBirthTime.h"
#include "base/XpFile.h"
#include "base/XpMachine.h"
#include "fundix/FdxEula.h"
#include "fundix/FdxSystem.h"
#include "platform/XpUtf.h"

namespace {

// What the release queries answer on this system: no release of the
// system the codes name.
constexpr int32_t kOtherRelease = 99;
constexpr int32_t kOtherEdition = 99;

XpString pathOf(const char* text)
{
    const std::u16string wide = xpUtf8ToUtf16(std::string_view(text));
    return XpString(wide.data(), static_cast<int32_t>(wide.size()));
}

} // namespace

FDX_EXPORT int32_t FDX_GetOSVerion(int32_t* osCode, int32_t* servicePack, int32_t* edition)
{
    if (osCode)
        *osCode = kOtherRelease;
    if (servicePack)
        *servicePack = 0;
    if (edition)
        *edition = kOtherEdition;
    return 0;
}

FDX_EXPORT int32_t FDX_IsWow64()
{
    return fdxIsWow64For(sizeof(void*) == 4, xpGetKernelMachine());
}

FDX_EXPORT int32_t FDX_CompareGMTTime(const char* path, int32_t year, int32_t month, int32_t day, int32_t hour,
                                      int32_t minute, int32_t second)
{
    if (!fdxIsCompareDateValid(year, month, day))
        return FDX_TIME_INVALID;
    if (!path)
        return FDX_TIME_NO_FOLDER;
    int64_t birth = 0;
    bool isFolder = false;
    if (xpGetBirthTime(pathOf(path), &birth, &isFolder) != XP_OK || !isFolder)
        return FDX_TIME_NO_FOLDER;
    return fdxCompareBirthTime(birth, year, month, day, hour, minute, second);
}

FDX_EXPORT int32_t FDX_SetEULA(void* dialog, int32_t controlId, const char* path)
{
    if (!path)
        return 0;
    XpFile file(pathOf(path));
    // A file that cannot be opened (missing, a folder) changes nothing.
    if (file.Open(XP_FILE_READ, 0) != XP_OK)
        return 0;
    return fdxSetEulaFromStream(static_cast<QWidget*>(dialog), controlId, file);
}
