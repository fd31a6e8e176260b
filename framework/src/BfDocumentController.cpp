/*
 * Takes a document from opening to closing and turns requests for developed pixels into tasks for
 * the convert manager. A request becomes a transaction of per-tile converter chains, which is
 * stored in the document's image slot so that later calls can find, reorder or withdraw it.
 * Finished tasks come back through notify, which turns them into update rectangles and progress
 * figures. Work on one document takes its operation lock first and its read or write lock second.
 * Withdrawn work is waited for before the write lock is taken.
 */
#include "framework/BfDocumentController.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <new>
#include <utility>
#include <vector>

#include "base/XpFileOperation.h"
#include "base/XpSyncObject.h"
#include "engine/core/RawImageFile.h"
#include "framework/BfApplication.h"
#include "framework/BfCommand.h"
#include "framework/BfConfiguration.h"
#include "framework/BfConvertManager.h"
#include "framework/BfConvertTask.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentManager.h"
#include "framework/BfDocumentReader.h"
#include "framework/BfDocumentSaving.h"
#include "framework/BfImage.h"
#include "framework/BfNotification.h"
#include "framework/BfOperationSettings.h"
#include "framework/BfPixmap.h"
#include "framework/BfPointImage.h"
#include "framework/BfTile.h"
#include "framework/BfTransaction.h"
#include "framework/convert/BfChainPixmaps.h"
#include "framework/convert/BfConvertTaskComposite.h"
#include "framework/convert/BfConverterAspectMask.h"
#include "framework/convert/BfConverterFactory.h"
#include "framework/convert/BfConverterFullSizeRead.h"
#include "framework/convert/BfConverterICCProfile.h"
#include "framework/convert/BfConverterRawExport.h"
#include "framework/convert/BfConverterZoomImage.h"
#include "framework/convert/BfConverter_RawQmt_To_Moriva.h"
#include "framework/convert/BfTileLayout.h"
#include "BfDocumentChangePost.h"

namespace {

// Tiles of this pixmap type are the ones reported to windows as updated, and a developed pixmap of
// it replaces the embedded preview.
constexpr int32_t kDisplayType = 6;
constexpr int32_t kEngineType = 5;
// Highest level index. Loops over the levels include it, so they visit 0, 1, 2 and 3.
constexpr int32_t kFullSizeLevel = 3;
// Priority that puts withdrawn tasks in front of every other.
constexpr int32_t kWithdrawnPriority = 1000000;
// Above every tile's priority (levels 0 to 3 run from 40000 down).
constexpr int32_t kReadPriority = 50000;
// The aspect-mask mode bit that adds the mask step.
constexpr int32_t kAspectMaskStep = 0x2000000;
// The selected-area histogram's completion.
constexpr bfNotificationCode kSelectionHistogramDone = bfNotificationSelectedAreaHistogram;

// The part of a level a window's display converts when the level is
// widened on demand: what it shows and a ring of one tile around, so that a
// small move shows developed pixels at once.
XpRect aroundView(const XpRect& visible, const XpSize& tileSize)
{
    // An empty view has to stay empty: widening 0,0,0,0 by a 256-pixel tile would give
    // -256,-256,256,256 and select tiles that nobody sees.
    if (visible.IsEmpty())
        return visible;
    // The sum is made in 64 bits and clamped, so an edge near the int32_t limits cannot overflow.
    // With a 256-pixel tile an edge at 100 moves to -156, which does no harm because the result is
    // only intersected with tile rectangles.
    const auto widened = [](int32_t edge, int64_t by) {
        return int32_t(std::clamp<int64_t>(edge + by, INT32_MIN, INT32_MAX));
    };
    return XpRect(widened(visible.left, -int64_t(tileSize.x)), widened(visible.top, -int64_t(tileSize.y)),
                  widened(visible.right, tileSize.x), widened(visible.bottom, tileSize.y));
}

// Uses the same code as the rectangles of postUpdateRects, so the two differ by notification class
// and not by code.
void postProgress(const XpSharedPtr<BfDocument>& document, int32_t percent)
{
    XpSharedPtr<BfNotificationProgress> progress(
        new BfNotificationProgress(document, bfNotificationUpdateRect, XpSharedPtr<BfObject>()));
    progress->setPercent(percent);
    bfPostNotification(progress);
}

// Posts an error prompt of the document's reading; waited for when asked.
void reportError(const XpSharedPtr<BfDocument>& document, const XpString& message, bool wait,
                 const XpSharedPtr<BfObject>& mark = XpSharedPtr<BfObject>())
{
    XpSharedPtr<BfNotificationError> error(new BfNotificationError(document, bfOperationDocumentRead, mark));
    error->setMessage(message);
    bfPostNotification(error);
    if (wait)
        error->waitForResult(-1);
}

// A document's operation lock for the scope.
class OperationLock {
public:
    // The outer of a document's two locks: code that needs both takes this one first. Helpers such
    // as cancelConversion, buildConversion and reprioritize do not take it themselves and rely on
    // their caller holding it.
    explicit OperationLock(BfDocument& document) : m_lock(&document.operationLock()) {}

private:
    XpSingleLock m_lock;
};

} // namespace

// Each manager may be null. Nothing is looked up here; the accessors below ask the application at
// every call instead. The managers are not owned and must outlive the controller.
BfDocumentController::BfDocumentController(BfDocumentManager* documents, BfConvertManager* converter,
                                           BfTransactionManager* transactions)
    : m_documents(documents), m_converter(converter), m_transactions(transactions)
{
}

BfDocumentController::~BfDocumentController() = default;

// A manager given to the constructor wins over the application's. The result is null when there is
// neither, so callers test it before use.
BfDocumentManager* BfDocumentController::documents() const
{
    if (m_documents)
        return m_documents;
    BfApplication* application = bfApplication();
    return application ? application->getDocumentManager() : nullptr;
}

BfConvertManager* BfDocumentController::converter() const
{
    if (m_converter)
        return m_converter;
    BfApplication* application = bfApplication();
    return application ? application->getConvertManager() : nullptr;
}

BfTransactionManager* BfDocumentController::transactions() const
{
    if (m_transactions)
        return m_transactions;
    BfApplication* application = bfApplication();
    return application ? application->getTransactionManager() : nullptr;
}

// A null document counts as not loaded. The flag is read without a lock, so operations that build
// something test it again once they hold the operation lock.
bool BfDocumentController::isDocumentLoaded(const XpSharedPtr<BfDocument>& document)
{
    return document && document->isLoaded();
}

// --- Opening and closing ---------------------------------------------------------------

