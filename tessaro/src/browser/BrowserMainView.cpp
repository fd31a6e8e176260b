/*
 * Shows the browser's tiles in a scrolling Qt window and joins it to the view logic of BbUIView.
 * Mouse events become flags and content coordinates for that logic; its changes come back through
 * overridden methods, several of which post their work on widgets to the UI thread. In mode 2 the
 * header's sections define the columns, and applyHeaderLayout() copies them into the shared
 * layout. Painting reads the tiles under viewLock() and draws a tile from front to back: its
 * picture and texts leave the clip once drawn, so the background fills what remains.
 */
#include "tessaro/browser/BrowserMainView.h"

#include <algorithm>

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTimer>
#include <QWheelEvent>

#include "framework/BfApplicationServices.h"
#include "imaging/XpPixmap.h"
#include "tessaro/browser/BrowserStatusBar.h"
#include "tessaro_browser/BbCore.h"
#include "tessaro_browser/BbUIObjectLayout.h"
#include "ui/UiApp.h"
#include "ui/UiPopupMenu.h"
#include "ui/UiString.h"

namespace tessaro_browser {

namespace {

QRect toQ(const XpRect& r)
{
    return QRect(r.left, r.top, r.Width(), r.Height());
}

// QRect::right() is left + width - 1, so the edge is computed from the width: a QRect at 10 and 20
// wide has right() 29 and becomes an XpRect from 10 to 30.
XpRect toXp(const QRect& r)
{
    return XpRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
}

// A 32-bit picture as an image over its rows; null for other layouts.
QImage imageOf(const XpPixmapBase& pixmap)
{
    if (const auto* bgra = dynamic_cast<const XpPixmapBgra*>(&pixmap)) {
        if (!bgra->GetData())
            return QImage();
        return uiImageOfRows(XpPixelRows{reinterpret_cast<const uint8_t*>(bgra->GetData()), bgra->GetWidth(),
                                         bgra->GetHeight(), bgra->GetStride()});
    }
    return QImage();
}

// The inner border in which a dragged band scrolls the window.
constexpr int kAutoScrollBorder = 15;

} // namespace

BrowserMainView::BrowserMainView(BbCore* core, QWidget* parent, BbCoreSettings* settings)
    : UiScrollView(parent), BbUIView(core, settings), m_core(core)
{
    initialise(parent);
    // Registered last: a notification may come as soon as the view is an observer, and handling it
    // needs the header made by initialise().
    if (m_core)
        m_core->addObserver(this);
}

BrowserMainView::BrowserMainView(BbContentsController* contents, BbTaskScheduleController* tasks, QWidget* parent,
                                 BbCoreSettings* settings)
    : UiScrollView(parent), BbUIView(contents, tasks, settings)
{
    initialise(parent);
}

BrowserMainView::~BrowserMainView()
{
    // No notification reaches the window once it goes.
    if (m_core)
        m_core->removeObserver(this);
    // Posted calls capture this. The target is closed after the observer is removed, when no
    // notification can post another.
    m_target.close();
}

void BrowserMainView::initialise(QWidget*)
{
    viewport()->setAutoFillBackground(false);
    // Qt does not erase an opaque viewport before painting, so onDraw() has to cover the area
    // itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    setFocusPolicy(Qt::StrongFocus);
    setLineHeight(QFontMetrics(font()).height());

    m_header = new QHeaderView(Qt::Horizontal, this);
    m_header->setObjectName(QStringLiteral("1"));
    // Entry i belongs to the header's logical section i for good. Moving a section changes visual
    // indexes alone, so a click or the sort mark finds its id here in whatever order the columns
    // stand.
    m_detailsIds = bbUIObjectLayout().columnIds(2);
    m_headerModel = new QStandardItemModel(0, static_cast<int>(m_detailsIds.size()), m_header);
    m_header->setModel(m_headerModel);
    m_header->setSectionsMovable(true);
    m_header->setSectionsClickable(true);
    m_header->setSortIndicatorShown(true);
    m_header->setHighlightSections(false);
    m_header->setStretchLastSection(false);
    m_header->setMinimumSectionSize(20);
    for (size_t i = 0; i < m_detailsIds.size(); ++i) {
        const int logical = static_cast<int>(i);
        m_headerModel->setHeaderData(logical, Qt::Horizontal,
                                     uiToQString(bbUIObjectLayout().columnTitle(m_detailsIds[i])));
        // The 20 pixels are a margin of 10 on each side, which applyHeaderLayout() takes off
        // again: a value 100 wide gets a section of 120.
        m_header->resizeSection(logical, bbUIObjectLayout().valueRect(2, i).Width() + 20);
    }
    m_header->hide();

    m_dropTimer = new QTimer(this);
    m_dropTimer->setSingleShot(true);
    m_dropTimer->setInterval(100);
    QObject::connect(m_dropTimer, &QTimer::timeout, this, [this] { applyHeaderLayout(); });
    // A drag can move a section several times in a row. Each move restarts the single-shot timer,
    // so the layout follows once, 100 ms after the last.
    QObject::connect(m_header, &QHeaderView::sectionMoved, this, [this](int, int, int) { m_dropTimer->start(); });
    QObject::connect(m_header, &QHeaderView::sectionResized, this, [this](int, int, int) {
        // Widths set while the header is hidden must not change the content size of the other
        // modes.
        if (viewMode() == 2)
            applyHeaderLayout();
    });
    QObject::connect(m_header, &QHeaderView::sectionHandleDoubleClicked, this, [this](int logical) {
        if (viewMode() != 2)
            return;
        // Measured sizes are indexed by place in the layout, which follows the visual order, hence
        // visualIndex() here.
        const XpSize measured = bbUIObjectLayout().measuredSize(2, static_cast<size_t>(m_header->visualIndex(logical)));
        m_header->resizeSection(logical, measured.x + 20);
        applyHeaderLayout();
    });
    QObject::connect(m_header, &QHeaderView::sectionClicked, this, [this](int logical) {
        if (viewMode() != 2 || logical < 0 || logical >= static_cast<int>(m_detailsIds.size()))
            return;
        sortBy(m_detailsIds[static_cast<size_t>(logical)], true);
        // QHeaderView moves its own arrow on a click; this sets it to the key and direction the
        // sorting ended with.
        updateSortMark();
    });
    updateSortMark();
    setScrollSizes(QSize(0, 0));
}

int32_t BrowserMainView::mouseFlags(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons)
{
    int32_t flags = 0;
    if (modifiers & Qt::ControlModifier)
        flags |= kBbMouseCtrl;
    if (modifiers & Qt::ShiftModifier)
        flags |= kBbMouseShift;
    if (buttons & Qt::LeftButton)
        flags |= kBbMouseLeft;
    if (buttons & Qt::MiddleButton)
        flags |= kBbMouseMiddle;
    if (buttons & Qt::RightButton)
        flags |= kBbMouseRight;
    return flags;
}

UiPattern BrowserMainView::bandPattern()
{
    UiPattern pattern{};
    for (int row = 0; row < 8; ++row) {
        // Rotates 0xF0F0 left by one bit per row and keeps the low byte: rows 0, 1 and 4 are 0xF0,
        // 0xE1 and 0x0F. The dashes of four pixels thus shift by one from row to row.
        const uint16_t turned = static_cast<uint16_t>((0xF0F0u << row) | (0xF0F0u >> (16 - row)));
        pattern[static_cast<size_t>(row)] = static_cast<uint8_t>(turned & 0xFF);
    }
    return pattern;
}

// ---------------------------------------------------------------- window operations

void BrowserMainView::post(uint32_t message, std::function<void()> call)
{
    m_target.post(message, std::move(call));
}

void BrowserMainView::invalidate(bool)
{
    // Widgets may be touched on the UI thread alone. From another thread even isVisible() is asked
    // inside the posted call.
    if (UiTaskBridge::isGuiThread()) {
        if (isVisible())
            viewport()->update();
        return;
    }
    post(0, [this] {
        if (isVisible())
            viewport()->update();
    });
}

void BrowserMainView::openFile(const XpString& path)
{
    openFile(path, {});
}

void BrowserMainView::openFile(const XpString& path, std::function<void(bool opened)> ended)
{
    // A handler in m_open takes the place of the application. Its result is not asked, so ended
    // hears true once it has returned; with neither handler nor application it hears false.
    UiApp* app = m_open ? nullptr : UiApp::instance();
    if (!app) {
        if (m_open)
            m_open(path);
        if (ended)
            ended(bool(m_open));
        return;
    }
    // The callback does not capture this, so the view may be gone when the document is ready. A
    // null document is reported as not opened.
    app->openDocumentFileInBackground(path, [ended = std::move(ended)](UiDocument* document) {
        if (ended)
            ended(document != nullptr);
    });
}

void BrowserMainView::openSelected()
{
    if (m_openSelection)
        m_openSelection();
    else
        BbUIView::openSelected();
}

void BrowserMainView::setScrollX(int32_t x)
{
    // Set at once, so that the new position is known before the posted scroll has run.
    // syncScrollPositions() then replaces it with the position the window really reached.
    m_scrollX = std::max(0, x);
    post(0, [this, x] {
        scrollToDevicePosition(QPoint(x, deviceScrollPosition().y()));
        syncScrollPositions();
        if (m_header->isVisible())
            positionHeader();
    });
}

void BrowserMainView::setScrollY(int32_t y)
{
    m_scrollY = std::max(0, y);
    post(0, [this, y] {
        scrollToDevicePosition(QPoint(deviceScrollPosition().x(), y));
        syncScrollPositions();
    });
    post(kBrowserUpdateScrollSizes, [this] { updateScrollSizes(); });
}

void BrowserMainView::refreshFolder()
{
    post(0, [this] {
        if (m_refresh)
            m_refresh();
    });
}

void BrowserMainView::syncScrollPositions()
{
    const QPoint p = deviceScrollPosition();
    m_scrollX = p.x();
    m_scrollY = p.y();
}

// ---------------------------------------------------------------- view-logic overrides

void BrowserMainView::setViewMode(int32_t mode)
{
    const int32_t before = viewMode();
    setHorizontalScrollBarPolicy(mode == 0 ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    if (mode == 2) {
        m_header->show();
    } else {
        m_header->hide();
        // The height must drop to 0 together with the margin: positionHeader() sets the margin
        // when the height differs, so with the old height kept, a later return to mode 2 would
        // leave the header over the tiles.
        m_headerHeight = 0;
        setViewportMargins(0, 0, 0, 0);
        if (mode == 0 && before != 0)
            viewport()->update();
    }
    if (m_statusBar)
        m_statusBar->setMode(mode);
    BbUIView::setViewMode(mode);
    // The base class knows the new mode from here on; called earlier, positionHeader() would find
    // the old one and return.
    if (mode == 2) {
        positionHeader();
        applyHeaderLayout();
    }
}

void BrowserMainView::sortBy(int32_t key, bool toggle)
{
    BbUIView::sortBy(key, toggle);
    post(kBrowserUpdateSortMark, [this] { updateSortMark(); });
}

void BrowserMainView::relayout()
{
    // The tiles are laid out on the calling thread, while the scroll bars and the status bar wait
    // for the posted calls.
    BbUIView::relayout();
    post(kBrowserUpdateScrollSizes, [this] { updateScrollSizes(); });
    post(kBrowserUpdateStatusText, [this] { updateStatusText(); });
}

void BrowserMainView::onFolderListed(const BbContentsNotificationPtr& notification)
{
    BbUIView::onFolderListed(notification);
    post(kBrowserUpdateScrollSizes, [this] { updateScrollSizes(); });
}

void BrowserMainView::onListingFailed(const BbContentsNotificationPtr& notification)
{
    post(kBrowserUpdateStatusText, [this] { updateStatusText(); });
    // With columns present applyHeaderLayout() ends in relayout() itself, so both branches lay the
    // view out again.
    if (notification->code() == kBbAccessDenied)
        post(0, [this] {
            if (viewMode() == 2)
                applyHeaderLayout();
            else
                relayout();
        });
    BbUIView::onListingFailed(notification);
}

// ---------------------------------------------------------------- updates on the UI thread

void BrowserMainView::updateStatusText()
{
    if (m_statusBar)
        m_statusBar->setText(uiToQString(countText()));
}

void BrowserMainView::updateScrollSizes()
{
    const XpRect content = contentRect();
    setScrollSizes(QSize(viewMode() == 0 ? 0 : content.Width(), content.Height()));
    // New sizes can move the scroll position, so it is read back before the header and the visible
    // rectangle are derived from it.
    syncScrollPositions();
    positionHeader();
    if (isVisible()) {
        const QSize client = viewport()->size();
        updateVisibleRect(XpRect(scrollX(), scrollY(), scrollX() + client.width(), scrollY() + client.height()));
    }
}

void BrowserMainView::updateSortMark()
{
    const int32_t key = sortKey();
    const auto it = std::find(m_detailsIds.begin(), m_detailsIds.end(), key);
    if (it == m_detailsIds.end()) {
        m_header->setSortIndicator(-1, Qt::AscendingOrder);
        return;
    }
    m_header->setSortIndicator(static_cast<int>(it - m_detailsIds.begin()),
                               isAscending() ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void BrowserMainView::positionHeader()
{
    if (viewMode() != 2) {
        m_headerHeight = 0;
        return;
    }
    // isVisibleTo() is true for a header that was shown inside a window still hidden, so its
    // margin can be reserved before the window appears.
    if (!m_header->isVisible() && !m_header->isVisibleTo(this))
        return;
    m_header->setFont(font());
    const int height = m_header->sizeHint().height();
    if (height != m_headerHeight) {
        // Stored before the margins change: they resize the viewport, which can lead through
        // sizeChanged() back to here, and the equal height then ends the round.
        m_headerHeight = height;
        setViewportMargins(0, height, 0, 0);
    }
    const QRect client = viewport()->geometry();
    const int width = std::max(client.width(), contentRect().Width());
    // The header is a child of the view and does not scroll with the viewport. With scrollX() at
    // 50 it starts 50 pixels further left, so the titles stay above their columns.
    m_header->setGeometry(client.left() - scrollX(), client.top() - height, width, height);
    m_header->setOffset(0);
    viewport()->update();
}

void BrowserMainView::applyHeaderLayout()
{
    if (m_detailsIds.empty())
        return;
    std::vector<int32_t> ids;
    std::vector<XpRect> rects;
    // Sections are taken in visual order, so the layout's columns stand as the user sees them. A
    // section at 120 and 100 wide gives a value from 130 to 210.
    for (int visual = 0; visual < m_header->count(); ++visual) {
        const int logical = m_header->logicalIndex(visual);
        const int x = m_header->sectionPosition(logical);
        ids.push_back(m_detailsIds[static_cast<size_t>(logical)]);
        rects.push_back(XpRect(x + 10, 0, x + m_header->sectionSize(logical) - 10, 0));
    }
    {
        // Painting reads the layout under this lock. Ids and rectangles change together, or a
        // value could be drawn in another column's place.
        std::lock_guard<std::recursive_timed_mutex> lock(viewLock());
        bbUIObjectLayout().setColumnIds(2, ids);
        bbUIObjectLayout().setValueRects(2, rects);
    }
    if (!rects.empty()) {
        setContentRect(XpRect(0, 0, rects.back().right, 0));
        relayout();
    }
}

// ---------------------------------------------------------------- size and scrolling

bool BrowserMainView::viewportEvent(QEvent* event)
{
    const bool handled = UiScrollView::viewportEvent(event);
    if (event->type() == QEvent::Resize)
        sizeChanged();
    return handled;
}

void BrowserMainView::sizeChanged()
{
    const QSize client = viewport()->size();
    // Setting the scroll sizes or the header margin can resize the viewport and call this again;
    // m_sizing stops the inner call. A viewport without area is ignored.
    if (m_sizing || client.width() <= 0 || client.height() <= 0)
        return;
    m_sizing = true;
    setClientSize(XpRect(0, 0, client.width(), client.height()));
    const XpRect content = contentRect();
    setScrollSizes(QSize(viewMode() == 0 ? 0 : content.Width(), content.Height()));
    syncScrollPositions();
    positionHeader();
    m_sizing = false;
}

void BrowserMainView::onScrollBy(const QPoint&)
{
    syncScrollPositions();
    if (m_header->isVisible())
        positionHeader();
    const QSize client = viewport()->size();
    updateVisibleRect(XpRect(scrollX(), scrollY(), scrollX() + client.width(), scrollY() + client.height()));
}

XpPoint BrowserMainView::contentPoint(const QPoint& p) const
{
    // A click at (10, 20) in a view scrolled down by 300 is the content point (10, 320).
    return XpPoint(p.x() + scrollX(), p.y() + scrollY());
}

void BrowserMainView::scrollTowards(const QPoint& point)
{
    const QRect inner = viewport()->rect().adjusted(kAutoScrollBorder, kAutoScrollBorder, -kAutoScrollBorder,
                                                    -kAutoScrollBorder);
    // dx and dy point from the mouse back to the inner edge, and their sign alone counts. In a
    // viewport 400 wide the inner part is 15 to 384: x = 390 gives -6, one step right; x = 5 gives
    // 10, one step left.
    int dx = 0;
    int dy = 0;
    if (point.x() < inner.left() || point.x() > inner.right())
        dx = (point.x() < inner.left() ? inner.left() : inner.right()) - point.x();
    if (point.y() < inner.top() || point.y() > inner.bottom())
        dy = (point.y() < inner.top() ? inner.top() : inner.bottom()) - point.y();
    if (dx > 0)
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (dx < 0)
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    if (dy > 0)
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (dy < 0)
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    if (dx != 0 || dy != 0)
        syncScrollPositions();
}

// ---------------------------------------------------------------- input

void BrowserMainView::mousePressEvent(QMouseEvent* event)
{
    const int32_t flags = mouseFlags(event->modifiers(), event->buttons());
    const XpPoint point = contentPoint(event->position().toPoint());
    if (event->button() == Qt::LeftButton) {
        m_capturing = true;
        mouseDown(flags, point);
    } else if (event->button() == Qt::RightButton) {
        rightButtonDown(flags, point);
    }
    event->accept();
}

void BrowserMainView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_capturing = false;
        // Qt leaves the released button out of buttons(), so the flags for mouseUp() carry no
        // kBbMouseLeft.
        mouseUp(mouseFlags(event->modifiers(), event->buttons()), contentPoint(event->position().toPoint()));
    }
    event->accept();
}

void BrowserMainView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends this event in place of the second press, so m_capturing stays false during the
    // second click.
    if (event->button() == Qt::LeftButton)
        doubleClick(mouseFlags(event->modifiers(), event->buttons()), contentPoint(event->position().toPoint()));
    event->accept();
}

void BrowserMainView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    mouseMove(mouseFlags(event->modifiers(), event->buttons()), contentPoint(at));
    // mouseMove() comes first because it may change the band. Dragging without a band does not
    // scroll.
    if (m_capturing && !bandRect().IsEmpty())
        scrollTowards(at);
    event->accept();
}

