/*
 * Keeps frames, views and documents linked by plain pointers. A frame does not own its views:
 * whichever goes first, view or frame, clears the link on the other side.
 */
#include "ui/UiFrame.h"

#include <algorithm>

#include "ui/UiDocument.h"
#include "ui/UiView.h"

UiView::~UiView()
{
    if (m_frame)
        m_frame->removeView(this);
    if (m_document)
        m_document->removeView(this);
}

UiFrame::~UiFrame()
{
    for (UiView* view : m_views)
        view->m_frame = nullptr;
}

void UiFrame::addView(UiView* view, UiDocument* document)
{
    if (!view)
        return;
    if (view->m_frame != this) {
        if (view->m_frame)
            view->m_frame->removeView(view);
        view->m_frame = this;
        // Reached only for a view new to this frame, so none is listed twice.
        m_views.push_back(view);
    }
    if (!m_activeView)
        m_activeView = view;
    if (document)
        document->addView(view);
}

void UiFrame::removeView(UiView* view)
{
    if (!view || view->m_frame != this)
        return;
    std::erase(m_views, view);
    view->m_frame = nullptr;
    if (m_activeView == view)
        m_activeView = nullptr;
}

void UiFrame::setActiveView(UiView* view)
{
    // A view of another frame clears the active view.
    m_activeView = view && view->m_frame == this ? view : nullptr;
}

UiDocument* UiFrame::activeDocument() const
{
    // The comparison with this stops endless recursion when a frame names itself as its active
    // child.
    if (const UiFrame* child = activeChildFrame(); child && child != this)
        return child->activeDocument();
    return m_activeView ? m_activeView->document() : nullptr;
}

void UiFrame::initialUpdateFrame(UiDocument* /*document*/, bool makeVisible)
{
    // A copy: a view's update may add views to the frame.
    const std::vector<UiView*> views = m_views;
    for (UiView* view : views)
        view->onInitialUpdate();
    if (makeVisible)
        activateFrame();
    onUpdateFrameTitle();
}

void UiFrame::destroyFrame()
{
    // The frame must come from new and not be used afterwards.
    delete this;
}
