// Zoom, visible area and pixel readout of the document controller: what the
// image windows and the navigator change about how a document is shown, the
// values of the pixel under the pointer and the grey point picked for a
// custom white balance.

#include <cmath>
#include <cstdint>

#include "base/XpSyncObject.h"
#include "framework/BfApplicationServices.h"
#include "framework/BfData.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentController.h"
#include "framework/BfImage.h"
#include "framework/BfNotification.h"
#include "framework/BfPixmap.h"
#include "framework/BfPixmapMoriva.h"
#include "framework/BfTile.h"
#include "framework/convert/BfPixelInformation.h"
#include "imaging/XpPixmap.h"
#include "BfDocumentChangePost.h"

namespace {

constexpr int32_t kDisplayType = BfPixmap::kTypeDisplay;
constexpr int32_t kEngineType = BfPixmap::kTypeEngine;
// The level readPixel starts from; it counts down from here to 0.
constexpr int32_t kFullSizeLevel = BfImage::kLevelFull;

// Truncated toward zero, as the rectangle arithmetic of the windows does,
// and held to the coordinate range.
int32_t truncated(double v)
{
    // Both limits are tested before the cast because converting an out-of-range double to an
    // integer is undefined. A NaN would fail both tests and reach the cast, so callers must rule
    // it out.
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

// The sample of an engine plane at (x, y); the caller checked the point.
int16_t engineSample(const XpPixmapBase& pixels, int32_t plane, int32_t x, int32_t y)
{
    return reinterpret_cast<const int16_t*>(pixels.GetPlane(plane)->GetRow(y))[x];
}

// A point of a display turned by `turns` quarter turns back into its data's
// orientation; width and height are the display's.
XpPoint turnedBack(const XpPoint& p, int32_t turns, int32_t width, int32_t height)
{
    // Gives the quarter turns still needed to complete a full circle: 1 becomes 3, 2 stays 2, 3
    // becomes 1 and 0 stays 0. On a display 100 wide and 60 high, turned once, the point (10, 20)
    // takes case 3 and becomes (39, 10) in data that is 60 wide and 100 high.
    switch ((4 - (turns & 3)) & 3) {
    case 1: return XpPoint(p.y, width - 1 - p.x);
    case 2: return XpPoint(width - 1 - p.x, height - 1 - p.y);
    case 3: return XpPoint(height - 1 - p.y, p.x);
    default: return p;
    }
}

} // namespace

// --- Zoom ---------------------------------------------------------------------------------

double BfDocumentController::zoomStepAbove(double zoom)
{
    // Each test that holds overwrites the step, so the last one met decides. For 0.3 the tests
    // hold down to 1/4, which gives 1/3; for exactly 1.0 the second loop replaces 1 by 2. A factor
    // under 1/20 meets no test and comes back unchanged, and zoomAt then raises it to kMinZoom if
    // it lies below that.
    double step = zoom;
    for (int32_t c = 20; c >= 2; --c) {
        if (zoom >= 1.0 / c)
            step = 1.0 / (c - 1);
    }
    for (int32_t d = 1; d <= 4; ++d) {
        if (zoom >= d)
            step = d + 1;
    }
    return step;
}

double BfDocumentController::zoomStepBelow(double zoom)
{
    // Works like zoomStepAbove in the other direction: 2.5 gives 2, and 0.3 still passes the test
    // for 1/3 and gives 1/4. The smallest answer is 1/20, even for a factor already below it, so
    // zoomOutAt and zoomOut test against kMinZoom before asking.
    double step = zoom;
    for (int32_t c = 4; c >= 2; --c) {
        if (zoom <= c)
            step = c - 1;
    }
    for (int32_t d = 1; d <= 19; ++d) {
        if (zoom <= 1.0 / d)
            step = 1.0 / (d + 1);
    }
    return step;
}

double BfDocumentController::currentZoom(const XpSharedPtr<BfDocument>& document)
{
    // 0.0 stands for "no loaded document".
    if (!isDocumentLoaded(document))
        return 0.0;
    BfDocumentReadLock read(*document);
    return document->viewSettings().zoom();
}

XpResult BfDocumentController::zoomAt(const XpSharedPtr<BfDocument>& document, double zoom, double centreX,
                                      double centreY)
{
    return zoomWithin(document, zoom, centreX, centreY, BfViewSettings::kMinZoom);
}

// Scales the visible rectangle by old factor over new factor around the given centre. Going from
// 0.5 to 1.0 around (1000, 800), a visible 800 by 600 becomes 400 by 300, from (800, 650) to
// (1200, 950), before it is cut to the image. Callers such as zoomIn already hold the operation
// lock, so that lock must allow the same thread to take it again.
XpResult BfDocumentController::zoomWithin(const XpSharedPtr<BfDocument>& document, double zoom, double centreX,
                                          double centreY, double floor)
{
    if (!isDocumentLoaded(document))
        return XP_E_FAIL;
    // A factor or a centre that is not a number cannot place the image.
    if (std::isnan(zoom) || !std::isfinite(centreX) || !std::isfinite(centreY))
        return XP_E_INVALID_ARG;
    XpSingleLock operation(&document->operationLock());
    // An infinite factor is settled here: plus infinity becomes kMaxZoom and minus infinity the
    // floor. A NaN would fail both comparisons and stay, which is why it was refused above.
    const double wanted = zoom > BfViewSettings::kMaxZoom ? BfViewSettings::kMaxZoom : zoom < floor ? floor : zoom;
    double old = 0.0;
    XpRect visible, area;
    {
        BfDocumentReadLock read(*document);
        old = document->viewSettings().zoom();
        visible = document->viewSettings().visibleRect();
        area = document->shownImageRect(0);
    }
    // With an unchanged factor the centre, the zoom mode and the views are left alone. Callers
    // that need a certain mode therefore set it themselves afterwards.
    if (old == wanted)
        return XP_OK;
    {
        BfDocumentWriteLock write(*document);
        BfViewSettings& settings = document->viewSettings();
        settings.setZoom(wanted, floor);
        // Read back from the settings, so that the rectangle is scaled by the factor they really
        // hold.
        const double now = settings.zoom();
        // Any change of factor ends a fit or actual-size mode; toggleActualSize and fitAtCentre
        // set their mode again after this call.
        settings.setZoomMode(BfViewSettings::kZoomFree);
        const double k = old / now;
        const double w = visible.Width() * k;
        const double h = visible.Height() * k;
        const XpRect around(truncated(centreX - w * 0.5), truncated(centreY - h * 0.5), truncated(centreX + w * 0.5),
                            truncated(centreY + h * 0.5));
        XpRect inside;
        // The rectangle is cut at the image's edge, not shifted, so near an edge it ends up
        // smaller than w by h.
        inside.Intersect(around, area);
        settings.setVisibleRect(inside);
    }
    // Posted once the write lock is released, with the new factor and rectangle both in place.
    bfPostDocumentChange(document, bfNotificationZoomChanged);
    return XP_OK;
}

XpResult BfDocumentController::zoomAtCentre(const XpSharedPtr<BfDocument>& document, double zoom)
{
    if (!isDocumentLoaded(document))
        return XP_E_FAIL;
    XpSingleLock operation(&document->operationLock());
    XpRect visible;
    {
        BfDocumentReadLock read(*document);
        visible = document->viewSettings().visibleRect();
    }
    // Converted to double before adding, so that two large coordinates cannot overflow the sum.
    return zoomAt(document, zoom, (double(visible.left) + visible.right) * 0.5,
                  (double(visible.top) + visible.bottom) * 0.5);
}

XpResult BfDocumentController::zoomInAt(const XpSharedPtr<BfDocument>& document, double x, double y)
{
    if (!isDocumentLoaded(document))
        return XP_E_FAIL;
    // Covers both reading the factor and setting the next one, so two steps asked for at once by
    // different threads count as two.
    XpSingleLock operation(&document->operationLock());
    return zoomAt(document, zoomStepAbove(currentZoom(document)), x, y);
}

XpResult BfDocumentController::zoomOutAt(const XpSharedPtr<BfDocument>& document, double x, double y)
{
    if (!isDocumentLoaded(document))
        return XP_E_FAIL;
    XpSingleLock operation(&document->operationLock());
    // A picture fitted below the smallest step is as small as zooming out
    // goes.
    const double now = currentZoom(document);
    if (now <= BfViewSettings::kMinZoom)
        return XP_OK;
    return zoomAt(document, zoomStepBelow(now), x, y);
}

XpResult BfDocumentController::zoomIn(const XpSharedPtr<BfDocument>& document)
{
    if (!isDocumentLoaded(document))
        return XP_E_FAIL;
    XpSingleLock operation(&document->operationLock());
    return zoomAtCentre(document, zoomStepAbove(currentZoom(document)));
}

XpResult BfDocumentController::zoomOut(const XpSharedPtr<BfDocument>& document)
{
    if (!isDocumentLoaded(document))
        return XP_E_FAIL;
    XpSingleLock operation(&document->operationLock());
    // Read under the operation lock, so the test and the step below use the same factor.
    const double now = currentZoom(document);
    if (now <= BfViewSettings::kMinZoom)
        return XP_OK;
    return zoomAtCentre(document, zoomStepBelow(now));
}

// Returns from actual size or fit to the remembered factor. The caller has checked the document
// and holds the operation lock, since neither is done here.
XpResult BfDocumentController::leaveZoomMode(const XpSharedPtr<BfDocument>& document)
{
    double saved = 0.0;
    {
        BfDocumentWriteLock write(*document);
        saved = document->viewSettings().popZoom();
    }
    // Zero or less means there is no factor to return to, and the present zoom stays. The write
    // lock is released before this call because zoomAtCentre takes the document's locks itself.
    if (saved > 0.0)
        zoomAtCentre(document, saved);
    // Left even when the remembered factor is the current one: a mode kept
    // on without a factor to return to would send the next toggle to the
    // smallest zoom.
    BfDocumentWriteLock write(*document);
    document->viewSettings().setZoomMode(BfViewSettings::kZoomFree);
    return XP_OK;
}

// The first call remembers the factor and goes to 1.0, the second returns: from 0.25 to 1.0 and
// back to 0.25. Coming from a fit, the fitted factor is the one remembered.
XpResult BfDocumentController::toggleActualSize(const XpSharedPtr<BfDocument>& document)
{
    if (!isDocumentLoaded(document))
        return XP_E_FAIL;
    XpSingleLock operation(&document->operationLock());
    int32_t mode = BfViewSettings::kZoomFree;
    {
        BfDocumentReadLock read(*document);
        mode = document->viewSettings().zoomMode();
    }
    if (mode == BfViewSettings::kZoomActualPixels)
        return leaveZoomMode(document);
    {
        BfDocumentWriteLock write(*document);
        BfViewSettings& settings = document->viewSettings();
        // Remembered before the zoom below, which would otherwise leave 1.0 as the factor to
        // return to.
        settings.pushZoom(settings.zoom());
    }
    zoomAtCentre(document, 1.0);
    BfDocumentWriteLock write(*document);
    // Set last, because zoomWithin resets the mode to free when the factor changes and does not
    // touch it when the factor was already 1.0.
    document->viewSettings().setZoomMode(BfViewSettings::kZoomActualPixels);
    return XP_OK;
}

// Turning the fit on changes no factor here: it sets the mode and posts a request, and the fitting
// factor has to come back through another call.
XpResult BfDocumentController::toggleFitToWindow(const XpSharedPtr<BfDocument>& document)
{
    if (!isDocumentLoaded(document))
        return XP_E_FAIL;
    XpSingleLock operation(&document->operationLock());
    int32_t mode = BfViewSettings::kZoomFree;
    {
        BfDocumentReadLock read(*document);
        mode = document->viewSettings().zoomMode();
    }
    if (mode == BfViewSettings::kZoomFit)
        return leaveZoomMode(document);
    {
        // The factor to return to is the one the user left, taken now: the
        // window's answer may come after a refit of its own, or after the
        // user left the fit and chose it again, and must not take a fitted
        // factor for it.
        BfDocumentWriteLock write(*document);
        BfViewSettings& settings = document->viewSettings();
        settings.pushZoom(settings.zoom());
        // Set before the request goes out, so that zoomToFit finds the fit mode and does not
        // remember a second factor.
        settings.setZoomMode(BfViewSettings::kZoomFit);
    }
    bfPostDocumentChange(document, bfNotificationFitRequest);
    return XP_OK;
}

XpResult BfDocumentController::zoomToFit(const XpSharedPtr<BfDocument>& document, double zoom)
{
    if (!isDocumentLoaded(document))
        return XP_E_FAIL;
    XpSingleLock operation(&document->operationLock());
    {
        // A fit chosen by Fit to Window remembered its factor already.
        BfDocumentWriteLock write(*document);
        BfViewSettings& settings = document->viewSettings();
        // From a free zoom of 0.5 this remembers 0.5; a further call while fitted leaves that in
        // place, so leaving the fit still goes back to 0.5.
        if (settings.zoomMode() != BfViewSettings::kZoomFit)
            settings.pushZoom(settings.zoom());
    }
    return fitAtCentre(document, zoom);
}

// Adjusts an existing fit to a new factor without remembering anything. Outside fit mode it fails
// and changes nothing, so a late call cannot override a zoom chosen since.
XpResult BfDocumentController::refitToWindow(const XpSharedPtr<BfDocument>& document, double zoom)
{
    if (!isDocumentLoaded(document))
        return XP_E_FAIL;
    XpSingleLock operation(&document->operationLock());
    {
        BfDocumentReadLock read(*document);
        if (document->viewSettings().zoomMode() != BfViewSettings::kZoomFit)
            return XP_E_FAIL;
    }
    return fitAtCentre(document, zoom);
}

// Shared end of zoomToFit and refitToWindow, which check the document and hold the operation lock.
// The floor is kMinFitZoom, so a fit has its own lower limit, apart from the zoom steps.
XpResult BfDocumentController::fitAtCentre(const XpSharedPtr<BfDocument>& document, double zoom)
{
    XpRect visible;
    {
        BfDocumentReadLock read(*document);
        visible = document->viewSettings().visibleRect();
    }
    zoomWithin(document, zoom, (double(visible.left) + visible.right) * 0.5,
               (double(visible.top) + visible.bottom) * 0.5, BfViewSettings::kMinFitZoom);
    BfDocumentWriteLock write(*document);
    // Set after zoomWithin, which switches to free when it changes the factor.
    document->viewSettings().setZoomMode(BfViewSettings::kZoomFit);
    return XP_OK;
}

// --- Pixel readout and grey point -------------------------------------------------------------

XpSharedPtr<BfObject> BfDocumentController::readPixel(const XpSharedPtr<BfDocument>& document, int32_t imageIndex,
                                                      const XpPoint& point)
{
    // Relies on probePixel for the loaded check and for the read lock that keeps the pixmaps in
    // place during the search.
    const BfImage& slot = document->image(imageIndex);
    const XpRect shown = slot.pixmapRect(kDisplayType, kFullSizeLevel);
    if (!shown.Contains(point))
        return XpSharedPtr<BfObject>();
    // The readout gets both positions: with the shown area starting at (100, 50), the point (130,
    // 70) is also reported as (30, 20).
    const int32_t relative[2] = {point.x - shown.left, point.y - shown.top};
    const int32_t at[2] = {point.x, point.y};
    // Starts at full size and falls back level by level, so the finest level with a finished tile
    // answers, and a coarser one serves while the full size is still being computed.
    for (int32_t level = kFullSizeLevel; level >= 0; --level) {
        const XpSharedPtr<BfPixmap> display = slot.pixmap(kDisplayType, level);
        const XpSharedPtr<BfPixmap> source = display ? display->source() : XpSharedPtr<BfPixmap>();
        if (!source)
            continue;
        XpPoint m = point;
        // Maps the point to this level in the source's coordinates first; then the display's
        // rotation is undone, because the tiles and samples lie in the data's own orientation.
        slot.convertPoint(m, source->type(), kFullSizeLevel, level);
        m = turnedBack(m, display->orientation(), display->width(), display->height());
        const XpSharedPtr<BfTile> tile = source->tiles().tileAt(m);
        if (!tile || !tile->isDone())
            continue;
        // Only the engine's result holds values the palette can show; a
        // computed tile of anything else answers "no value" rather than
        // leaving the last pixel's values standing.
        const XpPixmapBase* pixels = source->pixels();
        // engineSample checks nothing, so the pixels, the three planes and the bounds are all
        // tested before it is called.
        if (source->type() != kEngineType || !pixels || pixels->GetPlaneCount() < 3 ||
            !XpRect(0, 0, source->width(), source->height()).Contains(m))
            return XpSharedPtr<BfObject>();
        return XpSharedPtr<BfObject>(new BfPixelInformation(at, relative, engineSample(*pixels, 0, m.x, m.y),
                                                            engineSample(*pixels, 1, m.x, m.y),
                                                            engineSample(*pixels, 2, m.x, m.y), document, imageIndex));
    }
    return XpSharedPtr<BfObject>();
}

void BfDocumentController::probePixel(const XpSharedPtr<BfDocument>& document, int32_t imageIndex,
                                      const XpPoint& point)
{
    if (!isDocumentLoaded(document))
        return;
    XpSingleLock operation(&document->operationLock());
    XpSharedPtr<BfObject> readout;
    {
        BfDocumentReadLock read(*document);
        readout = readPixel(document, imageIndex, point);
    }
    // Posted even without a value, as an empty readout, so that the receiver learns the pointer
    // left the values behind.
    if (!readout)
        readout = XpSharedPtr<BfObject>(new BfPixelInformation());
    bfPostDocumentChange(document, bfNotificationPixelInformation, readout);
}

// Turns the picked rectangle into the data's orientation and hands it on in the notification; no
// white balance is computed here.
XpResult BfDocumentController::pickGrayPoint(const XpSharedPtr<BfDocument>& document, const XpRect& rect)
{
    if (!isDocumentLoaded(document))
        return XP_E_FAIL;
    XpSingleLock operation(&document->operationLock());
    XpRect unturned = rect;
    {
        BfDocumentReadLock read(*document);
        const BfImage& slot = document->image(0);
        const XpSharedPtr<BfPixmap> data = slot.completePixmap(kFullSizeLevel);
        if (!data)
            return XP_E_FAIL;
        const XpRect area = slot.pixmapRect(data->type(), kFullSizeLevel);
        // Without a full-size display pixmap there are no dimensions to turn by, and the rectangle
        // is used as given.
        if (const XpSharedPtr<BfPixmap> shown = slot.pixmap(kDisplayType, kFullSizeLevel))
            unturned.RotateBack(document->imageInformation().orientation(), shown->width(), shown->height());
        // Tested after the turn, because the area is in the data's orientation. Any overlap is
        // enough, and the rectangle is posted uncut.
        if (!XpRect::Intersects(unturned, area))
            return XP_E_FAIL;
    }
    bfPostDocumentChange(document, bfNotificationGrayPointPicked, XpSharedPtr<BfObject>(new BfData<XpRect>(unturned)));
    return XP_OK;
}