void BrowserMainView::wheelEvent(QWheelEvent* event)
{
    if ((event->modifiers() & Qt::ControlModifier) && m_statusBar) {
        // Five slider steps per notch of 120, truncated toward zero.
        const int32_t delta = event->angleDelta().y() * 5 / 120;
        m_statusBar->setSliderPos(m_statusBar->sliderPos() + delta);
        event->accept();
        return;
    }
    UiScrollView::wheelEvent(event);
}

void BrowserMainView::contextMenuEvent(QContextMenuEvent* event)
{
    const QPoint at = viewport()->mapFrom(this, event->pos());
    const bool onTile = hasObjectAt(contentPoint(at));
    std::vector<UiMenuItem> items;
    auto add = [&](uint32_t id) {
        items.push_back({id, id == 0 ? XpString() : bfGetString(XpString::FromUtf8("FileBrowser/Command/" + std::to_string(id)))});
    };
    if (onTile) {
        for (uint32_t id : {33003u, 0u, 57634u, 57637u, 0u, 32776u, 32777u, 0u, 33000u, 33001u, 32864u, 0u, 32860u})
            add(id);
    } else {
        for (uint32_t id : {32871u, 32873u, 32875u, 0u, 32877u, 32879u, 32881u, 0u, 32883u, 32885u, 33004u, 33005u,
                            33006u, 33007u, 33008u, 0u, 32860u, 57637u, 0u, 32869u})
            add(id);
    }
    // Made without a parent, so the menu belongs to this method and is deleted once
    // uiTrackPopupMenu() has returned.
    QMenu* menu = uiMakePopupMenu(items, nullptr);
    menu->setObjectName(onTile ? QStringLiteral("221") : QStringLiteral("222"));
    uiTrackPopupMenu(menu, event->globalPos());
    delete menu;
}

