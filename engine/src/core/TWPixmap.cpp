/*
 * Presents three sample planes of equal size as one pixmap. The planes either belong to a counted
 * PlaneBufferSet, of which the pixmap holds a share in m_set, or are borrowed, with m_set null.
 * Every way of filling the pixmap releases the old planes first and ends in show.
 */
#include "engine/core/TWPixmap.h"

#include <cstring>
#include <new>

namespace vize_moriva {

TWPixmap::TWPixmap() : m_planes{&m_red, &m_green, &m_blue, nullptr} {}

TWPixmap::~TWPixmap()
{
    Release();
}

XpResult TWPixmap::Allocate(int32_t width, int32_t height)
{
    Release();
    if (width <= 0 || height <= 0)
        return XP_E_INVALID_ARG;
    auto* set = new (std::nothrow) PlaneBufferSet;
    if (!set)
        return XP_E_OUT_OF_MEMORY;
    if (!set->allocate(width, height)) {
        // A new set already carries this pixmap's share, so giving it up is the whole cleanup.
        set->releaseShare();
        return XP_E_OUT_OF_MEMORY;
    }
    m_set = set;
    show(set->red(), set->green(), set->blue());
    return XP_OK;
}

void TWPixmap::Release()
{
    // The views let go before the share does, as the planes may vanish with the last share.
    m_red.detach();
    m_green.detach();
    m_blue.detach();
    if (m_set)
        m_set->releaseShare();
    m_set = nullptr;
    m_data = nullptr;
    m_size = 0;
    m_width = 0;
    m_height = 0;
}

TWPixmap* TWPixmap::Clone() const
{
    auto* copy = new (std::nothrow) TWPixmap;
    // An empty source gives an empty pixmap; null means memory ran out.
    if (!copy || !m_red.buffer())
        return copy;
    if (copy->Allocate(m_width, m_height) != XP_OK) {
        delete copy;
        return nullptr;
    }
    const size_t rowBytes = static_cast<size_t>(m_width) * 2;
    for (int32_t y = 0; y < m_height; ++y) {
        std::memcpy(copy->m_red.row(y), m_red.row(y), rowBytes);
        std::memcpy(copy->m_green.row(y), m_green.row(y), rowBytes);
        std::memcpy(copy->m_blue.row(y), m_blue.row(y), rowBytes);
    }
    return copy;
}

void TWPixmap::attachPlanes(PlaneBuffer* red, PlaneBuffer* green, PlaneBuffer* blue)
{
    Release();
    if (red && green && blue)
        show(red, green, blue);
}

void TWPixmap::shareFrom(const TWPixmap& source)
{
    // Releasing first would lose the very planes to be shared.
    if (&source == this)
        return;
    Release();
    if (!source.m_red.buffer())
        return;
    // Borrowed planes have no count, so their owner must outlive both pixmaps.
    if (source.m_set) {
        source.m_set->addShare();
        m_set = source.m_set;
    }
    show(source.m_red.buffer(), source.m_green.buffer(), source.m_blue.buffer());
}

void TWPixmap::show(PlaneBuffer* red, PlaneBuffer* green, PlaneBuffer* blue)
{
    m_red.attach(red);
    m_green.attach(green);
    m_blue.attach(blue);
    m_width = red->width();
    m_height = red->height();
    m_data = reinterpret_cast<uint8_t*>(red->origin());
    // Bytes of one plane without margins: 100 by 50 gives 10000.
    m_size = static_cast<size_t>(m_width) * static_cast<size_t>(m_height) * 2;
}

} // namespace vize_moriva
