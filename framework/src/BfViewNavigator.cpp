/*
 * Supplies a navigator with a small picture of the document and with the rectangles that belong to
 * it: the image, its thumbnail and the visible part. notify() follows the current document and
 * refreshes the rectangles through refreshRects(); navigatorPixmap() picks the level to paint, and
 * that level in turn decides the thumbnail rectangle. moveVisibleRect() sends a new visible area
 * to the document view services. m_lock is a plain mutex, so methods that take it are called after
 * it is released.
 */
#include "framework/BfViewNavigator.h"

#include "BfViewDocuments.h"
#include "framework/BfDocument.h"
#include "framework/BfNotification.h"
#include "framework/BfPixmap.h"
#include "framework/BfUpdateRect.h"
#include "framework/IBfDocumentViewServices.h"

namespace {

constexpr int32_t kFullSizeLevel = 3;

} // namespace

XpRect BfViewNavigator::imageRect() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_imageRect;
}

XpRect BfViewNavigator::thumbnailRect() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_thumbnailRect;
}

XpRect BfViewNavigator::visibleRect() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_visibleRect;
}

int32_t BfViewNavigator::pixmapLevel() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_pixmapLevel;
}

// From here until endDrag(), refreshRects() leaves the rectangles alone, so a notification
// arriving during the drag can't move the frame away from the pointer.
void BfViewNavigator::beginDrag()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_dragging = true;
}

void BfViewNavigator::endDrag()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_dragging = false;
}

bool BfViewNavigator::isDragging() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_dragging;
}

// Reads the document first and takes m_lock for the results afterwards, so the two locks are not
// held together. The price is a gap in between, which is why the drag flag is checked twice.
void BfViewNavigator::refreshRects()
{
    const XpSharedPtr<BfDocument> shown = document();
    if (!shown || isDragging())
        return;
    const int32_t level = pixmapLevel();
    XpRect image, thumbnail, visible;
    {
        BfDocumentReadLock lock(*shown);
        // Before a conversion made the display of a level, the rectangle it
        // will have, turned as the document is (a picture turned and saved
        // opens turned, its display made later).
        const int32_t orientation = shown->imageInformation().orientation();
        image = shown->shownImageRect(0);
        thumbnail = shown->image(0).pixmapRect(kDisplayPixmapType, level, orientation);
        visible = shown->viewSettings().visibleRect();
    }
    std::lock_guard<std::mutex> guard(m_lock);
    // A drag that began meanwhile keeps its rectangles.
    if (m_dragging)
        return;
    m_imageRect = image;
    m_thumbnailRect = thumbnail;
    m_visibleRect = visible;
}

void BfViewNavigator::moveVisibleRect(const XpRect& rect)
{
    const XpSharedPtr<BfDocument> shown = document();
    if (!shown)
        return;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // During a drag the frame follows at once; otherwise m_visibleRect waits for
        // refreshRects() to read it back from the document.
        if (m_dragging)
            m_visibleRect = rect;
        // A drag that reports the same rectangle twice in a row reaches the services once.
        if (rect == m_lastRequestedRect)
            return;
        m_lastRequestedRect = rect;
    }
    if (IBfDocumentViewServices* services = bfDocumentViewServices()) {
        services->setVisibleRect(shown, rect);
        services->prioritizeVisibleArea(shown, 0, rect);
    }
}

XpSharedPtr<BfPixmap> BfViewNavigator::navigatorPixmap()
{
    const XpSharedPtr<BfDocument> shown = document();
    IBfDocumentViewServices* services = bfDocumentViewServices();
    if (!shown || !services)
        return XpSharedPtr<BfPixmap>();
    // Takes the first level that has a pixmap, starting at 0, whatever size it will be drawn at.
    // The level is remembered for refreshRects() and for the update check in notify().
    for (int32_t level = 0; level <= kFullSizeLevel; ++level) {
        XpSharedPtr<BfPixmap> pixmap = services->displayPixmap(shown, kDisplayPixmapType, 0, level, false);
        if (pixmap) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_pixmapLevel = pixmap->level();
            return pixmap;
        }
    }
    return XpSharedPtr<BfPixmap>();
}

XpSharedPtr<BfPixmap> BfViewNavigator::navigatorPixmap(const XpSize& drawnSize)
{
    const XpSharedPtr<BfDocument> shown = document();
    IBfDocumentViewServices* services = bfDocumentViewServices();
    if (!shown || !services)
        return XpSharedPtr<BfPixmap>();
    // A level smaller than the place would be enlarged, and blurred: the
    // first one at least as large serves, else the largest there is.
    XpSharedPtr<BfPixmap> chosen;
    for (int32_t level = 0; level <= kFullSizeLevel; ++level) {
        XpSharedPtr<BfPixmap> pixmap = services->displayPixmap(shown, kDisplayPixmapType, 0, level, false);
        if (!pixmap)
            continue;
        chosen = pixmap;
        // Both sides must suffice: for a place of 200 x 150, a pixmap of 240 x 140 is passed over,
        // yet it stays chosen if no later level has one.
        if (pixmap->width() >= drawnSize.x && pixmap->height() >= drawnSize.y)
            break;
    }
    if (!chosen)
        return chosen;
    bool levelChanged = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Compared before it is overwritten; refreshRects() then runs after the lock is released,
        // since it takes m_lock itself.
        levelChanged = m_pixmapLevel != chosen->level();
        m_pixmapLevel = chosen->level();
    }
    // The thumbnail rectangle is that of the level painted.
    if (levelChanged)
        refreshRects();
    return chosen;
}

bool BfViewNavigator::notify(XpSharedPtr<BfNotification> notification)
{
    if (!notification)
        return false;
    switch (notification->getCode()) {
    case bfNotificationDocumentRead:
    case bfNotificationCurrentDocument:
        if (XpSharedPtr<BfDocument> current = bfCurrentDocumentOf(*notification)) {
            setDocument(current);
            refreshRects();
            requestUpdate();
            notification->setHandled(true);
            return true;
        }
        break;
    case bfNotificationRedraw:
    case bfNotificationZoomChanged:
    case bfNotificationVisibleAreaChanged:
    case bfNotificationComparisonSynchronized:
        if (bfIsAboutViewDocument(*this, *notification)) {
            if (notification->getDocument()->isLoaded())
                refreshRects();
            requestUpdate();
        }
        break;
    case bfNotificationDocumentClosed:
        if (bfIsAboutViewDocument(*this, *notification)) {
            setDocument(XpSharedPtr<BfDocument>());
            requestUpdate();
        }
        break;
    case bfNotificationUpdateRect: {
        const XpSharedPtr<BfDocument> about = notification->getDocument();
        if ((about && about->isBatchDocument()) || notification->getType() != bfNotificationTypeInternal)
            break;
        const auto* update = dynamic_cast<const BfUpdateRect*>(notification->getData().get());
        // Data of another kind makes the cast give null, and a change at a level other than the
        // painted one brings no repaint.
        if (update && update->level() == pixmapLevel())
            requestUpdate();
        break;
    }
    default:
        break;
    }
    return false;
}
