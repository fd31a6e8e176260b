#pragma once
// Runs a program of the machine (a reference tool installed by
// scripts/setup.sh) to its end and hands back what it printed. The child is
// started through the base library's process, which starts it as posix_spawn
// does: a fork of the many-threaded test process, as QProcess makes, is not
// something ThreadSanitizer's runtime can follow.

#include <cstdint>
#include <string>
#include <vector>

#include "base/XpProcess.h"
#include "base/XpString.h"

// The program's exit code, or -1 when it cannot be started; output (may be
// null) receives its standard output and error.
inline int32_t xpRunTool(const char16_t* program, const std::vector<std::string>& arguments,
                         std::string* output = nullptr)
{
    std::vector<XpString> words;
    for (const std::string& argument : arguments)
        words.push_back(XpString::FromUtf8(argument));
    XpProcess process;
    if (process.Start(program, words, -1) != XP_OK)
        return -1;
    process.CloseInput();
    char buffer[4096];
    uint64_t read = 0;
    while (process.ReadOutput(buffer, sizeof buffer, &read) == XP_OK) {
        if (output != nullptr)
            output->append(buffer, static_cast<size_t>(read));
    }
    int32_t exitCode = -1;
    return process.Wait(&exitCode) == XP_OK ? exitCode : -1;
}
