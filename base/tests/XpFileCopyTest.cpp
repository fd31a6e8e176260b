/*
 * Checks the file operations on real files in a temporary folder: copying, moving, deleting,
 * trashing, joining and copying from streams. RecordingProgress notes the reports and can cancel
 * through its answer, while step hooks make chosen writes, renames or removals fail, so error
 * paths run without a full disk or a stubborn medium. The tests then compare contents, folder
 * listings and report sequences, and look for leftovers after a failure. The hooks are global to
 * the process and have to be cleared before other operations run. Tests that need a second file
 * system use /dev/shm where it is one and can be written to.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/XpDateTime.h"
#include "base/XpDir.h"
#include "base/XpFile.h"
#include "base/XpFileOperation.h"
#include "base/XpFileReplacement.h"
#include "base/XpMemoryFile.h"
#include "base/XpSystem.h"
#include "fixtures/UndeletableFiles.h"
#include "fixtures/XpTempDir.h"

namespace xp_file_copy_test {

namespace {

namespace fs = std::filesystem;
using Op = XpFileOperation;

// Records every report; answers by a rule of the test.
class RecordingProgress : public XpFileOperationProgress {
public:
    // Returning true cancels the operation; with no function set it runs on. The call number
    // starts at 1, since a report is stored before the rule is asked.
    std::function<bool(int call, double percent)> answer;
    std::vector<double> reports;
    // The source path as it stood at each report, which shows the order in which a batch took its
    // items.
    std::vector<std::string> sources;

    bool Report(double value) override
    {
        reports.push_back(value);
        sources.push_back(sourcePath.ToUtf8());
        return answer ? answer(static_cast<int>(reports.size()), value) : false;
    }
};

// A stream whose second read fails.
class FailingStream : public XpMemoryFile {
public:
    XpResult Read(void* buffer, uint64_t count, uint64_t* countRead) override
    {
        // The first call hands out real data, so a copy already has something to write when the
        // error comes. Calls after the second work again.
        if (++m_reads == 2) {
            if (countRead)
                *countRead = 0;
            return XP_E_FILE_ACCESS;
        }
        return XpMemoryFile::Read(buffer, count, countRead);
    }

private:
    int m_reads = 0;
};

class XpFileCopyTest : public xpfixtures::XpTempDirTest {
protected:
    // symlink_status does not follow links, so a link counts as present even when its target is
    // missing. The error code keeps a failed lookup from throwing.
    bool Has(const std::string& name) const
    {
        std::error_code ignored;
        return fs::exists(fs::symlink_status(Native(name), ignored));
    }
    // Names in the test folder ending with suffix.
    std::vector<std::string> Ending(const std::string& suffix) const
    {
        std::vector<std::string> names = EntryNames();
        std::erase_if(names, [&](const std::string& name) { return !name.ends_with(suffix); });
        return names;
    }
};

// A few blocks of the copy routines, with a pattern that shows misplaced bytes.
std::string Blocks(std::size_t size)
{
    std::string data(size, '\0');
    // The letter moves on by 7 for each byte and by one more after every 977 bytes: byte 977 is c,
    // where the plain step would give b. Blocks that were swapped or written at a wrong offset
    // therefore differ from the original.
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>('a' + (i * 7 + i / 977) % 26);
    return data;
}

} // namespace

// --- Copy and move -----------------------------------------------------------

TEST_F(XpFileCopyTest, CopyOfEmptyFileReportsZeroThenHundred)
{
    Write("empty", "");
    RecordingProgress progress;
    // With no bytes to copy there is no share to work out, yet the start and the end are both
    // reported.
    EXPECT_EQ(Op::CopyFile(Path("empty"), Path("copy"), &progress), XP_OK);
    EXPECT_EQ(progress.reports, (std::vector<double>{0.0, 100.0}));
    EXPECT_EQ(progress.sourcePath, Path("empty"));
    EXPECT_EQ(progress.destinationPath, Path("copy"));
    ASSERT_TRUE(Has("copy"));
    EXPECT_EQ(fs::file_size(Native("copy")), 0u);
}

TEST_F(XpFileCopyTest, CopyKeepsBytesPermissionsAndModificationTime)
{
    const std::string data = Blocks(2'500'000);
    Write("source", data);
    fs::permissions(Native("source"), fs::perms::owner_read | fs::perms::group_read);
    // Two days back, so a copy that merely bore the time of its making could not pass.
    const auto stamp = fs::last_write_time(Native("source")) - std::chrono::hours(48);
    fs::last_write_time(Native("source"), stamp);
    Write("copy", "old and longer than nothing");

    RecordingProgress progress;
    EXPECT_EQ(Op::CopyFile(Path("source"), Path("copy"), &progress), XP_OK);
    EXPECT_EQ(Read("copy"), data);
    EXPECT_EQ(fs::status(Native("copy")).permissions(), fs::perms::owner_read | fs::perms::group_read);
    EXPECT_EQ(fs::last_write_time(Native("copy")), stamp);
    // The first and last reports plus at least one in between, so progress is also given while the
    // bytes are being copied.
    ASSERT_GE(progress.reports.size(), 3u);
    EXPECT_EQ(progress.reports.front(), 0.0);
    EXPECT_EQ(progress.reports.back(), 100.0);
    EXPECT_TRUE(std::is_sorted(progress.reports.begin(), progress.reports.end()));
}

TEST_F(XpFileCopyTest, CancelAtFirstReportLeavesNoDestination)
{
    // An empty file has to obey the first answer as well, though it has no bytes whose copying
    // could be stopped.
    for (const std::size_t size : {std::size_t{0}, std::size_t{3'000'000}}) {
        Write("source", Blocks(size));
        RecordingProgress progress;
        progress.answer = [](int, double) { return true; };
        EXPECT_EQ(Op::CopyFile(Path("source"), Path("copy"), &progress), XP_E_FILE_CANCELLED) << size;
        EXPECT_FALSE(Has("copy")) << size;
        EXPECT_EQ(progress.cancel, 1);
    }
}

TEST_F(XpFileCopyTest, CancelHalfWayRemovesThePartialCopy)
{
    Write("source", Blocks(3'000'000));
    RecordingProgress progress;
    // The second call comes after the copy has begun. Exactly two reports show that nothing more,
    // not even a closing 100, follows a cancel.
    progress.answer = [](int call, double) { return call == 2; };
    EXPECT_EQ(Op::CopyFile(Path("source"), Path("copy"), &progress), XP_E_FILE_CANCELLED);
    EXPECT_FALSE(Has("copy"));
    EXPECT_EQ(progress.reports.size(), 2u);
}

TEST_F(XpFileCopyTest, ProgressObjectReusedAfterCancelCopiesAgain)
{
    Write("source", Blocks(1000));
    RecordingProgress progress;
    progress.cancel = 1; // left from an earlier cancelled copy
    EXPECT_EQ(Op::CopyFile(Path("source"), Path("copy"), &progress), XP_OK);
    // The copy resets the flag itself; a leftover 1 taken for an answer would have ended it at
    // once.
    EXPECT_EQ(progress.cancel, 0);
    EXPECT_EQ(Read("copy"), Blocks(1000));
}

TEST_F(XpFileCopyTest, CopyRefusesFoldersMissingSourcesAndItself)
{
    Write("source", "keep me");
    fs::create_directory(Native("folder"));
    EXPECT_EQ(Op::CopyFile(Path("missing"), Path("copy"), nullptr), XP_E_FILE_NOT_FOUND);
    EXPECT_EQ(Op::CopyFile(Path("folder"), Path("copy"), nullptr), XP_E_FILE_ACCESS);
    EXPECT_FALSE(Has("copy"));
    // The link has a path of its own but leads to the source, so comparing path texts would not
    // reveal that both are one file.
    fs::create_symlink(Native("source"), Native("alias"));
    EXPECT_EQ(Op::CopyFile(Path("source"), Path("alias"), nullptr), XP_E_FILE_SHARING);
    EXPECT_EQ(Op::CopyFile(Path("source"), Path("source"), nullptr), XP_E_FILE_SHARING);
    EXPECT_EQ(Read("source"), "keep me");
}

TEST_F(XpFileCopyTest, MoveRenamesAndReplacesTheDestination)
{
    Write("a.jpg", "picture");
    Write("b.jpg", "old");
    // Written only to bring the folder sub into being for the second move.
    Write("sub/other.jpg", "");
    RecordingProgress progress;
    EXPECT_EQ(Op::MoveFile(Path("a.jpg"), Path("b.jpg"), &progress), XP_OK);
    EXPECT_FALSE(Has("a.jpg"));
    EXPECT_EQ(Read("b.jpg"), "picture");
    EXPECT_EQ(progress.reports, (std::vector<double>{0.0, 100.0}));

    EXPECT_EQ(Op::MoveFile(Path("b.jpg"), Path("sub/b.jpg"), nullptr), XP_OK);
    EXPECT_FALSE(Has("b.jpg"));
    EXPECT_EQ(Read("sub/b.jpg"), "picture");
    EXPECT_EQ(Op::MoveFile(Path("gone.jpg"), Path("sub/c.jpg"), nullptr), XP_E_FILE_NOT_FOUND);
}

TEST_F(XpFileCopyTest, MoveAcrossFileSystemsCopiesThenDeletes)
{
    // Memory-backed shared memory is a file system of its own on most machines.
    struct stat here, there;
    // Different device numbers show that /dev/shm is a file system apart from the test folder's.
    // On the same one a plain rename would do, and the copying would go untested.
    if (::stat(m_dir.c_str(), &here) != 0 || ::stat("/dev/shm", &there) != 0 || here.st_dev == there.st_dev ||
        ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second writable file system";
    // Named after the test folder to keep it apart from other files in the shared place. It lies
    // outside that folder, so the test removes it itself at the end.
    const std::string far = "/dev/shm/" + m_dir.filename().string() + ".jpg";
    Write("a.jpg", Blocks(100'000));
    RecordingProgress progress;
    EXPECT_EQ(Op::MoveFile(Path("a.jpg"), XpString::FromUtf8(far), &progress), XP_OK);
    EXPECT_FALSE(Has("a.jpg"));
    EXPECT_EQ(ReadFile(far), Blocks(100'000));
    EXPECT_EQ(progress.reports.back(), 100.0);
    fs::remove(far);
}

// A move to another file system whose source cannot be removed leaves the
// file where it was and nothing at the destination, and says why: through
// each way a move is asked for.
TEST_F(XpFileCopyTest, AFailedMoveLeavesNoCopy)
{
    struct stat here, there;
    if (::stat(m_dir.c_str(), &here) != 0 || ::stat("/dev/shm", &there) != 0 || here.st_dev == there.st_dev ||
        ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second writable file system";
    xpfixtures::XpTempDir far("/dev/shm", "AFailedMoveLeavesNoCopy");
    Write("kept/a.jpg", Blocks(100'000));
    Write("kept/b.jpg", "b");
    Write("kept/c.jpg", "c");
    fs::create_directory(far.Native("shell"));
    // The files can be read but not removed, so each move gets as far as its last step and then
    // has to undo the copy. Where such protection cannot be set up, Active is false and the test
    // is skipped.
    xpfixtures::UndeletableFiles kept(Native("kept"), {Native("kept/a.jpg"), Native("kept/b.jpg"), Native("kept/c.jpg")});
    if (!kept.Active())
        GTEST_SKIP() << "files cannot be protected here";

    EXPECT_EQ(Op::MoveFile(Path("kept/a.jpg"), far.Path("a.jpg"), nullptr), XP_E_FILE_DELETE_FAILED);
    // Any number but 0 will do, since the reason depends on how the files were protected.
    EXPECT_NE(Op::SystemErrorOf(XP_E_FILE_DELETE_FAILED), 0);
    EXPECT_EQ(Op::MoveFileAs(Path("kept/b.jpg"), far.Path("b.jpg"), false, nullptr), XP_E_FILE_DELETE_FAILED);
    EXPECT_EQ(Op::MoveFiles(XpPathList{Path("kept/c.jpg")}, far.Path(""), false, nullptr), XP_E_FILE_DELETE_FAILED);
    // The shell form answers with a code of its own. It gets its own target folder, so a copy it
    // left would show there and not among those of the other forms.
    EXPECT_EQ(Op::ShellMoveFiles(XpPathList{Path("kept/c.jpg")}, far.Path("shell")), XP_E_FILE_MOVE_FAILED);
    EXPECT_EQ(Read("kept/a.jpg"), Blocks(100'000));
    EXPECT_EQ(Read("kept/b.jpg"), "b");
    EXPECT_EQ(Read("kept/c.jpg"), "c");
    EXPECT_EQ(far.EntryNames(), (std::vector<std::string>{"shell"}));
    EXPECT_TRUE(fs::is_empty(far.Native("shell")));
}

// The names in a folder, hidden ones too, in order.
std::vector<std::string> Listing(const std::string& folder)
{
    std::vector<std::string> names;
    // The iterator gives names in no fixed order, hence the sort before they are compared.
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Moves as between two file systems whose source the system will not
// remove (an immutable file, a medium that refuses the change), whoever
// runs the test.
std::atomic<int> g_removeSourceError{0};
// Refusing the rename with EXDEV sends a move down the path of copying and then removing the
// source. The other step gets the global's value, where 0 lets the removal go ahead. The value is
// global because a plain function pointer can carry no state.
int AcrossFileSystems(XpMoveStep step, const std::string& /*source*/)
{
    return step == XpMoveStep::kRename ? EXDEV : g_removeSourceError.load();
}

