#pragma once
// The application object of the converter: the one object that owns every
// manager of the framework for the program's lifetime.
//
// The program's main window creates it with bfCreateApplication while it is
// being created, installs its handlers into it (setHandlers, or directly
// through BfApplicationStart), loads the configuration from "config.xml",
// and at the end saves the configuration and calls bfDestroyApplication.
// Between the two, every part of the program reaches the managers through
// the free functions below (bfApplication, bfGetString, bfPostNotification,
// bfExecuteCommand, ...), from any thread.
//
// On the notification bus the application is the last observer: what no view
// handled it hands to the main window through its BfUIPlug. The window's
// notification handler answers true when it took the notification (a prompt
// it took is answered by the window later, with setResult), false when it
// did not. A prompt that cannot reach the window (cancelled, no handler, the
// handler refused it) is answered with Cancel at once, so that no poster
// waits for an answer that will never come.
//
// Shutdown runs in an order that keeps every thread's world alive while it
// runs: first the background workers stop (the convert workers still read
// texts and settings), then the bus's dispatchers are joined (the window
// side still reads texts while they run; queued prompts are answered with
// Cancel), and only then are the texts, settings and transactions freed.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "base/XpResult.h"
#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "framework/BfApplicationServices.h"
#include "framework/BfStringsManager.h"
#include "framework/BfUIPlug.h"
#include "framework/IBfNotificationObserver.h"

class BfCommand;
class BfConfiguration;
class BfConvertManager;
class BfDocumentController;
class BfDocumentManager;
class IBfDocumentViewServices;
class BfNotification;
class BfNotificationManager;
class BfOperationSettings;
class BfPriorityThreadGroupManager;
class BfTransactionManager;
class XpRegistry;

class BfApplication final : public IBfNotificationObserver, public BfUIPlug, public IBfApplicationServices {
public:
    // Builds the members in order (the bus starts its dispatchers), then
    // registers itself on the bus and installs itself as the framework's
    // application (bfApplicationServices). The registry key stays closed.
    BfApplication();
    // Stops the workers and the bus, closes the registry key, then frees the
    // rest; see the header comment for the order.
    ~BfApplication() override;
    BfApplication(const BfApplication&) = delete;
    BfApplication& operator=(const BfApplication&) = delete;

    // The last observer of the bus: hands on to the window what it should
    // see (every internal notification; information, progress, warnings and
    // errors that no view handled), then marks it handled. A cancelled
    // notification is neither forwarded nor marked handled.
    bool notify(XpSharedPtr<BfNotification> notification) override;

    // Whether the system is one the programs support (every system of the
    // current family).
    static bool isSupportedPlatform();

    // Closes an open key, then opens (creating when missing) the key path
    // under the current user's root for reading and writing; 0, or 0x8000
    // when it cannot be opened (the key is then closed). Start-up opens it;
    // it is not replaced while other threads may use bfOpenRegistryKey.
    XpResult openRegistry(const XpString& keyPath);
    // The key of an application name: "Software/Vize Corporation/<name>/<version>".
    static XpString registryKeyPath(const XpString& applicationName, const XpString& version = u"2.0");

    // A program with several string tables (pellora: its own texts, then
    // those it shares with the converter) searches them in order: every
    // lookup of the application answers the first non-empty text of the
    // list. Replaces the list by the tables of the files, in order; a file
    // that cannot be read is left out (and added to `failed` when given) and
    // the others are kept. The main table becomes the last one read. 0, or
    // the code of the first load that failed. Made during start-up, before
    // other threads look texts up.
    XpResult loadStrings(const std::vector<XpString>& paths, std::vector<XpString>* failed = nullptr);
    // The tables in lookup order (a copy); empty for a program of one table,
    // whose lookups go to the main table.
    std::vector<XpSharedPtr<BfStringsManager>> getStringsManagers() const;

    // The configuration from or into a property-list file; 0, the first
    // failure code, or 0x8000 when no dictionary can be made. A failed load
    // leaves the configuration as it was.
    XpResult loadConfiguration(const XpString& path);
    XpResult saveConfiguration(const XpString& path);

    // IBfApplicationServices: the program's texts and its bus. The bus is
    // null once shutdown has stopped it.
    XpString getString(const XpString& keyPath) override;
    BfNotificationManager* getNotificationManager() override;

