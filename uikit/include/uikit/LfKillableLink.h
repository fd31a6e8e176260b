#pragma once
// LfKillableLink<T>: a link whose registered copies can all be cut off at
// once. Every copy a list receives (sharedCopy, clone) shares the wrapped
// link and one kill flag with the owner's object; kill sets that flag, so
// every copy registered before answers false and is dropped at its list's
// next firing, and then gives the owner's object a fresh flag, ready to be
// registered again.
//
// The flag is an atomic shared by the copies (not an observable value,
// whose list of attached front ends would be changed by copies made and
// dropped on the threads that fire their lists): copies may be fired and
// dropped on any thread while the owner kills. The owner's object itself
// belongs to one thread.

#include <atomic>

#include "uikit/LfLink.h"

template <class T>
class LfKillableLinkCore : public LfLink<T> {
public:
    explicit LfKillableLinkCore(XpSharedPtr<LfLink<T>> link)
        : m_link(std::move(link))
        , m_killed(new std::atomic<bool>(false))
    {
    }

    bool isAlive() const override { return deliverable() && m_link->isAlive(); }

    void kill()
    {
        m_killed->store(true);
        m_killed = XpSharedPtr<std::atomic<bool>>(new std::atomic<bool>(false));
    }

protected:
    bool deliverable() const { return m_link && !m_killed->load(); }

    XpSharedPtr<LfLink<T>> m_link;
    // Shared by every copy made before the next kill.
    XpSharedPtr<std::atomic<bool>> m_killed;
};

template <class T>
class LfKillableLink final : public LfKillableLinkCore<T> {
public:
    using LfKillableLinkCore<T>::LfKillableLinkCore;

    bool invoke(const T& value) override { return this->deliverable() && this->m_link->invoke(value); }
    LfLink<T>* clone() const override { return new LfKillableLink(*this); }
};

template <>
class LfKillableLink<void> final : public LfKillableLinkCore<void> {
public:
    using LfKillableLinkCore<void>::LfKillableLinkCore;

    bool invoke() override { return deliverable() && m_link->invoke(); }
    LfLink<void>* clone() const override { return new LfKillableLink(*this); }
};
