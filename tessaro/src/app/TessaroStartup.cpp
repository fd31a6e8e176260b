/*
 * Turns command line arguments, arguments handed over by a second start and dropped or pasted
 * items into document paths, and sends path notices to a local socket. Arguments are read in
 * order, because a "/v" switch gives the version for a path that comes after it. The version goes
 * into pendingVersionByPath() under the path before that path is passed on to be opened.
 * HandOverReceiver gets one argument per call and so keeps the version in a member;
 * DroppedItemQueue collects paths until take().
 */
#include "tessaro/app/TessaroStartup.h"

#include <algorithm>
#include <thread>

#include "base/XpFileOperation.h"
#include "base/XpLocalSocket.h"
#include "base/XpPipeMessage.h"
#include "framework/BfPendingVersions.h"
#include "platform/XpUtf.h"

namespace {

constexpr int32_t kNoticeTimeoutMs = 3000;

bool StartsWith(const XpString& text, char16_t c) { return text.GetLength() > 0 && text.GetString()[0] == c; }

// "/v" and decimal digits (none: version 0). Absolute paths start with '/'
// too: "/var/photo.qm2" is a path.
bool IsVersionSwitch(const XpString& text)
{
    const char16_t* s = text.GetString();
    if (text.GetLength() < 2 || s[0] != u'/' || s[1] != u'v')
        return false;
    for (int32_t i = 2; i < text.GetLength(); ++i)
        if (s[i] < u'0' || s[i] > u'9')
            return false;
    return true;
}

std::string Utf8(const XpString& text)
{
    return xpUtf16ToUtf8(std::u16string_view(text.GetString(), size_t(text.GetLength())));
}

} // namespace

bool tessaroIsSlashSwitch(const XpString& text)
{
    const char16_t* s = text.GetString();
    if (text.GetLength() < 2 || s[0] != u'/')
        return false;
    // Letters and digits are the sole characters allowed after the slash: "/p" is a switch,
    // "/photo.qm2" fails at the dot.
    for (int32_t i = 1; i < text.GetLength(); ++i) {
        const char16_t c = s[i];
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')))
            return false;
    }
    return true;
}

bool tessaroHasFileArgument(const std::vector<XpString>& arguments)
{
    // Spelling decides here, not the disk: an argument "a.qm2" counts even if
    // tessaroOpenCommandLine() then skips it because there is no such file.
    for (const XpString& a : arguments)
        if (!tessaroIsSlashSwitch(a) && !StartsWith(a, u'-'))
            return true;
    return false;
}

void tessaroOpenCommandLine(const std::vector<XpString>& arguments, const std::function<void(const XpString&)>& open)
{
    // -1 stands for no version switch so far, since 0 is a version in its own right.
    int32_t pending = -1;
    for (const XpString& a : arguments) {
        // Tested first, because "/v12" passes tessaroIsSlashSwitch() too and would be skipped
        // below with its 12 lost.
        if (IsVersionSwitch(a)) {
            pending = xpLeadingNumber(XpString(a.GetString() + 2, a.GetLength() - 2));
            continue;
        }
        if (tessaroIsSlashSwitch(a) || StartsWith(a, u'-') || !XpFileOperation::FileExists(a))
            continue;
        // A path from the shell may be relative: it is the file in the
        // folder the program was started in, whatever folder comes later.
        const XpString path = XpFileOperation::MakeAbsolute(a);
        if (pending >= 0)
            pendingVersionByPath().set(path, pending);
        open(path);
    }
}

HandOverReceiver::HandOverReceiver(Opener open, ModalTest modalOpen)
    : m_open(std::move(open)), m_held(std::move(modalOpen))
{
}

void HandOverReceiver::receive(const XpString& argument)
{
    if (IsVersionSwitch(argument)) {
        m_pendingVersion = xpLeadingNumber(XpString(argument.GetString() + 2, argument.GetLength() - 2));
        return;
    }
    if (tessaroIsSlashSwitch(argument) || argument.IsEmpty())
        return;
    // The second start made a relative path absolute against its own
    // folder ("/home/a/../b.VZK"): here it is spelled one way.
    const XpString path = XpFileOperation::NormalizePath(argument);
    if (m_pendingVersion >= 0)
        pendingVersionByPath().set(path, m_pendingVersion);
    // One version serves one path: "/v3", "a.qm2", "b.qm2" records 3 for a.qm2 and nothing for
    // b.qm2.
    m_pendingVersion = -1;
    // Paths that arrive while a modal dialog is open wait until it closed.
    m_held.add([this, path] { m_open(path); });
}

XpString tessaroPipeNotice(const XpString& path) { return encodePipeMessage(PipeMessage{path, 2, -1}); }

bool sendPipeMessage(const std::string& socketPath, const XpString& text)
{
    return xpLocalSocketSend(socketPath, {Utf8(text)}, kNoticeTimeoutMs);
}

void postPipeNotice(const XpString& path)
{
    const std::string socket = xpLocalSocketPath(kPelloraPipeName);
    if (socket.empty())
        return;
    const XpString text = tessaroPipeNotice(path);
    // The send may take up to the timeout, so it runs on a thread of its own and its result is
    // dropped. Both strings are captured by value, as this function may have returned by then.
    std::thread([socket, text] { sendPipeMessage(socket, text); }).detach();
}

std::vector<XpString> splitClipboardItems(const XpString& text)
{
    std::vector<XpString> items;
    const char16_t* s = text.GetString();
    const int32_t n = text.GetLength();
    int32_t start = 0;
    // An item ends at its '#': "a.qm2##b.qm2#" gives two items, the empty one between them is
    // dropped, and text after the last '#' is no item.
    for (int32_t i = 0; i < n; ++i) {
        if (s[i] != u'#')
            continue;
        if (i > start)
            items.emplace_back(s + start, i - start);
        start = i + 1;
    }
    return items;
}

XpString clipboardItemsText(const std::vector<uint8_t>& block)
{
    std::u16string units;
    for (size_t i = 0; i + 1 < block.size(); i += 2) {
        // Low byte first: 0x41 0x00 is 'A'. A zero unit ends the text and an odd last byte is
        // ignored.
        const char16_t c = char16_t(block[i] | block[i + 1] << 8);
        if (c == 0)
            break;
        units += c;
    }
    return XpString(units.data(), int32_t(units.size()));
}

bool DroppedItemQueue::add(const XpString& item)
{
    const PipeMessage message = decodePipeMessage(item);
    if (!addPath(message.path))
        return false;
    pendingVersionByPath().set(message.path, message.version);
    return true;
}

bool DroppedItemQueue::addPath(const XpString& dropped)
{
    if (dropped.IsEmpty())
        return false;
    const XpString path = XpFileOperation::MakeAbsolute(dropped);
    // Compared in absolute form, so a relative and a full spelling of one file are queued once.
    for (const XpString& queued : m_paths)
        if (bfSameDocumentPath(queued, path))
            return false;
    m_paths.push_back(path);
    return true;
}

std::vector<XpString> DroppedItemQueue::take()
{
    std::vector<XpString> out;
    // The swap leaves the queue empty, so the same path can be added again.
    out.swap(m_paths);
    return out;
}
