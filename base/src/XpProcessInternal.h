#pragma once
// Starting, waiting for and collecting child processes; shared by XpProcess
// and XpFileOperation::RunProgram.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace XpProcessInternal {

// Starts program (UTF-8) with argv = program + arguments, the caller's
// environment and current folder, and default signal handling. stdio, when
// given, names the descriptors that become the child's standard input,
// output and error; otherwise the child shares the caller's. A program
// without '/' is searched in PATH. With workingFolder (UTF-8, not null)
// the child starts in that folder, and a relative program path is taken
// from the caller's current folder all the same. With newSession the child
// leads a session of its own (no terminal, no signals meant for ours),
// inherits no descriptor beyond the standard three, and reads its standard
// input from /dev/null unless stdio names it.
// Answers 0 with *pid set, or an errno.
int Spawn(const std::string& program, const std::vector<std::string>& arguments, const int* stdio, pid_t* pid,
          const char* workingFolder = nullptr, bool newSession = false);

// Waits for the child to end (retrying after signals). Answers 0 with
// *exitCode (may be null) set to its exit status, or 128 + the signal that
// ended it; or an errno (ECHILD: no such child).
int WaitChild(pid_t pid, int32_t* exitCode);

// Lets a child run on: it is collected in the background once it ends, so
// that it does not linger as a zombie.
void CollectLater(pid_t pid);

// Splits a command-line text into words by the common rules: blanks and tabs
// separate words; double quotes group (a doubled quote inside quotes is one
// quote); 2n backslashes before a quote give n backslashes and the quote
// acts; 2n + 1 give n backslashes and a literal quote; other backslashes are
// literal.
std::vector<std::string> SplitCommandLine(std::string_view text);

} // namespace XpProcessInternal
