// The converter's main window as the program puts it together: its menu
// bar and shortcuts reach every command, its file browser lists a real
// folder and opens within the document limit (a refused file taking no
// place), Close All gives the documents' memory back, and no click hides a
// bar for good. Headless.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define XP_SANITIZED_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define XP_SANITIZED_ALLOCATOR 1
#endif
#endif
#if XP_SANITIZED_ALLOCATOR
// The sanitizers' allocators answer this (sanitizer/allocator_interface.h,
// which not every compiler ships).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "MainFrameProgramFixture.h"
#include "base/XpSystem.h"
#include "fixtures/raw/HostileRawFiles.h"
#include "fixtures/raw/RawFileWriter.h"
#include "framework/BfApplication.h"
#include "framework/BfConfiguration.h"
#include "framework/BfDocument.h"
#include "framework/BfExportParameters.h"
#include "framework/BfNotification.h"
#include "framework/BfTransaction.h"
#include "framework/BfTile.h"
#include "framework/BfPixmap.h"
#include "framework/BfViewInformation.h"
#include "framework/BfViewSettings.h"
#include "imaging/XpDevelopmentParameters.h"
#include "platform/XpClipboard.h"
#include "tessaro/palettes/PaletteBars.h"
#include "tessaro/palettes/PaletteManager.h"
#include "tessaro/palettes/ViewPalettes.h"
#include "tessaro/document/QuintaraDoc.h"
#include "tessaro/app/TessaroStartup.h"
#include "tessaro/document/QuintaraToolBar.h"
#include "tessaro/document/QuintaraView.h"
#include "tessaro/app/TessaroApp.h"
#include "tessaro/app/TessaroRunMode.h"
#include "tessaro/browser/BrowserFrame.h"
#include "tessaro/browser/BrowserMainView.h"
#include "tessaro/browser/BrowserWnd.h"
#include "tessaro_browser/BbCoreSettings.h"
#include "tessaro_browser/BbUIObject.h"
#include "ui/UiAccelTable.h"
#include "ui/UiCmdUI.h"
#include "ui/UiCommandIds.h"
#include "ui/UiCommandRouter.h"
#include "ui/UiDocument.h"
#include "ui/UiFileDialog.h"
#include "ui/UiMdiChild.h"
#include "ui/UiString.h"
#include "XpTestRender.h"

namespace {

class MainFrameMenusTest : public MainFrameProgramFixture {
protected:
    void CheckFirstStartPalettes(const char* picture, std::vector<CMainFrame::Palette>& held);
    void CheckParameterSetsPlace(const char* picture);

    static UiCmdUI Update(uint32_t id)
    {
        UiCmdUI item(id);
        UiApp::instance()->commandRouter().update(item);
        return item;
    }