// Installs the hook for one scope, so that leaving a test early cannot leave it in place for the
// tests that follow. The error is set before the hook goes in, so the hook does not run with a
// value from an earlier scope.
struct MoveStepHook {
    explicit MoveStepHook(int removeSourceError)
    {
        g_removeSourceError = removeSourceError;
        xpSetMoveStepHook(&AcrossFileSystems);
    }
    ~MoveStepHook() { xpSetMoveStepHook(nullptr); }
};

// A move that cannot remove its source changes nothing: the file that
// stood at the destination keeps its bytes, the source stays, no temporary
// is left beside either, and the move says it failed and why. Through each
// way a move is asked for, of a file and, where links move as links, of a
// link.
TEST_F(XpFileCopyTest, AFailedMoveKeepsTheDestination)
{
    // Each form is given both the target folder and the full target path and uses the one it
    // needs: MoveFiles takes the folder, the others the path. The link is tried only with forms
    // that set movesLinks.
    struct Way {
        const char* name;
        std::function<XpResult(const XpString& source, const XpString& folder, const XpString& destination)> move;
        XpResult failure;
        bool movesLinks = false;
    };
    const Way ways[] = {
        {"MoveFile", [](const XpString& s, const XpString&, const XpString& d) { return Op::MoveFile(s, d, nullptr); },
         XP_E_FILE_DELETE_FAILED},
        {"MoveFileAs",
         [](const XpString& s, const XpString&, const XpString& d) { return Op::MoveFileAs(s, d, false, nullptr); },
         XP_E_FILE_DELETE_FAILED},
        {"MoveFiles",
         [](const XpString& s, const XpString& f, const XpString&) {
             return Op::MoveFiles(XpPathList{s}, f, false, nullptr);
         },
         XP_E_FILE_DELETE_FAILED},
        {"ShellTransferFiles",
         [](const XpString& s, const XpString&, const XpString& d) {
             return Op::ShellTransferFiles({s}, {d}, true);
         },
         XP_E_FILE_MOVE_FAILED, true},
    };
    Write("from/a.jpg", Blocks(100'000));
    Write("to/a.jpg", "the destination's own");
    // A relative target that does not exist, so a move that followed the link instead of taking
    // the link itself would find no file.
    fs::create_symlink("elsewhere", Native("from/link.jpg"));
    Write("to/link.jpg", "the destination's link");
    // Each refusal makes five moves: the plain file through all four forms, and the link through
    // ShellTransferFiles.
    for (const int refusal : {EPERM, EROFS}) {
        MoveStepHook hook(refusal);
        for (const Way& way : ways) {
            for (const char* name : {"a.jpg", "link.jpg"}) {
                if (name == std::string("link.jpg") && !way.movesLinks)
                    continue;
                SCOPED_TRACE(std::string(way.name) + " " + name + " " + std::strerror(refusal));
                const XpString source = Path(std::string("from/") + name);
                const XpString destination = Path(std::string("to/") + name);
                EXPECT_EQ(way.move(source, Path("to"), destination), way.failure);
                // The refusal set in the hook must come through unchanged. The shell form fails
                // with another code, so it is left out here.
                if (way.failure == XP_E_FILE_DELETE_FAILED)
                    EXPECT_EQ(Op::SystemErrorOf(way.failure), refusal);
                EXPECT_EQ(EntryNames(), (std::vector<std::string>{"from", "to"}));
                EXPECT_EQ(Listing(Native("from")), (std::vector<std::string>{"a.jpg", "link.jpg"}));
                EXPECT_EQ(Listing(Native("to")), (std::vector<std::string>{"a.jpg", "link.jpg"})) << "a temporary stayed";
                EXPECT_EQ(Read("to/a.jpg"), "the destination's own");
                EXPECT_EQ(Read("to/link.jpg"), "the destination's link");
                EXPECT_EQ(Read("from/a.jpg"), Blocks(100'000));
                EXPECT_EQ(fs::read_symlink(Native("from/link.jpg")), "elsewhere");
            }
        }
    }

    // Once the source can go, the same moves replace the destination.
    {
        // The rename is still refused, so these moves also go through copying and removing, now
        // with the removal allowed.
        MoveStepHook hook(0);
        EXPECT_EQ(Op::MoveFile(Path("from/a.jpg"), Path("to/a.jpg"), nullptr), XP_OK);
        EXPECT_EQ(Op::ShellTransferFiles({Path("from/link.jpg")}, {Path("to/link.jpg")}, true), XP_OK);
    }
    EXPECT_EQ(Read("to/a.jpg"), Blocks(100'000));
    EXPECT_EQ(fs::read_symlink(Native("to/link.jpg")), "elsewhere");
    EXPECT_TRUE(fs::is_empty(Native("from")));
    EXPECT_EQ(Listing(Native("to")), (std::vector<std::string>{"a.jpg", "link.jpg"}));

    // The same on a second file system where there is one, with a source
    // the system itself keeps.
    struct stat here, there;
    // Returns rather than skips, because the checks above have already run and should count as a
    // result.
    if (::stat(m_dir.c_str(), &here) != 0 || ::stat("/dev/shm", &there) != 0 || here.st_dev == there.st_dev ||
        ::access("/dev/shm", W_OK) != 0)
        return;
    xpfixtures::XpTempDir far("/dev/shm", "AFailedMoveKeepsTheDestination");
    Write("kept/b.jpg", Blocks(100'000));
    far.Write("b.jpg", "the far file");
    xpfixtures::UndeletableFiles kept(Native("kept"), {Native("kept/b.jpg")});
    if (!kept.Active())
        return;
    EXPECT_EQ(Op::MoveFile(Path("kept/b.jpg"), far.Path("b.jpg"), nullptr), XP_E_FILE_DELETE_FAILED);
    EXPECT_EQ(Read("kept/b.jpg"), Blocks(100'000));
    EXPECT_EQ(far.Read("b.jpg"), "the far file");
    EXPECT_EQ(far.EntryNames(), (std::vector<std::string>{"b.jpg"}));
}

TEST_F(XpFileCopyTest, CopyAsAndMoveAsGoStraightToTheirName)
{
    Write("src/a.jpg", "new");
    // Shares the source's name, so a copy that first landed under that name and was renamed
    // afterwards would overwrite it.
    Write("dst/a.jpg", "unrelated");
    // The second round, through the shell form, meets the dst/b.jpg of the first and has to
    // succeed with it there.
    for (const bool useShell : {false, true}) {
        EXPECT_EQ(Op::CopyFileAs(Path("src/a.jpg"), Path("dst/b.jpg"), useShell, nullptr), XP_OK);
        EXPECT_EQ(Read("dst/b.jpg"), "new");
        EXPECT_EQ(Read("dst/a.jpg"), "unrelated");
    }
    EXPECT_EQ(Op::MoveFileAs(Path("src/a.jpg"), Path("dst/c.jpg"), true, nullptr), XP_OK);
    EXPECT_FALSE(Has("src/a.jpg"));
    EXPECT_EQ(Read("dst/c.jpg"), "new");
    EXPECT_EQ(Read("dst/a.jpg"), "unrelated");
}

TEST_F(XpFileCopyTest, CopyFilesStopsAtTheFirstFailure)
{
    Write("a", "1");
    Write("c", "3");
    fs::create_directory(Native("out"));
    // b does not exist. What was copied before it stays in place, and c, which comes after it, is
    // not reached.
    const XpPathList list{Path("a"), Path("b"), Path("c")};
    EXPECT_EQ(Op::CopyFiles(list, Path("out"), false, nullptr), XP_E_FILE_NOT_FOUND);
    EXPECT_TRUE(Has("out/a"));
    EXPECT_FALSE(Has("out/c"));
    // out/a is still there from the failed copy and does not stand in the way of the move.
    EXPECT_EQ(Op::MoveFiles(XpPathList{Path("a"), Path("c")}, Path("out"), false, nullptr), XP_OK);
    EXPECT_EQ(Read("out/c"), "3");
    EXPECT_FALSE(Has("a"));
}

// Fails the third write step of a copy, as a full disk or a source that
// cannot be read further would.
std::atomic<int> g_copySteps{0};
XpResult FailThirdStep()
{
    // The count goes up before it is compared, so the third call since the last reset fails and
    // later ones pass.
    return ++g_copySteps == 3 ? XP_E_FILE_DISK_FULL : XP_OK;
}

TEST_F(XpFileCopyTest, ReplacingCopyThatFailsOrIsCancelledKeepsTheOldDestination)
{
    // (A move across file systems copies the same way.)
    Write("source", Blocks(3'000'000));
    // Taken from byte 17 of the pattern on, so the old content begins with p and the source with a
    // (17 * 7 = 119, and 119 mod 26 = 15). The first byte already tells them apart.
    const std::string old = Blocks(5000).substr(17);
    Write("target", old);

    // Failing part-way.
    g_copySteps = 0;
    // The counter is reset first because it runs on across copies. The hook is taken out right
    // after the one call it is meant for, before the files are examined.
    xpSetWriteStepHook(&FailThirdStep);
    EXPECT_EQ(Op::CopyFile(Path("source"), Path("target"), nullptr), XP_E_FILE_DISK_FULL);
    xpSetWriteStepHook(nullptr);
    EXPECT_EQ(Read("target"), old);
    // No third name may show: the unfinished copy has to be gone as well as the old bytes kept.
    EXPECT_EQ(EntryNames(), (std::vector<std::string>{"source", "target"}));

    // Cancelled half-way.
    RecordingProgress progress;
    // By the third call the copying is under way, yet the name must still lead to the old content.
    progress.answer = [](int call, double) { return call == 3; };
    EXPECT_EQ(Op::CopyFile(Path("source"), Path("target"), &progress), XP_E_FILE_CANCELLED);
    EXPECT_EQ(Read("target"), old);
    EXPECT_EQ(EntryNames(), (std::vector<std::string>{"source", "target"}));

    // A whole copy replaces it.
    EXPECT_EQ(Op::CopyFile(Path("source"), Path("target"), nullptr), XP_OK);
    EXPECT_EQ(Read("target"), Blocks(3'000'000));
    EXPECT_EQ(EntryNames(), (std::vector<std::string>{"source", "target"}));
}

TEST_F(XpFileCopyTest, CopyReplacesALinkAtTheDestinationAndNeverWritesThroughIt)
{
    Write("source", "new bytes");
    Write("victim", "precious");
    // A copy that simply opened the destination for writing would follow this link and overwrite
    // victim. Instead the link itself gives way to a regular file.
    fs::create_symlink(Native("victim"), Native("planted"));
    EXPECT_EQ(Op::CopyFile(Path("source"), Path("planted"), nullptr), XP_OK);
    EXPECT_EQ(Read("victim"), "precious");
    EXPECT_FALSE(fs::is_symlink(Native("planted")));
    EXPECT_EQ(Read("planted"), "new bytes");

    // A read-only destination, a folder and a missing folder are refused, and
    // nothing is left behind.
    Write("readonly", "keep");
    fs::permissions(Native("readonly"), fs::perms::owner_read);
    // Root is not held back by permission bits, so the refusal can be expected of other users
    // only.
    if (::geteuid() != 0) {
        EXPECT_EQ(Op::CopyFile(Path("source"), Path("readonly"), nullptr), XP_E_FILE_ACCESS);
    }
    EXPECT_EQ(Read("readonly"), "keep");
    fs::create_directory(Native("folder"));
    EXPECT_NE(Op::CopyFile(Path("source"), Path("folder"), nullptr), XP_OK);
    EXPECT_EQ(Op::CopyFile(Path("source"), Path("none/x"), nullptr), XP_E_FILE_NOT_FOUND);
    // The complete listing, so that a temporary left by one of the refused copies would show.
    EXPECT_EQ(EntryNames(), (std::vector<std::string>{"folder", "planted", "readonly", "source", "victim"}));
}

// --- Safe copies ---------------------------------------------------------------

TEST_F(XpFileCopyTest, SafeCopyReplacesOnlyAfterACompleteCopy)
{
    Write("source", Blocks(2'000'000));
    Write("target", "old");
    EXPECT_EQ(Op::CopyFileSafely(Path("source"), Path("target"), false, nullptr), XP_OK);
    EXPECT_EQ(Read("target"), Blocks(2'000'000));
    EXPECT_TRUE(Ending(".tmp").empty());

    // A failed copy keeps the old destination and leaves nothing behind.
    Write("target", "old");
    EXPECT_EQ(Op::CopyFileSafely(Path("missing"), Path("target"), true, nullptr), XP_E_FILE_NOT_FOUND);
    EXPECT_EQ(Read("target"), "old");
    RecordingProgress progress;
    // Cancelled once copying has begun, at a point where the new bytes must not yet stand under
    // the target's name.
    progress.answer = [](int call, double) { return call == 2; };
    EXPECT_EQ(Op::CopyFileSafely(Path("source"), Path("target"), false, &progress), XP_E_FILE_CANCELLED);
    EXPECT_EQ(Read("target"), "old");
    EXPECT_TRUE(Ending(".tmp").empty());

    // Without an old destination not even the placeholder stays.
    EXPECT_EQ(Op::CopyFileSafely(Path("missing"), Path("new"), false, nullptr), XP_E_FILE_NOT_FOUND);
    EXPECT_FALSE(Has("new"));
    // A missing folder gives the general failure code here, whereas CopyFile answers
    // XP_E_FILE_NOT_FOUND for it.
    EXPECT_EQ(Op::CopyFileSafely(Path("source"), Path("no/such/folder/x"), false, nullptr), XP_E_FILE_FAIL);
}

// --- Deleting ------------------------------------------------------------------

TEST_F(XpFileCopyTest, DeletePermanently)
{
    Write("locked", "x");
    fs::permissions(Native("locked"), fs::perms::owner_read);
    // The read-only mode does not keep the file: removing a name is a change to its folder, not to
    // the file.
    EXPECT_EQ(Op::DeletePermanently(Path("locked")), XP_OK);
    EXPECT_FALSE(Has("locked"));
    EXPECT_EQ(Op::DeletePermanently(Path("locked")), XP_E_FILE_NOT_FOUND);
    // An empty path is answered like a missing file, while a folder gets XP_E_FILE_DELETE_FAILED
    // and stays.
    EXPECT_EQ(Op::DeletePermanently(XpString()), XP_E_FILE_NOT_FOUND);

    fs::create_directory(Native("folder"));
    EXPECT_EQ(Op::DeletePermanently(Path("folder")), XP_E_FILE_DELETE_FAILED);
    Write("target", "x");
    fs::create_symlink(Native("target"), Native("link"));
    EXPECT_EQ(Op::DeleteFile(Path("link"), false), XP_OK);
    EXPECT_FALSE(Has("link"));
    EXPECT_TRUE(Has("target"));
}

// Points XDG_DATA_HOME into the test folder, so trashed files land in data/Trash there and not in
// the trash of whoever runs the tests. The variable belongs to the whole process and is put back
// in TearDown.
class XpTrashTest : public XpFileCopyTest {
protected:
    void SetUp() override
    {
        XpFileCopyTest::SetUp();
        const char* old = std::getenv("XDG_DATA_HOME");
        // Kept apart from the value, because a variable that was not set must be unset again
        // rather than set to an empty string.
        m_hadDataHome = old != nullptr;
        if (old)
            m_oldDataHome = old;
        ::setenv("XDG_DATA_HOME", Native("data").c_str(), 1);
    }
    void TearDown() override
    {
        if (m_hadDataHome)
            ::setenv("XDG_DATA_HOME", m_oldDataHome.c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        XpFileCopyTest::TearDown();
    }

    bool m_hadDataHome = false;
    std::string m_oldDataHome;
};

TEST_F(XpTrashTest, TrashedFilesKeepTheirOriginAndDistinctNames)
{
    // The space in the folder's name makes sure that the path in the info file has something to
    // escape.
    Write("my pics/a.jpg", "first");
    EXPECT_EQ(Op::DeleteFile(Path("my pics/a.jpg"), true), XP_OK);
    Write("my pics/a.jpg", "second");
    EXPECT_EQ(Op::DeleteToRecycleBin(Path("my pics/a.jpg")), XP_OK);
    EXPECT_FALSE(Has("my pics/a.jpg"));

    EXPECT_EQ(Read("data/Trash/files/a.jpg"), "first");
    // The second file of the same name gets its number before the extension. Its info file carries
    // that whole new name followed by .trashinfo.
    EXPECT_EQ(Read("data/Trash/files/a.2.jpg"), "second");
    const std::string info = Read("data/Trash/info/a.2.jpg.trashinfo");
    // The original path, escaped as a URL path: only unreserved characters
    // and "/" stay as they are (the temporary folder may hold spaces,
    // quotes and letters beyond ASCII too).
    const std::string head = "[Trash Info]\nPath=";
    const std::string tail = "\nDeletionDate=";
    ASSERT_TRUE(info.starts_with(head)) << info;
    const size_t end = info.find(tail);
    ASSERT_NE(end, std::string::npos) << info;
    const std::string escaped = info.substr(head.size(), end - head.size());
    std::string unescaped;
    for (size_t i = 0; i < escaped.size(); ++i) {
        const char c = escaped[i];
        // Checked on the escaped text, since after decoding it could no longer be told whether a
        // character had been escaped.
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || std::strchr("-_.~/%", c)) << escaped;
        // For %20 the two digits are read as one byte, 0x20, a space. The index then moves to the
        // second digit, and the loop's own step goes past it.
        if (c == '%' && i + 2 < escaped.size()) {
            unescaped.push_back(static_cast<char>(std::stoi(escaped.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            unescaped.push_back(c);
        }
    }
    // The expected path is made canonical because the temporary folder may itself be reached
    // through a link.
    EXPECT_EQ(unescaped, fs::canonical(m_dir).string() + "/my pics/a.jpg");
    // The sample date lends only its length. Dates in this form have 19 characters, so the check
    // holds whatever the time and allows nothing after the date but one line end.
    EXPECT_EQ(info.size(), std::string("[Trash Info]\nPath=\nDeletionDate=2007-05-01T10:20:30\n").size() + escaped.size());

    // Folders go whole; a missing path is a failure.
    Write("album/b.jpg", "b");
    EXPECT_EQ(Op::DeleteFiles(XpPathList{Path("album")}, true), XP_OK);
    EXPECT_EQ(Read("data/Trash/files/album/b.jpg"), "b");
    EXPECT_EQ(Op::DeleteToRecycleBin(Path("album")), XP_E_FILE_DELETE_FAILED);
    EXPECT_EQ(Op::DeleteToRecycleBin(XpString()), XP_E_FILE_DELETE_FAILED);
}

// --- Shell forms ---------------------------------------------------------------

TEST_F(XpFileCopyTest, ShellCopyTakesFoldersLinksAndNeverReplaces)
{
    Write("album/a.jpg", "a");
    Write("album/sub/b.jpg", "b");
    Write("outside/keep.jpg", "k");
    // The link leads out of the album. It has to arrive as a link with the same target, not as a
    // copy of the folder behind it.
    fs::create_directory_symlink(Native("outside"), Native("album/link"));
    Write("single.jpg", "s");
    Write("out/single.jpg", "already here");

    const XpPathList list{Path("album"), Path("single.jpg")};
    // The list as a whole counts as failed because out/single.jpg is taken, though the album
    // listed before it has been copied in full.
    EXPECT_EQ(Op::ShellCopyFiles(list, Path("out")), XP_E_FILE_COPY_FAILED);
    EXPECT_EQ(Read("out/album/a.jpg"), "a");
    EXPECT_EQ(Read("out/album/sub/b.jpg"), "b");
    EXPECT_TRUE(fs::is_symlink(Native("out/album/link")));
    EXPECT_EQ(fs::read_symlink(Native("out/album/link")), Native("outside"));
    EXPECT_EQ(Read("out/single.jpg"), "already here");
    // An empty list is answered with XP_E_OUT_OF_MEMORY, as it is by ShellTransferFiles.
    EXPECT_EQ(Op::ShellCopyFiles(XpPathList{}, Path("out")), XP_E_OUT_OF_MEMORY);

    // A folder copied into itself is refused rather than copied for ever.
    EXPECT_EQ(Op::ShellCopyFiles(XpPathList{Path("album")}, Path("album/sub")), XP_E_FILE_COPY_FAILED);
    // The refusal has to come before the new folder is made inside the source.
    EXPECT_FALSE(Has("album/sub/album"));

    EXPECT_EQ(Op::ShellMoveFiles(XpPathList{Path("album")}, Path("moved")), XP_E_FILE_MOVE_FAILED); // no folder "moved"
    fs::create_directory(Native("moved"));
    EXPECT_EQ(Op::ShellMoveFiles(XpPathList{Path("album")}, Path("moved")), XP_OK);
    EXPECT_FALSE(Has("album"));
    EXPECT_EQ(Read("moved/album/sub/b.jpg"), "b");
    EXPECT_EQ(Read("outside/keep.jpg"), "k");
}

TEST_F(XpFileCopyTest, ShellTransferReplacesPairwise)
{
    Write("a", "new a");
    Write("b", "new b");
    Write("x", "old x");
    // Paths are matched by position, a with x and b with y. Unlike ShellCopyFiles, this form
    // replaces a file that stands at the target.
    EXPECT_EQ(Op::ShellTransferFiles({Path("a"), Path("b")}, {Path("x"), Path("y")}, false), XP_OK);
    EXPECT_EQ(Read("x"), "new a");
    EXPECT_EQ(Read("y"), "new b");
    EXPECT_EQ(Op::ShellTransferFiles({Path("a"), Path("b")}, {Path("x"), Path("y")}, true), XP_OK);
    EXPECT_FALSE(Has("a"));
    // One source and no target: lists of unequal length are refused. The last call below fails for
    // another reason, since a was moved away above.
    EXPECT_EQ(Op::ShellTransferFiles({Path("x")}, {}, false), XP_E_FILE_ARG);
    EXPECT_EQ(Op::ShellTransferFiles({}, {}, true), XP_E_OUT_OF_MEMORY);
    EXPECT_EQ(Op::ShellTransferFiles({Path("a")}, {Path("z")}, true), XP_E_FILE_MOVE_FAILED);
}

TEST_F(XpFileCopyTest, SizesOfFilesAndLists)
{
    Write("five", "12345");
    Write("two", "12");
    EXPECT_EQ(Op::GetFileSize(Path("five")), 5);
    EXPECT_EQ(Op::GetFileSize(XpString()), -1);
    EXPECT_EQ(Op::GetTotalSize({Path("five"), Path("two")}), 7);
    // The missing file enters the sum as -1, so the result is 5 - 1 = 4.
    EXPECT_EQ(Op::GetTotalSize({Path("five"), Path("missing")}), 4);
}

// --- Batches -------------------------------------------------------------------

TEST_F(XpFileCopyTest, DeleteFolderTreeCountsEveryItem)
{
    Write("tree/a", "1");
    Write("tree/b", "2");
    fs::create_directory(Native("tree/empty"));
    RecordingProgress progress;
    EXPECT_EQ(Op::DeleteFolderTree(Path("tree"), true, &progress), XP_OK);
    // Two files, the empty folder and the tree itself make four. The tree is reported last,
    // because a folder can go only after what it holds.
    EXPECT_EQ(progress.itemsTotal, 4);
    EXPECT_EQ(progress.itemsDone, 4);
    EXPECT_FALSE(Has("tree"));
    EXPECT_EQ(progress.sources.back(), Native("tree"));

    Write("full/a", "1");
    RecordingProgress single;
    // With false as the second argument, a folder that still holds something is refused, whether
    // or not progress is asked for.
    EXPECT_EQ(Op::DeleteFolderTree(Path("full"), false, &single), XP_E_FILE_FOLDER_NOT_EMPTY);
    EXPECT_EQ(Op::DeleteFolderTree(Path("full"), false, nullptr), XP_E_FILE_FOLDER_NOT_EMPTY);
    fs::remove(Native("full/a"));
    EXPECT_EQ(Op::DeleteFolderTree(Path("full"), false, &single), XP_OK);
    // The same progress object served the refused call, so the counts have to start afresh with
    // each operation.
    EXPECT_EQ(single.itemsTotal, 1);
    EXPECT_EQ(single.itemsDone, 1);
    EXPECT_EQ(Op::DeleteFolderTree(Path("full"), true, nullptr), XP_E_FILE_PATH_NOT_FOUND);
}

TEST_F(XpFileCopyTest, DeleteFolderTreeRemovesLinksButNotWhatTheyPointTo)
{
    Write("outside/precious.jpg", "p");
    Write("tree/sub/a", "1");
    fs::create_directory_symlink(Native("outside"), Native("tree/sub/to-outside"));
    // Points back to a folder above it; a walk that followed this link would go round without end.
    fs::create_directory_symlink(Native("tree"), Native("tree/sub/loop"));
    EXPECT_EQ(Op::DeleteFolderTree(Path("tree"), true, nullptr), XP_OK);
    EXPECT_FALSE(Has("tree"));
    EXPECT_EQ(Read("outside/precious.jpg"), "p");

    // A link given as the folder goes itself.
    fs::create_directory_symlink(Native("outside"), Native("alias"));
    EXPECT_EQ(Op::DeleteFolderTree(Path("alias"), true, nullptr), XP_OK);
    EXPECT_FALSE(Has("alias"));
    EXPECT_EQ(Read("outside/precious.jpg"), "p");
}

// Memory cards written by old cameras and other systems carry names that
// are not UTF-8. Every path a walk hands out names the file it came from, two
// such names stay two, and the names show readably.
TEST_F(XpFileCopyTest, NamesThatAreNotUtf8AreWalkedCopiedMovedAndDeletedWhole)
{
    const std::string cafe = "Caf\xE9.jpg";  // Latin-1
    // The bytes E9, FC and DF do not form valid UTF-8 where they stand here. The literal is split
    // because the hex escape would otherwise take the following e for one more digit.
    const std::string folder = "Gr\xFC\xDF" "e";
    // FF FE and FF FD differ in their last byte alone. Turning unreadable bytes into one
    // replacement character would make the two names the same, and one file would overwrite the
    // other.
    const std::map<std::string, std::string> files = {
        {cafe, "latin-1"},
        {"\xFF\xFE", "ff fe"},
        {"\xFF\xFD", "ff fd"},
        {folder + "/a.jpg", "a"},
        {"good.jpg", "good"},
    };
    for (const auto& [name, content] : files)
        Write("tree/" + name, content);

    // Walk the tree, copying each file by the path the walk handed out, then
    // move each copy on by its own walked path.
    std::map<std::string, std::string> copied;
    // Held in a std::function so that the lambda can call itself for subfolders. The keys of
    // copied are built from the paths the walk hands out, turned back into bytes, so the maps
    // compare equal only if no name changed on the way.
    std::function<void(const XpString&, const XpString&, const std::string&)> walk =
        [&](const XpString& from, const XpString& to, const std::string& relative) {
            XpDir dir(from);
            ASSERT_EQ(dir.FindFirst(XP_DIR_ALL, XpString()), XP_OK);
            while (const XpSharedPtr<XpAbstractFSObj> entry = dir.FindNext()) {
                const XpString name = Op::GetFileName(entry->GetPath());
                const std::string native = relative + name.ToUtf8();
                const XpString target = Op::JoinPath(to, name);
                if (entry->IsDirectory()) {
                    ASSERT_EQ(Op::MakeDirectory(target), XP_OK) << native;
                    walk(entry->GetPath(), target, native + "/");
                    continue;
                }
                // at throws for a name that is not in the map, so an altered name is noticed here
                // and not just in the final comparison.
                EXPECT_EQ(entry->GetSize(), int64_t(files.at(native).size())) << native;
                ASSERT_EQ(Op::CopyFile(entry->GetPath(), target, nullptr), XP_OK) << native;
                copied[native] = ReadFile(target.ToUtf8());
            }
        };
    ASSERT_EQ(Op::MakeDirectory(Path("copy")), XP_OK);
    walk(Path("tree"), Path("copy"), "");
    EXPECT_EQ(copied, files);
    // Five files and the one subfolder; the folder that is counted in is not included.
    EXPECT_EQ(XpDir(Path("tree")).CountEntries(true), 6);

    ASSERT_EQ(Op::MakeDirectory(Path("moved")), XP_OK);
    // Asks for files only, so the subfolder with its a.jpg stays behind in copy and is still there
    // for DeleteFolderTree to remove below.
    XpDir copies(Path("copy"));
    ASSERT_EQ(copies.FindFirst(XP_DIR_FILES, XpString()), XP_OK);
    while (const XpSharedPtr<XpAbstractFSObj> entry = copies.FindNext())
        EXPECT_EQ(Op::MoveFile(entry->GetPath(), Op::JoinPath(Path("moved"), Op::GetFileName(entry->GetPath())),
                               nullptr),
                  XP_OK);
    copies.FindClose();
    EXPECT_EQ(Read("moved/" + cafe), "latin-1");
    EXPECT_EQ(Read("moved/\xFF\xFE"), "ff fe");
    EXPECT_EQ(Read("moved/\xFF\xFD"), "ff fd");
    EXPECT_FALSE(Has("copy/" + cafe));

    // The whole tree goes, its folder included.
    RecordingProgress progress;
    EXPECT_EQ(Op::DeleteFolderTree(Path("tree"), true, &progress), XP_OK);
    EXPECT_FALSE(Has("tree"));
    // The six entries counted before and the folder tree itself.
    EXPECT_EQ(progress.itemsDone, 7);
    EXPECT_EQ(Op::DeleteFolderTree(Path("copy"), true, nullptr), XP_OK);
    EXPECT_FALSE(Has("copy"));

    // Shown to the user, the bytes read as the characters they meant.
    EXPECT_EQ(xpGetDisplayPath(Path("moved/" + cafe)), xpGetDisplayText(Path("moved")) + u"/Caf\u00e9.jpg");
    EXPECT_EQ(xpGetDisplayText(XpString::FromUtf8(folder)), u"Gr\u00fc\u00dfe");
}

TEST_F(XpFileCopyTest, DeleteItemsReportEachItemAndStopAtAFailure)
{
    Write("a", "1");
    Write("c", "3");
    RecordingProgress progress;
    EXPECT_EQ(Op::DeleteItems({Path("a"), Path("b"), Path("c")}, false, false, &progress), XP_E_FILE_NOT_FOUND);
    EXPECT_EQ(progress.itemsTotal, 3);
    EXPECT_EQ(progress.itemsDone, 1);
    // Two reports for a and two for b: the missing file is reported up to 100 as well, so
    // itemsDone, not the percentage, tells how many items were deleted. c gets no report because
    // the batch has stopped.
    EXPECT_EQ(progress.reports, (std::vector<double>{0.0, 100.0, 0.0, 100.0}));
    EXPECT_FALSE(Has("a"));
    EXPECT_TRUE(Has("c"));

    RecordingProgress one;
    EXPECT_EQ(Op::DeleteItem(Path("c"), false, false, &one), XP_OK);
    EXPECT_EQ(one.reports, (std::vector<double>{0.0, 100.0}));
    EXPECT_EQ(one.itemsDone, 1);
    Write("d", "4");
    EXPECT_EQ(Op::DeleteItem(Path("d"), false, true, nullptr), XP_OK);
    EXPECT_EQ(Op::DeleteFiles({Path("d")}, false), XP_E_FILE_NOT_FOUND);
}

TEST_F(XpFileCopyTest, ConcatenateJoinsFilesAndStopsWhenOneShrinks)
{
    Write("a", Blocks(600'000));
    Write("b", "tail");
    RecordingProgress progress;
    EXPECT_EQ(Op::ConcatenateFiles({Path("a"), Path("b")}, Path("joined"), &progress), XP_OK);
    EXPECT_EQ(Read("joined"), Blocks(600'000) + "tail");
    EXPECT_EQ(progress.reports.back(), 100.0);
    EXPECT_EQ(progress.itemsTotal, 2);
    // The count ends one short of itemsTotal, so the return value, not itemsDone, tells that the
    // join is complete.
    EXPECT_EQ(progress.itemsDone, 1);

    // The first source is cut short while it is read: the join goes on with
    // the next file instead of waiting for bytes that never come.
    RecordingProgress shrinking;
    // Cuts a from 600,000 bytes to 10 at the first report, by which time its first block has been
    // read.
    shrinking.answer = [&](int call, double) {
        if (call == 1)
            fs::resize_file(Native("a"), 10);
        return false;
    };
    EXPECT_EQ(Op::ConcatenateFiles({Path("a"), Path("b")}, Path("joined"), &shrinking), XP_OK);
    // That block is 0x40000, or 262,144 bytes. The next read of a finds nothing beyond it, and the
    // four bytes of b follow directly.
    EXPECT_EQ(Read("joined"), Blocks(600'000).substr(0, 0x40000) + "tail");

    RecordingProgress cancel;
    cancel.answer = [](int, double) { return true; };
    // The first block holds the whole of b, so its four bytes are written by the time the answer
    // takes effect. Unlike a cancelled CopyFile, the join leaves its partial result in place.
    EXPECT_EQ(Op::ConcatenateFiles({Path("b"), Path("b")}, Path("joined"), &cancel), XP_E_FILE_CANCELLED);
    EXPECT_EQ(Read("joined"), "tail"); // kept as far as it got
    EXPECT_EQ(Op::ConcatenateFiles({Path("b"), Path("missing")}, Path("joined"), nullptr), XP_E_FILE_NOT_FOUND);
}

TEST_F(XpFileCopyTest, StreamCopyKeepsTimesAndReadOnly)
{
    Write("src/photo.jpg", Blocks(300'000));
    // A time in the past, so the copy cannot match it merely by having just been made.
    const XpDateTime stamp(2006, 5, 6, 12, 34, 56);
    XpFile(Path("src/photo.jpg")).SetTimes(nullptr, &stamp, nullptr);
    fs::permissions(Native("src/photo.jpg"), fs::perms::owner_read);

    // The shared pointer on the next line owns the object. The plain pointer is kept to call it as
    // an XpFile and must not be deleted.
    auto* file = new XpFile(Path("src/photo.jpg"));
    const XpSharedPtr<XpAbstractFile> stream(file);
    ASSERT_EQ(file->Open(XP_FILE_READ, XP_SHARE_READ), XP_OK);
    RecordingProgress progress;
    EXPECT_EQ(Op::CopyStreamToFile(stream, Path("copy.jpg"), &progress), XP_OK);
    EXPECT_EQ(Read("copy.jpg"), Blocks(300'000));
    EXPECT_EQ(XpFile(Path("copy.jpg")).GetModificationTime(), stamp);
    EXPECT_TRUE(Op::IsReadOnly(Path("copy.jpg")));
    EXPECT_EQ(progress.reports.front(), 0.0);
    EXPECT_EQ(progress.reports.back(), 100.0);
    EXPECT_EQ(progress.sourcePath, Path("src/photo.jpg"));

    EXPECT_EQ(Op::CopyStreamToFile(XpSharedPtr<XpAbstractFile>(), Path("x"), nullptr), XP_E_FILE_ARG);
}

TEST_F(XpFileCopyTest, StreamCopyFailuresRemoveOnlyWhatTheCopyMade)
{
    auto* memory = new XpMemoryFile();
    const XpSharedPtr<XpAbstractFile> stream(memory);
    memory->SetPath(u"/somewhere/photo.jpg");
    ASSERT_EQ(memory->Open(XP_FILE_READ_WRITE, 0), XP_OK);
    const std::string data = Blocks(700'000);
    // Writing leaves the position at the end of the data, hence the Seek to 0 before a copy reads
    // the stream.
    ASSERT_EQ(memory->Write(data.data(), data.size(), nullptr), XP_OK);

    // Cancelled: the partial copy goes.
    memory->Seek(0, XP_SEEK_BEGIN);
    RecordingProgress cancel;
    cancel.answer = [](int call, double) { return call == 2; };
    EXPECT_EQ(Op::CopyStreamToFile(stream, Path("partial.jpg"), &cancel), XP_E_FILE_CANCELLED);
    EXPECT_FALSE(Has("partial.jpg"));

    // A destination that cannot be opened (a pipe without a reader) is left
    // where it is.
    ASSERT_EQ(::mkfifo(Native("pipe").c_str(), 0600), 0);
    // The cancelled copy has moved the position, so it is set back for the next one.
    memory->Seek(0, XP_SEEK_BEGIN);
    // The pipe stood there before and was never opened by the copy, so the clean-up after the
    // failure must not take it away.
    EXPECT_NE(Op::CopyStreamToFile(stream, Path("pipe"), nullptr), XP_OK);
    EXPECT_TRUE(fs::is_fifo(Native("pipe")));
    // A stream that fails half-way: the destination it emptied goes.
    auto* failing = new FailingStream();
    const XpSharedPtr<XpAbstractFile> broken(failing);
    failing->Write(data.data(), data.size(), nullptr);
    failing->Seek(0, XP_SEEK_BEGIN);
    // This file was also there before the copy, yet it has to go, unlike the pipe: what counts is
    // that the copy opened and emptied it.
    Write("target.jpg", "");
    EXPECT_EQ(Op::CopyStreamToFile(broken, Path("target.jpg"), nullptr), XP_E_FILE_ACCESS);
    EXPECT_FALSE(Has("target.jpg"));
}

TEST_F(XpFileCopyTest, StreamIntoFolderFindsAFreeName)
{
    struct Case {
        const char16_t* streamPath;
        std::vector<std::string> present;
        std::string expected;
    };
    // Numbers start at 2 and go before the extension, or at the end where there is none. The first
    // case has to pass over (2) to reach (3). The percent sign shows that the name is not taken
    // for a format string.
    const Case cases[] = {
        {u"/camera/photo.jpg", {"photo.jpg", "photo (2).jpg"}, "photo (3).jpg"},
        {u"/camera/100% crop.jpg", {"100% crop.jpg"}, "100% crop (2).jpg"},
        {u"/camera/new.jpg", {}, "new.jpg"},
        {u"/camera/README", {"README"}, "README (2)"},
    };
    for (const Case& c : cases) {
        // The position in the array numbers the folders into0, into1 and so on. This needs c to be
        // a reference, since a copy would lie at another address.
        const std::string folder = "into" + std::to_string(&c - cases);
        fs::create_directory(Native(folder));
        for (const std::string& name : c.present)
            Write(folder + "/" + name, "there");
        auto* memory = new XpMemoryFile();
        const XpSharedPtr<XpAbstractFile> stream(memory);
        memory->SetPath(c.streamPath);
        ASSERT_EQ(memory->Open(XP_FILE_READ_WRITE, 0), XP_OK);
        memory->Write("data", 4, nullptr);
        memory->Seek(0, XP_SEEK_BEGIN);

        XpString used;
        EXPECT_EQ(Op::CopyStreamIntoFolder(stream, Path(folder), true, nullptr, &used), XP_OK) << c.expected;
        EXPECT_EQ(used, Path(folder + "/" + c.expected));
        EXPECT_EQ(Read(folder + "/" + c.expected), "data");
        for (const std::string& name : c.present)
            EXPECT_EQ(Read(folder + "/" + name), "there");
    }

    auto* memory = new XpMemoryFile();
    const XpSharedPtr<XpAbstractFile> stream(memory);
    memory->SetPath(u"/camera/photo.jpg");
    XpString used = u"untouched";
    // into0 still holds photo.jpg from the first case. With false a taken name is an error, and
    // the output keeps the value it had before the call.
    EXPECT_EQ(Op::CopyStreamIntoFolder(stream, Path("into0"), false, nullptr, &used), XP_E_FILE_EXISTS);
    EXPECT_EQ(used, XpString(u"untouched"));
    // The first case used (3), so (4) is the name a search would have picked next.
    EXPECT_FALSE(Has("into0/photo (4).jpg"));
    EXPECT_EQ(Op::CopyStreamIntoFolder(XpSharedPtr<XpAbstractFile>(), Path("into0"), true, nullptr, nullptr),
              XP_E_FILE_ARG);
}

TEST_F(XpFileCopyTest, WriteProbes)
{
    Write("file", "x");
    EXPECT_TRUE(Op::IsWritableFile(Path("file")));
    EXPECT_FALSE(Op::IsWritableFile(Path("missing")));
    fs::permissions(Native("file"), fs::perms::owner_read);
    // This stands outside the check for root below, so the answer has to follow the permission
    // bits; root could still open the file for writing.
    EXPECT_FALSE(Op::IsWritableFile(Path("file")));

    EXPECT_TRUE(Op::IsFolderWritable(XpString::FromUtf8(m_dir.string())));
    EXPECT_TRUE(Ending(".tmp").empty());
    EXPECT_FALSE(Op::IsFolderWritable(Path("missing")));
    // Someone's file of the probe's name is used and kept.
    Write(".00000000.tmp", "theirs");
    EXPECT_TRUE(Op::IsFolderWritable(XpString::FromUtf8(m_dir.string())));
    EXPECT_EQ(Read(".00000000.tmp"), "theirs");
    EXPECT_EQ(Ending(".tmp").size(), 1u);

    if (::geteuid() != 0) {
        fs::create_directory(Native("locked"));
        // Leaves reading and searching but no writing, a limit that root would get past.
        fs::permissions(Native("locked"), fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(Op::IsFolderWritable(Path("locked")));
        EXPECT_TRUE(fs::is_empty(Native("locked")));
    }
}

// Refuses every write step, as a full disk would.
XpResult RefuseEveryStep()
{
    return XP_E_FILE_DISK_FULL;
}

// A failed copy, move or move to the trash keeps the system's reason for
// the caller (and none that an earlier failure left), and leaves the source
// and the destination as they were: the refusals hold for root too (a
// folder of the process file system takes no new files; the write steps
// are refused by the hook).
TEST_F(XpTrashTest, FailuresKeepTheSystemsReasonAndChangeNothing)
{
    Write("a.jpg", "picture");
    fs::create_directory(Native("out"));
    const XpResult refused = Op::CopyFile(Path("a.jpg"), u"/proc/sys/a.jpg", nullptr);
    EXPECT_EQ(refused, XP_E_FILE_NOT_FOUND);
    EXPECT_EQ(Op::SystemErrorOf(refused), ENOENT);
    // The stored reason belongs to one result code; asking with another gives 0 even right after a
    // failure.
    EXPECT_EQ(Op::SystemErrorOf(XP_E_FILE_DISK_FULL), 0) << "only the reason of that code";

    xpSetWriteStepHook(&RefuseEveryStep);
    const XpResult full = Op::CopyFile(Path("a.jpg"), Path("out/a.jpg"), nullptr);
    // Asked for before the next operation runs, since that one may fail too and put its own reason
    // in this one's place.
    const int fullReason = Op::SystemErrorOf(full);
    const XpResult moved = Op::MoveFile(Path("a.jpg"), Path("out/a.jpg"), nullptr);
    const XpResult trashed = Op::DeleteToRecycleBin(Path("a.jpg"));
    const int trashReason = Op::SystemErrorOf(trashed);
    xpSetWriteStepHook(nullptr);
    EXPECT_EQ(full, XP_E_FILE_DISK_FULL);
    EXPECT_EQ(fullReason, 0) << "no reason of the system's, and none left from the failure before";
    EXPECT_EQ(moved, XP_E_FILE_DISK_FULL);
    // The trash answers with its own delete code although the step was refused for a full disk, so
    // callers cannot learn that cause from the code.
    EXPECT_EQ(trashed, XP_E_FILE_DELETE_FAILED);
    EXPECT_EQ(trashReason, 0);
    EXPECT_EQ(Read("a.jpg"), "picture");
    EXPECT_TRUE(fs::is_empty(Native("out")));
    // Passes both when the trash folder was not made at all and when it was made and left empty.
    EXPECT_TRUE(!Has("data/Trash/info") || fs::is_empty(Native("data/Trash/info")));
    EXPECT_TRUE(!Has("data/Trash/files") || fs::is_empty(Native("data/Trash/files")));
}

TEST_F(XpTrashTest, FilesOnAnotherVolumeGoToThatVolumesTrash)
{
    struct stat here, there;
    if (::stat(m_dir.c_str(), &here) != 0 || ::stat("/dev/shm", &there) != 0 || here.st_dev == there.st_dev ||
        ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second writable volume";
    const std::string name = m_dir.filename().string() + ".jpg";
    const std::string far = "/dev/shm/" + name;
    std::ofstream(far) << "far";
    // A volume other than the one holding the home trash keeps its trash at its top, in a folder
    // named after the user's number.
    const std::string trash = "/dev/shm/.Trash-" + std::to_string(::getuid());
    // Noted before the call, because the user may already have a trash on this volume. If so, just
    // the two files of this test are removed at the end, and otherwise the whole folder goes.
    const bool trashExisted = fs::exists(trash);

    EXPECT_EQ(Op::DeleteToRecycleBin(XpString::FromUtf8(far)), XP_OK);
    EXPECT_FALSE(fs::exists(far));
    EXPECT_TRUE(fs::exists(trash + "/files/" + name));
    std::ifstream in(trash + "/info/" + name + ".trashinfo");
    std::string header, path;
    std::getline(in, header);
    std::getline(in, path);
    EXPECT_EQ(path, "Path=" + name); // relative to the volume's top
    EXPECT_FALSE(Has("data/Trash/files/" + name));

    if (trashExisted) {
        fs::remove(trash + "/files/" + name);
        fs::remove(trash + "/info/" + name + ".trashinfo");
    } else {
        fs::remove_all(trash);
    }
}

} // namespace xp_file_copy_test
