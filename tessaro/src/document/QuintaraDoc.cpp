/*
 * Ties one picture to the windows and menus: it opens the file, saves, exports, prints and hands
 * it to other programs. The constructor fills a table that maps command ids to these methods, and
 * news of the command history comes back through a small bus view to notify, which sets the
 * modified flag. Writing goes through runWrite, which starts the controller's writer, shows the
 * progress and answers 1 when the file was written. Dialogs, memory figures and program starts go
 * through a replaceable set of functions shared by the documents. An opening in the background
 * uses this object from another thread, so it has to be ended before the object goes.
 */
#include "tessaro/document/QuintaraDoc.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <thread>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QTextEdit>

#include "base/XpFileOperation.h"
#include "base/XpIniElement.h"
#include "base/XpProgramStart.h"
#include "base/XpSystem.h"
#include "base/XpThread.h"
#include "engine/core/RawImageFile.h"
#include "framework/BfApplication.h"
#include "framework/BfCommandDevelopment.h"
#include "framework/BfCommandRotate.h"
#include "framework/BfCommandTrimming.h"
#include "framework/BfCommandUnfinished.h"
#include "framework/BfConfiguration.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentController.h"
#include "framework/BfDocumentManager.h"
#include "framework/BfDocumentPath.h"
#include "framework/BfDocumentWriter.h"
#include "framework/BfExportParameters.h"
#include "framework/BfNotification.h"
#include "framework/BfNotificationManager.h"
#include "framework/BfView.h"
#include "framework/BfViewProgress.h"
#include "imaging/XpColorSpace.h"
#include "imaging/XpTiffTagData.h"
#include "imaging/XpTiffTagManager.h"
#include "platform/XpClipboard.h"
#include "ui/DlgMessage.h"
#include "ui/DlgPrintPreview.h"
#include "tessaro/dialogs/DlgProgress.h"
#include "tessaro/dialogs/DlgSaveFile.h"
// The document asks the main window for its print preview and Send To entries.
#include "tessaro/app/MainFrame.h"
// A document written anew is announced through the program's pipe notice.
#include "tessaro/app/TessaroStartup.h"
#include "ui/UiApp.h"
#include "ui/UiCmdUI.h"
#include "ui/UiFileDialog.h"
#include "ui/UiParametersFileChooser.h"
#include "ui/UiString.h"
#include "ui/UiTaskBridge.h"
#include "ui/UiWindowMessage.h"

namespace {

// Bytes of physical memory. Above this, quintaraMemoryGuard goes by the estimated use, otherwise
// by the free memory and the number of open documents.
constexpr uint64_t kLargeMachine = 1500000000ull;
// Units of 1,024 bytes, as the document manager estimates.
constexpr uint64_t kEstimateLimit = 1500000ull;
// Bytes of free memory below which an opening may need a question, for the small image files and
// for the others.
constexpr uint64_t kSmallFileThreshold = 25000000ull;
constexpr uint64_t kOtherFileThreshold = 100000000ull;
constexpr int32_t kCrowded = 3;

// Bits of the aspect mask mode. The mask command switches from wide to narrow when the wide bit is
// set, and from anything else to wide.
constexpr int32_t kAspectWide = 0x2000000;
constexpr int32_t kAspectNarrow = 0x1000000;

// Whether the extension of the path's last component is one of the small
// image files (JPEG, TIFF), whatever its case.
bool isSmallImageFile(const XpString& path)
{
    const XpString extension = XpFileOperation::GetExtension(XpFileOperation::GetLastComponent(path));
    return extension.CompareNoCase(u".jpg") == 0 || extension.CompareNoCase(u".tif") == 0;
}

// The bit count of a TIFF file's first image directory: 16 when its
// BitsPerSample says so, else 8.
int32_t tiffBitsOf(BfDocument& document)
{
    // The lock covers fetching the shared pointer, which then keeps the tag manager alive while it
    // is read without the lock.
    document.lockRead();
    const XpSharedPtr<XpTiffTagManager> tags = document.imageInformation().tagManager();
    document.unlockRead();
    // Tag 258 is BitsPerSample in TIFF. It is read only when stored in two-byte elements, and the
    // first element speaks for the samples after it.
    const XpTiffTagDataBase* bits = tags ? tags->FindTag(258, false) : nullptr;
    if (bits && bits->GetCount() >= 1 && bits->GetElementSize() == 2) {
        uint16_t value = 0;
        // Copied byte by byte, because the tag data need not be aligned for a 16-bit read.
        std::memcpy(&value, bits->GetData(), sizeof value);
        if (value == 16)
            return 16;
    }
    return 8;
}

XpString numberText(int32_t number)
{
    XpString text;
    text.Format(u"%d", number);
    return text;
}

// The set used in normal running: real dialogs, the real clipboard of figures about memory, and
// real program starts. Another set can be put in through services, and resetServices brings this
// one back.
QuintaraDoc::Services makeDefaultServices()
{
    QuintaraDoc::Services s;
    s.memoryStatus = [] { return QuintaraMemoryStatus{xpGetPhysicalMemory(), xpGetAvailablePhysicalMemory()}; };
    s.messageBox = [](const XpString& text, uint32_t style) {
        // Over the main window, above its palettes.
        DlgMessage box(uiMainWindow());
        box.setText(text);
        box.setButtons(style);
        return box.DoModal();
    };
    s.runProgress = [](DlgProgress& dialog) { return dialog.DoModal(); };
    s.runSaveDialog = [](DlgSaveFile& dialog) { return dialog.DoModal(); };
    s.runFileDialog = [](UiFileDialog& dialog) { return dialog.doModal(); };
    s.pipeNotice = [](const XpString& path) { postPipeNotice(path); };
    s.startProgram = [](const XpString& program, const std::vector<XpString>& arguments) {
        return xpStartProgram(program, arguments, nullptr) == XP_OK;
    };
    s.focusWidget = [] { return QApplication::focusWidget(); };
    // Null without a main window, which print treats like a missing printer.
    s.printPreview = [] {
        CMainFrame* frame = CMainFrame::instance();
        return frame ? frame->printPreviewDialog() : nullptr;
    };
    return s;
}

} // namespace

// The most the open documents may use, in units of 1,024 bytes: three quarters of the physical
// memory, but not less than the fixed limit. With 8,589,934,592 bytes this gives 6,291,456.
// Dividing before multiplying keeps the intermediate value small. Without a wide address space the
// fixed limit holds however much memory there is.
uint64_t quintaraDocumentMemoryLimit(const QuintaraMemoryStatus& memory)
{
    if (!memory.wideAddressSpace)
        return kEstimateLimit;
    return std::max(kEstimateLimit, memory.totalPhysical / 4 * 3 / 1024);
}