    static void Key(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
    {
        QTest::keyClick(widget, Qt::Key(key), modifiers);
        Settle();
    }

    // A key typed while the main window is the active one: the headless
    // platform activates every window it shows, a palette shown late too.
    void KeyInMainWindow(int key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
    {
        frame->activateWindow();
        EXPECT_TRUE(WaitFor([this] { return QApplication::activeWindow() == frame.get(); }));
        Key(frame.get(), key, modifiers);
    }

    // The user clicked into a widget of the main window: the window is
    // activated again while a palette shown late takes the activation.
    bool FocusInMainWindow(QWidget* widget)
    {
        return WaitFor([this, widget] {
            if (QApplication::activeWindow() != frame.get())
                frame->activateWindow();
            widget->setFocus();
            return QApplication::activeWindow() == frame.get() && QApplication::focusWidget() == widget;
        });
    }

};

// --- Every command within reach ---------------------------------------------------

TEST_F(MainFrameMenusTest, EveryCommandWithAHandlerIsReachableAndItsItemRunsIt)
{
    Start();
    QuintaraDoc* document = OpenLoaded(WriteRaw("a.VZK"));
    ASSERT_NE(document, nullptr);

    // Where a command can be found: the menu bar, the toolbar (and its arrow
    // menus), a shortcut, the image window's context menu.
    std::set<uint32_t> reachable;
    for (QAction* top : frame->menuBar()->actions()) {
        std::vector<QAction*> all;
        CollectActions(top->menu(), all);
        for (QAction* action : all)
            reachable.insert(uiId(action));
    }
    for (uint32_t id : QuintaraToolBar::buttonIds())
        if (id && frame->toolBar()->action(id))
            reachable.insert(id);
    for (uint32_t button : {uint32_t(uiIdEditUndo), uint32_t(uiIdEditRedo), 32300u, 32301u, 32302u}) {
        if (QMenu* arrow = frame->makeDropDownMenu(button)) {
            for (QAction* action : arrow->actions())
                reachable.insert(uiId(action));
            delete arrow;
        }
    }
    // The undo and redo lists name the steps there are: one of each.
    reachable.insert(32100);
    reachable.insert(32200);
    const int shortcutKeys[][2] = {{Qt::Key_O, 0}, {Qt::Key_S, 0}, {Qt::Key_S, 1}, {Qt::Key_W, 0},
                                   {Qt::Key_Q, 0}, {Qt::Key_Z, 0}, {Qt::Key_Y, 0}, {Qt::Key_P, 0},
                                   {Qt::Key_B, 0}, {Qt::Key_C, 0}, {Qt::Key_V, 0}, {Qt::Key_Plus, 0},
                                   {Qt::Key_Minus, 0}, {Qt::Key_0, 0}, {Qt::Key_1, 0}};
    for (const auto& key : shortcutKeys) {
        const Qt::KeyboardModifiers modifiers =
            Qt::ControlModifier | (key[1] ? Qt::ShiftModifier : Qt::NoModifier);
        reachable.insert(frame->accelerators()->commandFor(QKeySequence(key[0] | int(modifiers.toInt()))));
    }

    // The handlers of the main window, the application and the document.
    std::vector<std::string> missing;
    for (UiCmdTarget* target : {static_cast<UiCmdTarget*>(frame.get()), static_cast<UiCmdTarget*>(app.get()),
                                static_cast<UiCmdTarget*>(document)}) {
        for (const auto& [first, last] : target->commandRanges()) {
            // A long range is reached through its first entry (the
            // recent files, the Send-To entries, the undo steps).
            const uint32_t end = last - first < 8 ? last : first;
            for (uint32_t id = first; id <= end; ++id) {
                // The converter makes no empty documents; the second id of
                // starting pellora belongs to no item of this program (the
                // File menu's item carries the first).
                if (id == uiIdFileNew || id == 32303)
                    continue;
                if (!reachable.count(id))
                    missing.push_back(std::to_string(id));
            }
        }
    }
    EXPECT_TRUE(missing.empty()) << "unreachable: " << ::testing::PrintToString(missing);

    // Items run their commands: the document's, the window's, the
    // application's.
    BfDocument& shown = *document->document();
    const int32_t turns = shown.imageInformation().orientation();
    MenuAction(32776)->trigger();
    EXPECT_TRUE(WaitFor([&] { return shown.imageInformation().orientation() != turns; }));
    ASSERT_TRUE(MenuAction(uiIdEditUndo)->isEnabled());
    EXPECT_NE(MenuAction(uiIdEditUndo)->text().indexOf(uiText(u"Commands/5")), -1) << "the step is named";
    MenuAction(uiIdEditUndo)->trigger();
    EXPECT_TRUE(WaitFor([&] { return shown.imageInformation().orientation() == turns; }));
    // Opened fitted, "Fit to Window" shows so.
    EXPECT_TRUE(WaitFor([&] { return shown.viewSettings().zoomMode() == BfViewSettings::kZoomFit; }));
    EXPECT_TRUE(MenuAction(32857)->isChecked());
    MenuAction(32783)->trigger();
    EXPECT_EQ(shown.viewSettings().zoomMode(), BfViewSettings::kZoomActualPixels);
    EXPECT_TRUE(MenuAction(32783)->isChecked());
    EXPECT_FALSE(MenuAction(32857)->isChecked());

    MenuAction(CMainFrame::kCmdToolBar)->trigger();
    EXPECT_TRUE(frame->toolBar()->isHidden());
    EXPECT_FALSE(MenuAction(CMainFrame::kCmdToolBar)->isChecked());
    MenuAction(CMainFrame::kCmdToolBar)->trigger();
    EXPECT_FALSE(frame->toolBar()->isHidden());

    // The File menu's Send-To entries follow the registered applications.
    BfConfiguration& configuration = *bfApplication()->getConfiguration();
    EXPECT_FALSE(MenuAction(32000)->isEnabled());
    for (const char16_t* name : {u"Alpha", u"Beta"}) {
        BfExportParameters parameters;
        parameters.name() = name;
        configuration.addRegisteredApplication(parameters);
    }
    QAction* second = MenuAction(32001);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->text(), QStringLiteral("&2 ") + uiToQString(bfFormatString(u"Strings/SendTo", u"Beta")));
    while (configuration.registeredApplicationCount() > 0)
        configuration.removeRegisteredApplication(0);
    EXPECT_EQ(MenuAction(32001), nullptr);

    // The stand-in of the fifth menu goes when it first opens.
    QMenu* help = frame->menu(CMainFrame::kMenuHelp);
    ASSERT_EQ(frame->menuBar()->actions().indexOf(help->menuAction()), 4);
    emit help->aboutToShow();
    Settle();
    EXPECT_EQ(MenuAction(32900), nullptr);
    EXPECT_EQ(uiId(help->actions().first()), uint32_t(uiIdHelp));

    // The Window menu lists the image window and activates it.
    QMenu* window = frame->menu(CMainFrame::kMenuWindow);
    emit window->aboutToShow();
    const QList<QAction*> entries = window->actions();
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_TRUE(entries.last()->text().contains(QStringLiteral("a.VZK")));
    EXPECT_TRUE(entries.last()->isChecked());

    // To look at: XP_RENDER_DIR=<folder> writes main-window-menus.png, the
    // screen with the View menu open.
    QMenu* view = frame->menu(CMainFrame::kMenuView);
    view->popup(frame->mapToGlobal(QPoint(60, 30)));
    Settle();
    if (QScreen* screen = frame->screen())
        xpSaveTestRender(screen->grabWindow(0).toImage(), QStringLiteral("main-window-menus.png"));
    view->hide();
}

// --- Shortcuts -------------------------------------------------------------------

TEST_F(MainFrameMenusTest, ShortcutsRunTheirCommandsFromTheMainWindowAndTheImageWindowButBoxesKeepTheirKeys)
{
    Start();
    QuintaraDoc* document = OpenLoaded(WriteRaw("a.VZK"));
    ASSERT_NE(document, nullptr);
    BfDocument& shown = *document->document();
    auto* view = dynamic_cast<QuintaraView*>(frame->activeChild()->activeView());
    ASSERT_NE(view, nullptr);
    // The window has fitted the picture it opened.
    ASSERT_TRUE(WaitFor([&] { return shown.viewSettings().zoomMode() == BfViewSettings::kZoomFit; }));

    // The user clicked into the image.
    ASSERT_TRUE(FocusInMainWindow(view));
    Key(view, Qt::Key_1);
    EXPECT_TRUE(WaitFor([&] { return shown.viewSettings().zoomMode() == BfViewSettings::kZoomActualPixels; }))
        << "Ctrl+1 in the image";
    KeyInMainWindow(Qt::Key_0);
    EXPECT_TRUE(WaitFor([&] { return shown.viewSettings().zoomMode() == BfViewSettings::kZoomFit; }))
        << "Ctrl+0 in the main window";
    // The window answers the fit request with the ratio that fits, later,
    // and the fit mode stays.
    ASSERT_TRUE(WaitFor([&] { return shown.viewSettings().zoom() != 1.0; })) << "the fit ratio";
    EXPECT_EQ(shown.viewSettings().zoomMode(), BfViewSettings::kZoomFit);
    const double fitted = shown.viewSettings().zoom();
    Key(view, Qt::Key_Minus);
    EXPECT_TRUE(WaitFor([&] { return shown.viewSettings().zoom() < fitted; })) << "Ctrl+-";
    const double smaller = shown.viewSettings().zoom();
    Key(view, Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(WaitFor([&] { return shown.viewSettings().zoom() > smaller; })) << "Ctrl++";

    // Edits: Ctrl+Z undoes, Ctrl+Y and Ctrl+Shift+Z redo.
    const int32_t turns = shown.imageInformation().orientation();
    app->commandRouter().execute(32777);
    ASSERT_TRUE(WaitFor([&] { return shown.imageInformation().orientation() != turns; }));
    const int32_t turned = shown.imageInformation().orientation();
    Key(view, Qt::Key_Z);
    EXPECT_TRUE(WaitFor([&] { return shown.imageInformation().orientation() == turns; })) << "Ctrl+Z";
    KeyInMainWindow(Qt::Key_Y);
    EXPECT_TRUE(WaitFor([&] { return shown.imageInformation().orientation() == turned; })) << "Ctrl+Y";
    Key(view, Qt::Key_Z);
    ASSERT_TRUE(WaitFor([&] { return shown.imageInformation().orientation() == turns; }));
    Key(view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(WaitFor([&] { return shown.imageInformation().orientation() == turned; })) << "Ctrl+Shift+Z";

    // Tab hides and shows the palettes.
    PaletteManager& palettes = *frame->paletteManager();
    ASSERT_TRUE(palettes.palettesVisible());
    Key(view, Qt::Key_Tab, Qt::NoModifier);
    EXPECT_FALSE(palettes.palettesVisible());
    KeyInMainWindow(Qt::Key_Tab, Qt::NoModifier);
    EXPECT_TRUE(palettes.palettesVisible());

    // Ctrl+C copies the development settings in the image, the text in a
    // palette's value box.
    xpClipboard().SetData("text/plain", "x", 1);
    ASSERT_TRUE(FocusInMainWindow(view));
    Key(view, Qt::Key_C);
    EXPECT_TRUE(xpClipboard().HasFormat(XpDevelopmentParameters::kClipboardFormatName));
    QLineEdit* box = frame->palette(CMainFrame::kExposure)->findChild<QLineEdit*>();
    ASSERT_NE(box, nullptr);
    xpClipboard().SetData("text/plain", "x", 1);
    QApplication::clipboard()->clear();
    box->window()->activateWindow();
    box->setFocus();
    ASSERT_TRUE(WaitFor([box] { return QApplication::focusWidget() == box; }));
    // The palettes show the settings the redo above left, when its news
    // comes by: the text is typed once they have, and copied before the
    // windows are served again.
    SettlePrompts();
    box->setText(QStringLiteral("1.25"));
    box->selectAll();
    Key(box, Qt::Key_C);
    EXPECT_FALSE(xpClipboard().HasFormat(XpDevelopmentParameters::kClipboardFormatName));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("1.25"));

    // The menus show the keys.
    EXPECT_TRUE(MenuAction(uiIdFileOpen)->text().endsWith(QKeySequence(Qt::CTRL | Qt::Key_O).toString(
        QKeySequence::NativeText)));
    EXPECT_TRUE(MenuAction(uiIdEditRedo)->text().contains(QLatin1Char('\t')));
}

// --- The file browser --------------------------------------------------------------

// Paths another start of the program hands over open as the program's own
// do: one that cannot be opened (missing, not an image) says so, opens no
// window, and the next one still opens.
TEST_F(MainFrameMenusTest, AHandedOverFileThatCannotBeOpenedSaysSo)
{
    Start();
    HandOverReceiver receiver([this](const XpString& path) { windows->open(path); });
    const xpfixtures::RawFile damaged =
        xpfixtures::MakeHostileRawFile(xpfixtures::Hostile::NotTiff, xpfixtures::RawFileOptions());
    const std::string damagedPath = Native("pictures/damaged.VZK");
    ASSERT_EQ(xpfixtures::SaveRawFile(damaged.bytes, damagedPath), "");
    for (const std::string& path : {Native("pictures/missing.VZK"), damagedPath}) {
        SCOPED_TRACE(path);
        messages.clear();
        prompts.clear();
        receiver.receive(XpString::FromUtf8(path));
        EXPECT_TRUE(WaitFor([this] { return !messages.empty() || !prompts.empty(); }));
        // The file is read in the background: its document goes once the
        // reading has ended.
        EXPECT_TRUE(WaitFor([this] { return app->documents().empty(); }));
        Settle();
        EXPECT_EQ(messages.size() + prompts.size(), 1u) << "one message";
        for (const std::string& text : messages)
            EXPECT_FALSE(text.empty());
        for (const std::string& text : prompts)
            EXPECT_FALSE(text.empty());
        EXPECT_TRUE(app->documents().empty()) << "no window for it";
    }
    const std::string good = WriteRaw("good.VZK");
    receiver.receive(XpString::FromUtf8(good));
    EXPECT_TRUE(WaitFor([this] { return app->documents().size() == 1; }));
}

TEST_F(MainFrameMenusTest, TheBrowserListsARealFolderAndOpensWithinTheDocumentLimit)
{
    std::vector<std::string> paths;
    for (const char* name : {"a.VZK", "b.VZK", "c.VZK", "d.VZK", "e.VZK", "f.VZK"})
        paths.push_back(WriteRaw(name));
    // The browser starts in the pictures folder.
    xpfixtures::ScopedEnv pictures("XDG_PICTURES_DIR", Native("pictures"));
    Start(true);

    auto* browser = dynamic_cast<tessaro_browser::BrowserFrame*>(frame->browserFrame());
    ASSERT_NE(browser, nullptr) << "made at start";
    EXPECT_TRUE(frame->browserShown()) << "shown at the first start";
    tessaro_browser::BrowserMainView* view = browser->form()->browserView();
    EXPECT_EQ(browser->currentFolderPath(), XpString::FromUtf8(Native("pictures")));
    ASSERT_TRUE(WaitFor([view] { return view->objects().size() == 6; }));

    // The thumbnails are painted from the files: the scene's colours, not
    // only the greys of empty tiles.
    auto colours = [view] {
        const QImage image = view->viewport()->grab().toImage();
        std::set<QRgb> seen;
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2)
                seen.insert(image.pixel(x, y));
        return seen.size();
    };
    EXPECT_TRUE(WaitFor([&] { return colours() > 100; })) << colours();
    xpSaveTestRender(frame->grab().toImage(), QStringLiteral("main-window-browser.png"));

    // Batch takes the browser's selection.
    std::vector<XpString> batched;
    frame->setBatchRunner([&](QWidget*, const std::vector<XpString>& files, const XpString&) {
        batched = files;
        return 2;
    });
    view->selectAll();
    app->commandRouter().execute(32854);
    EXPECT_EQ(batched.size(), 6u);

    // A double click opens one file.
    const tessaro_browser::BbUIObjectPtr first = view->objects()[0];
    const XpRect tile = first->bounds();
    view->doubleClick(0, XpPoint((tile.left + tile.right) / 2, (tile.top + tile.bottom) / 2));
    EXPECT_TRUE(WaitFor([this] { return app->documents().size() == 1; }));

    // Select All and Enter open the rest up to five documents, then say no.
    view->selectAll();
    view->keyAction(tessaro_browser::kBbKeyOpen, 0);
    Settle();
    EXPECT_EQ(app->documents().size(), size_t(tessaro_browser::kBrowserDocumentLimit));
    EXPECT_TRUE(WaitFor([this] { return !prompts.empty(); }));

    // View > Browser hides it and brings it back; closed by the user, it
    // is made again.
    frame->setActiveChild(browser);
    MenuAction(CMainFrame::kCmdBrowser)->trigger();
    EXPECT_FALSE(frame->browserShown());
    MenuAction(CMainFrame::kCmdBrowser)->trigger();
    EXPECT_TRUE(frame->browserShown());
    browser->close();
    Settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(frame->browserShown());
    MenuAction(CMainFrame::kCmdBrowser)->trigger();
    EXPECT_TRUE(frame->browserShown());
    EXPECT_NE(frame->browserFrame(), nullptr);
}

// A file whose opening the memory guard refuses is not open and takes no
// place among the five documents: the files after it still open.
TEST_F(MainFrameMenusTest, ARefusedOpenTakesNoPlaceAmongTheFiveDocuments)
{
    for (const char* name : {"a.VZK", "b.VZK", "c.VZK", "d.VZK", "e.VZK", "f.VZK"})
        WriteRaw(name);
    xpfixtures::ScopedEnv pictures("XDG_PICTURES_DIR", Native("pictures"));
    Start(true);
    auto* browser = dynamic_cast<tessaro_browser::BrowserFrame*>(frame->browserFrame());
    ASSERT_NE(browser, nullptr);
    tessaro_browser::BrowserMainView* view = browser->form()->browserView();
    ASSERT_TRUE(WaitFor([view] { return view->objects().size() == 6; }));
    const tessaro_browser::BbUIObjectPtr first = view->objects()[0];
    const XpRect tile = first->bounds();
    view->doubleClick(0, XpPoint((tile.left + tile.right) / 2, (tile.top + tile.bottom) / 2));
    ASSERT_TRUE(WaitFor([this] { return app->documents().size() == 1; }));

    // A small machine short of memory: with three documents open the guard
    // asks, and the first answer is Cancel (that file stays closed), the
    // next ones go on.
    struct Restore {
        ~Restore() { QuintaraDoc::resetServices(); }
    } restore;
    std::vector<uint32_t> asked;
    QuintaraDoc::services().memoryStatus = [] { return QuintaraMemoryStatus{1000000000ull, 1000}; };
    QuintaraDoc::services().messageBox = [&asked](const XpString&, uint32_t style) {
        asked.push_back(style);
        return asked.size() == 1 ? QuintaraDoc::kAnswerCancel : 1;
    };
    prompts.clear();
    view->selectAll();
    view->keyAction(tessaro_browser::kBbKeyOpen, 0);
    Settle();

    // The fourth file refused, the fifth and sixth open: five of six.
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_EQ(app->documents().size(), size_t(tessaro_browser::kBrowserDocumentLimit));
    const std::string limit = bfGetString(u"Warnings/FileBrowser/CantOpenFiles").ToUtf8().substr(0, 20);
    for (const std::string& prompt : prompts)
        EXPECT_EQ(prompt.find(limit), std::string::npos) << prompt;
}

// What the process holds: in a plain build its resident size (what the
// system gave it and it did not get back); under the sanitizers, whose
// allocators keep freed memory for their checks, the bytes of the blocks
// still allocated.
int64_t HeldMemory()
{
#if XP_SANITIZED_ALLOCATOR
    return int64_t(__sanitizer_get_current_allocated_bytes());
#else
    return int64_t(xpGetResidentMemory());
#endif
}

// Closing every document gives their memory back: once the closed
// documents are gone, what the process holds is back near what it held
// before they were opened (the threads, tables and windows of a first
// development made before, so that only the documents count). The files
// are of a size whose documents stand well clear of what the process
// holds besides them, and the margin allowed after closing is less than
// half of one document, so that a single document kept fails.
TEST_F(MainFrameMenusTest, CloseAllGivesTheDocumentsMemoryBack)
{
    constexpr uint32_t kCmdCloseAll = 32826;
    constexpr int64_t kMB = 1 << 20;
    constexpr int64_t kMargin = 16 * kMB;
    std::vector<std::string> paths;
    for (const char* name : {"a.VZK", "b.VZK", "c.VZK", "d.VZK"})
        paths.push_back(WriteRaw(name, 1500, 1000));
    Start();
    std::vector<XpWeakPtr<BfDocument>> opened;
    auto openDeveloped = [&](const std::string& path) {
        QuintaraDoc* document = OpenLoaded(path);
        const XpSharedPtr<BfDocument> shown = document ? document->document() : XpSharedPtr<BfDocument>();
        if (!shown)
            return false;
        opened.push_back(shown);
        return WaitFor([shown] {
            const XpSharedPtr<BfTransaction> conversion = shown->image(0).conversionTransaction();
            const XpSharedPtr<BfPixmap> display = shown->image(0).pixmap(BfPixmap::kTypeDisplay, 3);
            return display && display->tiles().allDone() && (!conversion || conversion->isFinished());
        });
    };
    // Close All from its menu item, until every closed document is gone
    // (the last news of a closed document may hold it a moment longer).
    auto closeAll = [&] {
        MenuAction(kCmdCloseAll)->trigger();
        Settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return app->documents().empty() && WaitFor([&opened] {
                   return std::all_of(opened.begin(), opened.end(),
                                      [](const XpWeakPtr<BfDocument>& d) { return d.expired(); });
               });
    };
    ASSERT_TRUE(openDeveloped(paths[0]));
    ASSERT_TRUE(closeAll()) << "a closed document is still held";
    const int64_t before = HeldMemory();

    for (size_t i = 1; i < paths.size(); ++i)
        ASSERT_TRUE(openDeveloped(paths[i]));
    const int64_t open = HeldMemory();
    ASSERT_TRUE(closeAll()) << "a closed document is still held";
    // A worker may still be ending a task of a closed document (a preview
    // resampled for it, posted to a window that no longer wants it): the
    // memory comes back once those are done.
    int64_t after = HeldMemory();
    WaitFor([&] {
        after = HeldMemory();
        return after - before < kMargin;
    });
    RecordProperty("before_mb", int(before / kMB));
    RecordProperty("open_mb", int(open / kMB));
    RecordProperty("after_mb", int(after / kMB));
    // Three 1.5 MP documents take about 35 MB each.
    EXPECT_GT(open - before, 60 * kMB) << "the measure sees the documents";
    EXPECT_LT(after - before, kMargin) << "before " << before / kMB << " MB, open " << open / kMB
                                        << " MB, after " << after / kMB << " MB";
}

// The browser as it was left: in its window (1), maximised (3).
class MainFrameStartedOnAFileTest : public MainFrameMenusTest, public testing::WithParamInterface<int32_t> {};

TEST_P(MainFrameStartedOnAFileTest, ThePictureStaysActiveWithTheBrowserBehindIt)
{
    // Larger than the window: fitted, it can be zoomed both ways.
    const std::string path = WriteRaw("start.VZK", 1536, 1024);
    xpfixtures::ScopedEnv pictures("XDG_PICTURES_DIR", Native("pictures"));
    Start(true, [this, &path] {
        // The settings' key is there once the frame is made.
        tessaro_browser::bbCoreSettings().setIntValue(u"ShowCmd", GetParam());
        EXPECT_NE(windows->open(XpString::FromUtf8(path)), nullptr);
    });

    auto* browser = dynamic_cast<tessaro_browser::BrowserFrame*>(frame->browserFrame());
    ASSERT_NE(browser, nullptr);
    ASSERT_EQ(app->documents().size(), 1u);
    auto* document = dynamic_cast<QuintaraDoc*>(app->documents().front());
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(WaitFor([document] { return document->document() && document->document()->isLoaded(); }));
    // The browser's window comes once the start's events ran.
    ASSERT_TRUE(WaitFor([this] { return frame->browserShown(); }));
    Settle();

    UiMdiChild* active = frame->activeChild();
    ASSERT_NE(active, nullptr);
    EXPECT_NE(active, static_cast<UiMdiChild*>(browser)) << "the browser took the activation";
    EXPECT_EQ(active->activeDocument(), document);
    // In front of the browser: the client area's stacking order ends with it.
    const QList<QMdiSubWindow*> stacked = frame->mdiArea()->subWindowList(QMdiArea::StackingOrder);
    ASSERT_FALSE(stacked.isEmpty());
    EXPECT_EQ(stacked.back(), static_cast<QMdiSubWindow*>(active));
    EXPECT_TRUE(browser->isVisible());

    // The picture's commands are there at once, without a click into it.
    for (uint32_t id : {QuintaraDoc::kIdZoomIn, QuintaraDoc::kIdZoomOut, QuintaraDoc::kIdFitToWindow,
                        QuintaraDoc::kIdActualSize, uint32_t(uiIdFileSaveAs)}) {
        QAction* item = MenuAction(id);
        ASSERT_NE(item, nullptr) << id;
        EXPECT_TRUE(item->isEnabled()) << id;
    }
    // Save follows the picture's changes, not the browser.
    QAction* save = MenuAction(uiIdFileSave);
    ASSERT_NE(save, nullptr);
    EXPECT_FALSE(save->isEnabled()) << "nothing changed yet";
    xpSaveTestRender(frame->grab().toImage(),
                     QStringLiteral("main-window-started-on-a-file-%1.png").arg(GetParam()));

    // Without a picture the browser is the one to work in.
    frame->showBrowser(false);
    windows->closeAll();
    Settle();
    frame->showBrowser(true, false);
    Settle();
    EXPECT_EQ(frame->activeChild(), static_cast<UiMdiChild*>(browser));
}

INSTANTIATE_TEST_SUITE_P(BrowserLeft, MainFrameStartedOnAFileTest, testing::Values(1, 3));

// --- Names ------------------------------------------------------------------------

// What a menu item shows of its text: "&&" is one ampersand, a single one
// marks the key and does not show; the key (0 without one) beside it.
std::pair<QString, QChar> ShownMenuText(const QString& text)
{
    QString shown;
    QChar key;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'&') {
            shown += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == u'&') {
            shown += text[++i];
        } else if (i + 1 < text.size() && key.isNull()) {
            key = text[i + 1];
        }
    }
    return {shown, key};
}

