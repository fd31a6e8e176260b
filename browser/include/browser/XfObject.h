#pragma once
// The objects that travel on the browser's notification bus.
//
// pellora runs the application framework twice: the development side (the
// Bf application) and the browser side, the Xf instance on which this
// library stands. The two share no object. The Xf instance is made of the
// framework's own classes; the names below are those the browser code uses
// for them, plus the one object the browser side adds, XfPointer, which names
// the sender of a notification.

#include "framework/BfData.h"
#include "framework/BfObject.h"

namespace browser {

// Root of the objects shared between the browser's threads; always held
// through XpSharedPtr.
using XfObject = BfObject;

// One value of T carried as a notification's payload.
template <class T>
using XfData = BfData<T>;

// The sender of a notification: a view, a style, a filter manager or a
// browser. Receivers compare it with themselves; it never owns what it
// points to and is never dereferenced by the bus.
class XfPointer final : public XfObject {
public:
    explicit XfPointer(const void* pointer) : m_pointer(pointer) {}

    const void* get() const { return m_pointer; }

private:
    const void* const m_pointer;
};

} // namespace browser
