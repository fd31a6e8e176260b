#pragma once
// UiPaletteFocus: the keyboard's way from a main window's document into its
// palettes and back, as desktop programs go from pane to pane.
//
// The window names its stops, in the order the keyboard visits them: the
// palettes (or the palettes inside a container palette, each a stop of its
// own), and the widget the keyboard goes back to, the active document's
// view. next (F6) moves the focus from the document to the first stop on
// the screen, from a stop to the one after it, and from the last back to
// the document; previous (Shift+F6) goes the other way. Stops that are not
// on the screen, or have no control the keyboard reaches, are passed by,
// except a stop folded to its caption that the window can open (Folds):
// the keys open it and go to its first control once it is laid out (unless
// they moved on meanwhile: the next F6, Tab or Escape ends the wait).
// In a stop the focus goes to its first box typed into, else to its first
// control; Tab and Shift+Tab then go round the stop's controls (and stay in
// it). Escape goes back to the document, except in a box edited and not yet
// entered, where it first brings back the box's value.
//
// Moving the focus into a palette activates the palette's window; going
// back activates the main window. The window's shortcut table runs next
// and previous (the keys are the program's to give); Tab and Escape are
// watched here, for the focus inside the stops only.
//
// Lives on the user-interface thread.

#include <cstdint>
#include <functional>
#include <vector>

#include <QObject>

class QWidget;

class UiPaletteFocus : public QObject {
public:
    using Stops = std::function<std::vector<QWidget*>()>;
    using Home = std::function<QWidget*()>;
    // Stops folded to their captions: whether one is folded and can open,
    // and opening it (its layout may follow later, from the event loop).
    struct Folds {
        std::function<bool(QWidget*)> folded;
        std::function<void(QWidget*)> unfold;
    };

    UiPaletteFocus(Stops stops, Home home, Folds folds = {});
    ~UiPaletteFocus() override;

    // F6 and Shift+F6; false when there was nowhere to go.
    bool next();
    bool previous();
    // Escape: back to the document; false without one.
    bool goHome();

    // The stop that holds the keyboard focus; null when none does.
    QWidget* currentStop() const;
    // The window the keys were last sent to (a palette's, or the
    // document's); null when none or when it went.
    static QWidget* keysSentTo();
    // Where the focus goes in a stop: its first box, else its first control
    // (in the order Tab goes); null when it has none the keyboard reaches.
    static QWidget* entryControl(QWidget* stop);
    // The stop's controls the keyboard reaches, in the order Tab goes.
    static std::vector<QWidget*> controlsOf(QWidget* stop);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The stops on the screen with a control to go to.
    std::vector<QWidget*> reachableStops() const;
    bool step(int direction);
    static void focusIn(QWidget* control, Qt::FocusReason reason);

    bool isFolded(QWidget* stop) const;
    // Gives the opened stop's first control the keys once it is laid out
    // (tries: rounds so far; held: rounds the keys have stayed in it).
    void focusWhenLaidOut(QWidget* stop, QWidget* onCaption, int tries, int held);

    // Counts the keys' moves (F6, Shift+F6, Tab, Escape): an opened stop
    // waits for its layout only until the next.
    uint64_t m_moves = 0;
    Stops m_stops;
    Home m_home;
    Folds m_folds;
};
