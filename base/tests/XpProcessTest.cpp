#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/XpFileOperation.h"
#include "base/XpProcess.h"
#include "base/XpProgramStart.h"
#include "fixtures/Eventually.h"
#include "fixtures/XpTempDir.h"

namespace xp_process_test {

namespace {

const XpString kShell = u"/bin/sh";

// Starts "/bin/sh -c script" with further words after the script ($0, $1, ...).
XpResult StartScript(XpProcess& process, const char16_t* script, std::vector<XpString> words = {},
                     int32_t priority = 7)
{
    std::vector<XpString> arguments{u"-c", script};
    arguments.insert(arguments.end(), words.begin(), words.end());
    return process.Start(kShell, arguments, priority);
}

// Everything the child writes until its output ends; the code that ended it.
std::string ReadAll(XpProcess& process, XpResult* end = nullptr)
{
    std::string text;
    char buffer[64];
    for (;;) {
        uint64_t got = 0;
        const XpResult result = process.ReadOutput(buffer, sizeof buffer, &got);
        if (result != XP_OK) {
            if (end)
                *end = result;
            EXPECT_EQ(got, 0u);
            return text;
        }
        text.append(buffer, got);
    }
}

} // namespace

TEST(XpProcessTest, ArgumentsArriveAsTheyAreAndOutputEndsWithTheChild)
{
    XpProcess process;
    ASSERT_EQ(StartScript(process, u"printf '[%s]' \"$@\"; echo ' err' >&2", {u"sh", u"a b", u"\"c d\""}), XP_OK);
    EXPECT_GT(process.GetProcessId(), 0);
    XpResult end = XP_OK;
    // The output ends when the child has gone: the reader is not left waiting.
    EXPECT_EQ(ReadAll(process, &end), "[a b][\"c d\"] err\n");
    EXPECT_EQ(end, XP_E_FILE_EOF);
    int32_t code = -1;
    EXPECT_EQ(process.Wait(&code), XP_OK);
    EXPECT_EQ(code, 0);
}

TEST(XpProcessTest, ChildDyingSilentlyEndsTheOutput)
{
    XpProcess process;
    ASSERT_EQ(StartScript(process, u"kill -9 $$"), XP_OK);
    XpResult end = XP_OK;
    EXPECT_EQ(ReadAll(process, &end), "");
    EXPECT_EQ(end, XP_E_FILE_EOF);
    int32_t code = 0;
    EXPECT_EQ(process.Wait(&code), XP_OK);
    EXPECT_EQ(code, 128 + 9);
}

TEST(XpProcessTest, WaitStoresTheExitCodeOnce)
{
    XpProcess process;
    int32_t code = -1;
    EXPECT_EQ(process.Wait(&code), XP_E_INVALID_HANDLE);
    ASSERT_EQ(StartScript(process, u"exit 3"), XP_OK);
    EXPECT_EQ(process.Wait(&code), XP_OK);
    EXPECT_EQ(code, 3);
    EXPECT_EQ(process.Wait(&code), XP_E_INVALID_HANDLE);
    EXPECT_EQ(process.GetProcessId(), 0);

    // A second start on the same object.
    ASSERT_EQ(StartScript(process, u"exit 4"), XP_OK);
    EXPECT_EQ(process.Wait(nullptr), XP_OK);
}

TEST(XpProcessTest, PipesRefuseNullBuffersAndMissingPipes)
{
    XpProcess process;
    char buffer[4];
    uint64_t count = 7;
    EXPECT_EQ(process.ReadOutput(buffer, sizeof buffer, &count), XP_E_FILE_ARG);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(process.WriteInput(buffer, sizeof buffer, nullptr), XP_E_FILE_ARG);

    ASSERT_EQ(StartScript(process, u"exit 0"), XP_OK);
    EXPECT_EQ(process.ReadOutput(nullptr, 4, nullptr), XP_E_FILE_ARG);
    EXPECT_EQ(process.WriteInput(nullptr, 4, nullptr), XP_E_FILE_ARG);
    process.ClosePipes();
    EXPECT_EQ(process.ReadOutput(buffer, sizeof buffer, nullptr), XP_E_FILE_ARG);
    EXPECT_EQ(process.Wait(nullptr), XP_OK);
}

TEST(XpProcessTest, InputReachesTheChild)
{
    XpProcess process;
    ASSERT_EQ(StartScript(process, u"read line; echo \"got $line\"; cat"), XP_OK);
    uint64_t written = 0;
    EXPECT_EQ(process.WriteInput("hello\nrest", 10, &written), XP_OK);
    EXPECT_EQ(written, 10u);
    process.CloseInput(); // cat sees the end of its input
    EXPECT_EQ(ReadAll(process), "got hello\nrest");
    EXPECT_EQ(process.Wait(nullptr), XP_OK);
}

TEST(XpProcessTest, WritingToAChildThatHasGoneFailsQuietly)
{
    XpProcess process;
    ASSERT_EQ(StartScript(process, u"exec 0<&-; exit 0"), XP_OK);
    ASSERT_EQ(process.Wait(nullptr), XP_OK);
    // Without care this would raise SIGPIPE and end the test program.
    EXPECT_NE(process.WriteInput("x", 1, nullptr), XP_OK);
}

TEST(XpProcessTest, StartFailuresLeaveNothingOpen)
{
    XpProcess process;
    EXPECT_EQ(process.Start(u"/no/such/program", {}, 2), XP_E_FILE_NOT_FOUND);
    EXPECT_EQ(process.GetProcessId(), 0);
    char buffer[4];
    EXPECT_EQ(process.ReadOutput(buffer, sizeof buffer, nullptr), XP_E_FILE_ARG);
    EXPECT_EQ(process.Wait(nullptr), XP_E_INVALID_HANDLE);
}

TEST(XpProcessTest, PriorityIndexSetsTheChildsNiceValue)
{
    errno = 0;
    const int parentNice = ::getpriority(PRIO_PROCESS, 0);
    struct Case {
        int32_t index;
        int nice;
    };
    for (const Case c : {Case{0, 19}, Case{1, 10}, Case{7, parentNice}}) {
        if (c.nice < parentNice)
            continue; // raising needs privileges
        XpProcess process;
        // The child waits for a line, so it is still there to be asked.
        ASSERT_EQ(StartScript(process, u"read x", {}, c.index), XP_OK);
        errno = 0;
        EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(process.GetProcessId())), c.nice) << c.index;
        process.WriteInput("\n", 1, nullptr);
        EXPECT_EQ(process.Wait(nullptr), XP_OK);
    }
}

