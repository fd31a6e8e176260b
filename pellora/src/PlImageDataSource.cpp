/*
 * Builds the data for dragging image files, adding a picture of the first one when a preview
 * request is given. startImageDrag passes the data from makeImageDragData to the drag, and the
 * picture comes from renderDragImage, which waits for the preview up to a time limit while events
 * keep being processed.
 */
#include "pellora/PlImageDataSource.h"

#include <algorithm>
#include <thread>
#include <utility>

#include <QCoreApplication>
#include <QMimeData>

#include "ui/UiFileDrag.h"
#include "uikit/LfWaitLink.h"

namespace pellora {

QImage renderDragImage(const PlDragPreviewRequest& request, std::chrono::milliseconds wait)
{
    if (!request)
        return QImage();
    XpSharedPtr<PlDragPreview> preview = request();
    if (!preview)
        return QImage();

    XpSharedPtr<LfWaitLink> link = lfCreate<LfWaitLink>();
    link->setAlive(true);
    // The link is registered before the preview is queued, so a very quick completion cannot slip
    // past unnoticed.
    preview->addCompletionLink(*link);
    preview->enqueue();

    // The user interface stays alive while the reader works; a preview that
    // does not complete in time is withdrawn.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + wait;
    bool completed = link->event().IsSet();
    while (!completed) {
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            break;
        QCoreApplication::processEvents();
        // The pause never runs past the deadline: with 4 ms left it sleeps 4 ms, not 10.
        std::this_thread::sleep_for(std::min<Clock::duration>(std::chrono::milliseconds(10), deadline - now));
        completed = link->event().IsSet();
    }
    link->setAlive(false);
    if (!completed) {
        preview->cancel();
        return QImage();
    }
    return preview->developedImage();
}

QMimeData* makeImageDragData(const std::vector<XpString>& paths, PlDragPreviewRequest firstPreview,
                             std::chrono::milliseconds wait)
{
    if (paths.empty() || !firstPreview)
        return uiMakeFileDragData(paths);
    // The callback may run after this function has returned, so it owns the request and the wait
    // time.
    return uiMakeFileDragData(paths, [request = std::move(firstPreview), wait] { return renderDragImage(request, wait); });
}

Qt::DropAction startImageDrag(QWidget* source, const std::vector<XpString>& paths, PlDragPreviewRequest firstPreview)
{
    if (!source || paths.empty())
        return Qt::IgnoreAction;
    return uiStartFileDrag(source, makeImageDragData(paths, std::move(firstPreview)));
}

} // namespace pellora
