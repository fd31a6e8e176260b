#pragma once
// What pellora's main-window tests start from: settings, data, cache,
// documents and registry folders of the test's own, the shipped string
// tables, the program's services, a message-box host that records each box
// and gives one answer, an empty list of files to open, bounded waits that
// pump the events, and the main window over the test's settings folder.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include "PelloraTestFixtures.h"
#include "base/XpFileOperation.h"
#include "browser/BbUIObject.h"
#include "fixtures/JpegMaker.h"
#include "fixtures/ScopedEnv.h"
#include "fixtures/WaitBudget.h"
#include "fixtures/XpTempDir.h"
#include "pellora/browser/BrowserViewManager.h"
#include "pellora/app/MainFrame.h"
#include "pellora/app/MainFrameFragment.h"
#include "pellora/browser/PlBaseView.h"
#include "pellora/app/PelloraStartup.h"
#include "pellora/app/PelloraWinApp.h"
#include "pellora/common/PlMessageBoxHost.h"
#include "pellora/workspace/WorkspaceManager.h"

namespace pellora_test {

// Keeps the text of every box and answers each with `answer`.
class MainFrameBoxes : public pellora::PlMessageBoxHost {
public:
    int32_t show(int32_t, const XpString& text) override
    {
        shown.push_back(text.ToUtf8());
        return answer;
    }
    std::vector<std::string> shown;
    int32_t answer = 8;
};

class MainFrameFixture : public xpfixtures::XpTempDirTest {
protected:
    MainFrameFixture()
    {
        copyShippedTables(m_resources, true);
        EXPECT_TRUE(m_app.startServices(XpString::FromUtf8(m_resources.Dir().string())));
        m_previousBoxes = pellora::setPlMessageBoxHost(&boxes);
        pellora::pendingOpenList().clear();
    }
    ~MainFrameFixture() override
    {
        pellora::setPlMessageBoxHost(m_previousBoxes);
        pellora::pendingOpenList().clear();
        m_app.stopServices();
    }

    static void pump(int rounds = 5)
    {
        for (int i = 0; i < rounds; ++i)
            QCoreApplication::processEvents();
    }

    // Pumps until the condition holds, at most the tests' wait budget.
    template <class F>
    static bool waitFor(F condition)
    {
        const auto end = std::chrono::steady_clock::now() + xpfixtures::kWaitBudget;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // A key as the window system delivers it: to the widget with the
    // keyboard focus.
    static void typeKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << "no widget has the keyboard focus";
        QKeyEvent down(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(focus, &down);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers);
        QCoreApplication::sendEvent(focus, &up);
        pump(5);
    }

    // The main window over the test's settings folder. Its start-up chooser
    // only counts its runs and then runs `chooser` when given.
    std::unique_ptr<pellora::MainFrame> makeFrame(std::function<void(pellora::MainFrame&)> chooser = {})
    {
        auto frame = std::make_unique<pellora::MainFrame>(&m_app, XpString::FromUtf8(Native("settings")));
        pellora::MainFrame* raw = frame.get();
        frame->setStartupChooser([this, raw, chooser] {
            ++choosers;
            if (chooser)
                chooser(*raw);
        });
        return frame;
    }