// --- RunProgram ----------------------------------------------------------------

TEST(XpRunProgramTest, TooLongCommandIsRefused)
{
    const XpString program(std::u16string(300, u'p'));
    const XpString arguments(std::u16string(200, u'a'));
    EXPECT_EQ(XpFileOperation::RunProgram(program, arguments, nullptr, nullptr), XP_E_FILE_ARG);
    // "/bin/true" has 9 characters: 500 in all are refused, 499 run.
    EXPECT_EQ(XpFileOperation::RunProgram(u"/bin/true", XpString(std::u16string(491, u'a')), nullptr, nullptr),
              XP_E_FILE_ARG);
    int32_t code = -1;
    EXPECT_EQ(XpFileOperation::RunProgram(u"/bin/true", XpString(std::u16string(490, u'a')), &code, nullptr), XP_OK);
    EXPECT_EQ(code, 0);
}

TEST(XpRunProgramTest, ArgumentsAreSplitLikeACommandLine)
{
    const xpfixtures::XpTempDir temp;
    const std::string out = temp.Native("out");
    // Quoted words, a quote escaped inside them, and a doubled quote. The
    // output file is the script's $0, a quoted word of its own: the
    // temporary folder's path may hold blanks and quotes of the shell.
    const XpString arguments = XpString::FromUtf8("-c \"printf '[%s]' \\\"$@\\\" > \\\"$0\\\"\" \"" + out +
                                                  "\" \"two words\" a\\\"b \"x\"\"y\"");
    int32_t code = -1;
    EXPECT_EQ(XpFileOperation::RunProgram(u"sh", arguments, &code, nullptr), XP_OK);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(temp.Read("out"), "[two words][a\"b][x\"y]");
}

TEST(XpRunProgramTest, ExitCodesAndProgramsLeftToTheCaller)
{
    int32_t code = -1;
    int32_t id = -1;
    EXPECT_EQ(XpFileOperation::RunProgram(u"/bin/sh", u"-c \"exit 7\"", &code, &id), XP_OK);
    EXPECT_EQ(code, 7);
    EXPECT_EQ(id, 0);

    EXPECT_EQ(XpFileOperation::RunProgram(u"/bin/sh", u"-c \"exit 5\"", nullptr, &id), XP_OK);
    EXPECT_GT(id, 0);
    EXPECT_EQ(XpFileOperation::WaitProgram(id, &code), XP_OK);
    EXPECT_EQ(code, 5);
    EXPECT_EQ(XpFileOperation::WaitProgram(id, &code), XP_E_INVALID_HANDLE);
    EXPECT_EQ(XpFileOperation::WaitProgram(0, &code), XP_E_INVALID_HANDLE);

    EXPECT_EQ(XpFileOperation::RunProgram(u"/bin/true", u"", nullptr, nullptr), XP_OK);
    EXPECT_EQ(XpFileOperation::RunProgram(u"/no/such/program", u"", &code, nullptr), XP_E_FAIL);
}

