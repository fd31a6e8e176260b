#include "framework/BfApplication.h"

#include <algorithm>
#include <string>
#include <utility>

#include "base/XpFileOperation.h"
#include "base/XpIniElement.h"
#include "base/XpRegistry.h"
#include "base/XpSystem.h"
#include "platform/XpUserFolders.h"
#include "records/ColorConversion.h"
#include "framework/BfCommand.h"
#include "framework/BfConfiguration.h"
#include "framework/convert/BfVZKConverter.h"
#include "framework/BfConvertManager.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentController.h"
#include "framework/BfDocumentManager.h"
#include "framework/BfDocumentSaving.h"
#include "framework/BfDocumentWriter.h"
#include "framework/BfNotification.h"
#include "framework/BfNotificationManager.h"
#include "framework/BfOperationSettings.h"
#include "framework/BfPriorityThreadGroup.h"
#include "framework/BfTransaction.h"
#include "framework/IBfDocumentViewServices.h"

namespace {

std::atomic<BfApplication*> g_application{nullptr};

// A prompt that will not be shown gets the answer of its Cancel button.
void answerUnshown(const XpSharedPtr<BfNotification>& notification)
{
    if (notification->isSynchronous())
        notification->answerIfUnanswered(bfPromptCancel);
}

// A resource file beside the program, or in the given folder; empty when the
// file does not exist.
XpString locateResource(const XpString& folder, const XpString& name)
{
    if (folder.IsEmpty())
        return xpGetProgramRelativePath(name);
    const XpString path = XpFileOperation::JoinPath(folder, name);
    return XpFileOperation::FileExists(path) ? path : XpString();
}

} // namespace

namespace {

// The document views' way to the manager, the controller and the
// configuration.
class ApplicationViewServices final : public IBfDocumentViewServices {
public:
    explicit ApplicationViewServices(BfApplication& application) : m_application(application) {}

    XpSharedPtr<BfDocument> currentDocument() override
    {
        return m_application.getDocumentManager()->currentDocument();
    }
    XpSharedPtr<BfPixmap> displayPixmap(const XpSharedPtr<BfDocument>& document, int32_t pixmapType,
                                        int32_t imageIndex, int32_t level, bool fallBack) override
    {
        return m_application.getDocumentController()->displayPixmap(document, pixmapType, imageIndex, level,
                                                                    fallBack);
    }
    XpResult setVisibleRect(const XpSharedPtr<BfDocument>& document, const XpRect& rect) override
    {
        return m_application.getDocumentController()->setVisibleRect(document, rect);
    }
    void prioritizeVisibleArea(const XpSharedPtr<BfDocument>& document, int32_t imageIndex,
                               const XpRect& rect) override
    {
        m_application.getDocumentController()->prioritizeVisibleArea(document, imageIndex, rect);
    }
    XpResult cancelAllConversions(const XpSharedPtr<BfDocument>& document) override
    {
        return m_application.getDocumentController()->cancelAllConversions(document);
    }
    XpSharedPtr<BfTransaction> requestConversion(const XpSharedPtr<BfDocument>& document,
                                                 const BfConvertRequest& request,
                                                 int32_t ignoreOrientation) override
    {
        return m_application.getDocumentController()->requestConversion(document, &request, ignoreOrientation != 0);
    }
    XpResult zoomAt(const XpSharedPtr<BfDocument>& document, double zoom, double x, double y) override
    {
        return m_application.getDocumentController()->zoomAt(document, zoom, x, y);
    }
    XpResult zoomInAt(const XpSharedPtr<BfDocument>& document, double x, double y) override
    {
        return m_application.getDocumentController()->zoomInAt(document, x, y);
    }
    XpResult zoomOutAt(const XpSharedPtr<BfDocument>& document, double x, double y) override
    {
        return m_application.getDocumentController()->zoomOutAt(document, x, y);
    }
    XpResult setSelection(const XpSharedPtr<BfDocument>& document, int32_t imageIndex, const XpRect& rect) override
    {
        return m_application.getDocumentController()->setSelection(document, imageIndex, rect);
    }
    XpResult clearSelection(const XpSharedPtr<BfDocument>& document) override
    {
        return m_application.getDocumentController()->clearSelection(document);
    }
    XpResult pickGrayPoint(const XpSharedPtr<BfDocument>& document, const XpRect& rect) override
    {
        return m_application.getDocumentController()->pickGrayPoint(document, rect);
    }
    XpResult refreshDisplay(const XpSharedPtr<BfDocument>& document) override
    {
        return m_application.getDocumentController()->refreshDisplay(document);
    }
    bool useMonitorProfile() override { return m_application.getConfiguration()->getUseMonitorProfile(); }
    XpString monitorProfilePath() override { return m_application.getConfiguration()->getMonitorProfilePath(); }
    bool usePreDevelopment() override { return m_application.getConfiguration()->getUsePreDevelopment(); }
    XpResult switchAppliedVersion(const XpSharedPtr<BfDocument>& document, int32_t id) override
    {
        {
            BfDocumentReadLock read(*document);
            if (!document->versions().findVersion(id))
                return XP_E_FAIL;
        }
        return m_application.getDocumentController()->switchAppliedVersion(document, id);
    }

private:
    BfApplication& m_application;
};

} // namespace

