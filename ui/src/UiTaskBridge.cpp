#include "ui/UiTaskBridge.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "base/XpResult.h"
#include "platform/XpMessagePump.h"
#include "platform/XpQtMessagePump.h"

struct UiTaskTarget::State {
    std::atomic<bool> closed{false};
};

namespace {

enum class Outcome { Waiting, Running, Ran, Dropped };

struct SendCall {
    std::shared_ptr<UiTaskTarget::State> target;
    uint32_t message = 0;
    std::function<void()> call;
    Outcome outcome = Outcome::Waiting;  // guarded by the core's lock
};

} // namespace

struct UiTaskBridge::Core {
    std::thread::id gui;
    XpMessagePump* pump = nullptr;  // used only while !stopped, under the lock

    std::mutex lock;
    std::condition_variable done;
    std::deque<std::shared_ptr<SendCall>> sends;
    bool stopped = false;

    // User-interface thread: runs the waiting sent calls in order. A call
    // may run the event loop (a modal prompt), whose wake-ups serve the
    // calls behind it meanwhile.
    std::size_t serve()
    {
        std::size_t served = 0;
        for (;;) {
            std::shared_ptr<SendCall> next;
            {
                std::lock_guard<std::mutex> guard(lock);
                if (sends.empty())
                    break;
                next = std::move(sends.front());
                sends.pop_front();
                next->outcome = Outcome::Running;
            }
            const bool run = !next->target->closed.load(std::memory_order_acquire);
            if (run) {
                try {
                    next->call();
                } catch (...) {
                    // The call's failure stays with it; its sender is released.
                }
            }
            next->call = nullptr;
            {
                std::lock_guard<std::mutex> guard(lock);
                next->outcome = run ? Outcome::Ran : Outcome::Dropped;
            }
            done.notify_all();
            ++served;
        }
        return served;
    }

    // Takes the waiting calls that match out of the queue as dropped and
    // releases their senders; the calls are destroyed by the caller.
    template <class Match>
    std::vector<std::shared_ptr<SendCall>> drop(Match match, bool stop)
    {
        std::vector<std::shared_ptr<SendCall>> dropped;
        {
            std::lock_guard<std::mutex> guard(lock);
            stopped = stopped || stop;
            for (auto it = sends.begin(); it != sends.end();) {
                if (match(**it)) {
                    (*it)->outcome = Outcome::Dropped;
                    dropped.push_back(std::move(*it));
                    it = sends.erase(it);
                } else {
                    ++it;
                }
            }
        }
        done.notify_all();
        return dropped;
    }
};

namespace {

std::mutex g_currentLock;
std::shared_ptr<UiTaskBridge::Core> g_currentCore;
UiTaskBridge* g_currentBridge = nullptr;

std::shared_ptr<UiTaskBridge::Core> currentCore()
{
    std::lock_guard<std::mutex> guard(g_currentLock);
    return g_currentCore;
}

// The calls' captures are released outside every lock: a capture's
// destructor may post or send itself.
void release(std::vector<std::shared_ptr<SendCall>>& calls)
{
    for (const std::shared_ptr<SendCall>& call : calls)
        call->call = nullptr;
    calls.clear();
}

} // namespace

// --- UiTaskTarget -------------------------------------------------------------

UiTaskTarget::UiTaskTarget() : m_state(std::make_shared<State>()) {}

bool UiTaskTarget::post(uint32_t message, std::function<void()> call) const
{
    const std::shared_ptr<UiTaskBridge::Core> core = currentCore();
    if (!core || !call || isClosed())
        return false;
    auto run = [state = m_state, call = std::move(call)] {
        if (!state->closed.load(std::memory_order_acquire))
            call();
    };
    std::lock_guard<std::mutex> guard(core->lock);
    return !core->stopped && core->pump->Post(core->gui, message, std::move(run));
}

bool UiTaskTarget::send(uint32_t message, std::function<void()> call) const
{
    return sendWithin(message, std::move(call), -1) == XP_OK;
}

