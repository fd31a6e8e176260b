/*
 * Ties one image slot of a document to its pane: it converts between window and image coordinates,
 * asks the view services for conversions, and answers notifications. Zoom, origin and selection
 * are read under the document's read lock, which is released before the services are called.
 * Conversions go through requestConversion, which may leave out the full-size level while the zoom
 * does not need it. It records that choice in m_fullSizeLeftOut and the converted part in
 * m_converted, from which requestFullSizeWhenNeeded decides whether to ask again when the view
 * moves, the zoom changes or a conversion ends.
 */
#include "framework/BfViewImage.h"

#include <algorithm>
#include <utility>

#include "framework/BfApplicationServices.h"
#include "framework/BfConvertRequest.h"
#include "framework/BfData.h"
#include "framework/BfDevelopmentEffect.h"
#include "framework/BfDocument.h"
#include "framework/BfImage.h"
#include "framework/BfNotification.h"
#include "framework/BfPixmap.h"
#include "framework/BfPointImage.h"
#include "framework/BfTile.h"
#include "framework/BfTransaction.h"
#include "framework/BfUpdateRect.h"
#include "framework/IBfDocumentViewServices.h"

namespace {

// Levels grow with size: 0 is the smallest, 1 serves as the preview and 3 is the full size.
constexpr int32_t kFullSizeLevel = 3;
constexpr int32_t kPreviewLevel = 1;
// Colour spaces of the display: sRGB, or Adobe RGB converted on into the
// monitor's profile.
constexpr int32_t kDisplaySpace = 1;
constexpr int32_t kMonitorSourceSpace = 2;
// A zoom-tool drag no larger than this (image pixels each way) is a click.
constexpr int32_t kClickSize = 3;

// v + 0.5 truncated toward zero, held to the coordinate range.
int32_t rounded(double v)
{
    // 1.5 becomes 2.0 and gives 2; -1.6 becomes -1.1 and gives -1. The limits are tested before
    // the cast, because casting a double outside the range of int32_t is undefined.
    v += 0.5;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

int32_t offset(int32_t origin, int32_t delta)
{
    // Added in 64 bits and then clamped, so INT32_MAX plus 1 stays INT32_MAX instead of
    // overflowing.
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t(origin) + delta, INT32_MIN, INT32_MAX));
}

} // namespace

bool BfViewImage::isShown() const
{
    const XpSharedPtr<BfDocument> shown = document();
    if (!shown)
        return false;
    // Slot 0 is on screen whenever there is a document, the other slot only while comparing.
    if (imageIndex() == 0)
        return true;
    BfDocumentReadLock read(*shown);
    return shown->viewSettings().isCompareMode();
}

bool BfViewImage::isCompareMode() const
{
    const XpSharedPtr<BfDocument> shown = document();
    if (!shown)
        return false;
    BfDocumentReadLock read(*shown);
    return shown->viewSettings().isCompareMode();
}

XpRect BfViewImage::visibleRect() const
{
    const XpSharedPtr<BfDocument> shown = document();
    if (!shown)
        return XpRect();
    BfDocumentReadLock read(*shown);
    return shown->viewSettings().visibleRect();
}

XpRect BfViewImage::imageRect() const
{
    const XpSharedPtr<BfDocument> shown = document();
    if (!shown || !shown->isLoaded())
        return XpRect();
    BfDocumentReadLock read(*shown);
    return shown->shownImageRect(imageIndex());
}

// Reads zoom and origin under one lock, so the two belong together. A document that is not loaded
// yet still gives true, with the origin at 0, 0. False means there is no document, and both
// outputs are then left untouched.
bool BfViewImage::scale(double& zoom, XpPoint& origin) const
{
    const XpSharedPtr<BfDocument> shown = document();
    if (!shown)
        return false;
    BfDocumentReadLock read(*shown);
    zoom = shown->viewSettings().zoom();
    origin = XpPoint();
    if (shown->isLoaded()) {
        const XpRect image = shown->shownImageRect(imageIndex());
        origin = XpPoint(image.left, image.top);
    }
    return true;
}

