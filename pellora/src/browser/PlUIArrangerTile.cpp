/*
 * Lays out the browser's tiles as a row, a column or a grid and keeps a chosen tile in place on
 * the screen from one arrangement to the next. arrange applies the pending sort, derives the tile
 * size, places headers and tiles, then positions the view by the stored anchor or a tile to
 * reveal. It passes that place to scrollTo, which picks the next anchor from what is visible. The
 * style object supplies the tree and keeps the anchor and the pending requests between calls. draw
 * sends a visitor over headers and then tiles.
 */
#include "pellora/browser/PlUIArrangerTile.h"

#include <algorithm>
#include <cstdlib>

#include "browser/BbApplication.h"
#include "browser/BbFilterManager.h"
#include "browser/BbUIObject.h"
#include "pellora/browser/PlUIDrawVisitorTile.h"
#include "pellora/browser/PlUIStyleContents.h"

using namespace browser;

namespace pellora {

namespace {

// Room around a tile's picture, below it for the caption, and between
// neighbours.
constexpr int32_t kTileFrame = 8;
// Measured from tile top to tile top: the bounds take T + 8, which leaves 50 for the caption and
// the gap.
constexpr int32_t kGridRowStep = 58;      // T + 58 from one grid row to the next
constexpr int32_t kGroupEndStep = 50;     // T + 50 below a group's last row
constexpr int32_t kStripCaption = 54;     // the column's caption room beside its tiles
constexpr int32_t kRowCaption = 62;       // the row's caption room below its tiles
constexpr int32_t kHeaderHeight = 30;
constexpr int32_t kFirstX = 4;
constexpr int32_t kFirstY = 6;
constexpr int32_t kTileClickAction = 18;
// A tile's caption beyond its bounds (with the caption offset): below it in
// the grid and the column, and the room after the row's last.
constexpr int32_t kCaptionBelow = 48;
// A row tile's shown extent ends at T + 8 + 2 + 4 = T + 14 from its left edge, inside the step of
// T + 16 to the next tile.
constexpr int32_t kRowCaptionEnd = 4;

// Rebuilds the flags of a whole tree, going down through children and then the group headers. Only
// the selected bit can be carried over, and only when clearSelection is false.
void resetTree(BbUIObject* object, bool clearSelection)
{
    if (!object)
        return;
    const uint32_t kept = clearSelection ? 0 : (object->getFlags() & bbObjectSelected);
    object->setFlags(kept | bbObjectSelectable);
    object->setAction(kTileClickAction, 0);
    if (auto* list = dynamic_cast<BbUIObjectComposite*>(object))
        for (const XpSharedPtr<BbUIObject>& child : list->children())
            resetTree(child.get(), clearSelection);
    if (auto* grouped = dynamic_cast<BbUIObjectCompositeWithGroups*>(object))
        resetTree(grouped->getGroupComposite().get(), clearSelection);
}

// How far a view along one axis moves to show low..high inside
// clientLow..clientHigh: the start of a span longer than the view.
int32_t offsetAlong(int32_t low, int32_t high, int32_t clientLow, int32_t clientHigh)
{
    // With a client of 0..100, a span of -30..20 gives -30. A span of 120..150 gives 50, just
    // enough to bring its end in. A span of 20..200 gives 20 and not 100, because the smaller move
    // keeps its start in sight.
    if (low < clientLow)
        return low - clientLow;
    if (high > clientHigh)
        return std::max(0, std::min(high - clientHigh, low - clientLow));
    return 0;
}

} // namespace

PlUIArrangerTile::PlUIArrangerTile(PlUIStyleContents* style) : BbUIArranger(style), m_contentsStyle(style)
{
}

// Translates the arranger's own mode into the layout constants; whatever is neither grid nor
// column reads as row.
int32_t PlUIArrangerTile::getMode() const
{
    switch (m_mode) {
    case kPlModeGrid:
        return kPlLayoutGrid;
    case kPlModeColumn:
        return kPlLayoutColumn;
    default:
        return kPlLayoutRow;
    }
}

// A value out of range is ignored and the former mode stays. The test relies on kPlModeColumn
// being the lowest mode and kPlModeGrid the highest.
void PlUIArrangerTile::setLayoutMode(int32_t mode)
{
    if (mode >= kPlModeColumn && mode <= kPlModeGrid)
        m_mode = mode;
}

void PlUIArrangerTile::resetObjects(int32_t clearSelection)
{
    if (const XpSharedPtr<BbUIObjectComposite> root = m_contentsStyle->getRootObject())
        resetTree(root.get(), clearSelection != 0);
}

void PlUIArrangerTile::arrange(const XpRect& full, const XpRect& reduced, XpRect* content, XpRect* view, int32_t)
{
    // Sorting comes first, because the group ranges and tile indexes read below have to belong to
    // the final order.
    m_contentsStyle->applyPendingSort();
    // Without a tree the method returns with content and view unwritten, so a caller cannot count
    // on them being filled.
    const XpSharedPtr<BbUIObjectCompositeWithGroups> tree = m_contentsStyle->getGroupedContents();
    if (!tree)
        return;

    // Sizes of the layout.
    int32_t W = 0;
    int32_t H = 0;
    int32_t T = 0;
    XpRect extent;
    // The side that does not scroll comes from reduced, the scrolling side from full. In the row
    // and the column the former also fixes the tile size: a row with a reduced height of 230 gives
    // T = 168.
    if (m_mode == kPlModeRow) {
        W = full.Width();
        H = reduced.Height();
        T = H - kRowCaption;
    } else if (m_mode == kPlModeColumn) {
        W = reduced.Width() - kStripCaption;
        H = full.Height();
        T = W - kTileFrame;
    } else {
        W = reduced.Width();
        H = full.Height();
        // The grid takes its tile size from the zoom alone: 0.5 gives 80.
        T = static_cast<int32_t>(m_contentsStyle->getZoom() * 160.0);
    }
    // A strip smaller than its caption room would otherwise give a negative size.
    if (T < 0)
        T = 0;
    setTileSize(XpSize(T, T));
    const int32_t cell = T + kTileFrame;

    // Read before setViewRect overwrites it, as it is the place to return to when there is no
    // anchor.
    const XpRect oldView = getViewRect();
    setViewRect(XpRect(0, 0, W, H));
    XpRect placed(0, 0, W, H);

    if (m_mode != kPlModeGrid) {
        const int32_t length = m_mode == kPlModeRow ? W : H;
        // The margin starts at one tile and is cut to a third until three of them fit the length:
        // T = 300 in a length of 800 gives 100. The test for m > 0 ends the loop when the length
        // is zero.
        int32_t m = T;
        while (length < 3 * m && m > 0)
            m /= 3;
        setMargins(m_mode == kPlModeRow ? XpRect(m, 0, m, 0) : XpRect(0, m, 0, m));
    }

    const bool grouped = tree->isGrouped();
    // Ungrouped contents run through the same loop, with headers of no height and display level 0.
    const int32_t h = grouped ? kHeaderHeight : 0;
    const int32_t headerLevel = grouped ? 255 : 0;
    int32_t x = kFirstX;
    int32_t y = kFirstY;
    BbUIObjectContents* last = nullptr;
    std::vector<XpSharedPtr<BbUIObject>> headers;
    const BbUIObjectVector& tiles = tree->children();
    const int32_t groups = tree->getGroupCount();
    for (int32_t g = 0; g < groups; ++g) {
        const XpSharedPtr<BbUIObject> headerObject = tree->getGroup(g);
        const XpSharedPtr<BbUIObjectGroup> header = dynamicCastToObjectGroup(headerObject);
        if (!header)
            continue;
        headers.push_back(headerObject);
        header->setBounds(XpRect(0, y, W, y + h));
        y += h;
        header->setDisplayLevel(headerLevel);
        header->setFlags(0x400);
        const int32_t first = header->getFirstIndex();
        const int32_t count = header->getCount();
        // An empty group gives back the header height just added, so the next group starts where
        // this one would have.
        if (count <= 0) {
            header->setDisplayLevel(0);
            y -= h;
            continue;
        }
        int32_t shown = 0;
        for (int32_t i = first; i < first + count && i < static_cast<int32_t>(tiles.size()); ++i) {
            const XpSharedPtr<BbUIObject>& object = tiles[static_cast<size_t>(i)];
            auto* tile = dynamic_cast<BbUIObjectContents*>(object.get());
            if (!tile)
                continue;
            // With T = 160 and W = 700, tiles start at 4, 180 and 356; a fourth at 532 would end
            // at 700, beyond 696, and wraps. A group's first tile is exempt, or a window narrower
            // than one tile would get an empty row under the header.
            if (m_mode == kPlModeGrid && x + cell > W - 4 && i != first) {
                x = kFirstX;
                y += T + kGridRowStep;
            }
            XpRect bounds(x, y, x + cell, y + cell);
            if (tile->isVisible()) {
                tile->setBounds(bounds);
                tile->setDisplayLevel(255);
                ++shown;
                last = tile;
                if (m_mode == kPlModeColumn)
                    y += T + kGridRowStep;
                else
                    x += T + 16;
            } else {
                // A hidden tile is folded to zero width and x and y stay put, so the next visible
                // tile takes its spot.
                bounds.right = bounds.left;
                tile->setBounds(bounds);
                tile->setDisplayLevel(0);
            }
            tile->setCaptionOffset(m_mode == kPlModeGrid ? -2 : 2);
        }
        if (shown > 0) {
            header->setShownCount(shown);
            // In the grid y is still the top of the last row, so the step past it is added here.
            // In the column x does not move, and y is already past the last tile.
            if (x != kFirstX) {
                x = kFirstX;
                y += T + kGroupEndStep;
            }
        } else {
            header->setDisplayLevel(0);
            y -= h;
        }
    }

    // The content ends at the last visible tile, its caption included, so that scrolling to the
    // end shows the caption too.
    if (last) {
        const XpRect b = getShownExtent(*last);
        if (m_mode == kPlModeRow)
            extent.right = b.right;
        else
            extent.bottom = b.bottom;
    }
    if (m_mode == kPlModeRow)
        extent.bottom = H;
    else
        extent.right = W;
    if (content)
        *content = extent;

    // Headers span the view when there is nothing to scroll.
    const bool fits = m_mode == kPlModeRow ? extent.Width() <= full.Width() : extent.Height() <= full.Height();
    if (fits)
        for (const XpSharedPtr<BbUIObject>& header : headers) {
            XpRect b = header->getBounds();
            if (m_mode == kPlModeRow)
                b.bottom = full.Height();
            else
                b.right = full.Width();
            header->setBounds(b);
        }

    // The anchor tile back where it was on the screen.
    const XpSharedPtr<BbUIObject> anchor = m_contentsStyle->getViewAnchor();
    if (anchor) {
        // The offset says where the anchor stood in the view: in the row, an anchor now at left
        // 900 that stood at 100 puts the start of the view at 800.
        const XpPoint p = m_contentsStyle->getViewAnchorOffset();
        if (m_mode == kPlModeRow)
            placed.Offset(anchor->getBounds().left - p.x, -p.y);
        else
            placed.Offset(-p.x, anchor->getBounds().top - p.y);
    } else {
        placed.Offset(oldView.left, oldView.top);
    }
    // A tile the view was asked to show (the focused one after a switch of
    // layouts) wins over the place kept from before: the view is placed
    // where it shows, so that the scroll the view reports and the anchor
    // kept for the next arrangement are both that place.
    if (const XpSharedPtr<BbUIObject> target = m_contentsStyle->revealTarget(); target && target->isDisplayed()) {
        XpRect b = getShownExtent(*target);
        // Made relative to the view as placed so far, so what offsetAlong returns is a further
        // move, and zero when the target is already in sight.
        b.Offset(-placed.left, -placed.top);
        const XpRect c = getClientRect();
        placed.Offset(offsetAlong(b.left, b.right, c.left, c.right), offsetAlong(b.top, b.bottom, c.top, c.bottom));
    }
    if (view)
        *view = placed;
    // This scrollTo also stores the anchor, so it has to come after all changes to placed.
    scrollTo(placed);
    // Waits until tiles have their bounds and the view its place, since the reveal after it
    // depends on both.
    m_contentsStyle->applyPendingSelection();
    // A selection made just now is shown too (it is already, when the reveal
    // placed the view above).
    m_contentsStyle->revealFirstSelectedIfPending();
}

// Depends on the caption offset that arrange sets: -2 in the grid, so the extent reaches 46 below
// the bounds, and 2 in the column, which makes it 50. Objects that are not tiles have no caption
// and keep their bounds.
XpRect PlUIArrangerTile::getShownExtent(const BbUIObject& object) const
{
    XpRect b = object.getBounds();
    const auto* tile = dynamic_cast<const BbUIObjectContents*>(&object);
    if (!tile)
        return b;
    if (m_mode == kPlModeRow)
        b.right += tile->getCaptionOffset() + kRowCaptionEnd;
    else
        b.bottom += tile->getCaptionOffset() + kCaptionBelow;
    return b;
}

// Only computes the move and scrolls nothing. Zero on an axis means that no move is needed along
// it.
XpPoint PlUIArrangerTile::getOffsetToShow(const BbUIObject& object) const
{
    const XpRect b = getShownExtent(object);
    const XpRect c = getClientRect();
    return XpPoint(offsetAlong(b.left, b.right, c.left, c.right), offsetAlong(b.top, b.bottom, c.top, c.bottom));
}

bool PlUIArrangerTile::scrollTo(const XpRect& rect)
{
    // The base goes first, because storeAnchor measures against the new view. The anchor is stored
    // even when the base reports no move.
    const bool moved = BbUIArranger::scrollTo(rect);
    storeAnchor();
    return moved;
}

void PlUIArrangerTile::storeAnchor()
{
    const XpRect& view = getViewRect();
    m_contentsStyle->collectVisibleObjects(XpRect(0, 0, view.Width(), view.Height()));
    const XpSharedPtr<BbUIObjectComposite> visible = m_contentsStyle->getVisibleObjects();
    // With nothing visible the former anchor stays in force.
    if (!visible || visible->getChildCount() == 0)
        return;
    const int32_t cx2 = view.Width();
    const int32_t cy2 = view.Height();
    XpSharedPtr<BbUIObject> anchor;
    int64_t nearest = 9999999;
    for (const XpSharedPtr<BbUIObject>& object : visible->children()) {
        if (!object)
            continue;
        // An object that passes this test is taken at once, however far from the centre; distance
        // decides only when none does.
        if (object->hasFlags(bbObjectSelected | bbObjectFocus)) {
            anchor = object;
            break;
        }
        // Both sums are doubled centres, which spares the halving: in a view of 800 by 600, a tile
        // at 300..468 by 200..368 gives 32 + 32 = 64. The 64-bit terms keep large coordinates from
        // overflowing.
        const XpRect& b = object->getBounds();
        const int64_t distance =
            std::llabs(int64_t(b.left) + b.right - cx2) + std::llabs(int64_t(b.top) + b.bottom - cy2);
        // On equal distances the object earlier in the list stays.
        if (distance < nearest) {
            nearest = distance;
            anchor = object;
        }
    }
    if (!anchor)
        return;
    m_contentsStyle->setViewAnchor(anchor, m_contentsStyle->screenOffsetOf(*anchor));
}

void PlUIArrangerTile::draw(BbUIScreen& screen, const XpRect& rect, bool smooth)
{
    PlUIDrawVisitorTile painter(m_mode, m_contentsStyle);
    // Stays false without an application or a filter manager, which leaves the badge enabled.
    bool showVersions = false;
    if (BbApplication* application = BbApplication::getInstance())
        if (BbFilterManagerForContents* filter = application->getFilterManager())
            showVersions = filter->getCriteria().showVersions;
    // Versions shown as tiles of their own need no count badge.
    painter.setShowVersionBadge(!showVersions);
    painter.setScreen(&screen);
    painter.setSmooth(smooth ? 1 : 0);
    painter.setClipRect(rect);
    painter.resetTextOwner(m_contentsStyle->getStyleType());
    painter.clear();
    // Headers are drawn in pass 0 and tiles in pass 1, so a tile lies over a header where they
    // meet. The clip, screen and smoothing are set above because the visitor needs them once
    // accept starts.
    painter.setPass(0);
    if (const XpSharedPtr<BbUIObjectComposite> headers = m_contentsStyle->getGroupList())
        headers->accept(painter);
    painter.setPass(1);
    if (const XpSharedPtr<BbUIObjectComposite> root = m_contentsStyle->getRootObject())
        root->accept(painter);
}

} // namespace pellora
