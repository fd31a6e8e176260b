#pragma once
// Dragging items out of pellora's main window to other programs: the drag
// carries the items' files as a file list, offered at once, and an image of
// the first item, its developed preview, made only when a drop target asks
// for an image.
//
// The image is asked of the preview reader (pane index -1, so that no pane
// is disturbed): the drag adds a wait link to the preview's completion
// links, queues the preview's read, and waits for the link while it keeps
// the user interface alive. The wait is bounded: a preview that has not
// completed by then is cancelled and the drag gives no image (the file list
// is unaffected), so a read that never ends cannot hold the user interface
// in the drag for ever.
//
// Used on the user-interface thread.

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include <QImage>
#include <Qt>

#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "uikit/LfLink.h"

class QMimeData;
class QWidget;

namespace pellora {
class PreviewReader;
class PreviewKey;
}

namespace pellora {

// What the drag needs of one preview record of the reader.
class PlDragPreview {
public:
    virtual ~PlDragPreview() = default;
    // Fired when the reader has finished the preview (done or failed).
    virtual void addCompletionLink(const LfLink<void>& link) = 0;
    // Queues the preview's read.
    virtual void enqueue() = 0;
    // The developed image; null when there is none.
    virtual QImage developedImage() = 0;
    // Withdraws the request.
    virtual void cancel() = 0;
};

// Asks the reader for the first dragged item's preview (pane index -1);
// empty when no record can be had.
using PlDragPreviewRequest = std::function<XpSharedPtr<PlDragPreview>()>;

inline constexpr std::chrono::milliseconds kPlDragImageWait{10000};

// The developed image of the preview asked for, waiting at most wait for
// it; null without a preview, without an image, or when the wait ran out
// (the request is then cancelled).
QImage renderDragImage(const PlDragPreviewRequest& request, std::chrono::milliseconds wait = kPlDragImageWait);

// The drag's data for the items' files, in item order; with at least one
// item, also the first item's image on demand.
QMimeData* makeImageDragData(const std::vector<XpString>& paths, PlDragPreviewRequest firstPreview,
                             std::chrono::milliseconds wait = kPlDragImageWait);

// Runs the drag from the widget (copy or link); answers when it ended.
Qt::DropAction startImageDrag(QWidget* source, const std::vector<XpString>& paths, PlDragPreviewRequest firstPreview);

// The request of an item version's preview of the reader (pane index -1),
// whose developed image is the drag's picture; empty without a reader.
PlDragPreviewRequest plReaderDragPreview(const std::shared_ptr<PreviewReader>& reader, const PreviewKey& key);

} // namespace pellora
