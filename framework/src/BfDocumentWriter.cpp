#include "framework/BfDocumentWriter.h"

#include <atomic>

#include "base/XpFile.h"
#include "base/XpFileOperation.h"
#include "base/XpFileReplacement.h"
#include "base/XpMemoryFile.h"
#include "base/XpSystem.h"
#include "base/XpThread.h"
#include "framework/BfApplication.h"
#include "framework/BfData.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentPath.h"
#include "framework/BfDocumentSaving.h"
#include "framework/BfImage.h"
#include "framework/BfNotification.h"
#include "framework/BfNotificationManager.h"
#include "framework/BfPixmap.h"
#include "imaging/XpColorSpace.h"
#include "imaging/XpTiffTagManager.h"

namespace {

std::atomic<IBfFullSizeDevelopment*> g_development{nullptr};

constexpr int32_t kLevelFull = BfImage::kLevelFull;
// Area modes: the file's image area, the whole pixmap, the 16:9 frame; any
// other value the trimmed image rectangle.
constexpr int32_t kAreaImage = 0;
constexpr int32_t kAreaWhole = 3;
constexpr int32_t kAreaAspect16_9 = 4;

void postInternal(const XpSharedPtr<BfDocument>& document, bfNotificationCode code)
{
    bfPostNotification(XpSharedPtr<BfNotification>(
        new BfNotificationInternal(document, code, XpSharedPtr<BfObject>(), false, true)));
}

} // namespace

void bfSetFullSizeDevelopment(IBfFullSizeDevelopment* development)
{
    g_development.store(development, std::memory_order_release);
}

IBfFullSizeDevelopment* bfFullSizeDevelopment()
{
    return g_development.load(std::memory_order_acquire);
}

// --- Implementation ----------------------------------------------------------

BfDocumentWriterImpl::BfDocumentWriterImpl(bool refresh, int32_t colorSpace, int32_t areaMode)
    : m_refresh(refresh), m_colorSpace(colorSpace), m_areaMode(areaMode)
{
}

BfDocumentWriterImpl::~BfDocumentWriterImpl()
{
    wait();
}

XpResult BfDocumentWriterImpl::start(const XpSharedPtr<BfDocument>& document, const XpString& path)
{
    if (!document)
        return XP_E_FILE_OPEN_FAILED;
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_started)
        return XP_E_FAIL;
    m_document = document;
    m_path = path;
    m_started = true;
    m_thread = createThread();
    if (!m_thread) {
        m_started = false;
        return XP_E_SYNC_SYSTEM;
    }
    return XP_OK;
}

XpThread* BfDocumentWriterImpl::createThread()
{
    // A batch writes in the background: the editor's threads come first,
    // from the write's first step on. Called by start, which holds the lock.
    return XpThread::Create(&BfDocumentWriterImpl::threadBody, this,
                            m_document && m_document->isBatchDocument() ? XpThread::CurrentPriority() - 1
                                                                        : XP_THREAD_PRIORITY_INHERIT);
}

void BfDocumentWriterImpl::wait()
{
    XpThread* thread = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        thread = m_thread;
        m_thread = nullptr;
    }
    if (thread)
        XpThread::Join(thread);
}

uint32_t BfDocumentWriterImpl::threadBody(void* argument)
{
    return static_cast<uint32_t>(static_cast<BfDocumentWriterImpl*>(argument)->run());
}

XpString BfDocumentWriterImpl::path() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_path;
}

XpString BfDocumentWriterImpl::errorMessage() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_errorMessage;
}

XpString BfDocumentWriterImpl::temporaryPath() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_temporaryPath;
}

XpSharedPtr<BfDocument> BfDocumentWriterImpl::document() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_document;
}

void BfDocumentWriterImpl::attach(BfDocumentWriter* owner)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_owner = owner;
}

void BfDocumentWriterImpl::detach()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_owner = nullptr;
}

bool BfDocumentWriterImpl::isCancelled() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_owner && m_owner->isCancelled();
}

void BfDocumentWriterImpl::finishOwner(XpResult result)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_owner)
        m_owner->finish(static_cast<intptr_t>(result));
}

