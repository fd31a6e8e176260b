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
#include <mutex>
#include <string>
#include <vector>

#include <QApplication>
#include <QTimer>

#include "XpTestModal.h"
#include "base/XpRegistry.h"
#include "fixtures/XpTempDir.h"
#include "framework/BfApplication.h"
#include "framework/BfNotification.h"
#include "ui/UiApp.h"
#include "ui/UiDialog.h"

using xptest::answerWithoutWindow;
using xptest::whenModal;

// The messages of the framework's prompts, each answered OK, while the log
// lives (made after the framework's application, gone before it). Prompts
// may come from workers: the log is locked.
class PromptLog {
public:
    PromptLog() { bfApplication()->setHandlers(&PromptLog::onNotification, nullptr, this); }
    ~PromptLog() { bfApplication()->setHandlers(nullptr, nullptr, nullptr); }
    PromptLog(const PromptLog&) = delete;
    PromptLog& operator=(const PromptLog&) = delete;

    size_t count()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_messages.size();
    }
    // The messages so far, emptying the log.
    std::vector<std::string> take()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        std::vector<std::string> out;
        out.swap(m_messages);
        return out;
    }

private:
    static bool onNotification(XpSharedPtr<BfNotification> notification, void* context)
    {
        auto* self = static_cast<PromptLog*>(context);
        if (auto* prompt = dynamic_cast<BfNotificationWithPrompt*>(notification.get())) {
            std::lock_guard<std::mutex> guard(self->m_lock);
            self->m_messages.push_back(prompt->getMessage().ToUtf8());
            notification->setResult(bfPromptOk);
        }
        return true;
    }

    std::mutex m_lock;
    std::vector<std::string> m_messages;
};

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
