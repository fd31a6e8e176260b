#pragma once
// UiPaletteBar: a palette, the small tool window that floats above the main
// window with controls laid out by the program.
//
// A palette is a tool window owned by the main window (or, put into a
// container palette with setParent, a plain child of it) and its own command
// target. Its controls carry command ids (uiSetId): a click runs the
// palette's handler first and then goes through the command chain
// (UiCommandRouter::routeControlCommand); the idle update pass offers each
// control to the palette and then to the chain. A palette joins the
// application's router when it is made and leaves it when it goes.
//
// Place: floatAt puts the top-left corner of the palette's floating frame
// (the window with its decorations) at a screen point and shows it, placeAt
// only moves it there; floatingFrameRect answers that frame's screen
// rectangle (where the window system tells no decorations, the window's
// own). The palette tells a place the program gave it from one the user
// dragged it to (movedByUser): only the user's is worth keeping for the
// next start.
//
// Visibility reports: the listener hears when the palette itself is shown,
// and when it is hidden by the user (its close box). Hides made by the
// program through showBar(false), or announced with suppressNextHideNotice,
// and what only follows from other windows (the window system hiding it with
// its minimised owner, a container hidden with its palettes) are not
// reported.
//
// Stacking: a dialog that waits for its answer stays in front of every
// palette. A palette shown or raised while one is open (a palette that
// appears with a document, say, behind a message about it) puts the dialog
// back on top: the application's UiModalOrder does so for every window a
// running dialog blocks.
//
// Activation: the palette is shown without taking the activation, raises
// itself when clicked, and never changes which document window is active
// (the main frame keeps its active child while another window has the
// focus). Its controls take the keyboard focus from the keyboard only (Tab,
// or UiPaletteFocus's F6), boxes that are typed into from a click too, so a
// click leaves the focus in the document window, and keys typed while the
// palette has it reach the main window's shortcuts (UiAccelTable), Tab
// excepted. Whether the window system leaves the main window's title bar
// active is the window system's affair. Where the window system activates
// the palette on a click, the toolkit puts the focus into the palette's
// first box; when the click (a slider drag, a button) ends on anything but a
// box, the focus and the activation go back to the widget that had them. A
// box the user clicked or tabbed into keeps the focus.
//
// Lives on the user-interface thread.

#include <cstdint>
#include <functional>
#include <optional>

#include <QMetaObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include "ui/UiCmdTarget.h"

class UiPaletteBar : public QWidget, public UiCmdTarget {
public:
    using VisibilityListener = std::function<void(UiPaletteBar& palette, bool visible)>;

    // A tool window owned by owner; the control id names the palette (its
    // stored place, for one).
    explicit UiPaletteBar(QWidget* owner, uint32_t controlId = 0);
    ~UiPaletteBar() override;

    uint32_t controlId() const { return m_controlId; }

    void floatAt(const QPoint& topLeft);
    void placeAt(const QPoint& topLeft);
    QRect floatingFrameRect() const;
    // Whether the palette window stands somewhere the program did not put
    // it (the user dragged it) since it was made.
    bool movedByUser() const;

    // Shows or hides the palette as the program does.
    void showBar(bool show);
    // The next hide is not reported.
    void suppressNextHideNotice() { ++m_hideNotices; }
    void setVisibilityListener(VisibilityListener listener) { m_listener = std::move(listener); }

    // The opacity of the floating frame in percent, applied at once: alpha
    // (percent & 0xFF) x 255 / 100 in integers (70 gives 178, 100 gives
    // 255). Nothing for a palette inside a container.
    void setOpacity(int32_t percent);
    // The alpha the frame was given last (255 at first).
    int32_t opacityAlpha() const { return m_alpha; }

    // Runs a control's command as a click does.
    bool executeCommand(uint32_t id);
    // Connects the clicks of the controls added since the last call (done
    // whenever the palette is shown).
    void connectControls();

    void setVisible(bool visible) override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // How a control of the palette takes the focus: a box typed into as it
    // would (a click too), every other control that works from the keyboard
    // by Tab only, the rest (and the parts of a control) not at all.
    Qt::FocusPolicy keyboardFocusPolicy(const QWidget* control) const;
    // After a click on a control that is no box: the focus back where it was
    // before the palette's window took it by being activated.
    void giveFocusBack();

    // The widget outside the palette's window that had the focus last, and
    // whether the focus in the window came with the window's activation
    // rather than by the user's choice.
    QPointer<QWidget> m_focusBefore;
    bool m_focusByActivation = false;
    QMetaObject::Connection m_focusWatch;
    const uint32_t m_controlId;
    // Where the program put the window's frame last, and whether it stood
    // somewhere else (the user's place) when the program moved it.
    std::optional<QPoint> m_programPlace;
    bool m_userPlaced = false;
    // The palette's own show state, as the program or the user set it last.
    bool m_shown = false;
    int32_t m_hideNotices = 0;
    int32_t m_alpha = 255;
    VisibilityListener m_listener;
};