int32_t BfDocumentWriterImpl::Progress(int32_t percent)
{
    if (isCancelled())
        return XP_E_IMAGE_CANCELLED;
    if (m_progress) {
        m_progress->setPercent(percent);
        bfPostNotification(m_progress);
    }
    return 0;
}

bool BfDocumentWriterImpl::notify(XpSharedPtr<BfNotification> notification)
{
    if (notification->getType() != bfNotificationTypeInternal ||
        notification->getCode() != bfNotificationCancelRequest)
        return false;
    const auto* operation = dynamic_cast<const BfData<bfNotificationCode>*>(notification->getData().get());
    if (!operation || operation->value() != BfDocumentWriter::kOperation)
        return false;
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_owner && m_document && notification->getDocument().get() == m_document.get())
        m_owner->cancel();
    return false;
}

void BfDocumentWriterImpl::beginProgress(const XpSharedPtr<BfDocument>& document)
{
    m_progress = XpSharedPtr<BfNotificationProgress>(
        new BfNotificationProgress(document, BfDocumentWriter::kOperation, XpSharedPtr<BfObject>()));
    m_progress->setPercent(0);
    bfPostNotification(m_progress);
}

void BfDocumentWriterImpl::endProgress()
{
    if (!m_progress)
        return;
    m_progress->setHandled(false);
    m_progress->setPercent(100);
    m_progress->setResult(0);
    bfPostNotification(m_progress);
    m_progress = XpSharedPtr<BfNotificationProgress>();
}

std::unique_ptr<XpMemoryFile> BfDocumentWriterImpl::embeddedProfile() const
{
    if (m_colorSpace == XP_COLOR_SPACE_SRGB)
        return nullptr;
    const std::vector<uint8_t>& profile = xpColorSpaceProfile(m_colorSpace);
    if (profile.empty())
        return nullptr;
    // The bytes stay where they are: the file only reads them.
    return std::make_unique<XpMemoryFile>(const_cast<uint8_t*>(profile.data()), uint64_t(profile.size()), false);
}

XpResult BfDocumentWriterImpl::writeRaw(const XpString& /*target*/)
{
    return XP_E_FORMAT_UNSUPPORTED;
}

// --- The writing thread --------------------------------------------------------

XpResult BfDocumentWriterImpl::run()
{
    const XpSharedPtr<BfDocument> document = this->document();
    const XpString target = path();
    const int32_t type = pixmapType();

    // Failures name the file being written, a refusal the file that is
    // no longer the document's.
    XpString named = XpFileOperation::GetLastComponent(target);
    XpString reason;
    XpResult result = refuseChangedFile(document, target, type, named);
    if (result == XP_OK) {
        result = type == BfPixmap::kTypeRawData ? writeRaw(target) : writeImage(document, target, type);
        // The RAW write-back's refusal of a file whose capture date is not
        // the document's is about the document's file.
        if (type == BfPixmap::kTypeRawData && result == XP_E_FILE_CREATE_FAILED) {
            BfDocumentReadLock lock(*document);
            named = document->fileName();
        }
        // A RAW file saved elsewhere is made from the document's file: when
        // that one is gone, the file missing is not the one written.
        if (type == BfPixmap::kTypeRawData && result == XP_E_FILE_NOT_FOUND) {
            XpString source;
            {
                BfDocumentReadLock lock(*document);
                source = document->readPath();
            }
            if (!bfSameDocumentPath(source, target) && !XpFileOperation::FileExists(source))
                reason = bfGetString(u"Errors/File/SourceNotFound");
        }
    }
    if (result == XP_OK && !isCancelled() && (m_refresh || document->recordsFile(target)) && m_written.size >= 0) {
        // The file written is the document's own from now on, as it was
        // written: never looked up again by its name, where another file
        // may have been put since.
        document->setFileRecord(target, m_written);
    }
    report(document, target, result, named, reason);
    postInternal(document, bfNotificationImagesInvalid);
    finishOwner(result);
    return result;
}

void BfDocumentWriterImpl::setWrittenIdentity(const XpFileIdentity& identity)
{
    m_written = identity;
}

