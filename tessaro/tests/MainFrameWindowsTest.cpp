// The converter's windows together as the program puts them: both panes of
// a comparison developed, the shortcuts from every window, the recent files
// across a restart, the version list's mark after a save, message boxes
// above the palettes, the pixel readout after a grey-point pick, a typed
// colour temperature after reopening, and the zoom's marks after Tile and
// Cascade. Headless, unless a test asks for real windows.

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QScreen>
#include <QTimer>
#include <QTest>

#include "BfTestBusRecorder.h"
#include "MainFrameProgramFixture.h"
#include "UiRealWindows.h"
#include "fixtures/WaitBudget.h"
#include "fixtures/raw/RawFileWriter.h"
#include "framework/BfConfiguration.h"
#include "framework/BfDocument.h"
#include "framework/BfPixmap.h"
#include "framework/BfTile.h"
#include "framework/BfTransaction.h"
#include "framework/BfViewImage.h"
#include "framework/BfViewSettings.h"
#include "framework/IBfDocumentViewServices.h"
#include "imaging/XpPixmap.h"
#include "framework/BfViewDevelopment.h"
#include "tessaro/document/ChildFrame.h"
#include "tessaro/controls/DevelopmentEditBox.h"
#include "tessaro/palettes/DevelopmentPalettes.h"
#include "tessaro/palettes/DlgDevelopmentVersion.h"
#include "tessaro/palettes/PaletteManager.h"
#include "tessaro/controls/VersionListBox.h"
#include "tessaro/document/ViewImageStatusBar.h"
#include "tessaro/browser/BrowserFrame.h"
#include "tessaro/browser/BrowserMainView.h"
#include "tessaro/browser/BrowserWnd.h"
#include "tessaro/document/QuintaraDoc.h"
#include "tessaro/document/QuintaraView.h"
#include "tessaro/app/TessaroApp.h"
#include "tessaro/app/TessaroRunMode.h"
#include "ui/UiAccelTable.h"
#include "ui/UiCmdUI.h"
#include "ui/UiCommandIds.h"
#include "ui/UiCommandRouter.h"
#include "ui/UiMdiChild.h"
#include "ui/UiProfile.h"
#include "ui/UiRecentFileList.h"
#include "ui/UiString.h"
#include "XpTestRender.h"
#include "XpTestPaths.h"

namespace main_frame_windows_test {

namespace {

// What the tests read of the document's view settings, read as the windows
// read them.
struct ViewState {
    bool compare;
    int32_t zoomMode;
    double zoom;
    bool isCompareMode() const { return compare; }
};
ViewState SettingsOf(BfDocument& document)
{
    BfDocumentReadLock read(document);
    const BfViewSettings& settings = document.viewSettings();
    return ViewState{settings.isCompareMode(), settings.zoomMode(), settings.zoom()};
}


class MainFrameWindowsTest : public MainFrameProgramFixture {
protected:
    // The pane's full-size display is developed where it is seen.
    static bool Developed(QuintaraView& pane)
    {
        const XpSharedPtr<BfPixmap> pixmap = pane.imageView().displayPixmap();
        return pixmap && pixmap->level() == 3 && pixmap->tiles().allDone();
    }

    // How many sampled pixels of the pane's picture differ from its display
    // pixmap at the place the pane shows them (by more than a small step
    // per channel, against the source pixel under the window pixel's centre
    // and its neighbours: a picture shrunk by five shows, of the five source
    // pixels a window pixel covers, the middle one).
    static int Mismatches(QuintaraView& pane, int& sampled)
    {
        sampled = 0;
        const XpSharedPtr<BfPixmap> pixmap = pane.imageView().displayPixmap();
        if (!pixmap)
            return -1;
        const QImage source = PixelsOf(*pixmap);
        const QImage shown = pane.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const XpRect p = pane.imagePlacement();
        if (source.isNull() || p.IsEmpty())
            return -1;
        int bad = 0;
        for (int j = 1; j < 16; ++j) {
            for (int i = 1; i < 16; ++i) {
                const int x = p.left + p.Width() * i / 16;
                const int y = p.top + p.Height() * j / 16;
                if (!shown.rect().contains(x, y))
                    continue;
                ++sampled;
                const int sx = int((int64_t(x - p.left) * 2 + 1) * source.width() / (int64_t(p.Width()) * 2));
                const int sy = int((int64_t(y - p.top) * 2 + 1) * source.height() / (int64_t(p.Height()) * 2));
                const QRgb seen = shown.pixel(x, y);
                bool near = false;
                for (int dy = -1; dy <= 1 && !near; ++dy)
                    for (int dx = -1; dx <= 1 && !near; ++dx) {
                        const QPoint at(std::clamp(sx + dx, 0, source.width() - 1),
                                        std::clamp(sy + dy, 0, source.height() - 1));
                        const QRgb want = source.pixel(at);
                        near = std::abs(qRed(want) - qRed(seen)) <= 2 && std::abs(qGreen(want) - qGreen(seen)) <= 2 &&
                               std::abs(qBlue(want) - qBlue(seen)) <= 2;
                    }
                if (!near)
                    ++bad;
            }
        }
        return bad;
    }

