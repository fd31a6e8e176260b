#pragma once
// QuintaraToolBar: the converter's main toolbar. Its 32 x 32 button images
// are composed from one bitmap of the program over the button-face colour:
// button k (separators not counted) takes the cell at x = 32 k, and its
// disabled image is the same cell blended at a quarter opacity (64 of 255)
// onto the face with alpha 0. Undo, redo and the three palette groups carry
// drop-down arrows whose menus the main frame fills. A separator always ends
// the program's own buttons. Tooltips come from "Strings/ToolTips" by
// command.
//
// Lives on the user-interface thread.

#include <cstdint>
#include <utility>
#include <vector>

#include <QColor>
#include <QImage>

#include "base/XpString.h"
#include "ui/UiToolBar.h"

class BfConfiguration;
class XpPixmapBase;

class QuintaraToolBar : public UiToolBar {
public:
    static constexpr int32_t kCell = 32;
    static constexpr int32_t kDisabledOpacity = 64;
    static constexpr uint32_t kBitmapId = 300;
    static constexpr uint32_t kFirstApplicationId = 32000;
    static constexpr uint32_t kLastApplicationId = 32098;

    explicit QuintaraToolBar(QWidget* parent = nullptr);

    // The program's buttons in order, 0 for a separator.
    static const std::vector<uint32_t>& buttonIds();
    static bool isDropDown(uint32_t id);

    // Builds the program's buttons with images from the bitmap (none when
    // it is null) over the face colour, and the trailing separator.
    void composeImages(const XpPixmapBase* bitmap, const QColor& face);
    // The same with the program's bitmap file.
    void composeImages();

    // Replaces the buttons of registered applications (ids 32000 on) with
    // one per application of the configuration whose program the desktop
    // shows an icon for, after the trailing separator.
    void refreshImages(const BfConfiguration& configuration);
    // Appends a button of the id with the icon drawn at 32 x 32 and composed
    // like the program's own.
    void addIconButton(const QIcon& icon, uint32_t id);

    // The normal and disabled image of the 32 x 32 cell at (x, 0) of a
    // 32-bit bitmap over the face colour; null images when the cell lies
    // outside the bitmap.
    static std::pair<QImage, QImage> composeCell(const XpPixmapBase& bitmap, int32_t x, const QColor& face);

    // The tooltip of a command: a registered application's name for the
    // application ids, the "Strings/ToolTips" text for the program's own
    // buttons, else empty. `applicationNames` are the registered ones.
    static XpString toolTipText(uint32_t id, const std::vector<XpString>& applicationNames);

    // Images of the button with the id (null when it has none).
    QImage normalImage(uint32_t id) const;
    QImage disabledImage(uint32_t id) const;

private:
    std::vector<XpString> m_applicationNames;
};
