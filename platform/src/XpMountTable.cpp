/*
 * Lists the mount points the process sees, decoding the escapes in their paths, and tells how long
 * a file name a folder takes.
 */
#include "platform/XpMountTable.h"

#include <unistd.h>

#include <climits>

#include <fstream>
#include <sstream>

std::string xpDecodeMountField(const std::string& field)
{
    std::string decoded;
    decoded.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        const auto isOctal = [&](std::size_t k) { return k < field.size() && field[k] >= '0' && field[k] <= '7'; };
        if (field[i] == '\\' && isOctal(i + 1) && isOctal(i + 2) && isOctal(i + 3)) {
            // The kernel writes a space in a path as "\040": 0 * 64 + 4 * 8 + 0 = 32, so
            // "My\040Disk" becomes "My Disk".
            const int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            decoded.push_back(static_cast<char>(value & 0xFF));
            i += 3;
        } else {
            decoded.push_back(field[i]);
        }
    }
    return decoded;
}

std::vector<std::string> xpMountPoints()
{
    std::vector<std::string> points;
    // If the table cannot be opened, the loop does not run and the list is empty.
    std::ifstream table("/proc/self/mountinfo");
    std::string line;
    while (std::getline(table, line)) {
        // mount id, parent id, major:minor, root, mount point, ...
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        if (fields >> id >> parent >> device >> root >> point)
            points.push_back(xpDecodeMountField(point));
    }
    return points;
}

size_t xpLongestFileName(const std::string& folder)
{
    const long longest = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    // pathconf gives -1 both on failure and for no limit; NAME_MAX serves for both.
    return longest > 0 ? size_t(longest) : size_t(NAME_MAX);
}