XpSharedPtr<BfDocument> BfDocumentController::openDocument(const XpString& path, XpResult* result,
                                                           const std::function<void()>& beforeConversion,
                                                           const BfDocumentOpenOptions& options)
{
    XpResult ignored = XP_OK;
    XpResult& out = result ? *result : ignored;
    // Failure is the starting value, so the early returns for a missing manager or a file that
    // gives no document need not set it.
    out = XP_E_FILE_OPEN_FAILED;
    BfDocumentManager* manager = documents();
    BfTransactionManager* work = transactions();
    if (!manager || !work)
        return XpSharedPtr<BfDocument>();

    // Kept apart from the caller's result: it only tells whether a failed conversion is the reason
    // for a missing document, in which case a second prompt would be one too many.
    XpResult conversion = XP_OK;
    XpSharedPtr<BfDocument> document = manager->openDocument(path, options.atFront, beforeConversion, &conversion, false);
    if (!document) {
        // A failed conversion was reported by the manager.
        if (conversion == XP_OK)
            reportError(XpSharedPtr<BfDocument>(),
                        bfFormatString(u"Errors/DocumentRead/NonSupportedFile", XpFileOperation::GetLastComponent(path)),
                        true, options.promptMark);
        return document;
    }

    // The token has to be in place before startReading, since the reading it can stop begins
    // there.
    if (options.cancelToken && document->kind() == BfDocument::kKindRaw) {
        if (RawImageFile* rawFile = document->rawFile())
            rawFile->setCancelToken(options.cancelToken);
    }
    const XpSharedPtr<BfDocumentReader> reader = document->reader();
    // The reader joins the transaction and gets its limits before it is started, so the wait below
    // covers the whole reading. Without a reader the transaction stays empty; startReading then
    // fails and nobody waits for it.
    const XpSharedPtr<BfTransaction> reading = work->createTransaction(document);
    if (reader) {
        reader->setPromptMark(options.promptMark);
        reader->setReadLimits(options.cover, options.maxPixels);
        reading->addObject(reader);
    }
    out = startReading(document);
    // startReading only says whether reading began. How it ended is in the reader's output, which
    // is meaningful after the wait. The reader cannot be null here, because startReading returns
    // XP_OK only when there is one.
    if (out == XP_OK) {
        out = reading->waitForCompletion(-1);
        if (out == XP_OK)
            out = static_cast<XpResult>(reader->getOutput());
    }
    // Shown only after a successful read, and openDocument does not return before it is answered.
    // JPEG and TIFF have separate suppress keys, so hiding one notice leaves the other in use.
    if (out == XP_OK && (document->kind() == BfDocument::kKindJpeg || document->kind() == BfDocument::kKindTiff)) {
        const bool jpeg = document->kind() == BfDocument::kKindJpeg;
        XpSharedPtr<BfNotificationInformation> first(
            new BfNotificationInformation(XpSharedPtr<BfDocument>(), bfOperationDocumentRead, options.promptMark));
        first->setMessage(bfGetString(jpeg ? u"Messages/DocumentRead/OpenJPEGFileAtFirst"
                                           : u"Messages/DocumentRead/OpenTIFFFileAtFirst"));
        first->setCheckBoxText(bfGetString(u"Messages/NotDisplayedAgain"));
        first->setSuppressKey(jpeg ? u"OpenJPEGFileAtFirst" : u"OpenTIFFFileAtFirst");
        bfPostNotification(first);
        first->waitForResult(-1);
    }
    // The manager already lists the document at this point. One that could not be read is taken
    // out again, and the caller gets an empty pointer together with the error.
    if (out != XP_OK) {
        manager->removeDocument(document);
        document = XpSharedPtr<BfDocument>();
    }
    // Reached after success and after failure alike, so no finished reading transaction is left
    // behind with the manager.
    work->removeTransaction(reading);
    return document;
}

// Returns as soon as the reader has started; waiting for the end is left to the caller. A missing
// reader or a failed start is reported here without waiting for the answer, while a null document
// fails without a prompt.
XpResult BfDocumentController::startReading(const XpSharedPtr<BfDocument>& document)
{
    if (!document)
        return XP_E_FILE_OPEN_FAILED;
    const XpSharedPtr<BfDocumentReader> reader = document->reader();
    if (!reader) {
        // Nothing can read the file: it is not one the program supports.
        reportError(document, bfFormatString(u"Errors/DocumentRead/NonSupportedFile", document->fileName()), false);
        return XP_E_FILE_OPEN_FAILED;
    }
    const XpResult started = reader->start(document);
    if (started != XP_OK)
        reportError(document, bfGetFileErrorString(started, document->fileName(), false), false);
    return started;
}

XpResult BfDocumentController::closeDocument(const XpSharedPtr<BfDocument>& document)
{
    if (!document)
        return XP_OK;
    {
        // The tasks read and write the pixmaps cleared further down, so they have to end first.
        // The waiting is done before the write lock is taken, which leaves the read lock available
        // to notify in the meantime.
        OperationLock operation(*document);
        cancelConversion(document, 0, true);
        cancelConversion(document, 1, true);
        // The full-size read is a transaction of its own that the conversions merely wait for, so
        // withdrawing the conversions does not end it.
        if (const XpSharedPtr<BfTransaction> read = document->fullSizeRead()) {
            if (!read->isFinished())
                withdraw(read, true);
            document->setFullSizeRead(XpSharedPtr<BfTransaction>());
        }
    }
    deleteConvertedFile(document);
    {
        BfDocumentScopedLock<&BfDocument::lockWrite, &BfDocument::unlockWrite> write(*document);
        // Once the flag is down, requestConversion and developFullSize return an empty transaction
        // and make no new pixmaps for the cleared levels.
        document->setLoaded(false);
        document->releaseEmbeddedPreview();
        document->commandHistory().clear();
        // Slot 0 holds the picture and slot 1 the comparison image. Letting go of the transactions
        // also drops the slots' hold on their tasks and tiles.
        for (int32_t slot = 0; slot < 2; ++slot) {
            BfImage& image = document->image(slot);
            image.clearLevels();
            image.setConversion(XpSharedPtr<BfTransaction>());
            image.setSelectionHistogram(XpSharedPtr<BfTransaction>());
        }
    }
    BfDocumentManager* manager = documents();
    // Has to be asked before removeDocument, after which the manager may already name another
    // current document.
    const bool wasCurrent = manager && manager->currentDocument() == document;
    if (manager)
        manager->removeDocument(document);
    bfPostDocumentChange(document, bfNotificationDocumentClosed);
    // Observers hear of the closing first and of the successor second. wasCurrent can only be true
    // with a manager, so the pointer needs no further test.
    if (wasCurrent) {
        if (const XpSharedPtr<BfDocument> next = manager->currentDocument())
            bfPostDocumentChange(next, bfNotificationCurrentDocument);
    }
    return XP_OK;
}

