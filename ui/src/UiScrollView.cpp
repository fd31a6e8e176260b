/*
 * A scroll area whose content is drawn by onDraw in content pixels, which are widget units or,
 * after setContentInDevicePixels, device pixels. Sizes, bar values and the scroll position are all
 * in content pixels, and contentScale converts between them and widget units. A change of size, of
 * mode or of the viewport goes through updateBars, which sets both bars' ranges. Only scrolling
 * done outside the view's own moves of the bars reaches onScrollBy.
 */
#include "ui/UiScrollView.h"

#include <algorithm>
#include <cmath>

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include "ui/UiFrame.h"

namespace {

// Keeps the program's moves of the bars (range changes included) from
// counting as the user's scrolling.
class ProgrammaticScroll {
public:
    explicit ProgrammaticScroll(bool& flag) : m_flag(flag), m_was(flag) { m_flag = true; }
    // Puts back the former value rather than false: setting a range can show a bar and resize the
    // viewport, which runs updateBars inside updateBars, and the outer guard must still hold.
    ~ProgrammaticScroll() { m_flag = m_was; }

private:
    bool& m_flag;
    const bool m_was;
};

void setUpBar(QScrollBar* bar, int total, int visible, int page, int line)
{
    const int pageStep = page > 0 ? page : std::max(1, visible);
    // The range ends where the content's last pixel meets the window's edge. A total of 1000 with
    // 300 visible gives 0 to 700, and without a page or line size the steps are 300 and 30.
    bar->setRange(0, std::max(0, total - visible));
    bar->setPageStep(pageStep);
    bar->setSingleStep(line > 0 ? line : std::max(1, pageStep / 10));
}

} // namespace

UiScrollView::UiScrollView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

UiScrollView::~UiScrollView() = default;

void UiScrollView::setScrollSizes(const QSize& total, const QSize& page, const QSize& line)
{
    // Negative sizes count as 0. Page and line stay as given, since setUpBar replaces what isn't
    // positive.
    m_total = total.expandedTo(QSize(0, 0));
    m_page = page;
    m_line = line;
    updateBars();
    viewport()->update();
}

