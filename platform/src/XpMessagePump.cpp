/*
 * Keeps a queue of messages for each thread and runs a thread's handlers when that thread pumps.
 * Posting may come from any thread and names the target, while pumping, counting and discarding
 * act on the calling thread's queue. One lock guards the queues and is released before handlers
 * run or are destroyed. The free functions go through the installed pump, or a built-in one when
 * none is installed.
 */
#include "platform/XpMessagePump.h"

#include <algorithm>
#include <atomic>
#include <utility>

bool XpQueuedMessagePump::Post(std::thread::id target, uint32_t id, XpMessageHandler handler)
{
    if (!handler)
        return false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_queues[target].push_back(Message{id, std::move(handler)});
    }
    // Called after the message is queued and the lock released, so a thread woken by it finds the
    // message and can take the lock.
    OnPosted(target);
    return true;
}

bool XpQueuedMessagePump::PumpOne(uint32_t first, uint32_t last)
{
    XpMessageHandler handler;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const auto queue = m_queues.find(std::this_thread::get_id());
        if (queue == m_queues.end())
            return false;
        std::deque<Message>& messages = queue->second;
        // Picks the oldest message in the inclusive id range; messages outside it keep their
        // place.
        const auto found = std::find_if(messages.begin(), messages.end(), [&](const Message& message) {
            return message.id >= first && message.id <= last;
        });
        if (found == messages.end())
            return false;
        handler = std::move(found->handler);
        messages.erase(found);
        // Removing empty queues keeps the map from growing with threads that have ended.
        if (messages.empty())
            m_queues.erase(queue);
    }
    // Outside the lock: the handler may post or pump itself. A handler that
    // throws counts as run; the exception stops here.
    try {
        handler();
    } catch (...) {
    }
    return true;
}

std::size_t XpQueuedMessagePump::PendingCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto queue = m_queues.find(std::this_thread::get_id());
    return queue == m_queues.end() ? 0 : queue->second.size();
}

void XpQueuedMessagePump::DiscardPending()
{
    std::deque<Message> dropped;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const auto queue = m_queues.find(std::this_thread::get_id());
        if (queue == m_queues.end())
            return;
        dropped = std::move(queue->second);
        m_queues.erase(queue);
    }
    // The handlers (and what they captured) are released outside the lock.
}

namespace {

std::atomic<XpMessagePump*> g_installedPump{nullptr};

XpMessagePump& defaultPump()
{
    static XpQueuedMessagePump pump;
    return pump;
}

} // namespace

XpMessagePump& xpMessagePump()
{
    XpMessagePump* pump = g_installedPump.load(std::memory_order_acquire);
    return pump ? *pump : defaultPump();
}

void xpSetMessagePump(XpMessagePump* pump)
{
    // The pump is not owned: it must outlive its use here. Null brings back the built-in pump.
    g_installedPump.store(pump, std::memory_order_release);
}

bool xpPostThreadMessage(std::thread::id target, uint32_t id, XpMessageHandler handler)
{
    return xpMessagePump().Post(target, id, std::move(handler));
}

bool xpPumpAppMessage()
{
    return xpMessagePump().PumpOne(XP_APP_MESSAGE_FIRST, XP_APP_MESSAGE_LAST);
}
