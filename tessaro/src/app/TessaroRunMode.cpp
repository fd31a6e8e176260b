/*
 * Runs the program without a user: it opens the files named on the command line, waits until the
 * active image is converted, saves a screenshot and a JPEG export if asked, and returns an exit
 * code. TessaroImageWindows registers the image template with the app and must exist before a file
 * is opened. Messages shown by the app end up in TessaroRunState, and errors posted about the
 * document in ErrorWatcher. A timer in tessaroRunMode() polls both along with the state of the
 * view, and the first failure it finds ends the run. The code is 0 for success, 1 for a failed run
 * and 2 for bad options.
 */
#include "tessaro/app/TessaroRunMode.h"

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <mutex>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QMdiArea>
#include <QSaveFile>
#include <QTimer>

#include "base/XpFileOperation.h"
#include "base/XpSystem.h"
#include "framework/BfApplication.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentController.h"
#include "framework/BfDocumentWriter.h"
#include "framework/BfExportParameters.h"
#include "framework/BfNotification.h"
#include "framework/BfPixmap.h"
#include "framework/BfTile.h"
#include "framework/BfView.h"
#include "framework/BfViewImage.h"
#include "tessaro/document/ChildFrame.h"
#include "tessaro/app/MainFrame.h"
#include "tessaro/document/QuintaraDoc.h"
#include "tessaro/document/QuintaraView.h"
#include "tessaro/app/TessaroApp.h"
#include "tessaro/app/TessaroStartup.h"
#include "ui/UiDocTemplate.h"
#include "ui/UiMdiFrame.h"
#include "ui/UiString.h"

namespace {

// The document template of images.
constexpr uint32_t kImageTemplateId = 129;
// How often the run mode looks at the window, and how many looks in a row
// must find the image converted before the picture is taken (the window
// paints what arrived in between).
constexpr int kPollMs = 50;
// At 50 ms between looks, the picture is taken on the third good look in a row, about 100 ms after
// the first.
constexpr int kSteadyLooks = 3;

void say(const std::string& text) { std::fprintf(stderr, "tessaro: %s\n", text.c_str()); }

// The main window and the palettes it owns as the screen shows them; what
// the window paints itself when the screen cannot be read.
QImage screenPicture(QWidget& frame)
{
    QRect area = frame.frameGeometry();
    // A palette counts when it is a visible top-level window whose parent widget sits inside the
    // frame. Its rectangle widens the area to grab.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window != &frame && window->isVisible() && window->parentWidget() &&
            window->parentWidget()->window() == &frame)
            area |= window->frameGeometry();
    QScreen* screen = frame.screen();
    if (screen) {
        // The area is cut to the frame's own screen, so a palette on another monitor is left out.
        // The origin is then made relative to that screen: with a screen starting at x 1920, an
        // area at x 2000 is grabbed from x 80.
        const QRect shown = area & screen->geometry();
        const QPoint origin = shown.topLeft() - screen->geometry().topLeft();
        const QPixmap shot = screen->grabWindow(0, origin.x(), origin.y(), shown.width(), shown.height());
        if (!shot.isNull() && shot.width() > 0)
            return shot.toImage();
    }
    return frame.grab().toImage();
}

// Records the error prompts posted about one document (on the bus's
// dispatcher threads).
class ErrorWatcher final : public BfView {
public:
    bool notify(XpSharedPtr<BfNotification> notification) override
    {
        if (!notification || notification->getType() != bfNotificationTypeError || !concernsThisView(*notification))
            return false;
        // The dispatcher threads write the text while the poll timer reads it through error(), so
        // both sides take the lock. Only the first error is kept, since later ones find m_error
        // filled.
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_error.empty()) {
            const auto* prompt = dynamic_cast<const BfNotificationWithPrompt*>(notification.get());
            m_error = prompt ? prompt->getMessage().ToUtf8() : std::string("an error was reported");
            // An empty m_error means that nothing went wrong, so a prompt without text must still
            // leave something here. The error code serves as its text.
            if (m_error.empty())
                m_error = "error " + std::to_string(notification->getCode());
        }
        return false;
    }
    std::string error() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_error;
    }

private:
    mutable std::mutex m_lock;
    std::string m_error;
};