QPoint UiScrollView::deviceScrollPosition() const
{
    return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void UiScrollView::scrollToDevicePosition(const QPoint& position)
{
    const ProgrammaticScroll guard(m_programmatic);
    // The bars clamp the position to their ranges, and the guard keeps onScrollBy from being
    // called.
    horizontalScrollBar()->setValue(position.x());
    verticalScrollBar()->setValue(position.y());
}

void UiScrollView::setContentInDevicePixels(bool on)
{
    m_devicePixels = on;
    updateBars();
    viewport()->update();
}

qreal UiScrollView::contentScale() const
{
    if (!m_devicePixels)
        return 1.0;
    const qreal ratio = viewport()->devicePixelRatioF();
    return ratio > 0 ? ratio : 1.0;
}

QSize UiScrollView::toContentPixels(const QSize& units) const
{
    const qreal scale = contentScale();
    // Sizes round up so that a partly covered pixel still counts; points, below, round down to the
    // pixel they lie in.
    return QSize(int(std::ceil(units.width() * scale)), int(std::ceil(units.height() * scale)));
}

QSize UiScrollView::viewportContentSize() const { return toContentPixels(viewport()->size()); }

QPoint UiScrollView::toContentPixels(const QPointF& units) const
{
    const qreal scale = contentScale();
    return QPoint(int(std::floor(units.x() * scale)), int(std::floor(units.y() * scale)));
}

QRect UiScrollView::toWidgetUnits(const QRect& pixels) const
{
    const qreal scale = contentScale();
    if (pixels.isEmpty() || scale == 1.0)
        return pixels;
    // Rounds outward so that the result covers each pixel asked for. At a scale of 1.5, a pixel at
    // 1 with width 1 reaches from 0.67 to 1.33 and becomes 0 to 2. The far edge is left plus
    // width, as QRect's right() is one less.
    const int left = int(std::floor(pixels.left() / scale));
    const int top = int(std::floor(pixels.top() / scale));
    const int right = int(std::ceil((pixels.left() + pixels.width()) / scale));
    const int bottom = int(std::ceil((pixels.top() + pixels.height()) / scale));
    return QRect(left, top, right - left, bottom - top);
}

bool UiScrollView::hasHorizontalScroll() const
{
    return horizontalScrollBar()->maximum() > 0;
}

bool UiScrollView::hasVerticalScroll() const
{
    return verticalScrollBar()->maximum() > 0;
}

void UiScrollView::resizeParentToFit(bool shrinkOnly)
{
    QWidget* frame = parentWidget();
    // Looks for the nearest UiFrame around the view, and otherwise takes the top-level window.
    while (frame && !dynamic_cast<UiFrame*>(frame))
        frame = frame->parentWidget();
    if (!frame)
        frame = window();
    if (frame == this)
        return;

    // The window as it would be without scroll bars, against the content.
    const QSize client = maximumViewportSize();
    const qreal scale = contentScale();
    QSize wanted(int(std::ceil(m_total.width() / scale)), int(std::ceil(m_total.height() / scale)));
    if (shrinkOnly) {
        // A side that is already small enough keeps its size: a 400x300 window for 500x200 content
        // becomes 400x200.
        if (client.width() <= wanted.width())
            wanted.setWidth(client.width());
        if (client.height() <= wanted.height())
            wanted.setHeight(client.height());
    }
    // Only the difference is applied, so whatever the frame has around the view keeps its room.
    frame->resize(frame->size() + (wanted - client));
}

void UiScrollView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.setClipRegion(event->region());
    const qreal scale = contentScale();
    if (scale != 1.0)
        painter.scale(1.0 / scale, 1.0 / scale);
    // Comes after the scaling, so the offset counts in content pixels like the bars' values.
    painter.translate(-deviceScrollPosition());
    onDraw(painter);
}

bool UiScrollView::viewportEvent(QEvent* event)
{
    // The window changes size also when a scroll bar comes or goes.
    if (event->type() == QEvent::Resize)
        updateBars();
    return QAbstractScrollArea::viewportEvent(event);
}

void UiScrollView::scrollContentsBy(int dx, int dy)
{
    viewport()->update();
    // Qt gives the way the content moves, the opposite of the bar: from 100 to 130, dy is -30 and
    // onScrollBy gets 30.
    if (!m_programmatic)
        onScrollBy(QPoint(-dx, -dy));
}

void UiScrollView::updateBars()
{
    const ProgrammaticScroll guard(m_programmatic);
    // Which bars the content needs is decided from the window without bars:
    // a bar that takes room can make the other one needed too, and a content
    // that fits the whole window needs none (whatever bars show now). All
    // in content pixels.
    const QSize whole = toContentPixels(maximumViewportSize());
    const int barHeight = toContentPixels(QSize(0, horizontalScrollBar()->sizeHint().height())).height();
    const int barWidth = toContentPixels(QSize(verticalScrollBar()->sizeHint().width(), 0)).width();
    bool horizontal = m_total.width() > whole.width();
    bool vertical = m_total.height() > whole.height();
    // Each bar may call for the other. With a 300x200 window, bars of 15 and 290x210 content, the
    // height needs a vertical bar; that leaves 285 of width, so a horizontal one is needed too.
    // The ranges then end at 5 and 25.
    if (horizontal && !vertical)
        vertical = m_total.height() > whole.height() - barHeight;
    if (vertical && !horizontal)
        horizontal = m_total.width() > whole.width() - barWidth;
    const QSize visible(whole.width() - (vertical ? barWidth : 0), whole.height() - (horizontal ? barHeight : 0));
    setUpBar(horizontalScrollBar(), m_total.width(), visible.width(), m_page.width(), m_line.width());
    setUpBar(verticalScrollBar(), m_total.height(), visible.height(), m_page.height(), m_line.height());
}
