#pragma once
// PlUIArrangerTile: the arranger of pellora's contents styles.
//
// It places the tiles and group headers of one PlUIStyleContents in one of
// three layouts: a grid whose tile side follows the zoom (160 pixels at
// 1.0), a single row and a single column (the two layouts of the preview
// strip, whose tiles fill the strip's height or width and which keep
// margins of a tile at either end). Tiles hidden by the filter collapse and
// take no room; a group whose tiles are all hidden shows no header. When the
// content fits the view the headers stretch across it.
//
// After every arrangement the view is placed so that the style's anchor
// tile keeps its place on the screen, and after every scroll the arranger
// stores a new anchor: the first selected or focused tile in view, else the
// one nearest the view's centre. A tile brought into view shows whole,
// with its caption.
//
// Runs under the style's lock (on the user-interface thread or on the tile
// canvas's refresh thread).

#include <cstdint>

#include "browser/BbUIArranger.h"

namespace pellora {

class PlUIStyleContents;

// Layout modes, and the layout codes of the state string.
inline constexpr int32_t kPlModeColumn = 0;
inline constexpr int32_t kPlModeRow = 1;
inline constexpr int32_t kPlModeGrid = 2;
inline constexpr int32_t kPlLayoutGrid = 1;
inline constexpr int32_t kPlLayoutColumn = 2;
inline constexpr int32_t kPlLayoutRow = 3;

class PlUIArrangerTile : public browser::BbUIArranger {
public:
    // In the row layout.
    explicit PlUIArrangerTile(PlUIStyleContents* style);

    // The layout code: 1 grid, 2 column, 3 row.
    int32_t getMode() const override;
    int32_t getLayoutMode() const { return m_mode; }
    // Modes outside 0 to 2 are ignored.
    void setLayoutMode(int32_t mode);
    // Every object's flags cleared (but the selection unless clearSelection),
    // then made selectable, its click reporting action 18.
    void resetObjects(int32_t clearSelection) override;
    // full: the view's client size; reduced: the size left beside a scroll
    // bar. Out: the content's extent and the new view rectangle.
    void arrange(const XpRect& full, const XpRect& reduced, XpRect* content, XpRect* view, int32_t option) override;
    // The base's scroll, then a new anchor for the style.
    bool scrollTo(const XpRect& rect) override;
    // A tile with its caption (name, date and rating lines below its
    // picture), as the content's extent keeps room for it after the last.
    XpRect getShownExtent(const browser::BbUIObject& object) const override;
    // The scroll that shows the whole tile with its caption inside the
    // view less the margins (its leading edge first when it is larger).
    XpPoint getOffsetToShow(const browser::BbUIObject& object) const override;
    // Clears the screen and draws the displayed tiles.
    void draw(browser::BbUIScreen& screen, const XpRect& rect, bool smooth) override;

private:
    void storeAnchor();

    PlUIStyleContents* const m_contentsStyle;
    int32_t m_mode = kPlModeRow;
};

} // namespace pellora
