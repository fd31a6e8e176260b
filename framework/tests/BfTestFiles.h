#pragma once
// A temporary folder for a test's files, removed with everything in it.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/XpString.h"

// The names of the entries of a folder, sorted.
inline std::vector<std::string> bfFolderNames(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class BfTestFolder {
public:
    BfTestFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "bftest-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
        EXPECT_FALSE(m_path.empty());
    }
    ~BfTestFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    BfTestFolder(const BfTestFolder&) = delete;
    BfTestFolder& operator=(const BfTestFolder&) = delete;

    XpString path() const { return XpString::FromUtf8(m_path); }
    XpString file(const std::string& name) const { return XpString::FromUtf8(m_path + "/" + name); }

    // Writes a file and answers its path.
    XpString write(const std::string& name, const std::string& text) const
    {
        std::ofstream out(m_path + "/" + name, std::ios::binary);
        out << text;
        return file(name);
    }

    // The names of the entries in the folder, sorted.
    std::vector<std::string> names() const { return bfFolderNames(m_path); }

private:
    std::string m_path;
};

// A property-list document whose root dictionary holds the given entries.
inline std::string bfPlist(const std::string& entries)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<plist version=\"1.0\"><dict>" + entries +
           "</dict></plist>\n";
}

inline std::string bfEntry(const std::string& key, const std::string& text)
{
    return "<key>" + key + "</key><string>" + text + "</string>";
}

inline std::string bfGroup(const std::string& key, const std::string& entries)
{
    return "<key>" + key + "</key><dict>" + entries + "</dict>";
}
