#include "base/XpProcess.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

#include "XpFsInternal.h"
#include "XpProcessInternal.h"
#include "base/XpThread.h"

extern char** environ;

// --- Children --------------------------------------------------------------

namespace XpProcessInternal {

int Spawn(const std::string& program, const std::vector<std::string>& arguments, const int* stdio, pid_t* pid,
          const char* workingFolder, bool newSession)
{
    // The child changes its folder before it looks for the program.
    std::string path = program;
    if (workingFolder && !path.empty() && path[0] != '/' && path.find('/') != std::string::npos) {
        std::string current(4096, '\0');
        if (!getcwd(current.data(), current.size()))
            return errno;
        path = std::string(current.c_str()) + "/" + path;
    }
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (int error = posix_spawn_file_actions_init(&actions); error != 0)
        return error;
    posix_spawnattr_t attributes;
    if (int error = posix_spawnattr_init(&attributes); error != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return error;
    }

    int error = 0;
    for (int i = 0; stdio && i < 3 && error == 0; ++i)
        error = posix_spawn_file_actions_adddup2(&actions, stdio[i], i);
    // A program that goes on by itself reads nothing of ours and keeps no
    // descriptor of ours open: none that this process got without
    // close-on-exec (a pipe of whoever started it, a lock) outlives it in
    // the program, and the program never waits on our terminal.
    if (newSession && !stdio && error == 0)
        error = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (newSession && error == 0)
        error = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (workingFolder && error == 0)
        error = posix_spawn_file_actions_addchdir_np(&actions, workingFolder);

    // The child starts with no blocked signal and with SIGPIPE at its
    // default, whatever the calling thread has set up for itself.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    if (error == 0)
        error = posix_spawnattr_setsigmask(&attributes, &none);
    if (error == 0)
        error = posix_spawnattr_setsigdefault(&attributes, &defaults);
    if (error == 0)
        error = posix_spawnattr_setflags(&attributes, static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                                                          (newSession ? POSIX_SPAWN_SETSID : 0)));

    if (error == 0) {
        const bool searchPath = path.find('/') == std::string::npos;
        error = searchPath ? posix_spawnp(pid, path.c_str(), &actions, &attributes, argv.data(), environ)
                           : posix_spawn(pid, path.c_str(), &actions, &attributes, argv.data(), environ);
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

int WaitChild(pid_t pid, int32_t* exitCode)
{
    int status = 0;
    pid_t ended;
    do {
        ended = ::waitpid(pid, &status, 0);
    } while (ended < 0 && errno == EINTR);
    if (ended < 0)
        return errno;
    if (exitCode) {
        if (WIFEXITED(status))
            *exitCode = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            *exitCode = 128 + WTERMSIG(status);
        else
            *exitCode = -1;
    }
    return 0;
}

namespace {

uint32_t CollectBody(void* argument)
{
    WaitChild(static_cast<pid_t>(reinterpret_cast<intptr_t>(argument)), nullptr);
    return 0;
}

} // namespace

void CollectLater(pid_t pid)
{
    if (pid <= 0)
        return;
    int status = 0;
    pid_t ended;
    do {
        ended = ::waitpid(pid, &status, WNOHANG);
    } while (ended < 0 && errno == EINTR);
    if (ended != 0)
        return; // collected now, or not ours to collect
    // A thread that waits for it; the thread object is let go at once.
    delete XpThread::Create(&CollectBody, reinterpret_cast<void*>(static_cast<intptr_t>(pid)));
}

std::vector<std::string> SplitCommandLine(std::string_view text)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord) {
                words.push_back(word);
                word.clear();
                inWord = false;
            }
            ++i;
            continue;
        }
        inWord = true;
        if (c == '\\') {
            std::size_t count = 0;
            while (i < text.size() && text[i] == '\\') {
                ++count;
                ++i;
            }
            if (i < text.size() && text[i] == '"') {
                word.append(count / 2, '\\');
                if (count % 2 == 1) {
                    word.push_back('"');
                    ++i;
                }
                // With an even count the quote is handled as a quote next.
            } else {
                word.append(count, '\\');
            }
            continue;
        }
        if (c == '"') {
            if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
                word.push_back('"');
                i += 2;
                continue;
            }
            quoted = !quoted;
            ++i;
            continue;
        }
        word.push_back(c);
        ++i;
    }
    if (inWord)
        words.push_back(word);
    return words;
}

} // namespace XpProcessInternal

// --- XpProcess -------------------------------------------------------------

