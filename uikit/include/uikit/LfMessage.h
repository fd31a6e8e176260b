#pragma once
// Toolkit messages: what a toolkit window (LfHostWidget) hands to the
// control that owns it, translated from Qt's events, and what code posts or
// sends to a control (LfView::postMessage, sendMessage).
//
// A message has a category (0 toolkit, 1 user/application), a kind within
// it and a handled flag; a handler sets the flag to consume the message,
// and a consumed event is not passed on to the widget's own handling
// (focus changes always are).

#include <cstdint>

#include "base/XpSharedPtr.h"
#include "uikit/LfLink.h"

class QEvent;

enum LfMessageCategory : int32_t {
    LF_CATEGORY_TOOLKIT = 0,
    LF_CATEGORY_USER = 1,
};

// Kinds of category 0.
enum LfMessageKind : int32_t {
    LF_MSG_DESTROY = 0,
    LF_MSG_CREATE = 1,
    LF_MSG_SIZE = 2,
    LF_MSG_LEFT_RESERVED = 3,
    LF_MSG_LEFT_DOUBLE_CLICK = 4,
    LF_MSG_LEFT_DOWN = 5,
    LF_MSG_LEFT_UP = 6,
    LF_MSG_RIGHT_RESERVED = 7,
    LF_MSG_RIGHT_DOUBLE_CLICK = 8,
    LF_MSG_RIGHT_DOWN = 9,
    LF_MSG_RIGHT_UP = 10,
    LF_MSG_MIDDLE_RESERVED = 11,
    LF_MSG_MIDDLE_DOUBLE_CLICK = 12,
    LF_MSG_MIDDLE_DOWN = 13,
    LF_MSG_MIDDLE_UP = 14,
    LF_MSG_FOURTH_RESERVED = 15,
    LF_MSG_FOURTH_DOUBLE_CLICK = 16,
    LF_MSG_FOURTH_DOWN = 17,
    LF_MSG_FOURTH_UP = 18,
    LF_MSG_MOUSE_WHEEL = 19,
    LF_MSG_MOUSE_MOVE = 20,
    LF_MSG_MOUSE_ENTER = 21,
    LF_MSG_MOUSE_LEAVE = 22,
    LF_MSG_KEY_DOWN = 23,
    LF_MSG_KEY_UP = 24,
    LF_MSG_FOCUS_GAINED = 25,
    LF_MSG_FOCUS_LOST = 26,
    LF_MSG_PAINT = 27,
    LF_MSG_PAINT_PREPARATION = 28,
    LF_MSG_AUTO_SCROLL = 29,
    LF_MSG_NATIVE = 30,
    LF_MSG_RELAYOUT = 31,
    LF_MSG_ENABLE = 32,
    LF_MSG_DISABLE = 33,
};

// The user kind the toolkit defines itself.
inline constexpr int32_t LF_USER_DELEGATE_COMMAND = 9;

// Mouse buttons and held-button masks.
inline constexpr int32_t LF_BUTTON_NONE = 0;
inline constexpr int32_t LF_BUTTON_LEFT = 1;
inline constexpr int32_t LF_BUTTON_RIGHT = 2;
inline constexpr int32_t LF_BUTTON_MIDDLE = 4;

// Modifier masks.
inline constexpr int32_t LF_MOD_SHIFT = 1;
inline constexpr int32_t LF_MOD_ALT = 2;
inline constexpr int32_t LF_MOD_CTRL = 4;

// The native message of a child widget's command notification: wParam holds
// the child's command id in its low 16 bits and the notification code in
// its high 16 bits.
inline constexpr uint32_t LF_NATIVE_COMMAND = 0x0111;

class LfMessage {
public:
    LfMessage(int32_t category, int32_t kind)
        : category(category)
        , kind(kind)
    {
    }
    virtual ~LfMessage() = default;

    int32_t category;
    int32_t kind;
    bool handled = false;
};

class LfBaseMessage : public LfMessage {
public:
    explicit LfBaseMessage(int32_t kind)
        : LfMessage(LF_CATEGORY_TOOLKIT, kind)
    {
    }
};

class LfMouseMessage : public LfBaseMessage {
public:
    using LfBaseMessage::LfBaseMessage;

    int32_t button = LF_BUTTON_NONE;
    // Client coordinates of the window.
    int32_t x = 0;
    int32_t y = 0;
    // The length of the run of presses; 0 except for presses and double clicks.
    int32_t clickCount = 0;
    int32_t heldButtons = 0;
    int32_t modifiers = 0;
    int32_t reserved = 0;
    // Wheel only: the angle in eighths of a degree (120 a notch).
    int32_t wheelDelta = 0;
    // Wheel only: the horizontal and the vertical angle on their own.
    int32_t wheelDeltaX = 0;
    int32_t wheelDeltaY = 0;
};

class LfKeyMessage : public LfBaseMessage {
public:
    using LfBaseMessage::LfBaseMessage;

    // Qt's key code and the platform's virtual key.
    int32_t key = 0;
    uint32_t nativeKey = 0;
    // Key down only: the key was already down (auto-repeat).
    bool repeat = false;
    int32_t repeatCount = 1;
    int32_t modifiers = 0;
};

// Everything else the window receives; for a Qt event, message is its type
// and event points to it for the time of the delivery.
class LfNativeMessage : public LfBaseMessage {
public:
    LfNativeMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
        : LfBaseMessage(LF_MSG_NATIVE)
        , message(message)
        , wParam(wParam)
        , lParam(lParam)
    {
    }

    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    QEvent* event = nullptr;

    int32_t commandId() const { return static_cast<int32_t>(wParam & 0xFFFF); }
    int32_t commandCode() const { return static_cast<int32_t>((wParam >> 16) & 0xFFFF); }
};

class LfPrivateInternalMessage : public LfBaseMessage {
public:
    static constexpr int32_t RELAYOUT = 0;

    explicit LfPrivateInternalMessage(int32_t code)
        : LfBaseMessage(LF_MSG_RELAYOUT)
        , code(code)
    {
    }
    int32_t code;
};

class LfUserMessage : public LfMessage {
public:
    explicit LfUserMessage(int32_t kind)
        : LfMessage(LF_CATEGORY_USER, kind)
    {
    }
};

// A link to run later on the user-interface thread: post it to a view
// (LfView::postMessage); the control that receives it invokes the link
// without a value. A delegate whose target went meanwhile does nothing.
class PlDelegateCommandMessage : public LfUserMessage {
public:
    explicit PlDelegateCommandMessage(const LfLink<void>& link)
        : LfUserMessage(LF_USER_DELEGATE_COMMAND)
        , link(link.sharedCopy())
    {
    }

    XpSharedPtr<LfLink<void>> link;
};
