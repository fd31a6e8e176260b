#pragma once
// What the browser tells the user about files a file operation could not
// carry out: for each file its name and the reason, in the user's words.
//
// The accessor's file operations (copy, move, delete) record each file they
// failed on with the code of its failure and the system's reason behind it
// (an errno value, XpFileOperation::SystemErrorOf); the core turns the record
// into one message per operation, naming the files. The texts come from the
// strings table ("Errors/File/..." for the reasons, "Errors/FileBrowser/..."
// for the messages). Used on the user-interface thread.

#include <cstddef>
#include <vector>

#include "base/XpResult.h"
#include "base/XpString.h"

namespace tessaro_browser {

// One file an operation did not carry out.
struct BbFileFailure {
    XpString path;        // the file's path
    XpResult code = 0;    // the failure's code (file family, or the browser's 0x83xx)
    int systemError = 0;  // the system's reason (errno), 0 when there was none
};
using BbFileFailures = std::vector<BbFileFailure>;

// The files a message names one by one; of more, it says how many more.
inline constexpr size_t kBbListedFailures = 10;

// Why the file failed, as one sentence. `folder`, when given, is the folder
// the file was to go into: a missing file or folder is told apart from a
// folder that takes no new files (such as /proc/sys).
XpString bbFailureReason(const BbFileFailure& failure, const XpString& folder = XpString());

// The heading followed by one line per file ("name: reason", or the bare
// name when withReasons is false), at most kBbListedFailures of them, then
// how many more there are.
XpString bbFailureList(const XpString& heading, const BbFileFailures& failures, const XpString& folder,
                       bool withReasons);

// The message of a copy or move into the destination folder, or of a
// delete (destination empty), that failed for the files: for one file it
// names the file, the folder and the reason; for several it counts them and
// lists them.
enum class BbFileOperation { Copy, Move, Delete };
XpString bbFailureMessage(BbFileOperation operation, const BbFileFailures& failures, const XpString& destination);
// The key of that message's text (for the warning's record).
XpString bbFailureMessageKey(BbFileOperation operation, size_t count);

} // namespace tessaro_browser
