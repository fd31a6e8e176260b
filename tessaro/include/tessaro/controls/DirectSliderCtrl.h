#pragma once
// DirectSliderCtrl: a horizontal slider whose thumb jumps to the place of a
// click on the channel, and then follows the mouse as if the thumb had been
// grabbed.
//
// A left click above or below the thumb's band does nothing. A click on the
// channel left of the first position sets the minimum, right of the last
// the maximum, and tells the receiver (ControlNotices.h) a thumb position
// with that value, posted; between them the position is proportional to the
// place (integer division) and nothing extra is told. The thumb then lies
// under the pointer and the press starts dragging it.
//
// The slider tells its receiver its scroll steps as they happen: line and
// page steps and the ends, each followed by an end of track; thumb tracks
// while dragged, and a thumb position with an end of track at the release.
//
// Lives on the user-interface thread.

#include <cstdint>

#include <QSlider>

class DirectSliderCtrl : public QSlider {
public:
    explicit DirectSliderCtrl(QWidget* parent = nullptr);

    // The thumb and the channel in the slider's coordinates.
    QRect thumbRect() const;
    QRect channelRect() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    // A scroll step the slider tells its receiver, seen by the slider first.
    virtual void onScroll(int32_t code, int32_t position);

private:
    void tell(int32_t code, int32_t position);
    void onAction(int action);

    bool m_pressing = false;
};
