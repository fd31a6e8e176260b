/*
 * An image button that cycles through several states, with four looks for each, cut from one
 * strip. A left press released inside the button moves it to the next state, and setPressedLook
 * picks between the first two.
 */
#include "tessaro/controls/PixmapButtonMultiState.h"

#include <algorithm>

PixmapButtonMultiState::PixmapButtonMultiState(int32_t stateCount, QWidget* parent)
    : PixmapButton(parent), m_count(std::max(stateCount, 1)), m_sets(size_t(m_count) * 4)
{
}

// Separate bitmaps are ignored: the sets are filled from a strip alone.
void PixmapButtonMultiState::setBitmaps(uint32_t, uint32_t, uint32_t, uint32_t) {}

void PixmapButtonMultiState::setPressedLook(bool pressed)
{
    const int32_t look = pressed && m_count > 1 ? 1 : 0;
    if (look != m_current) {
        m_current = look;
        update();
    }
}

const XpPixmapBgrBitmap& PixmapButtonMultiState::stateImage(int32_t state, int32_t index) const
{
    // State 2 with look 1 is image 2 * 4 + 1 = 9.
    return m_sets[size_t(std::clamp(state, 0, m_count - 1)) * 4 + size_t(index & 3)];
}

const XpPixmapBgrBitmap& PixmapButtonMultiState::shownImage() const { return stateImage(m_current, lookIndex()); }

void PixmapButtonMultiState::loadImages()
{
    if (!m_needsLoading)
        return;
    if (m_stripId != 0)
        composeStrip(m_stripId, m_count * 4, m_sets.data());
    m_needsLoading = false;
}

void PixmapButtonMultiState::onButtonUp(const QPoint& point)
{
    // Tested before the base call, which clears the press. With 3 states, state 2 goes back to 0.
    if (isPressedDown() && rect().contains(point))
        m_current = (m_current + 1) % m_count;
    PixmapButton::onButtonUp(point);
}
