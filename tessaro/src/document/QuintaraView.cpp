#include "tessaro/document/QuintaraView.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include "framework/BfApplication.h"
#include "framework/BfConvertManager.h"
#include "framework/BfData.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentController.h"
#include "framework/BfNotification.h"
#include "framework/BfOperationSettings.h"
#include "framework/BfPixmap.h"
#include "framework/BfTile.h"
#include "framework/BfUpdateRect.h"
#include "framework/BfViewImage.h"
#include "framework/BfViewSettings.h"
#include "imaging/XpPixmap.h"
#include "tessaro/document/ChildFrame.h"
#include "tessaro/document/QuintaraDoc.h"
// The view's cursors are read from the bitmap folder beside the program.
#include "tessaro/app/TessaroApp.h"
#include "ui/UiCommandIds.h"
#include "ui/UiPopupMenu.h"
#include "ui/UiString.h"

namespace {

constexpr int32_t kFullSizeLevel = 3;
constexpr int32_t kDisplayType = 6;

QRect qRectOf(const XpRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

XpRect offsetBy(const XpRect& r, int32_t dx, int32_t dy)
{
    return XpRect(r.left + dx, r.top + dy, r.right + dx, r.bottom + dy);
}

// v + 0.5 truncated toward zero.
int32_t rounded(double v) { return static_cast<int32_t>(v + 0.5); }

// Floor and ceiling of a / n for n > 0.
int32_t floorDiv(int32_t a, int32_t n) { return a >= 0 ? a / n : -((-a + n - 1) / n); }
int32_t ceilDiv(int32_t a, int32_t n) { return -floorDiv(-a, n); }

// The display pixmap's pixels as an image over the same memory.
QImage imageOf(const BfPixmap& pixmap)
{
    XpPixmapBase* pixels = pixmap.pixels();
    const XpPlaneBase* plane = pixels ? pixels->GetPlane(0) : nullptr;
    if (!plane || plane->GetBitsPerPixel() != 32)
        return QImage();
    return uiImageOfRows(
        XpPixelRows{plane->GetData(), plane->GetWidth(), plane->GetHeight(), int32_t(plane->GetStride())});
}

// An embedded preview's pixels as an image over the same memory.
QImage imageOf(const XpPixmapBgra& preview)
{
    const XpPlaneBase* plane = preview.GetPlane(0);
    if (!plane)
        return QImage();
    return uiImageOfRows(
        XpPixelRows{plane->GetData(), plane->GetWidth(), plane->GetHeight(), int32_t(plane->GetStride())});
}

// Source rectangle r of an image shown over placement p: the part of r
// that the visible part s of p shows, at fractions of source pixels, so
// that every window pixel shows the source pixel the pane reads under it
// whatever the scroll position; empty when nothing of it shows.
QRectF sourceOfPart(const XpRect& r, const XpRect& p, const XpRect& s)
{
    if (r.IsEmpty() || p.IsEmpty() || s.IsEmpty())
        return QRectF();
    const double left = BfViewImage::imagePosition(s.left - p.left, r.Width(), p.Width());
    const double top = BfViewImage::imagePosition(s.top - p.top, r.Height(), p.Height());
    const double right = BfViewImage::imagePosition(s.right - p.left, r.Width(), p.Width());
    const double bottom = BfViewImage::imagePosition(s.bottom - p.top, r.Height(), p.Height());
    return QRectF(r.left + left, r.top + top, right - left, bottom - top);
}

// Where source rectangle t of an image shown over p with source rectangle
// r lands: each edge scaled down to a whole window pixel, so that
// neighbouring tiles meet without gap or overlap.
XpRect placeOfSource(const XpRect& t, const XpRect& r, const XpRect& p)
{
    const int64_t pw = r.Width();
    const int64_t ph = r.Height();
    auto x = [&](int32_t v) { return p.left + int32_t(int64_t(v - r.left) * p.Width() / pw); };
    auto y = [&](int32_t v) { return p.top + int32_t(int64_t(v - r.top) * p.Height() / ph); };
    return XpRect(x(t.left), y(t.top), x(t.right), y(t.bottom));
}

std::vector<UiCursorSet::Entry> cursorEntries()
{
    // Hot spots: the cross-hair's and the pipette's points, the lens's
    // centre, the hand's palm.
    return {
        {u"284.png", QPoint(15, 15), Qt::OpenHandCursor},
        {u"282.png", QPoint(15, 15), Qt::ClosedHandCursor},
        {u"285.png", QPoint(12, 12), Qt::CrossCursor},
        {u"286.png", QPoint(12, 12), Qt::CrossCursor},
        {u"281.png", QPoint(12, 12), Qt::ForbiddenCursor},
        {u"280.png", QPoint(15, 15), Qt::CrossCursor},
        {u"283.png", QPoint(1, 30), Qt::CrossCursor},
        {XpString(), QPoint(), Qt::SizeAllCursor},
        {XpString(), QPoint(), Qt::SizeVerCursor},
        {XpString(), QPoint(), Qt::SizeHorCursor},
        {XpString(), QPoint(), Qt::SizeBDiagCursor},
        {XpString(), QPoint(), Qt::SizeFDiagCursor},
    };
}

} // namespace

XpString QuintaraView::defaultCursorFolder() { return TessaroApp::programFolder() + XpString(u"bitmaps"); }

UiPattern QuintaraView::antsPattern(int32_t brush)
{
    UiPattern rows{};
    for (int32_t r = 0; r < 8; ++r) {
        const int32_t places = (((r / 2 - brush) % 8) + 8) % 8;
        rows[size_t(r)] = uint8_t((0xF0u << places | 0xF0u >> (8 - places)) & 0xFF);
    }
    return rows;
}

QuintaraView::QuintaraView(QWidget* parent, const XpString& cursorFolder)
    : UiScrollView(parent),
      m_imageView(bfCreateView<BfViewImage>()),
      m_cursorFolder(cursorFolder.IsEmpty() ? defaultCursorFolder() : cursorFolder)
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // A picture at 100 % shows one of its pixels on each pixel of the
    // screen: the pane's window coordinates are device pixels.
    setContentInDevicePixels(true);
    setScrollSizes(QSize(0, 0));
    m_cursors = UiCursorSet(m_cursorFolder, cursorEntries());
    for (int32_t k = 0; k < 8; ++k)
        m_antsBrushes[k] = antsPattern(k);
    showCursor(kCursorHand);
    m_antsTimer.setInterval(kAntsIntervalMs);
    QObject::connect(&m_antsTimer, &QTimer::timeout, this, [this] { antsTick(); });
    m_antsTimer.start();
    connectPlug(*m_imageView);
}