// Lets go of the RAW file but keeps the document: it stays with the manager, keeps its command
// history, and no notification is posted. Documents of other kinds are left as they are and give
// XP_OK.
XpResult BfDocumentController::closeRawFile(const XpSharedPtr<BfDocument>& document)
{
    if (!document || document->kind() != BfDocument::kKindRaw)
        return XP_OK;
    OperationLock operation(*document);
    // Conversions may still take data from the file, so both slots come to rest before the levels
    // are cleared and the file is closed.
    cancelConversion(document, 0, true);
    cancelConversion(document, 1, true);
    BfDocumentScopedLock<&BfDocument::lockWrite, &BfDocument::unlockWrite> write(*document);
    document->setLoaded(false);
    for (int32_t slot = 0; slot < 2; ++slot)
        document->image(slot).clearLevels();
    if (RawImageFile* rawFile = document->rawFile())
        rawFile->close();
    return XP_OK;
}

XpResult BfDocumentController::setCurrentDocument(const XpSharedPtr<BfDocument>& document)
{
    BfDocumentManager* manager = documents();
    if (!document || !manager)
        return XP_OK;
    if (manager->currentDocument() != document)
        manager->makeCurrent(document);
    // Posted even when the document was current before, so a repeated call refreshes the
    // observers. Nothing is sent if the manager ends up without a current document.
    if (manager->currentDocument())
        bfPostDocumentChange(document, bfNotificationCurrentDocument);
    return XP_OK;
}

XpResult BfDocumentController::deleteConvertedFile(const XpSharedPtr<BfDocument>& document)
{
    return bfDeleteConvertedFile(document);
}

// --- Undo and redo ----------------------------------------------------------------------

XpResult BfDocumentController::undo(const XpSharedPtr<BfDocument>& document)
{
    if (!isDocumentLoaded(document))
        return XP_OK;
    return document->commandProcessor().undo(document->commandHistory().topUndo());
}

XpResult BfDocumentController::redo(const XpSharedPtr<BfDocument>& document)
{
    if (!isDocumentLoaded(document))
        return XP_OK;
    return document->commandProcessor().redo(document->commandHistory().topRedo());
}

// The count is cut to what the history holds: asking for 10 steps with 3 recorded runs 3. Zero or
// a negative count runs none and gives XP_OK; otherwise the result is that of the last step.
XpResult BfDocumentController::undoSteps(const XpSharedPtr<BfDocument>& document, int32_t n)
{
    if (!isDocumentLoaded(document))
        return XP_OK;
    n = std::min(n, document->commandHistory().undoCount());
    XpResult result = XP_OK;
    for (int32_t i = 0; i < n; ++i)
        result = undo(document);
    return result;
}

XpResult BfDocumentController::redoSteps(const XpSharedPtr<BfDocument>& document, int32_t n)
{
    if (!isDocumentLoaded(document))
        return XP_OK;
    // The limit is taken once before the loop, because every redo changes the count it is taken
    // from.
    n = std::min(n, document->commandHistory().redoCount());
    XpResult result = XP_OK;
    for (int32_t i = 0; i < n; ++i)
        result = redo(document);
    return result;
}

// --- Settings of the windows -------------------------------------------------------------

XpResult BfDocumentController::setOperationMode(int32_t mode)
{
    if (BfApplication* application = bfApplication())
        application->getOperationSettings()->setOperationMode(mode);
    // The tool belongs to no single document, so the notification carries an empty one. It is sent
    // even when the mode is the same as before.
    bfPostDocumentChange(XpSharedPtr<BfDocument>(), bfNotificationPointerToolChanged);
    return XP_OK;
}

XpResult BfDocumentController::setMonitorProfile(bool useMonitorProfile, const XpString& profilePath)
{
    BfApplication* application = bfApplication();
    BfConfiguration* configuration = application ? application->getConfiguration() : nullptr;
    if (!configuration)
        return XP_OK;
    // Setting the same values again ends here, which spares the observers a notification that
    // would change nothing.
    if (configuration->getUseMonitorProfile() == useMonitorProfile &&
        configuration->getMonitorProfilePath() == profilePath)
        return XP_OK;
    configuration->setUseMonitorProfile(useMonitorProfile);
    configuration->setMonitorProfilePath(profilePath);
    bfPostDocumentChange(XpSharedPtr<BfDocument>(), bfNotificationMonitorProfileChanged);
    return XP_OK;
}

// --- Notifications --------------------------------------------------------------------------

bool BfDocumentController::notify(XpSharedPtr<BfNotification> notification)
{
    // Only internal notifications matter here. The result is true for just one code,
    // bfNotificationTaskConverted, which is also marked as handled; the others return false even
    // when something was done for them.
    if (!notification || notification->getType() != bfNotificationTypeInternal)
        return false;
    const XpSharedPtr<BfDocument> document = notification->getDocument();
    switch (notification->getCode()) {
    case bfNotificationImagesInvalid:
        if (document) {
            // The read lock keeps closeDocument from clearing the loaded flag between the test and
            // the post. Posting under the lock is possible because nothing waits for the
            // notification.
            BfDocumentScopedLock<&BfDocument::lockRead, &BfDocument::unlockRead> read(*document);
            if (document->isLoaded())
                bfPostDocumentChange(document, bfNotificationRedraw);
        }
        return false;
    case bfNotificationTaskConverted:
        if (document) {
            BfDocumentScopedLock<&BfDocument::lockRead, &BfDocument::unlockRead> read(*document);
            postUpdateRects(notification);
            // The figure is that of slot 0 whichever slot the finished task belonged to, and none
            // is posted when that slot holds no conversion.
            if (const XpSharedPtr<BfTransaction> conversion = document->image(0).conversionTransaction())
                postProgress(document, conversion->getProgress());
            releaseCoveredPreview(*document);
        }
        notification->setHandled(true);
        return true;
    case bfNotificationConversionFinished:
        // A fixed 100 is sent instead of asking the slot, whose transaction may have been removed
        // or replaced by now.
        postProgress(document, 100);
        return false;
    case bfNotificationPixelRequest:
        // The cast gives null for missing data or data of another class, and such a request is
        // ignored.
        if (const auto* request = dynamic_cast<const BfPointImage*>(notification->getData().get()))
            probePixel(document, request->imageIndex(), XpPoint(request->x(), request->y()));
        return false;
    default:
        return false;
    }
}

void BfDocumentController::releaseCoveredPreview(BfDocument& document)
{
    if (!document.isLoaded() || !document.embeddedPreview())
        return;
    // A developed display level above the small one covers the picture
    // the embedded preview stood in for.
    const BfImage& image = document.image(0);
    // One fully developed level is enough, so the search stops at the first. A pixmap without
    // tiles is ruled out separately, since it has nothing developed whatever allDone says of an
    // empty array.
    for (int32_t level = BfImage::kLevelPreview; level <= kFullSizeLevel; ++level) {
        const XpSharedPtr<BfPixmap> display = image.pixmap(kDisplayType, level);
        if (display && !display->tiles().empty() && display->tiles().allDone()) {
            document.releaseEmbeddedPreview();
            return;
        }
    }
}

