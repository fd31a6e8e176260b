#pragma once
// PixmapButtonMultiState: a PixmapButton with N looks (such as "on" and
// "off"), each with its own four images, that moves to the next look (the
// last to the first) when it is clicked: pressed and released inside.
//
// The images come from a strip only: N x 4 images of equal height, look 0
// normal, pressed, disabled, hover, then look 1, and so on.
//
// Lives on the user-interface thread.

#include <cstdint>
#include <vector>

#include "tessaro/controls/PixmapButton.h"

class PixmapButtonMultiState : public PixmapButton {
public:
    explicit PixmapButtonMultiState(int32_t stateCount, QWidget* parent = nullptr);

    // Ignored: the images come from the strip.
    void setBitmaps(uint32_t normal, uint32_t pressed, uint32_t disabled, uint32_t hover) override;
    // Look 1 for true, 0 for false.
    void setPressedLook(bool pressed);

    int32_t currentState() const { return m_current; }
    int32_t stateCount() const { return m_count; }
    const XpPixmapBgrBitmap& stateImage(int32_t state, int32_t index) const;

protected:
    const XpPixmapBgrBitmap& shownImage() const override;
    const XpPixmapBgrBitmap& normalImage() const override { return stateImage(m_current, 0); }
    void loadImages() override;
    void onButtonUp(const QPoint& point) override;

private:
    const int32_t m_count;
    int32_t m_current = 0;
    std::vector<XpPixmapBgrBitmap> m_sets; // m_count x 4
};
