#pragma once
// LfKillableLink<T>: a link whose registered copies can all be cut off at
// once. Every copy a list receives (sharedCopy, clone) shares the wrapped
// link and one locked kill flag with the owner's object; kill sets that
// flag, so every copy registered before answers false and is dropped at its
// list's next firing, and then gives the owner's object a fresh flag, ready
// to be registered again. A link may be killed from any thread; the owner's
// object itself belongs to one thread.

#include "uikit/LfLink.h"
#include "uikit/LfValue.h"

template <class T>
class LfKillableLinkCore : public LfLink<T> {
public:
    using Flag = LfValue<bool, 1, 0>;

    explicit LfKillableLinkCore(XpSharedPtr<LfLink<T>> link)
        : m_link(std::move(link))
        , m_killed(false)
    {
    }

    bool isAlive() const override { return deliverable() && m_link->isAlive(); }

    void kill()
    {
        m_killed.base()->assign(true);
        m_killed.renewBase(true);
        m_killed.base()->assign(false);
    }

protected:
    bool deliverable() const { return m_link && !m_killed.get(); }

    XpSharedPtr<LfLink<T>> m_link;
    // Copying a killable link copies the front end, which binds it to the
    // same flag state.
    Flag m_killed;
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