// Menu items made of names show the names as they are: the Window menu's
// open windows, the recent files and the Send-To entries keep their
// ampersands, and only the number before each is the item's key.
TEST_F(MainFrameMenusTest, MenuTextsKeepAmpersands)
{
    const std::vector<std::string> names = {"ß & ü (1).VZK", "Tom&Ann.VZK", "R&&D &.VZK"};
    Start();
    for (const std::string& name : names)
        ASSERT_NE(OpenLoaded(WriteRaw(name)), nullptr) << name;

    // Window: the windows in the order they were opened.
    QMenu* window = frame->menu(CMainFrame::kMenuWindow);
    emit window->aboutToShow();
    std::vector<QAction*> entries;
    for (QAction* action : window->actions())
        if (action->property("xpWindowEntry").toBool())
            entries.push_back(action);
    ASSERT_EQ(entries.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        const auto [shown, key] = ShownMenuText(entries[i]->text());
        EXPECT_EQ(shown.toStdString(), std::to_string(i + 1) + " " + names[i]);
        EXPECT_EQ(key, QChar(u'1' + int(i)));
    }

    // File: the recent files, the newest first, each ending in its name.
    std::vector<std::string> recent;
    for (uint32_t id = uiIdFileMruFirst; id < uiIdFileMruFirst + uint32_t(names.size()); ++id) {
        QAction* action = MenuAction(id);
        ASSERT_NE(action, nullptr) << id;
        const auto [shown, key] = ShownMenuText(action->text());
        EXPECT_EQ(key, QChar(u'1' + int(id - uiIdFileMruFirst)));
        recent.push_back(shown.toStdString());
    }
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[names.size() - 1 - i];
        EXPECT_EQ(recent[i].substr(0, 2), std::to_string(i + 1) + " ");
        ASSERT_GE(recent[i].size(), name.size());
        EXPECT_EQ(recent[i].substr(recent[i].size() - name.size()), name);
    }

    // File: a registered program's name.
    BfConfiguration& configuration = *bfApplication()->getConfiguration();
    BfExportParameters editor;
    editor.name() = u"R&D Editor &";
    configuration.addRegisteredApplication(editor);
    QAction* sendTo = MenuAction(32000);
    ASSERT_NE(sendTo, nullptr);
    const auto [shown, key] = ShownMenuText(sendTo->text());
    EXPECT_EQ(shown, QStringLiteral("1 ") + uiToQString(bfFormatString(u"Strings/SendTo", u"R&D Editor &")));
    EXPECT_EQ(key, QChar(u'1'));
    configuration.removeRegisteredApplication(0);
}

