#pragma once
// BbUIArranger: the base of the objects that lay a style's tiles out and
// draw them.
//
// It keeps the view rectangle (the visible area in content coordinates, its
// left and top the scroll origin), the margins kept clear inside it and the
// tile size; a subclass lays the tree out (arrange) and draws it (draw).
// Objects carry view coordinates: scrolling moves every object by the
// change of origin with the scroll visitor, leaving the committed bounds, so
// the next commit sees the move; the client rectangle (the view rectangle at
// the origin, less the margins) is where objects are visible.
//
// Runs under the style's lock.

#include <cstdint>

#include "base/XpGeometry.h"

namespace browser {

class BbUIObject;
class BbUIScreen;
class BbUIStyle;

class BbUIArranger {
public:
    explicit BbUIArranger(BbUIStyle* style) : m_style(style) {}
    virtual ~BbUIArranger() = default;
    BbUIArranger(const BbUIArranger&) = delete;
    BbUIArranger& operator=(const BbUIArranger&) = delete;

    virtual int32_t getMode() const = 0;
    virtual void resetObjects(int32_t clearSelection) = 0;
    // Lays the tree out: the client and reduced rectangles in, the content
    // rectangle and the new view rectangle out (their meaning is the
    // subclass's).
    virtual void arrange(const XpRect& full, const XpRect& reduced, XpRect* content, XpRect* view,
                         int32_t option) = 0;
    // Stores the new view rectangle; when its origin moved, moves every
    // object by the change, has the style collect what is now in view and
    // answers true.
    virtual bool scrollTo(const XpRect& rect);
    // Whether this frame changed anything; false here.
    virtual bool tick(int32_t frame);
    // How far to scroll to bring the object into the client rectangle:
    // wholly left or right of it horizontally, cut at the top or bottom
    // vertically; 0 for a direction in which it is (partly) visible.
    virtual XpPoint getOffsetToShow(const BbUIObject& object) const;
    // What of the view an object takes: its bounds here; a subclass adds
    // what it draws beside them (a caption).
    virtual XpRect getShownExtent(const BbUIObject& object) const;
    virtual void draw(BbUIScreen& screen, const XpRect& rect, bool smooth) = 0;
    virtual const XpSize& getTileSize() const { return m_tileSize; }
    virtual uint32_t adjustViewFlags(uint32_t flags) const { return flags; }

    const XpRect& getViewRect() const { return m_viewRect; }
    // The view rectangle at the origin, less the margins.
    XpRect getClientRect() const;
    const XpRect& getMargins() const { return m_margins; }

protected:
    BbUIStyle* style() const { return m_style; }
    void setViewRect(const XpRect& rect) { m_viewRect = rect; }
    void setMargins(const XpRect& margins) { m_margins = margins; }
    void setTileSize(const XpSize& size) { m_tileSize = size; }

private:
    BbUIStyle* const m_style;
    XpRect m_viewRect;
    XpRect m_margins;
    XpSize m_tileSize;
};

} // namespace browser