// The pane of slot 0 shows its fitted image, converted where it is seen.
bool imageShown(QuintaraView& view)
{
    if (!view.hasFitted())
        return false;
    const BfViewImage& image = view.imageView();
    const XpSize zoomed = image.zoomedImageSize();
    // The zoomed image may differ from the window by one pixel each way to allow for rounding. A
    // window 800 wide accepts 799 to 801.
    if (zoomed.x <= 0 || std::abs(zoomed.x - view.totalSize().width()) > 1 ||
        std::abs(zoomed.y - view.totalSize().height()) > 1)
        return false;
    const XpRect visible = image.visibleRect();
    if (visible.IsEmpty())
        return false;
    const XpSharedPtr<BfPixmap> pixmap = image.displayPixmap();
    // Only the tiles in the visible part have to be done. Those scrolled out of sight may still be
    // waiting without holding up the run.
    return pixmap && pixmap->level() == 3 && pixmap->tiles().allDoneIn(visible);
}

// What the run still waits for, told when its time is up.
std::string shownState(QuintaraView& view)
{
    // Reads the same values that imageShown() tests, so the message shows which condition was
    // still unmet.
    if (!view.hasFitted())
        return "the image was not fitted to its window";
    const BfViewImage& image = view.imageView();
    const XpSize zoomed = image.zoomedImageSize();
    const XpRect visible = image.visibleRect();
    const XpSharedPtr<BfPixmap> pixmap = image.displayPixmap();
    return "image " + std::to_string(zoomed.x) + "x" + std::to_string(zoomed.y) + " in a window of " +
           std::to_string(view.totalSize().width()) + "x" + std::to_string(view.totalSize().height()) +
           ", visible " + std::to_string(visible.Width()) + "x" + std::to_string(visible.Height()) +
           (pixmap ? ", picture level " + std::to_string(pixmap->level()) +
                         (pixmap->tiles().allDoneIn(visible) ? ", converted" : ", still converting")
                   : ", no picture");
}

bool savePicture(const QImage& picture, const XpString& path)
{
    // QSaveFile writes to a temporary file and puts it in place only on commit(). If anything
    // fails before that, a file already at the path stays as it was.
    QSaveFile file(uiToQString(path));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!picture.save(&file, "PNG")) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace

// --- Image windows -------------------------------------------------------------

// The host for a main window that is not one itself: such a window has no
// palettes to show or hide.
class TessaroImageWindows::Host final : public ImageWindowHost {
public:
    void setImageWindowActive(bool) override {}
};

TessaroImageWindows::TessaroImageWindows(TessaroApp& app, UiMdiFrame& frame)
    : m_app(app), m_frame(frame), m_host(std::make_unique<Host>())
{
    // The factory captures this pointer and not the object itself, because the template is handed
    // to the app and can outlive this object.
    UiMdiFrame* mdi = &m_frame;
    m_app.addDocTemplate(std::make_unique<UiDocTemplate>(
        kImageTemplateId, [] { return std::unique_ptr<UiDocument>(new QuintaraDoc); },
        [mdi](UiDocument& document) -> UiFrame* { return CChildFrame::create(mdi, document); }));
    if (!dynamic_cast<ImageWindowHost*>(&m_frame))
        setImageWindowHost(m_host.get());
    TessaroApp* application = &m_app;
    m_clickFilter =
        new MdiClientClickFilter(m_frame.mdiArea()->viewport(), [application] { application->onFileOpen(); }, &m_frame);
}

TessaroImageWindows::~TessaroImageWindows()
{
    delete m_clickFilter;
    // m_host is destroyed with this object, so a registered pointer to it must be cleared. A host
    // that someone else has registered is left alone.
    if (imageWindowHostOf(nullptr) == m_host.get())
        setImageWindowHost(nullptr);
}

// Goes through the app's queue, so null can mean that the file is still waiting for its turn.
UiDocument* TessaroImageWindows::open(const XpString& path) { return m_app.openDocumentFileInBackground(path); }

// Opens before it returns. Run mode depends on this, as it looks for the active child window
// straight afterwards.
UiDocument* TessaroImageWindows::openNow(const XpString& path) { return m_app.openDocumentFile(path); }

