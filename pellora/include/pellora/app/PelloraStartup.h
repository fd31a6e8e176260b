#pragma once
// pellora's start-up decisions: what the command line asks to open, whether
// this process is the first instance, and the hand-over of a second start.
//
// Command line: the arguments as the program received them (the caller's
// shell removed the quotes). When "/input" (exact case) is followed by
// another argument, that one names a list file (a property list:
// "ContentsGroupList"[]."ContentsList"[]."Files"[] of paths) and every
// other argument is ignored. Otherwise the arguments that name a workspace
// file (extension compared without case) or equal "/tethra" (without case)
// are kept; "/tethra" only keeps the start-up chooser away. Image paths on
// the command line open nothing.
//
// One instance per user: the lock (XpAppMutex) under kInstanceLockName, not
// the program's path, so that the lock and the socket (kPelloraPipeName in
// the user's private folder) always agree. A second start sends every
// existing file of its list as an open request (command 1, version 1) and
// then the activation request (command 3) on one connection, waiting for a
// first instance that is still starting. When nobody answers it takes the
// lock again: free (the first instance has ended), it becomes the first
// instance itself with its list; still held, the caller reports and ends.
// Files are never dropped silently.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/XpLocalSocket.h"
#include "base/XpResult.h"
#include "base/XpString.h"

class XpAppMutex;

namespace pellora {

class LfConfiguration;

// The name pellora's instance lock is taken under.
inline constexpr const char16_t* kInstanceLockName = u"Vize Corporation/1.0/pellora";

// The workspace files' extension with its dot: the text of
// "Strings/WSP/Extension" (from the running framework, else from the string
// tables in the folder, beside the program when empty), ".PLW" without one.
XpString workspaceFileExtension(const XpString& resourceFolder = XpString());

// 0 and the argument after the first "/input" in file; 0x8102 when there is
// none.
XpResult findInputSwitch(const std::vector<XpString>& arguments, XpString& file);
// The arguments that name a workspace file or are "/tethra", in order.
std::vector<XpString> collectCommandLinePaths(const std::vector<XpString>& arguments,
                                              const XpString& workspaceExtension);
// Appends the paths of the list file to list, in order: 0; 0x8105 the file
// does not exist; 0x8401 out of memory; 0x8503 it cannot be read, or an
// entry is not of the kind expected (the paths read before it and after it
// are kept).
XpResult readOpenListFile(const XpString& path, std::vector<XpString>& list);
// What the command line asks to open (the program's list of pending paths).
std::vector<XpString> commandLineOpenList(const std::vector<XpString>& arguments,
                                          const XpString& workspaceExtension);

// The program's list of paths to open, filled once at start-up; while it is
// empty the main window offers the start-up chooser.
std::vector<XpString>& pendingOpenList();

// The open requests for the list: one per existing file (folders and other
// entries skipped), in order.
std::vector<XpString> openListMessages(const std::vector<XpString>& list);
// How long a second start waits for the running instance to say it took
// the hand-over, once the bytes are sent.
inline constexpr int32_t kHandOverAnswerMs = 5000;

// The second start's hand-over: the open requests and then the activation
// request, on one connection, waiting for the listener (50 tries, 100 ms
// apart; pause replaces the wait in tests), then up to answerMs for the
// listener's word that it read them. False when nobody took them: nobody
// listens, or an instance that holds the socket without serving it
// (stopped, hung), whose kernel takes the bytes, never answers.
bool handOverOpenList(const std::string& socketPath, const std::vector<XpString>& list,
                      const XpSendPause& pause = {}, int32_t answerMs = kHandOverAnswerMs);

// The single-instance decision.
struct InstanceDecision {
    enum Role {
        First,      // go on as the program, holding the lock
        HandedOver, // the running instance took the list: end with 0
        Unanswered, // the running instance holds the lock but does not answer
    };
    Role role = First;
    // Held by the first instance for its whole life.
    std::unique_ptr<XpAppMutex> lock;
};
InstanceDecision decideInstance(const XpString& lockName, const std::string& socketPath,
                                const std::vector<XpString>& list, const XpSendPause& pause = {},
                                int32_t answerMs = kHandOverAnswerMs);

// The box type of the notice about unreadable settings: warning, OK.
inline constexpr int32_t kUnreadableSettingsBoxType = 0x2001;

// Reads the settings as the program starts (the defaults already in
// place). When "config.xml" exists but cannot be read, the program goes on
// with the defaults and the user is told once, through the message box,
// where the old file was kept, or that it stays and will not be written
// over. The load's result.
XpResult loadSettingsAtStartup(LfConfiguration& configuration);

} // namespace pellora