    // The active image window, once its picture is developed in the right
    // pane; null without one.
    CChildFrame* DevelopedWindow()
    {
        auto* child = dynamic_cast<CChildFrame*>(frame->activeChild());
        if (!child || !WaitFor([&] { return Developed(*child->rightView()); }))
            return nullptr;
        return child;
    }

    // Serves the windows until every readout asked so far has arrived, and
    // the readouts the development ends already told ask for. The readout
    // comes back over the bus's asynchronous queue, which a prompt
    // overtakes: the view posts a request (on the end of a development, for
    // the pointer that stayed), and the controller, taking it, posts a
    // readout of its own. A first marker goes by once a told end has asked
    // again, a second once every request has been answered, a third once the
    // answer has been handed to the window; the windows' thread runs what it
    // was handed in order, so a prompt posted then is answered after the
    // readout is shown.
    void SettleReadouts()
    {
        if (!bus)
            bus = std::make_unique<BfTestBusRecorder>(*bfNotificationManager());
        for (int hop = 0; hop < 3; ++hop)
            bus->flush();
        SettlePrompts();
    }

    // Waits until the slot's development is over: its conversion, when one
    // was started, has ended and its end been told on the bus (a conversion
    // told ended has left its manager), and the pane shows the full size.
    // `earlier`: the conversion before the change, which does not count.
    static bool DevelopmentEnded(QuintaraView& pane, BfDocument& document, const XpSharedPtr<BfTransaction>& earlier)
    {
        return WaitFor([&] {
            XpSharedPtr<BfTransaction> conversion;
            {
                BfDocumentReadLock read(document);
                conversion = document.image(0).conversionTransaction();
            }
            // A conversion cancelled whole tells no end: the one that took
            // its place does.
            if (!conversion || conversion == earlier || conversion->isCancelled())
                return false;
            return !conversion->getManager()->findTransaction(conversion->getId()) && Developed(pane);
        });
    }

    // The readout asked afresh for the pixel under a point of the pane.
    static void ProbeAt(QuintaraView& pane, const QPoint& at)
    {
        const XpRect p = pane.imagePlacement();
        const QPoint scroll = pane.deviceScrollPosition();
        pane.imageView().probePixel(XpPoint(at.x() + scroll.x() - p.left, at.y() + scroll.y() - p.top));
    }

    // Sees the bus's markers go by; made with the first settling, once the
    // program's bus is there, and gone before it.
    std::unique_ptr<BfTestBusRecorder> bus;
};

// --- Compare ----------------------------------------------------------------------

TEST_F(MainFrameWindowsTest, CompareShowsBothPictures)
{
    Start();
    const struct {
        const char* name;
        xpfixtures::RawFormat format;
    } files[] = {{"compare.VZK", xpfixtures::RawFormat::Vzk}, {"compare.QM2", xpfixtures::RawFormat::Qm2}};
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        // Larger than a pane, so that the fitted picture is shrunk.
        QuintaraDoc* document = OpenLoaded(WriteRaw(file.name, 1200, 800, file.format));
        ASSERT_NE(document, nullptr);
        auto* child = dynamic_cast<CChildFrame*>(frame->activeChild());
        ASSERT_NE(child, nullptr);
        QuintaraView& left = *child->leftView();
        QuintaraView& right = *child->rightView();
        ASSERT_TRUE(WaitFor([&] { return Developed(right); }));

        QAction* compare = MenuAction(QuintaraDoc::kIdCompare);
        ASSERT_NE(compare, nullptr);
        ASSERT_TRUE(compare->isEnabled());
        compare->trigger();
        ASSERT_TRUE(WaitFor([&] { return SettingsOf(*document->document()).isCompareMode(); }));
        // Fitted, the picture fits the halved panes before they develop it.
        const auto shownWhole = [](QuintaraView& pane) {
            const XpSize zoomed = pane.imageView().zoomedImageSize();
            return zoomed.x <= pane.width() && zoomed.y <= pane.height();
        };
        EXPECT_TRUE(WaitFor([&] {
            return left.width() > 0 && shownWhole(left) && shownWhole(right) && Developed(left) && Developed(right);
        }));
        Settle();
        // Side by side over the whole window: the left pane half of it less
        // four pixels, the right one the rest.
        const int whole = child->splitter()->width();
        EXPECT_GT(whole, 600);
        EXPECT_EQ(left.width(), whole / 2 - 4);
        EXPECT_EQ(right.width(), whole - child->splitter()->handleWidth() - left.width());
        xpSaveTestRender(frame->grab().toImage(), QStringLiteral("compare-%1.png").arg(file.name));
        for (QuintaraView* pane : {&left, &right}) {
            int sampled = 0;
            const int bad = Mismatches(*pane, sampled);
            EXPECT_GT(sampled, 100);
            EXPECT_EQ(bad, 0) << (pane == &left ? "left" : "right");
        }
        MenuAction(QuintaraDoc::kIdCompare)->trigger();
        ASSERT_TRUE(WaitFor([&] { return !SettingsOf(*document->document()).isCompareMode(); }));
        windows->closeAll();
        Settle();
    }
}

// --- A typed colour temperature -----------------------------------------------------

// For each format the converter saves into (a .QM2 and a .QMT as a new
// .VZK beside them).
TEST_F(MainFrameWindowsTest, ATypedColourTemperatureReadsBackAsTypedAfterASave)
{
    Start();
    BfViewDevelopment& view = *frame->paletteManager()->developmentView();
    using W = DlgDevelopmentWhiteBalance;
    auto* palette = dynamic_cast<W*>(frame->palette(CMainFrame::kWhiteBalance));
    ASSERT_NE(palette, nullptr);
    DevelopmentEditBox* box = palette->valueBox(W::kTemperatureBox);
    ASSERT_NE(box, nullptr);
    const struct {
        const char* name;
        xpfixtures::RawFormat format;
    } files[] = {{"kelvin.VZK", xpfixtures::RawFormat::Vzk},
                 {"kelvin.QM2", xpfixtures::RawFormat::Qm2},
                 {"kelvin.QMT", xpfixtures::RawFormat::Qmt}};
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const std::string written = WriteRaw(file.name, 480, 320, file.format);
        QuintaraDoc* document = OpenLoaded(written);
        ASSERT_NE(document, nullptr);
        ASSERT_TRUE(WaitFor([&] { return view.document().get() == document->document().get(); }));
        palette->executeCommand(W::kChoiceButtons[1]);
        ASSERT_TRUE(WaitFor([&] { return view.getWhiteBalanceChoice() == 1 && box->isEnabled(); }));
        box->QLineEdit::setText(QStringLiteral("7000"));
        QTest::keyClick(box, Qt::Key_Return);
        ASSERT_TRUE(WaitFor([&] { return view.getColorTemperature() == 7000; }));
        QAction* save = MenuAction(uiIdFileSave);
        ASSERT_NE(save, nullptr);
        ASSERT_TRUE(save->isEnabled());
        save->trigger();
        Settle();
        std::string path;
        {
            BfDocumentReadLock read(*document->document());
            path = document->document()->filePath().ToUtf8();
        }
        EXPECT_EQ(std::filesystem::path(path).extension(), ".VZK");
        windows->closeAll();
        Settle();
        QuintaraDoc* reopened = OpenLoaded(path);
        ASSERT_NE(reopened, nullptr);
        ASSERT_TRUE(WaitFor([&] { return view.document().get() == reopened->document().get(); }));
        EXPECT_EQ(view.getColorTemperature(), 7000);
        Settle();
        EXPECT_EQ(box->text(), QStringLiteral("7000K"));
        windows->closeAll();
        Settle();
    }
}