XpResult BfDocumentWriterImpl::refuseChangedFile(const XpSharedPtr<BfDocument>& document, const XpString& target,
                                                int32_t type, XpString& named) const
{
    XpString source;
    XpString name;
    {
        BfDocumentReadLock lock(*document);
        source = document->readPath();
        name = document->fileName();
    }
    // A RAW save reads the document's file again: it must still be the
    // file the document read or wrote, not another picture copied over it.
    // The same picture with its tags rewritten in place (a rating given in
    // the browser) is that file still: the save goes on from it.
    if (type == BfPixmap::kTypeRawData && document->recordedFileChanged(source) &&
        !document->takeRewrittenFile(source)) {
        named = name;
        return XP_E_FILE_CREATE_FAILED;
    }
    // Nothing replaces a file of the document's that something else wrote
    // since: that file is no longer this document's to overwrite.
    if (document->recordedFileChanged(target) || (m_refresh && document->fileReplaced()))
        return XP_E_FILE_CREATE_FAILED;
    return XP_OK;
}

XpResult BfDocumentWriterImpl::writeImage(const XpSharedPtr<BfDocument>& document, const XpString& target,
                                          int32_t type)
{
    if (XpFileOperation::FileExists(target) && !XpFileOperation::IsWritableFile(target))
        return XP_E_FILE_ACCESS;

    XpResult result = XP_E_OUT_OF_MEMORY;
    XpSharedPtr<BfPixmap> pixmap = fullSizePixmap(document, type);
    // The new file is written under a hidden name of ours beside the target
    // (a link's target), which a killed run's leftover of that name does
    // not outlive, and replaces the target whole, with its mode.
    XpFileReplacement replacement;
    if (pixmap) {
        result = replacement.Begin(target, XpFileOperation::GetExtension(target));
        if (result == XP_OK) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_temporaryPath = replacement.TemporaryPath();
        }
    }
    if (replacement.IsActive()) {
        XpRect crop;
        bool removeFrameTag = true;
        XpSharedPtr<XpTiffTagManager> tags;
        {
            BfDocumentReadLock lock(*document);
            beginProgress(document);
            const BfImageInformation& information = document->imageInformation();
            const BfImage& slot = document->image(0);
            switch (m_areaMode) {
            case kAreaImage:
                crop = information.imageArea();
                removeFrameTag = (information.aspectMaskMode() & BfImageInformation::kAspectFrame16_9) != 0;
                break;
            case kAreaWhole:
                removeFrameTag = false;
                break;
            case kAreaAspect16_9:
                crop = slot.pixmapMaskRect(type, kLevelFull);
                removeFrameTag = (information.aspectMaskMode() & BfImageInformation::kAspectFrame1080) != 0;
                break;
            default:
                crop = slot.pixmapRect(type, kLevelFull);
                break;
            }
            tags = information.tagManager();
            m_orientation.store(information.orientation(), std::memory_order_relaxed);
        }
        // A development that left part of the written area undone would be
        // saved with holes: refused as a failed development.
        const XpRect area = crop.IsEmpty() ? XpRect(0, 0, pixmap->width(), pixmap->height()) : crop;
        if (!pixmap->tiles().allDoneIn(area))
            result = XP_E_OUT_OF_MEMORY;
        else
            result = write(*pixmap, tags, replacement.File(), crop, removeFrameTag);
        endProgress();
        // One rename replaces the target: it is never missing, and after a
        // failure it is as it was. A failed or cancelled write leaves no
        // temporary file.
        // A file of the document's own is replaced only while it is still
        // the file the document read or wrote.
        XpFileIdentity own;
        const bool known = document->recordedIdentity(target, own);
        if (result == XP_OK && !isCancelled())
            result = replacement.Commit(known ? &own : nullptr);
        if (result == XP_OK)
            setWrittenIdentity(replacement.PlacedIdentity());
        replacement.Abandon();
    }

    pixmap = XpSharedPtr<BfPixmap>();
    document->image(0).removePixmapType(type);
    return result;
}

