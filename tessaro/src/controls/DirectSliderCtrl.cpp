/*
 * Reports a slider's moves as scroll codes with a position. Qt's actions and the release of the
 * thumb go through tell, which calls onScroll first and then the nearest receiver among the
 * ancestors. A left press in the channel moves the thumb under the pointer and is then handed to
 * QSlider, so that a drag can start from there.
 */
#include "tessaro/controls/DirectSliderCtrl.h"

#include <QMetaObject>
#include <QMouseEvent>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionSlider>

#include "tessaro/controls/ControlNotices.h"

DirectSliderCtrl::DirectSliderCtrl(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) { onAction(action); });
    connect(this, &QAbstractSlider::sliderReleased, this, [this] {
        tell(sliderThumbPosition, sliderPosition());
        tell(sliderEndTrack, sliderPosition());
    });
}

QRect DirectSliderCtrl::thumbRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

QRect DirectSliderCtrl::channelRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
}

void DirectSliderCtrl::onScroll(int32_t, int32_t) {}

void DirectSliderCtrl::tell(int32_t code, int32_t position)
{
    onScroll(code, position);
    if (ControlNoticeReceiver* receiver = controlNoticeReceiverOf(*this))
        receiver->onSliderScroll(*this, code, position);
}

void DirectSliderCtrl::onAction(int action)
{
    // Qt has already moved sliderPosition when it triggers an action, while value may still be the
    // old one.
    const int32_t position = sliderPosition();
    int32_t code = sliderThumbPosition;
    switch (action) {
    case SliderMove:
        // The move that starts a drag is the press itself, not a step.
        if (m_pressing)
            return;
        if (isSliderDown()) {
            tell(sliderThumbTrack, position);
            return;
        }
        break; // the wheel: a position, then the end
    case SliderSingleStepAdd: code = sliderLineDown; break;
    case SliderSingleStepSub: code = sliderLineUp; break;
    case SliderPageStepAdd: code = sliderPageDown; break;
    case SliderPageStepSub: code = sliderPageUp; break;
    case SliderToMinimum: code = sliderTop; break;
    case SliderToMaximum: code = sliderBottom; break;
    default: return;
    }
    // A step is over at once, so its end follows its position; a drag gets its end on release.
    tell(code, position);
    tell(sliderEndTrack, position);
}

void DirectSliderCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QSlider::mousePressEvent(event);
        return;
    }
    const QPoint p = event->position().toPoint();
    const QRect thumb = thumbRect();
    // A left press above or below the thumb's rows is taken and does nothing.
    if (p.y() < thumb.top() || p.y() > thumb.bottom()) {
        event->accept();
        return;
    }
    if (!thumb.contains(p)) {
        const QRect channel = channelRect();
        const int32_t tw = thumb.width();
        // lo and hi are the thumb's centre at the two ends of the channel. A channel from 0, 100
        // wide, with a thumb of 11 gives 5 and 94.
        const int32_t lo = channel.left() + tw / 2;
        const int32_t hi = channel.left() + channel.width() - (tw + 1) / 2;
        const int32_t min = minimum();
        const int32_t max = maximum();
        int32_t position;
        bool toEnd = true;
        if (p.x() < lo)
            position = min;
        else if (p.x() >= hi)
            position = max;
        else {
            // With that channel and a range of 0 to 100, a press at 50 gives 100 * 45 / 89, cut to
            // 50. The product is taken in 64 bits because a wide range times the pixels can pass
            // 32. The divisor is above zero here, as x lies between lo and hi.
            position = int32_t(min + int64_t(max - min) * (p.x() - lo) / (hi - lo));
            toEnd = false;
        }
        if (toEnd) {
            // Posted, as a message to the window behind: the receiver hears it
            // after the press has been handled.
            QMetaObject::invokeMethod(
                this,
                [this, position] {
                    // The receiver is looked up on delivery, and onScroll is not called for this
                    // notice.
                    if (ControlNoticeReceiver* receiver = controlNoticeReceiverOf(*this))
                        receiver->onSliderScroll(*this, sliderThumbPosition, position);
                },
                Qt::QueuedConnection);
        }
        setValue(position);
    }
    // The thumb lies under the pointer now: the press grabs it.
    m_pressing = true;
    QSlider::mousePressEvent(event);
    m_pressing = false;
}
