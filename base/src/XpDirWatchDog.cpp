/*
 * Watches one folder and tells a callback what was added, changed or removed. The differences come
 * from Scan, which lists the folder and compares it with m_snapshot; the inotify watch only tells
 * HasChanged whether a new listing is worth making. Run repeats this once per interval, and
 * without a watch it lists the folder each time. TakeSnapshotAndStart makes the first snapshot in
 * the calling thread and hands it to Run through m_snapshotTaken. Folder and callback have to be
 * set before the start.
 */
#include "base/XpDirWatchDog.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "XpFsInternal.h"
#include "base/XpDir.h"
#include "base/XpFileOperation.h"

namespace {

constexpr XpResult kRunning = 0x8101;
constexpr XpResult kBadArgument = 0x8102;
constexpr XpResult kCannotWatch = 0x8100;

// IN_Q_OVERFLOW and IN_IGNORED are not asked for here because the kernel sends them unasked;
// HasChanged tests for them.
constexpr uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB |
                             IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;

} // namespace

XpDirWatchDog::XpDirWatchDog(bool lowPriority) : XpAbstractWatchDog(lowPriority)
{
    Reset();
}

XpDirWatchDog::XpDirWatchDog(const XpString& folder, IXpDirWatchDogCallback* callback, int32_t interval,
                             bool lowPriority)
    : XpDirWatchDog(lowPriority)
{
    // The delegated constructor has already run Reset, which empties folder and callback, so the
    // settings can only be made after it.
    SetFolder(folder);
    SetInterval(interval);
    SetCallback(callback);
}

XpDirWatchDog::~XpDirWatchDog()
{
    // Stopped here and not left to the base destructor, because the members Run works with are
    // gone by the time that one runs.
    if (IsRunning())
        Stop();
    if (m_notify >= 0)
        ::close(m_notify);
}

XpResult XpDirWatchDog::SetFolder(const XpString& path)
{
    m_folder = path;
    return XP_OK;
}

XpResult XpDirWatchDog::SetCallback(IXpDirWatchDogCallback* callback)
{
    m_callback = callback;
    return XP_OK;
}

XpResult XpDirWatchDog::Reset()
{
    if (IsRunning())
        return kRunning;
    XpAbstractWatchDog::Reset();
    EndChangeNotification();
    m_folder.Empty();
    m_callback = nullptr;
    return XP_OK;
}

XpResult XpDirWatchDog::TakeSnapshotAndStart()
{
    if (IsRunning())
        return kRunning;
    if (!m_callback)
        return kBadArgument;
    // The notification first: a change after the snapshot is signalled.
    BeginChangeNotification(); // without a watch every interval rescans
    const XpResult scanned = Scan(false);
    if (scanned != XP_OK) {
        EndChangeNotification();
        return scanned;
    }
    // Read by the thread, which Start creates after this write.
    m_snapshotTaken = true;
    const XpResult started = Start();
    if (started != XP_OK) {
        // Run did not get to consume the flag, so it is cleared; otherwise a later start would
        // skip its own first scan.
        m_snapshotTaken = false;
        EndChangeNotification();
    }
    return started;
}

XpResult XpDirWatchDog::Run()
{
    if (m_runHook)
        m_runHook();
    // The flag counts for one run only: it is copied and cleared, so the next plain start makes
    // its own snapshot.
    const bool snapshotTaken = m_snapshotTaken;
    m_snapshotTaken = false;
    if (!m_callback)
        return kBadArgument;
    XpResult result = XP_OK;
    if (!snapshotTaken) {
        BeginChangeNotification(); // without a watch every interval rescans
        result = Scan(false);
    }
    if (result == XP_OK) {
        while (WaitInterval()) {
            // Counts intervals, while m_scans counts listings; with a quiet watch only this one
            // grows.
            ++m_rounds;
            if (!HasChanged())
                continue;
            // A watch lost to an overflow or to the folder's removal is set
            // again (on the folder made anew) before the scan, so that the
            // scan sees what happened meanwhile and later intervals rely on
            // the watch again.
            if (m_notify < 0 && XpFileOperation::FolderExists(m_folder))
                BeginChangeNotification();
            Scan(true);
        }
    }
    EndChangeNotification();
    return result;
}

