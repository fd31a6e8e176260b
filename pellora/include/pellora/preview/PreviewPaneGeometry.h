#pragma once
// The arithmetic of a preview pane, apart from any window: which part of
// the image a pane shows at a zoom ratio and scroll position, where the
// painting puts the image and its black surround, where the finished tiles
// of the developed image land, where the grid lines run, the ratio that
// fits the image, the scroll that brings a point to the centre, the
// navigator's place and the scroll steps of the keys and the wheel.
//
// Coordinates are 32-bit. Image rectangles are in image pixels, screen
// rectangles in pane pixels. Divisions truncate toward zero. Nothing here
// divides by an extent of 0 or below: an empty pane or image answers the
// empty result documented with each function.

#include <cstdint>
#include <optional>
#include <vector>

#include "base/XpGeometry.h"

namespace pellora {

// The part of an image of imageSize that a pane of paneSize shows at the
// zoom ratio from the scroll position: clamped to the image, and centred
// (negative left or top) where the image is smaller than the pane. Empty
// (0, 0, 0, 0) without an image, or for a zoom ratio that is not positive
// and finite.
XpRect previewVisibleImageRect(const XpSize& imageSize, const XpPoint& scroll, const XpSize& paneSize, double zoom);

// What the painting draws with fit off.
struct PreviewPaintRects {
    XpRect source;       // the part of the image drawn (image pixels)
    XpRect destination;  // where it is drawn (pane pixels)
    XpRect inner;        // everything outside is painted black
    XpPoint scroll;      // the clamped scroll position the pane keeps
    XpPoint dragOffset;  // the drag offset that keeps scroll + offset unchanged
};
// Fit off: the image of imageSize in the pane rectangle at the zoom ratio,
// from scroll position + drag offset. Without an image or pane, or for a
// non-positive zoom: nothing is drawn (empty rectangles, the pane all
// black) and the positions stay.
PreviewPaintRects previewPaintRectsFitOff(const XpSize& imageSize, const XpPoint& scroll, const XpPoint& dragOffset,
                                          const XpRect& pane, double zoom);
// Fit on: the image fitted into the pane, centred; empty for an empty image
// or pane.
XpRect previewFittedRect(const XpSize& imageSize, const XpRect& pane);

// The ratio at which the whole image fits the pane; 1 for an empty image or
// pane.
double previewFitRatio(const XpSize& imageSize, const XpSize& paneSize);

// Where a part of the developed image lands: tile t (image-area
// coordinates) cut to the source S and mapped onto the destination D.
// nullopt when the tile lies outside S, or S or D is empty.
struct PreviewTileDraw {
    XpRect destination;  // pane pixels
    XpRect source;       // in the developed image (full-image coordinates)
};
std::optional<PreviewTileDraw> previewTileDraw(const XpRect& tile, const XpRect& source, const XpRect& destination,
                                               const XpPoint& imageAreaOrigin);
// The part of a base (quick) picture of baseSize standing for the image
// area that source S covers; empty when any extent is empty.
XpRect previewBaseSource(const XpRect& source, const XpSize& imageAreaSize, const XpSize& baseSize);

// The grid: the positions of its vertical and horizontal lines inside the
// covered rectangle; none for a spacing below 2 or an empty rectangle.
struct PreviewGridLines {
    XpRect area;                 // the lines run across this rectangle
    std::vector<int32_t> xs;     // vertical lines
    std::vector<int32_t> ys;     // horizontal lines
};
// Fit on: the fitted rectangle, phase 0. Fit off: the part of the pane the
// image covers, the phase anchoring the lines at the image origin.
PreviewGridLines previewGridLines(int32_t spacing, bool fit, const XpRect& pane, const XpRect& fitted,
                                  const XpRect& visible, const XpPoint& scroll, double zoom);

// The scroll step that brings image point `point` to the pane's centre
// after the zoom changed to newZoom: target - scroll.
XpPoint previewCenterOnStep(const XpPoint& point, const XpPoint& scroll, const XpSize& paneSize, double newZoom);
// The image point under the pane point at the ratio.
XpPoint previewImagePointAt(const XpPoint& panePoint, const XpPoint& scroll, double zoom);

// The navigator of a pane: its size and scale, or nullopt when it is hidden
// (fit on, switched off, no preview, an empty image or pane).
struct PreviewNavigatorPlace {
    XpSize size;          // the full image fitted into 120 x 120
    XpRect itemRect;      // (-w - 8, -h - 8, -8, -8), from the lower right corner
    double scale = 0.0;   // (w - 4) / image width
};
std::optional<PreviewNavigatorPlace> previewNavigatorPlace(bool fit, bool navigatorOn, bool hasPreview,
                                                           const XpSize& imageSize, const XpSize& paneSize);

// The rectangle turned by quarter turns (counter-clockwise) inside a
// w x h area.
XpRect previewTurnedRect(const XpRect& r, int32_t w, int32_t h, int32_t quarterTurns);

// The scroll step of a key (Qt key code) in image pixels; (0, 0) for keys
// without one.
XpPoint previewKeyScrollStep(int32_t qtKey);
// The scroll step of a wheel turn (deltas in eighths of a degree, 120 a
// notch): each delta / -6.
XpPoint previewWheelScrollStep(int32_t horizontalDelta, int32_t verticalDelta);

} // namespace pellora