// ---------------------------------------------------------------- painting

void BrowserMainView::onDraw(QPainter& painter)
{
    UiDc dc(painter);
    const QSize client = viewport()->size();
    const QRect paintRect(scrollX(), scrollY(), client.width(), client.height());
    painter.setFont(font());

    // Everything painted is read under the view lock, which a notification
    // may hold: painting waits for it only so long, then tries again later.
    // The limit is set on the system clock: the library then waits with
    // pthread_mutex_timedlock, which ThreadSanitizer follows, where a steady
    // clock limit takes a call it does not see and every read under this lock
    // would be reported as a race.
    std::unique_lock<std::recursive_timed_mutex> lock(viewLock(), std::defer_lock);
    if (!lock.try_lock_until(std::chrono::system_clock::now() + m_paintWait)) {
        ++m_deferredPaints;
        // The viewport is the context object: if it is destroyed first, Qt drops the call.
        QTimer::singleShot(0, viewport(), [vp = viewport()] { vp->update(); });
        return;
    }
    const XpRect band = bandRect();
    if (!band.IsEmpty()) {
        const QRect r = toQ(band);
        dc.setTextColor(Qt::black);
        dc.setBackgroundColor(Qt::white);
        const UiPattern pattern = bandPattern();
        dc.fillPattern(QRect(r.left(), r.top(), r.width(), 1), pattern);
        dc.fillPattern(QRect(r.left(), r.bottom(), r.width(), 1), pattern);
        dc.fillPattern(QRect(r.left(), r.top(), 1, r.height()), pattern);
        dc.fillPattern(QRect(r.right(), r.top(), 1, r.height()), pattern);
        dc.excludeClipRect(r);
    }
    paintObjects(dc, paintRect);
    // The white fill reads no tile data, so other users of the lock need not wait for it.
    lock.unlock();
    // Covers what is still in the clip, such as the space below the last tile; without it old
    // pixels would stay there, as the viewport is not erased.
    dc.fillRect(paintRect, Qt::white);
}