// Divides each edge by the zoom, rounds it and adds the image origin. At zoom 0.5 with the origin
// at 10, window x 30 gives 60 and so image x 70.
XpRect BfViewImage::windowToImage(const XpRect& windowRect) const
{
    double zoom = 1.0;
    XpPoint origin;
    if (!scale(zoom, origin))
        return XpRect();
    return XpRect(offset(origin.x, rounded(windowRect.left / zoom)), offset(origin.y, rounded(windowRect.top / zoom)),
                  offset(origin.x, rounded(windowRect.right / zoom)),
                  offset(origin.y, rounded(windowRect.bottom / zoom)));
}

XpRect BfViewImage::imageToWindow(const XpRect& imageRect) const
{
    // The origin is taken off in double, before scaling, so that far edges cannot overflow. At
    // zoom 0.5 with the origin at 10, image x 70 gives 60 and so window x 30.
    double zoom = 1.0;
    XpPoint origin;
    if (!scale(zoom, origin))
        return XpRect();
    return XpRect(rounded(zoom * (double(imageRect.left) - origin.x)), rounded(zoom * (double(imageRect.top) - origin.y)),
                  rounded(zoom * (double(imageRect.right) - origin.x)),
                  rounded(zoom * (double(imageRect.bottom) - origin.y)));
}

// shownSize must be above zero, which imagePixelAt makes sure of. The products fit 64 bits for the
// whole int32_t range.
int32_t BfViewImage::imagePixel(int32_t windowPixel, int32_t imageSize, int32_t shownSize)
{
    // The centre (2 w + 1) / 2 scaled, exactly: the pixel whose span holds
    // it, one that falls on the line between two pixels taking the one
    // before, as the stretch does.
    const int64_t num = (2 * int64_t(windowPixel) + 1) * imageSize;
    // With 100 image pixels shown on 50, window pixel 1 gives 300 / 100 = 3 and so image pixel 2:
    // its centre falls on the line between pixels 2 and 3, and the one before is taken.
    const int64_t den = 2 * int64_t(shownSize);
    // Division truncates toward zero, which for a negative quotient already is the ceiling. So 1
    // is added only for a positive remainder.
    const int64_t ceiling = num / den + (num % den > 0 ? 1 : 0);
    return static_cast<int32_t>(std::clamp<int64_t>(ceiling - 1, INT32_MIN, INT32_MAX));
}

XpPoint BfViewImage::imagePixelAt(const XpPoint& windowPoint) const
{
    double zoom = 1.0;
    XpPoint origin;
    // postProbe takes (-1, -1) as no pixel under the pointer.
    if (!scale(zoom, origin))
        return XpPoint(-1, -1);
    const XpRect image = imageRect();
    const XpSize zoomed = zoomedImageSize();
    if (image.IsEmpty() || zoomed.x <= 0 || zoomed.y <= 0) {
        // Not drawn yet: by the zoom alone, on a grid of a million steps.
        constexpr int32_t kSteps = 1 << 20;
        // At zoom 0.5 this is 524288 steps, and window pixel 3 gives 7 * 1048576 / 1048576 = 7, so
        // image pixel 6. The upper limit keeps the cast in range, and the lower one keeps the
        // divisor above zero at a tiny zoom.
        const int32_t shown = std::max(1, int32_t(std::min(zoom * kSteps, 2147483647.0)));
        return XpPoint(offset(origin.x, imagePixel(windowPoint.x, kSteps, shown)),
                       offset(origin.y, imagePixel(windowPoint.y, kSteps, shown)));
    }
    // Scaled by the drawn size, which is rounded, so that the last window pixel meets the last
    // image pixel. An image 101 wide at zoom 0.5 is drawn 51 wide, and window pixel 50 gives 10201
    // / 102, rounded up to 101, so image pixel 100.
    return XpPoint(offset(image.left, imagePixel(windowPoint.x, image.Width(), zoomed.x)),
                   offset(image.top, imagePixel(windowPoint.y, image.Height(), zoomed.y)));
}