void TessaroImageWindows::openHandedOver(const XpString& path)
{
    if (auto* main = dynamic_cast<CMainFrame*>(&m_frame)) {
        main->bringToFront();
    } else {
        m_frame.raise();
        m_frame.activateWindow();
    }
    open(path);
}

void TessaroImageWindows::closeAll()
{
    m_app.closeAllDocuments();
    // The windows go now, while the framework their views belong to is
    // still there.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Image windows that the deferred deletes did not remove are deleted directly. Child windows
    // of other kinds are kept.
    for (UiMdiChild* child : m_frame.childFrames())
        if (dynamic_cast<CChildFrame*>(child))
            delete child;
}

// --- Run mode ------------------------------------------------------------------

TessaroRunState::TessaroRunState()
{
    // A started timer gives its start as milliseconds on Qt's reference clock. elapsedMs() starts
    // a second one and subtracts: a start at 5000 and a reading of 7500 give 2500.
    QElapsedTimer clock;
    clock.start();
    m_startMs = clock.msecsSinceReference();
}

int64_t TessaroRunState::elapsedMs() const
{
    QElapsedTimer clock;
    clock.start();
    return clock.msecsSinceReference() - m_startMs;
}

void TessaroRunState::tell(const std::string& text)
{
    say(text);
    // Only the first message is kept. An empty one is replaced by a fixed text because callers
    // take an empty m_first to mean that nothing was told.
    if (m_first.empty())
        m_first = text.empty() ? std::string("a message was shown") : text;
}

// Picks the first button on offer in the order Yes, OK, Cancel, No. A prompt with Yes, No and
// Cancel is answered Yes, one with OK and Cancel is answered OK, and a style naming none of the
// four also gets OK.
int32_t tessaroDefaultAnswer(uint32_t style)
{
    for (int32_t bit : {int32_t(bfPromptYes), int32_t(bfPromptOk), int32_t(bfPromptCancel), int32_t(bfPromptNo)})
        if (style & uint32_t(bit))
            return bit;
    return bfPromptOk;
}

