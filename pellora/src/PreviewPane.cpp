/*
 * Shows one image pane and turns mouse, wheel and key input into scrolling and zooming.
 * showPreview moves the preview's pixmaps into a locked PreviewImageBuffer, and paintContents
 * draws from there. A scroll takes a detour: scrollBy limits the step and gives it to the host for
 * broadcasting, while applyScroll adds a step to m_scroll in the pane it came from and to
 * m_dragOffset in synchronised ones. commitDrag later folds that offset into m_scroll. While fit
 * is on, scrolling is ignored.
 */
#include "pellora/PreviewPane.h"

#include <algorithm>
#include <cstdint>

#include "imaging/XpPixmap.h"
#include "pellora/PreviewPaneGeometry.h"
#include "uikit/LfControlPainter.h"
#include "uikit/LfMessage.h"

namespace pellora {

namespace {

// A missing pixmap or a pixmap without a first plane counts as 0 by 0.
XpSize pixmapSize(const XpSharedPtr<XpPixmapBase>& pixmap)
{
    const XpPlaneBase* plane = pixmap ? pixmap->GetPlane(0) : nullptr;
    return plane ? XpSize(plane->GetWidth(), plane->GetHeight()) : XpSize(0, 0);
}

} // namespace

// --- Image buffer ---------------------------------------------------------------------

void PreviewImageBuffer::setBase(const XpRect& imageArea, const XpSharedPtr<XpPixmapBase>& base)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Tiles mark finished parts of a detail image, so they lose their meaning as soon as the
    // images are replaced.
    m_tiles.clear();
    m_imageArea = imageArea;
    m_base = base;
    m_detail = XpSharedPtr<XpPixmapBase>();
}

// The tile list starts empty. With a base, the detail therefore stays invisible until addTile
// names areas of it; without a base, draw treats the detail as complete.
void PreviewImageBuffer::setImages(const XpRect& imageArea, const XpSharedPtr<XpPixmapBase>& detail,
                                   const XpSharedPtr<XpPixmapBase>& base)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_tiles.clear();
    m_imageArea = imageArea;
    m_detail = detail;
    m_base = base;
}

void PreviewImageBuffer::reset()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_tiles.clear();
    m_imageArea = XpRect();
    m_base = XpSharedPtr<XpPixmapBase>();
    m_detail = XpSharedPtr<XpPixmapBase>();
}

void PreviewImageBuffer::clearTiles()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_tiles.clear();
}

void PreviewImageBuffer::addTile(const XpRect& tile)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Tiles with the same top and bottom share one key: top 2 and bottom 300 give 131372. A tile
    // added twice is kept, counted and drawn twice.
    m_tiles[tile.bottom + tile.top * 65536].push_back(tile);
}

bool PreviewImageBuffer::hasDetail() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return static_cast<bool>(m_detail);
}

XpRect PreviewImageBuffer::imageArea() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_imageArea;
}

size_t PreviewImageBuffer::tileCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    size_t count = 0;
    for (const auto& row : m_tiles)
        count += row.second.size();
    return count;
}

// Draws the base first and the detail over it. The lock is held throughout, so the images cannot
// be exchanged between the two layers; a caller must not hold it already.
void PreviewImageBuffer::draw(LfControlPainter& painter, const XpRect& destination, const XpRect& source)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_base) {
        // The source is given in image coordinates, while the base may have a size of its own, so
        // the rectangle is converted before drawing.
        const XpRect from = previewBaseSource(source, m_imageArea.Size(), pixmapSize(m_base));
        if (from.Width() > 0 && from.Height() > 0)
            painter.drawDIB(*m_base, destination.left, destination.top, destination.Width(), destination.Height(),
                            from.left, from.top, from.Width(), from.Height());
    }
    if (!m_detail)
        return;
    auto drawPart = [&](const XpRect& tile) {
        const auto part = previewTileDraw(tile, source, destination, XpPoint(m_imageArea.left, m_imageArea.top));
        if (!part)
            return;
        painter.drawDIB(*m_detail, part->destination.left, part->destination.top, part->destination.Width(),
                        part->destination.Height(), part->source.left, part->source.top, part->source.Width(),
                        part->source.Height());
    };
    // Without a base there is nothing to show through, so the whole source is drawn as if it were
    // a single tile.
    if (!m_base) {
        drawPart(source);
        return;
    }
    for (const auto& row : m_tiles)
        for (const XpRect& tile : row.second)
            drawPart(tile);
}

