#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/XpFile.h"
#include "base/XpFileReplacement.h"
#include "fixtures/XpTempDir.h"

namespace xp_file_replacement_test {

namespace {

namespace fs = std::filesystem;

class XpFileReplacementTest : public xpfixtures::XpTempDirTest {
protected:
    // Replaces the file at `name` with `content` in one replacement.
    XpResult Replace(const std::string& name, const std::string& content)
    {
        XpFileReplacement replacement;
        if (XpResult r = replacement.Begin(Path(name), u".VZK"))
            return r;
        uint64_t written = 0;
        if (XpResult r = replacement.File().Write(content.data(), content.size(), &written))
            return r;
        return replacement.Commit();
    }
    mode_t ModeOf(const std::string& name) const
    {
        struct stat status {};
        return ::stat(Native(name).c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
    }
    // Entries whose names are those of our temporaries.
    std::vector<std::string> Temporaries() const
    {
        std::vector<std::string> found;
        for (const std::string& name : EntryNames())
            if (xpIsReplacementTemporaryName(XpString::FromUtf8(name)))
                found.push_back(name);
        return found;
    }
};

XpResult g_injected = XP_OK;
int g_stepsBeforeFailure = 0;
XpResult FailAfterSteps()
{
    return g_stepsBeforeFailure-- > 0 ? XP_OK : g_injected;
}

TEST_F(XpFileReplacementTest, ReplacesTheFileAndKeepsItsPermissions)
{
    Write("a.VZK", "old contents");
    ::chmod(Native("a.VZK").c_str(), 0600);
    ASSERT_EQ(Replace("a.VZK", "new"), XP_OK);
    EXPECT_EQ(Read("a.VZK"), "new");
    EXPECT_EQ(ModeOf("a.VZK"), mode_t(0600));
    EXPECT_TRUE(Temporaries().empty());

    // A new file gets the mode the creation mask gives.
    const mode_t mask = ::umask(022);
    ASSERT_EQ(Replace("new.VZK", "fresh"), XP_OK);
    ::umask(mask);
    EXPECT_EQ(ModeOf("new.VZK"), mode_t(0644));
}

TEST_F(XpFileReplacementTest, ALinkStaysAndTheFileItLeadsToIsReplaced)
{
    Write("real/photo.VZK", "old");
    fs::create_directories(Dir() / "links");
    // A chain: an absolute link to a relative one.
    fs::create_symlink("../real/photo.VZK", Dir() / "links" / "relative.VZK");
    fs::create_symlink(Dir() / "links" / "relative.VZK", Dir() / "photo.VZK");
    ASSERT_EQ(Replace("photo.VZK", "new"), XP_OK);
    EXPECT_TRUE(fs::is_symlink(Dir() / "photo.VZK"));
    EXPECT_TRUE(fs::is_symlink(Dir() / "links" / "relative.VZK"));
    EXPECT_EQ(fs::read_symlink(Dir() / "photo.VZK"), Dir() / "links" / "relative.VZK");
    EXPECT_EQ(Read("real/photo.VZK"), "new");
    EXPECT_TRUE(Temporaries().empty());

    // A loop is no file to replace.
    fs::create_symlink("loop2", Dir() / "loop1");
    fs::create_symlink("loop1", Dir() / "loop2");
    EXPECT_EQ(Replace("loop1", "x"), XP_E_FILE_PATH_NOT_FOUND);
}

TEST_F(XpFileReplacementTest, PlantedNamesAreSkippedNeverWrittenThrough)
{
    xpfixtures::XpTempDir outside("outside");
    outside.Write("victim", "keep me");
    Write("a.VZK", "old");
    for (int n = 0; n < 5; ++n)
        fs::create_symlink(outside.Native("victim"), Dir() / (".vize-writing-" + std::to_string(n) + ".VZK"));
    fs::create_symlink(outside.Native("absent"), Dir() / ".vize-writing-5.VZK");  // dangling
    XpFileReplacement replacement;
    ASSERT_EQ(replacement.Begin(Path("a.VZK"), u".VZK"), XP_OK);
    EXPECT_EQ(replacement.TemporaryPath(), Path(".vize-writing-6.VZK"));
    uint64_t written = 0;
    ASSERT_EQ(replacement.File().Write("new", 3, &written), XP_OK);
    ASSERT_EQ(replacement.Commit(), XP_OK);
    EXPECT_EQ(outside.Read("victim"), "keep me");
    EXPECT_FALSE(fs::exists(outside.Native("absent")));
    EXPECT_EQ(Read("a.VZK"), "new");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Dir() / "a.VZK")));
    // The planted links are someone else's names: they stay.
    EXPECT_EQ(Temporaries().size(), 6u);
}

