/*
 * Builds the data for dragging image files, with a picture of the first one where a preview can be
 * had in time. The picture is made by a callback stored with the drag data: it requests a preview,
 * queues it with the reader and waits for completion while the user interface keeps running.
 * PlDragPreview separates that wait from the reader, and ReaderDragPreview joins the two. A
 * failure or timeout costs the picture alone, as the file paths are handed over separately.
 */
#include "pellora/preview/PlImageDataSource.h"

#include <algorithm>
#include <thread>
#include <utility>

#include <QCoreApplication>
#include <QMimeData>

#include "imaging/XpPixmap.h"
#include "pellora/preview/Preview.h"
#include "pellora/preview/PreviewReader.h"
#include "ui/UiDc.h"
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
    // The link must be in place before the preview is queued, or a quick completion could pass
    // unnoticed and the wait would run to its deadline.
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
        // Sleeps 10 ms at most and never past the deadline. The event is read once more after the
        // sleep, so a completion during the last one still counts.
        std::this_thread::sleep_for(std::min<Clock::duration>(std::chrono::milliseconds(10), deadline - now));
        completed = link->event().IsSet();
    }
    // The preview can outlive this call, so the link is switched off before leaving, whether or
    // not the wait succeeded.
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
    // Without a first preview the drag carries just the files.
    if (paths.empty() || !firstPreview)
        return uiMakeFileDragData(paths);
    // The callback owns the request and a copy of the wait, so it doesn't depend on this call's
    // arguments when it runs.
    return uiMakeFileDragData(paths, [request = std::move(firstPreview), wait] { return renderDragImage(request, wait); });
}

Qt::DropAction startImageDrag(QWidget* source, const std::vector<XpString>& paths, PlDragPreviewRequest firstPreview)
{
    if (!source || paths.empty())
        return Qt::IgnoreAction;
    return uiStartFileDrag(source, makeImageDragData(paths, std::move(firstPreview)));
}

namespace {

// A record of the program's preview reader as the drag needs it.
class ReaderDragPreview final : public PlDragPreview {
public:
    ReaderDragPreview(std::shared_ptr<PreviewReader> reader, XpSharedPtr<Preview> preview)
        : m_reader(std::move(reader)), m_preview(std::move(preview))
    {
    }
    void addCompletionLink(const LfLink<void>& link) override { m_preview->addCompletedLink(link); }
    void enqueue() override { m_reader->enqueue(m_preview); }
    QImage developedImage() override
    {
        const XpSharedPtr<XpPixmapBase> image = m_preview->getDevelopedImage();
        // The plane pointer is borrowed from image, which must stay in scope until the pixels are
        // converted. Planes that are not 32 bits per pixel give no picture.
        const XpPlaneBase* plane = image ? image->GetPlane(0) : nullptr;
        if (!plane || plane->GetBitsPerPixel() != 32 || plane->GetWidth() <= 0 || plane->GetHeight() <= 0)
            return QImage();
        // A copy: the record may let its pixels go once the drag has them.
        return uiImageOfRows(XpPixelRows{plane->GetData(), plane->GetWidth(), plane->GetHeight(),
                                         int32_t(plane->GetStride())})
            .convertToFormat(QImage::Format_RGB32);
    }
    void cancel() override { m_reader->cancel(m_preview); }

private:
    const std::shared_ptr<PreviewReader> m_reader;
    const XpSharedPtr<Preview> m_preview;
};

} // namespace

PlDragPreviewRequest plReaderDragPreview(const std::shared_ptr<PreviewReader>& reader, const PreviewKey& key)
{
    if (!reader)
        return PlDragPreviewRequest();
    // The returned function shares ownership of the reader, keeping it alive as long as the
    // request exists. Nothing is asked of the reader until the function is called, and a refused
    // request comes back as null.
    return [reader, key]() -> XpSharedPtr<PlDragPreview> {
        XpSharedPtr<Preview> preview = reader->request(key, -1);
        if (!preview)
            return XpSharedPtr<PlDragPreview>();
        return XpSharedPtr<PlDragPreview>(new ReaderDragPreview(reader, std::move(preview)));
    };
}

} // namespace pellora