QuintaraView::~QuintaraView()
{
    m_antsTimer.stop();
    closeAdapter();
    m_imageView->detach();
    m_imageView = nullptr;
}

XpSharedPtr<BfDocument> QuintaraView::bfDocument() const { return m_imageView->document(); }

void QuintaraView::attachDocument(const XpSharedPtr<BfDocument>& document)
{
    if (document != bfDocument())
        m_fittedRead = false;
    m_imageView->setDocument(document);
}

void QuintaraView::connectNotifications(bool connect)
{
    if (connect)
        connectPlug(*m_imageView);
    else
        disconnectPlug(*m_imageView);
}

bool QuintaraView::isLoaded() const { return BfDocumentController::isDocumentLoaded(bfDocument()); }

bool QuintaraView::showsSlot() const { return m_imageView->imageIndex() != 1 || m_imageView->isCompareMode(); }

int32_t QuintaraView::toolMode() const
{
    BfApplication* application = bfApplication();
    BfOperationSettings* settings = application ? application->getOperationSettings() : nullptr;
    return settings ? settings->getOperationMode() : kToolHand;
}

int32_t QuintaraView::viewMode() const
{
    const XpSharedPtr<BfDocument> document = bfDocument();
    return document ? document->viewSettings().viewMode() : 0;
}

// --- Geometry ------------------------------------------------------------------

XpRect QuintaraView::imagePlacement() const
{
    const XpSize zoomed = m_imageView->zoomedImageSize();
    const QSize client = viewportContentSize();
    const int32_t left = client.width() < zoomed.x ? 0 : (client.width() - zoomed.x) / 2;
    const int32_t top = client.height() < zoomed.y ? 0 : (client.height() - zoomed.y) / 2;
    return XpRect(left, top, left + zoomed.x, top + zoomed.y);
}

XpRect QuintaraView::clientVisiblePart() const
{
    const QPoint scroll = deviceScrollPosition();
    const QSize client = viewportContentSize();
    return m_imageView->visibleImagePart(
        XpRect(scroll.x(), scroll.y(), scroll.x() + client.width(), scroll.y() + client.height()));
}

void QuintaraView::pushVisibleArea()
{
    // Only while the scroll range is the document's zoom: after a zoom whose
    // news has not reached the window yet, the scroll position is still the
    // old zoom's, and would replace the part the zoom centred (the window
    // catches up through the news, and pushes then).
    const XpSize zoomed = m_imageView->zoomedImageSize();
    if (totalSize() != QSize(zoomed.x, zoomed.y))
        return;
    m_imageView->setVisibleRect(clientVisiblePart());
    // A zoom, a scroll or a pane resized under a pointer that stays puts
    // another pixel under it: the readout names that one.
    probeUnderPointer();
}

