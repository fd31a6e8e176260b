// Writing settings and versions back into RAW files when things go wrong:
// names planted by someone else, files reached through links, a full disk,
// and a writer killed at every step of its write. The file always opens
// with its old state or its new one, and nothing outside it is touched.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <initializer_list>
#include <filesystem>
#include <string>
#include <vector>

#include "base/XpFile.h"
#include "base/XpFileReplacement.h"
#include "base/XpMemoryFile.h"
#include "engine/core/EngineResult.h"
#include "engine/core/RawImageFile.h"
#include "engine/core/RawVersionList.h"
#include "engine/formats/Qm2FixedLayout.h"
#include "fixtures/XpTempDir.h"
#include "fixtures/raw/RawFileWriter.h"
#include "imaging/XpDevelopmentParameters.h"
#include "imaging/XpImageIoJpeg.h"
#include "imaging/XpImageIoRaw.h"
#include "imaging/XpTiffTagManager.h"

namespace raw_write_back_safety_test {

using namespace vize_moriva;
namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> rawBytes(xpfixtures::RawFileOptions o)
{
    // A .QM2 file is rewritten in its fixed layout, which it must fit.
    if (o.format == xpfixtures::RawFormat::Qm2)
        o.minimumLength = uint64_t(kQm2HeaderBytes) - 1024 + uint64_t(o.width) * o.height * 2;
    const xpfixtures::RawFile raw = xpfixtures::WriteRawFile(o);
    EXPECT_TRUE(raw.error.empty()) << raw.error;
    return raw.bytes;
}

XpString cameraVzk(const xpfixtures::XpTempDir& temp, const std::string& name)
{
    return temp.WriteBytes(name, rawBytes(xpfixtures::RawFileOptions{}));
}

// A small picture keeps the many writes of these tests quick.
XpString cameraQm2(const xpfixtures::XpTempDir& temp, const std::string& name)
{
    xpfixtures::RawFileOptions o;
    o.format = xpfixtures::RawFormat::Qm2;
    o.modelCode = 1;
    o.width = 160;
    o.height = 120;
    o.previewWidth = 160;
    o.previewHeight = 120;
    return temp.WriteBytes(name, rawBytes(o));
}

// Settings that differ from every file's as-shot ones.
XpDevelopmentParameters changedSettings(const XpString& path, int32_t exposure)
{
    RawImageFile file;
    EXPECT_EQ(file.open(path, false), kEngineOk);
    UserAdjuster settings = file.adjuster() ? *file.adjuster() : UserAdjuster();
    settings.userExposure = exposure;
    XpDevelopmentParameters parameters;
    parameters.SetAdjuster(settings);
    return parameters;
}

XpResult writeSettings(const XpString& path, int32_t exposure)
{
    const XpDevelopmentParameters parameters = changedSettings(path, exposure);
    XpImageIoQMT_RAW io;
    return io.WriteDevelopmentParameters(path, path, &parameters, nullptr, false, 0, nullptr, nullptr, false);
}

int32_t exposureOf(const XpString& path)
{
    RawImageFile file;
    return file.open(path, false) == kEngineOk && file.adjuster() ? file.adjuster()->userExposure : -99999;
}

std::vector<std::string> temporariesIn(const fs::path& folder)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (xpIsReplacementTemporaryName(XpString::FromUtf8(entry.path().filename().string())))
            found.push_back(entry.path().filename().string());
    return found;
}

// What a reader sees of a file with versions: the current version (index
// and contrast), and the bytes of the large preview and the thumbnail,
// which must decode.
struct State {
    int32_t index = -1;
    int32_t contrast = 0;
    int32_t exposure = 0;
    std::string preview;
    std::string thumbnail;
    bool operator==(const State&) const = default;
};

std::string slotBytes(const std::string& file, const XpTiffTagIFD* ifd)
{
    const uint32_t offset = ifd ? ifd->FindLong(513) : 0;
    const uint32_t length = ifd ? ifd->FindLong(514) : 0;
    if (offset == 0 || length == 0 || uint64_t(offset) + length > file.size())
        return {};
    std::string bytes = file.substr(offset, length);
    XpMemoryFile stream(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), false);
    XpImageIoJpeg jpeg;
    EXPECT_NE(jpeg.ReadEmbeddedImage(stream, 0, length, 1), nullptr) << "a preview that does not decode";
    return bytes;
}

