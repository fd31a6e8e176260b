#include "ui/UIAdapterForWin.h"

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "framework/BfNotification.h"
#include "ui/UiCommandIds.h"

// What dispatchers posted for one window and it has not run yet.
struct UiWindowAdapter::Posted {
    std::mutex lock;
    std::deque<XpSharedPtr<BfNotification>> notifications;  // guarded by lock
    bool redraw = false;                                    // guarded by lock
    bool taskQueued = false;                                // guarded by lock
    std::atomic<int32_t> sendBoundMs{kDefaultSendBoundMs};
};

namespace {

struct Entry {
    UiWindowAdapter* adapter;
    UiTaskTarget target;
    std::shared_ptr<UiWindowAdapter::Posted> posted;
};

// The open adapters by their numbers. A number is never given twice, so a
// late callback can never reach another window that took the place of a
// closed one.
std::mutex g_adaptersLock;
std::map<uintptr_t, Entry> g_adapters;
std::atomic<uintptr_t> g_nextSerial{1};

bool lookUp(void* context, Entry* entry)
{
    std::lock_guard<std::mutex> guard(g_adaptersLock);
    const auto found = g_adapters.find(reinterpret_cast<uintptr_t>(context));
    if (found == g_adapters.end())
        return false;
    *entry = found->second;
    return true;
}

} // namespace

UiWindowAdapter::UiWindowAdapter() : m_serial(g_nextSerial.fetch_add(1)), m_posted(std::make_shared<Posted>())
{
    std::lock_guard<std::mutex> guard(g_adaptersLock);
    g_adapters.emplace(m_serial, Entry{this, m_target, m_posted});
}

void UiWindowAdapter::setSendBound(int32_t milliseconds)
{
    m_posted->sendBoundMs.store(milliseconds < 0 ? 0 : milliseconds, std::memory_order_relaxed);
}

int32_t UiWindowAdapter::sendBound() const
{
    return m_posted->sendBoundMs.load(std::memory_order_relaxed);
}

void UiWindowAdapter::runPosted()
{
    std::deque<XpSharedPtr<BfNotification>> notifications;
    bool redrawNow = false;
    {
        std::lock_guard<std::mutex> guard(m_posted->lock);
        notifications.swap(m_posted->notifications);
        redrawNow = m_posted->redraw;
        m_posted->redraw = false;
        m_posted->taskQueued = false;
    }
    for (XpSharedPtr<BfNotification>& notification : notifications) {
        if (m_target.isClosed())
            return;
        notify(std::move(notification));
    }
    if (redrawNow && !m_target.isClosed())
        redraw();
}

UiWindowAdapter::~UiWindowAdapter()
{
    closeAdapter();
}

void UiWindowAdapter::closeAdapter()
{
    {
        std::lock_guard<std::mutex> guard(g_adaptersLock);
        g_adapters.erase(m_serial);
    }
    m_target.close();
}

void* UiWindowAdapter::plugContext() const
{
    return reinterpret_cast<void*>(m_serial);
}

void UiWindowAdapter::connectPlug(BfUIPlug& plug)
{
    plug.setHandlers(&UiWindowAdapter::notifyCallback, &UiWindowAdapter::redrawCallback, plugContext());
}

void UiWindowAdapter::disconnectPlug(BfUIPlug& plug)
{
    plug.setHandlers(nullptr, nullptr, nullptr);
}

namespace {

// Queues the notification (or, with null, a redraw) for the window and makes
// sure one task is on its way to run what is queued.
bool postToWindow(const Entry& entry, XpSharedPtr<BfNotification> notification)
{
    {
        std::lock_guard<std::mutex> guard(entry.posted->lock);
        if (notification)
            entry.posted->notifications.push_back(std::move(notification));
        else
            entry.posted->redraw = true;
        if (entry.posted->taskQueued)
            return true;
        entry.posted->taskQueued = true;
    }
    // The task runs only while the target is open, that is while the
    // adapter lives.
    if (entry.target.post(uiMsgWindowPosted, [adapter = entry.adapter] { adapter->runPosted(); }))
        return true;
    std::lock_guard<std::mutex> guard(entry.posted->lock);
    entry.posted->taskQueued = false;
    return false;
}

} // namespace

bool UiWindowAdapter::notifyCallback(XpSharedPtr<BfNotification> notification, void* context)
{
    Entry entry{};
    if (!lookUp(context, &entry) || !notification)
        return false;
    if (UiTaskBridge::isGuiThread()) {
        // On the window's own thread: at once, after what was posted before.
        entry.adapter->runPosted();
        return entry.adapter->notify(std::move(notification));
    }
    if (!notification->isSynchronous())
        return postToWindow(entry, std::move(notification));
    bool taken = false;
    const int32_t bound = entry.posted->sendBoundMs.load(std::memory_order_relaxed);
    entry.target.sendWithin(
        uiMsgWindowCallback,
        [adapter = entry.adapter, &taken, notification = std::move(notification)] {
            // What was posted before the prompt reaches the window first.
            adapter->runPosted();
            taken = adapter->notify(notification);
        },
        bound);
    return taken;
}

int32_t UiWindowAdapter::redrawCallback(void* context)
{
    Entry entry{};
    if (!lookUp(context, &entry))
        return 0;
    if (UiTaskBridge::isGuiThread()) {
        entry.adapter->runPosted();
        return entry.adapter->redraw();
    }
    postToWindow(entry, XpSharedPtr<BfNotification>());
    return 0;
}