void BrowserMainView::paintObjects(UiDc& dc, const QRect& paintRect)
{
    const bool rawOnly = isRawOnly();
    int32_t row = 0;
    for (const BbUIObjectPtr& object : objectsLocked()) {
        // Hit rectangles are rebuilt at each paint, for tiles in view by the drawing methods and
        // for the others by measureObject(). Objects hidden by the raw filter end up with none.
        object->clearHitRects();
        if (rawOnly && !object->isRaw())
            continue;
        if (toQ(object->bounds()).intersects(paintRect)) {
            const QColor colour = backgroundColour(*object, row);
            if (object->contents()) {
                drawThumbnail(dc, *object, colour);
                drawHistogram(dc, *object);
                drawTexts(dc, *object, paintRect, colour);
            }
            drawBackground(dc, *object, colour);
        } else {
            measureObject(*object);
        }
        // Tiles out of view count too, so a row keeps its colour while scrolling. Objects hidden
        // by the raw filter do not, so the shades keep alternating.
        ++row;
    }
}

QColor BrowserMainView::backgroundColour(const BbUIObject& object, int32_t row) const
{
    if (object.isSelected())
        return QColor::fromRgb(kBrowserSelectedColour);
    if (viewMode() == 0)
        return Qt::white;
    return QColor::fromRgb(row % 2 == 0 ? kBrowserEvenRowColour : kBrowserOddRowColour);
}