// --- Shortcuts from every window ----------------------------------------------------

// Every key of the main window's table, typed into the file browser and into
// an image window, runs its command when the menu item would run it there,
// and nothing when the item is disabled. The keys that close a window come
// last.
TEST_F(MainFrameWindowsTest, EveryShortcutReachesItsCommandFromTheBrowserAndFromAnImageWindow)
{
    const std::string path = WriteRaw("keys.VZK", 480, 320);
    xpfixtures::ScopedEnv pictures("XDG_PICTURES_DIR", Native("pictures"));
    Start(true);
    frame->setBatchRunner([](QWidget*, const std::vector<XpString>&, const XpString&) { return 2; });
    QuintaraDoc* document = OpenLoaded(path);
    ASSERT_NE(document, nullptr);
    auto* browser = dynamic_cast<tessaro_browser::BrowserFrame*>(frame->browserFrame());
    ASSERT_NE(browser, nullptr);
    auto* image = dynamic_cast<CChildFrame*>(app->documents().front()->views().front()->frame());
    ASSERT_NE(image, nullptr);

    // Closing asks about the changes the keys made: they are let go.
    messageAnswer = bfPromptNo;
    std::vector<uint32_t> ran;
    app->commandRouter().setExecuteListener([&ran](uint32_t id) { ran.push_back(id); });
    // Dialogs a command opens are closed as soon as they show.
    QTimer dismiss;
    QObject::connect(&dismiss, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    dismiss.start(20);

    const std::vector<QKeySequence> keys = {
        QKeySequence(Qt::CTRL | Qt::Key_O),  QKeySequence(Qt::CTRL | Qt::Key_S),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), QKeySequence(Qt::CTRL | Qt::Key_B),
        QKeySequence(Qt::CTRL | Qt::Key_P),  QKeySequence(Qt::CTRL | Qt::Key_Z),
        QKeySequence(Qt::CTRL | Qt::Key_Y),  QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
        QKeySequence(Qt::CTRL | Qt::Key_C),  QKeySequence(Qt::CTRL | Qt::Key_V),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Minus),
        QKeySequence(Qt::CTRL | Qt::Key_0),  QKeySequence(Qt::CTRL | Qt::Key_1),
        QKeySequence(Qt::Key_Tab),           QKeySequence(Qt::Key_Tab),
        QKeySequence(Qt::Key_F1),            QKeySequence(Qt::CTRL | Qt::Key_W),
    };
    const struct {
        const char* name;
        UiMdiChild* window;
        QWidget* target;
    } windowsToTry[] = {{"browser", browser, browser->form()->browserView()},
                        {"image window", image, image->rightView()}};
    for (const auto& each : windowsToTry) {
        const QPointer<QWidget> window(each.window);
        for (const QKeySequence& key : keys) {
            SCOPED_TRACE(std::string(each.name) + " " + key.toString().toStdString());
            frame->setActiveChild(each.window);
            Settle();
            const uint32_t id = frame->accelerators()->commandFor(key);
            ASSERT_NE(id, 0u) << "in the table";
            UiCmdUI item(id);
            app->commandRouter().update(item);
            ran.clear();
            // The user clicked into the window (the headless platform
            // activates a palette shown late, with a box of it focused).
            ASSERT_TRUE(WaitFor([&] {
                if (QApplication::activeWindow() != frame.get())
                    frame->activateWindow();
                each.target->setFocus();
                return QApplication::activeWindow() == frame.get() && QApplication::focusWidget() == each.target;
            }));
            const QKeyCombination combination = key[0];
            QTest::keyClick(each.target, combination.key(), combination.keyboardModifiers());
            Settle();
            if (item.isEnabled())
                EXPECT_EQ(ran, std::vector<uint32_t>{id}) << "the command ran";
            else
                EXPECT_TRUE(ran.empty()) << "a disabled command did not run";
        }
        EXPECT_TRUE(WaitFor([&] { return !window || !window->isVisible(); })) << "Ctrl+W closed it";
    }

    // Ctrl+Q ends the program.
    ran.clear();
    QTest::keyClick(frame.get(), Qt::Key_Q, Qt::ControlModifier);
    Settle();
    EXPECT_EQ(ran, std::vector<uint32_t>{uint32_t(uiIdAppExit)});
    EXPECT_TRUE(frame->isDestroyed());
    app->commandRouter().setExecuteListener(nullptr);
}