void BfDocumentController::postUpdateRects(const XpSharedPtr<BfNotification>& notification)
{
    const XpSharedPtr<BfDocument> document = notification->getDocument();
    const XpSharedPtr<BfConvertTask> task = xpDynamicPointerCast<BfConvertTask>(notification->getData());
    if (!isDocumentLoaded(document) || !task)
        return;
    // Holds one rectangle per level, so a task that finished several tiles of a level causes a
    // single notification for it.
    std::map<int32_t, XpRect> rects;
    collectUpdateRects(task, rects);
    const BfImage& image = document->image(0);
    for (const auto& [level, rect] : rects) {
        // Observers get the area twice, in the coordinates of its own level and in those of the
        // full size, so a window showing another level can use it too.
        XpRect atFullSize = rect;
        image.convertRect(atFullSize, kDisplayType, level, kFullSizeLevel);
        bfPostDocumentChange(document, bfNotificationUpdateRect, XpSharedPtr<BfObject>(new BfUpdateRect(level, rect, atFullSize)));
    }
}

void BfDocumentController::collectUpdateRects(const XpSharedPtr<BfConvertTask>& task,
                                              std::map<int32_t, XpRect>& rects)
{
    // Composites are taken apart down to the single tasks. Of a tile's chain only the steps that
    // write to a display pixmap add a rectangle; engine steps are passed over further down.
    if (const auto composite = xpDynamicPointerCast<BfConvertTaskComposite>(task)) {
        if (!composite->isEmpty()) {
            for (int32_t i = 0; i < composite->subTaskCount(); ++i)
                collectUpdateRects(composite->subTaskAt(i), rects);
            return;
        }
    }
    const XpSharedPtr<BfTile> tile = task->destinationTile();
    if (!tile)
        return;
    // The tile refers to its pixmap weakly. If the levels were cleared after the task ran, lock
    // gives null and there is nothing to update.
    const XpSharedPtr<BfPixmap> pixmap = tile->pixmap().lock();
    if (!pixmap || pixmap->type() != kDisplayType)
        return;
    // Rectangles of one level grow into their bounding box: 0,0,256,256 and 256,0,512,256 become
    // 0,0,512,256. Tiles that lie apart therefore also cover the area between them.
    const auto found = rects.find(pixmap->level());
    if (found == rects.end())
        rects.emplace(pixmap->level(), tile->rect());
    else
        found->second.Unite(found->second, tile->rect());
}

// --- Conversions -----------------------------------------------------------------------------

int32_t BfDocumentController::basePriority(const BfDocument& document, int32_t imageIndex)
{
    // Batch documents are moved by a fixed band, and the share for the document kind and slot is
    // added on top. All tile priorities of a slot start from this sum.
    const int32_t band = document.isBatchDocument() ? kBatchPriorityBand : 0;
    return band + bfConversionBasePriority(document.kind(), imageIndex);
}

XpResult BfDocumentController::setVisibleRect(const XpSharedPtr<BfDocument>& document, const XpRect& rect)
{
    if (!document)
        return XP_OK;
    // Held over both the comparison and the change, so no other operation can set a rectangle
    // between them. The read lock is given back before the write lock is taken.
    OperationLock operation(*document);
    {
        BfDocumentReadLock read(*document);
        // An unchanged rectangle posts nothing, so observers are not set to work by a move that
        // changes nothing.
        if (document->viewSettings().visibleRect() == rect)
            return XP_OK;
    }
    {
        BfDocumentScopedLock<&BfDocument::lockWrite, &BfDocument::unlockWrite> write(*document);
        document->viewSettings().setVisibleRect(rect);
    }
    bfPostDocumentChange(document, bfNotificationVisibleAreaChanged);
    return XP_OK;
}

XpSharedPtr<BfPixmap> BfDocumentController::displayPixmap(const XpSharedPtr<BfDocument>& document,
                                                          int32_t pixmapType, int32_t imageIndex, int32_t level,
                                                          bool fallBack)
{
    if (!isDocumentLoaded(document))
        return XpSharedPtr<BfPixmap>();
    OperationLock operation(*document);
    BfDocumentReadLock read(*document);
    const BfImage& slot = document->image(imageIndex);
    XpSharedPtr<BfPixmap> pixmap = slot.pixmap(pixmapType, level);
    // With level 3 asked for and only level 1 present, the search goes 3, 2, 1 and returns the
    // pixmap of level 1. The caller has to ask the pixmap for its level. The result may still be
    // undeveloped, or null when level 0 is missing as well.
    while (fallBack && !pixmap && level > 0)
        pixmap = slot.pixmap(pixmapType, --level);
    return pixmap;
}

XpSharedPtr<BfTransaction> BfDocumentController::requestConversion(const XpSharedPtr<BfDocument>& document,
                                                                   const BfConvertRequest* request,
                                                                   bool ignoreOrientation)
{
    if (!isDocumentLoaded(document) || !request)
        return XpSharedPtr<BfTransaction>();
    OperationLock operation(*document);
    // Closed by its owner while this operation waited for the last one.
    if (!document->isLoaded())
        return XpSharedPtr<BfTransaction>();
    // Cancelling waits for running tasks and takes the write lock itself, so it has to come before
    // the write lock below.
    if (request->cancelRunning) {
        cancelConversion(document, 0, true);
        cancelConversion(document, 1, true);
    }
    BfDocumentScopedLock<&BfDocument::lockWrite, &BfDocument::unlockWrite> write(*document);
    XpSharedPtr<BfTransaction> running = document->image(request->imageIndex).conversionTransaction();
    // A conversion under way is kept and only reordered for the new visible rectangle. Its type,
    // level and colour space are not compared with the request, so a caller that needs other
    // pixels sets cancelRunning.
    if (!running || running->isFinished())
        return buildConversion(document, *request, ignoreOrientation);
    reprioritize(document, request->imageIndex, request->visibleRect);
    return running;
}

