#pragma once
// LfWaitLink: a link that sets an event when it is fired, for a thread that
// waits (or polls) until a list has fired. The list receives the very
// object its creator holds (sharedCopy answers the object itself; a wait
// link cannot be cloned). It answers alive = false until its creator says
// otherwise, so a list drops it after firing it once.
//
// Create it with lfCreate<LfWaitLink>(). The event may be waited on or
// tried from any thread, and the link fired from any thread.

#include <atomic>

#include "base/XpWaitable.h"
#include "uikit/LfLink.h"
#include "uikit/LfObject.h"

class LfWaitLink final : public LfLink<void>, public LfObject {
public:
    LfWaitLink() = default;

    XpSharedPtr<LfLink<void>> sharedCopy() const override { return sharedThis<LfWaitLink>(); }
    // Sets the event (waking every waiter); answers alive.
    bool invoke() override
    {
        m_event.Set(true);
        return m_alive.load();
    }
    bool isAlive() const override { return m_alive.load(); }
    LfLink<void>* clone() const override { return nullptr; }

    XpManualEvent& event() { return m_event; }
    void setAlive(bool alive) { m_alive.store(alive); }

private:
    XpManualEvent m_event{false};
    std::atomic<bool> m_alive{false};
};