// --- The recent files ---------------------------------------------------------------

namespace {

// Runs the program to its end; its exit status.
int RunToTheEnd(const std::vector<std::string>& command, const std::string& errors)
{
    std::vector<char*> argv;
    std::vector<std::string> args = command;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST_F(MainFrameWindowsTest, RecentFilesSurviveARestart)
{
    const std::string a = WriteRaw("a.VZK");
    const std::string b = WriteRaw("b.VZK");
    const std::string c = WriteRaw("c.VZK");
    Start();
    for (const std::string& path : {a, b, c})
        ASSERT_NE(OpenLoaded(path), nullptr);
    ASSERT_EQ(app->recentFileList()->count(), 3);
    ExitByMenu();

    // The next start lists them, newest first, and opens one chosen there.
    Start();
    UiRecentFileList* recent = app->recentFileList();
    ASSERT_EQ(recent->count(), 3);
    EXPECT_EQ(recent->at(0).ToUtf8(), c);
    EXPECT_EQ(recent->at(2).ToUtf8(), a);
    QAction* first = MenuAction(uiIdFileMruFirst);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->text().contains(QStringLiteral("c.VZK"))) << first->text().toStdString();
    first->trigger();
    EXPECT_TRUE(WaitFor([this] { return app->documents().size() == 1; }));
    windows->closeAll();
    frame->close();
    Settle();
    windows.reset();
    frame.reset();
    app.reset();
    bfDestroyApplication();

    // The program itself, in a process of its own on the same settings:
    // the file it opened leads the list it wrote at its end.
    const std::string d = WriteRaw("d.VZK");
    std::filesystem::create_directories(Native("runtime"));
    ::chmod(Native("runtime").c_str(), 0700);
    xpfixtures::ScopedEnv runtime("XDG_RUNTIME_DIR", Native("runtime"));
    xpfixtures::ScopedEnv registry("XP_REGISTRY_DIR", Native("registry"));
    const int status = RunToTheEnd({TESSARO_TEST_PROGRAM, "--screenshot", Native("shot.png"), "--time-limit",
                                    "300", d},
                                   Native("errors.txt"));
    ASSERT_EQ(status, 0) << Native("errors.txt");
    MakeApp();
    recent = app->recentFileList();
    ASSERT_EQ(recent->count(), 4);
    EXPECT_EQ(recent->at(0).ToUtf8(), d);
    EXPECT_EQ(recent->at(1).ToUtf8(), c);
}

// A listed file deleted since: choosing it from File says that it cannot be
// opened, and it leaves the list, in this start and the next.
TEST_F(MainFrameWindowsTest, ARecentFileDeletedSinceSaysSoAndLeavesTheList)
{
    const std::string kept = WriteRaw("kept.VZK");
    const std::string gone = WriteRaw("gone.VZK");
    app->addToRecentFileList(XpString::FromUtf8(kept));
    app->addToRecentFileList(XpString::FromUtf8(gone));
    ASSERT_TRUE(std::filesystem::remove(gone));
    Start();
    QAction* first = MenuAction(uiIdFileMruFirst);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->text().contains(QStringLiteral("gone.VZK"))) << first->text().toStdString();
    ASSERT_TRUE(RunMenuItem(uiIdFileMruFirst));
    ASSERT_TRUE(WaitFor([this] { return app->recentFileList()->count() == 1; }))
        << app->recentFileList()->count() << " listed";
    SettlePrompts();
    EXPECT_TRUE(app->documents().empty());
    EXPECT_EQ(app->recentFileList()->at(0).ToUtf8(), kept);
    const bool told = std::any_of(prompts.begin(), prompts.end(), [](const std::string& p) {
        return p.find("gone.VZK") != std::string::npos;
    }) || std::any_of(messages.begin(), messages.end(), [](const std::string& m) {
        return m.find("gone.VZK") != std::string::npos;
    });
    EXPECT_TRUE(told) << "the user is told which file cannot be opened";
    ExitByMenu();
    Start();
    ASSERT_EQ(app->recentFileList()->count(), 1);
    EXPECT_EQ(app->recentFileList()->at(0).ToUtf8(), kept);
}

