#pragma once
// Reference-counted ownership for objects that outlive a call or cross
// threads, and weak back references that do not keep the object alive.
//
// Both pointer kinds are two words: the object pointer and a pointer to a
// separately allocated counter. The counter is never null: even an empty
// pointer owns a fresh counter of its own, so every pointer can be copied,
// released and locked without special cases. Counts change only through
// atomic operations; distinct pointer objects sharing one counter may be
// copied and dropped on any thread (one pointer object is not itself safe
// against simultaneous change by two threads).
//
// Counter states: object alive (strong >= 1); object deleted but weak holders
// remain (strong 0, weak >= 1); counter deleted (weak 0). All strong holders
// together hold one weak reference, so the counter always outlives the object.

#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>

namespace XpSharedPtrDetail {

// Thrown when a shared pointer is constructed directly from a weak one whose
// object is gone. XpWeakPtr::lock never throws it.
struct tagBadWeakPtr {};

class _XpSharedCounterBase {
public:
    _XpSharedCounterBase(const _XpSharedCounterBase&) = delete;
    _XpSharedCounterBase& operator=(const _XpSharedCounterBase&) = delete;
    virtual ~_XpSharedCounterBase() = default;

    // Drops one strong reference; the last one deletes the object and then
    // gives up the weak reference held by all strong holders together.
    virtual void release() = 0;
    // Drops one weak reference; the last one deletes the counter.
    virtual void releaseWeak() = 0;

    // Adds a strong reference unless the strong count already reached 0: an
    // object whose deletion began can never be revived.
    bool tryAddRef() noexcept
    {
        int32_t count = m_strong.load(std::memory_order_relaxed);
        while (count != 0) {
            if (m_strong.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel,
                                               std::memory_order_relaxed))
                return true;
        }
        return false;
    }

    void addRef() noexcept { m_strong.fetch_add(1, std::memory_order_relaxed); }
    void addWeakRef() noexcept { m_weak.fetch_add(1, std::memory_order_relaxed); }

    int32_t strongCount() const noexcept { return m_strong.load(std::memory_order_acquire); }
    int32_t weakCount() const noexcept { return m_weak.load(std::memory_order_acquire); }

protected:
    explicit _XpSharedCounterBase(void* object) noexcept : m_object(object) {}

    bool dropStrong() noexcept { return m_strong.fetch_sub(1, std::memory_order_acq_rel) == 1; }
    bool dropWeak() noexcept { return m_weak.fetch_sub(1, std::memory_order_acq_rel) == 1; }

    std::atomic<int32_t> m_strong{1};  // XpSharedPtr holders
    std::atomic<int32_t> m_weak{1};    // XpWeakPtr holders + 1 for all strong holders
    void* m_object;                    // cleared once the object is deleted
};

// One counter class per pointee type: it deletes the object as the type it
// was created with, so the right destructor runs even when the pointer was
// later converted to a base without a virtual destructor.
template <class T>
class _XpSharedCounter final : public _XpSharedCounterBase {
public:
    explicit _XpSharedCounter(T* object) noexcept : _XpSharedCounterBase(const_cast<std::remove_cv_t<T>*>(object)) {}

    void release() override
    {
        if (!dropStrong())
            return;
        static_assert(sizeof(T) > 0, "the object type must be complete where it is first owned");
        if (m_object) {
            delete static_cast<T*>(m_object);
            m_object = nullptr;
        }
        releaseWeak();
    }

    void releaseWeak() override
    {
        if (dropWeak())
            delete this;
    }
};

// The counter of a pointer that holds nothing.
class _XpNullCounter final : public _XpSharedCounterBase {
public:
    _XpNullCounter() noexcept : _XpSharedCounterBase(nullptr) {}

    void release() override
    {
        if (dropStrong())
            releaseWeak();
    }

    void releaseWeak() override
    {
        if (dropWeak())
            delete this;
    }
};

// A counter of its own for a pointer that holds nothing.
inline _XpSharedCounterBase* freshCounter()
{
    return new _XpNullCounter();
}

struct StaticCastTag {};
struct DynamicCastTag {};

} // namespace XpSharedPtrDetail

template <class T>
class XpWeakPtr;

template <class T>
class XpSharedPtr {
public:
    using element_type = T;

    // Empty, with a fresh counter of its own.
    XpSharedPtr() : m_counter(XpSharedPtrDetail::freshCounter()) {}
    XpSharedPtr(std::nullptr_t) : XpSharedPtr() {}

    // Takes ownership of p (null allowed). The object is deleted as Y, the
    // type it was created with. When the counter cannot be allocated, p is
    // deleted before the exception leaves.
    template <class Y>
        requires std::is_convertible_v<Y*, T*>
    explicit XpSharedPtr(Y* p)
        : m_object(p)
    {
        if (!p) {
            m_counter = XpSharedPtrDetail::freshCounter();
            return;
        }
        try {
            m_counter = new XpSharedPtrDetail::_XpSharedCounter<Y>(p);
        } catch (...) {
            delete p;
            throw;
        }
    }

    XpSharedPtr(const XpSharedPtr& other) noexcept : m_object(other.m_object), m_counter(other.m_counter)
    {
        m_counter->addRef();
    }