    // Members. The registry key is null while none is open; the convert
    // manager is null once shutdown has stopped it.
    BfDocumentManager* getDocumentManager() { return m_documentManager.get(); }
    BfDocumentController* getDocumentController() { return m_documentController.get(); }
    BfConvertManager* getConvertManager() { return m_convertManager.get(); }
    BfConfiguration* getConfiguration() { return m_configuration.get(); }
    BfTransactionManager* getTransactionManager() { return m_transactionManager.get(); }
    BfOperationSettings* getOperationSettings() { return m_operationSettings.get(); }
    BfStringsManager* getStringsManager() { return m_strings.get(); }
    XpRegistry* getRegistry() { return m_registry; }
    BfPriorityThreadGroupManager* getThreadGroupManager() { return m_threadGroups.get(); }
    BfStringsManager* getLensTable() { return m_lensTable.get(); }

private:
    // Members in construction order.
    std::unique_ptr<BfDocumentManager> m_documentManager;
    // Made with the convert manager, whose workers it feeds.
    std::unique_ptr<BfDocumentController> m_documentController;
    std::unique_ptr<BfNotificationManager> m_notificationManager;
    // Made once the transaction manager exists (its workers drop finished
    // transactions there); stopped first at shutdown.
    std::unique_ptr<BfConvertManager> m_convertManager;
    std::unique_ptr<BfConfiguration> m_configuration;
    std::unique_ptr<BfTransactionManager> m_transactionManager;
    std::unique_ptr<BfOperationSettings> m_operationSettings;
    std::unique_ptr<BfStringsManager> m_strings;           // "Strings.xml"
    // The tables searched in order, when the program has several.
    std::vector<XpSharedPtr<BfStringsManager>> m_stringsList;
    mutable std::mutex m_stringsListLock;
    XpRegistry* m_registry = nullptr;                      // owned
    std::unique_ptr<BfPriorityThreadGroupManager> m_threadGroups;
    std::unique_ptr<BfStringsManager> m_lensTable;         // "LensTable.xml"
    // The bus as getNotificationManager hands it out: cleared before the bus
    // is destroyed, so that no thread picks it up while it goes.
    std::atomic<BfNotificationManager*> m_bus{nullptr};
    // What the document views ask of the manager, the controller and the
    // configuration; installed for the application's lifetime.
    std::unique_ptr<IBfDocumentViewServices> m_viewServices;
};

// The application observer's rule, shared by every application object built
// on the framework: a cancelled notification is neither forwarded nor marked
// handled; an internal one is handed to the plug, an information, progress,
// warning or error only when no observer handled it before; then it is marked
// handled. A prompt the plug did not take is answered with Cancel, so that
// its poster never waits for ever. Answers true unless cancelled or null.
// With leftUnanswered, such a prompt is not answered here: the flag is set
// and the caller answers it once the other observers had their turn.
bool bfNotifyApplicationPlug(BfUIPlug& plug, const XpSharedPtr<BfNotification>& notification,
                             bool* leftUnanswered = nullptr);

// How bfCreateApplication starts the application.
struct BfApplicationStart {
    // Where "Strings.xml" and "LensTable.xml" are; empty: beside the program
    // file.
    XpString resourceFolder;
    // The string tables searched in order (file names in the resource
    // folder); empty: "Strings.xml" alone. A table that cannot be read is
    // reported by an error prompt that names it, and the others serve.
    std::vector<XpString> stringTables{};
    // The last element of the registry key ("2.0" for the converter).
    XpString registryVersion = u"2.0";
    // The window's handlers, installed before anything is posted, so that
    // what start-up reports (a missing string table) reaches the window.
    BfUIPlug::NotificationHandler notificationHandler = nullptr;
    BfUIPlug::UpdateHandler updateHandler = nullptr;
    void* context = nullptr;
};

// --- The application's free functions --------------------------------------
//
// Usable from any thread between bfCreateApplication and bfDestroyApplication.
// Without an application they answer empty texts and null pointers.
// (bfGetString, bfNotificationManager and bfPostNotification are declared in
// BfApplicationServices.h.)