// Expects the caller to hold the operation lock and the write lock. An empty result means either
// that a step failed or that every tile is already developed.
XpSharedPtr<BfTransaction> BfDocumentController::buildConversion(const XpSharedPtr<BfDocument>& document,
                                                                 const BfConvertRequest& request,
                                                                 bool ignoreOrientation)
{
    const int32_t imageIndex = request.imageIndex == 1 ? 1 : 0;
    const int32_t type = request.pixmapType;
    BfImage& slot = document->image(imageIndex);
    BfTransactionManager* work = transactions();
    BfConvertManager* workers = converter();
    if (!work || !workers)
        return XpSharedPtr<BfTransaction>();

    // 1. The levels: 0 and the one asked for, or every level the reader
    //    filled.
    std::vector<int32_t> levels;
    // Level 0 always comes along: level 2 gives {0, 2} and level 0 gives just {0}. Otherwise the
    // levels are collected in rising order, for example {0, 1, 3}, and the magnified preview
    // further down depends on that order.
    if (request.singleLevel) {
        levels.push_back(0);
        if (request.level != 0)
            levels.push_back(request.level);
    } else {
        for (int32_t level = 0; level <= kFullSizeLevel; ++level) {
            if (slot.completePixmap(level))
                levels.push_back(level);
        }
    }

    // 2. The destination pixmaps, made with their chains when missing.
    if (!slot.pixmap(type, request.level)) {
        // Only the requested level is tested for a missing pixmap. Running out of memory is
        // reported; a level that is still missing afterwards ends the request without a prompt.
        if (!prepareLevelPixmaps(document, type, imageIndex, ignoreOrientation)) {
            reportError(document, bfGetErrorString(XP_E_OUT_OF_MEMORY, document->fileName()), false);
            return XpSharedPtr<BfTransaction>();
        }
    }
    const XpSharedPtr<BfPixmap> destination = slot.pixmap(type, request.level);
    if (!destination)
        return XpSharedPtr<BfTransaction>();

    // 3. The colour space of the destinations.
    if (destination->colorSpace() != request.colorSpace) {
        slot.setPixmapColorSpace(type, request.colorSpace);
        slot.invalidateType(type);
    }

    // 4. Steps after the chain.
    XpSharedPtr<BfConverter> profileStep;
    // A profile whose file does not exist is left out and the conversion runs without it. The
    // converter is prepared once and shared by the tasks of all tiles.
    if (!request.profilePath.IsEmpty() && XpFileOperation::FileExists(request.profilePath)) {
        profileStep = XpSharedPtr<BfConverter>(new BfConverterICCProfile);
        profileStep->prepare(document, imageIndex, request.profilePath.GetString());
    }
    XpSharedPtr<BfConverter> maskStep;
    if (request.aspectMaskMode & kAspectMaskStep) {
        maskStep = XpSharedPtr<BfConverter>(new BfConverterAspectMask);
        maskStep->prepare(document, imageIndex, nullptr);
    }

    // 5. The transaction.
    const XpSharedPtr<BfTransaction> transaction = work->createTransaction(document);
    // This code comes back to notify at the end of the transaction and sets the progress to 100.
    transaction->setCompletionCode(bfNotificationConversionFinished);

    // 6. The tasks of every level.
    std::deque<XpSharedPtr<BfConvertTask>> tasks;
    // The hand-over takes a single predecessor. A transaction the RAW step names replaces whatever
    // was noted before, while a full-size read is noted only if there is none yet.
    XpSharedPtr<BfTransaction> awaited;
    for (size_t li = 0; li < levels.size(); ++li) {
        const int32_t level = levels[li];
        const bool histogram = level == 0 && imageIndex == 0 && type == kDisplayType;
        // The requested converter options apply above level 0 only; level 0 is converted with
        // none.
        const int32_t options = level == 0 ? 0 : request.converterOptions;

        // Walks from the destination back through the sources to the first complete pixmap.
        // Pushing to the front leaves the starting data at chain[0] and the destination at the
        // end, for example {data, engine, display}.
        std::deque<XpSharedPtr<BfPixmap>> chain;
        for (XpSharedPtr<BfPixmap> p = slot.pixmap(type, level); p; p = p->source()) {
            chain.push_front(p);
            if (p->isComplete())
                break;
        }
        // Drops steps that are already done. If the engine pixmap of {data, engine, display} is
        // finished, {engine, display} remains with one step; if the display is finished too, one
        // entry is left and the level is skipped. For slot 1 an engine pixmap counts as the start
        // whatever the state of its tiles.
        while (chain.size() >= 2 &&
               (chain[1]->tiles().allDone() || (imageIndex == 1 && chain[1]->type() == kEngineType)))
            chain.pop_front();
        if (chain.size() < 2)
            continue;
        // Cleared only now that work which fills them again is certain. When level 0 was already
        // developed, the continue above leaves the histograms alone.
        if (histogram)
            slot.clearHistograms();

        // Data the open left unread (a large JPEG's full size) is read
        // first, once, in a transaction this one waits for; each tile's
        // first step widens it from what was read. A window's display of
        // it converts only the tiles around the part it shows: the rest of
        // the level stays unwidened and undeveloped until the window moves
        // there.
        const bool aroundViewOnly = level == kFullSizeLevel && type == kDisplayType &&
                                    !request.visibleRect.IsEmpty() && document->fullSizeOnDemand();
        XpSharedPtr<BfConverter> readStep;
        if (!chain[0]->source() && !chain[0]->tiles().allDone()) {
            readStep = XpSharedPtr<BfConverter>(new BfConverterFullSizeRead(BfConverterFullSizeRead::Role::Widen));
            // The read is asked for even when another transaction already holds the place in
            // awaited, because the call stands in the initializer and only its result depends on
            // the condition.
            if (const XpSharedPtr<BfTransaction> read = fullSizeRead(document, chain[0], !aroundViewOnly);
                read && !awaited)
                awaited = read;
        }
        const XpRect around = aroundView(request.visibleRect, document->imageInformation().tileSize());

        std::vector<XpSharedPtr<BfConverter>> steps;
        for (size_t k = 1; k < chain.size(); ++k) {
            // One converter serves all tiles of a level, and steps[k - 1] leads from chain[k - 1]
            // to chain[k].
            XpSharedPtr<BfConverter> step =
                createConverter(document, imageIndex, chain[k - 1], chain[k], histogram, options, ignoreOrientation);
            // One missing converter gives up the whole request. None of its tasks has been handed
            // over yet, so removing the transaction is enough.
            if (!step) {
                work->removeTransaction(transaction);
                return XpSharedPtr<BfTransaction>();
            }
            if (const auto raw = xpDynamicPointerCast<BfConverter_RawQmt_To_Moriva>(step)) {
                if (raw->awaitedTransaction())
                    awaited = raw->awaitedTransaction();
            }
            steps.push_back(step);
        }

        const BfTileArray& last = chain.back()->tiles();
        // Tile j stands for the same part of the picture in every pixmap of the chain, so one
        // index runs through them all. Where a pixmap has no such tile, the steps from and to it
        // are left out.
        for (size_t j = 0; j < last.size(); ++j) {
            if (aroundViewOnly && !XpRect::Intersects(last[j]->rect(), around))
                continue;
            // One composite per tile keeps its steps together and in order, so an engine tile is
            // finished before the display step reads it.
            XpSharedPtr<BfConvertTaskComposite> composite(new BfConvertTaskComposite(document));
            XpSharedPtr<BfTile> previous = j < chain[0]->tiles().size() ? chain[0]->tiles()[j] : XpSharedPtr<BfTile>();
            if (readStep && previous && !previous->isDone())
                composite->addSubTask(XpSharedPtr<BfConvertTask>(new BfConvertTask(document, readStep, previous, previous)));
            for (size_t k = 1; k < chain.size(); ++k) {
                const BfTileArray& tiles = chain[k]->tiles();
                const XpSharedPtr<BfTile> current = j < tiles.size() ? tiles[j] : XpSharedPtr<BfTile>();
                // A finished tile is not converted again but still serves as the source of the
                // next step. If the engine tile is done and the display tile is not, the composite
                // holds only the step from engine to display.
                if (current && previous && !current->isDone())
                    composite->addSubTask(XpSharedPtr<BfConvertTask>(
                        new BfConvertTask(document, steps[k - 1], previous, current)));
                previous = current;
            }
            // A finished tile must not get the steps below: they write into the tile they read
            // from, so a second run would apply the profile to pixels that already have it.
            if (composite->isEmpty())
                continue;
            const XpSharedPtr<BfTile>& tile = last[j];
            if (profileStep)
                composite->addSubTask(XpSharedPtr<BfConvertTask>(new BfConvertTask(document, profileStep, tile, tile)));
            // Comes after the profile step, so the mask is laid over pixels in their final
            // colours.
            if (maskStep)
                composite->addSubTask(XpSharedPtr<BfConvertTask>(new BfConvertTask(document, maskStep, tile, tile)));
            tasks.push_back(composite);
        }

        // The full-size display shows the lower level magnified while its
        // own development runs.
        if (level == kFullSizeLevel && type == kDisplayType && !request.singleLevel && steps.size() > 1 &&
            (request.flags & 4) && li > 0) {
            // The next lower level that has data, which need not be level 2. The test for li above
            // makes sure that there is one.
            const int32_t lower = levels[li - 1];
            const XpSharedPtr<BfPixmap> preview = slot.pixmap(kDisplayType, lower);
            const XpSharedPtr<BfPixmap> full = chain.back();
            if (preview && !preview->tiles().allDone()) {
                XpSharedPtr<BfConverterZoomImage> zoom(new BfConverterZoomImage(BfConverterZoomImage::Mapping::Truncated));
                const BfZoomParameters parameters{kDisplayType, lower, kFullSizeLevel};
                // The magnified picture uses cells of its own, kept out of the pixmap's tile
                // array. With 256-pixel tiles a cell is 512 by 512 and covers four of them, so
                // fewer tasks are needed.
                BfTileArray cells;
                const XpSize& tileSize = document->imageInformation().tileSize();
                // If the zoom or the grid cannot be prepared, only the magnified preview is
                // missing; the development itself goes on.
                if (zoom->prepare(document, imageIndex, &parameters) == XP_OK &&
                    buildTileGrid(full, XpSize(2 * tileSize.x, 2 * tileSize.y), cells,
                                  slot.levelMargin(kFullSizeLevel)) == XP_OK) {
                    for (const XpSharedPtr<BfTile>& cell : cells) {
                        if (aroundViewOnly && !XpRect::Intersects(cell->rect(), around))
                            continue;
                        // The cell's area is mapped down to the lower level, and a tile made just
                        // for that rectangle serves as the source.
                        XpRect r = cell->rect();
                        slot.convertRect(r, kDisplayType, kFullSizeLevel, lower);
                        XpSharedPtr<BfConvertTaskComposite> composite(new BfConvertTaskComposite(document));
                        composite->addSubTask(XpSharedPtr<BfConvertTask>(
                            new BfConvertTask(document, zoom, XpSharedPtr<BfTile>(new BfTile(preview, r)), cell)));
                        tasks.push_back(composite);
                    }
                }
            }
        }
    }

    // 7. Priorities, and 8. the hand-over.
    if (tasks.empty()) {
        // Nothing was left to convert. The transaction is taken back so that no caller waits for
        // one without tasks.
        work->removeTransaction(transaction);
        return XpSharedPtr<BfTransaction>();
    }
    orderConvertTasks(tasks, request.visibleRect, basePriority(*document, imageIndex));
    for (const XpSharedPtr<BfConvertTask>& task : tasks)
        transaction->addObject(task);
    // The caller's write lock keeps notify, which reads the slot under the read lock, from looking
    // for the conversion before it has been stored in the next line.
    workers->addTransactionAfter(transaction, awaited);
    slot.setConversion(transaction);
    // New development makes the histogram of the selected area out of date, so it is computed
    // again in a transaction of its own. A single-level request, such as an export, leaves it
    // alone.
    if (type == kDisplayType && !request.singleLevel && document->selection().isActiveOn(imageIndex))
        startSelectedAreaHistogram(document, imageIndex, document->selection().rect(), 1);
    return transaction;
}