// Names that are hard to show: one of 200 bytes is cut in its middle in the
// Window menu and the recent files, keeping its extension; one holding a
// line break keeps to one line there and in the information palette, whose
// rows all keep one height.
TEST_F(MainFrameMenusTest, LongAndBrokenNamesKeepToTheirLines)
{
    const std::string longName = std::string(196, 'n') + ".VZK";
    const std::string broken = "two\nlines.VZK";
    Start();
    auto* information = dynamic_cast<DlgInformation*>(frame->palette(CMainFrame::kInformation));
    ASSERT_NE(information, nullptr);
    for (const std::string& name : {longName, broken}) {
        SCOPED_TRACE(name.size() > 100 ? "a 200-byte name" : "a name with a line break");
        ASSERT_NE(OpenLoaded(WriteRaw(name)), nullptr);
        QMenu* window = frame->menu(CMainFrame::kMenuWindow);
        emit window->aboutToShow();
        QAction* entry = nullptr;
        for (QAction* action : window->actions())
            if (action->property("xpWindowEntry").toBool() && action->isChecked())
                entry = action;
        ASSERT_NE(entry, nullptr);
        QAction* recent = MenuAction(uiIdFileMruFirst);
        ASSERT_NE(recent, nullptr);
        for (QAction* item : {entry, recent}) {
            const QString shown = ShownMenuText(item->text()).first;
            EXPECT_FALSE(shown.contains(u'\n')) << shown.toStdString();
            EXPECT_LE(shown.size(), 2 + uiMenuNameLength) << shown.toStdString();
            EXPECT_TRUE(shown.endsWith(QStringLiteral(".VZK"))) << shown.toStdString();
            EXPECT_EQ(shown.contains(QChar(0x2026)), name == longName) << shown.toStdString();
        }
        // The palette's rows, once it shows the file.
        QTreeWidget* rows = information->findChild<QTreeWidget*>();
        ASSERT_NE(rows, nullptr);
        ASSERT_TRUE(WaitFor([&] {
            const std::vector<BfInformationRow> shown = information->view().rows();
            return !shown.empty() && shown[0].value.ToUtf8() == name && rows->topLevelItemCount() > 1;
        }));
        const int height = rows->visualItemRect(rows->topLevelItem(1)).height();
        EXPECT_LT(height, 2 * rows->fontMetrics().lineSpacing()) << "rows of one line";
        for (int row = 0; row < rows->topLevelItemCount(); ++row) {
            QTreeWidgetItem* item = rows->topLevelItem(row);
            EXPECT_FALSE(item->text(1).contains(u'\n')) << item->text(1).toStdString();
            EXPECT_EQ(rows->visualItemRect(item).height(), height) << "row " << row;
        }
    }
}

