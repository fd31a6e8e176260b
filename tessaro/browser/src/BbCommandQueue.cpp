/*
 * Keeps the waiting commands in three levels, which pop() empties in the order control, urgent,
 * normal. push() fills the control and normal levels, while urgent is filled by promote() out of
 * normal. One lock guards the three levels, so each call is atomic, but the answer of isEmpty() or
 * a count may be outdated by the time the caller uses it.
 */
#include "tessaro_browser/BbCommandQueue.h"

#include <algorithm>

namespace tessaro_browser {

namespace {

// Strictly greater, so equal priorities count as unordered and the stable sorts and upper_bound
// below keep them in order of arrival.
bool higherFirst(const BbCommandPtr& a, const BbCommandPtr& b)
{
    return a->priority() > b->priority();
}

template <class Level, class Predicate>
void removeIf(Level& level, Predicate predicate)
{
    level.erase(std::remove_if(level.begin(), level.end(), predicate), level.end());
}

} // namespace

BbCommandQueue::~BbCommandQueue()
{
    XpSingleLock lock(&m_lock);
    m_control.clear();
    m_urgent.clear();
    m_normal.clear();
}

void BbCommandQueue::push(const BbCommandPtr& command, bool byPriority)
{
    if (!command)
        return;
    XpSingleLock lock(&m_lock);
    Level& level = command->isControl() ? m_control : m_normal;
    const int32_t kind = command->kind();
    // A new command of these two kinds replaces those of its kind still waiting in the same level.
    // One already popped is not affected.
    if (kind == kBbCommandCreateCommands || kind == kBbCommandHurryUpCommands)
        removeIf(level, [kind](const BbCommandPtr& queued) { return queued->kind() == kind; });
    if (!byPriority) {
        level.push_back(command);
        return;
    }
    // After the last command of greater or equal priority; the level is in
    // descending order wherever commands were inserted this way.
    const auto at = std::upper_bound(level.begin(), level.end(), command, higherFirst);
    // With priorities 5, 3, 3, 1 waiting, a new 3 goes between the second 3 and the 1.
    level.insert(at, command);
}

BbCommandPtr BbCommandQueue::pop()
{
    XpSingleLock lock(&m_lock);
    // A level is reached only when those before it are empty, so a steady flow of control commands
    // holds back the rest.
    for (Level* level : {&m_control, &m_urgent, &m_normal}) {
        if (!level->empty()) {
            BbCommandPtr next = level->front();
            level->pop_front();
            return next;
        }
    }
    return BbCommandPtr();
}

bool BbCommandQueue::isEmpty()
{
    XpSingleLock lock(&m_lock);
    return m_control.empty() && m_urgent.empty() && m_normal.empty();
}

// Records are matched by pointer, not by name, and kind 0 matches every kind. The control level is
// left alone, and a command already popped still runs.
void BbCommandQueue::cancel(const XpSharedPtr<BbContents>& contents, int32_t kind)
{
    XpSingleLock lock(&m_lock);
    const auto matches = [&](const BbCommandPtr& command) {
        return command->contents().get() == contents.get() && (kind == 0 || command->kind() == kind);
    };
    removeIf(m_urgent, matches);
    removeIf(m_normal, matches);
}

// Control commands stay even if they call themselves cancellable.
void BbCommandQueue::purgeCancellable()
{
    XpSingleLock lock(&m_lock);
    const auto cancellable = [](const BbCommandPtr& command) { return command->isCancellable(); };
    removeIf(m_urgent, cancellable);
    removeIf(m_normal, cancellable);
}

void BbCommandQueue::sortNormal()
{
    XpSingleLock lock(&m_lock);
    std::stable_sort(m_normal.begin(), m_normal.end(), higherFirst);
}

// Moves the matching normal commands to the urgent level, gathered in list order; kind 0 takes
// every kind. They go in at the front before the stable sort, so among equal priorities the latest
// promotion runs first: with A(2) urgent, promoting B(2) and C(3) gives B, C, A and then C, B, A.
void BbCommandQueue::promote(const BbContentsList& list, int32_t kind)
{
    XpSingleLock lock(&m_lock);
    Level promoted;
    for (const XpSharedPtr<BbContents>& record : list) {
        for (auto it = m_normal.begin(); it != m_normal.end();) {
            if ((*it)->contents().get() == record.get() && (kind == 0 || (*it)->kind() == kind)) {
                promoted.push_back(*it);
                it = m_normal.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Erasing keeps the order, but commands pushed without byPriority may still stand unsorted
    // here.
    std::stable_sort(m_normal.begin(), m_normal.end(), higherFirst);
    m_urgent.insert(m_urgent.begin(), promoted.begin(), promoted.end());
    std::stable_sort(m_urgent.begin(), m_urgent.end(), higherFirst);
}

size_t BbCommandQueue::controlCount()
{
    XpSingleLock lock(&m_lock);
    return m_control.size();
}

size_t BbCommandQueue::urgentCount()
{
    XpSingleLock lock(&m_lock);
    return m_urgent.size();
}

size_t BbCommandQueue::normalCount()
{
    XpSingleLock lock(&m_lock);
    return m_normal.size();
}

// A copy in the order pop() would serve; the command objects themselves are shared with the queue.
std::deque<BbCommandPtr> BbCommandQueue::snapshot()
{
    XpSingleLock lock(&m_lock);
    Level all = m_control;
    all.insert(all.end(), m_urgent.begin(), m_urgent.end());
    all.insert(all.end(), m_normal.begin(), m_normal.end());
    return all;
}

} // namespace tessaro_browser
