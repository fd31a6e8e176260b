#pragma once
// What the installer library's tests share: a temporary folder of files,
// the built library loaded as an installer loads it, and an application
// on the headless platform.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include "XpTestPaths.h"

// A folder of the test's own, removed with everything in it.
class FdxTestFolder {
public:
    FdxTestFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "fdxtest-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_root = pattern;
        EXPECT_FALSE(m_root.empty());
    }
    ~FdxTestFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    FdxTestFolder(const FdxTestFolder&) = delete;
    FdxTestFolder& operator=(const FdxTestFolder&) = delete;

    const std::string& root() const { return m_root; }
    std::string path(const std::string& name) const { return m_root + "/" + name; }
    // Writes the file, making its folders.
    void write(const std::string& name, const std::string& bytes) const
    {
        std::filesystem::create_directories(std::filesystem::path(path(name)).parent_path());
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    std::string read(const std::string& name) const
    {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(path(name)); }
    // The names in a folder of it (the folder itself for an empty name), sorted.
    std::vector<std::string> names(const std::string& folder = "") const
    {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? m_root : path(folder)))
            out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    std::string m_root;
};

// libfundix.so, loaded as an installer loads it.
class FdxLibrary {
public:
    FdxLibrary() : m_handle(dlopen(FDX_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL)) {}
    ~FdxLibrary()
    {
        if (m_handle)
            dlclose(m_handle);
    }
    FdxLibrary(const FdxLibrary&) = delete;
    FdxLibrary& operator=(const FdxLibrary&) = delete;

    bool isLoaded() const { return m_handle != nullptr; }
    // The export of that exact name; null when it is not visible.
    template <class F>
    F find(const char* name) const
    {
        return m_handle ? reinterpret_cast<F>(dlsym(m_handle, name)) : nullptr;
    }

private:
    void* m_handle;
};

// A QApplication on the headless platform, for one test.
inline std::unique_ptr<QApplication> fdxMakeApplication()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fundix_tests";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QApplication>(argc, argv);
}