XpSize BfViewImage::zoomedImageSize() const
{
    const XpSharedPtr<BfDocument> shown = document();
    if (!shown || !shown->isLoaded())
        return XpSize();
    BfDocumentReadLock read(*shown);
    const double zoom = shown->viewSettings().zoom();
    const XpRect image = shown->shownImageRect(imageIndex());
    return XpSize(rounded(image.Width() * zoom), rounded(image.Height() * zoom));
}

XpRect BfViewImage::visibleImagePart(const XpRect& windowRect) const
{
    if (!document())
        return XpRect();
    XpRect part;
    part.Intersect(windowToImage(windowRect), imageRect());
    return part;
}

XpRect BfViewImage::selectionWindowRect() const
{
    const XpSharedPtr<BfDocument> shown = document();
    if (!shown)
        return XpRect();
    XpRect selected;
    {
        // Only the copy is made under the lock: imageToWindow takes the read lock again through
        // scale.
        BfDocumentReadLock read(*shown);
        if (!shown->selection().isActiveOn(imageIndex()))
            return XpRect();
        selected = shown->selection().rect();
    }
    return imageToWindow(selected);
}

void BfViewImage::setVisibleRect(const XpRect& imageRect)
{
    const XpSharedPtr<BfDocument> shown = document();
    IBfDocumentViewServices* services = bfDocumentViewServices();
    if (!isShown() || !services || imageRect == visibleRect())
        return;
    // requestFullSizeWhenNeeded reads the visible part back from the document's settings, so the
    // new one has to be handed over first.
    services->setVisibleRect(shown, imageRect);
    services->prioritizeVisibleArea(shown, imageIndex(), imageRect);
    requestFullSizeWhenNeeded();
}

void BfViewImage::refresh()
{
    // Goes straight to requestConversion, so a part that was already converted can be asked for
    // again, which requestFullSizeWhenNeeded may refuse.
    if (isShown())
        requestConversion(visibleRect(), bfEffectAll);
}

// The caller holds the document's read lock. True while the full size, drawn at the zoom, is no
// wider than the preview: with 6000 and 1500 pixels, zoom 0.25 gives 1500 and true, zoom 0.3 gives
// 1800 and false.
bool BfViewImage::fullSizeNotNeeded(const BfDocument& document) const
{
    const BfImage& image = document.image(imageIndex());
    const XpSharedPtr<BfPixmap> full = image.completePixmap(kFullSizeLevel);
    const XpSharedPtr<BfPixmap> preview = image.completePixmap(kPreviewLevel);
    // False leads to a full-size request, so that is the answer when a level is missing or has
    // nothing to compare. It is also the answer when every full-size tile is done.
    if (!full || !preview || full->source() || full->tiles().empty() || full->tiles().allDone())
        return false;
    return document.viewSettings().zoom() * full->width() <= double(preview->width());
}