QRect QuintaraView::updateRectInClient(const XpRect& imageRect) const
{
    const XpSharedPtr<BfDocument> document = bfDocument();
    if (!document)
        return QRect();
    double zoom = 1.0;
    {
        BfDocumentReadLock read(*document);
        zoom = document->viewSettings().zoom();
    }
    const XpRect image = m_imageView->imageRect();
    XpRect r(rounded(zoom * (double(imageRect.left) - image.left)), rounded(zoom * (double(imageRect.top) - image.top)),
             rounded(zoom * (double(imageRect.right) - image.left)),
             rounded(zoom * (double(imageRect.bottom) - image.top)));
    const int32_t grow = std::max(1, rounded(zoom));
    r = XpRect(r.left - grow, r.top - grow, r.right + grow, r.bottom + grow);
    const XpSize zoomed = m_imageView->zoomedImageSize();
    XpRect clipped;
    if (!clipped.Intersect(r, XpRect(0, 0, zoomed.x, zoomed.y)))
        return QRect();
    const XpRect placement = imagePlacement();
    const QPoint scroll = deviceScrollPosition();
    clipped = offsetBy(clipped, placement.left - scroll.x(), placement.top - scroll.y());
    XpRect inClient;
    const QSize client = viewportContentSize();
    if (!inClient.Intersect(clipped, XpRect(0, 0, client.width(), client.height())))
        return QRect();
    return toWidgetUnits(qRectOf(inClient));
}

XpRect QuintaraView::outlineInContent() const
{
    if (m_rubberBand) {
        XpRect band(m_dragStart.x(), m_dragStart.y(), m_dragCurrent.x(), m_dragCurrent.y());
        band.Normalize();
        const QPoint scroll = deviceScrollPosition();
        return offsetBy(band, scroll.x(), scroll.y());
    }
    const XpRect selected = m_imageView->selectionWindowRect();
    if (selected.IsEmpty())
        return XpRect();
    const XpRect placement = imagePlacement();
    return offsetBy(selected, placement.left, placement.top);
}

XpRect QuintaraView::outlineInClient() const
{
    const XpRect outline = outlineInContent();
    if (outline.IsEmpty())
        return XpRect();
    const QPoint scroll = deviceScrollPosition();
    return offsetBy(outline, -scroll.x(), -scroll.y());
}

void QuintaraView::outlineStrips(const XpRect& r, XpRect strips[4])
{
    strips[0] = XpRect(r.left, r.top, r.right, r.top + 1);
    strips[1] = XpRect(r.left, r.top, r.left + 1, r.bottom);
    strips[2] = XpRect(r.left, r.bottom - 1, r.right, r.bottom);
    strips[3] = XpRect(r.right - 1, r.top, r.right, r.bottom);
}

// --- Fit and layout --------------------------------------------------------------

bool QuintaraView::fittedZoom(double& zoom, int32_t& fw, int32_t& fh) const
{
    const XpSharedPtr<BfDocument> document = bfDocument();
    if (!document || !document->isLoaded())
        return false;
    XpRect rect;
    {
        BfDocumentReadLock read(*document);
        const BfImage& image = document->image(0);
        const XpSharedPtr<BfPixmap> complete = image.completePixmap(kFullSizeLevel);
        if (!complete)
            return false;
        rect = image.pixmapRect(complete->type(), kFullSizeLevel);
        rect.Rotate(document->imageInformation().orientation(), complete->width(), complete->height());
    }
    if (rect.IsEmpty())
        return false;
    // The whole window, scroll bars included, less one pixel of width.
    auto fitInto = [&rect](const QSize& window, double& z, int32_t& w, int32_t& h) {
        xpFitSize(rect.Width(), rect.Height(), window.width() - 1, window.height(), w, h);
        if (w <= 0 || h <= 0)
            return false;
        z = std::min(double(w) / rect.Width(), double(h) / rect.Height());
        return true;
    };
    if (!fitInto(toContentPixels(size()), zoom, fw, fh))
        return false;
    // Both panes of a comparison show the picture at the one zoom of the
    // document, so it fits the narrower one (the comparison's copy has the
    // picture's size). A pane not laid out yet has no say.
    const QuintaraView* other = comparisonPane();
    double otherZoom = 0.0;
    int32_t ow = 0;
    int32_t oh = 0;
    if (other && other->imageView().isCompareMode() &&
        fitInto(other->toContentPixels(other->size()), otherZoom, ow, oh) && otherZoom < zoom) {
        zoom = otherZoom;
        fw = ow;
        fh = oh;
    }
    return true;
}

const QuintaraView* QuintaraView::comparisonPane() const
{
    for (QWidget* up = parentWidget(); up; up = up->parentWidget())
        if (auto* frame = dynamic_cast<CChildFrame*>(up))
            return frame->rightView() == this ? frame->leftView() : frame->rightView();
    return nullptr;
}

bool QuintaraView::fittedZoom(double& zoom) const
{
    int32_t fw = 0;
    int32_t fh = 0;
    return fittedZoom(zoom, fw, fh);
}

