/*
 * Holds what the browser code reaches through one global pointer: the string tables, the
 * notification bus and an open registry key. The first application built publishes itself there,
 * and the free functions read that pointer, so without an application text lookups give empty
 * strings and registry openers give null. One mutex guards the tables and the registry members,
 * and the getters hand out copies or shared pointers so that callers work without holding it. A
 * prompt that the application's own observer leaves unanswered is remembered, and the bus's
 * closing observer cancels it.
 */
#include "browser/XfApplication.h"

#include <algorithm>
#include <utility>

#include "base/XpRegistry.h"
#include "base/XpWatchDog.h"
#include "framework/BfApplication.h"
#include "framework/BfNotification.h"
#include "framework/BfNotificationManager.h"
#include "framework/BfPriorityThreadGroup.h"
#include "framework/BfTransaction.h"

namespace browser {

namespace {

// Set by the first application and cleared only by that same one. A second instance built
// meanwhile leaves it alone.
std::atomic<XfApplication*> g_application{nullptr};

// An empty side adds no slash: "Root" and "" give "Root", while "Root" and "Sub" give "Root/Sub".
// An empty subkey or version therefore leaves the path as it was.
XpString joinKeyPath(const XpString& a, const XpString& b)
{
    if (a.IsEmpty())
        return b;
    if (b.IsEmpty())
        return a;
    return a + u"/" + b;
}

// The first non-empty answer of the tables, in order.
template <class Lookup>
XpString lookUp(Lookup lookup)
{
    const XfApplication* application = getXfApplication();
    if (!application)
        return XpString();
    // The loop runs over a copy of the list, so the lookups happen outside the application's lock,
    // and a loadStrings on another thread cannot take a table away in mid-search.
    for (const XpSharedPtr<XfStringsManager>& table : application->getStringsManagers()) {
        XpString text = lookup(*table);
        if (!text.IsEmpty())
            return text;
    }
    return XpString();
}

} // namespace

XfApplication::XfApplication()
    : m_mainStrings(xpMakeShared<XfStringsManager>()),
      m_emptyStrings(xpMakeShared<XfStringsManager>()),
      m_transactions(std::make_unique<BfTransactionManager>()),
      m_threadGroups(std::make_unique<BfPriorityThreadGroupManager>()),
      m_pathConverter(xpMakeShared<XpFilePathConverter>(u"<MYDOCUMENTS>", u"<%08X%08X>")),
      m_bus(std::make_unique<BfNotificationManager>(BfObserverOrder::registrationOrder))
{
    m_strings.push_back(xpMakeShared<XfStringsManager>());
    m_bus->addObserver(this);
    m_bus->setClosingObserver(&m_promptCloser);
    // Publishing comes last, so that threads reading the pointer find the members already built.
    // The exchange succeeds only while no application is published.
    XfApplication* none = nullptr;
    g_application.compare_exchange_strong(none, this, std::memory_order_acq_rel);
}

// The order matters: the application stops observing first, then the bus goes while
// m_promptCloser, which it points at, still stands, and only then is the global pointer cleared.
XfApplication::~XfApplication()
{
    m_bus->removeObserverAndWait(this);
    // The dispatchers may still look texts up through the global functions:
    // they end before anything they read goes.
    m_bus.reset();
    // If another application is the published one, the exchange fails and that one stays
    // reachable.
    XfApplication* self = this;
    g_application.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    std::lock_guard<std::mutex> guard(m_lock);
    m_registryKey.reset();
}

// Returns the framework handler's result unchanged. If the handler reports the notification as
// left unanswered, its address goes to m_promptCloser, which answers it when the same notification
// arrives there.
bool XfApplication::notify(XpSharedPtr<BfNotification> notification)
{
    bool leftUnanswered = false;
    const bool result = bfNotifyApplicationPlug(*this, notification, &leftUnanswered);
    if (leftUnanswered)
        m_promptCloser.leave(notification.get());
    return result;
}

// Stores the bare address without sharing ownership; notify below only compares it. A notification
// left twice is listed twice, and each match removes one entry.
void XfApplication::PromptCloser::leave(const BfNotification* notification)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_left.push_back(notification);
}