// Decides whether one more file may be opened, and talks to the user through ask only when memory
// is short. True means go on.
bool quintaraMemoryGuard(const XpString& path, const QuintaraMemoryStatus& memory, int32_t openDocuments,
                         uint64_t estimatedUse, const std::function<int32_t(const XpString&, uint32_t)>& ask)
{
    const uint64_t threshold = isSmallImageFile(path) ? kSmallFileThreshold : kOtherFileThreshold;
    // With plenty of memory installed, the estimate decides alone. The user gets a message with an
    // OK button and the opening is refused, whatever the answer.
    if (memory.totalPhysical > kLargeMachine) {
        if (estimatedUse > quintaraDocumentMemoryLimit(memory)) {
            ask(bfGetString(u"Errors/Memory/1"), QuintaraDoc::kStyleOk);
            return false;
        }
        return true;
    }
    // On a smaller machine both conditions must hold. A .jpg with 20,000,000 bytes free and three
    // documents open leads to the question, but with two open it does not. Any answer except
    // Cancel goes on with the opening.
    if (memory.availablePhysical < threshold && openDocuments >= kCrowded)
        return ask(bfGetString(u"Errors/Memory/1"), QuintaraDoc::kStyleRetryCancel) != QuintaraDoc::kAnswerCancel;
    return true;
}

// The file a save writes to. Without conversion it is the document's own file. Otherwise it is a
// .VZK file of the same title in the same folder, so the source is not overwritten. Joining the
// parts relies on GetFolder ending in a separator.
XpString quintaraSaveTarget(const XpString& path, bool needsConversion)
{
    if (!needsConversion)
        return path;
    return XpFileOperation::GetFolder(path) + XpFileOperation::GetTitle(path) + XpString(u".VZK");
}

// Puts the command's name in front of the shortcut, which a tab separates from the menu text:
// Undo, tab, Ctrl+Z with the name Rotate becomes Undo - Rotate, tab, Ctrl+Z. Without a tab the
// name goes to the end.
XpString quintaraUndoMenuText(const XpString& baseText, const XpString& commandName)
{
    const XpString insert = XpString(u" - ") + commandName;
    const int32_t tab = baseText.FindChar(u'\t');
    if (tab < 0)
        return baseText + insert;
    return baseText.Left(tab) + insert + baseText.Mid(tab);
}

XpString quintaraDevelopmentSettingsFolder(bool create) { return getConverterSettingsFolder(create); }

// --- QuintaraDoc -------------------------------------------------------------

QuintaraDoc::Services& QuintaraDoc::services()
{
    // One set for all documents, made at the first call. It is returned by reference, so replacing
    // a member takes effect for each of them.
    static Services s = makeDefaultServices();
    return s;
}

void QuintaraDoc::resetServices()
{
    // Replaces the whole set, including the undo and redo base texts that updateUndoRedo keeps
    // there.
    services() = makeDefaultServices();
}

namespace {

// The document's ear on the bus: it passes on only the news of its history,
// and never takes a notification for itself, so that the views and the
// controller after it on the bus still receive every one.
class HistoryWatch final : public BfView {
public:
    bool notify(XpSharedPtr<BfNotification> notification) override
    {
        if (notification && notification->getCode() == bfNotificationHistoryChanged &&
            concernsThisView(*notification))
            forwardNotification(notification);
        return false;
    }
};

} // namespace

QuintaraDoc::QuintaraDoc() : m_view(new HistoryWatch)
{
    // The view is connected to this object before it is attached, so that it has somewhere to
    // forward to from its first notification on.
    connectPlug(*m_view);
    m_view->attach();
    buildCommandTable();
}

QuintaraDoc::~QuintaraDoc()
{
    // This must come first, because the reading thread holds a pointer to this object. After
    // onCloseDocument there is nothing left to abandon and the call returns at once.
    abandonBackgroundOpen();
    closeAdapter();
    m_view->detach();
    m_document.reset();
}

// The last component of the path wins, and the title passed in counts only when the path has no
// separator. The path must therefore be set before the title, as moveToWrittenFile does.
void QuintaraDoc::setTitle(const XpString& title)
{
    const XpString& path = pathName();
    const int32_t slash = path.ReverseFind(XpFileOperation::kSeparator);
    UiDocument::setTitle(slash >= 0 ? path.Mid(slash + 1) : title);
}

bool QuintaraDoc::isModified() const
{
    return m_modified;
}

// The flag mirrors the command history: notify sets it whenever the history reports a change.
void QuintaraDoc::setModifiedFlag(bool modified)
{
    m_modified = modified;
}

// Refuses, since a document here comes from a file and there is no empty one to start with.
bool QuintaraDoc::onNewDocument()
{
    return false;
}

// The checks shared by both ways of opening. A true answer also promises that a document
// controller exists, so the callers use it without a test.
bool QuintaraDoc::mayOpen(const XpString& path)
{
    BfDocumentManager* manager = bfDocumentManager();
    int32_t open = manager ? manager->documentCount() : 0;
    // The files still being read in the background count as open.
    if (UiApp* app = UiApp::instance()) {
        const std::vector<UiDocument*> documents = app->documents();
        // The larger of the two counts is taken, since the manager does not know files still being
        // read. This document is left out, as it is the one asking.
        open = std::max(open, int32_t(std::count_if(documents.begin(), documents.end(),
                                                    [this](const UiDocument* d) { return d != this; })));
    }
    const uint64_t estimate = manager ? manager->estimatedMemoryUse() : 0;
    if (!quintaraMemoryGuard(path, services().memoryStatus(), open, estimate, services().messageBox))
        return false;
    return UiDocument::onOpenDocument(path) && bfDocumentController();
}

bool QuintaraDoc::onOpenDocument(const XpString& path)
{
    if (!mayOpen(path))
        return false;
    // Starts as a failure, so that an opening which sets no result counts as failed.
    XpResult result = 0x8000;
    XpSharedPtr<BfDocument> document = bfDocumentController()->openDocument(path, &result, [] {
        DlgVZKConvertProgress dialog;
        dialog.DoModal();
    });
    if (!document || result != XP_OK)
        return false;
    attachDocument(document);
    return true;
}