void QuintaraView::firstFit()
{
    if (m_imageView->imageIndex() != 0)
        return;
    const XpSharedPtr<BfDocument> document = bfDocument();
    double zoom = 0.0;
    int32_t fw = 0;
    int32_t fh = 0;
    if (document && fittedZoom(zoom, fw, fh)) {
        double before = 0.0;
        {
            BfDocumentReadLock read(*document);
            before = document->viewSettings().zoom();
        }
        // Opened fitted: the fit mode, so that "Fit to Window" shows
        // checked and a second choice of it goes back to the factor before.
        if (BfDocumentController* controller = bfDocumentController())
            controller->zoomToFit(document, zoom);
        setScrollSizes(QSize(fw, fh));
        resizeParentToFit(true);
        // The zoom the document took may differ from the fit asked for (a
        // small image stops at the largest zoom). The news of a new zoom puts
        // the scroll range right; when the zoom is the one the document
        // already had (a second fit), no news comes, and the range is set
        // from the document here.
        double after = 0.0;
        {
            BfDocumentReadLock read(*document);
            after = document->viewSettings().zoom();
        }
        if (after == before)
            updateScrollSizes();
        m_fittedRead = true;
    }
    m_fitted = true;
    m_imageView->refresh();
}

void QuintaraView::keepFitting()
{
    const XpSharedPtr<BfDocument> document = bfDocument();
    if (!m_fitted || m_imageView->imageIndex() != 0 || !document)
        return;
    {
        BfDocumentReadLock read(*document);
        if (document->viewSettings().zoomMode() != BfViewSettings::kZoomFit)
            return;
    }
    double zoom = 0.0;
    int32_t fw = 0;
    int32_t fh = 0;
    if (!fittedZoom(zoom, fw, fh))
        return;
    const XpSize shown = m_imageView->zoomedImageSize();
    if (std::abs(shown.x - fw) <= 1 && std::abs(shown.y - fh) <= 1)
        return;
    if (BfDocumentController* controller = bfDocumentController())
        controller->refitToWindow(document, zoom);
}

void QuintaraView::updateScrollSizes()
{
    const XpSize zoomed = m_imageView->zoomedImageSize();
    const QSize wanted(zoomed.x, zoomed.y);
    bool changed = false;
    bool redrawOff = false;
    bool horizontal = true;
    bool vertical = true;
    const bool sizeChanged = wanted != totalSize();
    // The document's visible part as the zoom left it, read before the
    // scroll range changes: scroll bars that come or go resize the viewport
    // while the scroll position is still the old one, which must not become
    // the visible part (a zoom would then land at the top-left corner).
    const XpRect visible = bfDocument() ? m_imageView->visibleRect() : XpRect();
    const bool wasUpdating = m_updatingScroll;
    m_updatingScroll = true;
    if (sizeChanged) {
        setUpdatesEnabled(false);
        redrawOff = true;
        setScrollSizes(wanted);
        horizontal = hasHorizontalScroll();
        vertical = hasVerticalScroll();
        changed = true;
    }
    if (bfDocument()) {
        const XpRect image = m_imageView->imageRect();
        double zoom = 1.0;
        {
            const XpSharedPtr<BfDocument> document = bfDocument();
            BfDocumentReadLock read(*document);
            zoom = document->viewSettings().zoom();
        }
        QPoint position(horizontal ? rounded(zoom * (double(visible.left) - image.left)) : 0,
                        vertical ? rounded(zoom * (double(visible.top) - image.top)) : 0);
        if (position != deviceScrollPosition()) {
            scrollToDevicePosition(position);
            changed = true;
        }
    }
    if (redrawOff)
        setUpdatesEnabled(true);
    m_updatingScroll = wasUpdating;
    if (changed)
        viewport()->repaint();
    if (sizeChanged)
        pushVisibleArea();
}

void QuintaraView::onInitialUpdate()
{
    if (auto* doc = dynamic_cast<QuintaraDoc*>(document()))
        attachDocument(doc->document());
    firstFit();
}

void QuintaraView::onScrollBy(const QPoint&) { pushVisibleArea(); }

// --- Notifications -------------------------------------------------------------

int32_t QuintaraView::redraw()
{
    viewport()->update();
    return 0;
}

void QuintaraView::tellFramePaneLayout()
{
    for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
        if (auto* frame = dynamic_cast<CChildFrame*>(up)) {
            frame->postPaneLayout();
            return;
        }
    }
}

void QuintaraView::updateRectNotified(const XpSharedPtr<BfNotification>& notification)
{
    if (m_visibleAreaPending) {
        m_visibleAreaPending = false;
        if (bfDocument())
            pushVisibleArea();
    }
    const XpSharedPtr<BfPixmap> pixmap = m_imageView->displayPixmap();
    if (pixmap && pixmap->tiles().allDone()) {
        viewport()->update();
        return;
    }
    const auto* update = dynamic_cast<const BfUpdateRect*>(notification->getData().get());
    if (!update)
        return;
    const QRect dirty = updateRectInClient(update->rectAtFullSize());
    if (!dirty.isEmpty())
        viewport()->update(dirty);
}

