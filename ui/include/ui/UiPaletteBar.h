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
// own; while hidden, or while the window stands where the palette put it
// and a frame that came later has not yet taken it there, at the place it
// was given). The palette tells a place the program gave it from one the user
// dragged it to (movedByUser, userPlace): only the user's is worth keeping
// for the next start, and a place the program gave it later (to fit a
// smaller screen) does not replace it.
//
// A window manager adds its frame only once a window is on the screen, and
// may leave the window elsewhere after hiding it. So the palette sets the
// place of its window itself, never that of the frame: the frame's place
// less the frame's margins, the margins the window system told last (those
// of any palette before this one showed). It comes back to the place it
// had whenever it shows again; when the window system tells other margins
// once the window is up, the palette takes its frame to its place again
// (and tells its frame listener, so the program can lay the palettes out
// anew); when the window manager put it elsewhere as it mapped it, the
// palette goes back to its place. setFrameModel replaces what the window system tells of the
// frame's margins (a window manager's frame, modelled by a test).
//
// Given the monitors (setMonitorSource), a palette whose frame does not fit
// the work area at its place (a container shown before its palettes are
// folded, say) stands at the nearest place where it does, and goes to its
// place as soon as it fits there: it never asks the window system for a
// place partly off the work area, which a window manager would change by
// its own rules, without always telling. Its place stays the one it was
// given (floatingFrameRect, what is stored).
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
// box the user clicked or tabbed into keeps the focus. A palette the program
// hides while it has the keys (a container laid out anew hides and shows
// itself) takes them back when it shows again, unless another window took
// them meanwhile or a dialog waits for its answer; left hidden, it leaves
// them to its owner's window. Where the window system never noticed the
// window went (a headless display), only the toolkit is told again that the
// palette is active.
//
// Lives on the user-interface thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QMargins>
#include <QMetaObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include "ui/UiCmdTarget.h"
#include "ui/UiMonitors.h"

class UiPaletteBar : public QWidget, public UiCmdTarget {
public:
    using VisibilityListener = std::function<void(UiPaletteBar& palette, bool visible)>;

    // A tool window owned by owner; the control id names the palette (its
    // stored place, for one).
    explicit UiPaletteBar(QWidget* owner, uint32_t controlId = 0);
    ~UiPaletteBar() override;

    uint32_t controlId() const { return m_controlId; }

    using FrameModel = std::function<std::optional<QMargins>(const UiPaletteBar& palette)>;
    using FrameListener = std::function<void(UiPaletteBar& palette)>;

    void floatAt(const QPoint& topLeft);
    void placeAt(const QPoint& topLeft);
    QRect floatingFrameRect() const;
    // Whether the palette window stands somewhere the program did not put
    // it (the user dragged it) since it was made.
    bool movedByUser() const;
    // The frame's top-left corner where the user put the palette last: where
    // it stands when the user moved it since the program placed it, else
    // where the user left it before the program moved it; nothing when the
    // user never moved it.
    std::optional<QPoint> userPlace() const;
    // The margins of the frame around the window, as known now.
    QMargins frameMargins() const;
    // Hears when the palette learns other frame margins.
    void setFrameListener(FrameListener listener) { m_frameListener = std::move(listener); }
    // Every palette's frame margins come from the model while one is set
    // (nothing: not known yet); an empty model gives the window system's.
    static void setFrameModel(FrameModel model);
    // The monitors the palette's window is kept on (none: where it is put).
    void setMonitorSource(std::function<std::vector<UiMonitor>()> source) { m_monitors = std::move(source); }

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
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // A move the window system reports that only echoes a place the palette
    // asked for before its last (the requests reach the window system one
    // after the other), or leaves the window at its frame's corner (a frame
    // taken away as it was hidden, reported once it shows again): the
    // palette goes on to the place asked for last.
    void moveEvent(QMoveEvent* event) override;
    // A window kept on the work area goes to its place once it fits there,
    // one that grew is kept on it.
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // How a control of the palette takes the focus: a box typed into as it
    // would (a click too), every other control that works from the keyboard
    // by Tab only, the rest (and the parts of a control) not at all.
    Qt::FocusPolicy keyboardFocusPolicy(const QWidget* control) const;
    // After a click on a control that is no box: the focus back where it was
    // before the palette's window took it by being activated.
    void giveFocusBack();
    // A palette window the program hid while it had the keys: shown again,
    // it takes them back unless another window took them meanwhile; left
    // hidden once the events of the hide are through, its owner takes them.
    void takeKeysBack();
    void keysToOwnerWhenLost();
    bool m_keysBack = false;

    // The widget outside the palette's window that had the focus last, and
    // whether the focus in the window came with the window's activation
    // rather than by the user's choice.
    QPointer<QWidget> m_focusBefore;
    bool m_focusByActivation = false;
    QMetaObject::Connection m_focusWatch;
    const uint32_t m_controlId;
    // The margins the window system (or the model) tells now; nothing when
    // it tells none.
    std::optional<QMargins> toldMargins() const;
    // Puts the window where its frame stands at m_place with the margins
    // known now, or as near as it fits on the work area.
    void applyPlace();
    // The window's place for its frame at m_place: moved as little as it
    // takes onto the work area of the monitor the place is on (or the
    // primary one).
    QPoint clientPlace(const QMargins& margins) const;
    std::function<std::vector<UiMonitor>()> m_monitors;
    // Once the window is up: the margins it has now, and its place again
    // when they changed or the window system put it elsewhere.
    void settle();
    // The place asked for last, asked for again.
    void askAgain();
    // Its place again when the window system tells other margins than
    // those it was placed with; whether it told.
    bool followFrame();
    // Whether the window stands elsewhere than the program put it last.
    bool movedNow() const;

    // Where the frame is to stand (the program's place or the user's), and
    // the window's place asked for last with the margins it was computed
    // with.
    std::optional<QPoint> m_place;
    QPoint m_appliedClient;
    QMargins m_appliedMargins;
    // The window's places asked for before the last one, newest last: the
    // window system may still report them, which is no move of the user's.
    std::vector<QPoint> m_earlierClients;
    // Whether the window stands at a place asked for before the last one,
    // or where its frame's corner is to be (as a window manager leaves a
    // window whose frame it took away).
    bool atEarlierPlace() const;
    mutable std::optional<QMargins> m_margins;
    // The user's place from before the program moved the palette last.
    std::optional<QPoint> m_userPlace;
    bool m_settlePending = false;
    // Shown, painted, and put back where it belongs since.
    bool m_settled = false;
    FrameListener m_frameListener;
    // The palette's own show state, as the program or the user set it last.
    bool m_shown = false;
    int32_t m_hideNotices = 0;
    int32_t m_alpha = 255;
    VisibilityListener m_listener;
};
