#pragma once
// LfObject: the root of every toolkit object (views, controls, containers,
// panels) and of every controller that links call back.
//
// An LfObject is born owning itself: its constructor makes a strong pointer
// to itself (self) and a weak one from it (weakSelf). Whoever creates the
// object takes the strong reference over once, right after construction
// (takeSelfReference, or lfCreate below), and from then on owns the object
// through ordinary shared pointers. Everything that must reach the object
// without keeping it alive (delegates, posted messages, windows, tooltip
// records) keeps a copy of the weak self reference and locks it when needed;
// once the last owner lets go, every such copy locks to an empty pointer.
//
// An object whose self reference is never taken lives for ever. Objects are
// deleted only by their counter: never delete one directly and never place
// one on the stack.
//
// References may be copied and dropped on any thread; the objects
// themselves belong to the user-interface thread.

#include "base/XpSharedPtr.h"

class LfObject {
public:
    LfObject();
    virtual ~LfObject();

    LfObject(const LfObject&) = delete;
    LfObject& operator=(const LfObject&) = delete;

    // Hands out the strong reference that self held and leaves self empty;
    // the strong count does not change. A second call answers an empty
    // pointer.
    XpSharedPtr<LfObject> takeSelfReference();

    // takeSelfReference as a pointer of the object's own class (same object,
    // same counter; the address is adjusted when LfObject is not the first
    // base).
    template <class T>
    XpSharedPtr<T> takeSelfReferenceAs()
    {
        return xpStaticPointerCast<T>(takeSelfReference());
    }

    // A copy of the weak self reference.
    XpWeakPtr<LfObject> weakThis() const { return m_weakSelf; }

    // A further owner of the object, of the requested class: empty only once
    // no strong reference is left (during and after destruction).
    template <class T = LfObject>
    XpSharedPtr<T> sharedThis() const
    {
        return xpStaticPointerCast<T>(m_weakSelf.lock());
    }

private:
    XpSharedPtr<LfObject> m_self;
    XpWeakPtr<LfObject> m_weakSelf;
};

// The creation idiom: makes the object and takes its self reference into
// the returned owner.
template <class T, class... Args>
XpSharedPtr<T> lfCreate(Args&&... args)
{
    T* object = new T(std::forward<Args>(args)...);
    return object->template takeSelfReferenceAs<T>();
}
