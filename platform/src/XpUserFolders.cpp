/*
 * Works out where a user's home, configuration, cache, runtime, temporary and media folders are,
 * and the path of the running program. Each lookup tries its sources in a fixed order and takes
 * the first usable one. A folder taken from the environment or the password database counts only
 * when absolute, and loses its trailing slashes. An empty string means that no folder was found.
 * Results are not cached, and the folders are neither created nor checked for existence.
 */
#include "platform/XpUserFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

bool IsAbsolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string WithoutTrailingSlashes(std::string path)
{
    // Stopping at one character keeps the root folder: "///" becomes "/", not an empty string.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// Unset, empty and relative values all give an empty string, so callers need a single test before
// falling back.
std::string AbsoluteEnv(const char* name)
{
    const char* value = std::getenv(name);
    return value && IsAbsolute(value) ? WithoutTrailingSlashes(value) : std::string();
}

// A file that can't be opened reads as empty text, in which the parser simply finds no entry.
std::string ReadSmallFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct DefaultName {
    std::string_view key;
    std::string_view name;
};

constexpr DefaultName kDefaultNames[] = {
    {"DESKTOP", "Desktop"}, {"DOCUMENTS", "Documents"}, {"DOWNLOAD", "Downloads"}, {"MUSIC", "Music"},
    {"PICTURES", "Pictures"}, {"PUBLICSHARE", "Public"}, {"TEMPLATES", "Templates"}, {"VIDEOS", "Videos"},
};

} // namespace

std::string xpUserHomeFolder()
{
    std::string home = AbsoluteEnv("HOME");
    if (!home.empty())
        return home;
    // The strings of the record live in this buffer, so pw_dir must be copied out before it goes
    // away.
    std::vector<char> buffer(16384);
    passwd record;
    passwd* found = nullptr;
    // A user without an entry still yields 0, but leaves found null, so both are tested.
    if (getpwuid_r(getuid(), &record, buffer.data(), buffer.size(), &found) == 0 && found &&
        IsAbsolute(found->pw_dir))
        return WithoutTrailingSlashes(found->pw_dir);
    return {};
}

namespace {

// A base directory: the variable when absolute, else the folder in home.
std::string BaseDirectory(const char* variable, const char* inHome)
{
    std::string folder = AbsoluteEnv(variable);
    if (!folder.empty())
        return folder;
    const std::string home = xpUserHomeFolder();
    // A home of "/" is dropped before joining, giving "/.config" rather than "//.config".
    return home.empty() ? std::string() : (home == "/" ? "" : home) + inHome;
}

} // namespace

std::string xpUserConfigFolder()
{
    return BaseDirectory("XDG_CONFIG_HOME", "/.config");
}

std::string xpUserCacheFolder()
{
    return BaseDirectory("XDG_CACHE_HOME", "/.cache");
}

// Answers only the first absolute entry of the colon-separated list: "etc::/opt/xdg/" skips "etc"
// and the empty entry and gives "/opt/xdg".
std::string xpSystemConfigFolder()
{
    if (const char* dirs = std::getenv("XDG_CONFIG_DIRS")) {
        std::string_view rest(dirs);
        while (!rest.empty()) {
            const std::size_t colon = rest.find(':');
            const std::string_view entry = rest.substr(0, colon);
            if (IsAbsolute(entry))
                return WithoutTrailingSlashes(std::string(entry));
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
    }
    return "/etc/xdg";
}

std::string xpUserRuntimeFolder() { return AbsoluteEnv("XDG_RUNTIME_DIR"); }

std::string xpTempFolder()
{
    std::string folder = AbsoluteEnv("TMPDIR");
    return folder.empty() ? std::string("/tmp") : folder;
}

// The first line with a usable value wins; malformed lines are skipped. With home "/home/u", the
// line XDG_MUSIC_DIR="$HOME/Music/" gives "/home/u/Music" for the key "MUSIC".
std::string xpParseUserDirsFile(std::string_view text, std::string_view key, std::string_view home)
{
    const std::string wanted = "XDG_" + std::string(key) + "_DIR";
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);

        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (!line.starts_with(wanted))
            continue;
        line.remove_prefix(wanted.size());
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (line.size() < 2 || line.front() != '=' || line[1] != '"')
            continue;
        line.remove_prefix(2);

        // The value is a quoted shell word: a backslash escapes the next
        // character; "$HOME" may only begin it.
        std::string value;
        bool closed = false;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) {
                value.push_back(line[++i]);
            } else if (line[i] == '"') {
                closed = true;
                break;
            } else {
                value.push_back(line[i]);
            }
        }
        if (!closed)
            continue;
        if (value.starts_with("$HOME")) {
            const std::string_view rest = std::string_view(value).substr(5);
            // Rejects longer variable names: "$HOMER/x" leaves "R/x", which doesn't start with a
            // slash.
            if (!rest.empty() && rest.front() != '/')
                continue;
            if (home.empty())
                return {};
            value = WithoutTrailingSlashes(std::string(home) + std::string(rest));
            return value;
        }
        if (IsAbsolute(value))
            return WithoutTrailingSlashes(value);
    }
    return {};
}

// The user's file comes before the environment variable, and the default names come last. Those
// need a home folder and a key from the table.
std::string xpUserDirectory(std::string_view key)
{
    const std::string home = xpUserHomeFolder();
    const std::string config = xpUserConfigFolder();
    if (!config.empty()) {
        std::string folder = xpParseUserDirsFile(ReadSmallFile(config + "/user-dirs.dirs"), key, home);
        if (!folder.empty())
            return folder;
    }
    const std::string variable = "XDG_" + std::string(key) + "_DIR";
    std::string folder = AbsoluteEnv(variable.c_str());
    if (!folder.empty())
        return folder;
    if (home.empty())
        return {};
    for (const DefaultName& entry : kDefaultNames) {
        if (entry.key == key)
            return (home == "/" ? "" : home) + "/" + std::string(entry.name);
    }
    return {};
}

std::string xpProgramFilePath()
{
    std::vector<char> buffer(1024);
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return {};
        // readlink cuts a long path silently and adds no terminator, so a completely filled buffer
        // may hold a truncated path. Only a shorter length is accepted; otherwise the buffer
        // doubles, up to 65536 bytes.
        if (static_cast<std::size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        if (buffer.size() >= 65536)
            return {};
        buffer.resize(buffer.size() * 2);
    }
}
