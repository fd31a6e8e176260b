#pragma once
// A stand-in for the window side of a view: installs itself into a
// BfUIPlug, records the notifications and update requests that reach it and
// answers with a chosen value. Safe to be called from the dispatcher threads
// while the test reads it. The markers of BfTestBusRecorder::flush (code 0)
// are answered but not recorded.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "fixtures/WaitBudget.h"
#include "framework/BfNotification.h"
#include "framework/BfUIPlug.h"

class BfTestWindow {
public:
    explicit BfTestWindow(bool answer = true) : m_answer(answer) {}
    BfTestWindow(const BfTestWindow&) = delete;
    BfTestWindow& operator=(const BfTestWindow&) = delete;

    void attachTo(BfUIPlug& plug) { plug.setHandlers(&BfTestWindow::onNotification, &BfTestWindow::onUpdate, this); }

    void setAnswer(bool answer) { m_answer.store(answer); }

    std::vector<XpSharedPtr<BfNotification>> notifications() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_notifications;
    }
    std::vector<int32_t> codes() const
    {
        std::vector<int32_t> codes;
        for (const XpSharedPtr<BfNotification>& n : notifications())
            codes.push_back(n->getCode());
        return codes;
    }
    int32_t updates() const { return m_updates.load(); }
    void clear()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_notifications.clear();
        m_updates.store(0);
    }

    // Waits (at most five seconds) until count notifications arrived.
    bool waitForCount(size_t count) const
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, xpfixtures::kWaitBudget, [&] { return m_notifications.size() >= count; });
    }

private:
    static bool onNotification(XpSharedPtr<BfNotification> notification, void* context)
    {
        BfTestWindow* self = static_cast<BfTestWindow*>(context);
        if (notification->getCode() == bfNotificationGeneric)
            return self->m_answer.load();
        {
            std::lock_guard<std::mutex> guard(self->m_lock);
            self->m_notifications.push_back(notification);
        }
        self->m_changed.notify_all();
        return self->m_answer.load();
    }
    static int32_t onUpdate(void* context)
    {
        static_cast<BfTestWindow*>(context)->m_updates.fetch_add(1);
        return 0;
    }

    std::atomic<bool> m_answer;
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::vector<XpSharedPtr<BfNotification>> m_notifications;
    std::atomic<int32_t> m_updates{0};
};
