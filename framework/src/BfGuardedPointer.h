#pragma once
// Shared pointers that several threads read and replace, each guarded by a
// mutex of its owner.

#include <mutex>

#include "base/XpSharedPtr.h"

// The new pointer is taken before the old one is let go, and the old one is
// let go outside the lock (its object may be deleted then).
template <class T>
void bfReplaceGuarded(std::mutex& lock, XpSharedPtr<T>& slot, const XpSharedPtr<T>& value)
{
    XpSharedPtr<T> old = value;
    {
        std::lock_guard<std::mutex> guard(lock);
        slot.swap(old);
    }
}

template <class T>
XpSharedPtr<T> bfCopyGuarded(std::mutex& lock, const XpSharedPtr<T>& slot)
{
    std::lock_guard<std::mutex> guard(lock);
    return slot;
}
