/*
 * Shows a small picture of the whole image with a red outline around the visible part, and lets
 * the user drag that outline to scroll. Three rectangles govern the work: the image, the area
 * inside the palette's margins, and the drawn rectangle fitted into that area. toPalette carries
 * the visible part from image to palette for painting and hit tests, and toImage carries a dragged
 * outline back. A drag runs from press over move to release, sharing the offset, size and last
 * point stored at the press.
 */
#include <cmath>

#include <QMouseEvent>
#include <QPainter>

#include "framework/BfApplicationServices.h"
#include "framework/BfPixmap.h"
#include "framework/BfViewNavigator.h"
#include "tessaro/palettes/ViewPalettes.h"
#include "ui/UiDc.h"
#include "ui/UiString.h"

namespace {

constexpr int32_t kPaletteWidth = 216;
constexpr int32_t kPaletteHeight = 160;

enum CursorIndex : int32_t { kArrow = 0, kOverOutline = 1, kDragging = 2 };

QRect qRectOf(const XpRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

// The right and bottom edges lie outside, as in the width and height of XpRect, so two rectangles
// side by side share no point.
bool contains(const XpRect& r, const QPoint& p)
{
    return p.x() >= r.left && p.x() < r.right && p.y() >= r.top && p.y() < r.bottom;
}

} // namespace

DlgNavigator::DlgNavigator(QWidget* owner, const XpString& cursorFolder, uint32_t controlId)
    : BaseDialogBar(owner, controlId), m_cursorFolder(cursorFolder)
{
    setWindowTitle(uiText(u"Palettes/Navigator"));
    resize(kPaletteWidth, kPaletteHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, Qt reports moves just while a button is held, and the cursor could not
    // change on passing over the outline.
    setMouseTracking(true);
    m_area = XpRect(kMargin, kMargin, kPaletteWidth - kMargin, kPaletteHeight - kMargin);
    m_view = new BfViewNavigator();
    attachPaletteView(*this, *this, *m_view);
}

DlgNavigator::~DlgNavigator()
{
    detachPaletteView(*this, *this, m_view);
    m_view = nullptr;
}

bool DlgNavigator::initDialogBar()
{
    if (!BaseDialogBar::initDialogBar())
        return false;
    // The entries stand in the order of CursorIndex, whose values are used as positions in this
    // set.
    m_cursors = UiCursorSet(m_cursorFolder, {{XpString(), QPoint(), Qt::ArrowCursor},
                                             {u"NavigatorHand.png", QPoint(8, 8), Qt::OpenHandCursor},
                                             {u"NavigatorGrab.png", QPoint(8, 8), Qt::ClosedHandCursor}});
    setCursorIndex(kArrow);
    return true;
}

bool DlgNavigator::notify(XpSharedPtr<BfNotification> notification)
{
    notification.reset();
    return false;
}

int32_t DlgNavigator::redraw()
{
    if (isLive())
        update();
    return 0;
}

// Fits the image into the area and centres it: a fitted width of 100 in an area 200 wide leaves 50
// on either side.
XpRect DlgNavigator::drawnRect(const XpRect& image, const XpRect& area)
{
    int32_t w = 0;
    int32_t h = 0;
    xpFitSize(image.Width(), image.Height(), area.Width(), area.Height(), w, h);
    const int32_t left = area.left + (area.Width() - w) / 2;
    const int32_t top = area.top + (area.Height() - h) / 2;
    return XpRect(left, top, left + w, top + h);
}

// Scales about the two top left corners. With an image 4000 wide drawn 200 wide from column 8,
// column 1000 lands at 200 * 1000 / 4000 + 8 = 58. An empty image gives an empty rectangle and
// avoids a division by zero.
XpRect DlgNavigator::toPalette(const XpRect& rect, const XpRect& image, const XpRect& drawn)
{
    if (image.IsEmpty())
        return XpRect();
    // 64-bit products: full-size images times palette pixels.
    auto x = [&](int32_t v) {
        return int32_t(int64_t(drawn.Width()) * (v - image.left) / image.Width() + drawn.left);
    };
    auto y = [&](int32_t v) {
        return int32_t(int64_t(drawn.Height()) * (v - image.top) / image.Height() + drawn.top);
    };
    return XpRect(x(rect.left), y(rect.top), x(rect.right), y(rect.bottom));
}

// Reverses toPalette, then pushes a rectangle that sticks out back to the image's edge without
// changing its size. With the same 4000 and 200 wide example, palette columns 198 to 248 become
// 3800 to 4800 and are shifted to 3000 to 4000. An empty drawn rectangle gives an empty result, as
// there is nothing to divide by.
XpRect DlgNavigator::toImage(const XpRect& rect, const XpRect& image, const XpRect& drawn)
{
    if (drawn.IsEmpty())
        return XpRect();
    auto x = [&](int32_t v) {
        return int32_t(int64_t(image.Width()) * (v - drawn.left) / drawn.Width() + image.left);
    };
    auto y = [&](int32_t v) {
        return int32_t(int64_t(image.Height()) * (v - drawn.top) / drawn.Height() + image.top);
    };
    XpRect r(x(rect.left), y(rect.top), x(rect.right), y(rect.bottom));
    const int32_t w = r.Width();
    const int32_t h = r.Height();
    if (r.left < image.left)
        r = XpRect(image.left, r.top, image.left + w, r.bottom);
    else if (r.right > image.right)
        r = XpRect(image.right - w, r.top, image.right, r.bottom);
    if (r.top < image.top)
        r = XpRect(r.left, image.top, r.right, image.top + h);
    else if (r.bottom > image.bottom)
        r = XpRect(r.left, image.bottom - h, r.right, image.bottom);
    return r;
}

XpRect DlgNavigator::drawn() const { return drawnRect(m_view->imageRect(), m_area); }

XpRect DlgNavigator::outlineRect() const { return toPalette(m_view->visibleRect(), m_view->imageRect(), drawn()); }

void DlgNavigator::resizeEvent(QResizeEvent* event)
{
    BaseDialogBar::resizeEvent(event);
    // The drawn rectangle and the outline are worked out afresh from this area at each use, so
    // nothing else needs adjusting.
    m_area = XpRect(kMargin, kMargin, width() - kMargin, height() - kMargin);
}

void DlgNavigator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    UiDc dc(painter);
    // The picture is drawn in device pixels: at twice the scale a level
    // twice as large serves.
    const qreal ratio = devicePixelRatioF();
    const XpRect place = drawn();
    const XpSize devicePlace(int32_t(std::ceil(place.Width() * ratio)), int32_t(std::ceil(place.Height() * ratio)));
    const XpSharedPtr<BfPixmap> pixmap = m_view->navigatorPixmap(devicePlace);
    const QImage image = paletteImageOf(pixmap.get());
    if (!image.isNull()) {
        const XpRect source = m_view->thumbnailRect();
        const XpRect target = drawn();
        // The stretch mode depends on the reduction: a source 1000 wide uses COLORONCOLOR on 400
        // device pixels, since 800 is below 1000, but HALFTONE on 600.
        const int32_t previous =
            dc.setStretchMode(2 * devicePlace.x < source.Width() ? XP_STRETCH_COLORONCOLOR : XP_STRETCH_HALFTONE);
        dc.stretchImage(qRectOf(target), image, qRectOf(source).intersected(image.rect()));
        dc.setStretchMode(previous);
        const XpRect outline = outlineRect();
        if (!outline.IsEmpty()) {
            // A pen of width 0 is cosmetic in Qt and stays one pixel wide at any scale.
            painter.setPen(QPen(Qt::red, 0));
            painter.setBrush(Qt::NoBrush);
            // The pen covers the rectangle's last row and column inside.
            painter.drawRect(outline.left, outline.top, outline.Width() - 1, outline.Height() - 1);
        }
        dc.excludeClipRect(qRectOf(target));
    }
    dc.fillRect(rect(), palette().color(QPalette::Button));
}

void DlgNavigator::mousePressEvent(QMouseEvent* event)
{
    // A further press during a drag goes to the base class, so the stored offset and size are not
    // overwritten.
    if (event->button() != Qt::LeftButton || m_dragging) {
        BaseDialogBar::mousePressEvent(event);
        return;
    }
    const QPoint p = event->position().toPoint();
    const XpRect outline = outlineRect();
    if (outline.IsEmpty() || !contains(outline, p))
        return;
    grabMouse();
    m_view->beginDrag();
    // Keeps the grabbed point under the pointer: with the outline's left at 50 and the press at 60
    // the offset is -10, and moving to 75 puts the left at 65.
    m_dragOffset = XpPoint(outline.left - p.x(), outline.top - p.y());
    // The size is fixed for the whole drag; taking it anew from the outline would let rounding
    // between the two scales change it step by step.
    m_dragSize = XpPoint(outline.Width(), outline.Height());
    m_lastPoint = XpPoint(p.x(), p.y());
    m_dragging = true;
    setCursorIndex(kDragging);
}

void DlgNavigator::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (!m_dragging) {
        const XpRect outline = outlineRect();
        setCursorIndex(!outline.IsEmpty() && contains(outline, p) ? kOverOutline : kArrow);
        BaseDialogBar::mouseMoveEvent(event);
        return;
    }
    // A repeated report of the same point would make the view scroll to where it already is.
    if (p.x() == m_lastPoint.x && p.y() == m_lastPoint.y)
        return;
    const int32_t left = p.x() + m_dragOffset.x;
    const int32_t top = p.y() + m_dragOffset.y;
    const XpRect moved(left, top, left + m_dragSize.x, top + m_dragSize.y);
    m_view->moveVisibleRect(toImage(moved, m_view->imageRect(), drawn()));
    m_lastPoint = XpPoint(p.x(), p.y());
}

void DlgNavigator::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_dragging || event->button() != Qt::LeftButton) {
        BaseDialogBar::mouseReleaseEvent(event);
        return;
    }
    m_view->endDrag();
    releaseMouse();
    m_dragging = false;
    // The pointer is taken to be on the outline still; the next move without a drag corrects the
    // cursor if it is not.
    setCursorIndex(kOverOutline);
}

void DlgNavigator::setCursorIndex(int32_t index)
{
    m_cursorIndex = index;
    setCursor(m_cursors.at(index));
}
