/*
 * Polls the mounted volumes from a worker thread and keeps a table that turns paths into stored
 * paths which do not depend on where a volume is mounted. Start creates the thread, which stays in
 * Run until Stop asks it to end and joins it; between rounds it sleeps in WaitInterval. Poll
 * compares the present roots with those of the last round and tells the callbacks the difference.
 * XpFilePathConverter is its own callback, so volumes that come and go add and remove the pairs of
 * prefix and key that ToStoredPath and ToCurrentPath search.
 */
#include "base/XpWatchDog.h"

#include <algorithm>
#include <chrono>

#include "base/XpFileOperation.h"
#include "base/XpSystem.h"
#include "base/XpThread.h"
#include "base/XpVolume.h"

namespace {

constexpr char16_t kSep = XpFileOperation::kSeparator;

// The prefix under which a volume's paths are registered: its root without
// the final separator ("" for "/").
XpString PrefixOfRoot(const XpString& root)
{
    std::u16string_view view = root.GetView();
    while (!view.empty() && view.back() == kSep)
        view.remove_suffix(1);
    return XpString(view);
}

// Whether lead is a whole leading part of text: text goes on with a
// separator after it, or ends there.
bool BeginsWithPart(std::u16string_view text, std::u16string_view lead)
{
    // "/home" leads "/home/a" but not "/homework", whose next character is a letter. The size test
    // has to come first to keep the index in range.
    return text.starts_with(lead) && (text.size() == lead.size() || text[lead.size()] == kSep);
}

bool Contains(const std::vector<XpString>& list, const XpString& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

} // namespace

// --- XpAbstractWatchDog ------------------------------------------------------

XpAbstractWatchDog::XpAbstractWatchDog(bool lowPriority) : m_lowPriority(lowPriority)
{
}

XpAbstractWatchDog::~XpAbstractWatchDog()
{
    // The derived classes stop the worker in their own destructors, because their Run and the data
    // it uses are gone by now. This call then finds no thread and changes nothing.
    Stop();
}

XpResult XpAbstractWatchDog::SetInterval(int32_t milliseconds)
{
    // Takes effect at the next WaitInterval; a wait in progress keeps its length.
    m_interval.store(milliseconds);
    return XP_OK;
}

bool XpAbstractWatchDog::IsRunning() const
{
    return m_running.load();
}

XpResult XpAbstractWatchDog::Start()
{
    std::lock_guard<std::mutex> lock(m_control);
    // A worker that has returned from Run still counts until Stop has joined it.
    if (m_thread)
        return XP_E_FILE_STATE;
    {
        // Has to be cleared before the thread exists, or the new worker could see the request of
        // the last Stop and end at once.
        std::lock_guard<std::mutex> stop(m_stopLock);
        m_stopRequested = false;
    }
    m_thread = XpThread::Create(&XpAbstractWatchDog::ThreadBody, this,
                                m_lowPriority ? XpThread::CurrentPriority() - 1 : XP_THREAD_PRIORITY_INHERIT);
    if (!m_thread)
        return XP_E_OUT_OF_MEMORY;
    m_running.store(true);
    return XP_OK;
}

// Sets the request under m_stopLock, wakes the sleeping worker and joins it. m_control stays held
// during the join, so the check for the worker comes before that lock is taken: a worker waiting
// for it could never be joined.
XpResult XpAbstractWatchDog::Stop()
{
    // The worker cannot wait for itself.
    if (m_workerId.load() == xpCurrentThreadId())
        return XP_E_SELF_JOIN;
    std::lock_guard<std::mutex> lock(m_control);
    if (!m_thread)
        return XP_E_FILE_STATE;
    {
        std::lock_guard<std::mutex> stop(m_stopLock);
        m_stopRequested = true;
    }
    m_stopChanged.notify_all();
    XpThread::Join(m_thread);
    m_thread = nullptr;
    m_running.store(false);
    return XP_OK;
}

bool XpAbstractWatchDog::WaitInterval()
{
    const auto interval = std::chrono::milliseconds(std::max<int32_t>(1, m_interval.load()));
    std::unique_lock<std::mutex> lock(m_stopLock);
    // The predicate is tested before sleeping too, so a request made just earlier is not missed.
    // The method returns true when the interval ran out and false when the worker should end.
    const bool stopped = m_stopChanged.wait_for(lock, interval, [this] { return m_stopRequested; });
    return !stopped;
}

XpResult XpAbstractWatchDog::Reset()
{
    // The worker itself runs, whatever it asks.
    if (m_workerId.load() == xpCurrentThreadId())
        return XP_E_FILE_STATE;
    std::lock_guard<std::mutex> lock(m_control);
    if (m_thread)
        return XP_E_FILE_STATE;
    m_interval.store(kDefaultInterval);
    return XP_OK;
}

uint32_t XpAbstractWatchDog::ThreadBody(void* self)
{
    auto* watchDog = static_cast<XpAbstractWatchDog*>(self);
    // Set before Run and cleared after it, so Stop and Reset can recognise a call made by the
    // worker itself, for example from a callback.
    watchDog->m_workerId.store(xpCurrentThreadId());
    const XpResult result = watchDog->Run();
    watchDog->m_workerId.store(0);
    return static_cast<uint32_t>(result);
}

// --- XpVolumeWatchDog ---------------------------------------------------------

XpVolumeWatchDog::XpVolumeWatchDog(bool lowPriority) : XpAbstractWatchDog(lowPriority)
{
    XpAbstractWatchDog::SetInterval(kVolumeInterval);
}

XpVolumeWatchDog::~XpVolumeWatchDog()
{
    Stop();
}

XpResult XpVolumeWatchDog::AddCallback(IXpVolumeWatchDogCallback* callback)
{
    if (!callback)
        return XP_E_FILE_ARG;
    std::lock_guard<std::mutex> lock(m_lock);
    // A callback added twice is told twice; RemoveCallback takes out all its entries.
    m_callbacks.push_back(callback);
    return XP_OK;
}

XpResult XpVolumeWatchDog::RemoveCallback(IXpVolumeWatchDogCallback* callback)
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::erase(m_callbacks, callback);
    return XP_OK;
}