// Gives the transaction that a conversion of the full-size level has to wait for. For a window the
// result is empty when the rows are already there and no read is running, which means there is
// nothing to wait for.
XpSharedPtr<BfTransaction> BfDocumentController::fullSizeRead(const XpSharedPtr<BfDocument>& document,
                                                              const XpSharedPtr<BfPixmap>& data, bool whole)
{
    XpSharedPtr<BfTransaction> running = document->fullSizeRead();
    if (running && running->isFinished())
        running = XpSharedPtr<BfTransaction>();
    // A window's read under way, or one of the whole level, serves a
    // window; rows a window's read holds need no other read for it.
    if (!whole && (running || document->fullSizeBands()))
        return running;
    BfTransactionManager* work = transactions();
    BfConvertManager* workers = converter();
    // The read is a single task tied to the first tile as both source and destination. A pixmap
    // without tiles gets no read.
    const XpSharedPtr<BfTile> first = data->tiles().empty() ? XpSharedPtr<BfTile>() : data->tiles().front();
    if (!work || !workers || !first)
        return XpSharedPtr<BfTransaction>();
    const XpSharedPtr<BfTransaction> read = work->createTransaction(document);
    const auto role = whole ? BfConverterFullSizeRead::Role::ReadWhole : BfConverterFullSizeRead::Role::ReadInView;
    const XpSharedPtr<BfConvertTask> task(
        new BfConvertTask(document, XpSharedPtr<BfConverter>(new BfConverterFullSizeRead(role)), first, first));
    // Before any tile of the document: everything of the level waits for it.
    task->setPriority(basePriority(*document, 0) + kReadPriority);
    read->addObject(task);
    // The whole level after a window's read under way, which it then
    // widens from.
    workers->addTransactionAfter(read, running);
    // Kept on the document and not in an image slot, so later requests find the read and
    // closeDocument can end it.
    document->setFullSizeRead(read);
    return read;
}

void BfDocumentController::reprioritize(const XpSharedPtr<BfDocument>& document, int32_t imageIndex,
                                        const XpRect& visibleRect)
{
    const XpSharedPtr<BfTransaction> running = document->image(imageIndex).conversionTransaction();
    BfConvertManager* workers = converter();
    if (!running || !workers)
        return;
    std::deque<XpSharedPtr<BfConvertTask>> tasks;
    // Only the order of the local queue is lost at the end; the new priorities stay with the
    // tasks. The convert manager then has to sort its queue again, or the change would have no
    // effect.
    for (int32_t i = 0; i < running->objectCount(); ++i) {
        if (const auto task = xpDynamicPointerCast<BfConvertTask>(running->objectAt(i)))
            tasks.push_back(task);
    }
    orderConvertTasks(tasks, visibleRect, basePriority(*document, imageIndex));
    workers->reorderQueue();
}