// No menu offers two items that read the same: the white balance palette
// and the container it sits in among them.
TEST_F(MainFrameMenusTest, NoMenuHoldsTwoItemsOfTheSameText)
{
    Start();
    ASSERT_NE(OpenLoaded(WriteRaw("a.VZK")), nullptr);
    std::vector<QMenu*> menus;
    for (QAction* top : frame->menuBar()->actions())
        if (top->menu())
            menus.push_back(top->menu());
    ASSERT_FALSE(menus.empty());
    for (size_t m = 0; m < menus.size(); ++m) {
        QMenu* menu = menus[m];
        emit menu->aboutToShow();
        std::vector<QString> texts;
        for (QAction* action : menu->actions()) {
            if (action->menu())
                menus.push_back(action->menu());
            if (action->isSeparator() || action->text().isEmpty())
                continue;
            const QString shown = ShownMenuText(action->text().section(u'\t', 0, 0)).first;
            EXPECT_EQ(std::count(texts.begin(), texts.end(), shown), 0)
                << "\"" << shown.toStdString() << "\" twice in " << ShownMenuText(menu->title()).first.toStdString();
            texts.push_back(shown);
        }
    }
}

// File > Save As of a name typed without extension, where a file of that
// name with the type's extension in another case exists: the question is
// the dialog's own about replacing that file; No writes nothing, Yes
// replaces it, and no second file is written beside it.
TEST_F(MainFrameMenusTest, SaveAsOfANameWithoutExtensionAsksAboutTheFileOfThatName)
{
    Start();
    ASSERT_NE(OpenLoaded(WriteRaw("a.VZK")), nullptr);
    Write("pictures/existing.tif", "not yet");
    struct Restore {
        ~Restore() { QuintaraDoc::resetServices(); }
    } restore;
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace);
        std::vector<std::string> asked;
        QuintaraDoc::services().runSaveDialog = [&](DlgSaveFile& dialog) {
            xptest::whenModal([&](QWidget&) {
                auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
                ASSERT_NE(types, nullptr);
                for (int32_t n = 0; n < 3 && dialog.exportParameters().type() != BfExportParameters::kTypeTiff; ++n)
                    xptest::press(*types, Qt::Key_Down);
                ASSERT_EQ(dialog.exportParameters().type(), BfExportParameters::kTypeTiff);
                dialog.setDirectory(QString::fromStdString(Native("pictures")));
                auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                ASSERT_NE(name, nullptr);
                name->setText(QStringLiteral("existing"));
                xptest::whenModal([&](QWidget& question) {
                    auto* box = qobject_cast<QMessageBox*>(&question);
                    ASSERT_NE(box, nullptr);
                    asked.push_back(box->text().toStdString());
                    box->button(replace ? QMessageBox::Yes : QMessageBox::No)->click();
                });
                dialog.accept();
                if (!replace) {
                    EXPECT_TRUE(dialog.isVisible()) << "No leaves the dialog open";
                    dialog.reject();
                }
            });
            return dialog.DoModal();
        };
        ASSERT_TRUE(RunMenuItem(QuintaraDoc::kIdFileSaveAs));
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_NE(asked[0].find("existing.tif"), std::string::npos) << asked[0];
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(Native("pictures")))
            files.push_back(entry.path().filename().string());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{"a.VZK", "existing.tif"}));
        const std::string bytes = Read("pictures/existing.tif");
        if (replace) {
            ASSERT_GE(bytes.size(), 4u);
            EXPECT_TRUE(bytes.compare(0, 2, "II") == 0 || bytes.compare(0, 2, "MM") == 0) << "a TIFF now";
        } else {
            EXPECT_EQ(bytes, "not yet");
        }
    }
}

