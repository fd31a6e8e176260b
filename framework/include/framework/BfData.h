#pragma once
// BfData<T>: one value of T carried as the attached object of a
// notification (effect flags, a comparison flag, a message text, a
// rectangle, an operation code).

#include "framework/BfObject.h"

template <class T>
class BfData final : public BfObject {
public:
    explicit BfData(const T& value) : m_value(value) {}

    const T& value() const { return m_value; }

private:
    const T m_value;
};