// One opening in the background. The reading thread leaves what it opened
// here and then posts its end to the document; whoever ends the opening
// (that call, or the document closing first) takes the document out.
struct QuintaraDoc::BackgroundOpen {
    std::mutex lock;
    // Raised together with opened under one lock, so whoever sees it true finds the document
    // already in place.
    bool finished = false;           // guarded by lock
    XpSharedPtr<BfDocument> opened;  // guarded by lock
    // Shared with the open options, so that a cancel from the window side reaches the engine that
    // is reading.
    const std::shared_ptr<vize_moriva::RawCancelToken> cancel = std::make_shared<vize_moriva::RawCancelToken>();
    // The reading thread's way back to the window side. Closing it drops an end call that has not
    // run yet.
    const UiTaskTarget target;
    // Has to be joined before the last reference to this record goes, because destroying a thread
    // that is still joinable ends the program.
    std::thread thread;

    bool isFinished()
    {
        std::lock_guard<std::mutex> guard(lock);
        return finished;
    }
    XpSharedPtr<BfDocument> take()
    {
        std::lock_guard<std::mutex> guard(lock);
        XpSharedPtr<BfDocument> document;
        // The swap leaves the slot empty, so the opened document is handed out once, whichever
        // side asks first.
        document.swap(opened);
        return document;
    }
};

// Starts reading on a thread of its own and returns. A refusal calls done with false at once, and
// otherwise done is called from finishBackgroundOpen. An opening that is abandoned on the way does
// not call it.
void QuintaraDoc::beginOpenDocument(const XpString& path, std::function<void(bool)> done)
{
    abandonBackgroundOpen();
    if (!mayOpen(path)) {
        if (done)
            done(false);
        return;
    }
    BfDocumentController* controller = bfDocumentController();
    // Held by the member, the thread and the posted call together, so the record lives until the
    // last of them is through with it.
    const auto open = std::make_shared<BackgroundOpen>();
    m_backgroundOpen = open;
    BfDocumentOpenOptions options;
    options.cancelToken = open->cancel;
    // The window in front keeps the palettes till this one's window comes.
    options.atFront = false;
    open->thread = std::thread([this, open, controller, path, options, done = std::move(done)] {
        const UiTaskTarget& target = open->target;
        XpResult result = 0x8000;
        XpSharedPtr<BfDocument> document = controller->openDocument(
            path, &result,
            [&target] {
                // The conversion's progress is a window: it runs where the
                // windows do, while this thread waits for the conversion.
                target.send(0, [] {
                    DlgVZKConvertProgress dialog;
                    dialog.DoModal();
                });
            },
            options);
        // A document that came with a failing result is closed here, so finishBackgroundOpen sees
        // either a good document or none.
        if (document && result != XP_OK) {
            controller->closeDocument(document);
            document = XpSharedPtr<BfDocument>();
        }
        {
            std::lock_guard<std::mutex> guard(open->lock);
            open->opened = document;
            open->finished = true;
        }
        // Dropped once the document has closed: it then closes what was
        // opened itself.
        target.post(0, [this, open, done] { finishBackgroundOpen(open, done); });
    });
}

void QuintaraDoc::finishBackgroundOpen(const std::shared_ptr<BackgroundOpen>& open,
                                       const std::function<void(bool)>& done)
{
    // A late call from an opening that was abandoned or replaced by a newer one must not attach
    // anything.
    if (open != m_backgroundOpen)
        return;
    // Cleared before done runs, since the callback may well start another opening or close this
    // document.
    m_backgroundOpen.reset();
    // The thread's last step was the post that brought this call.
    if (open->thread.joinable())
        open->thread.join();
    const XpSharedPtr<BfDocument> document = open->take();
    if (document)
        attachDocument(document);
    // True only when a document was read and has just been attached.
    if (done)
        done(bool(document));
}

// Stops a running opening and waits for its thread. It asks the engine to cancel, closes the way
// back, serves messages until the thread has finished, joins it, and closes whatever it had opened
// after all.
void QuintaraDoc::abandonBackgroundOpen()
{
    // Taken out of the member first, because the messages served below may bring another close,
    // which then finds nothing to abandon.
    const std::shared_ptr<BackgroundOpen> open = std::move(m_backgroundOpen);
    m_backgroundOpen.reset();
    if (!open)
        return;
    open->cancel->cancel();
    open->target.close();
    // Till the engine's next check, or till the user has answered what the
    // reading asked: the program's own messages are served meanwhile.
    while (!open->isFinished()) {
        // Joining at once could lock up for good: the reading may itself be waiting for an answer
        // that comes from this thread's windows. The short sleep keeps the loop from using a whole
        // processor.
        bfPumpApplicationMessages();
        xpSleep(2);
    }
    if (open->thread.joinable())
        open->thread.join();
    // A file that was read before the cancel took hold belongs to no window, so it is closed here.
    if (const XpSharedPtr<BfDocument> document = open->take())
        if (BfDocumentController* controller = bfDocumentController())
            controller->closeDocument(document);
}

void QuintaraDoc::attachDocument(const XpSharedPtr<BfDocument>& document)
{
    // The view gets the document too, so that concernsThisView lets this document's history news
    // through.
    m_document = document;
    m_view->setDocument(document);
}

// The path passed in is not used, since the target follows from the document itself.
bool QuintaraDoc::onSaveDocument(const XpString&)
{
    return saveDevelopmentParameters();
}

// The opening ends first, then the controller closes the document, then the view is unplugged, so
// nothing is forwarded while the base class closes. m_document itself is kept until the
// destructor.
void QuintaraDoc::onCloseDocument()
{
    abandonBackgroundOpen();
    if (m_document) {
        if (BfDocumentController* controller = bfDocumentController())
            controller->closeDocument(m_document);
    }
    disconnectPlug(*m_view);
    UiDocument::onCloseDocument();
}

// When the target cannot be written, the export dialog is shown instead. A read-only source does
// not matter if the save writes a new .VZK file beside it.
bool QuintaraDoc::doFileSave()
{
    if (!m_document)
        return false;
    // The file the save writes is the one that must be writable.
    const XpString target = quintaraSaveTarget(m_document->filePath(), m_document->requiresRawConversionOnSave());
    if (XpFileOperation::FileExists(target) && XpFileOperation::IsReadOnly(target))
        return exportImage();
    return saveDevelopmentParameters();
}

// Follows the history in both directions, so undoing back to the saved state clears the flag again
// as far as the history says so.
bool QuintaraDoc::notify(XpSharedPtr<BfNotification> notification)
{
    if (notification && notification->getCode() == bfNotificationHistoryChanged && m_document)
        setModifiedFlag(m_document->commandHistory().isModified());
    return false;
}