// --- The version list's mark ------------------------------------------------------------

TEST_F(MainFrameWindowsTest, TheVersionListsUnsavedMarkGoesWithTheSave)
{
    Start();
    QuintaraDoc* document = OpenLoaded(WriteRaw("mark.VZK"));
    ASSERT_NE(document, nullptr);
    auto* palette = dynamic_cast<DlgDevelopmentVersion*>(frame->palette(CMainFrame::kVersionStack));
    ASSERT_NE(palette, nullptr);
    VersionListBox* list = palette->list();
    int32_t current = -1;
    {
        BfDocumentReadLock read(*document->document());
        current = document->document()->versions().currentVersionId();
    }
    // What each paint of the list shows of the current version's mark.
    std::vector<bool> painted;
    struct Watch : QObject {
        std::function<void()> onPaint;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                onPaint();
            return false;
        }
    } watch;
    watch.onPaint = [&] { painted.push_back(list->rowOf(current).unsaved); };
    list->viewport()->installEventFilter(&watch);

    BfViewDevelopment& view = *frame->paletteManager()->developmentView();
    ASSERT_TRUE(WaitFor([&] { return view.document().get() == document->document().get(); }));
    view.setExposure(300);
    ASSERT_TRUE(WaitFor([&] { return !painted.empty() && painted.back(); })) << "marked";
    QAction* save = MenuAction(uiIdFileSave);
    ASSERT_NE(save, nullptr);
    save->trigger();
    EXPECT_TRUE(WaitFor([&] { return !painted.back(); })) << "the mark went with the save";
    list->viewport()->removeEventFilter(&watch);
}

// --- The pixel readout ---------------------------------------------------------------------

