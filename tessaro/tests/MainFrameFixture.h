#pragma once
// The converter's main window for one test: a registry and settings folder
// of the test's own, the program's drawn bitmaps, and the window layer's
// application with the program's profile. The test sets up the frame
// (frame) and makes it with createFrame.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "base/XpRegistry.h"
#include "fixtures/ScopedEnv.h"
#include "fixtures/WaitBudget.h"
#include "fixtures/XpTempDir.h"
#include "framework/BfApplication.h"
#include "tessaro/controls/ControlImages.h"
#include "tessaro/app/MainFrame.h"
#include "ui/UiApp.h"
#include "ui/UiCmdUI.h"
#include "XpTestPaths.h"
#include "XpTestWait.h"

class MainFrameFixture : public xpfixtures::XpTempDirTest {
protected:
    MainFrameFixture()
    {
        XpRegistry::SetStoreFolder(Path("registry"));
        tessaroSetBitmapFolder(XpString::FromUtf8(TESSARO_TEST_BITMAPS));
        app = std::make_unique<UiApp>();
        app->setRegistryKey(u"Vize Corporation");
        app->setProfileName(u"tessaro\\2.0");
    }
    ~MainFrameFixture() override
    {
        frame.reset();
        app.reset();
        bfDestroyApplication();
        tessaroSetBitmapFolder(XpString());
        XpRegistry::SetStoreFolder(XpString());
    }

    // Makes the frame set up so far as the program does, with the shipped
    // string tables, and makes it the application's main frame.
    // The file browser's window is made only when asked for: it reads
    // folders.
    void createFrame(std::vector<XpString> arguments, bool browser = false)
    {
        frame->applyPlacement();
        CMainFrame::Start start;
        start.arguments = std::move(arguments);
        start.browser = browser;
        start.framework.resourceFolder = XpString::FromUtf8(TESSARO_TEST_RESOURCES);
        ASSERT_TRUE(frame->create(start));
        app->setMainFrame(frame.get());
        // A prompt waits for the main window to take it for as long as a
        // test waits for anything: the program's few seconds, after which
        // a window busy elsewhere counts as not answering, would let a
        // loaded machine drop a prompt that the test then misses.
        frame->setSendBound(xpfixtures::kWaitBudgetMilliseconds);
    }

    static void Settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // Serves the window until the condition holds or the tests' wait budget
    // is spent.
    static bool WaitFor(const std::function<bool()>& done)
    {
        return xptest::serveUntil(done, xptest::DeferredDeletes::Run);
    }

    // Every action of the menu and of its sub-menus, each sub-menu opened
    // (its update pass run, which may make its items anew) before its items
    // are taken.
    static void CollectActions(QMenu* menu, std::vector<QAction*>& out)
    {
        for (QAction* action : menu->actions()) {
            out.push_back(action);
            if (QMenu* sub = action->menu()) {
                emit sub->aboutToShow();
                CollectActions(sub, out);
            }
        }
    }

    // The menu bar's action of the command (sub-menus included), after the
    // menus' update passes; null when no menu item carries it.
    QAction* MenuAction(uint32_t id)
    {
        for (QAction* top : frame->menuBar()->actions()) {
            if (!top->menu())
                continue;
            emit top->menu()->aboutToShow();
            std::vector<QAction*> all;
            CollectActions(top->menu(), all);
            for (QAction* action : all)
                if (uiId(action) == id)
                    return action;
        }
        return nullptr;
    }

    std::unique_ptr<UiApp> app;
    std::unique_ptr<CMainFrame> frame;

private:
    xpfixtures::ScopedEnv m_configHome{"XDG_CONFIG_HOME", Native("config")};
};