// --- Nothing a click can lose ------------------------------------------------------

TEST_F(MainFrameMenusTest, AToolbarHiddenFromItsContextMenuCanBeShownAgainAfterARestart)
{
    Start();
    std::unique_ptr<QMenu> context(frame->createPopupMenu());
    ASSERT_NE(context, nullptr);
    QAction* toolbar = nullptr;
    for (QAction* action : context->actions())
        if (!action->text().isEmpty() && action->text() == frame->toolBar()->windowTitle())
            toolbar = action;
    ASSERT_NE(toolbar, nullptr) << "listed by name";
    EXPECT_FALSE(toolbar->text().isEmpty());
    toolbar->trigger();
    EXPECT_TRUE(frame->toolBar()->isHidden());
    context.reset();
    frame->close();
    windows.reset();
    frame.reset();
    MakeApp();

    Start();
    QAction* item = MenuAction(CMainFrame::kCmdToolBar);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isEnabled());
    item->trigger();
    EXPECT_FALSE(frame->toolBar()->isHidden());
}

} // namespace

namespace {

// --- Dialogs and palettes ----------------------------------------------------------

TEST_F(MainFrameMenusTest, TheOpenDialogOffersEveryImageFirstAndEachPatternOnce)
{
    Start();
    UiFileDialog dialog(UiFileDialog::Open, nullptr);
    dialog.setFilter(TessaroApp::openFilter());
    const QStringList names = dialog.nameFilters();
    ASSERT_EQ(names.size(), 5);
    EXPECT_TRUE(names[0].startsWith(uiText(u"Strings/OpenFile/AllImages")));
    for (const char* pattern : {"*.vzk", "*.qm2", "*.qmt", "*.jpg", "*.tif"})
        EXPECT_TRUE(names[0].contains(QLatin1String(pattern))) << pattern;
    EXPECT_TRUE(names[4].startsWith(uiText(u"Strings/OpenFile/AllFiles")));
    for (const QString& name : names)
        EXPECT_EQ(name.count(QLatin1Char('(')), 1) << name.toStdString();
}

TEST_F(MainFrameMenusTest, TheDisplayOptionsPaletteShowsItsOptionsAndRunsThem)
{
    Start();
    QuintaraDoc* document = OpenLoaded(WriteRaw("a.VZK"));
    ASSERT_NE(document, nullptr);
    BaseDialogBar* display = frame->palette(CMainFrame::kDisplayControl);
    EXPECT_EQ(display->windowTitle(), uiText(u"Strings/PaletteTitle/DisplayControl"));
    const QList<QCheckBox*> boxes = display->findChildren<QCheckBox*>();
    ASSERT_EQ(boxes.size(), 4);
    for (QCheckBox* box : boxes)
        EXPECT_FALSE(box->text().isEmpty());
    QCheckBox* gamut = nullptr;
    for (QCheckBox* box : boxes)
        if (uiId(box) == 32817)
            gamut = box;
    ASSERT_NE(gamut, nullptr);
    gamut->click();
    Settle();
    EXPECT_NE(document->document()->viewSettings().displayFlags() & 4, 0);
    gamut->setChecked(false);
    app->commandRouter().updateControls(display, *display);
    EXPECT_TRUE(gamut->isChecked()) << "checked by the document";
}

} // namespace

