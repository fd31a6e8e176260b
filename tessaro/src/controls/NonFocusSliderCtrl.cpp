/*
 * A slider that takes no focus from a click or Tab and shows three marks above its thumb. onScroll
 * notes whether the user is moving it, and setPosition ignores new positions until that move ends.
 */
#include "tessaro/controls/NonFocusSliderCtrl.h"

#include <QPainter>

#include "tessaro/controls/ControlNotices.h"

NonFocusSliderCtrl::NonFocusSliderCtrl(QWidget* parent) : DirectSliderCtrl(parent)
{
    setFocusPolicy(Qt::NoFocus);
    // Room for the marks above the thumb.
    setMinimumHeight(thumbRect().height() + 6);
}

void NonFocusSliderCtrl::setPosition(int32_t position)
{
    if (m_dragging)
        return;
    if (value() != position) {
        setValue(position);
        update();
    }
}

// Any code but the end starts or keeps a move; the end lets setPosition work again.
void NonFocusSliderCtrl::onScroll(int32_t code, int32_t) { m_dragging = code != sliderEndTrack; }

void NonFocusSliderCtrl::leaveEvent(QEvent* event)
{
    m_dragging = false;
    DirectSliderCtrl::leaveEvent(event);
}

void NonFocusSliderCtrl::markPositions(int32_t x[3], int32_t& y) const
{
    const QRect thumb = thumbRect();
    const QRect channel = channelRect();
    const int32_t tw = thumb.width();
    const int32_t right = channel.left() + channel.width();
    // The outer marks match the thumb's centre at either end: a channel from 0, 100 wide, with a
    // thumb of 11 gives 5, 50 and 94.
    x[0] = channel.left() + tw / 2;
    x[1] = (channel.left() + right) / 2;
    x[2] = right - (tw + 1) / 2;
    y = thumb.top() - 2;
}

void NonFocusSliderCtrl::paintEvent(QPaintEvent* event)
{
    DirectSliderCtrl::paintEvent(event);
    int32_t x[3];
    int32_t y;
    markPositions(x, y);
    QPainter painter(this);
    const QColor grey = palette().color(QPalette::Disabled, QPalette::Text);
    for (int32_t mx : x)
        painter.fillRect(QRect(mx, y, 1, 2), grey);
}