std::vector<XpString> XpVolumeWatchDog::GetPresentDrives() const
{
    std::vector<XpString> roots;
    for (const XpMountEntry& entry : xpGetMountTableProvider()->GetMounts()) {
        if (xpIsVolumeDriveType(entry.driveType) && !entry.device.starts_with("/dev/fd") && !Contains(roots, entry.root))
            roots.push_back(entry.root);
    }
    return roots;
}

// If the last round had "/" and "/mnt/a/" and this one has "/" and "/mnt/b/", "/mnt/a/" is
// reported as removed and then "/mnt/b/" as arrived.
void XpVolumeWatchDog::Poll()
{
    const std::vector<XpString> now = GetPresentDrives();
    std::vector<XpString> removed, arrived;
    std::vector<IXpVolumeWatchDogCallback*> callbacks;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (const XpString& root : m_lastDrives) {
            if (!Contains(now, root))
                removed.push_back(root);
        }
        for (const XpString& root : now) {
            if (!Contains(m_lastDrives, root))
                arrived.push_back(root);
        }
        m_lastDrives = now;
        callbacks = m_callbacks;
    }
    // Told without the lock held: a callback may add or remove callbacks.
    for (const XpString& root : removed) {
        for (IXpVolumeWatchDogCallback* callback : callbacks)
            callback->OnVolumeRemoved(root);
    }
    for (const XpString& root : arrived) {
        for (IXpVolumeWatchDogCallback* callback : callbacks)
            callback->OnVolumeArrived(root);
    }
}

XpResult XpVolumeWatchDog::Run()
{
    // The first reading is only the baseline, so volumes present at the start are not reported as
    // arrivals.
    std::vector<XpString> present = GetPresentDrives();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_lastDrives = std::move(present);
    }
    while (WaitInterval())
        Poll();
    return XP_OK;
}

// --- XpFilePathConverter ------------------------------------------------------

XpFilePathConverter::XpFilePathConverter(const char16_t* documentsKey, const char16_t* keyFormat)
    : XpVolumeWatchDog(true), m_keyFormat(keyFormat)
{
    XpString documents = xpGetSpecialFolderPath(XP_FOLDER_DOCUMENTS, false);
    XpFileOperation::RemoveTrailingSeparator(documents);
    if (!documents.IsEmpty())
        AddPair(documents, XpString(documentsKey));
    // The volumes already present are registered here, because Run takes them as known and reports
    // only later changes.
    RegisterDrives(GetPresentDrives());
    AddCallback(this);
}

XpFilePathConverter::~XpFilePathConverter()
{
    Stop();
    RemoveCallback(this);
}