namespace {

// The palettes of the first start after the first image, a second and back
// to the first, on a main window covering the work area as at a first start:
// each wholly on the work area, none over another, and at least half of the
// picture window uncovered; the development palettes, the histogram and the
// navigator are there. Where the work area has no room for all, the
// palettes held back stay hidden through the switches, and each comes from
// its View > Palettes item, on the work area and over no caption. `held`:
// the palettes held back.
void MainFrameMenusTest::CheckFirstStartPalettes(const char* picture, std::vector<CMainFrame::Palette>& held)
{
    Start();
    const QRect area(monitorWork.left, monitorWork.top, monitorWork.Width(), monitorWork.Height());
    frame->setGeometry(area);
    Settle();
    const CMainFrame::Palette kShownAlways[] = {CMainFrame::kContainer1, CMainFrame::kContainer2,
                                                CMainFrame::kHistogram, CMainFrame::kNavigator};
    // Each palette window the first image brings and its View > Palettes item.
    struct Item {
        CMainFrame::Palette palette;
        uint32_t command;
    };
    const Item kItems[] = {
        {CMainFrame::kHistogram, 32902},  {CMainFrame::kNavigator, 32901},   {CMainFrame::kInformation, 32903},
        {CMainFrame::kToneCurve, 32912},  {CMainFrame::kVersionStack, 32920}, {CMainFrame::kContainer1, 32922},
        {CMainFrame::kContainer2, 32923}, {CMainFrame::kContainer3, 32924},
    };
    auto shown = [this](CMainFrame::Palette p) {
        BaseDialogBar* bar = frame->palette(p);
        return bar && bar->isWindow() && bar->isVisible();
    };
    auto shownRects = [&] {
        std::vector<std::pair<int, QRect>> rects;
        for (const Item& item : kItems)
            if (shown(item.palette))
                rects.emplace_back(int(item.palette), frame->palette(item.palette)->floatingFrameRect());
        return rects;
    };
    auto heldBack = [&] {
        std::vector<CMainFrame::Palette> held;
        for (const Item& item : kItems)
            if (!shown(item.palette))
                held.push_back(item.palette);
        return held;
    };
    auto caption = [](const QRect& r) {
        return QRect(r.left(), r.top(), r.width(), std::min<int>(r.height(), PaletteManager::kCaptionStrip));
    };
    held.clear();
    auto check = [&](const char* when) {
        // The palettes come up as the image window's activation is handled,
        // which a loaded machine may take a while to get to.
        EXPECT_TRUE(WaitFor([&] { return std::all_of(std::begin(kShownAlways), std::end(kShownAlways), shown); }))
            << when;
        Settle();
        const std::vector<std::pair<int, QRect>> rects = shownRects();
        for (size_t i = 0; i < rects.size(); ++i) {
            EXPECT_TRUE(area.contains(rects[i].second)) << when << " palette " << rects[i].first;
            for (size_t j = i + 1; j < rects.size(); ++j)
                EXPECT_FALSE(rects[i].second.intersects(rects[j].second))
                    << when << ": palettes " << rects[i].first << " and " << rects[j].first;
        }
        UiMdiChild* image = frame->activeChild();
        ASSERT_NE(image, nullptr) << when;
        const QRect window(image->mapToGlobal(QPoint(0, 0)), image->size());
        int64_t covered = 0;
        for (const auto& [p, r] : rects) {
            const QRect both = r.intersected(window);
            covered += int64_t(both.width()) * both.height();
        }
        EXPECT_LE(2 * covered, int64_t(window.width()) * window.height()) << when << ": the picture window covered";
        if (held.empty())
            held = heldBack();
        EXPECT_EQ(heldBack(), held) << when << ": a palette held back came back by itself";
    };
    ASSERT_NE(OpenLoaded(WriteRaw("a.VZK")), nullptr);
    Settle();
    check("first image");
    UiMdiChild* first = frame->activeChild();
    ASSERT_NE(OpenLoaded(WriteRaw("b.VZK")), nullptr);
    Settle();
    check("second image");
    frame->setActiveChild(first);
    Settle();
    check("back to the first");
    // The screen as it shows the window and its palettes.
    if (QScreen* screen = frame->screen())
        xpSaveTestRender(screen->grabWindow(0).toImage(), QString::fromLatin1(picture));

    // Each palette held back comes from its menu item, on the work area and
    // over no other's caption.
    for (const Item& item : kItems) {
        if (std::find(held.begin(), held.end(), item.palette) == held.end())
            continue;
        SCOPED_TRACE(int(item.palette));
        QAction* action = MenuAction(item.command);
        ASSERT_NE(action, nullptr);
        EXPECT_TRUE(action->isEnabled());
        EXPECT_FALSE(action->isChecked());
        action->trigger();
        EXPECT_TRUE(WaitFor([&] { return shown(item.palette); }));
        Settle();
        const QRect r = frame->palette(item.palette)->floatingFrameRect();
        EXPECT_TRUE(area.contains(r));
        for (const auto& [p, t] : shownRects())
            if (p != int(item.palette)) {
                EXPECT_FALSE(r.intersects(caption(t))) << "over the caption of " << p;
            }
        EXPECT_TRUE(MenuAction(item.command)->isChecked());
    }
}

TEST_F(MainFrameMenusTest, AtTheFirstStartNoPaletteCoversAnotherAndSwitchingWindowsKeepsThat)
{
    std::vector<CMainFrame::Palette> held;
    CheckFirstStartPalettes("main-window-palettes.png", held);
    EXPECT_TRUE(held.empty()) << "room for every palette";
}

// The laptop screens: the palettes that find no room beside the picture
// start hidden.
TEST_F(MainFrameMenusTest, PalettesLeaveRoomOnASmallScreen1280x800)
{
    monitorScreen = XpRect(0, 0, 1280, 800);
    monitorWork = XpRect(0, 0, 1280, 800);
    std::vector<CMainFrame::Palette> held;
    CheckFirstStartPalettes("main-window-palettes-1280.png", held);
    EXPECT_FALSE(held.empty());
}

TEST_F(MainFrameMenusTest, PalettesLeaveRoomOnASmallScreen1366x768)
{
    monitorScreen = XpRect(0, 0, 1366, 768);
    monitorWork = XpRect(0, 0, 1366, 768);
    std::vector<CMainFrame::Palette> held;
    CheckFirstStartPalettes("main-window-palettes-1366.png", held);
    EXPECT_FALSE(held.empty());
}

// View > Parameter Sets after the first image: the palette opens on the
// work area where it covers no other palette when there is room, and never
// over another's caption strip; it is on top of the stack. Hidden and
// shown again it comes back at the same place, and it stays on top while
// the windows are switched and the palettes laid out and raised again.
void MainFrameMenusTest::CheckParameterSetsPlace(const char* picture)
{
    constexpr uint32_t kParameterSetsCommand = 32917;
    Start();
    ASSERT_NE(OpenLoaded(WriteRaw("a.VZK")), nullptr);
    Settle();
    BaseDialogBar* sets = frame->palette(CMainFrame::kParameterPool);
    ASSERT_NE(sets, nullptr);
    const QRect area(monitorWork.left, monitorWork.top, monitorWork.Width(), monitorWork.Height());
    auto others = [this, sets] {
        std::vector<QRect> rects;
        for (int p = 0; p < CMainFrame::kPaletteCount; ++p) {
            BaseDialogBar* bar = frame->palette(CMainFrame::Palette(p));
            if (bar && bar != sets && bar->isWindow() && bar->isVisible())
                rects.push_back(bar->floatingFrameRect());
        }
        return rects;
    };
    auto onTop = [this, sets] {
        const std::vector<QWidget*> stack = frame->placedPalettes();
        return !stack.empty() && stack.back() == sets;
    };
    auto shownOnTop = [&] { return sets->isVisible() && onTop(); };
    ASSERT_TRUE(WaitFor([&] { return others().size() >= 6u; }));
    Settle();

    // Is there room for it beside the others? Tried on a grid of the area.
    const QSize size = sets->floatingFrameRect().size();
    bool room = false;
    for (int y = area.top(); !room && y + size.height() <= area.bottom() + 1; y += 8)
        for (int x = area.left(); !room && x + size.width() <= area.right() + 1; x += 8) {
            const QRect r(QPoint(x, y), size);
            const std::vector<QRect> rects = others();
            room = std::none_of(rects.begin(), rects.end(), [&r](const QRect& t) { return t.intersects(r); });
        }

    auto check = [&](const char* when) {
        ASSERT_TRUE(WaitFor(shownOnTop)) << when;
        Settle();
        const QRect r = sets->floatingFrameRect();
        EXPECT_TRUE(area.contains(r)) << when;
        for (const QRect& t : others()) {
            const QRect caption(t.left(), t.top(), t.width(), std::min<int>(t.height(), PaletteManager::kCaptionStrip));
            EXPECT_FALSE(r.intersects(caption)) << when << ": over a caption";
            if (room) {
                EXPECT_FALSE(r.intersects(t)) << when << ": over a palette although there is room";
            }
        }
        EXPECT_TRUE(onTop()) << when;
    };
    MenuAction(kParameterSetsCommand)->trigger();
    Settle();
    check("opened");
    const QRect first = sets->floatingFrameRect();
    if (QScreen* screen = frame->screen())
        xpSaveTestRender(screen->grabWindow(0).toImage(), QString::fromLatin1(picture));

    // Hidden and shown again: the same place.
    MenuAction(kParameterSetsCommand)->trigger();
    Settle();
    EXPECT_TRUE(WaitFor([&] { return !sets->isVisible(); }));
    MenuAction(kParameterSetsCommand)->trigger();
    Settle();
    check("shown again");
    EXPECT_EQ(sets->floatingFrameRect(), first);

    // Another window and back: the containers lay out and show again, the
    // palettes are raised again; it stays where it was, on top.
    UiMdiChild* firstWindow = frame->activeChild();
    ASSERT_NE(OpenLoaded(WriteRaw("b.VZK")), nullptr);
    Settle();
    frame->setActiveChild(firstWindow);
    Settle();
    frame->raisePalettes();
    check("after switching windows");
    EXPECT_EQ(sets->floatingFrameRect(), first);
}

TEST_F(MainFrameMenusTest, ParameterSetsOpensClearOfThePalettesAndStaysOnTop1280)
{
    monitorScreen = XpRect(0, 0, 1280, 800);
    monitorWork = XpRect(0, 0, 1280, 760);
    CheckParameterSetsPlace("parameter-sets-1280.png");
}

TEST_F(MainFrameMenusTest, ParameterSetsOpensClearOfThePalettesAndStaysOnTop1600)
{
    monitorScreen = XpRect(0, 0, 1600, 1000);
    monitorWork = XpRect(0, 0, 1600, 960);
    CheckParameterSetsPlace("parameter-sets-1600.png");
}

} // namespace

