#pragma once
// UiView: the window side of one look at a document (an image pane).
//
// A mix-in of the widget that shows the document: the frame that holds the
// widget registers it (UiFrame::addView), which also joins it to its
// document. A view is the first target of a command while it is the active
// view of the active frame; its document comes right after it.
//
// Destroying the view leaves its frame and its document; a document that
// loses its last view closes (UiDocument::onChangedViewList). Views live on
// the user-interface thread.

#include "ui/UiCmdTarget.h"

class UiDocument;
class UiFrame;

class UiView : public UiCmdTarget {
public:
    UiView() = default;
    ~UiView() override;

    UiDocument* document() const { return m_document; }
    UiFrame* frame() const { return m_frame; }

    // Once the document is open and before the frame is shown (the
    // document's contents are there to be shown).
    virtual void onInitialUpdate() {}

private:
    friend class UiDocument;
    friend class UiFrame;

    UiDocument* m_document = nullptr;
    UiFrame* m_frame = nullptr;
};