// --- BfApplication -----------------------------------------------------------------

BfApplication::BfApplication()
    : m_documentManager(std::make_unique<BfDocumentManager>()),
      m_notificationManager(std::make_unique<BfNotificationManager>()),
      m_configuration(std::make_unique<BfConfiguration>()),
      m_transactionManager(std::make_unique<BfTransactionManager>()),
      m_operationSettings(std::make_unique<BfOperationSettings>()),
      m_strings(std::make_unique<BfStringsManager>()),
      m_threadGroups(std::make_unique<BfPriorityThreadGroupManager>()),
      m_lensTable(std::make_unique<BfStringsManager>())
{
    m_convertManager = std::make_unique<BfConvertManager>(xpGetProcessorCount(), m_transactionManager.get());
    m_documentController = std::make_unique<BfDocumentController>(m_documentManager.get(), m_convertManager.get(),
                                                                  m_transactionManager.get());
    m_bus.store(m_notificationManager.get(), std::memory_order_release);
    // Registered first, so called last: after every view, and after the
    // document manager and the controller, which are registered behind it.
    m_notificationManager->addObserver(this);
    m_notificationManager->addObserver(m_documentManager.get());
    m_notificationManager->addObserver(m_documentController.get());
    m_threadGroups->addGroup(m_convertManager.get());
    bfSetFullSizeDevelopment(m_documentController->writerDevelopment());
    // ".VZK" files that need it become ".QM2" files through the maker's
    // conversion program before they open.
    m_documentManager->setVzkConversionFactory([] { return std::make_unique<BfVZKConverter>(); });
    // A switch of the engine develops the open RAW documents again.
    BfDocumentManager* documents = m_documentManager.get();
    m_configuration->setRedevelopHandler([documents] { documents->refreshRawDocuments(); });
    BfDocumentController* controller = m_documentController.get();
    m_documentManager->setRedevelopHandler(
        [controller](const XpSharedPtr<BfDocument>& document) { controller->reloadRawDevelopment(document); });
    m_viewServices = std::make_unique<ApplicationViewServices>(*this);
    bfSetDocumentViewServices(m_viewServices.get());
    bfSetApplicationServices(this);
}

BfApplication::~BfApplication()
{
    // 1. Background work stops first, while everything it reads (texts,
    //    settings, transactions) is still there: the convert manager joins
    //    its workers here (the tasks still queued are dropped). Readers
    //    and writers are joined by their documents.
    //    Documents still open are closed first: a slot's last conversion
    //    holds its document, so only closing lets both go.
    for (int32_t open = m_documentManager->documentCount(); open > 0; --open)
        m_documentController->closeDocument(m_documentManager->documentAt(0));
    if (bfFullSizeDevelopment() == m_documentController->writerDevelopment())
        bfSetFullSizeDevelopment(nullptr);
    m_threadGroups->clear();
    m_configuration->setRedevelopHandler(nullptr);
    m_documentManager->setRedevelopHandler(nullptr);
    m_convertManager.reset();

    // 2. The registry key.
    XpRegistry::Close(m_registry);
    m_registry = nullptr;

    // 3. Off the bus (the document manager and controller before the
    //    application), then the bus itself: its destructor joins the
    //    dispatchers, which may still be showing prompts and reading texts,
    //    and answers the prompts still queued with Cancel. Prompts posted
    //    after this point are answered with Cancel at once.
    m_notificationManager->removeObserver(m_documentManager.get());
    m_notificationManager->removeObserver(m_documentController.get());
    m_notificationManager->removeObserver(this);
    m_bus.store(nullptr, std::memory_order_release);
    m_notificationManager.reset();

    // 4. No thread of the framework runs any more: the rest goes in reverse
    //    order of construction.
    if (bfDocumentViewServices() == m_viewServices.get())
        bfSetDocumentViewServices(nullptr);
    if (bfApplicationServices() == this)
        bfSetApplicationServices(nullptr);
}