State stateOf(const xpfixtures::XpTempDir& temp, const std::string& name)
{
    State state;
    RawImageFile file;
    EXPECT_EQ(file.open(temp.Path(name), true), kEngineOk);
    if (!file.versions() || !file.versions()->current())
        return state;
    state.index = file.versions()->currentIndex();
    state.contrast = file.versions()->current()->getAdjuster().userContrast;
    state.exposure = file.versions()->current()->getAdjuster().userExposure;
    XpImageIoQMT_RAW io;
    const XpSharedPtr<XpTiffTagManager> tags = io.ReadTagManager(temp.Path(name));
    EXPECT_TRUE(tags);
    const std::string bytes = temp.Read(name);
    state.preview = slotBytes(bytes, tags ? tags->IfdAt(0) : nullptr);
    state.thumbnail = slotBytes(bytes, tags ? tags->IfdAt(1) : nullptr);
    return state;
}

// The write-step hook of a child that is to die at step g_killAt.
int g_step = 0;
int g_killAt = 0;
XpResult killAtStep()
{
    if (++g_step == g_killAt)
        ::raise(SIGKILL);
    return XP_OK;
}

// The versions of the camera file `source` and a new one with the given
// contrast, made current, written to path.
XpResult writeVersionsWithNewCurrent(const XpString& source, const XpString& path, int32_t contrast)
{
    RawImageFile document;
    if (document.open(source, true) != kEngineOk || !document.versions())
        return XP_E_FAIL;
    RawVersionList* list = document.versions();
    UserAdjuster added = list->current()->getAdjuster();
    added.userContrast = contrast;
    if (list->addCopy(added, nullptr, nullptr, false) != kEngineOk ||
        list->setCurrentIndex(list->count() - 1) != kEngineOk)
        return XP_E_FAIL;
    XpImageIoQMT_RAW io;
    return io.WriteVersions(source, path, *list, 0, nullptr, nullptr);
}

// The operations a child can be asked to run on a file: settings written
// back, another version made current, a version list written from the
// camera file `source`.
XpResult runOperation(const std::string& operation, const XpString& path, const XpString& source)
{
    if (operation == "settings")
        return writeSettings(path, 70);
    if (operation == "current") {
        XpImageIoQMT_RAW io;
        return io.SetCurrentVersion(path, 0);
    }
    return writeVersionsWithNewCurrent(source, path, 3);
}

// The children are forked by a helper: this test program started afresh
// (a fork of a process with threads could not start threads of its own
// under every sanitizer), which has no thread of its own and forks one child
// for every step it is sent. Each child is thus what a fresh start of the
// program would be, without the cost of one start per step. The helper is
// told what to do through its environment, reads the steps from its input
// and answers each with the child's wait status on descriptor 3; ChildSide
// below runs it.
constexpr char kChildOperation[] = "XP_WRITEBACK_CHILD_OPERATION";
constexpr char kChildPath[] = "XP_WRITEBACK_CHILD_PATH";
constexpr char kChildSource[] = "XP_WRITEBACK_CHILD_SOURCE";
constexpr int kStatusDescriptor = 3;