namespace {

void CloseFd(int& fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// A pipe whose ends are closed on exec and never take the numbers of the
// standard streams (so that setting up the child's streams cannot overwrite
// one end with another). 0 or an errno.
int MakePipe(int& readEnd, int& writeEnd)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return errno;
    for (int& end : ends) {
        if (end > 2)
            continue;
        const int moved = ::fcntl(end, F_DUPFD_CLOEXEC, 3);
        const int error = errno;
        ::close(end);
        end = moved;
        if (moved < 0) {
            CloseFd(ends[0]);
            CloseFd(ends[1]);
            return error;
        }
    }
    readEnd = ends[0];
    writeEnd = ends[1];
    return 0;
}

int NiceOfPriority(int32_t priority)
{
    static constexpr int kNice[] = {19, 10, 0, -5, -10};
    return kNice[priority];
}

XpResult SystemError(int error)
{
    return XpFsInternal::ResultFromSystemError(error);
}

} // namespace

XpProcess::XpProcess() = default;

XpProcess::~XpProcess()
{
    ClosePipes();
    XpProcessInternal::CollectLater(m_processId);
}

XpResult XpProcess::Start(const XpString& program, const std::vector<XpString>& arguments, int32_t priority)
{
    ClosePipes();
    // A child of an earlier start that was never waited for runs on.
    XpProcessInternal::CollectLater(m_processId);
    ClearProcessInformation();

    int error = MakePipe(m_outputRead, m_outputWrite);
    if (error == 0)
        error = MakePipe(m_inputRead, m_inputWrite);
    if (error != 0) {
        ClosePipes();
        return SystemError(error);
    }

    std::vector<std::string> words;
    words.reserve(arguments.size());
    for (const XpString& argument : arguments)
        words.push_back(XpFsInternal::OsPath(argument));
    const int stdio[3] = {m_inputRead, m_outputWrite, m_outputWrite};
    pid_t pid = 0;
    error = XpProcessInternal::Spawn(XpFsInternal::OsPath(program), words, stdio, &pid);

    // The child has its own copies of its ends now. Holding them here would
    // keep the output open after the child has gone, and a reader would wait
    // for it for ever.
    CloseFd(m_outputWrite);
    CloseFd(m_inputRead);
    if (error != 0) {
        ClosePipes();
        return SystemError(error);
    }
    m_processId = pid;
    if (priority >= 0 && priority < 5)
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(pid), NiceOfPriority(priority));
    return XP_OK;
}

XpResult XpProcess::Wait(int32_t* exitCode)
{
    if (m_processId == 0)
        return XP_E_INVALID_HANDLE;
    const int error = XpProcessInternal::WaitChild(m_processId, exitCode);
    ClearProcessInformation();
    return error == 0 ? XP_OK : SystemError(error);
}

XpResult XpProcess::ReadOutput(void* buffer, uint64_t size, uint64_t* bytesRead)
{
    if (bytesRead)
        *bytesRead = 0;
    if (!buffer || m_outputRead < 0)
        return XP_E_FILE_ARG;
    const auto count = static_cast<uint32_t>(size);
    if (count == 0)
        return XP_OK;
    ssize_t got;
    do {
        got = ::read(m_outputRead, buffer, count);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        return SystemError(errno);
    if (got == 0)
        return XP_E_FILE_EOF;
    if (bytesRead)
        *bytesRead = static_cast<uint64_t>(got);
    return XP_OK;
}

XpResult XpProcess::WriteInput(const void* buffer, uint64_t size, uint64_t* bytesWritten)
{
    if (bytesWritten)
        *bytesWritten = 0;
    if (!buffer || m_inputWrite < 0)
        return XP_E_FILE_ARG;
    const auto count = static_cast<uint32_t>(size);
    if (count == 0)
        return XP_OK;

    // A child that has closed its input would raise SIGPIPE, whose default
    // ends this process. The signal is blocked for this thread during the
    // write, and one raised by it is taken off again before it is unblocked.
    sigset_t pipeSignal, previous, pending;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    sigpending(&pending);
    const bool pendingBefore = sigismember(&pending, SIGPIPE) == 1;

    ssize_t put;
    do {
        put = ::write(m_inputWrite, buffer, count);
    } while (put < 0 && errno == EINTR);
    const int error = put < 0 ? errno : 0;

    if (error == EPIPE && !pendingBefore) {
        const timespec noWait{};
        while (sigtimedwait(&pipeSignal, nullptr, &noWait) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);

    if (error != 0)
        return SystemError(error);
    if (bytesWritten)
        *bytesWritten = static_cast<uint64_t>(put);
    return XP_OK;
}

void XpProcess::CloseInput()
{
    CloseFd(m_inputWrite);
}

void XpProcess::ClosePipes()
{
    CloseFd(m_outputRead);
    CloseFd(m_outputWrite);
    CloseFd(m_inputWrite);
    CloseFd(m_inputRead);
}