int32_t UiTaskTarget::sendWithin(uint32_t message, std::function<void()> call, int32_t timeoutMs) const
{
    const std::shared_ptr<UiTaskBridge::Core> core = currentCore();
    if (!core || !call || isClosed())
        return XP_E_ABANDONED;
    if (std::this_thread::get_id() == core->gui) {
        try {
            call();
        } catch (...) {
        }
        return XP_OK;
    }

    auto pending = std::make_shared<SendCall>();
    pending->target = m_state;
    pending->message = message;
    pending->call = std::move(call);
    std::unique_lock<std::mutex> lock(core->lock);
    // Checked under the lock: a close that ran before this point is seen
    // here, one that runs later finds the call in the queue.
    if (core->stopped || isClosed())
        return XP_E_ABANDONED;
    core->sends.push_back(pending);
    // One wake-up per call; a wake-up that finds the queue empty (an
    // earlier one served this call) does nothing.
    core->pump->Post(core->gui, XP_APP_MESSAGE_FIRST, [weak = std::weak_ptr<UiTaskBridge::Core>(core)] {
        if (const std::shared_ptr<UiTaskBridge::Core> served = weak.lock())
            served->serve();
    });
    const auto over = [&] { return pending->outcome == Outcome::Ran || pending->outcome == Outcome::Dropped; };
    if (timeoutMs >= 0) {
        const auto notStarted = [&] { return over() || pending->outcome == Outcome::Running; };
        if (!core->done.wait_for(lock, std::chrono::milliseconds(timeoutMs), notStarted)) {
            // Still in the queue: taken back, so it can never run on data
            // this sender is about to release.
            std::erase(core->sends, pending);
            pending->outcome = Outcome::Dropped;
            lock.unlock();
            pending->call = nullptr;
            return XP_E_TIMEOUT;
        }
    }
    core->done.wait(lock, over);
    return pending->outcome == Outcome::Ran ? XP_OK : XP_E_ABANDONED;
}

void UiTaskTarget::close() const
{
    m_state->closed.store(true, std::memory_order_release);
    if (const std::shared_ptr<UiTaskBridge::Core> core = currentCore()) {
        std::vector<std::shared_ptr<SendCall>> dropped =
            core->drop([this](const SendCall& call) { return call.target == m_state; }, false);
        release(dropped);
    }
}

bool UiTaskTarget::isClosed() const
{
    return m_state->closed.load(std::memory_order_acquire);
}

// --- UiTaskBridge -------------------------------------------------------------

UiTaskBridge::UiTaskBridge() : m_core(std::make_shared<Core>())
{
    m_previousPump = &xpMessagePump();
    m_pump = std::make_unique<XpQtMessagePump>();
    m_core->gui = std::this_thread::get_id();
    m_core->pump = m_pump.get();
    xpSetMessagePump(m_pump.get());
    std::lock_guard<std::mutex> guard(g_currentLock);
    g_currentCore = m_core;
    g_currentBridge = this;
}

UiTaskBridge::~UiTaskBridge()
{
    shutdown();
    {
        std::lock_guard<std::mutex> guard(g_currentLock);
        if (g_currentBridge == this) {
            g_currentCore.reset();
            g_currentBridge = nullptr;
        }
    }
    xpSetMessagePump(m_previousPump);
    // The calls still queued in the pump go with it, unrun.
    m_pump.reset();
}

UiTaskBridge* UiTaskBridge::instance()
{
    std::lock_guard<std::mutex> guard(g_currentLock);
    return g_currentBridge;
}

bool UiTaskBridge::isGuiThread()
{
    const std::shared_ptr<Core> core = currentCore();
    return core && core->gui == std::this_thread::get_id();
}

std::thread::id UiTaskBridge::guiThread() const
{
    return m_core->gui;
}

std::size_t UiTaskBridge::pendingSendCount() const
{
    std::lock_guard<std::mutex> guard(m_core->lock);
    return m_core->sends.size();
}

std::size_t UiTaskBridge::serveSends()
{
    return std::this_thread::get_id() == m_core->gui ? m_core->serve() : 0;
}

void UiTaskBridge::shutdown()
{
    std::vector<std::shared_ptr<SendCall>> dropped = m_core->drop([](const SendCall&) { return true; }, true);
    release(dropped);
    m_applicationTarget.close();
}