TEST_F(MainFrameWindowsTest, ThePixelReadoutFollowsThePictureAfterAGreyPointPick)
{
    Start();
    QuintaraDoc* document = OpenLoaded(WriteRaw("readout.VZK", 480, 320));
    ASSERT_NE(document, nullptr);
    CChildFrame* child = DevelopedWindow();
    ASSERT_NE(child, nullptr);
    QuintaraView& pane = *child->rightView();
    QLabel* readout = child->statusBar()->pane(1);
    // Over the first coloured patch of the scene.
    const XpRect p = pane.imagePlacement();
    const QPoint at(p.left + p.Width() / 12, p.top + p.Height() / 10);
    QTest::mouseMove(pane.viewport(), at);
    ASSERT_TRUE(WaitFor([&] { return readout->text().contains(QLatin1Char(',')); })) << "a readout";
    const QString before = readout->text();

    // The grey point picked there: the picture is developed anew, and the
    // readout of the pointer that stayed follows it once the development
    // ends (while it runs, the pixel has no value to show).
    BfViewDevelopment& view = *frame->paletteManager()->developmentView();
    ASSERT_TRUE(WaitFor([&] { return view.document().get() == document->document().get(); }));
    BfDocument& developed = *document->document();
    XpSharedPtr<BfTransaction> earlier;
    {
        BfDocumentReadLock read(developed);
        earlier = developed.image(0).conversionTransaction();
    }
    view.setGrayPointPickMode(false);
    QTest::mouseClick(pane.viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(WaitFor([&] { return view.getWhiteBalanceChoice() == 2; }));
    ASSERT_TRUE(DevelopmentEnded(pane, developed, earlier));
    SettleReadouts();
    const QString after = readout->text();
    EXPECT_TRUE(after.contains(QLatin1Char(','))) << after.toStdString();
    EXPECT_NE(after, before);
    // A fresh look at the same pixel reads the same.
    readout->clear();
    ProbeAt(pane, at);
    SettleReadouts();
    ASSERT_TRUE(WaitFor([&] { return !readout->text().isEmpty(); }));
    EXPECT_EQ(readout->text(), after);
}

TEST_F(MainFrameWindowsTest, ThePixelReadoutFollowsAZoomUnderAPointerThatStays)
{
    Start();
    QuintaraDoc* document = OpenLoaded(WriteRaw("zoomed.VZK", 480, 320));
    ASSERT_NE(document, nullptr);
    auto* child = dynamic_cast<CChildFrame*>(frame->activeChild());
    ASSERT_NE(child, nullptr);
    QuintaraView& pane = *child->rightView();
    ASSERT_TRUE(WaitFor([&] { return Developed(pane); }));
    QLabel* readout = child->statusBar()->pane(1);
    const XpSharedPtr<BfDocument> shown = document->document();
    // How the readout names the image pixel the pane shows at a point.
    auto pixelAt = [&](const QPoint& at) {
        const XpRect p = pane.imagePlacement();
        const QPoint scroll = pane.deviceScrollPosition();
        const XpPoint pixel =
            pane.imageView().imagePixelAt(XpPoint(at.x() + scroll.x() - p.left, at.y() + scroll.y() - p.top));
        return QStringLiteral("(%1, %2)").arg(pixel.x).arg(pixel.y);
    };
    const XpRect p = pane.imagePlacement();
    const QPoint at(p.left + p.Width() / 3, p.top + p.Height() / 3);
    QTest::mouseMove(pane.viewport(), at);
    ASSERT_TRUE(WaitFor([&] { return readout->text().contains(pixelAt(at)); })) << readout->text().toStdString();

    // Zoomed by the menu while the pointer stays where it was: the readout
    // names the pixel now under it, not the one under it before.
    for (const uint32_t command : {QuintaraDoc::kIdZoomIn, QuintaraDoc::kIdZoomIn, QuintaraDoc::kIdZoomOut,
                                   QuintaraDoc::kIdFitToWindow}) {
        SCOPED_TRACE(testing::Message() << "command " << command);
        const double before = SettingsOf(*shown).zoom;
        QAction* item = MenuAction(command);
        ASSERT_NE(item, nullptr);
        item->trigger();
        ASSERT_TRUE(WaitFor([&] { return SettingsOf(*shown).zoom != before && Developed(pane); }));
        Settle();
        EXPECT_TRUE(WaitFor([&] { return readout->text().contains(pixelAt(at)); }))
            << readout->text().toStdString() << " for " << pixelAt(at).toStdString();
    }
}

TEST_F(MainFrameWindowsTest, ThePixelReadoutNamesThePixelDrawnUnderThePointer)
{
    Start();
    // A small window, so that the picture scrolls at zooms below 100 %
    // too, and a picture of noise, so that every developed pixel differs
    // from its neighbours: the readout of a neighbour shows.
    frame->resize(700, 500);
    xpfixtures::RawFileOptions options;
    options.width = 800;
    options.height = 560;
    xpfixtures::RawMosaic mosaic;
    mosaic.width = options.width;
    mosaic.height = options.height;
    uint32_t state = 0x9E3779B9u;
    for (uint32_t i = 0; i < mosaic.width * mosaic.height; ++i) {
        state = state * 1664525u + 1013904223u;
        mosaic.samples.push_back(uint16_t(600 + (state >> 8) % 8000));
    }
    const xpfixtures::RawFile raw = xpfixtures::WriteRawFile(options, mosaic);
    ASSERT_TRUE(raw.error.empty()) << raw.error;
    const std::string path = Native("pictures/noise.VZK");
    ASSERT_EQ(xpfixtures::SaveRawFile(raw.bytes, path), "");
    QuintaraDoc* document = OpenLoaded(path);
    ASSERT_NE(document, nullptr);
    CChildFrame* child = DevelopedWindow();
    ASSERT_NE(child, nullptr);
    QuintaraView& pane = *child->rightView();
    QLabel* readout = child->statusBar()->pane(1);
    const XpSharedPtr<BfDocument> shown = document->document();
    BfViewImage& view = pane.imageView();

    // The image pixel the readout names for the pointer at a point of the
    // pane; (-1, -1) without one.
    // No readout of an earlier pointer or view arrives after the clear: the
    // one read is this pointer's.
    auto readAt = [&](const QPoint& at) {
        SettleReadouts();
        readout->clear();
        QTest::mouseMove(pane.viewport(), at);
        SettleReadouts();
        if (!WaitFor([&] { return readout->text().contains(QLatin1Char(',')); }))
            return QPoint(-1, -1);
        std::vector<int> numbers;
        const QRegularExpression number(QStringLiteral("\\d+"));
        for (auto it = number.globalMatch(readout->text()); it.hasNext();)
            numbers.push_back(it.next().captured().toInt());
        if (numbers.size() < 2)
            return QPoint(-1, -1);
        return QPoint(numbers[numbers.size() - 2], numbers.back());
    };

    int distinct = 0;
    int cases = 0;
    for (const double zoom : {0.25, 0.3, 0.5, 0.7, 1.0, 1.5, 2.0, 3.0}) {
        ASSERT_EQ(bfDocumentViewServices()->zoomAt(shown, zoom, 400.0, 280.0), XP_OK) << zoom;
        ASSERT_TRUE(WaitFor([&] {
            const XpSize zoomed = view.zoomedImageSize();
            return SettingsOf(*shown).zoom == zoom && pane.totalSize() == QSize(zoomed.x, zoomed.y) &&
                   Developed(pane);
        })) << zoom;
        // Where the zoom centred the picture, and scrolled on by an odd
        // distance where the picture is larger than the pane.
        for (const int step : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "zoom " << zoom << ", scroll step " << step);
            if (step == 1) {
                QScrollBar* across = pane.horizontalScrollBar();
                QScrollBar* down = pane.verticalScrollBar();
                if (across->maximum() < 3 && down->maximum() < 3)
                    continue;
                across->setValue((across->maximum() / 3) | 1);
                down->setValue((down->maximum() / 3) | 1);
            }
            ASSERT_TRUE(WaitFor([&] { return Developed(pane); }));
            Settle();
            const XpSharedPtr<BfPixmap> pixmap = view.displayPixmap();
            ASSERT_TRUE(pixmap);
            const QImage source = PixelsOf(*pixmap);
            const QImage drawn = pane.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const XpRect image = view.imageRect();
            // The part of the pane the picture covers, off the pane's edges.
            const QPoint scroll = pane.deviceScrollPosition();
            const XpRect p = pane.imagePlacement();
            const QRect covered =
                QRect(p.left - scroll.x(), p.top - scroll.y(), p.Width(), p.Height())
                    .intersected(drawn.rect().adjusted(3, 3, -3, -3));
            ASSERT_FALSE(covered.isEmpty());
            // Runs of neighbouring window pixels at three places.
            for (const QPoint& start : {covered.topLeft(), covered.center(), covered.bottomRight() - QPoint(6, 6)}) {
                for (int k = 0; k < 6; ++k) {
                    const QPoint at(std::clamp(start.x() + k, covered.left(), covered.right()),
                                    std::clamp(start.y() + k / 2, covered.top(), covered.bottom()));
                    const QPoint read = readAt(at);
                    ASSERT_NE(read, QPoint(-1, -1)) << at.x() << "," << at.y() << " " << readout->text().toStdString();
                    const QPoint inPixmap(read.x() - image.left, read.y() - image.top);
                    ASSERT_TRUE(source.rect().contains(inPixmap)) << read.x() << "," << read.y();
                    const QRgb seen = drawn.pixel(at);
                    EXPECT_EQ(source.pixel(inPixmap), seen)
                        << "pointer " << at.x() << "," << at.y() << " reads " << read.x() << "," << read.y();
                    ++cases;
                    const QPoint left(std::max(inPixmap.x() - 1, 0), inPixmap.y());
                    const QPoint right(std::min(inPixmap.x() + 1, source.width() - 1), inPixmap.y());
                    if (source.pixel(left) != seen && source.pixel(right) != seen)
                        ++distinct;
                }
            }
        }
        pane.horizontalScrollBar()->setValue(0);
        pane.verticalScrollBar()->setValue(0);
    }
    // The noise tells neighbours apart almost everywhere.
    EXPECT_GT(distinct, cases * 3 / 4) << distinct << " of " << cases;
}