bool BfApplication::notify(XpSharedPtr<BfNotification> notification)
{
    return bfNotifyApplicationPlug(*this, notification);
}

bool bfNotifyApplicationPlug(BfUIPlug& plug, const XpSharedPtr<BfNotification>& notification, bool* leftUnanswered)
{
    if (!notification)
        return false;
    const auto answer = [&] {
        if (!leftUnanswered)
            answerUnshown(notification);
        else if (notification->isSynchronous())
            *leftUnanswered = true;
    };
    if (notification->isCancelled()) {
        // Neither forwarded nor marked handled; a poster waiting for the
        // answer gets Cancel instead of waiting for ever.
        answer();
        return false;
    }

    const bool handledBefore = notification->isHandled();
    const int32_t type = notification->getType();
    bool forward = false;
    if (type == bfNotificationTypeInternal)
        forward = true;
    else if (type >= bfNotificationTypeInformation && type <= 5)
        forward = !handledBefore;

    const bool taken = forward && plug.forwardNotification(notification);
    // A prompt the window did not take, or one that nobody handled and that
    // is not for the window, would never be answered.
    if (!taken && (forward || !handledBefore))
        answer();
    notification->setHandled(true);
    return true;
}

bool BfApplication::isSupportedPlatform()
{
    int32_t platform = XP_OS_FAMILY_OTHER;
    if (xpGetOSVersion(&platform, nullptr, nullptr) != XP_OK)
        return false;
    return platform == XP_OS_FAMILY_CURRENT;
}

XpResult BfApplication::openRegistry(const XpString& keyPath)
{
    XpRegistry::Close(m_registry);
    m_registry = XpRegistry::Open(keyPath, XP_REGISTRY_CURRENT_USER, XP_REGISTRY_READ_WRITE);
    return m_registry ? XP_OK : XP_E_FAIL;
}

XpString BfApplication::registryKeyPath(const XpString& applicationName, const XpString& version)
{
    return XpString(u"Software/Vize Corporation/") + applicationName + u"/" + version;
}

XpResult BfApplication::loadStrings(const std::vector<XpString>& paths, std::vector<XpString>* failed)
{
    std::vector<XpSharedPtr<BfStringsManager>> tables;
    XpResult result = XP_OK;
    XpString lastLoaded;
    for (const XpString& path : paths) {
        XpSharedPtr<BfStringsManager> table(new BfStringsManager());
        const XpResult loaded = table->load(path);
        if (loaded == XP_OK) {
            tables.push_back(std::move(table));
            lastLoaded = path;
            continue;
        }
        if (result == XP_OK)
            result = loaded;
        if (failed)
            failed->push_back(path);
    }
    // The main table serves the framework's own classes that read one table.
    if (!lastLoaded.IsEmpty())
        m_strings->load(lastLoaded);
    std::lock_guard<std::mutex> guard(m_stringsListLock);
    m_stringsList = std::move(tables);
    return result;
}

std::vector<XpSharedPtr<BfStringsManager>> BfApplication::getStringsManagers() const
{
    std::lock_guard<std::mutex> guard(m_stringsListLock);
    return m_stringsList;
}

namespace {

// The first non-empty answer of the application's tables: the list in order
// (or from the last when `fromLast`), or the main table when there is no list.
template <class Lookup>
XpString lookUpStrings(BfApplication* application, Lookup lookup, bool fromLast = false)
{
    if (!application)
        return XpString();
    std::vector<XpSharedPtr<BfStringsManager>> tables = application->getStringsManagers();
    if (tables.empty())
        return lookup(*application->getStringsManager());
    if (fromLast)
        std::reverse(tables.begin(), tables.end());
    for (const XpSharedPtr<BfStringsManager>& table : tables) {
        XpString text = lookup(*table);
        if (!text.IsEmpty())
            return text;
    }
    return XpString();
}

} // namespace