void BrowserMainView::drawBackground(UiDc& dc, BbUIObject& object, const QColor& colour)
{
    QRect r = toQ(object.bounds());
    const int32_t mode = viewMode();
    if (mode == 1 || mode == 2)
        r.setWidth(std::max(viewport()->width(), totalSize().width()));
    dc.fillRect(r, colour);
    if (mode == 1) {
        const QRect text = toQ(object.textAreaRect());
        QPainter& p = dc.painter();
        const QPen pen = p.pen();
        const QBrush brush = p.brush();
        p.setPen(QPen(object.isSelected() ? QColor(Qt::white) : QColor::fromRgb(kBrowserFrameColour), 1));
        p.setBrush(Qt::NoBrush);
        // A pen of one pixel draws a rectangle one pixel past the right and bottom edge, hence the
        // smaller size.
        p.drawRect(text.adjusted(0, 0, -1, -1));
        p.setPen(pen);
        p.setBrush(brush);
        object.addHitRect(object.textAreaRect());
    }
    dc.excludeClipRect(r);
    if (mode == 0) {
        const XpPoint m = margins();
        // The tile itself has left the clip, so this paints the margin around it alone.
        dc.fillRect(r.adjusted(-m.x, -m.y, m.x, m.y), Qt::white);
    }
}

