/*
 * Works out which part of an image a pane shows and where it lands there. Scroll positions and
 * visible rectangles are in image pixels, destinations in pane pixels, and zoom is pane pixels per
 * image pixel. previewPaintRectsFitOff builds on the clamping in previewVisibleImageRect, and its
 * source and destination have the form previewTileDraw takes. The functions keep no state, and
 * out-of-range coordinates saturate when they are narrowed to 32 bits.
 */
#include "pellora/preview/PreviewPaneGeometry.h"

#include <Qt>

#include <algorithm>
#include <cmath>
#include <limits>

namespace pellora {

namespace {

bool usableZoom(double zoom)
{
    return std::isfinite(zoom) && zoom > 0.0;
}

// A real truncated toward zero into 32 bits, saturating.
int32_t truncated(double value)
{
    // NaN is the one value unequal to itself. std::clamp would let it through, and converting it
    // to an integer is undefined.
    if (!(value == value))
        return 0;
    value = std::clamp(value, double(std::numeric_limits<int32_t>::min()), double(std::numeric_limits<int32_t>::max()));
    return static_cast<int32_t>(value);
}

int32_t saturated(int64_t value)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

} // namespace

// The result is as large as the pane measured in image pixels, so it reaches past an image smaller
// than that. For an image 1000 wide, a pane of 500, zoom 1 and scroll 700, right starts at 1200,
// dx is -200 and the result runs from 500 to 1000.
XpRect previewVisibleImageRect(const XpSize& imageSize, const XpPoint& scroll, const XpSize& paneSize, double zoom)
{
    const int64_t w = imageSize.x, h = imageSize.y;
    if (w <= 0 || h <= 0 || paneSize.x <= 0 || paneSize.y <= 0 || !usableZoom(zoom))
        return XpRect();
    const int64_t vw = truncated(paneSize.x / zoom);
    const int64_t vh = truncated(paneSize.y / zoom);
    int64_t left = scroll.x, top = scroll.y;
    int64_t right = left + vw, bottom = top + vh;
    if (w <= vw) {
        right -= left;
        left = 0;
    }
    if (h <= vh) {
        bottom -= top;
        top = 0;
    }
    int64_t dx = left < 0 ? -left : 0;
    if (w < right)
        dx = w - right;
    int64_t dy = top < 0 ? -top : 0;
    if (h < bottom)
        dy = h - bottom;
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
    // An image smaller than the pane: centred.
    if (left < 0) {
        // An image 100 wide in a view of 500 arrives here as -400 to 100. Moving by half of 400
        // gives -200 to 300, with equal margins on both sides.
        const int64_t move = -(left / 2);
        left += move;
        right += move;
    }
    if (top < 0) {
        const int64_t move = -(top / 2);
        top += move;
        bottom += move;
    }
    return XpRect(saturated(left), saturated(top), saturated(right), saturated(bottom));
}

// On an axis with margins the source becomes the full image extent and the destination the part of
// the pane between the margins; otherwise the whole pane is used. An empty image or pane returns
// scroll and drag unchanged, with the rectangles left at their defaults.
PreviewPaintRects previewPaintRectsFitOff(const XpSize& imageSize, const XpPoint& scroll, const XpPoint& dragOffset,
                                          const XpRect& pane, double zoom)
{
    PreviewPaintRects out;
    out.scroll = scroll;
    out.dragOffset = dragOffset;
    const XpPoint wanted(saturated(int64_t(scroll.x) + dragOffset.x), saturated(int64_t(scroll.y) + dragOffset.y));
    XpRect c = previewVisibleImageRect(imageSize, wanted, pane.Size(), zoom);
    if (c.Width() <= 0 || c.Height() <= 0 || pane.Width() <= 0 || pane.Height() <= 0)
        return out;
    XpRect d = pane;
    const double rx = double(d.Width()) / c.Width();
    const double ry = double(d.Height()) / c.Height();
    const int64_t L = c.left <= 0 ? -int64_t(c.left) : 0;
    const int64_t T = c.top <= 0 ? -int64_t(c.top) : 0;
    const int32_t lx = truncated(double(L) * rx);
    const int32_t ty = truncated(double(T) * ry);
    XpRect b(d.left + lx, d.top + ty, d.left + d.Width() - lx, d.top + d.Height() - ty);
    b.Inflate(-1, -1);
    // The clamped position becomes the scroll position; the drag offset
    // keeps what the clamp took, so that their sum stays.
    out.dragOffset = XpPoint(saturated(int64_t(dragOffset.x) + scroll.x - c.left),
                             saturated(int64_t(dragOffset.y) + scroll.y - c.top));
    // Scroll 480 with drag 50, clamped to 500, gives scroll 500 and drag 30: still 530 together.
    out.scroll = XpPoint(c.left, c.top);
    if (c.left < 0) {
        d.left = b.left;
        d.right = b.right;
        c.left = 0;
        c.right = imageSize.x;
    }
    if (c.top < 0) {
        d.top = b.top;
        d.bottom = b.bottom;
        c.top = 0;
        c.bottom = imageSize.y;
    }
    out.source = c;
    out.destination = d;
    out.inner = b;
    return out;
}

XpRect previewFittedRect(const XpSize& imageSize, const XpRect& pane)
{
    if (imageSize.x <= 0 || imageSize.y <= 0 || pane.Width() <= 0 || pane.Height() <= 0)
        return XpRect();
    XpRect fitted(0, 0, imageSize.x, imageSize.y);
    fitted.FitInto(pane);
    return fitted;
}

double previewFitRatio(const XpSize& imageSize, const XpSize& paneSize)
{
    const XpRect fitted = previewFittedRect(imageSize, XpRect(XpPoint(0, 0), paneSize));
    if (fitted.Width() <= 0)
        return 1.0;
    return double(fitted.Width()) / imageSize.x;
}

// kx and ky are source pixels per destination pixel. The position is truncated and the size
// rounded to nearest: with 1000 source pixels on 500, a tile from 250 to 500 lands at 125 with a
// width of 125.
std::optional<PreviewTileDraw> previewTileDraw(const XpRect& tile, const XpRect& source, const XpRect& destination,
                                               const XpPoint& imageAreaOrigin)
{
    if (source.Width() <= 0 || source.Height() <= 0 || destination.Width() <= 0 || destination.Height() <= 0)
        return std::nullopt;
    XpRect a;
    if (!a.Intersect(tile, source))
        return std::nullopt;
    const double kx = double(source.Width()) / destination.Width();
    const double ky = double(source.Height()) / destination.Height();
    PreviewTileDraw out;
    const int32_t left = truncated((a.left - source.left) / kx + destination.left);
    const int32_t top = truncated((a.top - source.top) / ky + destination.top);
    out.destination = XpRect(left, top, saturated(int64_t(left) + truncated(a.Width() / kx + 0.5)),
                             saturated(int64_t(top) + truncated(a.Height() / ky + 0.5)));
    out.source = a;
    out.source.OffsetBy(imageAreaOrigin);
    return out;
}

XpRect previewBaseSource(const XpRect& source, const XpSize& imageAreaSize, const XpSize& baseSize)
{
    if (imageAreaSize.x <= 0 || imageAreaSize.y <= 0 || baseSize.x <= 0 || baseSize.y <= 0)
        return XpRect();
    // Edges are scaled one by one, so rectangles that touch in the source still touch here.
    const double sx = double(imageAreaSize.x) / baseSize.x;
    const double sy = double(imageAreaSize.y) / baseSize.y;
    return XpRect(truncated(source.left / sx), truncated(source.top / sy), truncated(source.right / sx),
                  truncated(source.bottom / sy));
}

PreviewGridLines previewGridLines(int32_t spacing, bool fit, const XpRect& pane, const XpRect& fitted,
                                  const XpRect& visible, const XpPoint& scroll, double zoom)
{
    PreviewGridLines out;
    if (spacing < 2)
        return out;
    int32_t phaseX = 0, phaseY = 0;
    if (fit) {
        out.area = fitted;
    } else {
        if (!usableZoom(zoom))
            return out;
        out.area = pane;
        // A negative visible edge is the margin beside an image smaller than the pane; the grid
        // area is reduced by it on both sides.
        const int32_t insetX = truncated(visible.left * zoom);
        const int32_t insetY = truncated(visible.top * zoom);
        if (insetX <= 0)
            out.area.InflateEdges(insetX, 0, insetX, 0);
        if (insetY <= 0)
            out.area.InflateEdges(0, insetY, 0, insetY);
        // The remainder keeps the sign of the dividend, so the phase lies between 1 - spacing and
        // 0. Scroll 130 at zoom 1 with spacing 50 gives -30: the lines fall at -30, 20, 70 and so
        // move with the image.
        if (scroll.x > 0)
            phaseX = -truncated(zoom * scroll.x) % spacing;
        if (scroll.y > 0)
            phaseY = -truncated(zoom * scroll.y) % spacing;
    }
    if (out.area.Width() <= 0 || out.area.Height() <= 0)
        return out;
    // The counter has 64 bits so that adding the spacing near the top of the 32-bit range cannot
    // overflow.
    for (int64_t x = int64_t(out.area.left) + phaseX; x < out.area.right; x += spacing)
        out.xs.push_back(int32_t(x));
    for (int64_t y = int64_t(out.area.top) + phaseY; y < out.area.bottom; y += spacing)
        out.ys.push_back(int32_t(y));
    return out;
}

XpPoint previewImagePointAt(const XpPoint& panePoint, const XpPoint& scroll, double zoom)
{
    if (!usableZoom(zoom))
        return scroll;
    return XpPoint(truncated(panePoint.x / zoom + scroll.x), truncated(panePoint.y / zoom + scroll.y));
}

// Returns a step relative to the present scroll, not clamped to the image. Point 1000 in a pane of
// 400 at zoom 2 needs scroll 1000 - 200 / 2 = 900; from scroll 250 the step is 650.
XpPoint previewCenterOnStep(const XpPoint& point, const XpPoint& scroll, const XpSize& paneSize, double newZoom)
{
    if (!usableZoom(newZoom))
        return XpPoint(0, 0);
    const int32_t halfW = paneSize.x / 2;
    const int32_t halfH = paneSize.y / 2;
    const int32_t targetX = truncated(point.x - halfW / newZoom);
    const int32_t targetY = truncated(point.y - halfH / newZoom);
    return XpPoint(saturated(int64_t(targetX) - scroll.x), saturated(int64_t(targetY) - scroll.y));
}

std::optional<PreviewNavigatorPlace> previewNavigatorPlace(bool fit, bool navigatorOn, bool hasPreview,
                                                           const XpSize& imageSize, const XpSize& paneSize)
{
    if (fit || !navigatorOn || !hasPreview || paneSize.x <= 0 || paneSize.y <= 0)
        return std::nullopt;
    const XpRect fitted = previewFittedRect(imageSize, XpRect(0, 0, 120, 120));
    if (fitted.Width() <= 0 || fitted.Height() <= 0)
        return std::nullopt;
    PreviewNavigatorPlace place;
    place.size = fitted.Size();
    // The rectangle counts back from an origin beyond its lower right corner: a fitted size of 120
    // by 80 gives (-128, -88, -8, -8).
    place.itemRect = XpRect(-place.size.x - 8, -place.size.y - 8, -8, -8);
    place.scale = double(place.size.x - 4) / imageSize.x;
    return place;
}

// w and h are the image size before the turn, and one quarter turn is counter-clockwise. With w
// 100, the rectangle (10, 20, 30, 40) becomes (20, 70, 40, 90). Negative counts wrap, so -1 is
// handled as 3.
XpRect previewTurnedRect(const XpRect& r, int32_t w, int32_t h, int32_t quarterTurns)
{
    switch (((quarterTurns % 4) + 4) % 4) {
    case 1:
        return XpRect(r.top, w - r.right, r.bottom, w - r.left);
    case 2:
        return XpRect(w - r.right, h - r.bottom, w - r.left, h - r.top);
    case 3:
        return XpRect(h - r.bottom, r.left, h - r.top, r.right);
    default:
        return r;
    }
}

XpPoint previewKeyScrollStep(int32_t qtKey)
{
    switch (qtKey) {
    case Qt::Key_PageUp:
        return XpPoint(0, -256);
    case Qt::Key_PageDown:
        return XpPoint(0, 256);
    // End and Home return steps of about 2^27, which depend on a later clamp, such as that in
    // previewVisibleImageRect, to stop at the image's edge.
    case Qt::Key_End:
        return XpPoint(0, 134217728);
    case Qt::Key_Home:
        return XpPoint(0, -134217729);
    case Qt::Key_Left:
        return XpPoint(-32, 0);
    case Qt::Key_Right:
        return XpPoint(32, 0);
    case Qt::Key_Up:
        return XpPoint(0, -32);
    case Qt::Key_Down:
        return XpPoint(0, 32);
    default:
        return XpPoint(0, 0);
    }
}

// The sign is reversed and the division truncates: a delta of 120 gives -20, and a delta between
// -5 and 5 gives no step.
XpPoint previewWheelScrollStep(int32_t horizontalDelta, int32_t verticalDelta)
{
    return XpPoint(horizontalDelta / -6, verticalDelta / -6);
}

} // namespace pellora
