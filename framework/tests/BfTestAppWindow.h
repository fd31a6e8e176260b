#pragma once
// The window side of an application in tests: installed as the
// application's notification handler (BfApplicationStart), it records what
// the application hands on and answers prompts.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "base/XpRegistry.h"
#include "fixtures/WaitBudget.h"
#include "framework/BfApplication.h"
#include "framework/BfNotification.h"
#include "XpTestPaths.h"

// The window side: records what the application hands on, in order, and
// answers prompts through `answer` (Cancel when it gives nothing).
class BfTestAppWindow {
public:
    static bool handle(XpSharedPtr<BfNotification> notification, void* context)
    {
        BfTestAppWindow* window = static_cast<BfTestAppWindow*>(context);
        int32_t answer = bfPromptCancel;
        const bool prompt = notification->isSynchronous();
        const int32_t type = notification->getType();
        if (type == bfNotificationTypeInformation || type == bfNotificationTypeWarning ||
            type == bfNotificationTypeError) {
            std::function<int32_t(const BfNotificationWithPrompt&)> answerer;
            {
                std::lock_guard<std::mutex> guard(window->m_lock);
                answerer = window->answer;
            }
            if (answerer)
                answer = answerer(static_cast<const BfNotificationWithPrompt&>(*notification));
        }
        {
            std::lock_guard<std::mutex> guard(window->m_lock);
            window->m_seen.push_back(notification);
            if (type == bfNotificationTypeProgress)
                window->m_percents.push_back(static_cast<BfNotificationProgress&>(*notification).getPercent());
            window->m_changed.notify_all();
        }
        if (prompt)
            notification->setResult(answer);
        return true;
    }

    std::vector<XpSharedPtr<BfNotification>> seen()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_seen;
    }
    // The percentages of the progress notifications as they arrived.
    std::vector<int32_t> percents()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_percents;
    }
    std::vector<XpSharedPtr<BfNotification>> prompts()
    {
        std::vector<XpSharedPtr<BfNotification>> out;
        for (const auto& n : seen())
            if (n->isSynchronous())
                out.push_back(n);
        return out;
    }
    // Posts a marker and waits until it arrived: the asynchronous queue
    // delivers in order, so everything posted before has arrived too.
    void flush()
    {
        XpSharedPtr<BfObject> marker(new BfObject());
        bfPostNotification(XpSharedPtr<BfNotification>(
            new BfNotificationInternal(XpSharedPtr<BfDocument>(), bfNotificationGeneric, marker, false, true)));
        // Notifications posted later by other threads may arrive after the
        // marker: it is looked for, not expected last.
        std::unique_lock<std::mutex> lock(m_lock);
        EXPECT_TRUE(m_changed.wait_for(lock, xpfixtures::kWaitBudget, [&] {
            return std::any_of(m_seen.rbegin(), m_seen.rend(),
                               [&](const XpSharedPtr<BfNotification>& n) { return n->getData().get() == marker.get(); });
        }));
    }
    // The same for the synchronous queue: a synchronous marker is answered
    // only once every prompt posted before it has been handed on.
    void flushPrompts()
    {
        XpSharedPtr<BfNotification> marker(new BfNotificationInternal(
            XpSharedPtr<BfDocument>(), bfNotificationGeneric, XpSharedPtr<BfObject>(), true, false));
        bfPostNotification(marker);
        EXPECT_EQ(marker->waitForResult(xpfixtures::kWaitBudgetSeconds), XP_OK);
    }
    // Makes the framework's application with the test resources, its
    // settings in registryFolder and this window answering its prompts.
    BfApplication* startApplication(const XpString& registryFolder)
    {
        XpRegistry::SetStoreFolder(registryFolder);
        BfApplicationStart start;
        start.resourceFolder = XpString::FromUtf8(BF_TEST_RESOURCE_DIR);
        start.notificationHandler = &BfTestAppWindow::handle;
        start.context = this;
        return bfCreateApplication(start);
    }
    void setAnswer(std::function<int32_t(const BfNotificationWithPrompt&)> a)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        answer = std::move(a);
    }

private:
    std::mutex m_lock;
    std::vector<XpSharedPtr<BfNotification>> m_seen;
    std::vector<int32_t> m_percents;
    std::condition_variable m_changed;
    std::function<int32_t(const BfNotificationWithPrompt&)> answer;
};
