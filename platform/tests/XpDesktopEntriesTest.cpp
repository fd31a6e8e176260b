/*
 * Checks how a program is matched to its desktop entry and how icon and name are taken from that
 * entry. The fixture builds a user folder, a system folder and a bin folder under one temporary
 * directory, and the icon test points the XDG variables and PATH there, so the entries come from
 * files the test wrote. That test then removes entries one by one to see which answer comes next.
 */
#include "platform/XpDesktopEntries.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fixtures/ScopedEnv.h"

namespace xp_desktop_entries_test {

namespace {

using xpfixtures::ScopedEnv;

namespace fs = std::filesystem;

class XpDesktopEntriesTest : public ::testing::Test {
protected:
    XpDesktopEntriesTest()
    {
        std::string pattern = (fs::temp_directory_path() / "XpDesktopEntriesTest-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_dir = pattern;
        fs::create_directories(m_dir / "home/applications");
        fs::create_directories(m_dir / "system/applications");
        fs::create_directories(m_dir / "bin");
    }
    ~XpDesktopEntriesTest() override
    {
        // The overload with an error code does not throw on a failed removal, as a destructor must
        // not.
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the next line reads it.
    void Write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

    fs::path m_dir;
};

} // namespace

TEST_F(XpDesktopEntriesTest, ExecProgramIsTheFirstWordWithoutQuotes)
{
    EXPECT_EQ(xpDesktopExecProgram("editor %F"), "editor");
    EXPECT_EQ(xpDesktopExecProgram("  \"/opt/My Editor/run\" --new %u"), "/opt/My Editor/run");
    EXPECT_EQ(xpDesktopExecProgram(""), "");
}

TEST_F(XpDesktopEntriesTest, IconOfTheEntryThatNamesTheProgram)
{
    const fs::path program = m_dir / "bin/photoedit";
    Write(program, "#!/bin/sh\n");
    ::chmod(program.c_str(), 0755);
    const fs::path other = m_dir / "bin/other";
    Write(other, "");
    // By path in the user's folder, by name through $PATH in the system's;
    // an entry in another group or of another program does not count. (A
    // path is quoted, as an entry must quote one that may hold blanks: the
    // temporary folder's may.)
    Write(m_dir / "home/applications/a.desktop", "[Desktop Action x]\nExec=\"" + program.string() +
                                                     "\"\nIcon=wrong\n[Desktop Entry]\nExec=\"" + other.string() +
                                                     "\"\nIcon=other-icon\n");
    // Blanks around the equals signs and the %F after the quoted path must not disturb the match.
    Write(m_dir / "home/applications/b.desktop",
          "[Desktop Entry]\nName=Photo\nExec = \"" + program.string() + "\" %F\nIcon = /icons/photo.png\n");
    Write(m_dir / "system/applications/c.desktop", "[Desktop Entry]\nExec=photoedit\nIcon=by-name\n");

    ScopedEnv home("XDG_DATA_HOME", (m_dir / "home").string());
    ScopedEnv dirs("XDG_DATA_DIRS", (m_dir / "system").string());
    ScopedEnv path("PATH", (m_dir / "bin").string());
    EXPECT_EQ(xpDesktopIconOfProgram(program.string()), "/icons/photo.png");
    EXPECT_EQ(xpDesktopIconOfProgram(other.string()), "other-icon");
    // The same entry gives the program's name.
    EXPECT_EQ(xpDesktopNameOfProgram(program.string()), "Photo");
    // The entry of this program has an icon but no Name line, so the name is empty.
    EXPECT_EQ(xpDesktopNameOfProgram(other.string()), "");

    fs::remove(m_dir / "home/applications/b.desktop");
    EXPECT_EQ(xpDesktopIconOfProgram(program.string()), "by-name");
    fs::remove(m_dir / "system/applications/c.desktop");
    // The file a.desktop still names the program, but under Desktop Action, so its icon "wrong"
    // must not appear.
    EXPECT_EQ(xpDesktopIconOfProgram(program.string()), "");
    EXPECT_EQ(xpDesktopIconOfProgram(""), "");
}

} // namespace xp_desktop_entries_test
