/*
 * Lays a set of picture tiles out as captioned cells, shows them in a print dialog and prints them
 * as index sheets. The screen draws stored thumbnails, while a print job renders each tile from
 * its document, either one already open or one opened for the purpose. Rendering runs the event
 * loop while it waits, so user input can arrive in the middle of a job; the printing and cancel
 * flags keep such input from starting a second job or closing the dialog under the first.
 */
#include "pellora/print/DlgIndexPrintPreview.h"

#include <algorithm>
#include <chrono>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPainter>

#include "base/XpFileOperation.h"
#include "browser/BbContents.h"
#include "browser/BbDatabaseAccessor.h"
#include "browser/BbUIObject.h"
#include "framework/BfApplication.h"
#include "framework/BfApplicationServices.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentManager.h"
#include "framework/BfImage.h"
#include "framework/BfNotification.h"
#include "framework/BfPixmap.h"
#include "framework/BfViewPrintPreview.h"
#include "framework/IBfDocumentViewServices.h"
#include "imaging/XpPixmap.h"
#include "imaging/XpPrinter.h"
#include "pellora/common/BackgroundPrompts.h"
#include "pellora/common/BfDocumentLoader.h"
#include "pellora/common/DlgProgressSimple.h"
#include "pellora/preview/PreviewReader.h"
#include "platform/XpPaintTarget.h"
#include "platform/XpPrintProvider.h"
#include "ui/UiApp.h"
#include "ui/UiDc.h"
#include "ui/UiString.h"