    // Ten rounds of whatever is posted, each waiting a little for more.
    static void settleEvents()
    {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    // A small JPEG of one colour, lighter in red as `shade` grows.
    XpString jpeg(const std::string& name, int shade)
    {
        xpfixtures::JpegRecipe recipe;
        recipe.width = 64;
        recipe.height = 48;
        recipe.pixel = [shade](int, int, uint8_t rgb[3]) {
            rgb[0] = uint8_t(shade);
            rgb[1] = uint8_t(255 - shade);
            rgb[2] = 90;
        };
        return WriteBytes(name, xpfixtures::MakeJpeg(recipe));
    }

    // File > Add Files, or Add Folder, as the user picks them; the first
    // leaves the import running.
    static void chooseAndAddFiles(pellora::MainFrame& frame, const std::vector<XpString>& paths)
    {
        pellora::PlWorkspaceChoosers choosers;
        choosers.addFiles = [paths] { return paths; };
        frame.workspaceManager().setChoosers(choosers);
        frame.window().commandAction(210)->trigger();
    }
    static void addFiles(pellora::MainFrame& frame, const std::vector<XpString>& paths)
    {
        chooseAndAddFiles(frame, paths);
        settleEvents();
    }
    static void addFolder(pellora::MainFrame& frame, const XpString& folder)
    {
        pellora::PlWorkspaceChoosers choosers;
        choosers.addFolder = [folder] { return folder; };
        frame.workspaceManager().setChoosers(choosers);
        frame.window().commandAction(211)->trigger();
        settleEvents();
    }

    // The main window shown at 1100 x 760 with `paths` imported through
    // File > Add Files, once the thumbnails of `taken` (all, when empty) are
    // read and the browser shows that many files.
    std::unique_ptr<pellora::MainFrame> frameWithImported(const std::vector<XpString>& paths,
                                                          std::vector<XpString> taken = {})
    {
        if (taken.empty())
            taken = paths;
        auto frame = makeFrame();
        frame->window().resize(1100, 760);
        frame->window().show();
        QCoreApplication::processEvents();
        chooseAndAddFiles(*frame, paths);
        EXPECT_TRUE(waitFor([&] { return frame->allThumbnailsRead(taken) && fileCount(*frame) == int32_t(taken.size()); }));
        return frame;
    }

    static int32_t tileCount(pellora::MainFrame& frame)
    {
        std::vector<XpSharedPtr<browser::BbUIObjectContents>> tiles;
        frame.browserViewManager().getTiles(tiles, true);
        return int32_t(tiles.size());
    }

    // The files the browser shows: a RAW file with stored versions has a
    // tile for each besides its own, so tiles are not files.
    static int32_t fileCount(pellora::MainFrame& frame)
    {
        std::vector<XpSharedPtr<browser::BbUIObjectContents>> tiles;
        frame.browserViewManager().getTiles(tiles, true);
        std::set<const browser::BbContents*> files;
        for (const XpSharedPtr<browser::BbUIObjectContents>& tile : tiles)
            files.insert(tile->getContents().get());
        return int32_t(files.size());
    }

    static pellora::PlBaseView& canvas(pellora::MainFrame& frame)
    {
        return *dynamic_cast<pellora::PlBaseView*>(frame.browserViewManager().getBrowserView().get());
    }

    // The file's own tile (not one of its versions) in the style shown now.
    static XpSharedPtr<browser::BbUIObjectContents> tileOf(pellora::MainFrame& frame, const XpString& path)
    {
        std::vector<XpSharedPtr<browser::BbUIObjectContents>> tiles;
        frame.browserViewManager().getTiles(tiles, true);
        for (const XpSharedPtr<browser::BbUIObjectContents>& tile : tiles)
            if (tile->getContents() && tile->getContents()->getPath() == path && tile->getVersionIndex() == -1)
                return tile;
        return XpSharedPtr<browser::BbUIObjectContents>();
    }

    // Selects the file's tile alone and shows it in the active pane, as a
    // click on it in the strip does.
    static void showInPlace(pellora::MainFrame& frame, const XpString& path)
    {
        std::vector<XpSharedPtr<browser::BbUIObjectContents>> tiles;
        frame.browserViewManager().getTiles(tiles, true);
        for (const XpSharedPtr<browser::BbUIObjectContents>& tile : tiles) {
            if (tile->getContents()->getPath() == path) {
                frame.browserViewManager().clearSelection();
                frame.browserViewManager().selectTile(tile, true);
                frame.browserViewManager().contentsPreviewSelectedInPlace();
            }
        }
    }

    // The view at rest, its last frame drawn.
    // File > Save Workspace As under the name; answers the entry of the
    // recent workspaces' menu that opens it again (null when there is none).
    static QAction* saveAsAndRecall(pellora::MainFrame& frame, const XpString& saved)
    {
        frame.workspaceManager().setSaveAsChooser([saved] { return saved; });
        frame.window().commandAction(203)->trigger();
        EXPECT_TRUE(XpFileOperation::FileExists(saved)) << saved.ToUtf8();
        frame.window().rebuildHistoryMenu();
        QMenu* history = frame.window().topMenu(0)->actions().at(pellora::MainFrameFragment::kHistoryPosition)->menu();
        return history && !history->actions().isEmpty() ? history->actions().at(0) : nullptr;
    }

    static bool atRest(pellora::MainFrame& frame) { return !canvas(frame).isTicking(); }
    // What was asked of the view done (a change wakes it through an event)
    // and its frame drawn.
    static void settle(pellora::MainFrame& frame)
    {
        pump(10);
        ASSERT_TRUE(waitFor([&] { return atRest(frame); }));
    }

    // A press and release of the left button on the file's tile, as the
    // user makes them on the thumbnail view; the tile is scrolled into view
    // first when `reveal`.
    void clickFile(pellora::MainFrame& frame, const XpString& path, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                   bool reveal = false)
    {
        if (reveal) {
            const XpSharedPtr<browser::BbUIObjectContents> tile = tileOf(frame, path);
            ASSERT_TRUE(tile) << path.ToUtf8();
            frame.browserViewManager().revealItem(tile->getContents()->getLocation(), -1);
        }
        settle(frame);
        XpSharedPtr<browser::BbUIObjectContents> tile;
        ASSERT_TRUE(waitFor([&] {
            tile = tileOf(frame, path);
            return tile && atRest(frame) && !tile->getPreviousBounds().IsEmpty();
        })) << path.ToUtf8();
        QWidget* widget = canvas(frame).window();
        const XpRect b = tile->getPreviousBounds();
        const QPoint at((b.left + b.right) / 2, (b.top + b.bottom) / 2);
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, modifiers);
            // Clicks of their own, however near in place: never one
            // double-click.
            m_clickClock += 10000;
            event.setTimestamp(m_clickClock);
            QCoreApplication::sendEvent(widget, &event);
        }
        pump(10);
    }

    xpfixtures::ScopedEnv m_config{"XDG_CONFIG_HOME", Native("config")};
    xpfixtures::ScopedEnv m_data{"XDG_DATA_HOME", Native("data")};
    xpfixtures::ScopedEnv m_cache{"XDG_CACHE_HOME", Native("cache")};
    xpfixtures::ScopedEnv m_documents{"XDG_DOCUMENTS_DIR", Native("documents")};
    xpfixtures::ScopedEnv m_registry{"XP_REGISTRY_DIR", Native("registry")};
    xpfixtures::XpTempDir m_resources{"PelloraMainFrameResources"};
    pellora::PelloraWinApp m_app;
    MainFrameBoxes boxes;
    int choosers = 0;

private:
    pellora::PlMessageBoxHost* m_previousBoxes = nullptr;
    quint64 m_clickClock = 0;
};

} // namespace pellora_test