    // From a pointer to a derived type: shares the counter.
    template <class Y>
        requires std::is_convertible_v<Y*, T*>
    XpSharedPtr(const XpSharedPtr<Y>& other) noexcept : m_object(other.m_object), m_counter(other.m_counter)
    {
        m_counter->addRef();
    }

    // From a weak pointer: throws XpSharedPtrDetail::tagBadWeakPtr when the
    // object is gone. Prefer XpWeakPtr::lock, which answers an empty pointer.
    template <class Y>
        requires std::is_convertible_v<Y*, T*>
    explicit XpSharedPtr(const XpWeakPtr<Y>& weak) : m_counter(weak.m_counter)
    {
        if (!weak.m_object) {
            m_counter = XpSharedPtrDetail::freshCounter();
            return;
        }
        if (!m_counter->tryAddRef())
            throw XpSharedPtrDetail::tagBadWeakPtr{};
        // Converted only now: a derived-to-base conversion may read the object.
        m_object = weak.m_object;
    }

    ~XpSharedPtr() { m_counter->release(); }

    XpSharedPtr& operator=(const XpSharedPtr& other) noexcept
    {
        assign(other.m_object, other.m_counter);
        return *this;
    }

    template <class Y>
        requires std::is_convertible_v<Y*, T*>
    XpSharedPtr& operator=(const XpSharedPtr<Y>& other) noexcept
    {
        assign(other.m_object, other.m_counter);
        return *this;
    }

    // Lets go of the object; afterwards holds nothing, with a fresh counter.
    void reset()
    {
        XpSharedPtr().swap(*this);
    }

    template <class Y>
        requires std::is_convertible_v<Y*, T*>
    void reset(Y* p)
    {
        XpSharedPtr(p).swap(*this);
    }

    void swap(XpSharedPtr& other) noexcept
    {
        std::swap(m_object, other.m_object);
        std::swap(m_counter, other.m_counter);
    }

    T* get() const noexcept { return m_object; }
    T* operator->() const noexcept { return m_object; }
    template <class U = T>
        requires(!std::is_void_v<U>)
    U& operator*() const noexcept
    {
        return *m_object;
    }
    explicit operator bool() const noexcept { return m_object != nullptr; }
    bool IsNull() const noexcept { return m_object == nullptr; }

    // Number of strong holders of the counter (1 for a lone empty pointer).
    int32_t useCount() const noexcept { return m_counter->strongCount(); }
    // Weak holders of the counter plus one for all strong holders together.
    int32_t weakCount() const noexcept { return m_counter->weakCount(); }

    // Whether two pointers share one counter (not merely point to one object).
    template <class Y>
    bool sharesCounterWith(const XpSharedPtr<Y>& other) const noexcept
    {
        return m_counter == other.m_counter;
    }

    // Converting constructors used by the pointer casts below: the result
    // shares the counter; a cast that yields null gets a fresh counter.
    template <class Y>
    XpSharedPtr(const XpSharedPtr<Y>& other, XpSharedPtrDetail::StaticCastTag) noexcept
        : m_object(static_cast<T*>(other.m_object)), m_counter(other.m_counter)
    {
        m_counter->addRef();
    }

    template <class Y>
    XpSharedPtr(const XpSharedPtr<Y>& other, XpSharedPtrDetail::DynamicCastTag)
        : m_object(dynamic_cast<T*>(other.m_object))
    {
        if (m_object) {
            m_counter = other.m_counter;
            m_counter->addRef();
        } else {
            m_counter = XpSharedPtrDetail::freshCounter();
        }
    }

private:
    template <class U>
    friend class XpSharedPtr;
    template <class U>
    friend class XpWeakPtr;

    // Takes the other's reference first, then gives up its own, so that
    // self-assignment never drops the last reference.
    void assign(T* object, XpSharedPtrDetail::_XpSharedCounterBase* counter) noexcept
    {
        counter->addRef();
        XpSharedPtrDetail::_XpSharedCounterBase* old = m_counter;
        m_object = object;
        m_counter = counter;
        old->release();
    }

    T* m_object = nullptr;
    XpSharedPtrDetail::_XpSharedCounterBase* m_counter = nullptr;
};

template <class T>
class XpWeakPtr {
public:
    using element_type = T;

    // Empty, with a fresh counter of its own.
    XpWeakPtr() : m_counter(XpSharedPtrDetail::freshCounter()) {}

    XpWeakPtr(const XpWeakPtr& other) noexcept : m_object(other.m_object), m_counter(other.m_counter)
    {
        m_counter->addWeakRef();
    }

    // From a weak pointer to a derived type. The object pointer can only be
    // converted while the object lives, so an expired source gives an empty
    // weak pointer.
    template <class Y>
        requires std::is_convertible_v<Y*, T*>
    XpWeakPtr(const XpWeakPtr<Y>& other) : XpWeakPtr(other.lock())
    {
    }

