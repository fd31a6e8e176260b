#pragma once
// What the converter's small controls tell the window they sit in (a
// palette or a page): a value box hands over a changed text
// (uiMsgValueBoxCommit, sent), a slider reports its scroll steps.
//
// The receiver is the nearest enclosing widget that implements
// ControlNoticeReceiver; a control without one tells nobody. Notices are
// delivered on the user-interface thread.

#include <cstdint>

class DevelopmentEditBox;
class DirectSliderCtrl;
class QWidget;

// A slider's scroll step, in the numbering the palettes know.
enum SliderScrollCode : int32_t {
    sliderLineUp = 0,
    sliderLineDown = 1,
    sliderPageUp = 2,
    sliderPageDown = 3,
    sliderThumbPosition = 4, // the thumb was put at a position
    sliderThumbTrack = 5,    // the thumb is being dragged
    sliderTop = 6,
    sliderBottom = 7,
    sliderEndTrack = 8, // a drag or a series of steps has ended
};

class ControlNoticeReceiver {
public:
    virtual ~ControlNoticeReceiver() = default;

    // The box's text differs from the text last set into it.
    virtual void onValueBoxCommit(DevelopmentEditBox& box) { (void)box; }
    virtual void onSliderScroll(DirectSliderCtrl& slider, int32_t code, int32_t position)
    {
        (void)slider;
        (void)code;
        (void)position;
    }
};

// The receiver of a control's notices: the nearest ancestor that is one.
ControlNoticeReceiver* controlNoticeReceiverOf(const QWidget& control);
