#include "tessaro/document/DocumentPlaceQueue.h"

#include <algorithm>

DocumentPlaceQueue::DocumentPlaceQueue(int32_t places, Hooks hooks) : m_places(places), m_hooks(std::move(hooks)) {}

DocumentPlaceQueue::~DocumentPlaceQueue()
{
    *m_alive = false;
}

void DocumentPlaceQueue::ask(const XpString& path, Ended ended)
{
    enqueue(path, std::move(ended));
    run();
}

void DocumentPlaceQueue::ask(const std::vector<XpString>& paths)
{
    for (const XpString& path : paths)
        enqueue(path, {});
    run();
}

void DocumentPlaceQueue::enqueue(const XpString& path, Ended ended)
{
    const auto waiting = std::find_if(m_waiting.begin(), m_waiting.end(),
                                      [&path](const Waiting& w) { return w.path == path; });
    if (waiting != m_waiting.end()) {
        // Asked again while it waits: both hear the one answer.
        if (ended)
            waiting->ended = [first = std::move(waiting->ended), ended = std::move(ended)](Outcome outcome) {
                if (first)
                    first(outcome);
                ended(outcome);
            };
        return;
    }
    m_waiting.push_back({path, std::move(ended)});
}

void DocumentPlaceQueue::handOn(Waiting file)
{
    ++m_reading;
    m_hooks.open(file.path, [this, alive = m_alive, ended = std::move(file.ended)](Outcome outcome) {
        if (!*alive) {
            if (ended)
                ended(outcome);
            return;
        }
        --m_reading;
        if (ended)
            ended(outcome);
        run();
    });
}

void DocumentPlaceQueue::run()
{
    // An opening that ends while the files are handed on (refused at once)
    // is seen by the count of the next file.
    if (m_running)
        return;
    m_running = true;
    std::vector<Waiting> refused;
    while (!m_waiting.empty()) {
        const bool open = m_hooks.isOpen && m_hooks.isOpen(m_waiting.front().path);
        const bool full = (m_hooks.openCount ? m_hooks.openCount() : 0) >= m_places;
        // A file still being read may yet be refused and free its place.
        if (!open && full && refused.empty() && m_reading > 0)
            break;
        Waiting next = std::move(m_waiting.front());
        m_waiting.pop_front();
        // The places are taken by documents that opened: the files that are
        // not open are refused, those that are come forward.
        if (!open && full)
            refused.push_back(std::move(next));
        else
            handOn(std::move(next));
    }
    m_running = false;
    if (refused.empty())
        return;
    std::vector<XpString> paths;
    for (const Waiting& w : refused)
        paths.push_back(w.path);
    if (m_hooks.refuse)
        m_hooks.refuse(paths);
    for (const Waiting& w : refused)
        if (w.ended)
            w.ended(Outcome::NoPlace);
}
