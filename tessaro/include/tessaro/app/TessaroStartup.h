#pragma once
// The converter's start-up: the files named on its command line, the
// single-instance hand-over to a running converter, the notices it sends
// pellora about files it wrote, and the items dragged in from pellora.
//
// Command line: file paths, each optionally preceded by "/v<n>", the
// version of development settings to open. A switch is '/' and letters or
// digits only, so that absolute paths are never taken for switches. A
// relative path names the file in the folder the program was started in:
// the first instance makes it absolute before it opens it, a second start
// before it hands it over. On the first instance a "/v"
// applies to every later path; other switches ("/x", "-x") and paths that
// name no file are skipped. The versions go to pendingVersionByPath(),
// which the RAW reader consults.
//
// Hand-over: a second start sends each of its arguments, in order, to the
// running instance as one message on the socket "tessaro" of the user's
// private folder and ends; the running instance applies them with
// HandOverReceiver on its user-interface thread: "/v<n>" for the next path
// only, other '/' switches ignored, anything else a path to open (opening a
// missing file fails in the document and says so). Paths that arrive while
// a modal dialog is open wait until it has closed.
//
// Notices: after a save, pellora hears "<path>?Command=2&Version=-1" on its
// socket "vizeRawApp_Pipe"; the notice is sent off the user-interface
// thread, with one connection attempt and a bounded send, and its result
// is not reported.
//
// Items: a block of the format "vizeRawApp_Clipboard" holds UTF-16 text,
// items each followed by '#', each a pipe message (path and version).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/XpPipeMessage.h"
#include "base/XpString.h"
#include "ui/UiHeldRequests.h"

inline constexpr const char* kTessaroInstanceName = "tessaro";
inline constexpr const char* kItemClipboardFormat = "vizeRawApp_Clipboard";

// Whether an argument is a switch: '/' and letters or digits only ("/x",
// "/v3"). Absolute paths begin with '/' as well, and stay paths.
bool tessaroIsSlashSwitch(const XpString& text);

// Whether the command line names something to open: an argument that is
// not a switch.
bool tessaroHasFileArgument(const std::vector<XpString>& arguments);

// The first instance's walk: enters the versions and opens every existing
// file with open.
void tessaroOpenCommandLine(const std::vector<XpString>& arguments, const std::function<void(const XpString&)>& open);

// The running instance's side of the hand-over, on the user-interface
// thread.
class HandOverReceiver {
public:
    using Opener = std::function<void(const XpString& path)>;
    // Whether a modal dialog is open (by default: the application's).
    using ModalTest = UiHeldRequests::HoldTest;

    explicit HandOverReceiver(Opener open, ModalTest modalOpen = {});

    // One argument of a second start.
    void receive(const XpString& argument);
    // Opens the paths that wait, unless a modal dialog is open.
    void openQueued() { m_held.runQueued(); }
    int32_t queuedCount() const { return m_held.queuedCount(); }
    int32_t pendingVersion() const { return m_pendingVersion; }

private:
    Opener m_open;
    int32_t m_pendingVersion = -1;
    UiHeldRequests m_held;
};

// The notice text of a written file: command 2, version -1.
XpString tessaroPipeNotice(const XpString& path);
// Sends the text to the socket (with its NUL, as UTF-8) once; false when
// nobody listens or the send does not finish in time.
bool sendPipeMessage(const std::string& socketPath, const XpString& text);
// The notice about a written file to pellora, sent on a thread of its own.
void postPipeNotice(const XpString& path);

// The items of a block: the text between one '#' and the next; empty items
// are skipped and text after the last '#' is no item.
std::vector<XpString> splitClipboardItems(const XpString& text);
// The UTF-16 text of an item block: its 16-bit units up to the first NUL,
// within the bytes given (an odd last byte is left out).
XpString clipboardItemsText(const std::vector<uint8_t>& block);

// The paths dropped in and not yet opened.
class DroppedItemQueue {
public:
    // Queues the item's path with its version (entered in
    // pendingVersionByPath); false, with nothing changed, when the path
    // waits already.
    bool add(const XpString& item);
    // Queues a plain path (no version entered); false when it waits already.
    bool addPath(const XpString& path);
    // The queued paths, emptying the queue.
    std::vector<XpString> take();
    int32_t count() const { return int32_t(m_paths.size()); }

private:
    std::vector<XpString> m_paths;
};
