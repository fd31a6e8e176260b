#pragma once
// Observable values: user-interface state bound to model state without
// either side knowing the other.
//
// Each party holds its own front end, an LfValue<T, Locked, Compare>; front
// ends bound to each other share one state object (LfValueBase), which
// holds the value and the front ends attached to it, in attaching order.
//
// Setting a value (LfValue::operator=, LfValueBase::set) first offers it to
// the request links of every front end sharing the state. When none has a
// request link the value is assigned; otherwise the request links decide,
// and one that accepts calls assign on the state object itself, possibly
// with a corrected value. Assigning stores the value and fires the change
// links of every attached front end, the first-attached first, with the
// value passed to assign.
//
// Locked = 1: the state object's lock guards the stored value (the compare
//   and store of assign, the reads of get, bind and renewBase), so the value
//   may be set and read on several threads. The request phase and all
//   firing run without the lock, on the thread that sets the value. Binding
//   and adding links belong to the owners' thread.
// Compare = 1: assigning a value equal to the stored one does nothing (a
//   NaN never equals anything, so it is always stored and notified);
//   Compare = 0 stores and notifies every time.
//
// A fresh state object holds T's value-initialised value: false, 0, 0.0, an
// empty text, an all-zero rectangle, an empty vector.
//
// Change links may read the value or set it again (a nested set runs to
// completion inside the outer firing). A link that attaches or detaches
// front ends while a state object fires may make that pass skip one.

#include <algorithm>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/XpSharedPtr.h"
#include "base/XpSyncObject.h"
#include "uikit/LfLink.h"

template <class T, int Locked, int Compare>
class LfValue;


template <class T, int Locked, int Compare>
class LfValueBase {
public:
    using Front = LfValue<T, Locked, Compare>;

    LfValueBase() = default;
    virtual ~LfValueBase() = default;
    LfValueBase(const LfValueBase&) = delete;
    LfValueBase& operator=(const LfValueBase&) = delete;

    // The request protocol: every attached front end's request links are
    // offered the value; when none remains, the value is assigned.
    void set(const T& value)
    {
        std::size_t requestLinks = 0;
        for (std::size_t i = 0; i < m_fronts.size(); ++i) {
            LfLinkList<T>& links = m_fronts[i]->requestLinks();
            links.fire(value);
            requestLinks += links.size();
        }
        if (requestLinks == 0)
            assign(value);
    }

    // Stores the value and fires every attached front end's change links.
    void assign(const T& value)
    {
        {
            XpSingleLock guard(lock());
            if constexpr (Compare != 0) {
                if (m_value == value)
                    return;
            }
            m_value = value;
        }
        for (std::size_t i = 0; i < m_fronts.size(); ++i)
            m_fronts[i]->changeLinks().fire(value);
    }

    T get() const
    {
        XpSingleLock guard(lock());
        return m_value;
    }

    // Stores the value without firing anything (a control that already
    // shows it keeps the state in line).
    void store(const T& value)
    {
        XpSingleLock guard(lock());
        m_value = value;
    }

    // Changes the stored value in place (under the lock of a locked value)
    // without asking or firing any link: for state that every holder reads
    // when it needs it, such as per-item selection bits.
    template <class F>
    void modifyQuietly(F&& change)
    {
        XpSingleLock guard(lock());
        change(m_value);
    }

    void attach(Front* front) { m_fronts.push_back(front); }
    // Removes every occurrence, keeping the order of the others.
    void detach(Front* front) { std::erase(m_fronts, front); }
    std::size_t attachedCount() const { return m_fronts.size(); }

private:
    // The lock of a locked value; none (a null lock locks nothing) otherwise.
    XpSyncObject* lock() const
    {
        if constexpr (Locked != 0)
            return &m_lock;
        else
            return nullptr;
    }

    std::vector<Front*> m_fronts;
    T m_value{};
    mutable std::conditional_t<Locked != 0, XpCriticalSection, bool> m_lock{};
};

template <class T, int Locked, int Compare>
class LfValue {
public:
    using Base = LfValueBase<T, Locked, Compare>;

    // A fresh state object holding the value-initialised T.
    LfValue() { createBase(); }
    // A fresh state object holding the value (nothing fires).
    explicit LfValue(const T& value)
    {
        createBase();
        m_state->assign(value);
    }
    // Shares the other's state; the new front end's lists are empty.
    LfValue(const LfValue& other) { bind(other, true); }
    virtual ~LfValue() { releaseBase(); }

    // set on the state object.
    LfValue& operator=(const T& value)
    {
        set(value);
        return *this;
    }
    // Copies both link lists (sharing their links) and the state reference
    // without attaching to it, so that the state never fires this front
    // end's links: a detached snapshot of the other. The front end leaves
    // the state object it was attached to first.
    LfValue& operator=(const LfValue& other)
    {
        if (this == &other)
            return *this;
        XpSharedPtr<Base> state = other.m_state;
        releaseBase();
        m_requestLinks = other.m_requestLinks;
        m_changeLinks = other.m_changeLinks;
        m_state = state;
        return *this;
    }

    void set(const T& value)
    {
        // Kept alive for the whole protocol: a link may rebind the last
        // holder elsewhere.
        XpSharedPtr<Base> state = m_state;
        if (state)
            state->set(value);
    }
    // Stores and notifies without asking the request links.
    void assign(const T& value)
    {
        XpSharedPtr<Base> state = m_state;
        if (state)
            state->assign(value);
    }
    T get() const { return m_state ? m_state->get() : T{}; }
    // Stores without asking or notifying anyone.
    void store(const T& value)
    {
        if (m_state)
            m_state->store(value);
    }

    // LfValueBase::modifyQuietly on the shared state.
    template <class F>
    void modifyQuietly(F&& change)
    {
        XpSharedPtr<Base> state = m_state;
        if (state)
            state->modifyQuietly(std::forward<F>(change));
    }

    // Leaves the current state object and shares the other's; with notify,
    // fires this front end's change links (only these) with the shared value.
    void bind(const LfValue& other, bool notify)
    {
        XpSharedPtr<Base> state = other.m_state;
        releaseBase();
        m_state = state;
        if (!m_state)
            return;
        m_state->attach(this);
        if (notify) {
            const T value = m_state->get();
            m_changeLinks.fire(value);
        }
    }

    // Leaves the shared state for a fresh one of its own; with keepValue the
    // old value is assigned to it (which fires this front end's change links
    // as assign does). Other front ends stay with the old state.
    void renewBase(bool keepValue)
    {
        XpSharedPtr<Base> old = releaseBase();
        createBase();
        if (keepValue && old)
            m_state->assign(old->get());
    }

    // Detaches; the front end holds no state afterwards. Answers the state
    // object (empty when there was none).
    XpSharedPtr<Base> releaseBase()
    {
        XpSharedPtr<Base> old;
        old.swap(m_state);
        if (old)
            old->detach(this);
        return old;
    }

    // A fresh state object in place of the current one.
    void createBase()
    {
        releaseBase();
        m_state = XpSharedPtr<Base>(new Base());
        m_state->attach(this);
    }

    const XpSharedPtr<Base>& base() const { return m_state; }
    LfLinkList<T>& requestLinks() { return m_requestLinks; }
    LfLinkList<T>& changeLinks() { return m_changeLinks; }

private:
    LfLinkList<T> m_requestLinks;
    LfLinkList<T> m_changeLinks;
    XpSharedPtr<Base> m_state;
};
