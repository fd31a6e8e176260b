#include "ui/UiHeldRequests.h"

#include <QApplication>

UiHeldRequests::UiHeldRequests(HoldTest holds) : m_holds(std::move(holds))
{
    if (!m_holds)
        m_holds = &UiHeldRequests::modalDialogOpen;
    m_retry.setInterval(kRetryMs);
    connect(&m_retry, &QTimer::timeout, this, [this] { runQueued(); });
}

bool UiHeldRequests::modalDialogOpen() { return QApplication::activeModalWidget() != nullptr; }

void UiHeldRequests::add(Request request)
{
    if (!request)
        return;
    m_queue.push_back(std::move(request));
    runQueued();
}

void UiHeldRequests::runQueued()
{
    // A request that shows a dialog runs an event loop: what arrives
    // meanwhile waits for it to end rather than running inside it.
    if (m_running)
        return;
    while (!m_queue.empty()) {
        if (m_holds()) {
            if (!m_retry.isActive())
                m_retry.start();
            return;
        }
        Request request = std::move(m_queue.front());
        m_queue.pop_front();
        m_running = true;
        request();
        m_running = false;
    }
    m_retry.stop();
}