// Shows a message through the notification bus and waits for the answer. A kind other than error
// or information becomes a warning. Without a notification manager, or when the wait fails, the
// answer is Cancel, which callers treat as not going on.
int32_t QuintaraDoc::postPrompt(const XpSharedPtr<BfDocument>& document, int32_t code, uint32_t kind,
                                const XpString& text, uint32_t buttons)
{
    XpSharedPtr<BfNotificationWithPrompt> prompt;
    const auto notificationCode = static_cast<bfNotificationCode>(code);
    if (kind == bfPromptKindError)
        prompt = XpSharedPtr<BfNotificationWithPrompt>(new BfNotificationError(document, notificationCode, {}));
    else if (kind == bfPromptKindInformation)
        prompt = XpSharedPtr<BfNotificationWithPrompt>(new BfNotificationInformation(document, notificationCode, {}));
    else
        prompt = XpSharedPtr<BfNotificationWithPrompt>(new BfNotificationWarning(document, notificationCode, {}));
    prompt->setMessage(text);
    prompt->setButtons(buttons);
    if (!bfNotificationManager())
        return bfPromptCancel;
    bfPostNotification(prompt);
    if (prompt->waitForResult(-1) != XP_OK)
        return bfPromptCancel;
    return prompt->getResult();
}

bool QuintaraDoc::isRaw() const
{
    return m_document && m_document->kind() == BfDocument::kKindRaw;
}

bool QuintaraDoc::isLoaded() const
{
    // Callers use m_document straight after a true answer, so a missing document has to count as
    // not loaded.
    return BfDocumentController::isDocumentLoaded(m_document);
}

// Tells whether the keyboard is in a text field. With no focus widget the casts yield null and the
// answer is false.
bool QuintaraDoc::focusIsEdit() const
{
    QWidget* focus = services().focusWidget ? services().focusWidget() : nullptr;
    return qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) ||
           qobject_cast<QPlainTextEdit*>(focus);
}

// Runs one write under a progress dialog. The answer is 1 when the file was written, 2 when the
// start or the writer failed, and otherwise whatever the dialog returned, so callers compare with
// 1.
int32_t QuintaraDoc::runWrite(const std::function<int32_t()>& start)
{
    DlgProgress dialog;
    dialog.setOperationCode(bfOperationDocumentWrite);
    dialog.setDocument(m_document);
    dialog.setItemCount(1);
    static const BfProgressStep rawStep{bfOperationDocumentWrite, bfNotificationDocumentWritten, 1.0};
    if (m_document->kind() == BfDocument::kKindRaw)
        dialog.setSteps(&rawStep, 1);
    // The dialog knows its document and steps by now, as the writing may report from here on. When
    // the start fails, the dialog is not shown at all.
    if (start() != XP_OK)
        return 2;
    const XpSharedPtr<BfDocumentWriter> writer = m_document->writer();
    dialog.setWriter(writer);
    const int32_t answer = services().runProgress(dialog);
    // The dialog closes on the first end it hears of. The window takes the
    // file as saved (its edit kept nowhere else, its name the file's) only
    // when the writer says it wrote it: a refusal that the dialog had not
    // heard of yet leaves the window as it was.
    if (answer == 1 && (!writer || writer->wait() != XP_OK))
        return 2;
    return answer;
}

// --- Saving --------------------------------------------------------------------

XpSharedPtr<BfDocument> QuintaraDoc::openElsewhere(const XpString& path) const
{
    BfDocumentManager* manager = bfDocumentManager();
    XpSharedPtr<BfDocument> other = manager ? manager->findDocument(path) : XpSharedPtr<BfDocument>();
    // This document does not count as another one, which lets it be written over its own file.
    return other && other.get() != m_document.get() ? other : XpSharedPtr<BfDocument>();
}

// True means that the path is open in another window and the user has been told, so the caller
// just stops.
bool QuintaraDoc::refuseOpenTarget(const XpString& path)
{
    if (!openElsewhere(path))
        return false;
    postPrompt(m_document, bfOperationDocumentWrite, bfPromptKindWarning,
               bfFormatString(u"Warnings/DocumentWrite/DocumentAlreadyOpened", XpFileOperation::GetFileName(path)),
               bfPromptOk);
    return true;
}

// Asks for a name for a new .VZK file. The path serves as the proposal and is replaced only when
// the method returns true.
bool QuintaraDoc::chooseNewRawFile(XpString& path)
{
    // A free name beside the file to start from.
    const XpString folder = XpFileOperation::GetFolder(path);
    const XpString title = XpFileOperation::GetTitle(path);
    XpString proposal = path;
    // If photo.VZK exists or is open, photo_2.VZK is tried, then photo_3.VZK, up to 999. Should
    // none be free, the last one stays as the proposal, and the dialog's overwrite question still
    // stands in front of it.
    for (int32_t n = 2; n < 1000 && (XpFileOperation::FileExists(proposal) || openElsewhere(proposal)); ++n) {
        XpString numbered;
        numbered.Format(u"%s_%d.VZK", title, n);
        proposal = folder + numbered;
    }
    UiFileDialog dialog(UiFileDialog::Save, uiMainWindow());
    const XpString extension = bfGetString(u"Strings/FileFilter/Vzk/Extension");
    dialog.setFilter(DlgSaveFile::typeName(BfExportParameters::kTypeRaw) + u"|*." + extension + u"||");
    dialog.setDefaultExtension(extension);
    dialog.setFileName(proposal);
    dialog.setOverwritePrompt(true);
    if (services().runFileDialog(dialog) != 1 || dialog.pathName().IsEmpty())
        return false;
    // The extension is added, not exchanged: photo.tif becomes photo.tif.VZK, while photo.vzk
    // stays as typed. The test for an open document comes afterwards, because it must see the
    // final name.
    XpString chosen = dialog.pathName();
    // The new file is a .VZK file whatever was typed.
    if (XpFileOperation::GetExtension(chosen).CompareNoCase(u".VZK") != 0)
        chosen += u".VZK";
    if (refuseOpenTarget(chosen))
        return false;
    path = chosen;
    return true;
}

