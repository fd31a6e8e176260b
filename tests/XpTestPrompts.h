#pragma once
// The framework's prompts during a window test: each is answered OK and its
// message recorded, while the log lives (made after the framework's
// application, gone before it). Prompts may come from workers: the log is
// locked.

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "framework/BfApplication.h"
#include "framework/BfNotification.h"

namespace xptest {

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
    // The messages so far.
    std::vector<std::string> messages()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_messages;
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

} // namespace xptest