    // An empty shared pointer gives a weak pointer with a counter of its
    // own, sharing nothing with the source.
    template <class Y>
        requires std::is_convertible_v<Y*, T*>
    XpWeakPtr(const XpSharedPtr<Y>& shared) : m_object(shared.m_object), m_counter(shared.m_counter)
    {
        if (m_object)
            m_counter->addWeakRef();
        else
            m_counter = XpSharedPtrDetail::freshCounter();
    }

    ~XpWeakPtr() { m_counter->releaseWeak(); }

    XpWeakPtr& operator=(const XpWeakPtr& other)
    {
        assign(other.m_object, other.m_counter);
        return *this;
    }

    template <class Y>
        requires std::is_convertible_v<Y*, T*>
    XpWeakPtr& operator=(const XpWeakPtr<Y>& other)
    {
        return *this = other.lock();
    }

    template <class Y>
        requires std::is_convertible_v<Y*, T*>
    XpWeakPtr& operator=(const XpSharedPtr<Y>& shared)
    {
        assign(shared.m_object, shared.m_counter);
        return *this;
    }

    void reset() { XpWeakPtr().swap(*this); }

    void swap(XpWeakPtr& other) noexcept
    {
        std::swap(m_object, other.m_object);
        std::swap(m_counter, other.m_counter);
    }

    // The object with one more strong reference while it lives, otherwise an
    // empty pointer. Never throws tagBadWeakPtr.
    XpSharedPtr<T> lock() const
    {
        if (m_counter->strongCount() == 0)
            return XpSharedPtr<T>();
        try {
            return XpSharedPtr<T>(*this);
        } catch (const XpSharedPtrDetail::tagBadWeakPtr&) {
            // The last strong holder let go in between.
            return XpSharedPtr<T>();
        }
    }

    // Whether the object is gone (an empty weak pointer counts as expired).
    bool expired() const noexcept { return !m_object || m_counter->strongCount() == 0; }

    int32_t useCount() const noexcept { return m_object ? m_counter->strongCount() : 0; }
    int32_t weakCount() const noexcept { return m_counter->weakCount(); }

    // Ordering and equality by counter: stable even after the object died,
    // so weak pointers can key ordered containers.
    template <class Y>
    bool ownerBefore(const XpWeakPtr<Y>& other) const noexcept
    {
        return std::less<const void*>()(m_counter, other.m_counter);
    }
    template <class Y>
    bool sharesCounterWith(const XpWeakPtr<Y>& other) const noexcept
    {
        return m_counter == other.m_counter;
    }
    template <class Y>
    bool sharesCounterWith(const XpSharedPtr<Y>& other) const noexcept
    {
        return m_counter == other.m_counter;
    }

private:
    template <class U>
    friend class XpSharedPtr;
    template <class U>
    friend class XpWeakPtr;

    // A non-null source is shared (its weak count taken before our own is
    // dropped, so self-assignment is safe); a null source gives a fresh
    // counter of our own.
    void assign(T* object, XpSharedPtrDetail::_XpSharedCounterBase* counter)
    {
        if (object) {
            counter->addWeakRef();
        } else {
            counter = XpSharedPtrDetail::freshCounter();
        }
        XpSharedPtrDetail::_XpSharedCounterBase* old = m_counter;
        m_object = object;
        m_counter = counter;
        old->releaseWeak();
    }

    T* m_object = nullptr;  // not cleared when the object dies; read only through lock
    XpSharedPtrDetail::_XpSharedCounterBase* m_counter = nullptr;
};

// Shared pointers compare by the object they point to.
template <class T, class U>
bool operator==(const XpSharedPtr<T>& a, const XpSharedPtr<U>& b) noexcept
{
    return a.get() == b.get();
}

template <class T, class U>
std::strong_ordering operator<=>(const XpSharedPtr<T>& a, const XpSharedPtr<U>& b) noexcept
{
    return std::compare_three_way()(a.get(), b.get());
}

template <class T>
bool operator==(const XpSharedPtr<T>& a, std::nullptr_t) noexcept
{
    return a.get() == nullptr;
}

template <class T>
bool operator==(const XpSharedPtr<T>& a, const T* b) noexcept
{
    return a.get() == b;
}

// A new object owned by a shared pointer.
template <class T, class... Args>
XpSharedPtr<T> xpMakeShared(Args&&... args)
{
    return XpSharedPtr<T>(new T(std::forward<Args>(args)...));
}

// The same object as another pointer type, sharing the counter. The caller
// guarantees the object is a T.
template <class T, class U>
XpSharedPtr<T> xpStaticPointerCast(const XpSharedPtr<U>& p) noexcept
{
    return XpSharedPtr<T>(p, XpSharedPtrDetail::StaticCastTag{});
}

// Type-testing downcast: the same object sharing the counter when it is a T,
// otherwise an empty pointer with a counter of its own.
template <class T, class U>
XpSharedPtr<T> xpDynamicPointerCast(const XpSharedPtr<U>& p)
{
    return XpSharedPtr<T>(p, XpSharedPtrDetail::DynamicCastTag{});
}

namespace std {
template <class T>
struct hash<XpSharedPtr<T>> {
    size_t operator()(const XpSharedPtr<T>& p) const noexcept { return hash<T*>()(p.get()); }
};
} // namespace std
