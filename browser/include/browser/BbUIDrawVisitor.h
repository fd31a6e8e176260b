#pragma once
// BbUIDrawVisitor: the painting operations on a browser screen, and the
// standard tile picture.
//
// It walks nothing itself (its visit operations do nothing): the tile
// arranger visits the tree and a subclass (the tile painter) decides what a
// visit draws, with the operations here. Fills and frames write the
// screen's pixels; texts go through the browser application's caption text
// manager; pictures through the toolkit's pixmap routines, smooth only when
// allowed and drawn smaller in both directions. Every operation draws
// nothing on a screen without pixels.
//
// drawTile draws a tile's picture: a placeholder box while there is none, a
// framed mark when reading failed, else the thumbnail (or the large image
// for big tiles) fitted and centred, with the stacked bars and count of a
// record with versions. Its opacity is the level of the last commit.
//
// Runs under the view's and the style's locks.

#include <cstdint>

#include "base/XpGeometry.h"
#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "browser/BbUIObjectVisitor.h"

class LfTextManager;
class XpPixmapBase;

namespace browser {

class BbBadgeManager;
class BbUIScreen;

class BbUIDrawVisitor : public BbUIObjectVisitor {
public:
    // With the browser application's caption text manager and badges.
    BbUIDrawVisitor();
    // With others (tests, a second application).
    BbUIDrawVisitor(LfTextManager* texts, BbBadgeManager* badges) : m_texts(texts), m_badges(badges) {}

    void setScreen(BbUIScreen* screen) { m_screen = screen; }
    BbUIScreen* getScreen() const { return m_screen; }
    // 0 while headers are visited, 1 for the tiles.
    void setPass(int32_t pass) { m_pass = pass; }
    int32_t getPass() const { return m_pass; }
    // Above 0 allows smooth scaling of pictures drawn smaller.
    void setSmooth(int32_t smooth) { m_smooth = smooth; }
    int32_t getSmooth() const { return m_smooth; }
    void setClipRect(const XpRect& rect) { m_clipRect = rect; }
    const XpRect& getClipRect() const { return m_clipRect; }
    // The owner key of texts drawn shortened.
    void setTextOwner(int32_t key) { m_textOwner = key; }

    // Committed as displayed and meeting the clip rectangle.
    bool isInClip(const BbUIObject& object) const;

    // The whole screen in its background colour.
    void clear();
    void fillRect(const XpRect& rect, const XpColor& color);
    // A one-pixel border in the frame colour, the inside filled.
    void drawFrame(const XpRect& rect, const XpColor& fill, const XpColor& frame);
    // A one-pixel border.
    void frameRect(const XpRect& rect, const XpColor& color);
    // Texts with the text manager's flags (LfTextManager.h).
    void drawTextAt(const XpString& text, int32_t x, int32_t y, int32_t height, uint32_t flags, const XpColor& color);
    void drawText(const XpString& text, const XpRect& rect, int32_t height, uint32_t flags, const XpColor& color);
    // A source region scaled into a destination region with an opacity.
    void drawPixmap(const XpPixmapBase& pixmap, int32_t dx, int32_t dy, int32_t dw, int32_t dh, int32_t sx,
                    int32_t sy, int32_t sw, int32_t sh, int32_t opacity);
    void drawPixmapAt(const XpPixmapBase& pixmap, int32_t x, int32_t y, int32_t w, int32_t h, int32_t opacity);
    // Fitted and centred, or stretched over the rectangle.
    void drawPixmapInRect(const XpPixmapBase& pixmap, const XpRect& rect, bool keepAspect, int32_t opacity);
    // The standard picture of a tile (BbUIObjectContents; others draw nothing).
    void drawTile(const BbUIObject& object, const XpRect& rect, bool showVersionStack);

    // The colour laid over the background at the opacity (0 to 255), per
    // component: bg + (((c - bg) * opacity) >> 8).
    static XpColor blendOver(const XpColor& background, const XpColor& color, int32_t opacity);

protected:
    LfTextManager* textManager() const { return m_texts; }

private:
    // A rectangle of units as the screen's pixels, and those filled.
    XpRect toPixels(const XpRect& rect) const;
    void fillPixels(const XpRect& pixels, const XpColor& color);
    // A badge at its size with its bottom-right corner at the point.
    void drawCornerBadge(const XpSharedPtr<XpPixmapBase>& badge, int32_t right, int32_t bottom);

    BbUIScreen* m_screen = nullptr;
    int32_t m_pass = 0;
    int32_t m_smooth = 0;
    XpRect m_clipRect;
    int32_t m_textOwner = 0;
    LfTextManager* m_texts = nullptr;
    BbBadgeManager* m_badges = nullptr;
};

} // namespace browser
