#pragma once
// Thread messages: work handed to one particular thread.
//
// Some work must run on a given thread, above all on the user-interface
// thread that owns every window. Other threads post it there as a message:
// an identifier and a handler. The target thread runs its messages from its
// event loop; a thread that blocks while waiting for an answer pumps the
// program's private messages (XP_APP_MESSAGE_FIRST to XP_APP_MESSAGE_LAST)
// between its polls, so that work posted to it meanwhile does not wait behind
// the wait and no answer that depends on that work can dead-lock.
//
// The process has one current pump (xpMessagePump). A plain queued pump
// serves programs and tests without an event loop; the graphical programs
// install the Qt pump at start-up, which also wakes the target thread's
// event loop.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

// The program's private messages. The first one hands a prompt to the main
// window.
inline constexpr uint32_t XP_APP_MESSAGE_FIRST = 0x9388;
inline constexpr uint32_t XP_APP_MESSAGE_LAST = 0x9392;
inline constexpr uint32_t XP_APP_MESSAGE_PROMPT = 0x9388;

using XpMessageHandler = std::function<void()>;

class XpMessagePump {
public:
    virtual ~XpMessagePump() = default;

    // Queues a message for the thread `target` and returns at once; false
    // (nothing queued) for an empty handler.
    virtual bool Post(std::thread::id target, uint32_t id, XpMessageHandler handler) = 0;

    // On the calling thread: removes the oldest of its queued messages whose
    // identifier lies in [first, last], runs its handler and answers true;
    // false when there is none. Messages outside the range stay queued in
    // their order.
    virtual bool PumpOne(uint32_t first, uint32_t last) = 0;

    // Messages queued for the calling thread.
    virtual std::size_t PendingCount() const = 0;
};

// Keeps one first-in first-out queue per target thread; a thread's messages
// run only when that thread pumps them.
class XpQueuedMessagePump : public XpMessagePump {
public:
    XpQueuedMessagePump() = default;
    ~XpQueuedMessagePump() override = default;
    XpQueuedMessagePump(const XpQueuedMessagePump&) = delete;
    XpQueuedMessagePump& operator=(const XpQueuedMessagePump&) = delete;

    bool Post(std::thread::id target, uint32_t id, XpMessageHandler handler) override;
    bool PumpOne(uint32_t first, uint32_t last) override;
    std::size_t PendingCount() const override;

    // Drops every message queued for the calling thread without running it
    // (a thread that ends without pumping calls this).
    void DiscardPending();

protected:
    // Called after a message was queued, outside the pump's lock.
    virtual void OnPosted(std::thread::id /*target*/) {}

private:
    struct Message {
        uint32_t id;
        XpMessageHandler handler;
    };

    mutable std::mutex m_lock;
    std::map<std::thread::id, std::deque<Message>> m_queues;
};

// The process's current pump: the one installed last, else a queued pump of
// its own. Installing null goes back to that default. The installed pump
// must outlive every use; install it before other threads start posting.
XpMessagePump& xpMessagePump();
void xpSetMessagePump(XpMessagePump* pump);

// Posts to / pumps the current pump.
bool xpPostThreadMessage(std::thread::id target, uint32_t id, XpMessageHandler handler);
// Runs at most one of the calling thread's private messages
// (XP_APP_MESSAGE_FIRST to XP_APP_MESSAGE_LAST); true when one ran.
bool xpPumpAppMessage();