void BfViewImage::requestConversion(const XpRect& imageRect, int32_t effectFlags)
{
    const XpSharedPtr<BfDocument> shown = document();
    IBfDocumentViewServices* services = bfDocumentViewServices();
    if (!shown || !services)
        return;
    // Asked once, so that the colour space and the profile path of one request agree.
    const bool monitor = services->useMonitorProfile();
    BfConvertRequest request;
    request.pixmapType = kDisplayPixmapType;
    request.imageIndex = imageIndex();
    request.colorSpace = monitor ? kMonitorSourceSpace : kDisplaySpace;
    request.level = kFullSizeLevel;
    request.singleLevel = !services->usePreDevelopment();
    request.visibleRect = imageRect;
    request.flags = effectFlags;
    request.converterOptions = -1;
    request.cancelRunning = false;
    if (monitor)
        request.profilePath = services->monitorProfilePath();
    bool leaveOut = false;
    XpSharedPtr<BfTransaction> running;
    {
        // What the request needs from the document is gathered under one lock, released before the
        // services are called.
        BfDocumentReadLock read(*shown);
        request.aspectMaskMode = shown->imageInformation().aspectMaskMode();
        leaveOut = fullSizeNotNeeded(*shown);
        running = shown->image(imageIndex()).conversionTransaction();
    }
    if (leaveOut) {
        // Level 0 and the preview level only.
        request.level = kPreviewLevel;
        request.singleLevel = true;
    }
    // A finished transaction counts as none. Otherwise it would be compared below as if it could
    // still take new priorities.
    if (running && running->isFinished())
        running = XpSharedPtr<BfTransaction>();
    // A request while a conversion runs only gives it new priorities: what
    // was left out stays left out until a conversion is built.
    if (services->requestConversion(shown, request, 0) != running) {
        // Getting back a transaction other than the running one means that a conversion was built,
        // so both records now describe it. If the running one comes back, they keep describing
        // that one.
        m_fullSizeLeftOut.store(leaveOut, std::memory_order_release);
        // A rectangle is not written in one step; the mutex keeps requestFullSizeWhenNeeded from
        // copying a half-written one.
        std::lock_guard<std::mutex> hold(m_convertedLock);
        m_converted = imageRect;
    }
}

// The caller holds the document's read lock. Applies only to documents with the full size on
// demand, and only once the zoom outgrows the preview: with 6000 and 1500 pixels, above zoom 0.25.
// A display pixmap that does not exist yet counts as missing, as does one with unfinished tiles in
// the visible part.
bool BfViewImage::fullSizeMissingInView(const BfDocument& document, const XpRect& visible) const
{
    const BfImage& image = document.image(imageIndex());
    const XpSharedPtr<BfPixmap> full = image.completePixmap(kFullSizeLevel);
    const XpSharedPtr<BfPixmap> preview = image.completePixmap(kPreviewLevel);
    if (!document.fullSizeOnDemand() || !full || !preview ||
        document.viewSettings().zoom() * full->width() <= double(preview->width()))
        return false;
    const XpSharedPtr<BfPixmap> shown = image.pixmap(kDisplayPixmapType, kFullSizeLevel);
    return !shown || !shown->tiles().allDoneIn(visible);
}

void BfViewImage::requestFullSizeWhenNeeded()
{
    const XpSharedPtr<BfDocument> shown = document();
    if (!shown)
        return;
    const XpRect visible = visibleRect();
    XpRect converted;
    {
        // Copied out before the document is locked, so that the two locks are not held together.
        std::lock_guard<std::mutex> hold(m_convertedLock);
        converted = m_converted;
    }
    {
        BfDocumentReadLock read(*shown);
        // After a conversion without the full size, the zoom alone decides, even if the visible
        // part is the same. Otherwise a new request needs both a part other than the last one
        // converted and unfinished tiles within it.
        if (m_fullSizeLeftOut.load(std::memory_order_acquire)) {
            if (fullSizeNotNeeded(*shown))
                return;
        } else if (visible == converted || !fullSizeMissingInView(*shown, visible)) {
            // The same part again would build the same conversion: a tile
            // that failed stays as it is until the view moves.
            return;
        }
    }
    // Called with both locks released, since requestConversion takes them itself.
    requestConversion(visible, bfEffectAll);
}

XpSharedPtr<BfPixmap> BfViewImage::displayPixmap() const
{
    const XpSharedPtr<BfDocument> shown = document();
    IBfDocumentViewServices* services = bfDocumentViewServices();
    if (!shown || !services)
        return XpSharedPtr<BfPixmap>();
    return services->displayPixmap(shown, kDisplayPixmapType, imageIndex(), kFullSizeLevel, true);
}