// A line of text read from a descriptor one byte at a time (nothing beyond
// the line is taken); false at the end of the input.
bool readLine(int fd, std::string& line)
{
    line.clear();
    char c = 0;
    for (;;) {
        const ssize_t got = ::read(fd, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        if (c == '\n')
            return true;
        line.push_back(c);
    }
}

bool writeLine(int fd, const std::string& text)
{
    const std::string line = text + "\n";
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t put = ::write(fd, line.data() + done, line.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += size_t(put);
    }
    return true;
}

// The helper that runs one operation on a file in children killed at the
// steps asked for.
class KilledWriters {
public:
    KilledWriters(const std::string& operation, const XpString& path, const XpString& source)
    {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry; ++entry)
            environment.emplace_back(*entry);
        environment.push_back(std::string(kChildOperation) + "=" + operation);
        environment.push_back(std::string(kChildPath) + "=" + path.ToUtf8());
        environment.push_back(std::string(kChildSource) + "=" + source.ToUtf8());
        std::vector<char*> envp;
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        // A helper that died answers a step with the end of its pipe, not
        // with a signal that would end this test program.
        m_oldPipeHandler = ::signal(SIGPIPE, SIG_IGN);
        int steps[2] = {-1, -1};
        int statuses[2] = {-1, -1};
        if (::pipe2(steps, O_CLOEXEC) != 0 || ::pipe2(statuses, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "no pipes for the helper";
            closeAll({steps[0], steps[1], statuses[0], statuses[1]});
            return;
        }
        std::string program = "/proc/self/exe";
        std::string filter = "--gtest_filter=RawWriteBackSafety.ChildSide";
        char* argv[] = {program.data(), filter.data(), nullptr};
        // The helper's own test report is not this test's output.
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, steps[0], STDIN_FILENO);
        ::posix_spawn_file_actions_adddup2(&actions, statuses[1], kStatusDescriptor);
        ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        const int spawned = ::posix_spawn(&m_helper, program.c_str(), &actions, nullptr, argv, envp.data());
        ::posix_spawn_file_actions_destroy(&actions);
        closeAll({steps[0], statuses[1]});
        m_steps = steps[1];
        m_statuses = statuses[0];
        if (spawned != 0) {
            ADD_FAILURE() << "the helper could not be started";
            m_helper = 0;
        }
    }

    // Ends the helper: without more steps it returns.
    ~KilledWriters()
    {
        closeAll({m_steps});
        if (m_helper > 0) {
            int status = 0;
            EXPECT_EQ(::waitpid(m_helper, &status, 0), m_helper);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the helper failed: " << status;
        }
        closeAll({m_statuses});
        ::signal(SIGPIPE, m_oldPipeHandler);
    }

    KilledWriters(const KilledWriters&) = delete;
    KilledWriters& operator=(const KilledWriters&) = delete;

    // Runs the operation in a child killed at its write step `step`. True
    // when the child finished before it reached that step.
    bool runKilledAt(int step)
    {
        std::string answer;
        if (m_helper <= 0 || !writeLine(m_steps, std::to_string(step)) || !readLine(m_statuses, answer)) {
            ADD_FAILURE() << "the helper did not answer";
            return true;
        }
        if (answer.rfind("status ", 0) != 0) {
            ADD_FAILURE() << "the helper: " << answer;
            return true;
        }
        const int status = std::atoi(answer.c_str() + 7);
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), SIGKILL);
            return false;
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        return true;
    }

private:
    static void closeAll(std::initializer_list<int> fds)
    {
        for (int fd : fds)
            if (fd >= 0)
                ::close(fd);
    }

    sighandler_t m_oldPipeHandler = SIG_DFL;
    pid_t m_helper = 0;
    int m_steps = -1;
    int m_statuses = -1;
};

// The threads of this process, from /proc/self/status; 0 when unknown.
int threadCount()
{
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    std::string text;
    char block[4096];
    for (ssize_t got; (got = ::read(fd, block, sizeof block)) > 0;)
        text.append(block, size_t(got));
    ::close(fd);
    const size_t at = text.find("\nThreads:");
    return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + 9);
}

// Kills a child at every write step of the operation on `name` and checks
// that each time the file shows the old state or the new one; then that
// the next write-back into the folder removes what the children left.
void killAtEveryStep(const xpfixtures::XpTempDir& temp, const std::string& name, const std::string& operation,
                     const XpString& source)
{
    const State before = stateOf(temp, name);
    // The new state, from an undisturbed run on a copy.
    xpfixtures::XpTempDir other("other");
    fs::copy_file(temp.Native(name), other.Native(name));
    ASSERT_EQ(runOperation(operation, other.Path(name), source), XP_OK);
    const State after = stateOf(other, name);
    ASSERT_FALSE(before == after);

    const std::string original = temp.Read(name);
    KilledWriters writers(operation, temp.Path(name), source);
    int step = 1;
    for (; step < 200; ++step) {
        SCOPED_TRACE(step);
        const bool finished = writers.runKilledAt(step);
        const State seen = stateOf(temp, name);
        EXPECT_TRUE(seen == before || seen == after);
        if (finished) {
            EXPECT_TRUE(seen == after);
            // The run that finished removed what the killed one left.
            EXPECT_TRUE(temporariesIn(temp.Dir()).empty());
            break;
        }
        // The killed child left its temporary file; the one before it was
        // removed by this child's own start.
        EXPECT_EQ(temporariesIn(temp.Dir()).size(), 1u);
        // Back to the old file for the next step.
        if (!(seen == before))
            temp.Write(name, original);
    }
    EXPECT_GT(step, 3);
    EXPECT_LT(step, 200);
}

XpResult g_injected = XP_OK;
int g_stepsBeforeFailure = 0;
XpResult failAfterSteps()
{
    return g_stepsBeforeFailure-- > 0 ? XP_OK : g_injected;
}

} // namespace