// --- Tile and Cascade -------------------------------------------------------------------------

TEST_F(MainFrameWindowsTest, TileAndCascadeKeepTheFittedPicturesFitted)
{
    Start();
    std::vector<QuintaraDoc*> documents;
    for (const char* name : {"one.VZK", "two.VZK"}) {
        documents.push_back(OpenLoaded(WriteRaw(name, 960, 640)));
        ASSERT_NE(documents.back(), nullptr);
        ASSERT_TRUE(WaitFor([&] {
            return SettingsOf(*documents.back()->document()).zoomMode == BfViewSettings::kZoomFit;
        }));
    }
    // The picture fits its pane: as large as the pane allows one way.
    auto fits = [](QuintaraView& pane) {
        const XpSize zoomed = pane.imageView().zoomedImageSize();
        const QSize window = pane.size();
        return zoomed.x <= window.width() && zoomed.y <= window.height() &&
               (std::abs(zoomed.x - (window.width() - 1)) <= 1 || std::abs(zoomed.y - window.height()) <= 1);
    };
    BfDocument& active = *dynamic_cast<QuintaraDoc*>(frame->activeChild()->activeDocument())->document();
    const double firstFit = SettingsOf(active).zoom;
    for (uint32_t command : {CMainFrame::kCmdWindowTile, CMainFrame::kCmdWindowCascade}) {
        SCOPED_TRACE(command);
        QAction* item = MenuAction(command);
        ASSERT_NE(item, nullptr);
        item->trigger();
        for (QuintaraDoc* document : documents) {
            auto* child = dynamic_cast<CChildFrame*>(document->views().front()->frame());
            ASSERT_NE(child, nullptr);
            QuintaraView& pane = *child->rightView();
            EXPECT_TRUE(WaitFor([&] { return fits(pane); }))
                << pane.imageView().zoomedImageSize().x << "x" << pane.imageView().zoomedImageSize().y << " in "
                << pane.width() << "x" << pane.height();
            EXPECT_EQ(SettingsOf(*document->document()).zoomMode, BfViewSettings::kZoomFit);
        }
        EXPECT_TRUE(MenuAction(QuintaraDoc::kIdFitToWindow)->isChecked());
    }
    // Fit to Window off goes back to the factor before the first fit, not to
    // one of the fits.
    const double refitted = SettingsOf(active).zoom;
    EXPECT_NE(refitted, firstFit) << "the window changed its size";
    MenuAction(QuintaraDoc::kIdFitToWindow)->trigger();
    EXPECT_TRUE(WaitFor([&] { return SettingsOf(active).zoomMode == BfViewSettings::kZoomFree; }));
    EXPECT_NE(SettingsOf(active).zoom, refitted);
    EXPECT_NE(SettingsOf(active).zoom, firstFit);
    EXPECT_FALSE(MenuAction(QuintaraDoc::kIdFitToWindow)->isChecked());
}