XpResult BfApplication::loadConfiguration(const XpString& path)
{
    XpIniDict* dict = XpIniDict::Create();
    if (!dict)
        return XP_E_FAIL;
    XpResult result = dict->Load(path.GetString());
    if (result == XP_OK)
        result = m_configuration->Load(*dict);
    XpIniDict::Release(dict);
    return result;
}

XpResult BfApplication::saveConfiguration(const XpString& path)
{
    XpIniDict* dict = XpIniDict::Create();
    if (!dict)
        return XP_E_FAIL;
    XpResult result = m_configuration->Save(*dict);
    if (result == XP_OK)
        result = dict->Save(path.GetString());
    XpIniDict::Release(dict);
    return result;
}

XpString BfApplication::getString(const XpString& keyPath)
{
    return lookUpStrings(this, [&](const BfStringsManager& table) { return table.getString(keyPath); });
}

BfNotificationManager* BfApplication::getNotificationManager()
{
    return m_bus.load(std::memory_order_acquire);
}

// --- Start-up and the free functions --------------------------------------------------

BfApplication* bfApplication()
{
    return g_application.load(std::memory_order_acquire);
}

BfDocumentManager* bfDocumentManager()
{
    BfApplication* application = bfApplication();
    return application ? application->getDocumentManager() : nullptr;
}

BfDocumentController* bfDocumentController()
{
    BfApplication* application = bfApplication();
    return application ? application->getDocumentController() : nullptr;
}

BfConvertManager* bfConvertManager()
{
    BfApplication* application = bfApplication();
    return application ? application->getConvertManager() : nullptr;
}

BfApplication* bfCreateApplication()
{
    return bfCreateApplication(BfApplicationStart());
}

BfApplication* bfCreateApplication(const BfApplicationStart& start)
{
    bfDestroyApplication();
    BfApplication* application = new BfApplication();
    if (start.notificationHandler || start.updateHandler)
        application->setHandlers(start.notificationHandler, start.updateHandler, start.context);
    g_application.store(application, std::memory_order_release);

    if (start.stringTables.empty()) {
        // The string table. Without it there is no text to report the
        // failure with, so the message is a fixed one.
        if (application->getStringsManager()->load(locateResource(start.resourceFolder, u"Strings.xml")) != XP_OK) {
            auto* error =
                new BfNotificationError(XpSharedPtr<BfDocument>(), bfNotificationGeneric, XpSharedPtr<BfObject>());
            error->setMessage(u"Can't load Strings.xml");
            bfPostNotification(XpSharedPtr<BfNotification>(error));
        }
    } else {
        // Several tables: those that load serve; one prompt names each that
        // does not.
        std::vector<XpString> paths;
        for (const XpString& name : start.stringTables) {
            // A table that is missing is reported where it was looked for;
            // its bare name would be read from the working folder instead.
            const XpString path = locateResource(start.resourceFolder, name);
            const XpString where = start.resourceFolder.IsEmpty() ? xpGetProgramRelativePath(name)
                                                                  : XpFileOperation::JoinPath(start.resourceFolder, name);
            paths.push_back(path.IsEmpty() ? where : path);
        }
        std::vector<XpString> failed;
        application->loadStrings(paths, &failed);
        for (const XpString& path : failed) {
            auto* error =
                new BfNotificationError(XpSharedPtr<BfDocument>(), bfNotificationGeneric, XpSharedPtr<BfObject>());
            error->setMessage(u"Can't load " + XpFileOperation::GetFileName(path));
            bfPostNotification(XpSharedPtr<BfNotification>(error));
        }
    }

    // Lens names are empty without their table; nobody needs to be told.
    application->getLensTable()->load(locateResource(start.resourceFolder, u"LensTable.xml"));

    // Without the key the program runs on; sub-keys then answer null.
    application->openRegistry(BfApplication::registryKeyPath(bfApplicationName(), start.registryVersion));

    initColorConversionTables();
    return application;
}

void bfDestroyApplication()
{
    BfApplication* application = g_application.load(std::memory_order_acquire);
    if (!application)
        return;
    // The free functions keep working while it shuts down: its own threads
    // still use them until they are joined.
    delete application;
    g_application.store(nullptr, std::memory_order_release);
    // Its writers have ended: an export folder nothing was handed out of goes.
    bfRemovePrivateExportFolder();
}