XpSharedPtr<BfPixmap> BfViewImage::displayPixmapAt(int32_t level) const
{
    const XpSharedPtr<BfDocument> shown = document();
    IBfDocumentViewServices* services = bfDocumentViewServices();
    if (!shown || !services)
        return XpSharedPtr<BfPixmap>();
    return services->displayPixmap(shown, kDisplayPixmapType, imageIndex(), level, false);
}

std::shared_ptr<const XpPixmapBgra> BfViewImage::embeddedPreview() const
{
    const XpSharedPtr<BfDocument> shown = document();
    // Loading is not asked about, because the preview is wanted while the document is still being
    // read.
    if (!shown || imageIndex() != 0)
        return nullptr;
    return shown->embeddedPreview();
}

void BfViewImage::select(const XpRect& windowRect)
{
    const XpSharedPtr<BfDocument> shown = document();
    IBfDocumentViewServices* services = bfDocumentViewServices();
    if (!shown || !services)
        return;
    XpRect inside;
    // The selection is cut to the image. A rectangle wholly outside selects nothing and leaves the
    // current selection alone.
    if (inside.Intersect(windowToImage(windowRect), imageRect()))
        services->setSelection(shown, imageIndex(), inside);
}

void BfViewImage::clearSelection()
{
    const XpSharedPtr<BfDocument> shown = document();
    IBfDocumentViewServices* services = bfDocumentViewServices();
    if (shown && services)
        services->clearSelection(shown);
}

void BfViewImage::zoomByRect(const XpRect& windowRect, bool zoomIn)
{
    const XpSharedPtr<BfDocument> shown = document();
    IBfDocumentViewServices* services = bfDocumentViewServices();
    if (!shown || !services)
        return;
    const XpRect r = windowToImage(windowRect);
    XpRect c;
    c.Intersect(r, imageRect());
    // Both sides must be small: a drag 2 wide and 50 high is still an area.
    if (c.Width() <= kClickSize && c.Height() <= kClickSize) {
        // The centre comes from the uncut rectangle, as c is all zero when the click lands outside
        // the image.
        const double x = (double(r.left) + r.right) * 0.5;
        const double y = (double(r.top) + r.bottom) * 0.5;
        if (zoomIn)
            services->zoomInAt(shown, x, y);
        else
            services->zoomOutAt(shown, x, y);
        return;
    }
    double zoom = 0.0;
    XpRect v;
    {
        BfDocumentReadLock read(*shown);
        zoom = shown->viewSettings().zoom();
        v = shown->viewSettings().visibleRect();
    }
    // An empty visible part can make the ratio zero, and zooming out divides by it.
    if (v.IsEmpty())
        return;
    // c is not empty here: an empty overlap is all zero, a click.
    double ratio = std::min(double(v.Width()) / c.Width(), double(v.Height()) / c.Height());
    // With 1000 x 800 visible and 200 x 100 dragged, the ratios are 5 and 8. The smaller one keeps
    // the whole area in view, so zoom 0.2 becomes 1.0 when zooming in and 0.04 when zooming out.
    if (!zoomIn)
        ratio = 1.0 / ratio;
    services->zoomAt(shown, zoom * ratio, (double(c.left) + c.right) * 0.5, (double(c.top) + c.bottom) * 0.5);
}

void BfViewImage::pickGrayPoint(const XpRect& windowRect)
{
    const XpSharedPtr<BfDocument> shown = document();
    IBfDocumentViewServices* services = bfDocumentViewServices();
    if (!shown || !shown->isLoaded() || !services)
        return;
    XpRect r = windowToImage(windowRect);
    // At zoom 8, window edges 16 and 18 give 2 and 2.25, which both round to 2 and leave no width.
    if (r.IsEmpty()) {
        // Narrower than an image pixel: the pixel shown at its corner.
        const XpPoint at = imagePixelAt(XpPoint(windowRect.left, windowRect.top));
        // Right and bottom lie outside the rectangle, so adding 1 covers exactly one pixel.
        r = XpRect(at.x, at.y, offset(at.x, 1), offset(at.y, 1));
    }
    pickGrayPointIn(r);
}