TEST_F(XpFileReplacementTest, AFileWithOtherHardLinksIsRefused)
{
    Write("a.VZK", "old");
    fs::create_hard_link(Dir() / "a.VZK", Dir() / "b.VZK");
    EXPECT_EQ(Replace("a.VZK", "new"), XP_E_FILE_NOT_SUPPORTED);
    EXPECT_EQ(Read("a.VZK"), "old");
    EXPECT_EQ(Read("b.VZK"), "old");
    EXPECT_TRUE(Temporaries().empty());
}

TEST_F(XpFileReplacementTest, WriteErrorsReachTheCallerAndLeaveTheTargetAlone)
{
    Write("a.VZK", "old");
    struct Case {
        XpResult injected;
        int steps;  // write steps that succeed first: the write, then the commit's two
    };
    for (const Case c : {Case{XP_E_FILE_DISK_FULL, 0}, Case{XP_E_FILE_DISK_FULL, 1}, Case{XP_E_FILE_ACCESS, 2}}) {
        SCOPED_TRACE(c.steps);
        g_injected = c.injected;
        g_stepsBeforeFailure = c.steps;
        xpSetWriteStepHook(&FailAfterSteps);
        EXPECT_EQ(Replace("a.VZK", "new"), c.injected);
        xpSetWriteStepHook(nullptr);
        EXPECT_EQ(Read("a.VZK"), "old");
        EXPECT_TRUE(Temporaries().empty());
    }
    // A file its owner made read-only stays as it is.
    ::chmod(Native("a.VZK").c_str(), 0400);
    if (::access(Native("a.VZK").c_str(), W_OK) != 0) {  // not when running as root
        EXPECT_EQ(Replace("a.VZK", "new"), XP_E_FILE_ACCESS);
        EXPECT_EQ(Read("a.VZK"), "old");
    }
    ::chmod(Native("a.VZK").c_str(), 0600);
    // A folder that cannot be written.
    fs::create_directories(Dir() / "locked");
    Write("locked/b.VZK", "old");
    fs::permissions(Dir() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    if (::access(Native("locked").c_str(), W_OK) != 0) {  // not when running as root
        EXPECT_EQ(Replace("locked/b.VZK", "new"), XP_E_FILE_ACCESS);
    }
    fs::permissions(Dir() / "locked", fs::perms::owner_all);
    EXPECT_EQ(Replace("missing/b.VZK", "new"), XP_E_FILE_PATH_NOT_FOUND);
}

TEST_F(XpFileReplacementTest, LeftoversAreRemovedUnlessAWriterHoldsThem)
{
    Write("a.VZK", "old");
    Write(".vize-writing-7.VZK", "left by a killed writer");
    Write(".vize-writing-8", "also");
    Write(".vize-writing-.VZK", "not our name");
    Write("vize-writing-9.VZK", "not our name");
    xpfixtures::XpTempDir outside("outside");
    outside.Write("victim", "keep me");
    fs::create_symlink(outside.Native("victim"), Dir() / ".vize-writing-3.VZK");

    XpFileReplacement held;
    ASSERT_EQ(held.Begin(Path("other.VZK"), u".VZK"), XP_OK);
    const std::string heldName = fs::path(held.TemporaryPath().ToUtf8()).filename().string();
    EXPECT_FALSE(fs::exists(Native(".vize-writing-7.VZK")));  // swept by that Begin

    Write(".vize-writing-7.VZK", "left again");
    EXPECT_EQ(xpSweepAbandonedTemporaries(Root()), 1);
    EXPECT_TRUE(fs::exists(Native(heldName)));
    EXPECT_FALSE(fs::exists(Native(".vize-writing-7.VZK")));
    EXPECT_TRUE(fs::is_symlink(Dir() / ".vize-writing-3.VZK"));
    EXPECT_EQ(outside.Read("victim"), "keep me");
    EXPECT_TRUE(fs::exists(Native(".vize-writing-.VZK")));
    EXPECT_TRUE(fs::exists(Native("vize-writing-9.VZK")));
    held.Abandon();
    EXPECT_FALSE(fs::exists(Native(heldName)));
    EXPECT_EQ(Read("a.VZK"), "old");

    // With a suffix, only the temporaries of files of that extension.
    Write(".vize-writing-0.PLW", "a workspace's");
    Write(".vize-writing-1.plw", "another, named in small letters");
    Write(".vize-writing-2.VZK", "a picture's");
    Write(".vize-writing-3.X.PLW", "another extension");
    EXPECT_EQ(xpSweepAbandonedTemporaries(Root(), u".PLW"), 2);
    EXPECT_FALSE(fs::exists(Native(".vize-writing-0.PLW")));
    EXPECT_FALSE(fs::exists(Native(".vize-writing-1.plw")));
    EXPECT_TRUE(fs::exists(Native(".vize-writing-2.VZK")));
    EXPECT_TRUE(fs::exists(Native(".vize-writing-3.X.PLW")));
}

} // namespace