// The application object; null before bfCreateApplication and after
// bfDestroyApplication.
BfApplication* bfApplication();
// Its document manager, document controller and convert manager; null
// without an application.
BfDocumentManager* bfDocumentManager();
BfDocumentController* bfDocumentController();
BfConvertManager* bfConvertManager();

// Creates the application and starts it up: loads "Strings.xml" (posting an
// error prompt "Can't load Strings.xml" when that fails) and
// "LensTable.xml", opens the application's registry key
// (registryKeyPath of "Strings/ApplicationName", else of the program file's
// name) and builds the engine's colour tables. Answers the application (an
// application that exists already is destroyed first).
BfApplication* bfCreateApplication();
BfApplication* bfCreateApplication(const BfApplicationStart& start);
// Destroys the application, when there is one.
void bfDestroyApplication();

// The program's name: the text of "Strings/ApplicationName", or the title
// of the program file when the table has none.
XpString bfApplicationName();
// The program's settings folder, where "config.xml" and the remembered
// export settings live: the user's settings folder joined with
// "Vize Corporation", bfApplicationName() and the program's version ("2.0"
// for the converter). With create, missing levels are made. The empty text
// when the user's settings folder is unknown.
XpString getSettingsFolderPath(bool create, const XpString& programVersion = u"2.0");
// The converter's folder of development settings files, which pellora
// reads and writes too: the user's documents folder joined with
// "Tessaro/Settings/" (with its closing separator); made when missing with
// create. Empty when the documents folder is unknown.
XpString getConverterSettingsFolder(bool create);

// The text of a key inside a group, or the group's "Other" text.
XpString bfGetGroupString(const XpString& groupKeyPath, const XpString& key);
// True when some table has a non-empty text for the key.
bool bfHasString(const XpString& keyPath);

// The text of a key used as a printf-style format with the arguments.
XpString bfFormatStringV(const XpString& keyPath, std::span<const XpFormatArg> args);
template <class... A>
XpString bfFormatString(const XpString& keyPath, const A&... args)
{
    const XpFormatArg list[sizeof...(A) + 1] = {XpFormatArg(args)...};
    return bfFormatStringV(keyPath, std::span<const XpFormatArg>(list, sizeof...(A)));
}

// The message of a result code, formatted with the arguments.
XpString bfGetErrorStringV(XpResult code, std::span<const XpFormatArg> args);
template <class... A>
XpString bfGetErrorString(XpResult code, const A&... args)
{
    const XpFormatArg list[sizeof...(A) + 1] = {XpFormatArg(args)...};
    return bfGetErrorStringV(code, std::span<const XpFormatArg>(list, sizeof...(A)));
}
// The same, searching the string tables from the last to the first, so that
// the shared table's error texts come before a program's own.
XpString bfGetErrorStringFromLastV(XpResult code, std::span<const XpFormatArg> args);
// The message of a result code for the file of that name, which it names:
// "Errors/Named/Read" ("<name> cannot be opened. <text>") when reading,
// "Errors/Named/Write" when writing; the text alone without a name.
XpString bfGetFileErrorString(XpResult code, const XpString& name, bool writing);

// The name of a lens from the lens table: ids with bits above the low 8 are
// divided by 10 (truncating toward zero) first; a lens without an entry gets
// the table's "Other" text.
XpString bfGetLensName(int32_t lensId);
// "Strings/ColorSpace/sRGB" (1), ".../AdobeRGB" (2), ".../WideGamutRGBD50"
// (3), ".../WideGamutRGBD65" (4); the empty text for any other number.
XpString bfGetColorSpaceName(int32_t colorSpace);
// The key of that name; null for any other number.
const char16_t* bfColorSpaceNameKey(int32_t colorSpace);

// A sub-key of the application's key, opened for reading and writing or for
// reading only, as a new object the caller frees with XpRegistry::Close;
// null when the application's key is not open or the sub-key cannot be
// opened.
XpRegistry* bfOpenRegistryKey(const XpString& name);
XpRegistry* bfOpenRegistryKeyReadOnly(const XpString& name);

// Executes the command through its document's command processor; the
// result is not passed on (the processor reports through the bus).
void bfExecuteCommand(const XpSharedPtr<BfCommand>& command);
