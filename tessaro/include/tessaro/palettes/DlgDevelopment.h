#pragma once
// DlgDevelopment: the master palette, a column of eight large toggle
// buttons (histogram, navigator, information, version stack, the three
// containers, tone curve) and a button that minimises it to a narrow strip
// of icons, whose buttons then tell their names as tooltips. Whether it is
// minimised is kept in the profile ("Minimize" in its palette section): read
// when it is made, written when it goes.
//
// It also refreshes the development palettes from the view when the
// parameters change, while it is live.
//
// Lives on the user-interface thread.

#include <array>
#include <cstdint>
#include <vector>

#include "tessaro/palettes/PaletteBars.h"
#include "tessaro/palettes/PaletteButton.h"

class PixmapButton;
class UiProfile;

class DlgDevelopment : public BaseDialogBar {
public:
    static constexpr int32_t kButtonCount = 8;
    static constexpr uint32_t kMinimizeButton = 1115;
    static constexpr uint32_t kMinimizeBitmap = 320;
    static constexpr uint32_t kExpandBitmap = 321;
    // The buttons' command ids, top to bottom.
    static constexpr std::array<uint32_t, kButtonCount> kButtonIds = {32902, 32901, 32903, 32920,
                                                                      32922, 32923, 32924, 32912};

    // templateWidth: the palette's width when expanded. The profile holds
    // "Minimize" (may be null: not kept).
    DlgDevelopment(QWidget* owner, uint32_t controlId, int32_t templateWidth, UiProfile* profile);
    ~DlgDevelopment() override;

    bool initDialogBar() override;
    void addChildPalette(PaletteDialogBar* palette) { m_childPalettes.push_back(palette); }
    const std::vector<PaletteDialogBar*>& childPalettes() const { return m_childPalettes; }
    // Every development palette reads the view again, in the order added,
    // while the palette is live; answers whether it is.
    bool refreshAllPalettes();

    void applyMinimized(bool minimized);
    void setMinimized(bool minimized);
    bool isMinimized() const { return m_minimized; }

    PaletteButton* button(int32_t index) const { return m_buttons[size_t(index)]; }
    PixmapButton* minimizeButton() const { return m_minimizeButton; }
    uint32_t minimizeBitmap() const { return m_minimizeBitmap; }
    QSize defaultSize() const { return m_defaultSize; }

private:
    std::vector<PaletteDialogBar*> m_childPalettes;
    std::array<PaletteButton*, kButtonCount> m_buttons{};
    PaletteButtonSkin m_skin;
    bool m_minimized = false;
    int32_t m_expandedHeight = 0;
    PixmapButton* m_minimizeButton = nullptr;
    uint32_t m_minimizeBitmap = kMinimizeBitmap;
    int32_t m_templateWidth;
    UiProfile* m_profile;
    QSize m_defaultSize;
};