namespace pellora {

namespace {

constexpr int32_t kOperationPrint = 10004;

// A deep copy of the pixmap's part that shows the image.
QImage imageOf(const XpPixmapBase& pixels, int32_t width, int32_t height)
{
    // Pixels in another depth than 32 bits give a null image, which callers treat as no picture.
    const XpPlaneBase* plane = pixels.GetPlane(0);
    if (!plane || plane->GetBitsPerPixel() != 32)
        return QImage();
    // The wanted size is cut to the plane, so the copy below does not reach past the pixels that
    // exist.
    const int32_t w = std::min(width, plane->GetWidth());
    const int32_t h = std::min(height, plane->GetHeight());
    if (w <= 0 || h <= 0)
        return QImage();
    const QImage shared =
        uiImageOfRows(XpPixelRows{plane->GetData(), plane->GetWidth(), plane->GetHeight(), int32_t(plane->GetStride())});
    return shared.copy(0, 0, w, h).convertToFormat(QImage::Format_RGB32);
}

// The progress window of an index job: Esc or its close box cancel the job.
class IndexPrintProgress final : public DlgProgressSimple {
public:
    explicit IndexPrintProgress(std::function<void()> cancel) : m_cancel(std::move(cancel)) {}

protected:
    void onCancel() override { m_cancel(); }
    void onClose() override { m_cancel(); }

private:
    // Runs for both ways of dismissing the window. It does not close the window; the job does that
    // once it has stopped.
    std::function<void()> m_cancel;
};

} // namespace

// Control ids shared by the single print dialog and the index dialog. The settings key is the part
// the caller chooses, and the index dialog then changes the copy it gets back.
DlgPrintPreview::Template printPelloraTemplate(const char16_t* settingsKey)
{
    DlgPrintPreview::Template ids;
    ids.printers = 1042;
    ids.properties = 1043;
    ids.portrait = 1044;
    ids.landscape = 1045;
    ids.copies = 1046;
    ids.fit = 1048;
    ids.fill = 1049;
    ids.colorManagement = 1050;
    ids.profiles = 1005;
    ids.print = 1041;
    ids.paper = 1053;
    ids.media = 1054;
    ids.controlColumn = 1055;
    ids.sizeGrip = 1130;
    ids.settingsKey = settingsKey;
    ids.zeroCopiesBecomeOne = true;
    return ids;
}

namespace {

DlgPrintPreview::Template indexTemplate()
{
    DlgPrintPreview::Template ids = printPelloraTemplate(u"IndexPrint");
    ids.printType = false;
    return ids;
}

} // namespace

DlgIndexPrintPreview::DlgIndexPrintPreview(QWidget* parent, std::shared_ptr<XpPrintProvider> provider)
    : DlgPrintPreview(parent, std::move(provider), indexTemplate())
{
}

DlgIndexPrintPreview::~DlgIndexPrintPreview() = default;

// Counts as zero until tiles are set, which is what keeps painting and printing from dereferencing
// a null list.
int32_t DlgIndexPrintPreview::itemCount() const { return m_tiles ? int32_t(m_tiles->size()) : 0; }

// Gives 0 without a printer or a device mode, and the layout functions are then called with that
// 0.
int32_t DlgIndexPrintPreview::resolution()
{
    const XpSharedPtr<XpPrinter> p = printer();
    const XpPrintDeviceMode* mode = p ? p->GetDevMode() : nullptr;
    return mode ? mode->resolution : 0;
}

void DlgIndexPrintPreview::chooseOrientation()
{
    if (const XpSharedPtr<XpPrinter> p = printer())
        p->SetOrientation(XP_ORIENTATION_PORTRAIT);
}

// Computes the cells twice: once in printer units for the job, and once scaled from that result to
// the sheet on screen. The print layout also decides whether printing is possible, so it has to be
// computed first.
void DlgIndexPrintPreview::onPaperChanged()
{
    const XpRect area = printableArea();
    const int32_t dpi = resolution();
    m_printLayout = indexSheetLayout(area.Width(), area.Height(), dpi);
    const XpRect onScreen = printableRect();
    m_screenLayout = indexSheetScreenLayout(m_printLayout, onScreen, area.Width(), area.Height());
    m_screenCaptionHeight = indexScreenCaptionHeight(onScreen.Height(), area.Height(), dpi);
    setPrintEnabled(!m_printLayout.empty());
    // Before the printer's paper is read there is nothing to tell.
    const XpPoint paper = paperSize();
    if (paper.x <= 0 || paper.y <= 0)
        return;
    if (!m_printLayout.empty()) {
        // Forgetting the last warning here means that going back to a paper without room for cells
        // warns again.
        m_warnedFor.clear();
        return;
    }
    // Told once for this printer and paper; resizing the dialog lays the
    // cells out again without telling it again.
    const QString what = uiToQString(printerName()) + QStringLiteral("|%1x%2|%3x%4|%5")
                                                          .arg(paper.x)
                                                          .arg(paper.y)
                                                          .arg(area.Width())
                                                          .arg(area.Height())
                                                          .arg(dpi);
    // The key holds printer, paper, printable area and resolution, so going from 300 to 600 dpi on
    // the same unusable paper counts as new and warns once more.
    if (what == m_warnedFor)
        return;
    m_warnedFor = what;
    ask(kOperationPrint, bfGetString(u"Menu/New/05"), bfPromptKindWarning | bfPromptOk);
}

// Looks for the thumbnail of the tile's own version first and falls back to the one stored under
// -1. A negative version index goes straight to the fallback. Without an accessor, only thumbnails
// the contents already hold are found.
QImage DlgIndexPrintPreview::thumbnailOf(const browser::BbUIObjectContents& tile) const
{
    const XpSharedPtr<browser::BbContents> contents = tile.getContents();
    if (!contents)
        return QImage();
    const int32_t version = tile.getVersionIndex();
    XpSharedPtr<XpPixmapBase> thumbnail;
    if (version >= 0) {
        if (m_accessor)
            m_accessor->readVersionThumbnail(contents, false, version);
        thumbnail = contents->getThumbnail(version);
    }
    if (!thumbnail) {
        if (m_accessor)
            m_accessor->readThumbnail(contents, false);
        thumbnail = contents->getThumbnail(-1);
    }
    if (!thumbnail || !thumbnail->GetPlane(0))
        return QImage();
    return imageOf(*thumbnail, thumbnail->GetPlane(0)->GetWidth(), thumbnail->GetPlane(0)->GetHeight());
}

void DlgIndexPrintPreview::paintSheet(QPainter& painter, const XpRect&)
{
    if (m_screenLayout.empty() || itemCount() == 0)
        return;
    const QFont font = indexCaptionFont(m_screenCaptionHeight);
    // Entries are built one at a time as the cells are drawn. A tile without contents gives an
    // empty entry instead of failing.
    paintIndexPage(painter, m_screenLayout, 0, itemCount(), font, [this](int32_t i) {
        const browser::BbUIObjectContents& tile = *(*m_tiles)[size_t(i)];
        IndexSheetEntry entry = tile.getContents() ? indexSheetCaptions(*tile.getContents()) : IndexSheetEntry();
        entry.image = thumbnailOf(tile);
        return entry;
    });
}

// Builds one cell of the printed sheet. A picture that cannot be rendered still yields its
// captions, so one bad file does not end the job.
IndexSheetEntry DlgIndexPrintPreview::printEntry(int32_t item, bool managed)
{
    const browser::BbUIObjectContents& tile = *(*m_tiles)[size_t(item)];
    IndexSheetEntry entry = tile.getContents() ? indexSheetCaptions(*tile.getContents()) : IndexSheetEntry();
    const int32_t colorSpace = managed ? 2 : 1;
    // A renderer set from outside replaces the built-in path entirely; the timeout, the cancel
    // check and the open options apply to the built-in path alone.
    entry.image = m_renderer ? m_renderer(tile, colorSpace)
                             : renderTile(tile, colorSpace, m_renderTimeoutMs, [this] { return m_cancelRequested; },
                                          m_openOptions);
    // A null image after a cancel says nothing about the file, so it is not recorded. Names are
    // compared without their folder, so two failing pictures with the same file name are reported
    // once.
    if (entry.image.isNull() && !m_cancelRequested && tile.getContents()) {
        const XpString name = XpFileOperation::GetFileName(tile.getContents()->getPath());
        if (std::find(m_notRendered.begin(), m_notRendered.end(), name) == m_notRendered.end())
            m_notRendered.push_back(name);
    }
    // With colour management the Adobe RGB pixels go to the printer
    // profile (sRGB without one); never unconverted.
    if (managed && !entry.image.isNull() && !convertImageForPrinter(entry.image))
        entry.image = QImage();
    return entry;
}

namespace {

// Tells a caller whether the outcome is final or whether the borrowed document went away and
// another attempt is worthwhile. Done also covers a timeout, a cancel and a failed conversion,
// each possibly with a null image.
enum class Rendered { Done, OwnerClosedIt };

// Renders the document through a temporary print-preview view, waiting for
// its print pixmap at most the timeout. A document of somebody else's
// (borrowed) that its owner closes meanwhile ends the wait at once: its
// conversions were withdrawn with it.
Rendered renderDocument(const XpSharedPtr<BfDocument>& document, const browser::BbUIObjectContents& tile,
                        int32_t colorSpace, int32_t timeoutMs, const std::function<bool()>& cancelled, bool borrowed,
                        QImage& image)
{
    // The view is temporary: every path below runs on to the release and detach at the end, so an
    // early return added here would leave it attached.
    BfViewPrintPreview* view = bfCreateView<BfViewPrintPreview>();
    view->setDocument(document);
    view->setVersion(tile.getVersionIndex());
    bool converting = view->prepare(colorSpace);
    bool closed = false;
    QElapsedTimer waited;
    waited.start();
    // Events are handled in short slices so that the timeout, the cancel flag and the owner's
    // closing are looked at in between. With a timeout of 0 the loop is skipped, and a pixmap is
    // used only if it is already there.
    while (converting && waited.elapsed() < timeoutMs && !(cancelled && cancelled())) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        // The wait ends when the view stops converting or as soon as a pixmap is available,
        // whichever comes first.
        converting = view->isConverting() && !view->printPixmap(true);
        if (converting && borrowed && !document->isLoaded()) {
            closed = true;
            break;
        }
    }
    if (!closed) {
        if (const XpSharedPtr<BfPixmap> pixmap = view->printPixmap(true)) {
            if (XpPixmapBase* pixels = pixmap->pixels()) {
                // The pixmap can be larger than the picture in it; this rectangle gives the part
                // to copy for its type and level.
                const XpRect source = document->image(0).pixmapRect(pixmap->type(), pixmap->level());
                image = imageOf(*pixels, source.Width(), source.Height());
            }
        }
        // Closed before its conversion could start, or before it ended.
        closed = image.isNull() && borrowed && !document->isLoaded();
    }
    // Withdraws a conversion that did not end in time, too.
    view->release();
    view->setDocument(XpSharedPtr<BfDocument>());
    view->detach();
    return closed ? Rendered::OwnerClosedIt : Rendered::Done;
}

} // namespace