// Saves the edits into the document's file, or into a new .VZK file when the source has to be
// converted. The questions come before the write, and false means that nothing was marked as
// saved.
bool QuintaraDoc::saveDevelopmentParameters()
{
    if (!isLoaded())
        return false;
    BfDocumentController* controller = bfDocumentController();
    const XpString source = m_document->filePath();
    const bool convert = m_document->requiresRawConversionOnSave();
    XpString target = quintaraSaveTarget(source, convert);
    // With the source gone no new file can be made: the write says so, with
    // no question about that file first.
    if (convert && XpFileOperation::FileExists(source)) {
        if (postPrompt(m_document, bfOperationDocumentWrite, bfPromptKindWarning,
                       bfGetString(u"Warnings/DocumentWrite/ConvertQMTtoQM2"), 3) == bfPromptCancel)
            return false;
        // An open target is dealt with before an existing one. When another name is chosen, the
        // file dialog has asked about overwriting already, so the question below is left to the
        // remaining case.
        if (const XpSharedPtr<BfDocument> other = openElsewhere(target)) {
            // The new file would replace a picture open in another window:
            // this one is saved under another name, or not at all.
            if (postPrompt(m_document, bfOperationDocumentWrite, bfPromptKindWarning,
                           bfFormatString(u"Warnings/DocumentWrite/TargetOpened", other->fileName()),
                           bfPromptYes | bfPromptNo) != bfPromptYes ||
                !chooseNewRawFile(target))
                return false;
        } else if (XpFileOperation::FileExists(target) &&
                   postPrompt(m_document, bfOperationDocumentWrite, bfPromptKindWarning,
                              bfFormatString(u"Messages/Batch/OverWrite", XpFileOperation::GetFileName(target)),
                              3) == bfPromptCancel) {
            return false;
        }
    }
    // Saving passes on the file's own colour space, while an export uses the one picked in the
    // dialog.
    const int32_t colorSpace = m_document->imageInformation().fileColorSpace();
    // The kind of document decides the format. A JPEG is written at the highest quality, and a
    // TIFF keeps the bit count read from its own tag.
    const int32_t answer = runWrite([&]() -> int32_t {
        switch (m_document->kind()) {
        case BfDocument::kKindRaw:
            return controller->saveRaw(true, m_document, target, colorSpace, 1);
        case BfDocument::kKindJpeg:
            return controller->saveJpeg(true, m_document, target, colorSpace, 1, BfExportParameters::kQualityMax);
        default:
            return controller->saveTiff(true, m_document, target, colorSpace, 1, tiffBitsOf(*m_document));
        }
    });
    if (answer != 1)
        return false;
    // Reached only after a complete write, so a refusal or a cancel leaves the history modified
    // and the edits can be saved again.
    controller->markSaved(m_document);
    if (convert && XpFileOperation::FileExists(target))
        moveToWrittenFile(target);
    services().pipeNotice(target);
    return true;
}

// Makes the window follow its document to a newly written file: the document's path, the window's
// path and title, and then the views.
void QuintaraDoc::moveToWrittenFile(const XpString& target)
{
    BfDocumentController* controller = bfDocumentController();
    // A file converted for reading is of no use any more.
    if (m_document->requiresRawConversionOnSave())
        controller->deleteConvertedFile(m_document);
    {
        // The write lock ends with this block. It must be free before the notification below,
        // because receivers of a redraw, such as the image window, take a read lock on the
        // document.
        BfDocumentScopedLock<&BfDocument::lockWrite, &BfDocument::unlockWrite> lock(*m_document);
        m_document->setPath(target);
    }
    // The path goes first, since setTitle takes the name from it.
    setPathName(target, true);
    setTitle(XpFileOperation::GetFileName(target));
    // Every view of the document hears of its new file (the information
    // palette names it), not only the first that handles the redraw.
    bfPostNotification(XpSharedPtr<BfNotification>(
        new BfNotificationInternal(m_document, bfNotificationRedraw, {}, false, true)));
}

// Picks the colour space the export dialog starts with: the picture's own, else the user's earlier
// choice, else sRGB. A picture without a profile counts as being in its file's space, so it keeps
// that one.
int32_t QuintaraDoc::proposedExportColorSpace() const
{
    int32_t fileSpace = BfExportParameters::kColorSpaceSRGB;
    int32_t profileSpace = XP_COLOR_SPACE_NO_PROFILE;
    {
        // Both values are read under one lock, so that they belong to the same state of the
        // document.
        BfDocumentReadLock read(*m_document);
        fileSpace = m_document->imageInformation().fileColorSpace();
        profileSpace = m_document->imageInformation().embeddedProfileSpace();
    }
    // The space a picture is in loses nothing of it. One whose profile was
    // of none of the three was only converted into the space it is held
    // in: that is no space the picture was in, and exporting into it would
    // pass for the picture's own. It gets what the user chose before, else
    // sRGB, which every viewer shows right.
    if (profileSpace != XP_COLOR_SPACE_OTHER && fileSpace >= BfExportParameters::kColorSpaceSRGB &&
        fileSpace <= BfExportParameters::kColorSpaceWideGamutRGB)
        return fileSpace;
    // A value of 0 means that no space has been chosen yet.
    const int32_t chosen = DlgSaveFile::chosenColorSpace();
    return chosen != 0 ? chosen : BfExportParameters::kColorSpaceSRGB;
}

// Asks for a name and format and writes the picture there through exportTo. False covers a
// cancelled dialog as well as a failed write.
bool QuintaraDoc::exportImage()
{
    if (!isLoaded())
        return false;
    // The dialog belongs to the main window: it opens over it and above its
    // palettes, and the keyboard goes back there when it closes.
    DlgSaveFile dialog(m_document, uiMainWindow());
    dialog.composeFileName(m_document->filePath());
    dialog.setColorSpace(proposedExportColorSpace());
    if (services().runSaveDialog(dialog) != 1)
        return false;
    const BfExportParameters& parameters = dialog.exportParameters();
    // One number serves two purposes: the bit count for TIFF and the quality for the others.
    // exportTo does not use it for RAW.
    const int32_t quality =
        parameters.type() == BfExportParameters::kTypeTiff ? parameters.bitCount() : parameters.quality();
    // The file is named by what it holds, whatever name reached us.
    return exportTo(BfDocumentManager::pathForType(dialog.pathName(), parameters.type()), parameters.type(),
                    parameters.colorSpace(), parameters.storeImageArea(), quality);
}

