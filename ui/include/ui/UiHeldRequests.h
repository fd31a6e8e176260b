#pragma once
// UiHeldRequests: requests that reach a program from outside (files handed
// over by a second start, messages of the other programs) and must not land
// in the middle of a question the user is answering.
//
// A request added while the hold test answers true (by default: while a
// modal dialog is open) waits; the queue is tried again on a timer every
// 200 ms and by runQueued, and the requests run in the order they were
// added once the hold is over. A request that opens a dialog of its own
// holds the ones behind it until that dialog has closed, and a request never
// runs inside another.
//
// Used on the user-interface thread.

#include <cstdint>
#include <deque>
#include <functional>

#include <QObject>
#include <QTimer>

class UiHeldRequests : public QObject {
public:
    using Request = std::function<void()>;
    // Whether requests must wait now.
    using HoldTest = std::function<bool()>;
    static constexpr int32_t kRetryMs = 200;

    explicit UiHeldRequests(HoldTest holds = {});

    // Queues the request and runs the queue, unless held.
    void add(Request request);
    // Runs the requests that wait, in order, unless held.
    void runQueued();
    int32_t queuedCount() const { return int32_t(m_queue.size()); }

    // Whether a modal dialog of the application is open: the default hold.
    static bool modalDialogOpen();

private:
    HoldTest m_holds;
    std::deque<Request> m_queue;
    bool m_running = false;
    QTimer m_retry;
};
