#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "base/XpFileLock.h"
#include "fixtures/XpTempDir.h"

namespace xp_file_lock_test {

class XpFileLockTest : public xpfixtures::XpTempDirTest {};

TEST_F(XpFileLockTest, OneHolderAtATimeAcrossObjectsAndProcesses)
{
    const XpString path = WriteBytes("held.bin", {1, 2, 3});
    XpFileLock first;
    ASSERT_EQ(first.Take(path), XP_OK);
    EXPECT_TRUE(first.IsHeld());
    EXPECT_EQ(first.Path(), path);
    EXPECT_EQ(first.Take(path), XP_E_FILE_ALREADY_OPEN);

    XpFileLock second;
    EXPECT_EQ(second.Take(path), XP_E_FILE_SHARING);
    EXPECT_FALSE(second.IsHeld());

    // Another process asks the same way and is refused.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        XpFileLock inChild;
        ::_exit(inChild.Take(path) == XP_E_FILE_SHARING ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    first.Release();
    EXPECT_FALSE(first.IsHeld());
    EXPECT_TRUE(first.Path().IsEmpty());
    EXPECT_EQ(second.Take(path), XP_OK);
}

TEST_F(XpFileLockTest, MissingFilesAndFoldersAreRefused)
{
    XpFileLock lock;
    EXPECT_EQ(lock.Take(Path("missing")), XP_E_FILE_NOT_FOUND);
    std::filesystem::create_directory(Dir() / "folder");
    EXPECT_EQ(lock.Take(Path("folder")), XP_E_FILE_ACCESS);
    EXPECT_FALSE(lock.IsHeld());
}

} // namespace xp_file_lock_test