bool QuintaraView::notify(XpSharedPtr<BfNotification> notification)
{
    if (!notification)
        return false;
    switch (notification->getCode()) {
    case bfNotificationDocumentRead:
        taskTarget().post(uiMsgFirstFit, [this] {
            if (!m_fittedRead)
                firstFit();
        });
        return true;
    case bfNotificationRedraw:
        // A turned picture has other proportions: a fitted one fits again.
        keepFitting();
        updateScrollSizes();
        m_visibleAreaPending = true;
        return true;
    case bfNotificationZoomChanged:
        updateScrollSizes();
        m_visibleAreaPending = true;
        return true;
    case bfNotificationUpdateRect:
        updateRectNotified(notification);
        return false;
    case bfNotificationFitRequest: {
        if (m_imageView->imageIndex() != 0)
            return false;
        const XpSharedPtr<BfDocument> document = bfDocument();
        if (!document || m_imageView->imageRect().IsEmpty())
            return false;
        double zoom = 0.0;
        // Applied as a refit, which the controller answers only while the
        // fit is still chosen (the user may have left it, a second click on
        // its button, before the request came), and which keeps the factor
        // the choice remembered. A plain zoom would leave the fit mode the
        // command just set, so "Fit to Window" would lose its check the
        // moment the picture fitted.
        if (fittedZoom(zoom))
            if (BfDocumentController* controller = bfDocumentController())
                controller->refitToWindow(document, zoom);
        return false;
    }
    case bfNotificationVisibleAreaChanged:
        if (showsSlot() && clientVisiblePart() != m_imageView->visibleRect())
            updateScrollSizes();
        return false;
    case bfNotificationTrimmingChanged:
        if (showsSlot())
            updateScrollSizes();
        return false;
    case bfNotificationCompareMode: {
        const auto* on = dynamic_cast<const BfData<bool>*>(notification->getData().get());
        const bool comparing = on && on->value();
        if (m_imageView->imageIndex() == 1) {
            if (comparing)
                updateScrollSizes();
            else
                setScrollSizes(QSize(0, 0));
        }
        tellFramePaneLayout();
        return false;
    }
    case bfNotificationPointerToolChanged:
        if (m_imageView->isShown()) {
            const QPoint at = viewport()->mapFromGlobal(QCursor::pos());
            if (viewport()->rect().contains(at))
                chooseCursor(at, QApplication::keyboardModifiers());
        }
        return false;
    default:
        return false;
    }
}

// --- Painting ------------------------------------------------------------------

void QuintaraView::eraseBackground(UiDc& dc) const
{
    const XpRect p = imagePlacement();
    const XpRect framed(p.left - 1, p.top - 1, p.right + 1, p.bottom + 1);
    const QRect client(QPoint(0, 0), viewportContentSize());
    const QColor grey = QColor::fromRgb(kBackground);
    const int32_t w = client.width();
    const int32_t h = client.height();
    // Above, left of, right of and below the framed image.
    dc.fillRect(QRect(0, 0, w, std::max(0, framed.top)), grey);
    dc.fillRect(QRect(0, framed.top, std::max(0, framed.left), framed.Height()), grey);
    dc.fillRect(QRect(framed.right, framed.top, std::max(0, w - framed.right), framed.Height()), grey);
    dc.fillRect(QRect(0, framed.bottom, w, std::max(0, h - framed.bottom)), grey);
}

void QuintaraView::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(viewport());
        painter.setClipRegion(event->region());
        // In device pixels, as the picture is laid out.
        const qreal scale = contentScale();
        painter.scale(1.0 / scale, 1.0 / scale);
        UiDc dc(painter);
        if (bfDocument() && isLoaded() && showsSlot()) {
            eraseBackground(dc);
        } else {
            dc.fillRect(QRect(QPoint(0, 0), viewportContentSize()), QColor::fromRgb(kBackground));
            // While the file is still being read its embedded preview
            // stands in.
            if (bfDocument() && showsSlot())
                if (const std::shared_ptr<const XpPixmapBgra> preview = m_imageView->embeddedPreview())
                    paintPreviewBeforeLoad(dc, *preview);
            return;
        }
    }
    UiScrollView::paintEvent(event);
}

