/*
 * Base of the pixmap classes: it owns one storage object through a raw pointer and keeps tiles,
 * source, level, orientation and colour space beside it. allocate asks the subclass for an empty
 * storage through createStorage, which hands it in by adoptStorage, and then gives it its size.
 * Copying allocates the target, moves the bytes and ends with the attributes; a null target or a
 * failed step gives a null pointer.
 */
#include "framework/BfPixmap.h"

#include <algorithm>
#include <cstring>

#include "imaging/XpPixmap.h"

#include "BfGuardedPointer.h"

BfPixmap::BfPixmap() = default;

BfPixmap::~BfPixmap()
{
    delete m_pixels;
}

void BfPixmap::rotateTo(int32_t) {}

XpResult BfPixmap::allocate(int32_t width, int32_t height)
{
    // The old storage is freed before the new one is made, so a failure leaves the pixmap without
    // pixels rather than with its former ones.
    setPixels(nullptr);
    const XpResult made = createStorage();
    if (made != XP_OK) {
        setPixels(nullptr);
        return made;
    }
    if (!m_pixels)
        return XP_E_OUT_OF_MEMORY;
    const XpResult allocated = m_pixels->Allocate(width, height);
    if (allocated != XP_OK)
        setPixels(nullptr);
    return allocated;
}

XpSharedPtr<BfPixmap> BfPixmap::copyTo(const XpSharedPtr<BfPixmap>& target) const
{
    if (!target || target->allocate(width(), height()) != XP_OK)
        return XpSharedPtr<BfPixmap>();
    const XpPixmapBase* from = m_pixels;
    const XpPixmapBase* to = target->m_pixels;
    // The target's class chooses its own storage, so the smaller size bounds the copy.
    if (from && to && from->GetData() && to->GetData())
        std::memcpy(to->GetData(), from->GetData(), std::min(from->GetSize(), to->GetSize()));
    return copyAttributesTo(target);
}

XpSharedPtr<BfPixmap> BfPixmap::copyAttributesTo(const XpSharedPtr<BfPixmap>& target) const
{
    if (!target || !target->m_tiles.assignCopy(target, m_tiles))
        return XpSharedPtr<BfPixmap>();
    target->setSource(source());
    target->setLevel(level());
    target->setOrientation(orientation());
    target->setColorSpace(colorSpace());
    return target;
}

XpSharedPtr<BfPixmap> BfPixmap::source() const
{
    return bfCopyGuarded(m_sourceLock, m_source);
}

void BfPixmap::setSource(const XpSharedPtr<BfPixmap>& source)
{
    bfReplaceGuarded(m_sourceLock, m_source, source);
}

int32_t BfPixmap::width() const
{
    return m_pixels ? m_pixels->GetWidth() : 0;
}

int32_t BfPixmap::height() const
{
    return m_pixels ? m_pixels->GetHeight() : 0;
}

void BfPixmap::replacePixels(int32_t orientation, XpPixmapBase* pixels)
{
    // The tiles turn first, because orientation(), width() and height() still describe the old
    // pixels here.
    m_tiles.rotate(orientation - this->orientation(), width(), height());
    setPixels(pixels);
    setOrientation(orientation);
}

XpResult BfPixmap::adoptStorage(XpPixmapBase* storage)
{
    if (!storage)
        return XP_E_OUT_OF_MEMORY;
    setPixels(storage);
    return XP_OK;
}

void BfPixmap::setPixels(XpPixmapBase* pixels)
{
    // Handing in the storage already held must not delete it.
    if (pixels == m_pixels)
        return;
    delete m_pixels;
    m_pixels = pixels;
}
