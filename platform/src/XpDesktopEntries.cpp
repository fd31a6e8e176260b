/*
 * Finds the desktop entry that starts a given program and returns its icon or name. The
 * application folders are searched in order, and the entries of each in sorted order; from each
 * entry the command line and the wanted key are read, and the command's first word is compared
 * with the program as a file, not just as text. The first entry that matches ends the search.
 * Nothing is cached, so each call reads the folders again, and an empty string means that nothing
 * was found.
 */
#include "platform/XpDesktopEntries.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/XpUserFolders.h"

namespace {

namespace fs = std::filesystem;

// Entries larger than this are not desktop entries.
constexpr std::uintmax_t kMaxEntryBytes = 256 * 1024;

// Splits at colons and keeps absolute paths only: "/usr/bin::bin:/bin" gives "/usr/bin" and
// "/bin". A null list gives none.
std::vector<std::string> SplitPaths(const char* list)
{
    std::vector<std::string> out;
    std::string item;
    for (const char* p = list; p && *p; ++p) {
        if (*p == ':') {
            if (!item.empty() && item[0] == '/')
                out.push_back(item);
            item.clear();
        } else {
            item += *p;
        }
    }
    // The last item has no colon after it, so the loop has not stored it.
    if (!item.empty() && item[0] == '/')
        out.push_back(item);
    return out;
}

// The user's folder comes first, so an entry there is found before a system entry for the same
// program.
std::vector<std::string> ApplicationFolders()
{
    std::vector<std::string> folders;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && dataHome[0] == '/')
        folders.push_back(std::string(dataHome) + "/applications");
    else if (const std::string home = xpUserHomeFolder(); !home.empty())
        folders.push_back(home + "/.local/share/applications");
    std::vector<std::string> dirs = SplitPaths(std::getenv("XDG_DATA_DIRS"));
    if (dirs.empty())
        dirs = {"/usr/local/share", "/usr/share"};
    for (const std::string& d : dirs)
        folders.push_back(d + "/applications");
    return folders;
}

bool SameFile(const std::string& a, const std::string& b)
{
    // Compares the files themselves, so a symbolic link equals its target. A path that does not
    // exist sets the error and counts as different.
    std::error_code error;
    return fs::equivalent(fs::path(a), fs::path(b), error) && !error;
}

bool NamesProgram(const std::string& command, const std::string& program)
{
    if (command.empty())
        return false;
    // A command with a slash is a path and is not looked up in PATH.
    if (command.find('/') != std::string::npos)
        return command == program || SameFile(command, program);
    // Every folder of PATH is tried, not just the first that holds the command, so a program
    // hidden by another of the same name still matches.
    for (const std::string& folder : SplitPaths(std::getenv("PATH"))) {
        const std::string candidate = folder + "/" + command;
        if (SameFile(candidate, program))
            return true;
    }
    return false;
}

// The "Exec" value and the value of the key (unlocalised) of the
// "[Desktop Entry]" group.
void ReadEntry(const fs::path& file, const std::string& wanted, std::string& exec, std::string& value)
{
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file, error);
    // Leaves both results empty, and an empty command names no program, so the entry is passed
    // over.
    if (error || size > kMaxEntryBytes)
        return;
    std::ifstream in(file);
    std::string line;
    bool inMain = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] == '[') {
            // Any other group header ends the main group, which keeps the "Exec" lines of
            // additional actions out.
            inMain = line == "[Desktop Entry]";
            continue;
        }
        if (!inMain)
            continue;
        // Only the first equals sign separates, so "Exec=env A=b run" keeps "env A=b run" as its
        // value.
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = line.substr(0, eq);
        while (!key.empty() && key.back() == ' ')
            key.pop_back();
        size_t start = eq + 1;
        while (start < line.size() && line[start] == ' ')
            ++start;
        // The whole key is compared, so "Name[de]" is not taken for "Name". If a key is repeated,
        // the last line counts.
        if (key == "Exec")
            exec = line.substr(start);
        else if (key == wanted)
            value = line.substr(start);
    }
}

} // namespace

// Returns the first word of the command line without its quotes: "/opt/My App/run" in quotes,
// followed by %U, gives /opt/My App/run. An empty or blank line gives an empty word.
std::string xpDesktopExecProgram(std::string_view exec)
{
    size_t i = 0;
    while (i < exec.size() && (exec[i] == ' ' || exec[i] == '\t'))
        ++i;
    std::string word;
    if (i < exec.size() && exec[i] == '"') {
        for (++i; i < exec.size() && exec[i] != '"'; ++i) {
            // A backslash inside quotes is dropped and the character after it taken as it is, so
            // an escaped quote does not end the word.
            if (exec[i] == '\\' && i + 1 < exec.size())
                ++i;
            word += exec[i];
        }
        return word;
    }
    for (; i < exec.size() && exec[i] != ' ' && exec[i] != '\t'; ++i)
        word += exec[i];
    return word;
}

namespace {

// The value of the key in the first entry whose command names the program.
std::string ValueOfProgram(std::string_view programPath, const std::string& key)
{
    const std::string program(programPath);
    if (program.empty())
        return {};
    for (const std::string& folder : ApplicationFolders()) {
        std::error_code error;
        std::vector<fs::path> entries;
        // A missing folder sets the error at once and the loop does not run; the error form of
        // increment keeps a failure midway from throwing.
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            if (it->path().extension() == ".desktop")
                entries.push_back(it->path());
        // Directory order is unspecified; sorting makes the same entry win each time when several
        // start the program.
        std::sort(entries.begin(), entries.end());
        for (const fs::path& entry : entries) {
            std::string exec, value;
            ReadEntry(entry, key, exec, value);
            // Ends the search even when the entry lacks the key, so the result can be empty
            // although later entries would match.
            if (NamesProgram(xpDesktopExecProgram(exec), program))
                return value;
        }
    }
    return {};
}

} // namespace

// The icon is returned as the entry writes it, which may be a theme name or a path.
std::string xpDesktopIconOfProgram(std::string_view programPath)
{
    return ValueOfProgram(programPath, "Icon");
}

std::string xpDesktopNameOfProgram(std::string_view programPath)
{
    return ValueOfProgram(programPath, "Name");
}
