#pragma once
// PreviewReader: reads the previews the panes show, on a worker thread of
// its own, so that no pane ever reads an image file.
//
// A pane asks for the record of a key (request), hands it back to be filled
// (enqueue) and lets it go (cancel). The worker serves the newest request
// of each pane first and drops that pane's older ones; for each it reads
// the full image size and a quick image (a version's preview JPEG, the RAW
// file's embedded image fitted into 640 x 480, a ".JPG" file in full, any
// other file fitted into 1200 x 900), then opens the file as a document
// through the record's loader and has the framework develop it for display.
// A record whose development finished (notification 20025) enters the cache
// of twelve previews; the item itself (version -1) and its current version
// share one entry.
//
// Opens are the reader's own: each carries a cancel token (cancel stops it
// at the engine's next check, touching no other open) and a prompt mark, so
// that the reader answers the prompts of its opens - also those that name
// no document - and leaves every other prompt to the main window. Failed
// requests always complete their record, so that no pane waits for ever.
//
// Threads: request, enqueue, prioritize, setVisibleArea, cancel, forget and
// rotateCachedPreviews on the user-interface thread (or a drag's renderer);
// the reads and opens on the worker; notify on the bus's dispatchers. Three
// locks (queue, documents in flight, cache), never held together.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "base/XpGeometry.h"
#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "framework/IBfNotificationObserver.h"
#include "imaging/XpPixmap.h"
#include "pellora/common/BfDocumentLoader.h"
#include "pellora/preview/Preview.h"
#include "pellora/workspace/PlPreviewCache.h"
#include "uikit/LfLruCacheMap.h"

class BfDocument;
class BfNotificationManager;
class BfObject;
class BfPixmap;

namespace browser {
class BbContents;
}

namespace pellora {

// The developed picture of a preview: the framework's display pixmap, kept
// by the record after its document has closed. Its pixels are the display
// pixmap's own, filled tile by tile while the development runs; the tiles
// say which parts are done.
class PreviewDevelopedImage final : public XpPixmapBase {
public:
    explicit PreviewDevelopedImage(XpSharedPtr<BfPixmap> pixmap);
    ~PreviewDevelopedImage() override;

    const XpSharedPtr<BfPixmap>& displayPixmap() const { return m_pixmap; }

    // The pixels belong to the display pixmap: they are never reallocated
    // through this object.
    XpResult Allocate(int32_t width, int32_t height) override;
    void Release() override {}
    // A plain copy of the pixels.
    XpPixmapBase* Clone() const override;
    int32_t GetPlaneCount() const override;
    XpPlaneBase* GetPlane(int32_t index) const override;

private:
    const XpSharedPtr<BfPixmap> m_pixmap;
};

// A version's quick image on its canvas: r = width / height of the image,
// (fileWidth, fileHeight) the full image. fromRawReader: the RAW reader's
// embedded image standing in for a version without its own preview;
// otherwise the version's preview JPEG. An image or file without extent is
// answered as it is.
XpSharedPtr<XpPixmapBgra> framePreviewImage(const XpPixmapBgra& image, int32_t fileWidth, int32_t fileHeight,
                                            bool fromRawReader);

class PreviewReader : public IBfNotificationObserver, public PlPreviewCache {
public:
    static constexpr uint32_t kCacheCapacity = 12;
    // The most pixels a preview keeps of a JPEG (its quick image, and the
    // document it develops): a picture of more is read at the largest
    // reduced size within this, through the decoder's scaling. It holds any
    // camera's picture whole, so that a 100 % view shows every pixel, and
    // keeps a preview of a giant scan to a few hundred megabytes.
    static constexpr uint64_t kMaxJpegPixels = 48'000'000;
    // The limit in force: kMaxJpegPixels unless a test set another.
    static uint64_t maxJpegPixels();
    // Sets another limit for as long as it lives, so that a test can show
    // the reduced reading with small pictures; the previous one returns
    // after it.
    class ScopedMaxJpegPixels {
    public:
        explicit ScopedMaxJpegPixels(uint64_t pixels);
        ~ScopedMaxJpegPixels();
        ScopedMaxJpegPixels(const ScopedMaxJpegPixels&) = delete;
        ScopedMaxJpegPixels& operator=(const ScopedMaxJpegPixels&) = delete;

    private:
        uint64_t m_previous;
    };