void BfViewImage::pickGrayPointAt(const XpPoint& windowPoint)
{
    const XpPoint at = imagePixelAt(windowPoint);
    pickGrayPointIn(XpRect(at.x, at.y, offset(at.x, 1), offset(at.y, 1)));
}

void BfViewImage::pickGrayPointIn(const XpRect& imageRect)
{
    const XpSharedPtr<BfDocument> shown = document();
    IBfDocumentViewServices* services = bfDocumentViewServices();
    // pickGrayPointAt comes here without tests of its own, so the document and the services have
    // to be checked at this point.
    if (!shown || !shown->isLoaded() || !services)
        return;
    // A pick that fails leaves the view mode as it was.
    if (services->pickGrayPoint(shown, imageRect) == XP_OK)
        shown->viewSettings().setViewMode(1);
}

void BfViewImage::probePixel(const XpPoint& windowPoint)
{
    if (!document())
        return;
    const XpPoint at = imagePixelAt(windowPoint);
    postProbe(at.x, at.y);
}

void BfViewImage::probeLeave()
{
    // Makes postProbe store kNoProbe and still post a request, now without a pixel.
    if (document())
        postProbe(-1, -1);
}

void BfViewImage::repostProbe(int64_t probed)
{
    // Undoes the packing of postProbe, x from the upper 32 bits and y from the lower. m_probed is
    // not written here, so an older pixel cannot replace a newer one.
    if (probed == kNoProbe)
        postPixelRequest(-1, -1);
    else
        postPixelRequest(int32_t(uint32_t(uint64_t(probed) >> 32)), int32_t(uint32_t(probed)));
}

void BfViewImage::postProbe(int32_t x, int32_t y)
{
    // Both coordinates share one atomic value, so another thread cannot read x of one pixel with y
    // of the next: (3, 5) is stored as 3 * 2^32 + 5. The store has to come before the request is
    // posted. The loop in notify loads the value after its own post and so notices a pointer whose
    // request went out first.
    m_probed.store(x < 0 || y < 0 ? kNoProbe : int64_t(uint64_t(uint32_t(x)) << 32 | uint32_t(y)),
                   std::memory_order_release);
    postPixelRequest(x, y);
}

void BfViewImage::postPixelRequest(int32_t x, int32_t y)
{
    bfPostNotification(XpSharedPtr<BfNotification>(
        new BfNotificationInternal(document(), bfNotificationPixelRequest,
                                   XpSharedPtr<BfObject>(new BfPointImage(imageIndex(), x, y)), false, true)));
}

