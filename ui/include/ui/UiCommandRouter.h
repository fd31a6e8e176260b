#pragma once
// UiCommandRouter: where a command goes, and the update passes that keep
// menus, toolbars and palettes showing what can be done.
//
// A command id is offered to a chain of targets, and the first that has a
// handler for it runs it: the active view of the active child frame, that
// view's document, the child frame, the main frame, the application. Without
// an active child frame the main frame's own active view and its document
// lead the chain. Ranges of ids (32000-32099, 32100-32199, ...) reach their
// one handler with the id that was chosen.
//
// Update passes (UiCmdUI) set enabled, checked, radio and text:
// - a menu before it shows (attachMenu: each of its items with an id, the
//   items without a handler disabled);
// - toolbars and palettes on the idle tick, every 100 ms (attachToolBar,
//   attachPalette), while they are visible. The tick runs only while some
//   attached toolbar or palette is visible: the pass that finds none stops
//   it, and showing an attached window starts it again, so an idle program
//   does not wake the processor. A toolbar's buttons go through
//   the chain as menu items do. A palette's controls are offered to the
//   palette first and then to the chain (a palette's buttons may toggle
//   what the main frame handles); push buttons that neither has a command
//   handler for are disabled (check boxes, radio buttons and other controls
//   keep their state).
// A command chosen from an attached menu or toolbar runs through execute,
// which first asks the update handlers whether the command is enabled. A
// control's command (a click into a palette) goes to its palette first and
// then through the chain (routeControlCommand); the control was enabled
// when it was clicked, so nobody is asked again.
//
// The router holds no ownership; windows attached to it may go at any time.
// Used on the user-interface thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QList>
#include <QPointer>
#include <QTimer>

class QAction;
class QMenu;
class QWidget;
class UiCmdTarget;
class UiCmdUI;
class UiFrame;

class UiCommandRouter {
public:
    static constexpr int32_t kIdleIntervalMs = 100;

    UiCommandRouter();
    ~UiCommandRouter();
    UiCommandRouter(const UiCommandRouter&) = delete;
    UiCommandRouter& operator=(const UiCommandRouter&) = delete;

    void setMainFrame(UiFrame* frame) { m_mainFrame = frame; }
    UiFrame* mainFrame() const { return m_mainFrame; }
    void setApplication(UiCmdTarget* application) { m_application = application; }

    // The chain as described above; targets that do not exist are left out.
    std::vector<UiCmdTarget*> chain() const;

    // Runs the command through the chain unless an update handler disables
    // it; true when a handler ran.
    bool execute(uint32_t id);
    // Told the id of every command execute ran, once its handler has run
    // (null: nobody).
    void setExecuteListener(std::function<void(uint32_t id)> listener) { m_executeListener = std::move(listener); }
    // One item through the chain.
    bool update(UiCmdUI& item, bool disableIfNoHandler = true) const;
    // A control's command: the first target's handler (a palette's), else
    // the chain's; true when a handler ran.
    bool routeControlCommand(UiCmdTarget* first, uint32_t id);

    // Update passes over a menu's items (sub-menus excluded), the actions of
    // a toolbar or any action list, and a palette's controls (offered to the
    // palette's target, then to the chain).
    void updateMenu(QMenu* menu) const;
    void updateActions(const QList<QAction*>& actions) const;
    void updateControls(QWidget* container, UiCmdTarget& target, bool disableIfNoHandler = true) const;

    // Updates the menu (and each sub-menu) before it shows and runs the
    // commands chosen from it.
    void attachMenu(QMenu* menu);
    // Idle updates of the toolbar's actions; runs the commands chosen there
    // (for a widget other than a QToolBar, from the actions it has now).
    void attachToolBar(QWidget* toolBar);
    // Idle updates of the palette's controls, with the palette's own target.
    void attachPalette(QWidget* palette, UiCmdTarget* target);
    void detach(QWidget* window);

    // One idle pass now: every visible attached toolbar and palette.
    void idleUpdate();
    const QTimer& idleTimer() const { return m_idleTimer; }

private:
    struct Palette {
        QPointer<QWidget> widget;
        UiCmdTarget* target;
    };

    std::function<void(uint32_t id)> m_executeListener;
    UiFrame* m_mainFrame = nullptr;
    UiCmdTarget* m_application = nullptr;
    std::vector<QPointer<QWidget>> m_toolBars;
    std::vector<Palette> m_palettes;
    QTimer m_idleTimer;
    // Starts the tick when an attached window is shown.
    std::unique_ptr<QObject> m_showWatcher;
};