    // What the reader asks of the documents layer besides opening and
    // closing.
    class Documents : public BfDocumentLoader::Controller {
    public:
        // Makes the stored version's settings the document's; false when the
        // document has no such version.
        virtual bool selectVersion(const XpSharedPtr<BfDocument>& document, int32_t version) = 0;
        // The display pixmap the development fills (level 3); empty when none.
        virtual XpSharedPtr<XpPixmapBase> displayImage(const XpSharedPtr<BfDocument>& document) = 0;
        // Starts the development for display; false when nothing will be
        // developed (no notification 20025 follows).
        virtual bool developForDisplay(const XpSharedPtr<BfDocument>& document) = 0;
        virtual void setVisibleArea(const XpSharedPtr<BfDocument>& document, const XpRect& rect) = 0;
        virtual XpSharedPtr<BfDevelopmentParameters> developmentParameters(const XpSharedPtr<BfDocument>& document) = 0;
        virtual Preview::InformationLines informationLines(const XpSharedPtr<BfDocument>& document) = 0;
    };
    // The framework's documents (pellora's document controller).
    static std::shared_ptr<Documents> frameworkDocuments();

    // Starts the worker, which observes the bus (the framework's when null).
    explicit PreviewReader(std::shared_ptr<Documents> documents = nullptr, BfNotificationManager* bus = nullptr);
    // Stops the worker and closes every document in flight.
    ~PreviewReader() override;
    PreviewReader(const PreviewReader&) = delete;
    PreviewReader& operator=(const PreviewReader&) = delete;

    // The key with version -1 made the item's current version, when the
    // workspace knows one.
    static PreviewKey normalize(const PreviewKey& key);

    // The cached record, else a new one, while the item's file exists;
    // empty when it does not (a cached record of a file gone is dropped).
    XpSharedPtr<Preview> request(const PreviewKey& key, int32_t paneIndex);
    // Asks for the record to be filled; a completed one only fires its
    // signals again.
    void enqueue(const XpSharedPtr<Preview>& preview);
    // The record's queued request is served next.
    void prioritize(const XpSharedPtr<Preview>& preview);
    // Has the record's document develop the visible area first.
    void setVisibleArea(const XpSharedPtr<Preview>& preview, const XpRect& rect);
    // The pane no longer wants the record: its requests are dropped, its
    // open stopped and its document closed.
    void cancel(const XpSharedPtr<Preview>& preview);
    // Drops the key's cached record.
    void forget(const PreviewKey& key) override;
    // Drops the cached records of every version of the item.
    void forgetItem(const browser::BbContentsKey& item) override;
    // Turns the cached pictures of a file a quarter turn (left:
    // counter-clockwise).
    void rotateCachedPreviews(const XpString& path, bool left);
    // Ends the worker, empties the queue and closes the documents in flight.
    void stop() override;

    bool notify(XpSharedPtr<BfNotification> notification) override;

    // For tests: the cached record of a key (not made most recent), and the
    // number of cached records and documents in flight.
    XpSharedPtr<Preview> cachedPreview(const PreviewKey& key) const;
    size_t cacheSize() const;
    size_t documentsInFlight() const;

    // The quick image of a file: by the item's kind as described above;
    // empty when the file cannot be read, and then failure (when given) is
    // the reader's result. fullSize is the file's image size (for framing a
    // version's picture).
    static XpSharedPtr<XpPixmapBgra> readQuickImage(const XpString& path, bool raw, int32_t version,
                                                    const XpPoint& fullSize, XpResult* failure = nullptr);

private:
    struct Request {
        XpSharedPtr<Preview> preview;
        XpSharedPtr<BfDocument> document;
    };
    using RequestPtr = std::shared_ptr<Request>;

    void run();
    void serve(const RequestPtr& request);
    XpSharedPtr<BfDocument> openDocument(const RequestPtr& request);
    // Completes a record that will not be developed.
    static void fail(const XpSharedPtr<Preview>& preview);
    // Completes a developed record (taken out of the documents in flight),
    // closes its document and caches it.
    void complete(const RequestPtr& request);
    // The document's display pixmap becomes the record's developed image,
    // unless it has one.
    void takeDevelopedImage(const XpSharedPtr<Preview>& preview, const XpSharedPtr<BfDocument>& document);
    // Closes the record's document (stops its conversions, lets the loader go).
    void closeDocument(const RequestPtr& request);
    RequestPtr takeInFlight(const XpSharedPtr<BfDocument>& document);
    bool answerPrompt(const XpSharedPtr<BfNotification>& notification);

    const std::shared_ptr<Documents> m_documents;
    BfNotificationManager* const m_bus;
    const XpSharedPtr<BfObject> m_promptMark;

    mutable std::mutex m_queueLock; // guards the queue, the wake-up and stop
    std::condition_variable m_wakeUp;
    std::deque<RequestPtr> m_requests;
    bool m_stopRequested = false;

    std::mutex m_developedLock; // one taker of a developed image at a time

    mutable std::mutex m_inFlightLock;
    std::unordered_map<const BfDocument*, RequestPtr> m_inFlight;

    mutable std::mutex m_cacheLock;
    LfUtil::LRUCacheMap<PreviewKey, XpSharedPtr<Preview>> m_cache{kCacheCapacity};

    std::thread m_worker; // last: started when everything above is set
};

} // namespace pellora
