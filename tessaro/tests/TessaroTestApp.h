#pragma once
// The converter as its dialogs see it, for one test: the framework's
// application with the shipped string table, the window layer's application
// with the program's profile, and a settings folder and registry of the
// test's own. Messages for the user are recorded, not shown, and answered
// with `answer`.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QTimer>

#include "XpTestModal.h"
#include "XpTestPrompts.h"
#include "base/XpRegistry.h"
#include "fixtures/XpTempDir.h"
#include "framework/BfApplication.h"
#include "framework/BfNotification.h"
#include "ui/UiApp.h"
#include "ui/UiDialog.h"
#include "XpTestPaths.h"

using xptest::answerWithoutWindow;
using xptest::whenModal;

using xptest::PromptLog;

class TessaroTestApp : public xpfixtures::XpTempDirTest {
protected:
    struct Message {
        std::string text;
        uint32_t style;
    };

    TessaroTestApp()
    {
        XpRegistry::SetStoreFolder(Path("registry"));
        const char* saved = std::getenv("XDG_CONFIG_HOME");
        m_hadConfigHome = saved != nullptr;
        m_configHome = saved ? saved : "";
        ::setenv("XDG_CONFIG_HOME", Native("config").c_str(), 1);

        BfApplicationStart start;
        start.resourceFolder = XpString::FromUtf8(TESSARO_TEST_RESOURCES);
        bfCreateApplication(start);
        app = std::make_unique<UiApp>();
        app->setRegistryKey(u"Vize Corporation");
        app->setProfileName(u"tessaro\\2.0");
        app->setMessageHandler([this](const XpString& text, uint32_t style) {
            messages.push_back({text.ToUtf8(), style});
            return answer;
        });
    }

    ~TessaroTestApp() override
    {
        app.reset();
        bfDestroyApplication();
        if (m_hadConfigHome)
            ::setenv("XDG_CONFIG_HOME", m_configHome.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        XpRegistry::SetStoreFolder(XpString());
    }

    std::unique_ptr<UiApp> app;
    std::vector<Message> messages;
    uint32_t answer = bfPromptOk;

private:
    bool m_hadConfigHome = false;
    std::string m_configHome;
};
