#pragma once
// NonFocusSliderCtrl: the slider of a development palette. It never takes
// the keyboard focus (a click leaves it where it was), draws three marks
// above its thumb at the minimum, the middle and the maximum, and ignores
// the program's moves while the user drags it, so that a value coming back
// from the document does not snatch the thumb from under the pointer.
//
// The user drags from the first scroll step the slider reports until the
// end of track, or until the pointer leaves the slider.
//
// Lives on the user-interface thread.

#include <cstdint>

#include "tessaro/controls/DirectSliderCtrl.h"

class NonFocusSliderCtrl : public DirectSliderCtrl {
public:
    explicit NonFocusSliderCtrl(QWidget* parent = nullptr);

    // Shows the value; nothing while the user drags.
    void setPosition(int32_t position);
    bool isDragging() const { return m_dragging; }

    // Where the three marks are drawn: x of the minimum, the middle and the
    // maximum, each one pixel wide and two high from y = thumb top - 2.
    void markPositions(int32_t x[3], int32_t& y) const;

protected:
    void onScroll(int32_t code, int32_t position) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_dragging = false;
};
