#include "platform/XpDesktopColor.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <utility>

#include "platform/XpUserFolders.h"

namespace {

std::mutex g_queryLock;
XpDisplayProfileQuery g_query; // empty: no display profile

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// Adds base + "/" + tail unless base is relative or the folder is listed.
void addFolder(std::vector<std::string>& folders, std::string_view base, std::string_view tail)
{
    if (base.empty() || base.front() != '/')
        return;
    while (!base.empty() && base.back() == '/')
        base.remove_suffix(1);
    std::string folder = std::string(base) + "/" + std::string(tail);
    if (std::find(folders.begin(), folders.end(), folder) == folders.end())
        folders.push_back(std::move(folder));
}

} // namespace

void xpSetDisplayProfileQuery(XpDisplayProfileQuery query)
{
    std::lock_guard guard(g_queryLock);
    g_query = std::move(query);
}

std::string xpDisplayProfilePath()
{
    XpDisplayProfileQuery query;
    {
        std::lock_guard guard(g_queryLock);
        query = g_query;
    }
    return query ? query() : std::string();
}

std::vector<std::string> xpColorProfileFolders()
{
    std::vector<std::string> folders;
    const std::string home = xpUserHomeFolder();

    const std::string dataHome = environment("XDG_DATA_HOME");
    if (!dataHome.empty() && dataHome.front() == '/')
        addFolder(folders, dataHome, "icc");
    else
        addFolder(folders, home, ".local/share/icc");
    addFolder(folders, home, ".color/icc");

    std::string dataDirs = environment("XDG_DATA_DIRS");
    if (dataDirs.empty())
        dataDirs = "/usr/local/share:/usr/share";
    std::string_view rest(dataDirs);
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        const std::string_view entry = rest.substr(0, colon);
        addFolder(folders, entry, "color/icc");
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }

    addFolder(folders, "/var/lib/color", "icc");
    addFolder(folders, "/var/lib/colord", "icc");
    return folders;
}
