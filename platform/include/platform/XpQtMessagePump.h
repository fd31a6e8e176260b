#pragma once
// The message pump of the graphical programs: thread messages are queued as
// by XpQueuedMessagePump, and every post also wakes the target thread's Qt
// event loop, which then runs one of that thread's messages. A thread that
// waits pumps its private messages itself (PumpOne), so a message runs once,
// whichever comes first.
//
// Only threads attached to the pump are woken: the thread that constructs it
// (the user-interface thread, which runs the application's event loop) and
// any thread that calls AttachCurrentThread. Messages for other threads wait
// for that thread to pump them.

#include <map>
#include <mutex>
#include <thread>

#include "platform/XpMessagePump.h"

class XpQtMessagePump final : public XpQueuedMessagePump {
public:
    // Construct on the thread whose event loop is to run its messages.
    XpQtMessagePump();
    // Destroy on the constructing thread, after every other attached thread
    // has detached.
    ~XpQtMessagePump() override;

    // The calling thread's event loop runs its messages from now on / no
    // longer (messages already queued stay queued).
    void AttachCurrentThread();
    void DetachCurrentThread();

protected:
    void OnPosted(std::thread::id target) override;

private:
    class Receiver;

    std::mutex m_receiversLock;
    std::map<std::thread::id, Receiver*> m_receivers;
};