bool QuintaraDoc::exportTo(const XpString& path, int32_t type, int32_t colorSpace, int32_t areaMode,
                           int32_t qualityOrBits)
{
    if (!isLoaded())
        return false;
    BfDocumentController* controller = bfDocumentController();
    if (refuseOpenTarget(path))
        return false;
    // Settled before the write. A RAW file exported onto the document's own file needs no move,
    // since the window already stands on it.
    const bool ownFile = bfSameDocumentPath(path, m_document->filePath());
    // A RAW file with the development settings is the document itself,
    // written elsewhere: the window goes with it, as after a save.
    const bool moves = type == BfExportParameters::kTypeRaw;
    // JPEG and TIFF exports pass false first where a save passes true, while saveRaw gets true in
    // both cases.
    const int32_t answer = runWrite([&]() -> int32_t {
        switch (type) {
        case BfExportParameters::kTypeRaw:
            return controller->saveRaw(true, m_document, path, colorSpace, areaMode);
        case BfExportParameters::kTypeJpeg:
            return controller->saveJpeg(false, m_document, path, colorSpace, areaMode, qualityOrBits);
        default:
            return controller->saveTiff(false, m_document, path, colorSpace, areaMode, qualityOrBits);
        }
    });
    // Pellora only hears of a file that was written completely.
    if (answer != 1)
        return false;
    // A JPEG or TIFF export is a copy: the document keeps its path, and its unsaved edits stay
    // marked as unsaved.
    if (moves) {
        controller->markSaved(m_document);
        if (!ownFile)
            moveToWrittenFile(path);
    }
    services().pipeNotice(path);
    return true;
}

// --- Development settings ---------------------------------------------------------

void QuintaraDoc::copyParameters()
{
    // While a text field has the focus, Copy belongs to that field and not to the picture. A true
    // answer also means that the focus widget is not null.
    if (focusIsEdit()) {
        QWidget* focus = services().focusWidget();
        // Called by name because the three editor classes each have a copy slot but share no base
        // class that declares it.
        QMetaObject::invokeMethod(focus, "copy");
        return;
    }
    if (!m_document)
        return;
    // Image 0 is the edited picture, while index 1 is the one the comparison pane shows. The
    // settings are copied, so the document's own stay untouched.
    BfDevelopmentParameters parameters(m_document->image(0).developmentParameters());
    if (parameters.SaveToClipboard(XpDevelopmentParameters::ClipboardFormat()) != XP_OK)
        postPrompt(m_document, bfCommandParameterSet, bfPromptKindWarning,
                   bfGetString(u"Warnings/Development/CantCopy"), bfPromptOk);
}

// Lays foreign settings over a copy of the present ones and applies the result. Starting from the
// present set keeps whatever CopyDevelopmentValues does not bring over.
bool QuintaraDoc::takeParameters(const XpDevelopmentParameters& pasted)
{
    if (!m_document)
        return false;
    BfDevelopmentParameters copy(m_document->image(0).developmentParameters());
    const int32_t previousMode = copy.colorMode();
    copy.CopyDevelopmentValues(pasted);
    if (m_document->kind() == BfDocument::kKindRaw) {
        // Pasted settings may name a colour mode this picture does not offer. If modes 1 and 2 are
        // allowed and the pasted set says 5, the mode in use before is put back and the other
        // values are kept.
        const std::vector<int32_t> allowed = copy.allowedColorModes();
        if (std::find(allowed.begin(), allowed.end(), copy.colorMode()) == allowed.end())
            copy.setColorMode(previousMode);
    }
    // A whole set replaces the values: the palettes read them all again.
    m_document->setPalettesNeedRefresh(true);
    // Sent as a command, not written directly, so that it enters the history and can be undone.
    bfExecuteCommand(XpSharedPtr<BfCommand>(new BfCommandDevelopment(m_document, bfCommandParameterSet, copy)));
    return true;
}

void QuintaraDoc::pasteParameters()
{
    // Unlike Copy, Paste is not passed on to a text field; it simply does nothing while one has
    // the focus.
    if (focusIsEdit() || !m_document)
        return;
    BfDevelopmentParameters pasted;
    // The order matters: the settings are applied only after they have loaded. A failure of either
    // step ends in the same warning.
    if (pasted.LoadFromClipboard(XpDevelopmentParameters::ClipboardFormat()) != XP_OK || !takeParameters(pasted))
        postPrompt(m_document, bfCommandParameterSet, bfPromptKindWarning,
                   bfGetString(u"Warnings/Development/CantPaste"), bfPromptOk);
}

// Writes the settings of image 0 to a file the user picks. Cancelling the file dialog ends it
// without a message.
void QuintaraDoc::saveParametersToFile()
{
    if (!m_document)
        return;
    XpString path;
    if (!uiChooseParametersFile(path, true, m_document->fileName(), services().runFileDialog))
        return;
    BfDevelopmentParameters parameters(m_document->image(0).developmentParameters());
    const XpResult result = parameters.writeFile(path);
    // A failed write leaves a file that existed as it was; the user hears why.
    if (result != XP_OK)
        postPrompt(m_document, bfOperationParameterFile, bfPromptKindError, bfGetErrorString(result), bfPromptOk);
}

void QuintaraDoc::loadParametersFromFile()
{
    if (!m_document)
        return;
    XpString path;
    if (!uiChooseParametersFile(path, false, u"*", services().runFileDialog))
        return;
    XpIniDict* dict = XpIniDict::Create();
    BfDevelopmentParameters loaded;
    // Each step runs only if the one before it succeeded. The values are in loaded before the
    // dictionary is released, and the release also happens when reading failed.
    const bool ok = dict && dict->Load(path.GetString()) == XP_OK && loaded.Load(*dict) == XP_OK;
    if (dict)
        XpIniDict::Release(dict);
    if (!ok) {
        postPrompt(m_document, bfOperationParameterFile, bfPromptKindWarning, bfGetString(u"Errors/File/Other"),
                   bfPromptOk);
        return;
    }
    takeParameters(loaded);
}

// --- Sending, printing -------------------------------------------------------------

void QuintaraDoc::sendToApplication(int32_t index)
{
    BfApplication* application = bfApplication();
    if (!application || !m_document)
        return;
    BfConfiguration* configuration = application->getConfiguration();
    // The menu's id range can be larger than the list of registered applications, so an index past
    // its end is ignored.
    if (index < 0 || index >= configuration->registeredApplicationCount())
        return;
    // Taken as a copy, which stays the same while the progress dialog runs, even if the settings
    // change.
    const BfExportParameters parameters = configuration->registeredApplicationAt(index);
    // Tested before the export, so that no file is written for a program that is not there.
    if (!XpFileOperation::FileExists(parameters.path())) {
        postPrompt(m_document, bfOperationDocumentWrite, bfPromptKindWarning,
                   bfFormatString(u"Warnings/RegisteredApplication/CantFindApplication", parameters.name()),
                   bfPromptOk);
        return;
    }
    // Filled in by the export with the name of the file it writes. It stays empty if the export
    // does not get that far, which the clean-up below allows for.
    XpString output;
    const int32_t answer = runWrite(
        [&] { return bfDocumentController()->exportForApplication(m_document, parameters, output); });
    bool started = false;
    if (answer == 1) {
        started = services().startProgram(parameters.path(), {output});
        if (!started)
            postPrompt(m_document, bfOperationDocumentWrite, bfPromptKindWarning,
                       bfFormatString(u"Warnings/RegisteredApplication/CantLaunchApplication", parameters.name()),
                       bfPromptOk);
    }
    // The file was made for the other program alone. If the write or the start failed, nobody will
    // read it and it is removed; once the program runs, the file is left to it.
    if (!started && !output.IsEmpty() && XpFileOperation::FileExists(output))
        XpFileOperation::DeletePermanently(output);
}