XpString bfGetGroupString(const XpString& groupKeyPath, const XpString& key)
{
    return lookUpStrings(bfApplication(),
                         [&](const BfStringsManager& table) { return table.getGroupString(groupKeyPath, key); });
}

bool bfHasString(const XpString& keyPath)
{
    return !lookUpStrings(bfApplication(), [&](const BfStringsManager& table) { return table.getString(keyPath); })
                .IsEmpty();
}

XpString bfFormatStringV(const XpString& keyPath, std::span<const XpFormatArg> args)
{
    return lookUpStrings(bfApplication(),
                         [&](const BfStringsManager& table) { return table.formatStringV(keyPath, args); });
}

XpString bfGetErrorStringV(XpResult code, std::span<const XpFormatArg> args)
{
    return lookUpStrings(bfApplication(),
                         [&](const BfStringsManager& table) { return table.getErrorStringV(code, args); });
}

XpString bfGetErrorStringFromLastV(XpResult code, std::span<const XpFormatArg> args)
{
    return lookUpStrings(
        bfApplication(), [&](const BfStringsManager& table) { return table.getErrorStringV(code, args); }, true);
}

XpString bfGetFileErrorString(XpResult code, const XpString& name, bool writing)
{
    const XpString text = bfGetErrorString(code, name);
    if (name.IsEmpty())
        return text;
    return bfFormatString(writing ? u"Errors/Named/Write" : u"Errors/Named/Read", name, text);
}

XpString bfGetLensName(int32_t lensId)
{
    BfApplication* application = bfApplication();
    if (!application)
        return XpString();
    // Ids beyond one byte carry a tenth digit that the table does not list.
    const int32_t id = (lensId & ~0xFF) != 0 ? lensId / 10 : lensId;
    XpString key;
    key.Format(u"%d", id);
    return application->getLensTable()->getGroupString(u"LensTable", key);
}

XpString bfApplicationName()
{
    const XpString name = bfGetString(u"Strings/ApplicationName");
    return name.IsEmpty() ? XpFileOperation::GetTitle(xpGetSpecialFolderPath(XP_FOLDER_PROGRAM_FILE, false)) : name;
}

XpString getSettingsFolderPath(bool create, const XpString& programVersion)
{
    return XpFileOperation::GetSpecialFolderSubPath(u"Vize Corporation", bfApplicationName(), programVersion, create);
}

XpString getConverterSettingsFolder(bool create)
{
    const std::string documents = xpUserDirectory("DOCUMENTS");
    if (documents.empty())
        return XpString();
    XpString folder = XpString::FromUtf8(documents);
    if (folder[folder.GetLength() - 1] != XpFileOperation::kSeparator)
        folder += XpString(u"/");
    folder += XpString(u"Tessaro/Settings/");
    if (create && !XpFileOperation::FolderExists(folder))
        XpFileOperation::CreateDirectories(folder);
    return folder;
}

const char16_t* bfColorSpaceNameKey(int32_t colorSpace)
{
    static const char16_t* const kKeys[] = {
        u"Strings/ColorSpace/sRGB",
        u"Strings/ColorSpace/AdobeRGB",
        u"Strings/ColorSpace/WideGamutRGBD50",
        u"Strings/ColorSpace/WideGamutRGBD65",
    };
    return colorSpace < 1 || colorSpace > 4 ? nullptr : kKeys[colorSpace - 1];
}

XpString bfGetColorSpaceName(int32_t colorSpace)
{
    const char16_t* key = bfColorSpaceNameKey(colorSpace);
    return key ? bfGetString(key) : XpString();
}

XpRegistry* bfOpenRegistryKey(const XpString& name)
{
    BfApplication* application = bfApplication();
    return application ? XpRegistry::OpenSubKey(application->getRegistry(), name, XP_REGISTRY_READ_WRITE) : nullptr;
}

XpRegistry* bfOpenRegistryKeyReadOnly(const XpString& name)
{
    BfApplication* application = bfApplication();
    return application ? XpRegistry::OpenSubKey(application->getRegistry(), name, XP_REGISTRY_READ) : nullptr;
}

void bfExecuteCommand(const XpSharedPtr<BfCommand>& command)
{
    const XpSharedPtr<BfDocument> document = command ? command->getDocument() : XpSharedPtr<BfDocument>();
    if (document)
        document->commandProcessor().execute(command);
}