// --- Pane -----------------------------------------------------------------------------

PreviewPane::PreviewPane(std::weak_ptr<PreviewPaneHost> host, int32_t index)
    : m_host(std::move(host)), m_index(index)
{
    setDoubleBuffered(true);
    setClipChildren(true);
    m_navigator = lfCreate<LfPanel>();
    m_navigator->setHidden(true);
    addChild(m_navigator);
}

PreviewPane::~PreviewPane() = default;

void PreviewPane::showPreview(const XpSharedPtr<Preview>& preview)
{
    m_preview = preview;
    fillBuffer();
    updateNavigator();
    invalidate();
}

// A completed preview needs only its developed image. An unfinished one is laid over the quick
// image, and with no quick image to lie on it is not used: the buffer is emptied instead.
void PreviewPane::fillBuffer()
{
    if (!m_preview) {
        m_buffer.reset();
        return;
    }
    const XpSharedPtr<XpPixmapBase> developed = m_preview->getDevelopedImage();
    const XpSharedPtr<XpPixmapBase> quick = m_preview->getQuickImage();
    const XpRect area = m_preview->getImageRect();
    if (m_preview->isCompleted() && developed)
        m_buffer.setImages(area, developed, XpSharedPtr<XpPixmapBase>());
    else if (quick && developed)
        m_buffer.setImages(area, developed, quick);
    else if (quick)
        m_buffer.setBase(area, quick);
    else
        m_buffer.reset();
}

// Scroll position and zoom are left alone, so switching fit off again returns to the earlier view.
void PreviewPane::setFit(bool fit)
{
    m_fit = fit;
    updateNavigator();
    invalidate();
}

void PreviewPane::setZoomRatio(double zoom)
{
    m_zoom = zoom;
    updateNavigator();
    invalidate();
}

void PreviewPane::setGridSpacing(int32_t spacing)
{
    m_grid = spacing;
    invalidate();
}

void PreviewPane::setNavigatorVisible(bool visible)
{
    m_navigatorOn = visible;
    updateNavigator();
    invalidate();
}

void PreviewPane::setActivePaneID(int32_t id)
{
    // The state is compared before and after the assignment, so the pane repaints only when its
    // own frame colour changes.
    const bool was = isActive();
    m_activePaneID = id;
    if (was != isActive())
        invalidate();
}

XpSize PreviewPane::imageSize() const
{
    return m_preview ? m_preview->getImageRect().Size() : XpSize(0, 0);
}

XpRect PreviewPane::visibleImageRect() const
{
    if (!m_preview)
        return XpRect();
    return previewVisibleImageRect(imageSize(), m_scroll, clientRect().Size(), m_zoom);
}

double PreviewPane::fitRatio() const
{
    return previewFitRatio(imageSize(), clientRect().Size());
}

// Does not move the pane itself; the host gets the step. Without a preview the step is zero, but
// the call still goes out and carries the zoom.
void PreviewPane::scrollBy(int32_t dx, int32_t dy, bool invertSync)
{
    if (m_fit)
        return;
    const std::shared_ptr<PreviewPaneHost> host = m_host.lock();
    if (!host)
        return;
    XpPoint step(0, 0);
    if (m_preview) {
        // The sum is formed in 64 bits: 2147483000 plus 1000 would not fit 32 bits and is held at
        // 2147483647 instead of wrapping round.
        const int64_t x = int64_t(m_scroll.x) + dx;
        const int64_t y = int64_t(m_scroll.y) + dy;
        const XpPoint wanted(int32_t(std::clamp<int64_t>(x, int64_t(INT32_MIN), int64_t(INT32_MAX))),
                             int32_t(std::clamp<int64_t>(y, int64_t(INT32_MIN), int64_t(INT32_MAX))));
        const XpRect c = previewVisibleImageRect(imageSize(), wanted, clientRect().Size(), m_zoom);
        // Only the part of the step that the image allows is passed on: at scroll 90 with a
        // furthest left edge of 100, a request of 30 becomes 10.
        step = XpPoint(c.left - m_scroll.x, c.top - m_scroll.y);
    }
    host->broadcastScroll(*this, step, m_zoom, invertSync);
}

