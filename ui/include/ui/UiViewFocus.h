#pragma once
// The active view follows the user: when a view's widget (or a widget
// inside it) gets the keyboard focus or a mouse click, the view becomes the
// active view of its frame, so that commands (UiCommandRouter's chain) go
// to the pane the user works in, one of two in a comparison for one.
//
// The application object installs one follower for its lifetime; tests and
// programs without one may install their own. Lives on the user-interface
// thread.

#include <QObject>

class QWidget;
class UiView;

class UiActiveViewFollower : public QObject {
public:
    // Watches the application's focus changes and mouse presses.
    explicit UiActiveViewFollower(QObject* parent = nullptr);
    ~UiActiveViewFollower() override;

    // The view the widget belongs to (itself or its nearest ancestor that is
    // a view); null when none.
    static UiView* viewOf(QWidget* widget);
    // Makes the widget's view the active view of its frame; false when the
    // widget belongs to no view in a frame.
    static bool follow(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