void QuintaraView::onDraw(QPainter& painter)
{
    const XpSharedPtr<BfDocument> document = bfDocument();
    if (!document || !showsSlot())
        return;
    UiDc dc(painter);
    const QRect clip = dc.clipBox();
    if (clip.isEmpty() || !isLoaded())
        return;
    const XpRect p = imagePlacement();

    const XpRect outline = outlineInContent();
    if (!outline.IsEmpty()) {
        dc.setTextColor(Qt::black);
        dc.setBackgroundColor(Qt::white);
        XpRect strips[4];
        outlineStrips(outline, strips);
        for (const XpRect& strip : strips)
            dc.fillPattern(qRectOf(strip), m_antsBrushes[m_antsPhase]);
        for (const XpRect& strip : strips)
            dc.excludeClipRect(qRectOf(strip));
    }

    const XpSharedPtr<BfPixmap> pixmap = m_imageView->displayPixmap();
    const std::shared_ptr<const XpPixmapBgra> preview = m_imageView->embeddedPreview();
    if ((!pixmap && !preview) || p.IsEmpty()) {
        // Nothing converted yet: the image's place stays grey.
        dc.fillRect(qRectOf(p), QColor::fromRgb(kBackground));
        return;
    }
    const QPoint scroll = deviceScrollPosition();
    const QSize client = viewportContentSize();
    XpRect c(scroll.x(), scroll.y(), scroll.x() + client.width(), scroll.y() + client.height());
    double zoom = 1.0;
    XpRect r;
    {
        BfDocumentReadLock read(*document);
        zoom = document->viewSettings().zoom();
        if (pixmap)
            r = document->image(m_imageView->imageIndex()).pixmapRect(kDisplayType, pixmap->level());
    }
    if (zoom >= 2.0) {
        // Whole zoomed pixels only, so that every source pixel is painted
        // as a full block.
        const int32_t n = rounded(zoom);
        c = XpRect(floorDiv(c.left, n) * n, floorDiv(c.top, n) * n, ceilDiv(c.right, n) * n, ceilDiv(c.bottom, n) * n);
    }
    XpRect s;
    if (s.Intersect(c, p)) {
        // A file whose embedded preview was shown keeps what is on screen
        // until each part is developed: the preview (or what the full
        // size held), then the developed tiles of each level over it.
        const bool layered = m_imageView->imageIndex() == 0 && document->hadEmbeddedPreview() &&
                             (!pixmap || !pixmap->tiles().allDone());
        // A level whose development has only begun holds blank pixels where
        // no tile was developed yet: those parts show the lower levels
        // developed so far over the grey ground, never the blank (black)
        // pixels. Tiles developed before keep showing while a new setting
        // is developed into them.
        const bool unfinished = !layered && pixmap && !pixmap->tiles().allDeveloped();
        if (layered && preview)
            drawPreview(dc, *preview, p, s);
        else if (unfinished)
            dc.fillRect(qRectOf(s), QColor::fromRgb(kBackground));
        else if (pixmap)
            drawPart(dc, *pixmap, r, p, s);
        if (layered || unfinished) {
            const int32_t top = pixmap ? pixmap->level() : kFullSizeLevel;
            for (int32_t level = 1; level < top; ++level)
                if (const XpSharedPtr<BfPixmap> lower = m_imageView->displayPixmapAt(level))
                    drawDoneTiles(dc, *lower, p, s, false);
            if (pixmap)
                drawDoneTiles(dc, *pixmap, p, s, unfinished);
        }
    }
    // The black frame around the image.
    dc.excludeClipRect(qRectOf(p));
    dc.fillRect(QRect(p.left - 1, p.top - 1, p.Width() + 2, p.Height() + 2), Qt::black);
}

void QuintaraView::drawPart(UiDc& dc, const BfPixmap& pixmap, const XpRect& r, const XpRect& p, const XpRect& s)
{
    const QImage image = imageOf(pixmap);
    const QRectF source = sourceOfPart(r, p, s);
    if (image.isNull() || source.isEmpty())
        return;
    const int32_t previous = dc.setStretchMode(XP_STRETCH_COLORONCOLOR);
    dc.stretchImage(qRectOf(s), image, source);
    dc.setStretchMode(previous);
}

void QuintaraView::drawPreview(UiDc& dc, const XpPixmapBgra& preview, const XpRect& p, const XpRect& s)
{
    const QImage image = imageOf(preview);
    const QRectF source = sourceOfPart(XpRect(0, 0, preview.GetWidth(), preview.GetHeight()), p, s);
    if (image.isNull() || source.isEmpty())
        return;
    // Filtered: the preview is a photograph scaled by any factor.
    const int32_t previous = dc.setStretchMode(XP_STRETCH_HALFTONE);
    dc.stretchImage(qRectOf(s), image, source);
    dc.setStretchMode(previous);
}

void QuintaraView::drawDoneTiles(UiDc& dc, const BfPixmap& pixmap, const XpRect& p, const XpRect& s,
                                 bool developedBefore) const
{
    const XpSharedPtr<BfDocument> document = bfDocument();
    const QImage image = imageOf(pixmap);
    if (!document || image.isNull())
        return;
    std::vector<XpRect> done;
    XpRect r;
    {
        BfDocumentReadLock read(*document);
        r = document->image(m_imageView->imageIndex()).pixmapRect(kDisplayType, pixmap.level());
        for (const XpSharedPtr<BfTile>& tile : pixmap.tiles())
            if (tile && (tile->isDone() || (developedBefore && tile->wasDeveloped())))
                done.push_back(tile->rect());
    }
    if (r.IsEmpty())
        return;
    const int32_t previous = dc.setStretchMode(XP_STRETCH_COLORONCOLOR);
    for (const XpRect& t : done) {
        XpRect source;
        if (!source.Intersect(t, r))
            continue;
        const XpRect place = placeOfSource(source, r, p);
        if (place.IsEmpty() || !XpRect::Intersects(place, s))
            continue;
        dc.stretchImage(qRectOf(place), image, qRectOf(source));
    }
    dc.setStretchMode(previous);
}

