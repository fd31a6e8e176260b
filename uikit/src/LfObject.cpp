#include "uikit/LfObject.h"

LfObject::LfObject()
    : m_self(this)
    , m_weakSelf(m_self)
{
}

LfObject::~LfObject()
{
    m_weakSelf.reset();
    // The counter deletes the object only once self was taken and the last
    // owner let go, so self is empty here. It still holds the object only
    // when a derived constructor threw (or the object was deleted directly):
    // releasing self would then delete the object a second time, so the
    // reference is abandoned instead, keeping its counter.
    if (m_self) {
        auto* abandoned = new XpSharedPtr<LfObject>();
        abandoned->swap(m_self);
    }
}

XpSharedPtr<LfObject> LfObject::takeSelfReference()
{
    XpSharedPtr<LfObject> taken;
    taken.swap(m_self);
    return taken;
}
