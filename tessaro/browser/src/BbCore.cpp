#include "tessaro_browser/BbCore.h"

#include "base/XpFileOperation.h"
#include "framework/BfApplicationServices.h"
#include "framework/BfNotification.h"
#include "imaging/XpImageIoRaw.h"
#include "tessaro_browser/BbCoreSettings.h"
#include "tessaro_browser/BbDatabaseAccessorFileSystem.h"
#include "tessaro_browser/BbUIObjectLayout.h"
#include "tessaro_browser/BbUrl.h"

namespace tessaro_browser {

namespace {

void postOnTheBus(const XpSharedPtr<BfNotificationWarning>& warning, const XpString&)
{
    bfPostNotification(warning);
}

} // namespace

BbCore::BbCore(BbCoreSettings* settings, BfPriorityThreadGroupManager* groups)
    : m_scheduler(groups), m_settings(settings ? settings : &bbCoreSettings()), m_warnings(&postOnTheBus)
{
    bbUIObjectLayout().initialize(*m_settings);
    m_sender.addObserver(&m_scheduler);
}

BbCore::~BbCore()
{
    bbUIObjectLayout().shutdown(*m_settings);
    m_scheduler.stopExecutor();
    // Nothing is delivered to the scheduler once it goes.
    m_sender.removeObserver(&m_scheduler);
    m_sender.stop();
}

XpResult BbCore::open(BbDatabaseAccessor* accessor)
{
    if (!accessor)
        accessor = new BbDatabaseAccessorFileSystem(&m_scheduler, &m_sender, &m_tree);
    if (!accessor->isAvailable()) {
        delete accessor;
        return XP_OK;
    }
    return m_accessors.registerAccessor(accessor->getScheme(), accessor);
}

void BbCore::addObserver(BbContentsObserver* observer)
{
    m_sender.addObserver(observer);
}

void BbCore::removeObserver(BbContentsObserver* observer)
{
    m_sender.removeObserver(observer);
}

XpString BbCore::normalize(const XpString& text, bool asFolder)
{
    return bbUrlScheme(text).IsEmpty() ? bbPathToUrl(text, asFolder) : text;
}

bool BbCore::canHandle(const XpString& text)
{
    return m_accessors.canHandle(normalize(text, false));
}

XpResult BbCore::forget(const XpString& text)
{
    return m_tree.remove(normalize(text, false));
}

XpResult BbCore::copyItems(const std::vector<XpString>& identities, const XpString& destination)
{
    std::vector<XpString> normalized;
    for (const XpString& identity : identities)
        normalized.push_back(normalize(identity, false));
    return m_accessors.copyItems(normalized, normalize(destination, true));
}

XpResult BbCore::moveItems(const std::vector<XpString>& identities, const XpString& destination)
{
    std::vector<XpString> normalized;
    for (const XpString& identity : identities)
        normalized.push_back(normalize(identity, false));
    return m_accessors.moveItems(normalized, normalize(destination, true));
}

XpResult BbCore::deleteItems(const std::vector<XpString>& identities)
{
    std::vector<XpString> normalized;
    for (const XpString& identity : identities)
        normalized.push_back(normalize(identity, false));
    return m_accessors.deleteItems(normalized);
}

XpResult BbCore::copyDevelopmentParameters(const XpString& identity)
{
    return m_accessors.copyDevelopmentParameters(normalize(identity, false));
}

XpString BbCore::checkKey(const XpSharedPtr<BbContents>& contents, int32_t operation)
{
    if (!contents)
        return XpString();
    const XpString path = contents->path();
    if (path.IsEmpty() || !XpFileOperation::FileExists(path) || XpFileOperation::IsReadOnly(path) ||
        !XpFileOperation::IsWritableFile(path))
        return !path.IsEmpty() && XpFileOperation::IsReadOnly(path) ? u"Warnings/FileBrowser/CantOperateOnReadOnly"
                                                                    : u"Warnings/FileBrowser/CantOperateOnNotAccess";
    const int32_t type = contents->fileType();
    // The one predicate the RAW writer shares: a .vzk file that needs no
    // conversion takes pasted settings.
    if (operation == kBbOperationPaste && !(type == kBbFileTypeVzk && xpIsDirectVzk(path)))
        return u"Warnings/FileBrowser/CantOperateOnNonQM2";
    if (operation == kBbOperationRotate && (type == kBbFileTypeQmt || xpNeedsVzkConversion(path)))
        return u"Warnings/FileBrowser/CantOperateOnQMT";
    return XpString();
}

void BbCore::collect(std::vector<Refusal>& refusals, int32_t operation, const XpString& key)
{
    if (key.IsEmpty())
        return;
    for (const Refusal& refusal : refusals)
        if (refusal.key == key)
            return;
    refusals.push_back(Refusal{operation, key});
}

void BbCore::post(const std::vector<Refusal>& refusals)
{
    for (const Refusal& refusal : refusals) {
        XpSharedPtr<BfNotificationWarning> warning(new BfNotificationWarning(
            XpSharedPtr<BfDocument>(), static_cast<bfNotificationCode>(refusal.operation), XpSharedPtr<BfObject>()));
        warning->setMessage(bfGetString(refusal.key));
        if (m_warnings)
            m_warnings(warning, refusal.key);
    }
}

void BbCore::rotateItems(const BbContentsList& list, int32_t orientation)
{
    std::vector<Refusal> refusals;
    for (const XpSharedPtr<BbContents>& record : list) {
        if (!record)
            continue;
        XpString key = checkKey(record, kBbOperationRotate);
        if (key.IsEmpty()) {
            const XpResult result = m_accessors.setOrientation(record->identity(), orientation);
            if (result == kBbNoOrientationTag)
                key = u"Warnings/FileBrowser/CantOperateNotEnoughInfo";
            else if (result != XP_OK)
                key = u"Warnings/FileBrowser/CantOperateOnNotAccess";
        }
        collect(refusals, kBbOperationRotate, key);
    }
    post(refusals);
}

void BbCore::pasteDevelopmentParameters(const BbContentsList& list)
{
    std::vector<Refusal> refusals;
    for (const XpSharedPtr<BbContents>& record : list) {
        if (!record)
            continue;
        XpString key = checkKey(record, kBbOperationPaste);
        if (key.IsEmpty() && m_accessors.pasteDevelopmentParameters(record->identity()) != XP_OK)
            key = u"Warnings/FileBrowser/CantOperateOnNotAccess";
        collect(refusals, kBbOperationPaste, key);
    }
    post(refusals);
}

void BbCore::cancelReads(const XpSharedPtr<BbContents>& contents, const std::vector<int32_t>& kinds)
{
    m_scheduler.schedule(BbCommandPtr(new BbCommnadCancelCommands(contents, kinds, &m_scheduler)), true);
}

XpResult BbCore::openFolder(const XpString& text, int32_t tagsFlag)
{
    const XpString identity = normalize(text, false);
    if (!canHandle(identity))
        return kBbNoSuchFile;
    return m_accessors.openFolder(identity, tagsFlag);
}

XpResult BbCore::refreshFolder(const XpString& text, int32_t tagsFlag)
{
    const XpString identity = normalize(text, false);
    const XpResult removed = m_tree.remove(identity);
    if (removed & 0x8000)
        return removed;
    return openFolder(identity, tagsFlag);
}

XpResult BbCore::requestReads(const BbContentsListPtr& list, const BbCommandRequests& requests)
{
    return m_accessors.createCommands(list, requests);
}

void BbCore::hurryUpReads(const BbContentsListPtr& list)
{
    m_scheduler.schedule(BbCommandPtr(new BbCommnadHurryUpCommands(list, &m_scheduler)), true);
}

void BbCore::cancelReadsNow(const XpSharedPtr<BbContents>& contents, int32_t kind)
{
    m_scheduler.cancel(contents, kind);
}

} // namespace tessaro_browser