int tessaroRunMode(const TessaroRunOptions& options, TessaroApp& app, UiMdiFrame& frame,
                   TessaroImageWindows& windows, const std::vector<XpString>& arguments, TessaroRunState& state)
{
    if (!options.error.empty()) {
        say(options.error);
        return 2;
    }
    // Nobody answers message boxes here: they are told on the standard
    // error, and a run that had to tell anything fails.
    app.setMessageHandler([&state](const XpString& text, uint32_t style) {
        // The handler stays set on the app and refers to state, so state must live as long as
        // messages can still be shown.
        state.tell(text.ToUtf8());
        return uint32_t(tessaroDefaultAnswer(style));
    });
    // The time is up even while a window waits for an answer.
    const int64_t limitMs = int64_t(options.timeLimitSeconds) * 1000;
    bool timedOut = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&timedOut] {
        timedOut = true;
        // Modal windows can be stacked, so the topmost is closed again and again until none is
        // left. The count of eight keeps a window that will not close from holding the loop
        // forever.
        for (int i = 0; i < 8; ++i) {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                break;
            modal->close();
            // A dialog may ignore close(), so it is rejected as well to end its exec().
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
        }
    });
    // The limit counts from the creation of state, not from here. With a limit of 60 s and 4000 ms
    // already used, the timer gets 56000 ms. If the time is already over it gets 0 and fires on
    // the next turn of an event loop.
    watchdog.start(int(std::max<int64_t>(0, limitMs - state.elapsedMs())));
    const std::string timeMessage =
        "the run did not finish within " + std::to_string(options.timeLimitSeconds) + " s";

    // Names of missing files are collected before anything is opened, so one wrong name fails the
    // run even if the other files open. Switches are skipped, and the test for an empty argument
    // must come before a[0] is read.
    std::vector<XpString> unopened;
    for (const XpString& a : arguments)
        if (!a.IsEmpty() && !tessaroIsSlashSwitch(a) && a[0] != u'-' && !XpFileOperation::FileExists(a))
            unopened.push_back(a);
    int32_t opened = 0;
    tessaroOpenCommandLine(arguments, [&](const XpString& path) {
        if (windows.openNow(path))
            ++opened;
        else
            unopened.push_back(path);
    });
    // The time is checked first, because the watchdog may have closed a dialog that an opening was
    // waiting for, and the failure that follows would hide the real cause.
    if (timedOut) {
        say(timeMessage);
        return 1;
    }
    // A message ends the run here only if no file opened. If one did, the first tick of the poll
    // finds the message and fails the run there.
    if (!state.firstTold().empty() && opened == 0) {
        say("cannot open the file: " + state.firstTold());
        return 1;
    }
    if (!unopened.empty() || opened == 0) {
        say(unopened.empty() ? std::string("no file to show was named")
                             : "cannot open " + xpGetDisplayPath(unopened.front()).ToUtf8());
        return 1;
    }
    // Every named file has to open, but from here on only the active window is watched, and only
    // its document is exported.
    auto* child = dynamic_cast<CChildFrame*>(frame.activeChild());
    QuintaraDoc* doc = child ? child->quintaraDocument() : nullptr;
    if (!doc || !doc->document()) {
        say("the image window did not open");
        return 1;
    }
    const XpSharedPtr<BfDocument> document = doc->document();
    ErrorWatcher* watcher = bfCreateView<ErrorWatcher>();
    watcher->setDocument(document);

    QEventLoop loop;
    QTimer poll;
    poll.setInterval(kPollMs);
    // Starts as a failure, so a loop that ends without finish() does not pass for success.
    int code = 1;
    bool exporting = false;
    int steady = 0;
    // Stopping the timer along with the loop makes sure that no further tick overwrites the
    // result.
    auto finish = [&](int result, const std::string& message) {
        if (!message.empty())
            say(message);
        code = result;
        poll.stop();
        loop.quit();
    };
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Each tick looks for failures first, in the order error, message, time, so a picture that
        // is ready does not hide an error already reported. After that it waits for the image, or
        // for the writer once the export has started.
        if (const std::string error = watcher->error(); !error.empty())
            return finish(1, error);
        if (!state.firstTold().empty())
            return finish(1, "the run was told: " + state.firstTold());
        if (timedOut || state.elapsedMs() > limitMs)
            return finish(1, timeMessage + (exporting ? ": the export did not end" : ": " + shownState(*child->rightView())));
        if (!exporting) {
            if (!imageShown(*child->rightView())) {
                // One bad look starts the count again: after good, good, bad, good it stands at 1
                // and two more good looks are needed.
                steady = 0;
                return;
            }
            if (++steady < kSteadyLooks)
                return;
            // The screenshot is taken before the export starts, and a failure to write it ends the
            // run without an export.
            if (!options.screenshotPath.IsEmpty() && !savePicture(screenPicture(frame), options.screenshotPath))
                return finish(1, "cannot write " + xpGetDisplayPath(options.screenshotPath).ToUtf8());
            if (options.exportPath.IsEmpty())
                return finish(0, std::string());
            BfExportParameters parameters;
            parameters.setType(BfExportParameters::kTypeJpeg);
            parameters.setColorSpace(1);
            parameters.setQuality(BfExportParameters::kQualityMax);
            BfDocumentController* controller = bfDocumentController();
            const XpResult started =
                controller ? controller->exportWithParameters(document, options.exportPath, parameters) : 0x8000;
            if (started != XP_OK)
                return finish(1, "the export did not start: " + bfGetErrorString(started).ToUtf8());
            // The export goes on after this tick. Later ticks skip the picture steps and follow
            // the document's writer.
            exporting = true;
            return;
        }
        const XpSharedPtr<BfDocumentWriter> writer = document->writer();
        if (!writer)
            return finish(1, "the export did not start");
        // An unfinished writer is looked at again on the next tick, and the time limit goes on
        // counting meanwhile.
        if (!writer->isFinished())
            return;
        if (const XpResult result = writer->result(); result != XP_OK)
            return finish(1, "the export failed: " + bfGetErrorString(result).ToUtf8());
        finish(0, std::string());
    });
    poll.start();
    loop.exec();
    // The tick handler reads the watcher, so it is detached only after the loop has ended.
    watcher->detach();
    return code;
}
