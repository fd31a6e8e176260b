#pragma once
// The converter's main window for one test: a registry and settings folder
// of the test's own, the program's drawn bitmaps, and the window layer's
// application with the program's profile. The test sets up the frame
// (frame) and makes it with createFrame.

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include <QCoreApplication>

#include "base/XpRegistry.h"
#include "fixtures/ScopedEnv.h"
#include "fixtures/XpTempDir.h"
#include "framework/BfApplication.h"
#include "tessaro/ControlImages.h"
#include "tessaro/MainFrame.h"
#include "ui/UiApp.h"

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
    }

    static void Settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    std::unique_ptr<UiApp> app;
    std::unique_ptr<CMainFrame> frame;

private:
    xpfixtures::ScopedEnv m_configHome{"XDG_CONFIG_HOME", Native("config")};
};