// Tries a document that is already open first and opens its own only if there is none or its owner
// closed it during the wait. The result is a null image on failure, timeout or cancel.
QImage DlgIndexPrintPreview::renderTile(const browser::BbUIObjectContents& tile, int32_t colorSpace,
                                        int32_t timeoutMs, const std::function<bool()>& cancelled,
                                        const BfDocumentOpenOptions& options)
{
    const XpSharedPtr<browser::BbContents> contents = tile.getContents();
    if (!contents)
        return QImage();
    const XpString path = contents->getPath();

    // A document open elsewhere (a preview, the print dialog) is used as it
    // is and stays open, with its applied version back afterwards. Its
    // owner may close it meanwhile (the preview reader does once its
    // preview is developed): the tile is then rendered from a document of
    // its own.
    if (BfDocumentManager* manager = bfDocumentManager()) {
        if (const XpSharedPtr<BfDocument> open = manager->findDocument(path)) {
            int32_t appliedBefore = -1;
            {
                // The lock covers just this read. It is gone before rendering, which runs the
                // event loop and may switch the applied version.
                BfDocumentReadLock read(*open);
                appliedBefore = open->versions().appliedVersionId();
            }
            QImage image;
            const Rendered rendered = renderDocument(open, tile, colorSpace, timeoutMs, cancelled, true, image);
            // Rendering a particular version can change which one is applied, so the earlier id is
            // restored, but only if the document is still loaded. The read lock ends before the
            // switch is asked for.
            if (tile.getVersionIndex() >= 0 && open->isLoaded()) {
                bool switched;
                {
                    BfDocumentReadLock read(*open);
                    switched = open->versions().appliedVersionId() != appliedBefore;
                }
                if (switched)
                    if (IBfDocumentViewServices* services = bfDocumentViewServices())
                        services->switchAppliedVersion(open, appliedBefore);
            }
            // A null image from a finished attempt is returned as it is; a timeout on an open
            // document does not lead to a second wait on a private copy.
            if (rendered == Rendered::Done || (cancelled && cancelled()))
                return image;
        }
    }

    const std::shared_ptr<BfDocumentLoader::Controller> controller = BfDocumentLoader::frameworkController();
    XpResult result = XP_OK;
    // A cell of an index sheet is far smaller than a preview: a picture of
    // more pixels than a preview keeps is read reduced, as there.
    BfDocumentOpenOptions reduced = options;
    // Replaces whatever pixel limit the caller passed; the other options are kept.
    reduced.maxPixels = PreviewReader::maxJpegPixels();
    const XpSharedPtr<BfDocument> document = controller->openDocument(path, &result, reduced);
    if (!document)
        return QImage();
    QImage image;
    renderDocument(document, tile, colorSpace, timeoutMs, cancelled, false, image);
    // Conversions are withdrawn before the files they may read from are closed. The image is a
    // deep copy and outlives the document.
    controller->cancelAllConversions(document);
    controller->closeRawFile(document);
    controller->closeDocument(document);
    return image;
}