void QuintaraView::paintPreviewBeforeLoad(UiDc& dc, const XpPixmapBgra& preview) const
{
    // Fitted as the developed image will be (the whole window less one
    // pixel of width), centred in the client area with its black frame.
    const QRect client(QPoint(0, 0), viewportContentSize());
    const QSize window = toContentPixels(size());
    int32_t fw = 0;
    int32_t fh = 0;
    xpFitSize(preview.GetWidth(), preview.GetHeight(), window.width() - 1, window.height(), fw, fh);
    fw = std::min(fw, client.width() - 2);
    fh = std::min(fh, client.height() - 2);
    if (fw <= 0 || fh <= 0)
        return;
    const XpRect p((client.width() - fw) / 2, (client.height() - fh) / 2, (client.width() - fw) / 2 + fw,
                   (client.height() - fh) / 2 + fh);
    dc.fillRect(QRect(p.left - 1, p.top - 1, p.Width() + 2, p.Height() + 2), Qt::black);
    drawPreview(dc, preview, p, p);
}

// --- Marching ants ---------------------------------------------------------------

void QuintaraView::antsTick()
{
    m_antsPhase = (m_antsPhase + 1) % 8;
    if (!isLoaded())
        return;
    const XpRect outline = outlineInClient();
    if (outline.IsEmpty())
        return;
    XpRect strips[4];
    outlineStrips(outline, strips);
    for (const XpRect& strip : strips)
        viewport()->update(toWidgetUnits(qRectOf(strip)));
}

// --- Input -----------------------------------------------------------------------

void QuintaraView::showCursor(int32_t index)
{
    m_cursorIndex = index;
    viewport()->setCursor(m_cursors.at(index));
}

void QuintaraView::chooseCursor(const QPoint&, Qt::KeyboardModifiers modifiers)
{
    int32_t index = kCursorHand;
    const int32_t mode = viewMode();
    const int32_t tool = toolMode();
    if (m_spaceHeld) {
        index = kCursorHand;
    } else if (mode == kViewModePickPoint) {
        index = kCursorGrayPick;
    } else if (mode != kViewModePickArea && tool == kToolZoom) {
        const XpSharedPtr<BfDocument> document = bfDocument();
        bool canIn = true;
        bool canOut = true;
        if (document) {
            BfDocumentReadLock read(*document);
            canIn = document->viewSettings().canZoomIn();
            canOut = document->viewSettings().canZoomOut();
        }
        if (modifiers & Qt::AltModifier)
            index = canOut ? kCursorZoomOut : kCursorNoZoom;
        else
            index = canIn ? kCursorZoomIn : kCursorNoZoom;
    } else if (mode == kViewModePickArea || tool != kToolHand) {
        index = kCursorCross;
    }
    if (index != m_cursorIndex)
        showCursor(index);
}

void QuintaraView::buttonDown(const QPoint& point)
{
    setFocus(Qt::MouseFocusReason);
    m_toolAtPress = m_spaceHeld ? 0 : toolMode();
    m_viewModeAtPress = m_spaceHeld ? 0 : viewMode();
    if (m_viewModeAtPress == kViewModePickPoint) {
        m_pointPick = true;
    } else if (m_viewModeAtPress == kViewModePickArea) {
        m_rubberBand = true;
    } else if (m_toolAtPress == kToolHand) {
        const bool horizontal = hasHorizontalScroll();
        const bool vertical = hasVerticalScroll();
        if (horizontal || vertical) {
            m_captured = true;
            m_panX = horizontal;
            m_panY = vertical;
            m_rubberBand = false;
            m_dragStart = point;
            m_scrollAtStart = deviceScrollPosition();
        }
        showCursor(kCursorGrab);
        return;
    } else if (m_toolAtPress == kToolZoom || m_toolAtPress == kToolSelect) {
        m_captured = true;
        m_rubberBand = true;
    } else {
        return;
    }
    m_dragStart = point;
    m_dragCurrent = point;
}

void QuintaraView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        UiScrollView::mousePressEvent(event);
        return;
    }
    buttonDown(toContentPixels(event->position()));
}

void QuintaraView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        UiScrollView::mouseDoubleClickEvent(event);
        return;
    }
    buttonDown(toContentPixels(event->position()));
}

void QuintaraView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = toContentPixels(event->position());
    m_pointer = point;
    m_pointerInside = true;
    if (m_panX || m_panY) {
        const QPoint moved = m_scrollAtStart + (m_dragStart - point);
        scrollToDevicePosition(QPoint(m_panX ? moved.x() : m_scrollAtStart.x(), m_panY ? moved.y() : m_scrollAtStart.y()));
        pushVisibleArea();
    } else if (m_rubberBand) {
        m_dragCurrent = point;
        viewport()->update();
    } else {
        chooseCursor(point, event->modifiers());
    }
    probeUnderPointer();
}

void QuintaraView::probeUnderPointer()
{
    if (!m_pointerInside)
        return;
    const XpRect p = imagePlacement();
    const QPoint scroll = deviceScrollPosition();
    m_imageView->probePixel(XpPoint(m_pointer.x() + scroll.x() - p.left, m_pointer.y() + scroll.y() - p.top));
}

