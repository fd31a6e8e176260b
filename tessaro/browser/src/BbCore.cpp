/*
 * Takes paths or urls from the callers, normalizes them to urls and passes the work to the
 * accessors, the tree or the command scheduler. Copy, move and delete gather the files that failed
 * and post one warning for the whole call. Rotate and paste go through writeChecked(), which tests
 * each record before writing and posts one warning for each kind of refusal. Reads and their
 * cancelling end up as commands or direct calls on the scheduler, which also listens to the
 * notification sender for as long as the core lives.
 */
#include "tessaro_browser/BbCore.h"

#include "base/XpFile.h"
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

// The kind of refusal whose reason differs from file to file.
constexpr const char16_t* kBbCantWrite = u"Warnings/FileBrowser/CantOperateOnNotAccess";

// The record's file; a record not read yet has no path, its identity names
// the file.
XpString recordPath(const BbContents& record)
{
    // Keeps the file name in a warning even for a record whose file information was never read.
    const XpString path = record.path();
    return path.IsEmpty() ? bbUrlToPath(record.identity()) : path;
}

void postOnTheBus(const XpSharedPtr<BfNotificationWarning>& warning, const XpString&)
{
    bfPostNotification(warning);
}

} // namespace

// Without settings the process-wide ones are used. Settings passed in are kept by pointer and
// needed again in the destructor, so they must outlive the core.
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
    // Joins the delivery thread while the members it works with still exist.
    m_sender.stop();
}

// The caller gives the accessor up with this call. One that is not available is deleted here, and
// the result is still XP_OK although no scheme was registered; a caller must not take XP_OK as
// proof that paths can be opened. A null accessor stands for the file system one.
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

// Text that already has a scheme comes back as it is, and asFolder then has no effect. That lets
// the methods here normalize twice: openFolder() does it, and canHandle() does it again with the
// result.
XpString BbCore::normalize(const XpString& text, bool asFolder)
{
    return bbUrlScheme(text).IsEmpty() ? bbPathToUrl(text, asFolder) : text;
}

bool BbCore::canHandle(const XpString& text)
{
    return m_accessors.canHandle(normalize(text, false));
}

// Drops the record from the tree only; the file on disk is not touched.
XpResult BbCore::forget(const XpString& text)
{
    return m_tree.remove(normalize(text, false));
}

XpResult BbCore::copyItems(const std::vector<XpString>& identities, const XpString& destination)
{
    return runFileOperation(BbFileOperation::Copy, identities, destination);
}

XpResult BbCore::moveItems(const std::vector<XpString>& identities, const XpString& destination)
{
    return runFileOperation(BbFileOperation::Move, identities, destination);
}

XpResult BbCore::deleteItems(const std::vector<XpString>& identities)
{
    return runFileOperation(BbFileOperation::Delete, identities, XpString());
}

XpResult BbCore::runFileOperation(BbFileOperation operation, const std::vector<XpString>& identities,
                                  const XpString& destination)
{
    std::vector<XpString> normalized;
    for (const XpString& identity : identities)
        normalized.push_back(normalize(identity, false));
    // A delete has no destination. The empty text is carried on to the message, which then gets no
    // folder.
    const XpString folder = operation == BbFileOperation::Delete ? XpString() : normalize(destination, true);
    BbFileFailures failures;
    XpResult result = XP_OK;
    switch (operation) {
    case BbFileOperation::Copy:
        result = m_accessors.copyItems(normalized, folder, &failures);
        break;
    case BbFileOperation::Move:
        result = m_accessors.moveItems(normalized, folder, &failures);
        break;
    case BbFileOperation::Delete:
        result = m_accessors.deleteItems(normalized, &failures);
        break;
    }
    // With an empty list there is no file to name, so even a failure is only returned and no
    // warning is posted.
    if (result == XP_OK || normalized.empty())
        return result;
    // A failure the accessor put to no file is every file's: nothing is
    // left looking done.
    if (failures.empty())
        for (const XpString& identity : normalized)
            failures.push_back(BbFileFailure{bbUrlToPath(identity), result, 0});
    const XpString folderPath = folder.IsEmpty() ? XpString() : bbUrlToPath(folder);
    XpSharedPtr<BfNotificationWarning> warning(new BfNotificationWarning(
        XpSharedPtr<BfDocument>(), static_cast<bfNotificationCode>(result), XpSharedPtr<BfObject>()));
    warning->setMessage(bbFailureMessage(operation, failures, folderPath));
    // Without a handler the result code is the only sign of a failure.
    if (m_warnings)
        m_warnings(warning, bbFailureMessageKey(operation, failures.size()));
    return result;
}

XpResult BbCore::copyDevelopmentParameters(const XpString& identity)
{
    return m_accessors.copyDevelopmentParameters(normalize(identity, false));
}

