#pragma once
// UiFrame: a window that holds views, and the command target behind them.
//
// A mix-in of a frame window. A document's child frame holds its views (one
// of them active); the program's main frame answers which child frame is
// active (activeChildFrame), so that commands reach the active document's
// views first. The frame widgets themselves (MDI main frame and child
// frames) build on this.
//
// The document template makes a child frame for each document it opens,
// lets its views show the opened document (initialUpdateFrame), and
// destroys it when the document is discarded or closed (destroyFrame).
// Frames live on the user-interface thread.

#include <vector>

#include "ui/UiCmdTarget.h"

class UiDocument;
class UiView;

class UiFrame : public UiCmdTarget {
public:
    UiFrame() = default;
    // Forgets its views (which may outlive it for a moment, as child widgets
    // destroyed after it).
    ~UiFrame() override;

    // The frame's views in the order they were added; the first one added
    // becomes the active view.
    const std::vector<UiView*>& views() const { return m_views; }
    // Adds a view to the frame and, when a document is given, to the
    // document.
    void addView(UiView* view, UiDocument* document = nullptr);
    void removeView(UiView* view);

    // Null when the frame holds no view. Setting a view that is not the
    // frame's (or null) clears it.
    UiView* activeView() const { return m_activeView; }
    void setActiveView(UiView* view);
    // The document of the active child frame's active view when the frame
    // has an active child frame, else that of its own active view.
    UiDocument* activeDocument() const;

    // A main frame answers its active child frame; null here.
    virtual UiFrame* activeChildFrame() const { return nullptr; }

    // After the document was opened: every view's onInitialUpdate in
    // order, then, with makeVisible, activateFrame; last onUpdateFrameTitle.
    virtual void initialUpdateFrame(UiDocument* document, bool makeVisible);
    // Shows and activates the frame.
    virtual void activateFrame() {}
    // The document's title or path changed.
    virtual void onUpdateFrameTitle() {}
    // Takes the frame away with its views; here at once (delete).
    virtual void destroyFrame();

private:
    std::vector<UiView*> m_views;
    UiView* m_activeView = nullptr;
};
