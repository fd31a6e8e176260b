#pragma once
// UiMdiChild: one document window inside the main frame's client area.
//
// A QMdiSubWindow and a child frame of the command chain: the program sets
// its client (the widget with the views: a splitter, a status bar) and
// registers the views with addView(view, &document). The frame's activation
// hooks (onActivate, onDeactivate) run as UiMdiFrame describes.
//
// Closing the window (its close box, or close()) asks onCloseFrame: by
// default, when the window is the last one of its document, the document is
// offered for saving (a refusal keeps it open) and then closed, which takes
// the window away; a window that is not the last one of its document just
// goes. destroyFrame takes the window out of the client area at once (the
// next child becomes active) and deletes it from the event loop, so that it
// may be called from the window's own handlers.
//
// Lives on the user-interface thread.

#include <QMdiSubWindow>
#include <QPointer>

#include "ui/UiFrame.h"

class UiMdiFrame;

class UiMdiChild : public QMdiSubWindow, public UiFrame {
public:
    // Joins the frame's client area (not yet shown: activateFrame shows it).
    explicit UiMdiChild(UiMdiFrame* frame);
    ~UiMdiChild() override;

    UiMdiFrame* mdiFrame() const { return m_frame; }
    bool isActiveChild() const;
    // The widget that fills the window; the window owns it.
    void setClient(QWidget* client);

    // Shows the window and makes it the active child.
    void activateFrame() override;
    // The window's title becomes the active document's title.
    void onUpdateFrameTitle() override;
    void destroyFrame() override;

protected:
    virtual void onActivate() {}
    virtual void onDeactivate() {}
    // Whether the window may close, and closing it; see above.
    virtual bool onCloseFrame();

    void closeEvent(QCloseEvent* event) override;

private:
    friend class UiMdiFrame;

    QPointer<UiMdiFrame> m_frame;
    bool m_destroying = false;
    bool m_deleted = false;
};