bool XfApplication::PromptCloser::notify(XpSharedPtr<BfNotification> notification)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const auto left = std::find(m_left.begin(), m_left.end(), notification.get());
        if (left == m_left.end())
            return false;
        m_left.erase(left);
    }
    // The block above has released the lock by now, so code set off by the answer can call leave
    // without deadlock.
    notification->answerIfUnanswered(bfPromptCancel);
    return true;
}

// Goes on after a failure and returns the first failing code, while the tables that did load are
// still installed. With paths A, B and C where B fails, the list becomes A, C, the main table is
// C, and B's code is returned. If none loads, the list is empty and the main table is a new empty
// one.
XpResult XfApplication::loadStrings(const std::vector<XpString>& paths)
{
    std::vector<XpSharedPtr<XfStringsManager>> tables;
    XpResult result = XP_OK;
    for (const XpString& path : paths) {
        XpSharedPtr<XfStringsManager> table = xpMakeShared<XfStringsManager>();
        const XpResult loaded = table->load(path);
        if (loaded == XP_OK)
            tables.push_back(std::move(table));
        else if (result == XP_OK)
            result = loaded;
    }
    // Loading is done by now, so the lock covers just the exchange. The main table has to be
    // picked before the move empties the local list.
    std::lock_guard<std::mutex> guard(m_lock);
    m_mainStrings = tables.empty() ? xpMakeShared<XfStringsManager>() : tables.back();
    m_strings = std::move(tables);
    return result;
}

std::vector<XpSharedPtr<XfStringsManager>> XfApplication::getStringsManagers() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_strings;
}

// After a loadStrings in which nothing loaded the list is empty, and m_emptyStrings stands in for
// the missing table.
XpSharedPtr<XfStringsManager> XfApplication::getFirstStringsManager() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_strings.empty() ? m_emptyStrings : m_strings.front();
}

XpSharedPtr<XfStringsManager> XfApplication::getStringsManager() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_mainStrings;
}

// Root and name are stored even if opening fails, so openXfRegistryPath uses the new root in any
// case. The former key is given up too, which leaves no key after a failure.
XpResult XfApplication::openRegistry(const XpString& root, const XpString& name)
{
    // Declared before the guard and so destroyed after it: if this was the last holder, the key
    // closes once the lock is free.
    std::shared_ptr<XpRegistry> old;
    std::lock_guard<std::mutex> guard(m_lock);
    m_registryRoot = root;
    m_registryName = name;
    // The old key closes when its last holder lets it go.
    old = std::move(m_registryKey);
    if (XpRegistry* key = XpRegistry::Open(joinKeyPath(root, name), XP_REGISTRY_CURRENT_USER, XP_REGISTRY_READ_WRITE))
        m_registryKey.reset(key, &XpRegistry::Close);
    return m_registryKey ? XP_OK : XP_E_FAIL;
}

XpString XfApplication::getRegistryRoot() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_registryRoot;
}

XpString XfApplication::getRegistryName() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_registryName;
}

std::shared_ptr<const XpRegistry> XfApplication::getRegistryKey() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_registryKey;
}

// --- Free functions -----------------------------------------------------------

XfApplication* getXfApplication()
{
    return g_application.load(std::memory_order_acquire);
}

BfNotificationManager* getXfNotificationManager()
{
    XfApplication* application = getXfApplication();
    return application ? application->getNotificationManager() : nullptr;
}

void postXfNotification(const XpSharedPtr<BfNotification>& notification)
{
    if (!notification)
        return;
    if (BfNotificationManager* bus = getXfNotificationManager()) {
        bus->postNotification(notification);
        return;
    }
    // With no bus there is no observer to answer, so a synchronous notification is cancelled here;
    // any other is dropped.
    if (notification->isSynchronous())
        notification->answerIfUnanswered(bfPromptCancel);
}

XpString getBrowserString(const XpString& key)
{
    return lookUp([&](const XfStringsManager& table) { return table.getString(key); });
}

XpString getBrowserStringInGroup(const XpString& group, const XpString& key)
{
    return lookUp([&](const XfStringsManager& table) { return table.getGroupString(group, key); });
}

XpString formatBrowserStringV(const XpString& key, std::span<const XpFormatArg> args)
{
    return lookUp([&](const XfStringsManager& table) { return table.formatStringV(key, args); });
}

