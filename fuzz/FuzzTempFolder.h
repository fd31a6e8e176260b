// A folder of one fuzz process's own files under /tmp, gone when the
// process ends in whatever way: a normal end, a crash or time-out that
// libFuzzer ends with _Exit (no exit handler runs then), or a kill.
//
// A small watcher process, forked before any thread exists, waits on a pipe
// whose writing end only the fuzz process holds; when that process ends the
// pipe reports its end and the watcher removes the folder's files and the
// folder. Call it first thing in LLVMFuzzerInitialize.

#pragma once

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace vize_moriva {

namespace fuzz_detail {

// Removes the folder's files (it holds no subfolders) and the folder.
inline void removeFlatFolder(const std::string& folder)
{
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                unlink((folder + "/" + name).c_str());
        }
        closedir(dir);
    }
    rmdir(folder.c_str());
}

} // namespace fuzz_detail

// Makes /tmp/<prefix>-XXXXXX and its watcher; empty when the folder cannot
// be made. Without a watcher (fork refused) the folder still goes at a
// normal end.
inline std::string makeFuzzTempFolder(const char* prefix)
{
    std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return {};
    static std::string folder;
    folder = pattern;

    int ends[2];
    if (pipe2(ends, O_CLOEXEC) == 0) {
        const pid_t watcher = fork();
        if (watcher == 0) {
            // The watcher: no signal of the terminal's group ends it before
            // the fuzz process, and it reads until every writer is gone.
            // It holds none of the fuzz process's output either.
            signal(SIGINT, SIG_IGN);
            signal(SIGTERM, SIG_IGN);
            close(ends[1]);
            const int nothing = open("/dev/null", O_RDWR);
            for (int fd = 0; fd <= 2 && nothing >= 0; ++fd)
                dup2(nothing, fd);
            char byte;
            for (;;) {
                const ssize_t got = read(ends[0], &byte, 1);
                if (got == 0 || (got < 0 && errno != EINTR))
                    break;
            }
            fuzz_detail::removeFlatFolder(folder);
            _exit(0);
        }
        close(ends[0]);
        if (watcher > 0)
            return folder; // ends[1] stays open for the life of this process
        close(ends[1]);
    }
    std::atexit([] { fuzz_detail::removeFlatFolder(folder); });
    return folder;
}

} // namespace vize_moriva
