#pragma once
// BfData<T>: one value carried by a notification (the operation code of a
// cancel request, a flag, a text, a rectangle). The value is copied in by
// the constructor and never changes, so any thread may read it.

#include "framework/BfObject.h"

template <class T>
class BfData final : public BfObject {
public:
    explicit BfData(const T& value) : m_value(value) {}

    const T& value() const { return m_value; }

private:
    const T m_value;
};
