#pragma once
// DocumentPlaceQueue: files asked to open while the converter keeps to a
// number of open documents, opened in the order asked.
//
// Each file asked for is looked at in turn: one already open (or being read)
// is passed on at once (its window comes forward); one that finds a free
// place is opened. When every place is taken while files this queue handed
// on are still being read, the rest wait: a file whose opening is refused
// (the memory guard, a damaged file, the user's No) takes no place, and the
// next waiting file opens in its stead once its answer has come. When the
// places are taken by documents that opened, the files left are refused
// together, and the user is told once.
//
// The queue reaches the documents through its hooks: how many are open or
// being read, whether a path is one of them, how a file is opened (with the
// call to make once its opening has ended), and how the user is told that
// files found no place. The call given with a file runs once its opening
// has ended, or at once when it was refused.
//
// Used on the user-interface thread.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "base/XpString.h"

class DocumentPlaceQueue {
public:
    // How the opening of a file ended: it opened, its opening refused it
    // (the memory guard, the reader, the user), or it found no place.
    enum class Outcome { Opened, Refused, NoPlace };
    using Ended = std::function<void(Outcome outcome)>;
    struct Hooks {
        std::function<int32_t()> openCount;
        std::function<bool(const XpString& path)> isOpen;
        // Opens the file; the call runs once its opening has ended (perhaps
        // before open returns).
        std::function<void(const XpString& path, Ended ended)> open;
        std::function<void(const std::vector<XpString>& paths)> refuse;
    };

    DocumentPlaceQueue(int32_t places, Hooks hooks);
    ~DocumentPlaceQueue();
    DocumentPlaceQueue(const DocumentPlaceQueue&) = delete;
    DocumentPlaceQueue& operator=(const DocumentPlaceQueue&) = delete;

    // Asks for the file; `ended` runs when its opening has ended, or when
    // it was refused. A path asked for again while it waits waits once, and
    // both calls hear its answer.
    void ask(const XpString& path, Ended ended = {});
    // Several files asked for at once, in order: those refused for want of
    // a place are told together.
    void ask(const std::vector<XpString>& paths);

    // Files waiting for a place, and files handed on still being read.
    size_t waitingCount() const { return m_waiting.size(); }
    int32_t readingCount() const { return m_reading; }

private:
    // Queues the file, joining one of the path already waiting.
    void enqueue(const XpString& path, Ended ended);

    struct Waiting {
        XpString path;
        Ended ended;
    };
    // Hands the waiting files on while places are free; refuses them when
    // the places are taken and nothing is being read.
    void run();
    void handOn(Waiting file);

    const int32_t m_places;
    Hooks m_hooks;
    std::deque<Waiting> m_waiting;
    int32_t m_reading = 0;
    bool m_running = false;
    // Cleared when the queue goes: an opening that ends later leaves it be.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