// Cascade stacks the windows as they were, the active one in front, each a
// caption lower and to the right of the one behind it, and leaves them large:
// the picture stays worth looking at and the status bar readable.
TEST_F(MainFrameWindowsTest, CascadeKeepsTheWindowsLargeWithEveryCaptionShowing)
{
    Start(true);
    std::vector<QuintaraDoc*> documents;
    for (const char* name : {"one.VZK", "two.VZK", "three.VZK"}) {
        documents.push_back(OpenLoaded(WriteRaw(name, 960, 640)));
        ASSERT_NE(documents.back(), nullptr);
    }
    QMdiArea& area = *frame->mdiArea();
    const QRect client(QPoint(0, 0), area.viewport()->size());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        UiMdiChild* active = frame->activeChild();
        ASSERT_NE(active, nullptr);
        QAction* item = MenuAction(CMainFrame::kCmdWindowCascade);
        ASSERT_NE(item, nullptr);
        item->trigger();
        Settle();

        std::vector<QMdiSubWindow*> shown;
        for (QMdiSubWindow* window : area.subWindowList(QMdiArea::StackingOrder))
            if (window->isVisible() && !window->isMinimized())
                shown.push_back(window);
        ASSERT_GE(shown.size(), documents.size());
        EXPECT_EQ(shown.back(), active) << "the active window stays in front";
        for (size_t i = 0; i < shown.size(); ++i) {
            const QRect placed = shown[i]->geometry();
            SCOPED_TRACE(shown[i]->windowTitle().toStdString());
            EXPECT_TRUE(client.contains(placed)) << placed.x() << "," << placed.y() << " " << placed.width() << "x"
                                                 << placed.height() << " in " << client.width() << "x"
                                                 << client.height();
            EXPECT_GE(placed.width(), client.width() * 2 / 3);
            EXPECT_GE(placed.height(), client.height() * 2 / 3);
            if (i == 0)
                continue;
            // The window behind shows its caption above this one.
            const QRect behind = shown[i - 1]->geometry();
            EXPECT_GT(placed.top(), behind.top());
            EXPECT_GT(placed.left(), behind.left());
        }
        // The next round starts from another window in front.
        frame->setActiveChild(dynamic_cast<UiMdiChild*>(shown.front()));
        Settle();
    }
}

// --- Stacking on a real window system ------------------------------------------------------

// A bare X server stacks windows as they are mapped and raised: the palettes
// must be put above the main window again when it comes to the front or is
// resized, and a message must stay above a palette shown while it waits.
TEST_F(MainFrameWindowsTest, PalettesStayAboveTheMainWindowAndUnderAWaitingMessage)
{
    UI_RUN_IN_REAL_WINDOWS();
    Start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get(), xpfixtures::kWaitBudgetMilliseconds));
    QuintaraDoc* document = OpenLoaded(WriteRaw("stack.VZK"));
    ASSERT_NE(document, nullptr);
    QWidget* information = frame->palette(CMainFrame::kInformation);
    ASSERT_TRUE(WaitFor([&] { return information->isVisible() && QTest::qWaitForWindowExposed(information); }));
    // The other palettes out of the way; this one over the main window's
    // client area.
    for (int32_t i = 0; i < CMainFrame::kPaletteCount; ++i)
        if (QWidget* other = frame->palette(CMainFrame::Palette(i)); other && other != information && other->isWindow())
            other->hide();
    information->move(frame->geometry().center() - QPoint(information->width() / 2, information->height() / 2));
    Settle();
    QTest::qWait(100);
    const QPoint middle = information->geometry().center();
    ASSERT_TRUE(WaitFor([&] { return uiShowsOnTop(information, middle); }));

    // A later start brings the main window forward.
    frame->bringToFront();
    Settle();
    QTest::qWait(100);
    EXPECT_TRUE(WaitFor([&] { return uiShowsOnTop(information, middle); })) << "after the hand-over";
    // The main window resized.
    frame->resize(frame->width() - 40, frame->height() - 40);
    Settle();
    QTest::qWait(100);
    EXPECT_TRUE(WaitFor([&] { return uiShowsOnTop(information, middle); })) << "after a resize";

    // The question of Close All, waiting while a palette comes forward over it.
    bool above = false;
    bool asked = false;
    app->setMessageHandler(nullptr);
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        asked = true;
        if (!QTest::qWaitForWindowExposed(box, xpfixtures::kWaitBudgetMilliseconds))
            return;
        const QPoint centre = box->geometry().center();
        information->move(centre - QPoint(information->width() / 2, information->height() / 2));
        information->hide();
        information->show();
        information->raise();
        Settle();
        QTest::qWait(100);
        above = WaitFor([&] { return uiShowsOnTop(box, centre); });
        box->reject();
    });
    app->showMessage(XpString(u"Save the changes?"), bfPromptKindWarning | bfPromptYes | bfPromptNo | bfPromptCancel);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(above) << "the question stays above the palette";
}

} // namespace

} // namespace main_frame_windows_test