XpSharedPtr<BfPixmap> BfDocumentWriterImpl::fullSizePixmap(const XpSharedPtr<BfDocument>& document, int32_t type)
{
    const BfImage& slot = document->image(0);
    XpSharedPtr<BfPixmap> pixmap = slot.pixmap(type, kLevelFull);
    if (!pixmap || !pixmap->tiles().allDone()) {
        IBfFullSizeDevelopment* development = bfFullSizeDevelopment();
        const XpSharedPtr<BfTransaction> transaction =
            development ? development->developFullSize(document, type, m_colorSpace) : XpSharedPtr<BfTransaction>();
        // Waits for the development itself, also when an unfinished pixmap
        // was there already; it ends with the transaction, found or not.
        while (transaction) {
            if (isCancelled()) {
                development->cancelAllConversions(document);
                break;
            }
            if (transaction->waitForCompletion(1) == XP_OK) {
                pixmap = slot.pixmap(type, kLevelFull);
                break;
            }
        }
    }
    return isCancelled() ? XpSharedPtr<BfPixmap>() : pixmap;
}

void BfDocumentWriterImpl::report(const XpSharedPtr<BfDocument>& document, const XpString& target,
                                  XpResult& result, const XpString& named, const XpString& reason)
{
    if (isCancelled()) {
        result = BF_S_WRITE_CANCELLED;
        postInternal(document, bfNotificationOperationCancelled);
        return;
    }
    if (result != XP_OK) {
        // A save of a window that cannot go into its file (another file
        // there now, or the document's own file that may not be written):
        // the user's edit is kept only under another name, and the message
        // says how.
        XpString message;
        if (m_refresh && reason.IsEmpty() &&
            (result == XP_E_FILE_CREATE_FAILED || (result == XP_E_FILE_ACCESS && document->recordsFile(target))))
            message = bfReportSaveError(document, result, named,
                                        bfGetErrorString(result, named) + u" " +
                                            bfGetString(u"Errors/DocumentWrite/KeepWithSaveAs"));
        else
            message = bfReportSaveError(document, result, named, reason);
        std::lock_guard<std::mutex> guard(m_lock);
        m_errorMessage = message;
        return;
    }
    if (m_refresh) {
        const XpSharedPtr<XpTiffTagManager> tags = readTagManager(target);
        BfDocumentWriteLock lock(*document);
        document->imageInformation().setTagManager(tags);
        if (document->kind() == BfDocument::kKindRaw)
            document->imageInformation().asShotParameters().setColorMode(
                document->image(0).developmentParameters().colorMode());
    }
    postInternal(document, bfNotificationDocumentWritten);
}

// --- The transaction object ----------------------------------------------------

BfDocumentWriter::BfDocumentWriter(BfDocumentWriterImpl* implementation) : m_impl(implementation)
{
    if (!m_impl)
        return;
    m_impl->attach(this);
    // Only a finished implementation goes on the bus: a dispatcher may call
    // it at once, and while its own constructor still ran it would reach a
    // base of it.
    if (BfNotificationManager* bus = bfNotificationManager())
        bus->addObserver(m_impl);
}

BfDocumentWriter::~BfDocumentWriter()
{
    if (!m_impl)
        return;
    m_impl->wait();
    m_impl->detach();
    if (BfNotificationManager* bus = bfNotificationManager())
        bus->deleteObserver(m_impl);
    else
        delete m_impl;
}

XpResult BfDocumentWriter::start(const XpSharedPtr<BfDocument>& document, const XpString& path)
{
    if (!m_impl)
        return XP_E_FILE_OPEN_FAILED;
    if (m_started.exchange(true, std::memory_order_acq_rel))
        return XP_E_FAIL;
    const XpResult result = m_impl->start(document, path);
    if (result != XP_OK)
        m_started.store(false, std::memory_order_release);
    return result;
}

XpResult BfDocumentWriter::wait()
{
    if (m_impl)
        m_impl->wait();
    return result();
}

XpString BfDocumentWriter::errorMessage() const
{
    return m_impl ? m_impl->errorMessage() : XpString();
}

XpString BfDocumentWriter::path() const
{
    return m_impl ? m_impl->path() : XpString();
}

XpString BfDocumentWriter::temporaryPath() const
{
    return m_impl ? m_impl->temporaryPath() : XpString();
}

