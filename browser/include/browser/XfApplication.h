#pragma once
// XfApplication: the application object of the browser-side framework
// instance, and the instance's free functions.
//
// It is a small composition of the framework's own managers: a notification
// bus that calls its observers in registration order (the application itself
// first), a transaction manager (pellora starts no transaction on this
// instance; it is there for the browser library's kin), a list of string
// tables searched in order, the thread-group manager with which the
// browser's command scheduler registers, the registry key of the instance and
// a path converter. It is not the framework's BfApplication: that one owns
// documents and conversion and installs itself as the framework's
// application, which this instance never does.
//
// The first XfApplication made becomes the instance's global application
// (getXfApplication) until it is destroyed; the browser library's
// application derives from it.
//
// As the bus's first observer it marks every notification that is not
// cancelled as handled, so an asynchronous notification reaches the views
// only when it propagates; it hands the notifications meant for a window to
// its own plug, and answers a prompt that no window took with Cancel once
// every later observer had its turn (so that one of them may answer it).
//
// The lookups and the registry helpers may be called from any thread;
// loadStrings may run while others look texts up.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "base/XpResult.h"
#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "framework/BfStringsManager.h"
#include "framework/BfUIPlug.h"
#include "framework/IBfNotificationObserver.h"

class BfNotification;
class BfNotificationManager;
class BfPriorityThreadGroupManager;
class BfTransactionManager;
class XpFilePathConverter;
class XpRegistry;

namespace browser {

using XfStringsManager = BfStringsManager;

class XfApplication : public IBfNotificationObserver, public BfUIPlug {
public:
    // Builds the members, registers itself as the bus's first observer and
    // holds one empty string table. Becomes the global application when
    // there is none.
    XfApplication();
    // Leaves the bus, stops its dispatchers (queued prompts are answered
    // with Cancel), stops being the global application, then frees the rest.
    ~XfApplication() override;
    XfApplication(const XfApplication&) = delete;
    XfApplication& operator=(const XfApplication&) = delete;

    bool notify(XpSharedPtr<BfNotification> notification) override;

    // Replaces the string tables by those of the files, in order. A file
    // that cannot be read is left out and the others are kept; answers 0, or
    // the code of the first load that failed. No file: no table.
    virtual XpResult loadStrings(const std::vector<XpString>& paths);

    BfNotificationManager* getNotificationManager() const { return m_bus.get(); }
    BfTransactionManager* getTransactionManager() const { return m_transactions.get(); }
    BfPriorityThreadGroupManager* getThreadGroupManager() const { return m_threadGroups.get(); }
    const XpSharedPtr<XpFilePathConverter>& getPathConverter() const { return m_pathConverter; }

    // The tables in lookup order (a copy).
    std::vector<XpSharedPtr<XfStringsManager>> getStringsManagers() const;
    // The first table; an empty one when there is none.
    XpSharedPtr<XfStringsManager> getFirstStringsManager() const;
    // The main table: the last one loadStrings read (the texts shared with
    // the other programs); an empty one before.
    XpSharedPtr<XfStringsManager> getStringsManager() const;

    // Closes an open key, stores both texts, then opens (creating when
    // missing) root joined with name for the current user, for reading and
    // writing; 0, or 0x8000 when it cannot be opened (no key then).
    XpResult openRegistry(const XpString& root, const XpString& name);
    XpString getRegistryRoot() const;
    XpString getRegistryName() const;
    // The open key, or null. The caller shares it: a key handed out stays
    // open while openRegistry replaces it.
    std::shared_ptr<const XpRegistry> getRegistryKey() const;

private:
    // Answers, at the end of a pass, the prompts that the application left
    // unanswered and no later observer answered.
    class PromptCloser : public IBfNotificationObserver {
    public:
        bool notify(XpSharedPtr<BfNotification> notification) override;
        void leave(const BfNotification* notification);

    private:
        std::mutex m_lock;
        std::vector<const BfNotification*> m_left;
    };

    mutable std::mutex m_lock;   // guards the tables and the registry members
    XpString m_registryRoot;
    XpString m_registryName;
    std::shared_ptr<XpRegistry> m_registryKey;
    PromptCloser m_promptCloser;
    std::vector<XpSharedPtr<XfStringsManager>> m_strings;
    XpSharedPtr<XfStringsManager> m_mainStrings;
    const XpSharedPtr<XfStringsManager> m_emptyStrings;
    std::unique_ptr<BfTransactionManager> m_transactions;
    std::unique_ptr<BfPriorityThreadGroupManager> m_threadGroups;
    XpSharedPtr<XpFilePathConverter> m_pathConverter;
    // Last, so that its dispatchers are joined before anything else goes.
    std::unique_ptr<BfNotificationManager> m_bus;
};

// --- The instance's free functions ---------------------------------------
//
// Without a global application they answer null, false and empty texts.

XfApplication* getXfApplication();
BfNotificationManager* getXfNotificationManager();
// Queues the notification on the Xf bus (prompts on the synchronous queue).
// Without an application a prompt is answered with Cancel at once.
void postXfNotification(const XpSharedPtr<BfNotification>& notification);

// Texts over the application's string tables: the first non-empty answer of
// the tables in order.
XpString getBrowserString(const XpString& key);
// The text of key in the group, or the group's "Other" text.
XpString getBrowserStringInGroup(const XpString& group, const XpString& key);
XpString formatBrowserStringV(const XpString& key, std::span<const XpFormatArg> args);
template <class... A>
XpString formatBrowserString(const XpString& key, const A&... args)
{
    const XpFormatArg list[sizeof...(A) + 1] = {XpFormatArg(args)...};
    return formatBrowserStringV(key, std::span<const XpFormatArg>(list, sizeof...(A)));
}
XpString getBrowserErrorStringV(XpResult code, std::span<const XpFormatArg> args);
template <class... A>
XpString getBrowserErrorString(XpResult code, const A&... args)
{
    const XpFormatArg list[sizeof...(A) + 1] = {XpFormatArg(args)...};
    return getBrowserErrorStringV(code, std::span<const XpFormatArg>(list, sizeof...(A)));
}
// The lens name of the group "LensTable": the key is the id when it lies in
// 0..255, else the id divided by 10 (truncating).
XpString getBrowserLensName(int32_t lensId);

// Sub keys of the application's registry key, for reading and writing or
// for reading only; null when the application has no key. The caller closes
// them (XpRegistry::Close).
XpRegistry* openXfRegistryKeyWritable(const XpString& subKey);
XpRegistry* openXfRegistryKeyReadOnly(const XpString& subKey);
// The registry root joined with the sub key (the root alone for an empty sub
// key); withVersion joins on the "CurrentVersion" text found under that path
// of the local machine, when there is one. Opened under root with access.
XpRegistry* openXfRegistryPath(const XpString& subKey, bool withVersion, int32_t root, int32_t access);
XpRegistry* openXfRegistryPathWritable(const XpString& subKey, bool withVersion);
XpRegistry* openXfRegistryPathReadOnly(const XpString& subKey, bool withVersion);
XpRegistry* openXfRegistryPathMachine(const XpString& subKey, bool withVersion);

// Store the value and answer true when the key is open and holds the value;
// otherwise answer false and leave the output unchanged.
bool readXfRegistryInt(const XpRegistry* key, const XpString& name, int32_t* value);
bool readXfRegistryBool(const XpRegistry* key, const XpString& name, bool* value);
bool readXfRegistryString(const XpRegistry* key, const XpString& name, XpString* value);
bool readXfRegistryStringList(const XpRegistry* key, const XpString& name, std::vector<XpString>* value);

} // namespace browser
