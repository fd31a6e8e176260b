/*
 * Checks that a file has at most one holder at a time, whether the rivals are objects in one
 * process, a forked child or a thread. Take answers at once with a result code, while TakeWaiting
 * also makes the file when it is missing and blocks until the holder lets go. The tests use real
 * files in the fixture's temporary directory.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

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
    // A repeated Take on the holder has its own code and keeps the hold, as the refusal of the
    // second object shows.
    EXPECT_EQ(first.Take(path), XP_E_FILE_ALREADY_OPEN);

    XpFileLock second;
    EXPECT_EQ(second.Take(path), XP_E_FILE_SHARING);
    EXPECT_FALSE(second.IsHeld());

    // Another process asks the same way and is refused.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A fresh object, so the refusal cannot come from the copied state of first. Leaving by
        // _exit runs no destructors in the child.
        XpFileLock inChild;
        ::_exit(inChild.Take(path) == XP_E_FILE_SHARING ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    first.Release();
    EXPECT_FALSE(first.IsHeld());
    EXPECT_TRUE(first.Path().IsEmpty());
    // The earlier refusal leaves second usable.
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

// A lock file is made when missing, and a waiting taker gets the hold once
// its holder lets go; a folder or a link in its place is refused.
TEST_F(XpFileLockTest, AWaitingTakerMakesTheLockFileAndGetsItsTurn)
{
    const XpString path = Path(".lock");
    XpFileLock first;
    ASSERT_EQ(first.TakeWaiting(path), XP_OK);
    EXPECT_TRUE(std::filesystem::is_regular_file(Native(".lock")));
    EXPECT_EQ(std::filesystem::status(Native(".lock")).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    XpFileLock other;
    EXPECT_EQ(other.Take(path), XP_E_FILE_SHARING);

    std::atomic<bool> held{false};
    // Either order works: the thread blocks until Release, or finds the file free. Release must
    // precede join, or both would wait forever.
    std::thread waiter([&] {
        XpFileLock second;
        held = second.TakeWaiting(path) == XP_OK;
    });
    first.Release();
    waiter.join();
    EXPECT_TRUE(held);

    std::filesystem::create_directory(Dir() / "folder");
    EXPECT_NE(first.TakeWaiting(Path("folder")), XP_OK);
    // The link leads to a regular lock file, so it is refused for being a link.
    std::filesystem::create_symlink(Native(".lock"), Dir() / "link");
    EXPECT_NE(first.TakeWaiting(Path("link")), XP_OK);
    EXPECT_FALSE(first.IsHeld());
}

} // namespace xp_file_lock_test
