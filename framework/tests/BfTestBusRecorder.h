#pragma once
// Records what reaches an application's notification bus, so that tests can
// tell exactly what was posted and in which order.
//
// flush posts a marker and waits until the marker went by: the asynchronous
// queue delivers in posting order, so everything posted before flush was
// seen by then. Only asynchronous notifications are recorded.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "BfTestApplication.h"
#include "fixtures/WaitBudget.h"
#include "framework/BfNotification.h"
#include "framework/IBfNotificationObserver.h"

class BfTestBusRecorder final : public IBfNotificationObserver {
public:
    explicit BfTestBusRecorder(BfTestApplication& application) : BfTestBusRecorder(application.bus()) {}
    // Any bus, such as a whole application's.
    explicit BfTestBusRecorder(BfNotificationManager& bus) : m_bus(bus) { m_bus.addObserver(this); }
    // Waits until nothing posted before is still on its way to the recorder.
    ~BfTestBusRecorder() override
    {
        flush();
        m_bus.removeObserverAndWait(this);
    }
    BfTestBusRecorder(const BfTestBusRecorder&) = delete;
    BfTestBusRecorder& operator=(const BfTestBusRecorder&) = delete;

    bool notify(XpSharedPtr<BfNotification> notification) override
    {
        if (notification->isSynchronous())
            return false;
        // Signalled under the lock: once flush sees the marker, the recorder
        // is no longer touched by this call.
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_marker && notification->getData().get() == m_marker.get())
            m_markerSeen = true;
        else
            m_seen.push_back(notification);
        m_changed.notify_all();
        return false;
    }

    // Everything posted so far, in order; then starts afresh.
    std::vector<XpSharedPtr<BfNotification>> flush()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_marker = XpSharedPtr<BfObject>(new BfObject());
        m_markerSeen = false;
        XpSharedPtr<BfNotification> marker(
            new BfNotificationInternal(XpSharedPtr<BfDocument>(), bfNotificationGeneric, m_marker, false, true));
        lock.unlock();
        m_bus.postNotification(marker);
        lock.lock();
        EXPECT_TRUE(m_changed.wait_for(lock, xpfixtures::kWaitBudget, [this] { return m_markerSeen; }));
        std::vector<XpSharedPtr<BfNotification>> seen;
        seen.swap(m_seen);
        return seen;
    }

private:
    BfNotificationManager& m_bus;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<XpSharedPtr<BfNotification>> m_seen;
    XpSharedPtr<BfObject> m_marker;
    bool m_markerSeen = false;
};