// The zoom is taken over even when sync is off. The source pane can add the step directly because
// scrollBy has limited it. Other panes collect it in m_dragOffset and keep m_scroll unchanged, so
// their own position survives until the drag is committed.
void PreviewPane::applyScroll(bool sync, int32_t dx, int32_t dy, double zoom, const PreviewPane* source)
{
    m_zoom = zoom;
    if (source == this) {
        m_scroll = XpPoint(m_scroll.x + dx, m_scroll.y + dy);
        m_dragOffset = XpPoint(0, 0);
    } else if (sync) {
        m_dragOffset = XpPoint(m_dragOffset.x + dx, m_dragOffset.y + dy);
    }
    invalidate();
}

void PreviewPane::commitDrag()
{
    if (m_preview) {
        // The sum of scroll and offset is limited to the image before it is stored: 50 and 30
        // become 80, or less if the image ends sooner. The offset must be cleared afterwards or it
        // would count twice.
        const XpRect c = previewVisibleImageRect(
            imageSize(), XpPoint(m_scroll.x + m_dragOffset.x, m_scroll.y + m_dragOffset.y), clientRect().Size(), m_zoom);
        m_scroll = XpPoint(c.left, c.top);
    }
    m_dragOffset = XpPoint(0, 0);
    invalidate();
}

void PreviewPane::zoomAtPoint(bool larger, const XpPoint& point)
{
    const std::shared_ptr<PreviewPaneHost> host = m_host.lock();
    if (!host)
        return;
    // The image point under the pointer has to be taken with the old zoom. The step below is
    // worked out with m_zoom as it stands after the host's change.
    const XpPoint imagePoint = previewImagePointAt(point, m_scroll, m_zoom);
    if (!host->stepZoom(*this, larger))
        return;
    const XpPoint step = previewCenterOnStep(imagePoint, m_scroll, clientRect().Size(), m_zoom);
    scrollBy(step.x, step.y, false);
}

// Must run after a change to anything it reads: fit, the navigator switch, the preview or the pane
// size.
void PreviewPane::updateNavigator()
{
    const auto place = previewNavigatorPlace(m_fit, m_navigatorOn, static_cast<bool>(m_preview),
                                             m_preview ? m_preview->getImageSize(true) : XpSize(0, 0),
                                             clientRect().Size());
    if (!place) {
        m_navigator->setHidden(true);
        return;
    }
    const XpRect client = clientRect();
    // The rectangle is relative to the bottom right corner, so its offsets are normally negative:
    // in a pane 800 wide, a left of -210 lands at 590.
    m_navigator->setBounds(XpRect(client.right + place->itemRect.left, client.bottom + place->itemRect.top,
                                  client.right + place->itemRect.right, client.bottom + place->itemRect.bottom));
    m_navigator->setHidden(false);
}

void PreviewPane::onSize()
{
    LfPanel::onSize();
    updateNavigator();
}

void PreviewPane::paintContents(LfPainter* painter)
{
    auto* own = dynamic_cast<LfControlPainter*>(painter);
    // The drawing calls below exist only on LfControlPainter; with another painter the pane draws
    // nothing.
    if (!own)
        return;
    const XpRect s = clientRect();
    const XpColor black(0, 0, 0);
    // Stays empty unless an image is drawn with fit on; paintGrid receives it either way.
    XpRect fitted;
    if (!m_preview || (!m_preview->getDevelopedImage() && !m_preview->getQuickImage())) {
        own->fillRect(s, black);
    } else {
        const XpSize size = imageSize();
        if (m_fit) {
            fitted = previewFittedRect(size, s);
            // Only the band around the image is filled, so the image area is not painted black
            // first.
            own->fillFrameBand(s, fitted, black);
            if (fitted.Width() > 0)
                m_buffer.draw(*own, fitted, XpRect(0, 0, size.x, size.y));
            else
                own->fillRect(s, black);
        } else {
            const PreviewPaintRects rects = previewPaintRectsFitOff(size, m_scroll, m_dragOffset, s, m_zoom);
            // Painting writes the corrected scroll and offset back, so a position that no longer
            // suits the current size or zoom is put right here.
            m_scroll = rects.scroll;
            m_dragOffset = rects.dragOffset;
            if (rects.inner.Width() > 0 && rects.inner.Height() > 0) {
                own->fillFrameBand(s, rects.inner, black);
                m_buffer.draw(*own, rects.destination, rects.source);
            } else {
                own->fillRect(s, black);
            }
        }
    }
    paintGrid(*own, s, fitted);
    const std::shared_ptr<PreviewPaneHost> host = m_host.lock();
    // The frame comes last so that neither image nor grid covers it. It is 2 pixels wide, leaving
    // 796 by 596 of an 800 by 600 pane, and a single pane has none.
    if (host && host->paneCount() != 1) {
        XpRect inner = s;
        inner.Inflate(-2, -2);
        own->fillFrameBand(s, inner, isActive() ? kActiveFrame : kInactiveFrame);
    }
}