// --- Printing to a PDF file -------------------------------------------------------

#include "XpTestModal.h"
#include "XpTestPdf.h"
#include "fixtures/ScopedEnv.h"
// Last: the JPEG library's header defines FAR.
#include "fixtures/JpegMaker.h"

namespace main_frame_menus_test {

namespace {

// File > Print with the PDF printer chosen, the preview's picture kept and
// Print pressed; the save dialog answered with the name in the folder (an
// empty name cancels it, and the print dialog is then closed).
xptest::PreviewedPage PrintToPdfFromTheMenu(QAction* print, const std::string& folder, const std::string& name)
{
    xptest::PreviewedPage seen;
    bool shown = false;
    xptest::whenModal([&](QWidget& modal) {
        auto* dialog = dynamic_cast<DlgPrintPreview*>(&modal);
        ASSERT_NE(dialog, nullptr);
        shown = true;
        xptest::choosePdfPrinterAndLook(*dialog, seen);
        xptest::whenModal([folder, name](QWidget& files) {
            xptest::nameThePdf(dynamic_cast<UiFileDialog&>(files), folder, name);
        });
        dialog->executeCommand(DlgPrintPreview::kIdPrint);
        if (name.empty()) {
            EXPECT_TRUE(dialog->isRunning()) << "a cancelled name keeps the dialog open";
            dialog->endDialog(2);
        }
    });
    EXPECT_NE(print, nullptr);
    if (print) {
        EXPECT_TRUE(print->isEnabled());
        print->trigger();
    }
    EXPECT_TRUE(shown);
    return seen;
}

} // namespace

// On a machine without a print queue: a generated RAW file and a JPEG, each
// printed from File > Print to the PDF printer, give the page the preview
// showed; a cancelled file name writes and says nothing.
TEST_F(MainFrameMenusTest, PrintsToPdfFromTheFileMenu)
{
    xpfixtures::ScopedEnv documents("XDG_DOCUMENTS_DIR", Native("documents"));
    std::filesystem::create_directories(Native("documents"));
    std::filesystem::create_directories(Native("out"));
    Start();
    const std::string out = Native("out");

    // A landscape RAW file on landscape A4; its preview level (a fifth) is
    // as large as the preview's page shows it.
    ASSERT_NE(OpenLoaded(WriteRaw("landscape.VZK", 2400, 1600)), nullptr);
    const xptest::PreviewedPage raw = PrintToPdfFromTheMenu(MenuAction(uiIdFilePrint), out, "landscape");
    xptest::expectA4PageAsPreviewed(Native("out/landscape.pdf"), raw, true, "tessaro-landscape");

    // A portrait JPEG, red on the left and blue on the right, on portrait
    // A4, its halves' colours as they were.
    const uint8_t left[3] = {200, 40, 40}, right[3] = {40, 60, 200};
    xpfixtures::JpegRecipe recipe;
    recipe.width = 120;
    recipe.height = 180;
    recipe.pixel = [&](int x, int, uint8_t rgb[3]) { std::copy(x < 60 ? left : right, (x < 60 ? left : right) + 3, rgb); };
    const std::vector<uint8_t> bytes = xpfixtures::MakeJpeg(recipe);
    Write("pictures/portrait.jpg", std::string(bytes.begin(), bytes.end()));
    ASSERT_NE(OpenLoaded(Native("pictures/portrait.jpg")), nullptr);
    EXPECT_EQ(prompts, std::vector<std::string>{bfGetString(u"Messages/DocumentRead/OpenJPEGFileAtFirst").ToUtf8()})
        << "the JPEG's first-open note was shown";
    const xptest::PreviewedPage jpeg = PrintToPdfFromTheMenu(MenuAction(uiIdFilePrint), out, "portrait");
    const QImage page = xptest::expectA4PageAsPreviewed(Native("out/portrait.pdf"), jpeg, false, "tessaro-portrait");
    if (!page.isNull()) {
        const QRect ink = xptest::inkBox(page, page.rect().adjusted(1, 1, -1, -1));
        EXPECT_TRUE(xptest::nearColour(page.pixel(ink.left() + ink.width() / 4, ink.center().y()),
                                       qRgb(left[0], left[1], left[2]), 10));
        EXPECT_TRUE(xptest::nearColour(page.pixel(ink.right() - ink.width() / 4, ink.center().y()),
                                       qRgb(right[0], right[1], right[2]), 10));
    }

    // Cancelling the file's name prints nothing and says nothing.
    PrintToPdfFromTheMenu(MenuAction(uiIdFilePrint), out, "");
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(out))
        written.push_back(entry.path().filename().string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"landscape.pdf", "portrait.pdf"}));
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(prompts.size(), 1u);
    if (!xptest::pdfRasteriserAvailable())
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed: the pages were not compared with the previews";
}

} // namespace main_frame_menus_test