TEST(RawWriteBackSafety, PlantedLinksAreNeverWrittenThrough)
{
    xpfixtures::XpTempDir temp;
    xpfixtures::XpTempDir outside("outside");
    outside.Write("victim", "someone's file");
    const XpString photo = cameraVzk(temp, "photo.VZK");
    // Every name a write-back into this folder could take, and the names
    // writers used before.
    std::vector<std::string> planted = {"photo.VZK.saving", ".vize-writing-0", "tmp_0.VZK"};
    for (int n = 0; n < 12; ++n)
        planted.push_back(".vize-writing-" + std::to_string(n) + ".VZK");
    for (const std::string& name : planted)
        fs::create_symlink(outside.Native("victim"), temp.Dir() / name);

    ASSERT_EQ(writeSettings(photo, 120), XP_OK);
    EXPECT_EQ(outside.Read("victim"), "someone's file");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(temp.Dir() / "photo.VZK")));
    EXPECT_EQ(exposureOf(photo), 120);
    for (const std::string& name : planted)
        EXPECT_TRUE(fs::is_symlink(temp.Dir() / name)) << name;
    EXPECT_EQ(outside.EntryNames(), (std::vector<std::string>{"victim"}));
}

TEST(RawWriteBackSafety, ALinkedFileIsWrittenWhereTheLinkLeadsAndKeepsItsMode)
{
    xpfixtures::XpTempDir temp;
    fs::create_directories(temp.Dir() / "card");
    const XpString real = cameraVzk(temp, "card/photo.VZK");
    ASSERT_EQ(::chmod(temp.Native("card/photo.VZK").c_str(), 0600), 0);
    fs::create_symlink("card/photo.VZK", temp.Dir() / "photo.VZK");
    const XpString link = temp.Path("photo.VZK");

    ASSERT_EQ(writeSettings(link, 80), XP_OK);
    ASSERT_TRUE(fs::is_symlink(temp.Dir() / "photo.VZK"));
    EXPECT_EQ(fs::read_symlink(temp.Dir() / "photo.VZK"), fs::path("card/photo.VZK"));
    EXPECT_EQ(exposureOf(real), 80);
    struct stat status {};
    ASSERT_EQ(::stat(temp.Native("card/photo.VZK").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, mode_t(0600));
    EXPECT_EQ(status.st_uid, ::geteuid());
    EXPECT_TRUE(temporariesIn(temp.Dir()).empty());
    EXPECT_TRUE(temporariesIn(temp.Dir() / "card").empty());

    // A file with a second hard link is refused: a replacement would leave
    // the other name with the old settings.
    fs::create_hard_link(temp.Dir() / "card" / "photo.VZK", temp.Dir() / "backup.VZK");
    const std::string before = temp.Read("card/photo.VZK");
    EXPECT_EQ(writeSettings(link, 40), XP_E_FILE_NOT_SUPPORTED);
    EXPECT_EQ(temp.Read("card/photo.VZK"), before);
    EXPECT_TRUE(temporariesIn(temp.Dir() / "card").empty());
}

TEST(RawWriteBackSafety, AFullDiskAnswersDiskFullAndLeavesTheFileAsItWas)
{
    xpfixtures::XpTempDir temp;
    const XpString source = cameraQm2(temp, "b.qm2");
    ASSERT_EQ(writeVersionsWithNewCurrent(source, temp.Path("photo.VZK"), -4), XP_OK);
    const std::string original = temp.Read("photo.VZK");
    // The disk fills up at each write step in turn.
    int steps = 0;
    for (;; ++steps) {
        SCOPED_TRACE(steps);
        g_injected = XP_E_FILE_DISK_FULL;
        g_stepsBeforeFailure = steps;
        xpSetWriteStepHook(&failAfterSteps);
        const XpResult result = writeSettings(temp.Path("photo.VZK"), 50);
        xpSetWriteStepHook(nullptr);
        if (result == XP_OK)
            break;
        ASSERT_EQ(result, XP_E_FILE_DISK_FULL);
        EXPECT_EQ(temp.Read("photo.VZK"), original);
        EXPECT_EQ(temp.EntryNames(), (std::vector<std::string>{"b.qm2", "photo.VZK"}));
    }
    EXPECT_GT(steps, 3);

    // The system's own refusal: a file-size limit below the new file's size
    // (EFBIG, which a full device shares its code with).
    temp.Write("photo.VZK", original);
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{original.size() / 2, original.size() / 2};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(writeSettings(temp.Path("photo.VZK"), 50) == XP_E_FILE_DISK_FULL ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(temp.Read("photo.VZK"), original);
    EXPECT_EQ(temp.EntryNames(), (std::vector<std::string>{"b.qm2", "photo.VZK"}));
}

// Every write of a write-back is checked, the edits of the temporary file's
// colour space, turn, date and previews too: a temporary that refuses a
// write (as a read-only one does) or takes fewer bytes than given never
// replaces the file, and the failure is what the caller hears.
TEST(RawWriteBackSafety, WhatAFileSaysIsBelievedOnlyWhenItAgrees)
{
    xpfixtures::XpTempDir temp;
    const XpString source = cameraQm2(temp, "b.qm2");
    ASSERT_EQ(writeVersionsWithNewCurrent(source, temp.Path("photo.VZK"), -4), XP_OK);
    const std::string original = temp.Read("photo.VZK");

    // The number of write steps of a whole write-back.
    g_injected = XP_OK;
    g_stepsBeforeFailure = 0;
    xpSetWriteStepHook(&failAfterSteps);
    ASSERT_EQ(writeSettings(temp.Path("photo.VZK"), 50), XP_OK);
    xpSetWriteStepHook(nullptr);
    const int steps = -g_stepsBeforeFailure;
    ASSERT_GT(steps, 3);
    temp.Write("photo.VZK", original);

    for (const XpResult injected : {XP_E_FILE_ACCESS, XP_E_FILE_EOF}) {
        for (int step = 0; step < steps; ++step) {
            SCOPED_TRACE(::testing::Message() << "code " << std::hex << injected << std::dec << ", step " << step);
            g_injected = injected;
            g_stepsBeforeFailure = step;
            xpSetWriteStepHook(&failAfterSteps);
            const XpResult result = writeSettings(temp.Path("photo.VZK"), 50);
            xpSetWriteStepHook(nullptr);
            EXPECT_NE(result, XP_OK);
            EXPECT_EQ(temp.Read("photo.VZK"), original);
            EXPECT_EQ(temp.EntryNames(), (std::vector<std::string>{"b.qm2", "photo.VZK"}));
        }
    }
}

TEST(RawWriteBackSafety, AWriterKilledAtAnyStepLeavesTheOldOrTheNewFile)
{
    xpfixtures::XpTempDir temp;
    const XpString source = cameraQm2(temp, "b.qm2");
    ASSERT_EQ(writeVersionsWithNewCurrent(source, temp.Path("photo.VZK"), -4), XP_OK);
    for (const char* operation : {"settings", "current", "versions"}) {
        SCOPED_TRACE(operation);
        killAtEveryStep(temp, "photo.VZK", operation, source);
    }
}

// The helper of the test above; without its environment it has nothing to
// do. It starts no thread: each child it forks starts as the program would.
TEST(RawWriteBackSafety, ChildSide)
{
    const char* operation = std::getenv(kChildOperation);
    const char* path = std::getenv(kChildPath);
    const char* source = std::getenv(kChildSource);
    if (!operation || !path || !source)
        return;
    if (const int threads = threadCount(); threads != 1) {
        writeLine(kStatusDescriptor, "the helper has " + std::to_string(threads) + " threads");
        ::_exit(1);
    }
    std::string line;
    while (readLine(STDIN_FILENO, line)) {
        const pid_t child = ::fork();
        if (child < 0) {
            writeLine(kStatusDescriptor, "no child");
            ::_exit(1);
        }
        if (child == 0) {
            ::close(STDIN_FILENO);
            ::close(kStatusDescriptor);
            g_step = 0;
            g_killAt = std::atoi(line.c_str());
            xpSetWriteStepHook(&killAtStep);
            const XpResult result = runOperation(operation, XpString::FromUtf8(path), XpString::FromUtf8(source));
            ::_exit(result == XP_OK ? 0 : 1);
        }
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        if (!writeLine(kStatusDescriptor, "status " + std::to_string(status)))
            ::_exit(1);
    }
    ::_exit(0);
}

TEST(RawWriteBackSafety, AWriteBackNeverChangesTheFormatOfItsPath)
{
    xpfixtures::XpTempDir temp;
    const XpString qm2 = cameraQm2(temp, "b.qm2");
    const std::string before = temp.Read("b.qm2");
    const XpDevelopmentParameters parameters = changedSettings(qm2, 30);
    XpImageIoQMT_RAW io;
    EXPECT_EQ(io.WriteDevelopmentParameters(qm2, qm2, &parameters, nullptr, false, 0, nullptr, nullptr, false),
              XP_E_FORMAT_UNSUPPORTED);
    EXPECT_EQ(temp.Read("b.qm2"), before);
    EXPECT_EQ(temp.EntryNames(), (std::vector<std::string>{"b.qm2"}));
    RawImageFile file;
    EXPECT_EQ(file.open(qm2, false), kEngineOk);
}

} // namespace raw_write_back_safety_test