namespace {

// Puts "another file" over the path the moment it is handed (by a rename,
// as a copy tool or a batch does), once.
std::string g_replaceWith;
void ReplaceOnce(XpFileMoment moment, const XpString& path)
{
    if (moment != XpFileMoment::kReplaced || g_replaceWith.empty())
        return;
    const std::string target = path.ToUtf8();
    const std::string other = target + ".other";
    std::ofstream(other, std::ios::binary) << g_replaceWith;
    fs::rename(other, target);
    g_replaceWith.clear();
}

} // namespace

// The identity a commit reports is that of the file it wrote, also when
// another file was put over the target right after the rename; a commit
// that expects the file it knows leaves another file at the target alone.
TEST_F(XpFileReplacementTest, TheIdentityIsOfTheFileWrittenAndAnotherTargetIsNotReplaced)
{
    Write("a.VZK", "old");
    XpFileIdentity known;
    ASSERT_TRUE(XpFileOperation::GetFileIdentity(Path("a.VZK"), &known));

    XpFileReplacement replacement;
    ASSERT_EQ(replacement.Begin(Path("a.VZK"), u".VZK"), XP_OK);
    uint64_t written = 0;
    ASSERT_EQ(replacement.File().Write("new!", 4, &written), XP_OK);
    XpFileIdentity writing;
    ASSERT_TRUE(replacement.File().GetIdentity(&writing));
    g_replaceWith = "someone else's";
    xpSetFileMomentHook(&ReplaceOnce);
    ASSERT_EQ(replacement.Commit(&known), XP_OK);
    xpSetFileMomentHook(nullptr);
    EXPECT_EQ(Read("a.VZK"), "someone else's");
    const XpFileIdentity placed = replacement.PlacedIdentity();
    EXPECT_EQ(placed.device, writing.device);
    EXPECT_EQ(placed.node, writing.node);
    EXPECT_EQ(placed.size, 4);
    XpFileIdentity now;
    ASSERT_TRUE(XpFileOperation::GetFileIdentity(Path("a.VZK"), &now));
    EXPECT_NE(now, placed);

    // The target is that other file now: a commit that expects the file it
    // wrote is refused, and the other file stays as it is.
    ASSERT_EQ(replacement.Begin(Path("a.VZK"), u".VZK"), XP_OK);
    ASSERT_EQ(replacement.File().Write("newer", 5, &written), XP_OK);
    EXPECT_EQ(replacement.Commit(&placed), XP_E_FILE_CREATE_FAILED);
    EXPECT_EQ(Read("a.VZK"), "someone else's");
    EXPECT_TRUE(Temporaries().empty());
    EXPECT_EQ(replacement.PlacedIdentity().size, -1);
    // Expecting the file that is there, or one that is gone, it goes through.
    for (const char* content : {"first", "second"}) {
        ASSERT_TRUE(XpFileOperation::GetFileIdentity(Path("a.VZK"), &now));
        ASSERT_EQ(replacement.Begin(Path("a.VZK"), u".VZK"), XP_OK);
        ASSERT_EQ(replacement.File().Write(content, std::strlen(content), &written), XP_OK);
        if (std::string(content) == "second")
            fs::remove(Dir() / "a.VZK");
        EXPECT_EQ(replacement.Commit(&now), XP_OK);
        EXPECT_EQ(Read("a.VZK"), content);
    }
    // A closed stream has no identity.
    XpFile closed;
    EXPECT_FALSE(closed.GetIdentity(&now));
}

} // namespace xp_file_replacement_test
