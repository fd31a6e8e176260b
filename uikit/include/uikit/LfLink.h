#pragma once
// Links: the toolkit's callbacks, and the ordered lists that fire them.
//
// A link can be invoked (with a value of its type T, or without one for
// LfLink<void>), says whether it can still deliver, and copies itself.
// Every place that notifies somebody keeps its listeners in an LfLinkList
// and fires it: links are invoked once per firing in the order they were
// added, and a link that answers false (its target is gone, it was killed)
// is dropped in that same firing. Callbacks are therefore never
// unregistered: a delegate holds its target weakly and answers false once
// the target is gone.
//
// - LfVoidDelegate<C, &C::m> / LfDelegate<C, T, &C::m>: one member of one
//   LfObject, held weakly; a virtual member is called through the object.
//   The target lives until the member has returned.
// - LfVoidLinkWrapper<T>: a link without a value listening to a list of T
//   (LfLinkList<T>::addVoidLink).
// - LfKillableLink<T> (LfKillableLink.h): copies that can all be cut off at
//   once.
// - LfWaitLink (LfWaitLink.h): sets an event when fired.
//
// Lists hold their own shared copies (made by sharedCopy when a link is
// added), so the link handed to add may be a temporary. Lists and links
// have no locks: the holder of a list serialises its use. A link may add
// links to the list that is firing it (they are invoked in the same pass,
// the end of the list being read afresh at every step); a link that removes
// entries of the list firing it may make that pass skip one entry.

#include <cstddef>
#include <vector>

#include "base/XpSharedPtr.h"
#include "uikit/LfObject.h"

template <class T>
class LfLink {
public:
    using Value = T;
    virtual ~LfLink() = default;

    // The copy a list keeps: by default a clone, owned by a new pointer.
    virtual XpSharedPtr<LfLink> sharedCopy() const { return XpSharedPtr<LfLink>(clone()); }
    // True when the link delivered, false when it never will again. The
    // value is passed on by reference, never copied.
    virtual bool invoke(const T& value) = 0;
    virtual bool isAlive() const = 0;
    // A new heap copy owned by the caller (null when the link cannot be
    // copied).
    virtual LfLink* clone() const = 0;
};

template <>
class LfLink<void> {
public:
    using Value = void;
    virtual ~LfLink() = default;

    virtual XpSharedPtr<LfLink> sharedCopy() const { return XpSharedPtr<LfLink>(clone()); }
    virtual bool invoke() = 0;
    virtual bool isAlive() const = 0;
    virtual LfLink* clone() const = 0;
};

// Calls owner->*Member() while the owner lives.
template <class C, void (C::*Member)()>
class LfVoidDelegate final : public LfLink<void> {
public:
    // May be built inside the owner's constructor: the owner holds its self
    // reference from its own construction on.
    explicit LfVoidDelegate(C* owner)
        : m_target(owner ? owner->template sharedThis<C>() : XpSharedPtr<C>())
    {
    }

    bool invoke() override
    {
        XpSharedPtr<C> target = m_target.lock();
        if (!target)
            return false;
        (target.get()->*Member)();
        return true;
    }
    bool isAlive() const override { return static_cast<bool>(m_target.lock()); }
    LfLink<void>* clone() const override { return new LfVoidDelegate(*this); }

private:
    XpWeakPtr<C> m_target;
};

// Calls owner->*Member(value) while the owner lives, with the very value
// object that was fired.
template <class C, class T, void (C::*Member)(const T&)>
class LfDelegate final : public LfLink<T> {
public:
    explicit LfDelegate(C* owner)
        : m_target(owner ? owner->template sharedThis<C>() : XpSharedPtr<C>())
    {
    }

    bool invoke(const T& value) override
    {
        XpSharedPtr<C> target = m_target.lock();
        if (!target)
            return false;
        (target.get()->*Member)(value);
        return true;
    }
    bool isAlive() const override { return static_cast<bool>(m_target.lock()); }
    LfLink<T>* clone() const override { return new LfDelegate(*this); }

private:
    XpWeakPtr<C> m_target;
};

// A link without a value, listening to a list of T: the value is ignored.
// Copies share the wrapped link.
template <class T>
class LfVoidLinkWrapper final : public LfLink<T> {
public:
    explicit LfVoidLinkWrapper(XpSharedPtr<LfLink<void>> link)
        : m_link(std::move(link))
    {
    }

    bool invoke(const T&) override { return m_link ? m_link->invoke() : false; }
    bool isAlive() const override { return m_link ? m_link->isAlive() : false; }
    LfLink<T>* clone() const override { return new LfVoidLinkWrapper(*this); }

private:
    XpSharedPtr<LfLink<void>> m_link;
};

// The entries and the firing walk shared by LfLinkList<T> and
// LfLinkList<void>.
template <class T>
class LfLinkListBase {
public:
    struct Entry {
        // The address of the link the entry was added from: its identity,
        // never dereferenced.
        const void* origin = nullptr;
        XpSharedPtr<LfLink<T>> link;
    };

    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    const Entry& entry(std::size_t position) const { return m_entries[position]; }

    // Removes the entry at the position (later entries move up, in order);
    // answers the position now holding the entry that followed.
    std::size_t erase(std::size_t position)
    {
        if (position >= m_entries.size())
            return m_entries.size();
        m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(position));
        return position;
    }
    void clear() { m_entries.clear(); }

protected:
    void append(const void* origin, XpSharedPtr<LfLink<T>> link) { m_entries.push_back({origin, std::move(link)}); }

    // Invokes every entry once, in order, dropping those that answer false;
    // an empty entry is skipped and kept. True when entries remain.
    template <class Invoke>
    bool fireWith(Invoke&& invoke)
    {
        std::size_t position = 0;
        while (position < m_entries.size()) {
            // Our own reference: the link survives its invocation even when
            // its entry goes meanwhile.
            XpSharedPtr<LfLink<T>> link = m_entries[position].link;
            if (!link || invoke(*link)) {
                ++position;
                continue;
            }
            if (position < m_entries.size() && m_entries[position].link.get() == link.get()) {
                erase(position);
                continue;
            }
            // The link changed the list: drop the entry wherever it now stands.
            for (std::size_t other = 0; other < m_entries.size(); ++other) {
                if (m_entries[other].link.get() == link.get()) {
                    erase(other);
                    if (other < position)
                        --position;
                    break;
                }
            }
        }
        return !m_entries.empty();
    }

    std::vector<Entry> m_entries;
};

template <class T>
class LfLinkList : public LfLinkListBase<T> {
public:
    void add(const LfLink<T>& link) { this->append(&link, link.sharedCopy()); }
    // A link without a value, invoked without the value.
    void addVoidLink(const LfLink<void>& link)
    {
        this->append(&link, XpSharedPtr<LfLink<T>>(new LfVoidLinkWrapper<T>(link.sharedCopy())));
    }
    bool fire(const T& value)
    {
        return this->fireWith([&value](LfLink<T>& link) { return link.invoke(value); });
    }
};

template <>
class LfLinkList<void> : public LfLinkListBase<void> {
public:
    void add(const LfLink<void>& link) { append(&link, link.sharedCopy()); }
    bool fire()
    {
        return fireWith([](LfLink<void>& link) { return link.invoke(); });
    }
};