// Without a preview dialog, or without any printer, the user gets a warning instead of an empty
// preview.
void QuintaraDoc::print()
{
    DlgPrintPreview* preview = services().printPreview ? services().printPreview() : nullptr;
    if (preview && preview->printerCount() > 0) {
        preview->setDocument(m_document);
        preview->DoModal();
        return;
    }
    postPrompt(m_document, bfOperationDocumentPrint, bfPromptKindWarning, bfGetString(u"Warnings/Print/Unprepared"),
               bfPromptOk);
}

// --- Command table --------------------------------------------------------------------

void QuintaraDoc::stepHistory(bool undo, int32_t steps)
{
    // Also stands in for a null test, as the next lines use m_document directly.
    if (!isLoaded())
        return;
    // The palettes read the whole parameter set again afterwards.
    m_document->setPalettesNeedRefresh(true);
    BfDocumentController* controller = bfDocumentController();
    if (steps == 1)
        undo ? controller->undo(m_document) : controller->redo(m_document);
    else
        undo ? controller->undoSteps(m_document, steps) : controller->redoSteps(m_document, steps);
}

// Sets the state of an undo or redo entry and, in a menu, adds the name of the command it would
// act on.
void QuintaraDoc::updateUndoRedo(UiCmdUI& item, bool undo)
{
    BfCommandHistory* history = m_document ? &m_document->commandHistory() : nullptr;
    const bool possible = history && (undo ? history->canUndo() : history->canRedo());
    item.enable(possible);
    if (!item.isMenuItem())
        return;
    // The plain text is remembered the first time, because this method overwrites the item's text.
    // Without it each update would add another name behind the last one.
    XpString& base = undo ? services().undoBaseText : services().redoBaseText;
    if (base.IsEmpty())
        base = item.text();
    if (!possible) {
        item.setText(base);
        return;
    }
    XpSharedPtr<BfCommand> top = undo ? history->topUndo() : history->topRedo();
    int32_t id = top ? top->getId() : 0;
    // An unfinished command is a shell around the real one, so the name is taken from the command
    // inside it when there is one.
    if (id == bfCommandUnfinished) {
        auto* unfinished = dynamic_cast<BfCommandUnfinished*>(top.get());
        if (unfinished && unfinished->command())
            id = unfinished->command()->getId();
    }
    // The names are numbered from the command id less 10,000: id 10003 looks up entry 3 in the
    // group Commands.
    const XpString name = bfGetGroupString(u"Commands", numberText(id - 10000));
    item.setText(quintaraUndoMenuText(base, name));
}