void QuintaraView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        UiScrollView::mouseReleaseEvent(event);
        return;
    }
    const QPoint point = toContentPixels(event->position());
    if (m_panX || m_panY || m_rubberBand || m_pointPick) {
        m_captured = false;
        m_dragCurrent = point;
        const bool wasPan = m_panX || m_panY;
        m_panX = m_panY = m_rubberBand = m_pointPick = false;
        const XpRect p = imagePlacement();
        const QPoint scroll = deviceScrollPosition();
        XpRect rect(m_dragStart.x(), m_dragStart.y(), m_dragCurrent.x(), m_dragCurrent.y());
        rect.Normalize();
        rect = offsetBy(rect, scroll.x() - p.left, scroll.y() - p.top);
        if (!wasPan) {
            if (m_viewModeAtPress == kViewModePickPoint) {
                m_imageView->pickGrayPointAt(XpPoint(point.x() + scroll.x() - p.left, point.y() + scroll.y() - p.top));
            } else if (m_viewModeAtPress == kViewModePickArea) {
                m_imageView->pickGrayPoint(rect);
            } else if (m_toolAtPress == kToolZoom) {
                m_imageView->zoomByRect(rect, !(event->modifiers() & Qt::AltModifier));
            } else if (m_toolAtPress == kToolSelect) {
                if (rect.IsEmpty())
                    m_imageView->clearSelection();
                else
                    m_imageView->select(rect);
            }
        }
        viewport()->update();
    }
    m_captured = false;
    if (m_cursorIndex == kCursorGrab)
        showCursor(kCursorHand);
}

void QuintaraView::wheelEvent(QWheelEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (modifiers & Qt::ControlModifier) {
        const int delta = event->angleDelta().y();
        const XpSharedPtr<BfDocument> document = bfDocument();
        BfDocumentController* controller = bfDocumentController();
        if (document && controller) {
            if (delta < 0)
                controller->zoomIn(document);
            else if (delta > 0)
                controller->zoomOut(document);
        }
    }
    if (modifiers & (Qt::ControlModifier | Qt::ShiftModifier)) {
        event->accept();
        return;
    }
    UiScrollView::wheelEvent(event);
}

void QuintaraView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space) {
        if (!event->isAutoRepeat())
            m_spaceHeld = true;
        if (!(m_panX || m_panY || m_rubberBand || m_pointPick))
            showCursor(kCursorHand);
        event->accept();
        return;
    }
    UiScrollView::keyPressEvent(event);
}

void QuintaraView::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space) {
        if (!event->isAutoRepeat())
            m_spaceHeld = false;
        event->accept();
        return;
    }
    UiScrollView::keyReleaseEvent(event);
}

void QuintaraView::focusOutEvent(QFocusEvent* event)
{
    m_spaceHeld = false;
    UiScrollView::focusOutEvent(event);
}

void QuintaraView::contextMenuEvent(QContextMenuEvent* event)
{
    std::vector<UiMenuItem> items = {
        {kIdZoomIn, bfGetString(u"Strings/ToolTips/ViewZoomIn")},
        {kIdZoomOut, bfGetString(u"Strings/ToolTips/ViewZoomOut")},
        {kIdFitToWindow, bfGetString(u"Strings/ToolTips/ViewZoomFit")},
        {kIdActualSize, bfGetString(u"Strings/ToolTips/ViewZoom100")},
        {0, XpString()},
        {kIdToolFirst + kToolHand, bfGetString(u"Strings/ToolTips/ToolHand")},
        {kIdToolFirst + kToolZoom, bfGetString(u"Strings/ToolTips/ToolZoom")},
        {kIdToolFirst + kToolSelect, bfGetString(u"Strings/ToolTips/ToolSelectArea")},
    };
    QMenu* menu = uiMakePopupMenu(items, nullptr);
    uiTrackPopupMenu(menu, event->globalPos());
    delete menu;
    event->accept();
}

void QuintaraView::resizeEvent(QResizeEvent* event)
{
    UiScrollView::resizeEvent(event);
    // A pane unfolded from nothing decides its scroll bars at its new size.
    setScrollSizes(totalSize());
    // A fitted picture fits the new size once the layout has settled.
    if (m_fitted && !m_keepFittingPosted)
        m_keepFittingPosted = taskTarget().post(uiMsgFirstFit, [this] {
            m_keepFittingPosted = false;
            keepFitting();
        });
}

bool QuintaraView::viewportEvent(QEvent* event)
{
    const bool result = UiScrollView::viewportEvent(event);
    if (event->type() == QEvent::Leave) {
        m_pointerInside = false;
        m_imageView->probeLeave();
    } else if (event->type() == QEvent::Resize) {
        const QSize client = viewportContentSize();
        if (client.width() > 0 && client.height() > 0 && bfDocument() && !m_updatingScroll)
            pushVisibleArea();
    }
    return result;
}