XpString getBrowserErrorStringV(XpResult code, std::span<const XpFormatArg> args)
{
    return lookUp([&](const XfStringsManager& table) { return table.getErrorStringV(code, args); });
}

// The table is keyed by the decimal text of the id: 255 is looked up as "255", and 2551 is divided
// by ten and ends at "255" as well.
XpString getBrowserLensName(int32_t lensId)
{
    // Ids beyond one byte carry a tenth digit that the table does not list.
    const int32_t id = (lensId >= 0 && lensId <= 255) ? lensId : lensId / 10;
    XpString key;
    key.Format(u"%d", id);
    return getBrowserStringInGroup(u"LensTable", key);
}

// The temporary shared pointer lasts to the end of the expression and keeps the parent key open
// during the call. The caller owns the returned key and ends it with XpRegistry::Close.
XpRegistry* openXfRegistryKeyWritable(const XpString& subKey)
{
    XfApplication* application = getXfApplication();
    return application ? XpRegistry::OpenSubKey(application->getRegistryKey().get(), subKey, XP_REGISTRY_READ_WRITE)
                       : nullptr;
}

XpRegistry* openXfRegistryKeyReadOnly(const XpString& subKey)
{
    XfApplication* application = getXfApplication();
    return application ? XpRegistry::OpenSubKey(application->getRegistryKey().get(), subKey, XP_REGISTRY_READ)
                       : nullptr;
}

// The version is read from the local machine branch whatever root is asked for. With registry root
// "R", subkey "S" and CurrentVersion "2" the path is "R/S/2"; if no version can be read it stays
// "R/S".
XpRegistry* openXfRegistryPath(const XpString& subKey, bool withVersion, int32_t root, int32_t access)
{
    XfApplication* application = getXfApplication();
    if (!application)
        return nullptr;
    XpString path = joinKeyPath(application->getRegistryRoot(), subKey);
    if (withVersion) {
        XpRegistry* machine = XpRegistry::Open(path, XP_REGISTRY_LOCAL_MACHINE, XP_REGISTRY_READ);
        XpString version;
        if (machine && readXfRegistryString(machine, u"CurrentVersion", &version))
            path = joinKeyPath(path, version);
        XpRegistry::Close(machine);
    }
    return XpRegistry::Open(path, root, access);
}

XpRegistry* openXfRegistryPathWritable(const XpString& subKey, bool withVersion)
{
    return openXfRegistryPath(subKey, withVersion, XP_REGISTRY_CURRENT_USER, XP_REGISTRY_READ_WRITE);
}

XpRegistry* openXfRegistryPathReadOnly(const XpString& subKey, bool withVersion)
{
    return openXfRegistryPath(subKey, withVersion, XP_REGISTRY_CURRENT_USER, XP_REGISTRY_READ);
}

XpRegistry* openXfRegistryPathMachine(const XpString& subKey, bool withVersion)
{
    return openXfRegistryPath(subKey, withVersion, XP_REGISTRY_LOCAL_MACHINE, XP_REGISTRY_READ);
}

// On false, *value keeps what it held, so a caller can preset a default. The readers below keep
// the same rule.
bool readXfRegistryInt(const XpRegistry* key, const XpString& name, int32_t* value)
{
    if (!key || !value || !key->HasValue(name))
        return false;
    *value = key->GetInt(name, *value);
    return true;
}

bool readXfRegistryBool(const XpRegistry* key, const XpString& name, bool* value)
{
    if (!key || !value || !key->HasValue(name))
        return false;
    *value = key->GetBool(name, *value);
    return true;
}

bool readXfRegistryString(const XpRegistry* key, const XpString& name, XpString* value)
{
    if (!key || !value || !key->HasValue(name))
        return false;
    *value = key->GetString(name, *value);
    return true;
}

bool readXfRegistryStringList(const XpRegistry* key, const XpString& name, std::vector<XpString>* value)
{
    // Presence is judged by the count entry, not by the name itself: for "Files" it looks for
    // "FilesCount".
    if (!key || !value || !key->HasValue(name + u"Count"))
        return false;
    *value = key->GetStringList(name, *value);
    return true;
}

} // namespace browser