// During a job the dialog must stay, because onPrint is still on the stack and uses its members.
// The request is only noted, and the job notices it between events and items.
void DlgIndexPrintPreview::onCancel()
{
    if (m_printing)
        m_cancelRequested = true;
    else
        DlgPrintPreview::onCancel();
}

void DlgIndexPrintPreview::onClose()
{
    if (m_printing)
        m_cancelRequested = true;
    else
        DlgPrintPreview::onClose();
}

// Runs the whole job inside this call. A second click can arrive through the event loop during
// rendering, hence the check at the top.
void DlgIndexPrintPreview::onPrint()
{
    if (m_printing)
        return;
    applyCopies();
    const XpSharedPtr<XpPrinter> p = printer();
    if (!p) {
        ask(kOperationPrint, bfGetString(u"Errors/Print/NoPrinter"), bfPromptKindError | bfPromptOk);
        return;
    }
    const XpRect area = printableArea();
    const int32_t dpi = resolution();
    // Computed afresh from the printer's present state, so the job does not rely on the layout of
    // the last paper change.
    m_printLayout = indexSheetLayout(area.Width(), area.Height(), dpi);
    if (m_printLayout.empty()) {
        setPrintEnabled(false);
        return;
    }
    if (itemCount() == 0)
        return;
    // A printer that writes a file asks for its name first; cancelled,
    // nothing is printed and nothing said.
    if (!chooseOutputFile(*p, m_jobTitle))
        return;
    // Set whether or not colour management is on in the dialog, and before the job is created from
    // this printer.
    if (XpPrintDeviceMode* mode = p->GetDevMode())
        mode->icmMethod = XP_PRINT_ICM_SYSTEM;
    const std::unique_ptr<XpPrintJob> job = p->CreateJob();
    if (!job) {
        ask(kOperationPrint, bfGetString(u"Errors/Print/CantStart"), bfPromptKindError | bfPromptOk);
        return;
    }

    const bool managed = colorManaged();
    m_printing = true;
    m_cancelRequested = false;
    controlColumn()->setEnabled(false);
    // The layout of this job: the paper cannot change under it.
    const std::vector<IndexSheetCell> layout = m_printLayout;
    // The entry and progress callbacks run only inside printIndexSheets, so the raw pointer stays
    // valid until it is deleted after the job.
    auto* progress = new IndexPrintProgress([this] { m_cancelRequested = true; });
    progress->showModeless(this);
    IndexPrintRequest request;
    request.title = m_jobTitle.ToUtf8();
    request.itemCount = itemCount();
    request.dpi = dpi;
    request.entry = [this, managed](int32_t item) { return printEntry(item, managed); };
    request.progress = [this, progress](int32_t done, int32_t total) {
        // For 3 of 7 items this gives 300 / 7 = 42. The 64-bit product avoids overflow with very
        // many items, and the lower bound of 1 avoids dividing by zero.
        progress->setPosition(int32_t(int64_t(100) * done / std::max(1, total)));
        return !m_cancelRequested;
    };
    m_pagesPrinted = 0;
    m_notRendered.clear();
    IndexPrintResult result;
    {
        // The pictures' prompts (a JPEG's first-open note, a read error)
        // are answered here: the job stops at no dialog per picture.
        const BackgroundPromptAnswerer answerer;
        // printEntry passes these options on to each document it opens. They are reset before the
        // answerer leaves its scope, so no later open uses options that belong to it.
        m_openOptions = answerer.options();
        result = printIndexSheets(*job, layout, request, &m_pagesPrinted);
        m_openOptions = BfDocumentOpenOptions();
    }
    progress->close();
    delete progress;
    controlColumn()->setEnabled(true);
    // Cleared before any message below is shown, so that Esc and the close box act on the dialog
    // again.
    m_printing = false;

    // Only a printed job closes the dialog, with result 1. After a failure or a cancel it stays
    // open and the user can try again.
    switch (result) {
    case IndexPrintResult::Printed:
        markPrinted();
        // Pictures that could not be rendered do not make the job a failure; their file names are
        // listed in one message, one to a line.
        if (!m_notRendered.empty()) {
            XpString names;
            for (const XpString& name : m_notRendered) {
                if (!names.IsEmpty())
                    names += u'\n';
                names += name;
            }
            ask(kOperationPrint, bfFormatString(u"Errors/Print/NotRead", names), bfPromptKindError | bfPromptOk);
        }
        endDialog(1);
        return;
    case IndexPrintResult::BeginFailed:
        // The second argument separates a job that never began from one that broke off on a page
        // or at its end.
        ask(kOperationPrint, printFailureText(job.get(), false), bfPromptKindError | bfPromptOk);
        return;
    case IndexPrintResult::PageFailed:
    case IndexPrintResult::EndFailed:
        ask(kOperationPrint, printFailureText(job.get(), true), bfPromptKindError | bfPromptOk);
        return;
    // Nothing went wrong that the user needs telling about, so these return silently.
    case IndexPrintResult::NothingToPrint:
    case IndexPrintResult::NoCells:
    case IndexPrintResult::Cancelled:
        return;
    }
}