// Gives the key of the text that says why the operation is refused, or an empty text when it may
// go on. Write access is tested before the file's type, so a read-only file of the wrong type is
// reported as read-only. A null record gives an empty key too, and writeChecked() leaves such
// records out beforehand.
XpString BbCore::checkKey(const XpSharedPtr<BbContents>& contents, int32_t operation)
{
    if (!contents)
        return XpString();
    const XpString path = contents->path();
    // A record without a path, a missing file and a file that cannot be written share
    // kBbCantWrite; writeRefusal() finds out later which reason applies to the file.
    if (path.IsEmpty() || !XpFileOperation::FileExists(path) || XpFileOperation::IsReadOnly(path) ||
        !XpFileOperation::IsWritableFile(path))
        return !path.IsEmpty() && XpFileOperation::IsReadOnly(path) ? u"Warnings/FileBrowser/CantOperateOnReadOnly"
                                                                    : kBbCantWrite;
    const int32_t type = contents->fileType();
    // The one predicate the RAW writer shares: a .vzk file that needs no
    // conversion takes pasted settings.
    if (operation == kBbOperationPaste && !(type == kBbFileTypeVzk && xpIsDirectVzk(path)))
        return u"Warnings/FileBrowser/CantOperateOnNonQM2";
    if (operation == kBbOperationRotate && (type == kBbFileTypeQmt || xpNeedsVzkConversion(path)))
        return u"Warnings/FileBrowser/CantOperateOnQMT";
    return XpString();
}

// Finds the reason by trying to open the file for reading and writing, as the access test gives
// only yes or no. If the open succeeds after all, there is no system error to quote, and plain
// denied access is reported with 0 in its place.
BbFileFailure BbCore::writeRefusal(const XpString& path)
{
    if (!XpFileOperation::FileExists(path))
        return BbFileFailure{path, XP_E_FILE_NOT_FOUND, 0};
    XpFile file(path);
    const XpResult opened = file.Open(XP_FILE_READ_WRITE, XP_SHARE_READ);
    if (opened == XP_OK)
        return BbFileFailure{path, XP_E_FILE_ACCESS, 0};
    return BbFileFailure{path, opened, XpFileOperation::SystemErrorOf(opened)};
}

// Groups the files by key, in the order in which the keys first turn up. writeChecked() calls this
// for written records as well; their key is empty and leaves no entry.
void BbCore::collect(std::vector<Refusal>& refusals, int32_t operation, const XpString& key,
                     const BbFileFailure& failure)
{
    if (key.IsEmpty())
        return;
    for (Refusal& refusal : refusals)
        if (refusal.key == key) {
            refusal.files.push_back(failure);
            return;
        }
    refusals.push_back(Refusal{operation, key, {failure}});
}

void BbCore::post(const std::vector<Refusal>& refusals)
{
    // The operation serves as the notification's code, and the key goes to the handler beside the
    // warning so that it can tell the kinds apart.
    for (const Refusal& refusal : refusals) {
        XpSharedPtr<BfNotificationWarning> warning(new BfNotificationWarning(
            XpSharedPtr<BfDocument>(), static_cast<bfNotificationCode>(refusal.operation), XpSharedPtr<BfObject>()));
        // The kind's text says why; where the reasons differ from file to
        // file (a file that cannot be written), each line gives its own.
        const bool reasons = refusal.key == kBbCantWrite;
        warning->setMessage(bbFailureList(bfGetString(refusal.key), refusal.files, XpString(), reasons));
        if (m_warnings)
            m_warnings(warning, refusal.key);
    }
}

void BbCore::rotateItems(const BbContentsList& list, int32_t orientation)
{
    writeChecked(list, kBbOperationRotate, [this, orientation](const BbContents& record) {
        return m_accessors.setOrientation(record.identity(), orientation);
    });
}

void BbCore::pasteDevelopmentParameters(const BbContentsList& list)
{
    writeChecked(list, kBbOperationPaste,
                 [this](const BbContents& record) { return m_accessors.pasteDevelopmentParameters(record.identity()); });
}

// Handles the records one by one, and a refusal does not keep the others from being written. With
// one read-only file, two that cannot be written and one good one, the good one is written and two
// warnings follow, the second listing two files.
void BbCore::writeChecked(const BbContentsList& list, int32_t operation,
                          const std::function<XpResult(const BbContents&)>& write)
{
    std::vector<Refusal> refusals;
    for (const XpSharedPtr<BbContents>& record : list) {
        if (!record)
            continue;
        XpString key = checkKey(record, operation);
        BbFileFailure failure{recordPath(*record), 0, 0};
        if (key == kBbCantWrite) {
            failure = writeRefusal(failure.path);
        } else if (key.IsEmpty()) {
            const XpResult result = write(*record);
            // A missing orientation tag is no matter of access, so it gets a text of its own
            // instead of the list with a reason for each file.
            if (operation == kBbOperationRotate && result == kBbNoOrientationTag) {
                key = u"Warnings/FileBrowser/CantOperateNotEnoughInfo";
            } else if (result != XP_OK) {
                key = kBbCantWrite;
                // The write's own result becomes the reason shown in the file's line.
                failure.code = result;
            }
        }
        collect(refusals, operation, key, failure);
    }
    post(refusals);
}

// Cancels through a scheduled command, while cancelReadsNow() calls the scheduler directly on the
// caller's thread.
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

// The old record leaves the tree first, with all that was read below it, so the listing finds no
// earlier children to take over.
XpResult BbCore::refreshFolder(const XpString& text, int32_t tagsFlag)
{
    const XpString identity = normalize(text, false);
    const XpResult removed = m_tree.remove(identity);
    // Only a result with bit 0x8000 set ends the refresh here, as 0x8108 would; other results go
    // on to the opening.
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