// Starts nothing. Without a running conversion the call does nothing and gives XP_OK; only a
// document that is not loaded gives XP_E_FAIL.
XpResult BfDocumentController::prioritizeVisibleArea(const XpSharedPtr<BfDocument>& document, int32_t imageIndex,
                                                     const XpRect& visibleRect)
{
    if (!isDocumentLoaded(document))
        return XP_E_FAIL;
    OperationLock operation(*document);
    BfDocumentScopedLock<&BfDocument::lockWrite, &BfDocument::unlockWrite> write(*document);
    const XpSharedPtr<BfTransaction> running = document->image(imageIndex).conversionTransaction();
    if (running && !running->isFinished())
        reprioritize(document, imageIndex, visibleRect);
    return XP_OK;
}

// Cancelling leaves the tasks in the queue, so they are moved to the front, where they are passed
// through quickly. Otherwise the wait could last until the work of other documents is done.
// Callers that wait must not hold the document's write lock.
void BfDocumentController::withdraw(const XpSharedPtr<BfTransaction>& transaction, bool wait)
{
    transaction->cancel();
    for (int32_t i = 0; i < transaction->objectCount(); ++i)
        transaction->objectAt(i)->setPriority(kWithdrawnPriority);
    if (BfConvertManager* workers = converter())
        workers->reorderQueue();
    if (wait)
        transaction->waitForCompletion(-1);
}

void BfDocumentController::cancelSelectionHistogram(const XpSharedPtr<BfDocument>& document, int32_t imageIndex,
                                                    bool wait)
{
    if (!document)
        return;
    const XpSharedPtr<BfTransaction> running = document->image(imageIndex).selectionHistogramTransaction();
    // A finished histogram stays in the slot; only one still running is withdrawn and cleared.
    if (!running || running->isFinished())
        return;
    withdraw(running, wait);
    // Taken only after the waiting is over, so callers must not already hold the document's write
    // lock.
    BfDocumentScopedLock<&BfDocument::lockWrite, &BfDocument::unlockWrite> write(*document);
    document->image(imageIndex).setSelectionHistogram(XpSharedPtr<BfTransaction>());
}

void BfDocumentController::cancelConversion(const XpSharedPtr<BfDocument>& document, int32_t imageIndex, bool wait)
{
    if (!document)
        return;
    // The histogram is withdrawn even when no conversion is running. It is not waited for here, so
    // it may still be finishing when this method returns.
    cancelSelectionHistogram(document, imageIndex, false);
    const XpSharedPtr<BfTransaction> running = document->image(imageIndex).conversionTransaction();
    if (!running || running->isFinished())
        return;
    withdraw(running, wait);
    BfDocumentScopedLock<&BfDocument::lockWrite, &BfDocument::unlockWrite> write(*document);
    // With the slot empty, the next request builds a new conversion instead of reordering the
    // withdrawn one.
    document->image(imageIndex).setConversion(XpSharedPtr<BfTransaction>());
}

XpResult BfDocumentController::cancelAllConversions(const XpSharedPtr<BfDocument>& document)
{
    if (!isDocumentLoaded(document))
        return XP_E_FAIL;
    OperationLock operation(*document);
    cancelConversion(document, 0, true);
    cancelConversion(document, 1, true);
    return XP_OK;
}

XpSharedPtr<BfTransaction> BfDocumentController::developFullSize(const XpSharedPtr<BfDocument>& document,
                                                                 int32_t pixmapType, int32_t colorSpace)
{
    if (!isDocumentLoaded(document))
        return XpSharedPtr<BfTransaction>();
    BfConvertRequest request;
    request.pixmapType = pixmapType;
    request.imageIndex = 0;
    request.colorSpace = colorSpace;
    // A single full-size level for slot 0, with level 0 alongside when the chain is used. Being
    // single-level, the request gets neither the magnified preview nor a new histogram of the
    // selection.
    request.level = kFullSizeLevel;
    request.singleLevel = true;
    request.flags = 3;
    request.converterOptions = 0;
    OperationLock operation(*document);
    if (!document->isLoaded())
        return XpSharedPtr<BfTransaction>();
    BfDocumentScopedLock<&BfDocument::lockWrite, &BfDocument::unlockWrite> write(*document);
    // Built afresh whatever runs in the slot: the writer waits for this
    // transaction alone. It becomes the slot's conversion, so closing or
    // cancelling the document withdraws it like any other.
    bool handled = false;
    // An empty result has two meanings that handled keeps apart: when true, the export is already
    // developed or has failed, and when false, the usual chain has to be built.
    XpSharedPtr<BfTransaction> exported = buildRawExport(document, request, handled);
    if (handled)
        return exported;
    return buildConversion(document, request, true);
}