XpResult XpDirWatchDog::BeginChangeNotification()
{
    EndChangeNotification();
    if (m_refuseWatch)
        return kCannotWatch;
    // Without IN_NONBLOCK the read loop in HasChanged would block once the queue is empty instead
    // of ending.
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return kCannotWatch;
    if (::inotify_add_watch(fd, XpFsInternal::OsPath(m_folder).c_str(), kEvents | IN_ONLYDIR) < 0) {
        ::close(fd);
        return kCannotWatch;
    }
    m_notify = fd;
    return XP_OK;
}

XpResult XpDirWatchDog::EndChangeNotification()
{
    if (m_notify < 0)
        return kBadArgument;
    ::close(m_notify);
    m_notify = -1;
    return XP_OK;
}

bool XpDirWatchDog::HasChanged()
{
    // exchange reads and clears the flag in one step, so an overflow flagged in between is not
    // wiped out unseen.
    if (m_overflow.exchange(false)) {
        // Events were lost: the watch can no longer be trusted.
        EndChangeNotification();
        return true;
    }
    if (m_notify < 0)
        return true;
    bool changed = false;
    bool lost = false;
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t count = ::read(m_notify, buffer, sizeof(buffer));
        if (count <= 0) {
            if (count < 0 && errno == EINTR)
                continue;
            break;
        }
        changed = true;
        // Events vary in length: the fixed part is followed by len bytes of name. With a 16-byte
        // fixed part and len 16, the next event starts 32 bytes further on.
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= count;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // After these the watch is gone or incomplete, or it follows the moved folder instead
            // of the path in m_folder.
            if (event->mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF))
                lost = true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    if (lost)
        EndChangeNotification();
    // Renaming a parent folder raises no event on the watched one, so the path itself is checked
    // as well.
    return changed || !XpFileOperation::FolderExists(m_folder);
}

// With notify false, entries are added and dropped without onFileAdded, onFileChanged or
// onFileRemoved; onFolderRemoved can still be called.
XpResult XpDirWatchDog::Scan(bool notify)
{
    ++m_scans;
    int32_t reported = 0;
    XpDir dir(m_folder);
    const XpResult result = dir.FindFirst(XP_DIR_ALL, XpString());
    if (result == XP_OK) {
        while (const XpSharedPtr<XpAbstractFSObj> entry = dir.FindNext()) {
            const XpString path = entry->GetPath();
            XpDirWatchDogEntry state;
            entry->GetTimes(&state.created, &state.modified, nullptr);
            if (entry->IsFile()) {
                const int64_t size = entry->GetSize();
                state.size = size > 0 ? static_cast<uint64_t>(size) : 0;
            }
            state.seen = true;
            const auto found = m_snapshot.find(path);
            if (found == m_snapshot.end()) {
                m_snapshot.emplace(path, state);
                if (notify) {
                    m_callback->onFileAdded(path);
                    ++reported;
                }
                continue;
            }
            if (notify && !(found->second == state)) {
                m_callback->onFileChanged(path);
                ++reported;
                found->second = state;
            }
            found->second.seen = true;
        }
        dir.FindClose();
    }
    // What the listing did not mark as seen is gone. The marks are cleared on the way for the next
    // scan. If FindFirst failed, nothing is marked, so a removed folder has all its remembered
    // entries reported as removed.
    for (auto it = m_snapshot.begin(); it != m_snapshot.end();) {
        if (it->second.seen) {
            it->second.seen = false;
            ++it;
            continue;
        }
        if (notify) {
            m_callback->onFileRemoved(it->first);
            ++reported;
        }
        it = m_snapshot.erase(it);
    }
    if (!XpFileOperation::FolderExists(m_folder) && m_callback)
        m_callback->onFolderRemoved(m_folder);
    // Reached when, for example, a file was created and deleted between two scans. onFolderRemoved
    // does not count as a report here.
    if (notify && reported == 0)
        m_callback->onNoChange(m_folder);
    return result;
}
