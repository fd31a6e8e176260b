/*
 * Finds the ICC profile of the display that shows a window and lists the folders where colour
 * profiles are kept. A request for a path goes to the installed query or, if there is none, to one
 * built on the X11 source. Such a query reads the profile's bytes, checks their signature and
 * stores them in the cache folder under a name made from their hash, so the same profile leads to
 * the same file. An empty string stands for "no profile" at each step.
 */
#include "platform/XpDesktopColor.h"

#include <unistd.h>

#include <QGuiApplication>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/XpUserFolders.h"

namespace {

// An ICC profile has a 128-byte header with the signature "acsp" at byte 36,
// followed by its tag count.
constexpr std::size_t kMinProfileBytes = 132;
// The four signature bytes end at 40, within the 132-byte minimum, so the size check in
// isIccProfile also covers reading them.
constexpr std::size_t kSignatureOffset = 36;

// Guards g_query and is held only while it is replaced or copied.
std::mutex g_queryLock;
XpDisplayProfileQuery g_query; // empty: the desktop's

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// Whether the programs' windows are X11 windows: a display is named, and a
// GUI application, when there is one, draws through X11 (not Wayland, not
// off-screen).
bool desktopIsX11()
{
    if (environment("DISPLAY").empty())
        return false;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QGuiApplication::platformName() == QStringLiteral("xcb");
    return true;
}

std::string desktopProfile(uint64_t window)
{
    if (!desktopIsX11())
        return std::string();
    // The source and query are made anew for each call; only the stored file outlives it.
    return xpMakeDisplayProfileQuery(xpCreateX11DisplayProfileSource(), xpDisplayProfileCacheFolder())(window);
}

bool isIccProfile(const std::vector<uint8_t>& bytes)
{
    return bytes.size() >= kMinProfileBytes &&
           std::string_view(reinterpret_cast<const char*>(bytes.data()) + kSignatureOffset, 4) == "acsp";
}

// 64-bit FNV-1a: names the cached file after its content.
std::string digestOf(const std::vector<uint8_t>& bytes)
{
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (const uint8_t byte : bytes) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    }
    // Sixteen hexadecimal digits, padded with zeros, and the terminator.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// Writes the profile as folder/name unless a file of that name and size is
// there already; false when it cannot be written.
bool storeProfile(const std::vector<uint8_t>& bytes, const std::filesystem::path& folder, const std::string& name)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path target = folder / name;
    // Equal name and size count as equal content, since the name comes from the hash; the size
    // check catches a file that was cut short.
    if (fs::is_regular_file(target, error) && fs::file_size(target, error) == bytes.size() && !error)
        return true;
    // An error here is not examined, because opening the temporary file then fails and is
    // reported.
    fs::create_directories(folder, error);
    static std::atomic<uint32_t> serial{0};
    // The process id and the counter keep processes and threads that store the same profile at
    // once from writing into one another's file.
    const fs::path temporary =
        folder / (name + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(serial.fetch_add(1)));
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffer, so a full disk shows up in the stream's state only after
        // this.
        out.close();
        if (!out) {
            fs::remove(temporary, error);
            return false;
        }
    }
    // Both names are in the same folder, so the rename replaces the target in one step and a
    // reader sees no half-written profile.
    fs::rename(temporary, target, error);
    if (error) {
        fs::remove(temporary, error);
        return false;
    }
    return true;
}

// Adds base + "/" + tail unless base is relative or the folder is listed.
void addFolder(std::vector<std::string>& folders, std::string_view base, std::string_view tail)
{
    if (base.empty() || base.front() != '/')
        return;
    // Without its trailing slashes "/usr/share/" gives the same text as "/usr/share", which the
    // duplicate test needs. A base of "/" becomes empty and yields "/" + tail.
    while (!base.empty() && base.back() == '/')
        base.remove_suffix(1);
    std::string folder = std::string(base) + "/" + std::string(tail);
    if (std::find(folders.begin(), folders.end(), folder) == folders.end())
        folders.push_back(std::move(folder));
}

} // namespace

XpDisplayProfileSource::~XpDisplayProfileSource() = default;

// An empty query brings the desktop's own back.
void xpSetDisplayProfileQuery(XpDisplayProfileQuery query)
{
    std::lock_guard guard(g_queryLock);
    g_query = std::move(query);
}

std::string xpDisplayProfilePath(uint64_t window)
{
    XpDisplayProfileQuery query;
    {
        std::lock_guard guard(g_queryLock);
        // The query is copied under the lock but runs after its release, so a slow one holds up
        // nobody and it may itself call xpSetDisplayProfileQuery without a deadlock.
        query = g_query;
    }
    return query ? query(window) : desktopProfile(window);
}

XpDisplayProfileQuery xpMakeDisplayProfileQuery(std::shared_ptr<XpDisplayProfileSource> source, std::string folder)
{
    // The closure owns the folder and shares the source, so it can outlive its maker. The tests
    // run from left to right: the bytes are examined only after a successful read.
    return [source = std::move(source), folder = std::move(folder)](uint64_t window) -> std::string {
        std::vector<uint8_t> bytes;
        if (!source || folder.empty() || !source->ReadProfile(window, bytes) || !isIccProfile(bytes))
            return std::string();
        const std::string name = "display-" + digestOf(bytes) + ".icc";
        if (!storeProfile(bytes, folder, name))
            return std::string();
        return (std::filesystem::path(folder) / name).string();
    };
}

std::string xpDisplayProfileCacheFolder()
{
    const std::string cache = xpUserCacheFolder();
    return cache.empty() ? std::string() : cache + "/vize/display-profiles";
}

std::vector<std::string> xpColorProfileFolders()
{
    std::vector<std::string> folders;
    const std::string home = xpUserHomeFolder();

    // A relative value counts as unset, and the folder under the home is taken instead.
    const std::string dataHome = environment("XDG_DATA_HOME");
    if (!dataHome.empty() && dataHome.front() == '/')
        addFolder(folders, dataHome, "icc");
    else
        addFolder(folders, home, ".local/share/icc");
    addFolder(folders, home, ".color/icc");

    std::string dataDirs = environment("XDG_DATA_DIRS");
    if (dataDirs.empty())
        dataDirs = "/usr/local/share:/usr/share";
    // A view into dataDirs, which must not change while the loop cuts entries off the front:
    // "/a:/b" gives "/a", then "/b", then an empty rest. Empty and relative entries are refused by
    // addFolder.
    std::string_view rest(dataDirs);
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        const std::string_view entry = rest.substr(0, colon);
        addFolder(folders, entry, "color/icc");
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }

    // The system's folders come last, so a caller that searches in order meets the user's profiles
    // first.
    addFolder(folders, "/var/lib/color", "icc");
    addFolder(folders, "/var/lib/colord", "icc");
    return folders;
}