XpSharedPtr<BfTransaction> BfDocumentController::buildRawExport(const XpSharedPtr<BfDocument>& document,
                                                                const BfConvertRequest& request, bool& handled)
{
    handled = false;
    BfImage& slot = document->image(0);
    BfTransactionManager* work = transactions();
    BfConvertManager* workers = converter();
    // The one-step export needs the complete RAW data of the full size. For other kinds or data,
    // handled stays false and the chain takes over.
    const XpSharedPtr<BfPixmap> data = slot.completePixmap(kFullSizeLevel);
    if (!work || !workers || document->kind() != BfDocument::kKindRaw || !data ||
        data->type() != BfPixmap::kTypeRawData)
        return XpSharedPtr<BfTransaction>();
    XpSharedPtr<BfPixmap> destination = slot.pixmap(request.pixmapType, kFullSizeLevel);
    // A pixmap that follows something other than the RAW data belongs to a chain, so the chain
    // goes on with it.
    if (destination && destination->source() != data)
        return XpSharedPtr<BfTransaction>();
    bool oldEngine = false;
    if (BfApplication* application = bfApplication()) {
        const BfConfiguration* configuration = application->getConfiguration();
        oldEngine = configuration && configuration->getUseOldEngine();
    }
    if (oldEngine || !document->rawFile()) {
        // The chain is built instead; a pixmap of an earlier export in one
        // step has no engine pixmap to follow and makes way for it.
        if (destination)
            slot.removePixmapType(request.pixmapType);
        return XpSharedPtr<BfTransaction>();
    }
    // From here on an empty result is final and no longer leads to the chain.
    handled = true;

    // The pixmap follows the RAW data itself: a change of the settings
    // clears its tiles as it clears every computed pixmap's.
    if (!destination) {
        // The destination takes its tile grid from the data, so the data needs one first. Its
        // tiles are marked as done at once because the level is already complete.
        if (data->tiles().empty()) {
            if (buildTileGrid(data, document->imageInformation().tileSize(), data->tiles(),
                              slot.levelMargin(kFullSizeLevel)) != XP_OK) {
                reportError(document, bfGetErrorString(XP_E_OUT_OF_MEMORY, document->fileName()), false);
                return XpSharedPtr<BfTransaction>();
            }
            data->tiles().setAllDone();
        }
        destination = pixmapForLevel(document, 0, request.pixmapType, kFullSizeLevel, data, data->width(),
                                     data->height(), data->tiles(), 0);
    }
    // A pixmap can exist without its pixels when memory ran out, so both are tested before
    // anything is written.
    if (!destination || !destination->pixels() || destination->tiles().empty()) {
        reportError(document, bfGetErrorString(XP_E_OUT_OF_MEMORY, document->fileName()), false);
        return XpSharedPtr<BfTransaction>();
    }
    // Has to come before the test for finished tiles. A picture already exported in another colour
    // space would otherwise be taken as ready.
    if (destination->colorSpace() != request.colorSpace) {
        slot.setPixmapColorSpace(request.pixmapType, request.colorSpace);
        slot.invalidateType(request.pixmapType);
    }
    if (destination->tiles().allDone())
        return XpSharedPtr<BfTransaction>();

    // The nothrow form turns a shortage of memory into a null pointer and so into the same prompt
    // as above.
    const XpSharedPtr<BfConverter> step(new (std::nothrow) BfConverterRawExport);
    if (!step) {
        reportError(document, bfGetErrorString(XP_E_OUT_OF_MEMORY, document->fileName()), false);
        return XpSharedPtr<BfTransaction>();
    }
    step->prepare(document, 0, nullptr);
    // The picture is developed in one piece and not tile by tile: a pixmap of 6000 by 4000 gives a
    // single task over 0,0,6000,4000.
    const XpRect whole(0, 0, destination->width(), destination->height());
    const XpSharedPtr<BfConvertTask> task(new BfConvertTask(
        document, step, XpSharedPtr<BfTile>(new BfTile(data, whole)), XpSharedPtr<BfTile>(new BfTile(destination, whole))));
    task->setPriority(basePriority(*document, 0));
    // As the chain's RAW step: after the comparison image's conversion when
    // the two are shown side by side unlinked.
    XpSharedPtr<BfTransaction> awaited;
    if (!slot.hasPartner() && document->viewSettings().isCompareMode())
        awaited = document->image(1).conversionTransaction();
    const XpSharedPtr<BfTransaction> transaction = work->createTransaction(document);
    transaction->setCompletionCode(bfNotificationConversionFinished);
    transaction->addObject(task);
    workers->addTransactionAfter(transaction, awaited);
    slot.setConversion(transaction);
    return transaction;
}

XpResult BfDocumentController::setSelection(const XpSharedPtr<BfDocument>& document, int32_t imageIndex,
                                            const XpRect& rect)
{
    if (!document)
        return XP_OK;
    OperationLock operation(*document);
    // The histogram of the old area is ended and waited for before the write lock is taken, so it
    // cannot finish after the new one has started.
    cancelSelectionHistogram(document, imageIndex, true);
    {
        BfDocumentScopedLock<&BfDocument::lockWrite, &BfDocument::unlockWrite> write(*document);
        document->selection().set(imageIndex, rect);
        // startSelectedAreaHistogram expects the write lock to be held, since it stores its
        // transaction in the slot.
        startSelectedAreaHistogram(document, imageIndex, rect, 1);
    }
    bfPostDocumentChange(document, bfNotificationSelectionChanged);
    return XP_OK;
}

XpResult BfDocumentController::clearSelection(const XpSharedPtr<BfDocument>& document)
{
    if (!document)
        return XP_OK;
    OperationLock operation(*document);
    {
        BfDocumentScopedLock<&BfDocument::lockWrite, &BfDocument::unlockWrite> write(*document);
        document->selection().clear();
    }
    // Posted after the write lock is released, and also when there was no selection to clear.
    bfPostDocumentChange(document, bfNotificationSelectionChanged);
    return XP_OK;
}

XpSharedPtr<BfTransaction> BfDocumentController::startSelectedAreaHistogram(const XpSharedPtr<BfDocument>& document,
                                                                            int32_t imageIndex, const XpRect& rect,
                                                                            int32_t level)
{
    BfImage& slot = document->image(imageIndex);
    BfTransactionManager* work = transactions();
    BfConvertManager* workers = converter();
    const XpSharedPtr<BfPixmap> data = slot.completePixmap(kFullSizeLevel);
    if (!data || !work || !workers)
        return XpSharedPtr<BfTransaction>();
    // The rectangle arrives in full-size coordinates and is cut to the picture. A selection wholly
    // outside it gives no histogram.
    XpRect inside;
    inside.Intersect(rect, slot.pixmapRect(data->type(), data->level()));
    if (inside.IsEmpty())
        return XpSharedPtr<BfTransaction>();
    // The selection is drawn on the turned display, while the engine pixmap is addressed unturned.
    // The same area is therefore needed in both forms, and the turning back uses the size of the
    // display pixmap.
    XpRect unturned = rect;
    if (const XpSharedPtr<BfPixmap> shown = slot.pixmap(kDisplayType, kFullSizeLevel))
        unturned.RotateBack(document->imageInformation().orientation(), shown->width(), shown->height());

    const XpSharedPtr<BfPixmap> engine = slot.pixmap(kEngineType, level);
    const XpSharedPtr<BfPixmap> display = slot.pixmap(kDisplayType, level);
    const XpSharedPtr<BfConverter> histogram = createSelectedAreaHistogramConverter(document, engine, display);
    if (!histogram)
        return XpSharedPtr<BfTransaction>();
    histogram->prepare(document, imageIndex, nullptr);
    // Both rectangles go from full size down to the level that is measured. The task then reads
    // the engine area as its source and has the display area as its destination.
    slot.convertRect(unturned, kEngineType, kFullSizeLevel, level);
    slot.convertRect(inside, kDisplayType, kFullSizeLevel, level);
    XpSharedPtr<BfConvertTask> task(new BfConvertTask(document, histogram, XpSharedPtr<BfTile>(new BfTile(engine, unturned)),
                                                      XpSharedPtr<BfTile>(new BfTile(display, inside))));
    // One above the round step of the level: level 0 gives 40001, level 1 gives 30001 and level 3
    // gives 10001. The base priority of the document is not added.
    task->setPriority(40001 - 10000 * level);
    const XpSharedPtr<BfTransaction> transaction = work->createTransaction(document);
    transaction->setCompletionCode(kSelectionHistogramDone);
    transaction->addObject(task);
    // Stored before the hand-over, so cancelSelectionHistogram can find the transaction from the
    // moment it may run.
    slot.setSelectionHistogram(transaction);
    workers->addTransaction(transaction);
    return XpSharedPtr<BfTransaction>();
}
