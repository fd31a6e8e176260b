#pragma once
// UiMdiFrame: the program's main window that holds the document windows.
//
// A QMainWindow whose central widget is an MDI client area (QMdiArea); the
// program adds its toolbars and status bar as on any main window. Each
// document window is a UiMdiChild in the client area. The frame is the
// main frame of the command chain: its active child frame leads the chain
// (activeChildFrame), and activeDocument answers that child's document.
//
// Activation: the active child is the client area's current window, which
// stays when another top-level window (a palette, a dialog) takes the focus.
// When it moves, in this order: the child that loses it runs onDeactivate,
// the frame takes the new child as its active one, the new child runs
// onActivate, and the frame runs onActiveChildChanged (with null when the
// last child went). A hook that activates another child starts the next
// round only after its own round has ended. The frame keeps the children in
// the order they were used, however each was activated (a click, the Window
// menu, the keyboard). When the active child goes, the window used last
// before it takes over, of those that show a document: a window without one
// (a file browser) only when no document window is left, whichever window
// the client area or the keyboard focus moved to meanwhile.
//
// Closing the window (its close box, or close()) asks onClose: by default
// every modified document is offered for saving (a refusal keeps the window
// open) and then every document is closed.
//
// Lives on the user-interface thread.

#include <utility>
#include <vector>

#include <QColor>
#include <QString>
#include <QMainWindow>
#include <QPointer>

#include "ui/UiFrame.h"

class QMdiArea;
class QMdiSubWindow;
class UiMdiChild;

class UiMdiFrame : public QMainWindow, public UiFrame {
public:
    explicit UiMdiFrame(QWidget* parent = nullptr);
    // Leaves the application's main frame when it was.
    ~UiMdiFrame() override;

    QMdiArea* mdiArea() const { return m_area; }

    // The children in the client area, in the order they were added.
    std::vector<UiMdiChild*> childFrames() const;
    UiMdiChild* activeChild() const { return m_active; }
    // Activates the child (which must be one of the frame's).
    void setActiveChild(UiMdiChild* child);
    // The shown children, the one used last first.
    std::vector<UiMdiChild*> childrenByUse() const;
    // Ctrl+Tab and Ctrl+F6 (forward true) and their Shift forms: activates
    // the shown child after the active one (before it), in the order the
    // children were added, from the last back to the first; repeated, it
    // goes through every shown child. False when there is no other.
    bool activateNextChild(bool forward);
    UiFrame* activeChildFrame() const override;

    // Window > Cascade: the shown, unminimised children keep their stacking
    // order (the active one in front) and go from the client area's corner
    // down and to the right, one caption's height apart, each as large as
    // the client area less the steps of the cascade. The steps take at most
    // a third of the area's height; more children start again at the corner.
    // (The client area's own cascade shrinks every child to its smallest
    // size.)
    void cascadeChildren();

    // Each child's caption is its document's title; where documents of two
    // or more files share a title, each of them adds the nearest of its
    // folders that tell it from the others ("scene.VZK — a", "scene.VZK —
    // b"; "x/a" where the nearest folders are alike too). Run when a title
    // changes and when a child goes, so that the plain name comes back to
    // one left alone.
    void refreshChildTitles();
    // The captions of documents by title and path, in order, as above.
    static std::vector<QString> distinctTitles(const std::vector<std::pair<QString, QString>>& titlesAndPaths);

    // The colour of the client area's empty background.
    void setClientBackground(const QColor& color);
    QColor clientBackground() const;

protected:
    // The active child changed (null: no child is active any more).
    virtual void onActiveChildChanged(UiMdiChild* /*child*/) {}
    // Whether the window may close; see above.
    virtual bool onClose();
    // The active child went (or was hidden): the document window used last
    // before it takes over (see above).
    void activateNextAfter(const UiMdiChild* closed);

    void closeEvent(QCloseEvent* event) override;

private:
    friend class UiMdiChild;

    // Compares the client area's current window with the active child and
    // runs the activation steps when they differ.
    void followActivation();

    UiMdiChild* childOf(QMdiSubWindow* window) const;

    // Moves the child to the front of the use order.
    void noteUsed(UiMdiChild* child);
    // The child to activate when `closed` goes (see above); null when none.
    UiMdiChild* nextAfter(const UiMdiChild* closed) const;
    // Takes the child out of the client area and activates the one used
    // before it when it was the active one.
    void removeChild(UiMdiChild* child);

    QMdiArea* m_area;
    QPointer<UiMdiChild> m_active;
    // The children, the one used last first.
    std::vector<QPointer<UiMdiChild>> m_used;
    // While a child is taken out: the client area's own choice of the next
    // window is no use.
    bool m_removing = false;
    bool m_following = false;
    bool m_followAgain = false;
};