// Ties each command id to what it does and to how its menu entry or button looks. The lambdas hold
// a plain pointer to this object, so they must not be called after it is gone.
void QuintaraDoc::buildCommandTable()
{
    // Entries with this rule stay enabled without a document, which is why the rotate handlers
    // test m_document themselves.
    auto always = [](UiCmdUI& item) { item.enable(true); };
    auto raw = [this](UiCmdUI& item) { item.enable(isRaw()); };

    mapCommand(kIdRotateRight, [this] {
        if (m_document)
            bfExecuteCommand(XpSharedPtr<BfCommand>(new BfCommandRotateRight90(m_document)));
    });
    mapUpdate(kIdRotateRight, always);
    mapCommand(kIdRotateLeft, [this] {
        if (m_document)
            bfExecuteCommand(XpSharedPtr<BfCommand>(new BfCommandRotateLeft90(m_document)));
    });
    mapUpdate(kIdRotateLeft, always);
    // The handler repeats the condition of the menu entry, since the selection may have gone
    // between the last update and the click.
    mapCommand(kIdTrim, [this] {
        if (m_document && m_document->selection().isActiveOn(0))
            bfExecuteCommand(
                XpSharedPtr<BfCommand>(new BfCommandTrimming(m_document, m_document->selection().rect())));
    });
    mapUpdate(kIdTrim, [this](UiCmdUI& item) { item.enable(m_document && m_document->selection().isActiveOn(0)); });
    mapCommand(kIdZoomOut, [this] { bfDocumentController()->zoomOut(m_document); });
    mapUpdate(kIdZoomOut, [this](UiCmdUI& item) { item.enable(m_document && m_document->viewSettings().canZoomOut()); });
    mapCommand(kIdZoomIn, [this] { bfDocumentController()->zoomIn(m_document); });
    mapUpdate(kIdZoomIn, [this](UiCmdUI& item) { item.enable(m_document && m_document->viewSettings().canZoomIn()); });
    mapCommand(kIdActualSize, [this] { bfDocumentController()->toggleActualSize(m_document); });
    mapUpdate(kIdActualSize, [this](UiCmdUI& item) {
        item.enable(true);
        item.setCheck(m_document && m_document->viewSettings().zoomMode() == BfViewSettings::kZoomActualPixels);
    });
    mapCommand(kIdFitToWindow, [this] { bfDocumentController()->toggleFitToWindow(m_document); });
    mapUpdate(kIdFitToWindow, [this](UiCmdUI& item) {
        item.enable(true);
        item.setCheck(m_document && m_document->viewSettings().zoomMode() == BfViewSettings::kZoomFit);
    });
    mapCommand(kIdCompare, [this] {
        if (!m_document)
            return;
        // One command switches both ways. Of the results of entering the mode, 0x8401 is the one
        // the user hears about, as too little memory.
        if (m_document->viewSettings().isCompareMode())
            bfDocumentController()->closeCompareMode(m_document);
        else if (bfDocumentController()->enterCompareMode(m_document) == 0x8401)
            postPrompt(m_document, bfOperationDocumentRead, bfPromptKindWarning,
                       bfGetString(u"Warnings/Platform/PoorMemory"), bfPromptOk);
    });
    mapUpdate(kIdCompare, [this](UiCmdUI& item) {
        item.enable(true);
        item.setCheck(m_document && m_document->viewSettings().isCompareMode());
    });
    // Tests m_document first, so an update rule that calls it ahead of its own tests may use the
    // document after a true answer.
    auto comparing = [this] {
        return m_document && m_document->viewSettings().isCompareMode() && !m_document->image(0).hasPartner();
    };
    mapCommand(kIdTakeComparison, [this] { bfDocumentController()->synchronizeComparison(m_document, true); });
    mapUpdate(kIdTakeComparison, [this, comparing](UiCmdUI& item) {
        // A RAW picture needs an applied version as well, one whose id is not 0. Other kinds need
        // nothing beyond the comparison.
        item.enable(comparing() && (!isRaw() || m_document->versions().appliedVersionId() != 0));
    });
    mapCommand(kIdResetComparison, [this] {
        if (bfDocumentController()->synchronizeComparison(m_document, false) == 0x8401)
            postPrompt(m_document, bfOperationDocumentRead, bfPromptKindWarning,
                       bfGetString(u"Warnings/Platform/PoorMemory"), bfPromptOk);
    });
    mapUpdate(kIdResetComparison, [comparing](UiCmdUI& item) { item.enable(comparing()); });
    const std::pair<uint32_t, int32_t> displayBits[] = {{kIdDisplayBit2, 2}, {kIdDisplayBit1, 1}, {kIdDisplayBit4, 4}};
    for (const auto& entry : displayBits) {
        // Copied into locals of the loop body so that each pair of handlers captures its own id
        // and bit by value.
        const uint32_t id = entry.first;
        const int32_t bit = entry.second;
        mapCommand(id, [this, bit] {
            if (!m_document)
                return;
            const bool set = (m_document->viewSettings().displayFlags() & bit) != 0;
            // The second argument holds the bits to set and the third those to clear. With flags 5
            // and bit 4 the call gets 0 and 4, and with flags 1 it gets 4 and 0.
            bfDocumentController()->setDisplayFlags(m_document, set ? 0 : bit, set ? bit : 0);
        });
        mapUpdate(id, [this, bit](UiCmdUI& item) {
            item.enable(true);
            item.setCheck(m_document && (m_document->viewSettings().displayFlags() & bit) != 0);
        });
    }
    // The place in the id range gives the colour space, counted from 1: kIdColorSpace1 stands for
    // space 1 and the id after it for space 2. The radio mark below uses the same sum.
    mapCommandRange(kIdColorSpace1, kIdColorSpace3, [this](uint32_t id) {
        bfDocumentController()->setWorkingColorSpace(m_document, int32_t(id - kIdColorSpace1 + 1));
    });
    mapUpdateRange(kIdColorSpace1, kIdColorSpace3, [this](UiCmdUI& item) {
        item.enable(true);
        item.setRadio(m_document &&
                      m_document->imageInformation().colorSpace() == int32_t(item.id() - kIdColorSpace1 + 1));
    });
    mapCommand(kIdAspectMask, [this] {
        if (!isRaw())
            return;
        const int32_t mode = m_document->imageInformation().aspectMaskMode();
        // Only the wide bit is looked at, so a mode with neither bit set goes to wide first.
        bfDocumentController()->setAspectMaskMode(m_document, (mode & kAspectWide) ? kAspectNarrow : kAspectWide);
    });
    mapUpdate(kIdAspectMask, [this](UiCmdUI& item) {
        item.enable(isRaw());
        item.setCheck(isRaw() && (m_document->imageInformation().aspectMaskMode() & kAspectWide) != 0);
    });
    mapCommand(kIdSaveParameters, [this] { saveParametersToFile(); });
    mapUpdate(kIdSaveParameters, raw);
    mapCommand(kIdLoadParameters, [this] { loadParametersFromFile(); });
    mapUpdate(kIdLoadParameters, raw);
    // The index counts from 0, as sendToApplication expects: kIdSendToFirst is the first
    // registered application.
    mapCommandRange(kIdSendToFirst, kIdSendToLast, [this](uint32_t id) { sendToApplication(int32_t(id - kIdSendToFirst)); });
    mapUpdateRange(kIdSendToFirst, kIdSendToLast, [](UiCmdUI& item) {
        // The main window first puts the entries of the registered
        // applications in the menu in place of the first one.
        if (item.id() == kIdSendToFirst && item.isMenuItem())
            if (CMainFrame* frame = CMainFrame::instance())
                frame->updateSendTo(item);
        BfApplication* application = bfApplication();
        item.enable(application && application->getConfiguration()->registeredApplicationCount() > 0);
    });
    mapCommand(kIdFileSave, [this] { saveDevelopmentParameters(); });
    // Goes by the history itself, the same source that notify takes the modified flag from.
    mapUpdate(kIdFileSave, [this](UiCmdUI& item) { item.enable(m_document && m_document->commandHistory().isModified()); });
    mapCommand(kIdFileSaveAs, [this] { exportImage(); });
    mapUpdate(kIdFileSaveAs, always);
    mapCommand(kIdFilePrint, [this] { print(); });
    mapUpdate(kIdFilePrint, [this](UiCmdUI& item) { item.enable(isLoaded()); });
    mapCommand(kIdEditCopy, [this] { copyParameters(); });
    mapUpdate(kIdEditCopy, raw);
    mapCommand(kIdEditPaste, [this] { pasteParameters(); });
    // Needs a RAW picture and settings in the clipboard. Whether they can be read shows only when
    // pasting.
    mapUpdate(kIdEditPaste, [this](UiCmdUI& item) {
        item.enable(isRaw() && xpClipboard().HasFormat(XpDevelopmentParameters::kClipboardFormatName));
    });
    mapCommand(kIdEditUndo, [this] { stepHistory(true, 1); });
    mapUpdate(kIdEditUndo, [this](UiCmdUI& item) { updateUndoRedo(item, true); });
    mapCommand(kIdEditRedo, [this] { stepHistory(false, 1); });
    mapUpdate(kIdEditRedo, [this](UiCmdUI& item) { updateUndoRedo(item, false); });
    // The ids stand for a number of steps counted from 1: kIdUndoStepsFirst undoes one step and
    // the id two further on undoes three. The redo range below works alike.
    mapCommandRange(kIdUndoStepsFirst, kIdUndoStepsLast,
                    [this](uint32_t id) { stepHistory(true, int32_t(id - kIdUndoStepsFirst + 1)); });
    mapUpdateRange(kIdUndoStepsFirst, kIdUndoStepsLast, always);
    mapCommandRange(kIdRedoStepsFirst, kIdRedoStepsLast,
                    [this](uint32_t id) { stepHistory(false, int32_t(id - kIdRedoStepsFirst + 1)); });
    mapUpdateRange(kIdRedoStepsFirst, kIdRedoStepsLast, always);
}