void BrowserMainView::drawThumbnail(UiDc& dc, BbUIObject& object, const QColor& colour)
{
    // The pointer is held until the end, because image is made over the rows of this pixmap.
    XpSharedPtr<XpPixmapBase> picture = object.contents()->largeImage();
    if (!picture)
        picture = object.contents()->thumbnail();
    const XpRect box = object.thumbnailRect();
    if (!picture || box.IsEmpty())
        return;
    const QImage image = imageOf(*picture);
    if (image.isNull())
        return;
    XpRect fitted = bbFitInto(image.width(), image.height(), box);
    // A difference of up to 2 pixels is stretched away: a picture 158 wide in a box of 160 fills
    // the box instead of leaving thin stripes.
    if (std::abs(fitted.Width() - box.Width()) <= 2) {
        fitted.left = box.left;
        fitted.right = box.right;
    }
    if (std::abs(fitted.Height() - box.Height()) <= 2) {
        fitted.top = box.top;
        fitted.bottom = box.bottom;
    }
    const QRect inner = toQ(fitted).adjusted(1, 1, -1, -1);
    if (!inner.isEmpty()) {
        dc.setStretchMode(XP_STRETCH_COLORONCOLOR);
        dc.stretchImage(inner, image, image.rect());
        dc.excludeClipRect(inner);
    }
    const QRect whole = toQ(box);
    QPainter& p = dc.painter();
    // restore() brings back the clip of save(). So the picture is taken out before the pair, which
    // shields it from the fill below, and the whole box after it.
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRect(whole);
    p.setPen(QPen(QColor::fromRgb(kBrowserFrameColour), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(whole.adjusted(0, 0, -1, -1));
    p.restore();
    dc.excludeClipRect(whole);
    object.addHitRect(box);
}

void BrowserMainView::drawHistogram(UiDc& dc, BbUIObject& object)
{
    if (viewMode() != 1)
        return;
    const XpRect box = object.histogramRect();
    if (box.IsEmpty())
        return;
    const XpSharedPtr<XpPixmapBase> histogram = object.contents()->histogramImage(box.Width(), box.Height());
    // Without a histogram the box stays in the clip and gets the tile's background.
    if (!histogram)
        return;
    const QImage image = imageOf(*histogram);
    const QRect whole = toQ(box);
    QPainter& p = dc.painter();
    p.save();
    p.setPen(QPen(object.isSelected() ? QColor(Qt::white) : QColor(Qt::black), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(whole.adjusted(0, 0, -1, -1));
    p.restore();
    if (!image.isNull())
        dc.stretchImage(whole.adjusted(1, 1, -1, -1), image, image.rect());
    dc.excludeClipRect(whole);
}

bool BrowserMainView::prepareCell(BbUIObject& object, int32_t mode, size_t index, int32_t id, QString& text,
                                  QSize& size)
{
    const XpString full = object.text(id);
    if (full.IsEmpty())
        return false;
    const XpRect cell = bbUIObjectLayout().valueRect(mode, index);
    if (cell.IsEmpty())
        return false;
    XpString cached;
    // The cell is part of the question, since the shortened text depends on its width.
    if (object.cachedText(id, cell, cached)) {
        text = uiToQString(cached);
        const XpSize s = object.cachedSize(id);
        size = QSize(s.x, s.y);
        return true;
    }
    const QFontMetrics metrics(font());
    const QString whole = uiToQString(full);
    const XpSize extent(metrics.horizontalAdvance(whole), metrics.height());
    // The full width is recorded, not the shortened one, because a double click on a section's
    // edge uses the measured size to fit the column. A text 150 wide in a cell of 100 records 150
    // and is shown with at most 100.
    bbUIObjectLayout().setMeasuredSize(mode, index, extent);
    if (extent.x > cell.Width()) {
        // A new, shortened string: nothing is shortened in place.
        text = metrics.elidedText(whole, Qt::ElideRight, cell.Width());
        size = QSize(metrics.horizontalAdvance(text), metrics.height());
    } else {
        text = whole;
        size = QSize(extent.x, extent.y);
    }
    object.cacheCell(id, uiFromQString(text), cell, XpSize(size.width(), size.height()));
    return true;
}

void BrowserMainView::drawTexts(UiDc& dc, BbUIObject& object, const QRect& paintRect, const QColor& colour)
{
    const int32_t mode = viewMode();
    const XpRect tile = object.bounds();
    // No save and restore: the clip must keep what the texts took out.
    QPainter& p = dc.painter();
    const QPen previous = p.pen();
    const QColor ink = object.isSelected() ? QColor(Qt::white) : QColor(Qt::black);
    const std::vector<int32_t> ids = bbUIObjectLayout().columnIds(mode);
    for (size_t i = 0; i < ids.size(); ++i) {
        const int32_t id = ids[i];
        // Layout rectangles are relative to the tile and are moved to its place in the content.
        QRect label = toQ(bbUIObjectLayout().labelRect(mode, i)).translated(tile.left, tile.top);
        if (mode != 0 && !label.isEmpty() && !label.intersects(paintRect))
            continue;
        const XpString title = bbUIObjectLayout().columnTitle(id);
        if (!title.IsEmpty() && !label.isEmpty()) {
            p.fillRect(label, colour);
            p.setPen(ink);
            p.drawText(label, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, uiToQString(title));
            dc.excludeClipRect(label);
        }
        if (id == 0) {
            // Id 0 is the picture, which drawThumbnail() takes care of; just its size is recorded
            // here.
            const XpRect box = bbUIObjectLayout().thumbnailRect();
            const XpSize size = box.Size();
            if (i == 0 || size.x > bbUIObjectLayout().measuredSize(mode, i).x)
                bbUIObjectLayout().setMeasuredSize(mode, i, size);
            continue;
        }
        QString text;
        QSize size;
        if (!prepareCell(object, mode, i, id, text, size))
            continue;
        const QRect cell = toQ(bbUIObjectLayout().valueRect(mode, i)).translated(tile.left, tile.top);
        // The box is as large as the text, not the cell, so the hit rectangle ends where a short
        // text ends, and drawBackground() fills the rest of the cell.
        QRect box(cell.topLeft(), size);
        if (mode == 0)
            box.moveCenter(cell.center());
        if (!box.intersects(paintRect))
            continue;
        p.fillRect(box, colour);
        p.setPen(ink);
        p.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
        dc.excludeClipRect(box);
        if (!box.isEmpty())
            object.addHitRect(toXp(box));
    }
    p.setPen(previous);
}

// Gives a tile out of view its hit rectangles without drawing it, so that they exist for the
// content beyond the window too. On the way prepareCell() fills the text cache and the measured
// sizes.
void BrowserMainView::measureObject(BbUIObject& object)
{
    const int32_t mode = viewMode();
    if (mode == 1)
        object.addHitRect(object.textAreaRect());
    if (!object.thumbnailRect().IsEmpty())
        object.addHitRect(object.thumbnailRect());
    const XpRect tile = object.bounds();
    const std::vector<int32_t> ids = bbUIObjectLayout().columnIds(mode);
    for (size_t i = 0; i < ids.size(); ++i) {
        QString text;
        QSize size;
        if (ids[i] == 0 || !prepareCell(object, mode, i, ids[i], text, size))
            continue;
        const QRect cell = toQ(bbUIObjectLayout().valueRect(mode, i)).translated(tile.left, tile.top);
        // The same geometry as in drawTexts(). The two must change together, or hit rectangles
        // would shift when a tile scrolls out of view.
        QRect box(cell.topLeft(), size);
        if (mode == 0)
            box.moveCenter(cell.center());
        if (!box.isEmpty())
            object.addHitRect(toXp(box));
    }
}

} // namespace tessaro_browser