XpString XpFilePathConverter::ToStoredPath(const XpString& path) const
{
    XpSingleLock lock(&m_tableLock);
    const std::u16string_view p = path.GetView();
    const Pair* best = nullptr;
    for (const Pair& pair : m_pairs) {
        const std::u16string_view prefix = pair.prefix.GetView();
        // The empty prefix of the root volume holds absolute paths only.
        if (prefix.empty() && (p.empty() || p.front() != kSep))
            continue;
        // The longest prefix wins: with "" and "/home" in the table, "/home/a" becomes the key of
        // "/home" followed by "/a".
        if (BeginsWithPart(p, prefix) && (!best || prefix.size() > best->prefix.GetView().size()))
            best = &pair;
    }
    if (!best)
        return path;
    return best->key + XpString(p.substr(best->prefix.GetView().size()));
}

XpString XpFilePathConverter::ToCurrentPath(const XpString& stored) const
{
    XpSingleLock lock(&m_tableLock);
    const std::u16string_view s = stored.GetView();
    for (const Pair& pair : m_pairs) {
        const std::u16string_view key = pair.key.GetView();
        // The first pair in table order wins, and text without a known key comes back unchanged.
        // Matching whole parts keeps a key from being found in a longer one that begins with it.
        if (!key.empty() && BeginsWithPart(s, key))
            return pair.prefix + XpString(s.substr(key.size()));
    }
    return stored;
}

void XpFilePathConverter::SetKey(const XpString& prefix, const XpString& key)
{
    XpSingleLock lock(&m_tableLock);
    for (Pair& pair : m_pairs) {
        if (pair.prefix == prefix) {
            pair.key = key;
            return;
        }
    }
}

void XpFilePathConverter::AddPair(const XpString& prefix, const XpString& key)
{
    XpSingleLock lock(&m_tableLock);
    // Removing first keeps one pair per prefix. RemovePair takes m_tableLock again in the same
    // thread, so that lock has to be recursive.
    RemovePair(prefix);
    m_pairs.push_back(Pair{prefix, key});
}

void XpFilePathConverter::RemovePair(const XpString& prefix)
{
    XpSingleLock lock(&m_tableLock);
    const auto found = std::find_if(m_pairs.begin(), m_pairs.end(), [&](const Pair& pair) { return pair.prefix == prefix; });
    if (found != m_pairs.end())
        m_pairs.erase(found);
}

void XpFilePathConverter::RegisterDrive(const XpString& root)
{
    const XpSharedPtr<IXpMountTableProvider> provider = xpGetMountTableProvider();
    const XpString prefix = PrefixOfRoot(root);
    const XpMountEntry* mount = nullptr;
    const std::vector<XpMountEntry> mounts = provider->GetMounts();
    for (const XpMountEntry& entry : mounts) {
        if (PrefixOfRoot(entry.root) == prefix)
            mount = &entry; // the last mount at a place is the one in effect
    }
    if (!mount || mount->driveType != XP_DRIVE_FIXED)
        return;
    XpVolumeInformation information;
    // Without a serial number no pair is made, since the key could not tell such volumes apart.
    if (!provider->GetVolumeInformation(*mount, &information) || information.serialNumber == 0)
        return;
    XpString key;
    // The format receives the serial number first and the partition number second, so its
    // placeholders must keep that order.
    if (key.Format(m_keyFormat.GetString(), information.serialNumber, information.partitionNumber) != XP_OK)
        return;
    AddPair(prefix, key);
}

void XpFilePathConverter::UnregisterDrive(const XpString& root)
{
    // Works from the root alone, since a volume that has gone can no longer be asked for its
    // serial number.
    RemovePair(PrefixOfRoot(root));
}

void XpFilePathConverter::RegisterDrives(const std::vector<XpString>& roots)
{
    for (const XpString& root : roots)
        RegisterDrive(root);
}

void XpFilePathConverter::UnregisterDrives(const std::vector<XpString>& roots)
{
    for (const XpString& root : roots)
        UnregisterDrive(root);
}

void XpFilePathConverter::OnVolumeArrived(const XpString& root)
{
    if (!root.IsEmpty() && root[0] == kSep)
        RegisterDrive(root);
}

void XpFilePathConverter::OnVolumeRemoved(const XpString& root)
{
    if (!root.IsEmpty() && root[0] == kSep)
        UnregisterDrive(root);
}