namespace {

// Checked before the dialog is shown. The message goes to the prompt handler if there is one,
// otherwise to the application; with neither, the answer is still false but nothing is shown.
bool printerInstalled(DlgPrintPreview& dialog, const DlgPrintPreview::PromptHandler& prompt)
{
    if (dialog.printerCount() > 0)
        return true;
    const XpString text = bfGetString(u"Warnings/Print/Unprepared");
    if (prompt)
        prompt(kOperationPrint, text, bfPromptKindWarning | bfPromptOk);
    else if (UiApp* app = UiApp::instance())
        app->showMessage(text, bfPromptKindWarning | bfPromptOk);
    return false;
}

} // namespace

// Returns 0 without showing the dialog when no printer is installed, otherwise the result of the
// modal dialog.
int32_t openSinglePrint(QWidget* parent, const XpSharedPtr<BfDocument>& document, int32_t version,
                         const DlgPrintPreview::PromptHandler& prompt, std::shared_ptr<XpPrintProvider> provider)
{
    DlgPrintPreview dialog(parent, std::move(provider), printPelloraTemplate());
    if (prompt)
        dialog.setPromptHandler(prompt);
    if (!printerInstalled(dialog, prompt))
        return 0;
    dialog.setDocument(document);
    dialog.setVersion(version);
    return dialog.DoModal();
}

int32_t openIndexPrint(QWidget* parent, const DlgIndexPrintPreview::Tiles& tiles, const XpString& jobTitle,
                         browser::BbDatabaseAccessor* accessor, const DlgPrintPreview::PromptHandler& prompt,
                         std::shared_ptr<XpPrintProvider> provider)
{
    DlgIndexPrintPreview dialog(parent, std::move(provider));
    if (prompt)
        dialog.setPromptHandler(prompt);
    if (!printerInstalled(dialog, prompt))
        return 0;
    // The tiles are handed over by address, so the caller's list has to stay alive and unchanged
    // until the modal dialog returns.
    dialog.setItems(&tiles);
    dialog.setAccessor(accessor);
    dialog.setJobTitle(jobTitle);
    return dialog.DoModal();
}

} // namespace pellora