// --- Detached starts -------------------------------------------------------------

namespace {

// Waits for a file that a started program makes by renaming, so that it is
// complete when it shows.
bool waitForFile(const xpfixtures::XpTempDir& temp, const std::string& name)
{
    return xpfixtures::Eventually([&] { return ::access(temp.Native(name).c_str(), F_OK) == 0; });
}

} // namespace

TEST(XpStartProgramTest, ArgumentsArriveAsWordsAndTheProgramRunsInASessionOfItsOwn)
{
    const xpfixtures::XpTempDir temp;
    const std::string out = temp.Native("out");
    // The script writes its arguments, one per bracket, and whether it leads
    // a session of its own (its session id is its process id), into the
    // file named by its $0.
    const XpString script = XpString(
        u"printf '[%s]' \"$@\" > \"$0.tmp\"; "
        u"set -- $(cat /proc/$$/stat); if [ \"$6\" = \"$$\" ]; then echo ' own' >> \"$0.tmp\"; fi; "
        u"mv \"$0.tmp\" \"$0\"");
    int32_t id = 0;
    EXPECT_EQ(xpStartProgram(u"sh", {u"-c", script, XpString::FromUtf8(out), u"two words", u"a\"b", u"", u"$HOME;x"},
                             &id),
              XP_OK);
    EXPECT_GT(id, 0);
    ASSERT_TRUE(waitForFile(temp, "out"));
    EXPECT_EQ(temp.Read("out"), "[two words][a\"b][][$HOME;x] own\n");

    EXPECT_EQ(xpStartProgram(u"/no/such/program", {}, &id), XP_E_FILE_NOT_FOUND);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(xpStartProgram(u"", {}, nullptr), XP_E_FILE_NOT_FOUND);
    temp.Write("plain", "not a program");
    EXPECT_EQ(xpStartProgram(XpString::FromUtf8(temp.Native("plain")), {}, nullptr), XP_E_FILE_ACCESS);
}

// A program started for the user keeps nothing of ours open: a descriptor
// this process holds without close-on-exec (a pipe whose reader waits for
// its end, a lock) is closed in it, and it reads no input of ours.
TEST(XpStartProgramTest, TheProgramGetsNoDescriptorOfOursAndNoInput)
{
    const xpfixtures::XpTempDir temp;
    const std::string out = temp.Native("out");
    int ends[2] = {-1, -1};
    ASSERT_EQ(::pipe(ends), 0);
    const std::string leaked = std::to_string(ends[1]);
    const XpString script = XpString::FromUtf8(
        "{ if [ -e /proc/$$/fd/" + leaked +
        " ]; then echo open; else echo closed; fi; readlink /proc/$$/fd/0; } > \"$0.tmp\"; mv \"$0.tmp\" \"$0\"");
    EXPECT_EQ(xpStartProgram(u"sh", {u"-c", script, XpString::FromUtf8(out)}, nullptr), XP_OK);
    const bool written = waitForFile(temp, "out");
    ::close(ends[0]);
    ::close(ends[1]);
    ASSERT_TRUE(written);
    EXPECT_EQ(temp.Read("out"), "closed\n/dev/null\n");
}

TEST(XpStartProgramTest, TheDesktopsOpenerGetsThePathAsOneWord)
{
    const xpfixtures::XpTempDir temp;
    // A stand-in for the desktop's opener, first in the search path.
    temp.Write("bin/xdg-open", "#!/bin/sh\nprintf '[%s]' \"$@\" > \"$0.out.tmp\"; mv \"$0.out.tmp\" \"$0.out\"\n");
    ASSERT_EQ(::chmod(temp.Native("bin/xdg-open").c_str(), 0755), 0);
    const char* saved = std::getenv("PATH");
    const std::string path = saved ? saved : "";
    ::setenv("PATH", (temp.Native("bin") + ":" + path).c_str(), 1);
    const XpResult started = xpOpenWithDefaultProgram(u"/photos/My Trip/IMG 0001.jpg");
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(started, XP_OK);
    ASSERT_TRUE(waitForFile(temp, "bin/xdg-open.out"));
    EXPECT_EQ(temp.Read("bin/xdg-open.out"), "[/photos/My Trip/IMG 0001.jpg]");
    EXPECT_EQ(xpOpenWithDefaultProgram(u""), XP_E_FILE_NOT_FOUND);
}

} // namespace xp_process_test