// Works in two steps. The first switch takes news of the shown document once it is loaded. The
// second takes codes that may come before loading or that do not depend on the notification's
// document.
bool BfViewImage::notify(XpSharedPtr<BfNotification> notification)
{
    if (!notification)
        return false;
    const int32_t code = notification->getCode();
    const XpSharedPtr<BfDocument> about = notification->getDocument();
    const XpSharedPtr<BfDocument> shown = document();
    bool handled = false;

    if (about && about.get() == shown.get() && about->isLoaded()) {
        const bool visible = isShown();
        switch (code) {
        case bfNotificationDocumentRead:
        case bfNotificationRedraw:
            if (visible) {
                requestConversion(visibleRect(), bfEffectAll);
                forwardNotification(notification);
                handled = true;
            }
            break;
        case bfNotificationUpdateRect:
            if (visible && notification->getType() == bfNotificationTypeInternal) {
                // Data of another type gives null and nothing is painted. Lower levels count while
                // the full size is left out, because that conversion brings no full-size tiles to
                // paint later. Level 0 does not count in either case.
                const auto* update = dynamic_cast<const BfUpdateRect*>(notification->getData().get());
                // Over an embedded preview the developed lower levels are
                // painted as they come, not only the full size.
                const bool painted =
                    update && (update->level() == kFullSizeLevel ||
                               (update->level() > 0 && (about->hadEmbeddedPreview() || leftOutFullSize())));
                if (painted && XpRect::Intersects(update->rectAtFullSize(), visibleRect()))
                    forwardNotification(notification);
                // Tiles outside the visible part are not forwarded but still count as handled.
                handled = true;
            }
            break;
        case bfNotificationDevelopmentChanged:
            if (visible) {
                // Without flags of this type all effects are requested, so that no change goes
                // undeveloped.
                const auto* flags = dynamic_cast<const BfData<bfDevelopmentEffectFlags>*>(notification->getData().get());
                requestConversion(visibleRect(), flags ? int32_t(flags->value()) : int32_t(bfEffectAll));
                handled = true;
            }
            break;
        case bfNotificationZoomChanged:
            if (visible) {
                // The new zoom may need the full size that an earlier conversion left out.
                requestFullSizeWhenNeeded();
                forwardNotification(notification);
                handled = true;
            }
            break;
        case bfNotificationFitRequest:
        case bfNotificationVisibleAreaChanged:
        case bfNotificationTrimmingChanged:
            if (visible) {
                forwardNotification(notification);
                handled = true;
            }
            break;
        case bfNotificationCompareMode:
            // Visibility is not asked for: the second slot is hidden until the mode is on, and has
            // to hear of the change all the same.
            if (const auto* on = dynamic_cast<const BfData<bool>*>(notification->getData().get())) {
                // The write lock ends with this block, before the forward, because isShown and the
                // other getters take the read lock themselves.
                BfDocumentScopedLock<&BfDocument::lockWrite, &BfDocument::unlockWrite> write(*about);
                about->viewSettings().setCompareMode(on->value());
            }
            forwardNotification(notification);
            handled = true;
            break;
        case bfNotificationConversionFinished:
            // The pixel under a pointer that stayed is read again from what
            // was developed: after a new white balance, say. It is asked
            // for without taking the pointer's place: a pointer that moves
            // or leaves meanwhile (on the window's thread) keeps its own,
            // which is asked for after this one, so that its readout is the
            // last.
            if (visible) {
                // A conversion that ran when the zoom came to need the full
                // size took the request only as new priorities.
                requestFullSizeWhenNeeded();
                int64_t probed = m_probed.load(std::memory_order_acquire);
                if (probed != kNoProbe) {
                    for (;;) {
                        // If the pointer moves from one pixel to another during this post, the
                        // value loaded next differs and the newer pixel is posted too. The loop
                        // ends once the value has stayed the same across a post. A pointer that
                        // left in between is posted as (-1, -1).
                        repostProbe(probed);
                        const int64_t now = m_probed.load(std::memory_order_acquire);
                        if (now == probed)
                            break;
                        probed = now;
                    }
                }
            }
            break;
        case bfNotificationSelectionChanged:
        case bfNotificationComparisonSynchronized:
            if (visible) {
                requestUpdate();
                handled = true;
            }
            break;
        default:
            break;
        }
    }

    switch (code) {
    case bfNotificationEmbeddedPreview:
        // Comes while the document is being read.
        if (about && about.get() == shown.get() && imageIndex() == 0) {
            requestUpdate();
            handled = true;
        }
        break;
    // Forwarded whatever the document, even without one.
    case bfNotificationPointerToolChanged:
        forwardNotification(notification);
        handled = true;
        break;
    case bfNotificationMonitorProfileChanged:
        // The pane of slot 0 refreshes both slots.
        if (shown && shown->isLoaded() && imageIndex() == 0) {
            if (IBfDocumentViewServices* services = bfDocumentViewServices())
                services->refreshDisplay(shown);
            handled = true;
        }
        break;
    default:
        break;
    }

    // The flag is only set here and not cleared, so what another receiver has marked as handled
    // stays so.
    if (handled)
        notification->setHandled(true);
    return handled;
}