void PreviewPane::paintGrid(LfControlPainter& painter, const XpRect& client, const XpRect& fitted)
{
    // A spacing below 2 switches the grid off.
    if (m_grid < 2 || !m_preview)
        return;
    // The uncommitted offset is included, so the visible part matches the image as drawn during a
    // synchronised drag.
    const XpRect visible = previewVisibleImageRect(
        imageSize(), XpPoint(m_scroll.x + m_dragOffset.x, m_scroll.y + m_dragOffset.y), client.Size(), m_zoom);
    const PreviewGridLines lines = previewGridLines(m_grid, m_fit, client, fitted, visible, m_scroll, m_zoom);
    const XpColor white(255, 255, 255);
    for (int32_t x : lines.xs)
        painter.drawLine(LF_PEN_DOT, XpPoint(x, lines.area.top), XpPoint(x, lines.area.bottom), 1, kGridColor, white);
    for (int32_t y : lines.ys)
        painter.drawLine(LF_PEN_DOT, XpPoint(lines.area.left, y), XpPoint(lines.area.right, y), 1, kGridColor, white);
}

void PreviewPane::onLeftDoubleClick(LfMouseMessage&)
{
    setFit(!m_fit);
}

void PreviewPane::onLeftDown(LfMouseMessage& message)
{
    m_moved = false;
    m_lastPoint = XpPoint(message.x, message.y);
    setActivePaneID(m_index);
    setFocus();
}

void PreviewPane::onLeftUp(LfMouseMessage&)
{
    // A click without movement has nothing to commit. After a drag the host is asked to commit for
    // all panes, because the synchronised ones still hold their offsets.
    if (!m_moved)
        return;
    m_moved = false;
    if (const std::shared_ptr<PreviewPaneHost> host = m_host.lock())
        host->commitDragAll();
}

void PreviewPane::onMiddleDown(LfMouseMessage&)
{
    setFocus();
}

void PreviewPane::onMouseMove(LfMouseMessage& message)
{
    // The test is for the left button alone; holding another one with it stops the drag.
    if (m_fit || message.heldButtons != LF_BUTTON_LEFT)
        return;
    // The difference is last minus current, so the image follows the pointer: moving from x 100 to
    // 90 scrolls 10 to the right.
    const int32_t dx = m_lastPoint.x - message.x;
    const int32_t dy = m_lastPoint.y - message.y;
    m_lastPoint = XpPoint(message.x, message.y);
    m_moved = true;
    scrollBy(dx, dy, (message.modifiers & LF_MOD_CTRL) != 0);
}

void PreviewPane::onMouseWheel(LfMouseMessage& message)
{
    if (message.modifiers & LF_MOD_CTRL) {
        // The vertical delta wins, and wheelDelta serves only when it is zero. Any total that is
        // not positive zooms out.
        const int32_t delta = message.wheelDeltaY ? message.wheelDeltaY : message.wheelDelta;
        zoomAtPoint(delta > 0, XpPoint(message.x, message.y));
        return;
    }
    const XpPoint step = previewWheelScrollStep(message.wheelDeltaX, message.wheelDeltaY);
    scrollBy(step.x, step.y, false);
}

void PreviewPane::onKeyDown(LfKeyMessage& message)
{
    // Key steps go through scrollBy like the wheel's, so the same limits apply and fit ignores
    // them.
    const XpPoint step = previewKeyScrollStep(message.key);
    scrollBy(step.x, step.y, false);
}

} // namespace pellora
