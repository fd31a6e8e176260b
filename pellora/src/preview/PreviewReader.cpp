/*
 * Reads previews on one worker thread and delivers each in stages: first a quick image taken from
 * the file, then the picture developed by the framework's document. A caller gets a record from
 * request() and hands it to enqueue(); run() picks it up and serve() carries it through. The
 * development ends either in serve() or in notify(), so the map of documents in flight decides who
 * finishes and closes one: whoever removes the entry. Finished records go into a cache that later
 * requests look in first. The queue, the map and the cache have a lock each.
 */
#include "pellora/preview/PreviewReader.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>
#include <vector>

#include "base/XpFile.h"
#include "base/XpFileOperation.h"
#include "browser/BbContents.h"
#include "engine/core/RawVersionPreviewList.h"
#include "framework/BfDevelopmentParameters.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentController.h"
#include "framework/BfImage.h"
#include "framework/BfNotification.h"
#include "framework/BfNotificationManager.h"
#include "framework/BfPixmap.h"
#include "framework/BfUpdateRect.h"
#include "framework/BfVersionList.h"
#include "framework/IBfDocumentViewServices.h"
#include "imaging/XpImageIo.h"
#include "imaging/XpImageIoFactory.h"
#include "imaging/XpImageIoJpeg.h"
#include "imaging/XpImageIoRaw.h"
#include "imaging/XpImageIoTiff.h"
#include "imaging/XpTiffTagManager.h"
#include "pellora/common/BackgroundPrompts.h"
#include "pellora/workspace/PlApplication.h"
#include "pellora/workspace/PlDatabaseAccessor.h"
#include "pellora/common/PlFramework.h"
#include "pellora/common/PlInformation.h"

namespace pellora {

// --- The developed picture ---------------------------------------------------------

PreviewDevelopedImage::PreviewDevelopedImage(XpSharedPtr<BfPixmap> pixmap)
    : m_pixmap(std::move(pixmap))
{
    if (const XpPixmapBase* pixels = m_pixmap ? m_pixmap->pixels() : nullptr) {
        m_data = pixels->GetData();
        m_size = pixels->GetSize();
        m_width = pixels->GetWidth();
        m_height = pixels->GetHeight();
    }
}

PreviewDevelopedImage::~PreviewDevelopedImage() = default;

// The pixels belong to the wrapped pixmap, so this object cannot be given storage of its own.
XpResult PreviewDevelopedImage::Allocate(int32_t, int32_t)
{
    return XP_E_FAIL;
}

// The copy is made by the wrapped pixels, not by this wrapper. rotateCachedPreviews() relies on
// that: it casts the copy to XpPixmapBgra and can turn it only if it is one. Without pixels an
// empty bitmap is returned instead of null, and the caller owns the result.
XpPixmapBase* PreviewDevelopedImage::Clone() const
{
    const XpPixmapBase* pixels = m_pixmap ? m_pixmap->pixels() : nullptr;
    return pixels ? pixels->Clone() : new XpPixmapBgra();
}

int32_t PreviewDevelopedImage::GetPlaneCount() const
{
    const XpPixmapBase* pixels = m_pixmap ? m_pixmap->pixels() : nullptr;
    return pixels ? pixels->GetPlaneCount() : 0;
}

XpPlaneBase* PreviewDevelopedImage::GetPlane(int32_t index) const
{
    const XpPixmapBase* pixels = m_pixmap ? m_pixmap->pixels() : nullptr;
    return pixels ? pixels->GetPlane(index) : nullptr;
}

// --- Quick images ----------------------------------------------------------------------

namespace {

// These bounds go to ReadImageScaled. Stored version previews and files named .JPG take other
// paths in readQuickImage() and are not limited by them.
constexpr int32_t kRawQuickWidth = 640;
constexpr int32_t kRawQuickHeight = 480;
constexpr int32_t kFileQuickWidth = 1200;
constexpr int32_t kFileQuickHeight = 900;
constexpr uint16_t kTagOrientation = 274;

// Turns a missing picture and one without extent into the same empty pointer, so that callers need
// a single test.
XpSharedPtr<XpPixmapBgra> shared(std::unique_ptr<XpPixmapBgra> image)
{
    if (!image || image->GetWidth() <= 0 || image->GetHeight() <= 0)
        return XpSharedPtr<XpPixmapBgra>();
    return XpSharedPtr<XpPixmapBgra>(image.release());
}

// A transparent black canvas with the image copied to (x, y), clipped.
XpSharedPtr<XpPixmapBgra> placeOnCanvas(const XpPixmapBgra& image, int32_t width, int32_t height, int32_t x,
                                        int32_t y)
{
    auto* canvas = new XpPixmapBgra();
    // The shared pointer owns the canvas before Allocate() is tried, so a failed allocation frees
    // it on return.
    XpSharedPtr<XpPixmapBgra> out(canvas);
    if (canvas->Allocate(width, height) != XP_OK)
        return XpSharedPtr<XpPixmapBgra>();
    const XpPlaneBase* to = canvas->GetPlane(0);
    const XpPlaneBase* from = image.GetPlane(0);
    for (int32_t row = 0; row < height; ++row)
        std::memset(to->GetRow(row), 0, static_cast<size_t>(width) * 4);
    // The overlap in canvas columns. With an image 100 wide, a canvas of 90 and x at -5, left is 0
    // and right is 90, and the copy starts at image column 5. If nothing overlaps, left < right
    // fails in the loop below, which keeps the unsigned byte count from wrapping.
    const int32_t left = std::max(0, x);
    const int32_t right = std::min(width, x + image.GetWidth());
    for (int32_t row = std::max(0, y); row < std::min(height, y + image.GetHeight()) && left < right; ++row)
        std::memcpy(to->GetRow(row) + static_cast<size_t>(left) * 4,
                    from->GetRow(row - y) + static_cast<size_t>(left - x) * 4, static_cast<size_t>(right - left) * 4);
    return out;
}

// A crop is a placement at a negative offset: the canvas has the size of the wanted part, and
// whatever lies outside it is clipped away.
XpSharedPtr<XpPixmapBgra> crop(const XpPixmapBgra& image, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    return placeOnCanvas(image, right - left, bottom - top, -left, -top);
}

XpSharedPtr<XpPixmapBgra> copyOf(const XpPixmapBgra& image)
{
    // The cast relies on XpPixmapBgra's Clone() returning an XpPixmapBgra.
    return XpSharedPtr<XpPixmapBgra>(static_cast<XpPixmapBgra*>(image.Clone()));
}

// Checks for the two bytes FF D8 that open every JPEG stream. A file that cannot be opened or
// holds fewer than two bytes counts as not being one.
bool startsAsJpeg(const XpString& path)
{
    XpFile file;
    if (file.OpenPath(path, XP_FILE_READ, XP_SHARE_READ) != XP_OK)
        return false;
    uint8_t head[2] = {0, 0};
    uint64_t read = 0;
    const bool ok = file.Read(head, 2, &read) == XP_OK && read == 2;
    file.Close();
    return ok && head[0] == 0xFF && head[1] == 0xD8;
}

PlDatabaseAccessor* workspaceAccessor()
{
    PlApplication* application = PlApplication::getInstance();
    return application ? application->getDatabaseAccessor() : nullptr;
}

} // namespace

// Fits a small preview to the look of the full picture. A very wide or tall preview is centred,
// give or take a few pixels, on a canvas of the file's proportions; others get a narrow border or
// lose a few edge pixels, depending on the reader they came from. If no framing applies or the
// canvas cannot be made, the result is a plain copy, so the caller's image is not shared.
XpSharedPtr<XpPixmapBgra> framePreviewImage(const XpPixmapBgra& image, int32_t fileWidth, int32_t fileHeight,
                                            bool fromRawReader)
{
    const int32_t w = image.GetWidth();
    const int32_t h = image.GetHeight();
    // Without an extent there is no shape to follow and nothing to divide by.
    if (w <= 0 || h <= 0 || fileWidth <= 0 || fileHeight <= 0 || !image.GetPlane(0))
        return copyOf(image);
    const double W = fileWidth;
    const double H = fileHeight;
    const double r = static_cast<double>(w) / h;
    XpSharedPtr<XpPixmapBgra> framed;
    // A ratio of 3:2 (1.5) stays below this limit, while 16:9 (1.78) goes to the canvas.
    if (r > 1.7 || r < 0.6) {
        // A canvas of the file's shape.
        int32_t cw = 0, ch = 0, x = 0, y = 0;
        if (fromRawReader) {
            if (H > W) {
                cw = static_cast<int32_t>(h * W / H + 12);
                ch = h;
                x = (cw - w) / 2;
                y = 3;
            } else {
                // A 640 by 360 preview of a 6000 by 4000 file gets a canvas of 652 by 434 (652 *
                // 4000 / 6000, truncated) and is placed at (9, 37).
                cw = w + 12;
                ch = static_cast<int32_t>((w + 12) * H / W);
                x = 9;
                y = (ch - h) / 2;
            }
        } else {
            if (H > W) {
                cw = static_cast<int32_t>(h * W / H - 2);
                ch = h;
                x = (cw - w) / 2 - 1;
                y = 0;
            } else {
                // The same 640 by 360 preview from another source gets 640 by 424 and is placed at
                // (0, 31).
                cw = w;
                ch = static_cast<int32_t>(w * H / W - 2);
                x = 0;
                y = (ch - h) / 2 - 1;
            }
        }
        // Subtracting 2 can leave nothing of a very small preview; the copy at the end is used
        // then.
        if (cw > 0 && ch > 0)
            framed = placeOnCanvas(image, cw, ch, x, y);
    } else if (fromRawReader) {
        // Leaves a border of 9 pixels left and right, 3 above and 5 below.
        framed = placeOnCanvas(image, w + 18, h + 8, 9, 3);
    } else if (w > h) {
        // Takes one column from the left, four from the right and one row from the top. The test
        // makes sure that at least one pixel remains.
        if (w > 5 && h > 1)
            framed = crop(image, 1, 1, w - 4, h);
    } else if (w > 3 && h > 4) {
        // Portrait and square previews lose two columns on the left, one on the right, one row
        // above and three below.
        framed = crop(image, 2, 1, w - 1, h - 3);
    }
    return framed ? framed : copyOf(image);
}

namespace {

// Read by the reading threads while a test may set it.
std::atomic<uint64_t> g_maxJpegPixels{PreviewReader::kMaxJpegPixels};

} // namespace

uint64_t PreviewReader::maxJpegPixels()
{
    return g_maxJpegPixels.load(std::memory_order_relaxed);
}

// Swaps the process-wide limit and remembers the old one for the destructor. Scopes that overlap
// must end in reverse order, or an older value is put back last. The limit applies to all readers
// while the scope lives.
PreviewReader::ScopedMaxJpegPixels::ScopedMaxJpegPixels(uint64_t pixels)
    : m_previous(g_maxJpegPixels.exchange(pixels))
{
}

PreviewReader::ScopedMaxJpegPixels::~ScopedMaxJpegPixels()
{
    g_maxJpegPixels.store(m_previous);
}

// Picks the source of the first picture: a stored version preview for a raw file, else the raw
// reader, else a reader chosen by extension and then by content. Null means that nothing could be
// read. The failure code is reset on entry and can still be XP_OK beside a null result, when a
// version's picture has no extent, so callers need a fallback code.
XpSharedPtr<XpPixmapBgra> PreviewReader::readQuickImage(const XpString& path, bool raw, int32_t version,
                                                        const XpPoint& fullSize, XpResult* failure)
{
    XpResult ignored = XP_OK;
    XpResult& out = failure ? *failure : ignored;
    out = XP_OK;
    // The reader's last result when it gave nothing.
    auto noteFailure = [&out](const XpImageIo& io) {
        // Some failures leave no error in the reader; a general image error stands in, so that the
        // caller does not see success.
        out = io.GetLastError() != XP_OK ? io.GetLastError() : XP_E_IMAGE_DATA;
    };
    auto taken = [&noteFailure](const XpImageIo& io, std::unique_ptr<XpPixmapBgra> image) {
        XpSharedPtr<XpPixmapBgra> picture = shared(std::move(image));
        if (!picture)
            noteFailure(io);
        return picture;
    };
    if (raw && version >= 0) {
        // With no versions listed, control falls through to the plain scaled raw read below, whose
        // result is not framed.
        vize_moriva::RawVersionPreviewList versions(path, true, version);
        if (versions.count() > 0) {
            std::unique_ptr<XpPixmapBgra> picture = versions.previewAt(version);
            bool fromRawReader = false;
            if (picture) {
                const XpSharedPtr<XpTiffTagManager> tags = xpReadTagManagerForFile(path);
                const XpTiffTagIFD* ifd0 = tags ? tags->IfdAt(0) : nullptr;
                const uint16_t orientation = ifd0 ? ifd0->FindShort(kTagOrientation) : 0;
                // 1 means upright and 0 that no orientation was found; neither needs a turn. If
                // turning fails, the picture is kept as it was stored.
                if (orientation > 1 && orientation <= 8) {
                    if (std::unique_ptr<XpPixmapBgra> turned = xpRotatePixmapForOrientation(*picture, orientation))
                        picture = std::move(turned);
                }
            } else {
                // The version has no stored picture, so the raw reader makes one. The flag picks
                // the other set of borders in framePreviewImage().
                XpImageIoQMT_RAW reader;
                picture = reader.ReadImageFromFile(path, 1, nullptr, true, true);
                if (!picture)
                    noteFailure(reader);
                fromRawReader = true;
            }
            const XpSharedPtr<XpPixmapBgra> image = shared(std::move(picture));
            return image ? framePreviewImage(*image, fullSize.x, fullSize.y, fromRawReader) : image;
        }
    }
    if (raw) {
        XpImageIoQMT_RAW reader;
        return taken(reader, reader.ReadImageScaled(path, kRawQuickWidth, kRawQuickHeight, nullptr, true, true));
    }
    if (XpFileOperation::GetExtension(path).CompareNoCase(u".JPG") == 0) {
        // A picture of more pixels than a preview keeps is decoded at the
        // reduced size within that.
        XpImageIoJpeg jpeg;
        XpFile file;
        // Any result other than zero counts as a failure and is passed on as it is.
        if (XpResult r = file.OpenPath(path, XP_FILE_READ, XP_SHARE_READ)) {
            out = r;
            return XpSharedPtr<XpPixmapBgra>();
        }
        XpSize stored(0, 0);
        if (XpResult r = jpeg.GetStoredSize(file, 0, stored, true)) {
            out = r;
            return XpSharedPtr<XpPixmapBgra>();
        }
        return taken(jpeg, jpeg.ReadImageEighths(file, 0, xpJpegEighthsWithin(stored, maxJpegPixels()), nullptr));
    }
    // Other names: by what the file holds (a ".jpeg" or ".jpe" file is a JPEG).
    if (startsAsJpeg(path)) {
        XpImageIoJpeg jpeg;
        return taken(jpeg, jpeg.ReadImageScaled(path, kFileQuickWidth, kFileQuickHeight, nullptr, true, true));
    }
    // Everything else goes to the TIFF reader; for a file it cannot read, its last error becomes
    // the reported failure.
    XpImageIoTiff tiff;
    return taken(tiff, tiff.ReadImageScaled(path, kFileQuickWidth, kFileQuickHeight, nullptr, true, true));
}

// --- The framework's documents -------------------------------------------------------

namespace {

// Passes the reader's document work on to the framework's controllers. It holds no state, so one
// instance can serve several readers. The numbers for pixmap type, image index and level in
// displayImage() and developForDisplay() must stay equal, since one fetches the pixmap that the
// other has developed.
class FrameworkDocuments final : public PreviewReader::Documents {
public:
    XpSharedPtr<BfDocument> openDocument(const XpString& path, XpResult* result,
                                         const BfDocumentOpenOptions& options) override
    {
        return BfDocumentLoader::frameworkController()->openDocument(path, result, options);
    }
    void cancelAllConversions(const XpSharedPtr<BfDocument>& document) override
    {
        BfDocumentLoader::frameworkController()->cancelAllConversions(document);
    }
    void closeRawFile(const XpSharedPtr<BfDocument>& document) override
    {
        BfDocumentLoader::frameworkController()->closeRawFile(document);
    }
    void closeDocument(const XpSharedPtr<BfDocument>& document) override
    {
        BfDocumentLoader::frameworkController()->closeDocument(document);
    }
    bool selectVersion(const XpSharedPtr<BfDocument>& document, int32_t version) override
    {
        BfDocumentController* controller = getBfDocumentController();
        if (!controller || !document)
            return false;
        {
            // The read lock covers just the lookup and is released before the switch, so that the
            // controller does not change the document under this thread's own read lock.
            BfDocumentReadLock read(*document);
            if (!document->versions().findVersion(version))
                return false;
        }
        return controller->switchAppliedVersion(document, version) == XP_OK;
    }
    XpSharedPtr<XpPixmapBase> displayImage(const XpSharedPtr<BfDocument>& document) override
    {
        BfDocumentController* controller = getBfDocumentController();
        const XpSharedPtr<BfPixmap> pixmap =
            controller ? controller->displayPixmap(document, 6, 0, 3, false) : XpSharedPtr<BfPixmap>();
        if (!pixmap || !pixmap->pixels())
            return XpSharedPtr<XpPixmapBase>();
        // The wrapper refers to the pixmap's own pixels, so an image taken while the development
        // still runs shares the pixmap's memory.
        return XpSharedPtr<XpPixmapBase>(new PreviewDevelopedImage(pixmap));
    }
    // Asks for the development and returns whether a conversion was started. On true, serve()
    // leaves the end to the conversion-finished notification; on false it completes the preview
    // itself.
    bool developForDisplay(const XpSharedPtr<BfDocument>& document) override
    {
        BfDocumentController* controller = getBfDocumentController();
        if (!controller || !document)
            return false;
        IBfDocumentViewServices* services = bfDocumentViewServices();
        const bool monitor = services && services->useMonitorProfile();
        BfConvertRequest request;
        request.pixmapType = 6;
        request.imageIndex = 0;
        request.colorSpace = monitor ? 2 : 1;
        // notify() passes on updated rectangles of this level alone, so a change here must be made
        // there and in displayImage() too.
        request.level = 3;
        request.singleLevel = true;
        request.visibleRect = XpRect();
        request.flags = 7;
        request.converterOptions = -1;
        request.cancelRunning = false;
        // monitor is true only when services is not null, which makes this call valid.
        if (monitor)
            request.profilePath = services->monitorProfilePath();
        {
            BfDocumentReadLock read(*document);
            request.aspectMaskMode = document->imageInformation().aspectMaskMode();
        }
        return static_cast<bool>(controller->requestConversion(document, &request, false));
    }
    void setVisibleArea(const XpSharedPtr<BfDocument>& document, const XpRect& rect) override
    {
        if (BfDocumentController* controller = getBfDocumentController()) {
            controller->setVisibleRect(document, rect);
            controller->prioritizeVisibleArea(document, 0, rect);
        }
    }
    XpSharedPtr<BfDevelopmentParameters> developmentParameters(const XpSharedPtr<BfDocument>& document) override
    {
        if (!document)
            return XpSharedPtr<BfDevelopmentParameters>();
        BfDocumentReadLock read(*document);
        // A copy made under the lock: serve() sets a name on it without touching the document.
        return XpSharedPtr<BfDevelopmentParameters>(
            new BfDevelopmentParameters(document->image(0).developmentParameters()));
    }
    Preview::InformationLines informationLines(const XpSharedPtr<BfDocument>& document) override
    {
        Preview::InformationLines lines;
        for (const PlInformationLine& line : buildDocumentInformation(document))
            lines.emplace_back(line.label, line.value);
        return lines;
    }
};

} // namespace

// The static local is created once, even when several threads get here together, and is then
// shared by all readers that were given no documents of their own.
std::shared_ptr<PreviewReader::Documents> PreviewReader::frameworkDocuments()
{
    static const std::shared_ptr<Documents> documents = std::make_shared<FrameworkDocuments>();
    return documents;
}

// --- The reader ---------------------------------------------------------------------------

PreviewReader::PreviewReader(std::shared_ptr<Documents> documents, BfNotificationManager* bus)
    : m_documents(documents ? std::move(documents) : frameworkDocuments())
    , m_bus(bus ? bus : getBfNotificationManager())
    , m_promptMark(newPromptMark())
{
    // The observer is registered before the worker starts, so a notification about its first
    // document is not missed. The thread comes last because run() uses the other members.
    if (m_bus)
        m_bus->addObserver(this);
    m_worker = std::thread([this] { run(); });
}

// stop() runs while the observer is still registered, so a prompt raised by an open that is just
// ending can still be answered. The observer is then removed before the members that notify() uses
// are destroyed.
PreviewReader::~PreviewReader()
{
    stop();
    if (m_bus)
        m_bus->removeObserverAndWait(this);
    std::lock_guard<std::mutex> guard(m_cacheLock);
    while (m_cache.evictOldest()) {
    }
}

// A negative version means the current one and is replaced by its number from the database, so
// that request() and forget() reach the same cache entry. If the item or its current version is
// not known, the key comes back unchanged.
PreviewKey PreviewReader::normalize(const PreviewKey& key)
{
    if (key.getVersion() >= 0)
        return key;
    PlDatabaseAccessor* accessor = workspaceAccessor();
    const XpSharedPtr<browser::BbContents> contents =
        accessor ? accessor->findContents(key.getContentsKey()) : XpSharedPtr<browser::BbContents>();
    if (!contents || contents->getVersionCount() <= 0 || contents->getCurrentVersion() < 0)
        return key;
    return PreviewKey(key.getContentsKey(), contents->getCurrentVersion());
}

// Returns the cached record or a new one, but queues nothing; enqueue() does that. paneIndex is
// used for a new record only, and a cached one keeps the pane it was made with. Null means that
// the file is not there.
XpSharedPtr<Preview> PreviewReader::request(const PreviewKey& key, int32_t paneIndex)
{
    const PreviewKey normalized = normalize(key);
    XpSharedPtr<Preview> cached;
    {
        // The lock ends with this block because forgetItem() below takes it again, and std::mutex
        // cannot be locked twice by one thread.
        std::lock_guard<std::mutex> guard(m_cacheLock);
        if (XpSharedPtr<Preview>* entry = m_cache.get(normalized))
            cached = *entry;
    }
    XpSharedPtr<Preview> preview = cached ? cached : XpSharedPtr<Preview>(new Preview(normalized, paneIndex));
    const XpString path = preview->getPath();
    if (!path.IsEmpty() && XpFileOperation::FileExists(path))
        return preview;
    // A file renamed or deleted since: its picture is not shown again, and
    // a file of that name made later is read afresh.
    if (cached)
        forgetItem(normalized.getContentsKey());
    return XpSharedPtr<Preview>();
}

void PreviewReader::enqueue(const XpSharedPtr<Preview>& preview)
{
    if (!preview)
        return;
    // A finished record, usually from the cache, is not read again: its listeners get the
    // notifications at once, on the caller's thread.
    if (preview->isCompleted()) {
        preview->fireDocumentChanged();
        preview->fireInformationChanged();
        preview->fireCompleted();
        return;
    }
    auto request = std::make_shared<Request>();
    request->preview = preview;
    {
        std::lock_guard<std::mutex> guard(m_queueLock);
        // New requests go to the back, which is the end run() takes from.
        m_requests.push_back(std::move(request));
    }
    m_wakeUp.notify_one();
}

// Moves a waiting request to the back of the queue, where run() looks next. Nothing happens if the
// preview is not waiting, for instance because it is already being served.
void PreviewReader::prioritize(const XpSharedPtr<Preview>& preview)
{
    std::lock_guard<std::mutex> guard(m_queueLock);
    auto found = std::find_if(m_requests.begin(), m_requests.end(),
                              [&](const RequestPtr& r) { return r->preview.get() == preview.get(); });
    if (found == m_requests.end())
        return;
    RequestPtr request = *found;
    m_requests.erase(found);
    m_requests.push_back(std::move(request));
}

// Moves a waiting preview forward, or directs a running development to the part in view. A null
// preview matches no request and ends at the test for the document.
void PreviewReader::setVisibleArea(const XpSharedPtr<Preview>& preview, const XpRect& rect)
{
    prioritize(preview);
    XpSharedPtr<BfDocument> document;
    {
        // The map is keyed by document, so the preview has to be searched for. The document is
        // copied out, and the calls into the framework are made without the lock.
        std::lock_guard<std::mutex> guard(m_inFlightLock);
        for (const auto& [key, request] : m_inFlight) {
            if (request->preview.get() == preview.get()) {
                document = request->document;
                break;
            }
        }
    }
    if (!document)
        return;
    // A picture read at a reduced size has a document of that size: the
    // rectangle of the full image is scaled to it.
    XpRect visible = rect;
    const XpSize full = preview->getImageRect().Size();
    XpSize read(0, 0);
    {
        BfDocumentReadLock lock(*document);
        read = document->imageInformation().imageArea().Size();
    }
    if (full.x > 0 && full.y > 0 && read.x > 0 && read.y > 0 && read != full) {
        // The product is made in 64 bits because two large coordinates can exceed 32. In an image
        // 6000 wide that was read at 3000, an edge at 4000 becomes 4000 * 3000 / 6000 = 2000.
        auto scaled = [](int32_t v, int32_t to, int32_t from) { return int32_t(int64_t(v) * to / from); };
        visible = XpRect(scaled(rect.left, read.x, full.x), scaled(rect.top, read.y, full.y),
                         scaled(rect.right, read.x, full.x), scaled(rect.bottom, read.y, full.y));
    }
    m_documents->setVisibleArea(document, visible);
}

void PreviewReader::cancel(const XpSharedPtr<Preview>& preview)
{
    if (!preview)
        return;
    // The flag must be set before the map is searched: serve() tests it under m_inFlightLock, so a
    // document that finishes opening after this point is not added to the map.
    preview->setReleased(true);
    // An open of the record still running gives up at the engine's next check.
    if (const XpSharedPtr<BfDocumentLoader> loader = preview->getLoader())
        loader->cancel();
    const int32_t pane = preview->getPaneIndex();
    const XpString path = preview->getPath();
    // Matches by pane and path, not by record, so requests of this pane for other versions of the
    // same file are dropped as well.
    auto sameWish = [&](const RequestPtr& request) {
        return request->preview->getPaneIndex() == pane && request->preview->getPath() == path;
    };
    {
        std::lock_guard<std::mutex> guard(m_queueLock);
        m_requests.erase(std::remove_if(m_requests.begin(), m_requests.end(), sameWish), m_requests.end());
    }
    // Entries are taken out under the lock and closed after it, since closing calls into the
    // framework and notify() needs the same lock.
    std::vector<RequestPtr> closing;
    {
        std::lock_guard<std::mutex> guard(m_inFlightLock);
        for (auto it = m_inFlight.begin(); it != m_inFlight.end();) {
            if (sameWish(it->second)) {
                closing.push_back(it->second);
                it = m_inFlight.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Only what this call took out of the map is closed here.
    for (const RequestPtr& request : closing) {
        request->preview->setReleased(true);
        closeDocument(request);
    }
}

// Drops a single version; forgetItem() drops all versions of an item.
void PreviewReader::forget(const PreviewKey& key)
{
    const PreviewKey normalized = normalize(key);
    std::lock_guard<std::mutex> guard(m_cacheLock);
    m_cache.remove(normalized);
}

void PreviewReader::forgetItem(const browser::BbContentsKey& item)
{
    std::lock_guard<std::mutex> guard(m_cacheLock);
    // The keys are collected first, because removing entries during the walk would change the
    // container being walked.
    std::vector<PreviewKey> stale;
    for (const auto& entry : m_cache.entries()) {
        if (entry.first.getContentsKey().compare(item) == 0)
            stale.push_back(entry.first);
    }
    for (const PreviewKey& key : stale)
        m_cache.remove(key);
}

// Turns the cached pictures of a file, in all its cached versions, so that they need not be
// developed again. The records are copied out under the lock and the slow turning is done without
// it.
void PreviewReader::rotateCachedPreviews(const XpString& path, bool left)
{
    std::vector<std::pair<PreviewKey, XpSharedPtr<Preview>>> turning;
    {
        std::lock_guard<std::mutex> guard(m_cacheLock);
        for (const auto& entry : m_cache.entries()) {
            if (entry.second && entry.second->getPath() == path)
                turning.push_back(entry);
        }
    }
    // EXIF orientation 8 turns a picture a quarter counter-clockwise, 6 clockwise.
    const uint32_t orientation = left ? 8 : 6;
    auto turned = [orientation](const XpSharedPtr<XpPixmapBase>& image) {
        if (!image)
            return image;
        // The turn is made on a copy, so a pane still holding the old image sees no change in it.
        // An image that is not BGRA, is empty or cannot be turned is returned as it is.
        std::unique_ptr<XpPixmapBase> copy(image->Clone());
        auto* bgra = dynamic_cast<XpPixmapBgra*>(copy.get());
        if (!bgra || bgra->GetWidth() <= 0 || bgra->GetHeight() <= 0)
            return image;
        std::unique_ptr<XpPixmapBgra> rotated = xpRotatePixmapForOrientation(*bgra, orientation);
        return rotated ? XpSharedPtr<XpPixmapBase>(rotated.release()) : image;
    };
    std::vector<PreviewKey> stale;
    for (const auto& [key, preview] : turning) {
        const XpRect rect = preview->getImageRect();
        if (rect.left != 0 || rect.top != 0) {
            // A part of the image away from its origin: where it lands after
            // the turn depends on the whole image, which the record does not
            // know. The next request reads the turned file instead.
            stale.push_back(key);
            continue;
        }
        preview->setDevelopedImage(turned(preview->getDevelopedImage()));
        preview->setImageC(turned(preview->getImageC()));
        // A quarter turn swaps the sides: 6000 by 4000 becomes 4000 by 6000.
        preview->setImageRect(XpRect(0, 0, rect.Height(), rect.Width()));
    }
    std::lock_guard<std::mutex> guard(m_cacheLock);
    for (const PreviewKey& key : stale)
        m_cache.remove(key);
}

// Ends the worker, drops what is waiting and closes what is in flight, in that order, so that the
// worker cannot add a document after the map is emptied. A second call finds no thread to join and
// nothing to close.
void PreviewReader::stop()
{
    {
        // Set under the lock so that the worker cannot miss the wake-up between testing its
        // condition and going to sleep.
        std::lock_guard<std::mutex> guard(m_queueLock);
        m_stopRequested = true;
    }
    m_wakeUp.notify_all();
    // A thread that joined itself would wait for ever, so a call made from the worker skips the
    // join.
    if (m_worker.joinable() && m_worker.get_id() != std::this_thread::get_id())
        m_worker.join();
    {
        std::lock_guard<std::mutex> guard(m_queueLock);
        m_requests.clear();
    }
    std::vector<RequestPtr> closing;
    {
        std::lock_guard<std::mutex> guard(m_inFlightLock);
        for (auto& entry : m_inFlight)
            closing.push_back(std::move(entry.second));
        m_inFlight.clear();
    }
    for (const RequestPtr& request : closing)
        closeDocument(request);
}

// The worker's loop. With A for pane 0, B for pane 1 and C for pane 0 waiting in that order, it
// takes C, drops A and leaves B for the next round. A stop request goes before anything still
// waiting.
void PreviewReader::run()
{
    for (;;) {
        RequestPtr request;
        {
            std::unique_lock<std::mutex> guard(m_queueLock);
            m_wakeUp.wait(guard, [this] { return m_stopRequested || !m_requests.empty(); });
            if (m_stopRequested)
                return;
            // The newest wish of each pane; the pane's older ones are dropped.
            request = m_requests.back();
            const int32_t pane = request->preview->getPaneIndex();
            m_requests.erase(std::remove_if(m_requests.begin(), m_requests.end(),
                                            [pane](const RequestPtr& r) { return r->preview->getPaneIndex() == pane; }),
                             m_requests.end());
        }
        // Served without the queue lock, so that other threads can queue and cancel meanwhile.
        serve(request);
    }
}

// Ends a preview without a developed picture. It is marked completed so that nobody goes on
// waiting, but it is not cached, so a later request gets a new record. Closing a document that is
// already open is left to the caller.
void PreviewReader::fail(const XpSharedPtr<Preview>& preview)
{
    preview->setDevelopedImage(XpSharedPtr<XpPixmapBase>());
    preview->setCompleted(true);
    preview->fireInformationChanged();
    preview->fireCompleted();
}

// Takes one request from the file to the end or to a running development. The quick image is
// announced before the document is opened, because opening and developing can take much longer.
// Once the document is in the map, each later exit must first win it through takeInFlight(); if
// another thread has it, that thread finishes the preview.
void PreviewReader::serve(const RequestPtr& request)
{
    const XpSharedPtr<Preview>& preview = request->preview;
    if (preview->isReleased())
        return;
    const XpSharedPtr<browser::BbContents> contents = preview->getContents();
    if (!contents) {
        fail(preview);
        return;
    }
    const XpString path = preview->getPath();
    XpSize size(0, 0);
    if (const XpSharedPtr<XpImageIo> io = xpCreateImageIoForFile(path)) {
        if (io->GetImageSize(path, size) == XP_OK && size.x > 0 && size.y > 0)
            preview->setImageRect(XpRect(0, 0, size.x, size.y));
        else
            size = XpSize(0, 0);
    }
    XpResult failure = XP_OK;
    const XpSharedPtr<XpPixmapBgra> quick =
        readQuickImage(path, contents->isRaw(), preview->getVersion(), size, &failure);
    if (!quick) {
        // readQuickImage() can return null without an error code, so a general one is filled in.
        preview->setReadFailure(failure != XP_OK ? failure : XP_E_IMAGE_DATA);
        fail(preview);
        return;
    }
    preview->setQuickImage(XpSharedPtr<XpPixmapBase>(quick));
    preview->fireDocumentChanged();
    preview->fireInformationChanged();

    const XpSharedPtr<BfDocument> document = openDocument(request);
    if (!document) {
        if (!preview->isReleased())
            fail(preview);
        return;
    }
    // Set before the request enters the map, as setVisibleArea() and complete() read the document
    // from there.
    request->document = document;
    {
        std::lock_guard<std::mutex> guard(m_inFlightLock);
        if (!preview->isReleased())
            m_inFlight[document.get()] = request;
    }
    if (preview->isReleased()) {
        // Let go while it opened: the cancel found nothing in flight to close.
        if (!takeInFlight(document))
            closeDocument(request);
        return;
    }

    // Version -1 takes the document as it was opened. For a raw file with versions, the wanted one
    // must be applied before the parameters and information are read, since both describe the
    // applied version.
    const int32_t version = preview->getVersion();
    if (version != -1 && contents->isRaw() && contents->getVersionCount() > 0 &&
        !m_documents->selectVersion(document, version)) {
        if (const RequestPtr taken = takeInFlight(document)) {
            closeDocument(taken);
            fail(preview);
        }
        return;
    }
    XpSharedPtr<BfDevelopmentParameters> parameters = m_documents->developmentParameters(document);
    // Versions below 1 get the as-shot name, others a name with their number.
    if (parameters && parameters->GetName().IsEmpty())
        parameters->SetName(version < 1 ? getLocalizedString(u"Strings/VersionStack/AsShot")
                                        : formatLocalizedString(u"Strings/VersionStack/VersionN", version));
    preview->setDevelopmentParameters(parameters);
    preview->setInformationLines(m_documents->informationLines(document));
    preview->fireInformationChanged();

    // The display pixmap is made by the development's request: it is taken
    // once that has been asked for (or by the notification that ends the
    // development, whichever comes first), while the document is open.
    const bool developing = m_documents->developForDisplay(document);
    takeDevelopedImage(preview, document);
    // The document gave no picture. The preview fails here unless another thread has already taken
    // the request.
    if (!preview->hasDevelopedImage()) {
        if (const RequestPtr taken = takeInFlight(document)) {
            closeDocument(taken);
            fail(preview);
        }
        return;
    }
    if (!developing) {
        // Nothing left to develop: no notification will end it.
        if (const RequestPtr taken = takeInFlight(document))
            complete(taken);
    }
}

// Called both by the worker and by the thread that delivers notifications. The lock makes the test
// and the store one step, so the first picture taken stays, and the document is not asked again
// once there is one.
void PreviewReader::takeDevelopedImage(const XpSharedPtr<Preview>& preview, const XpSharedPtr<BfDocument>& document)
{
    std::lock_guard<std::mutex> guard(m_developedLock);
    if (!preview->hasDevelopedImage()) {
        if (const XpSharedPtr<XpPixmapBase> developed = m_documents->displayImage(document))
            preview->setDevelopedImage(developed);
    }
}

// The caller must have removed the request from the map, which makes this run once for a document.
// The picture is taken first and the document closed last, because displayImage() needs it open.
void PreviewReader::complete(const RequestPtr& request)
{
    const XpSharedPtr<Preview> preview = request->preview;
    takeDevelopedImage(preview, request->document);
    // Set before the record is cached, since enqueue() answers a completed record at once and
    // would queue an incomplete one for a second read.
    preview->setCompleted(true);
    // Cached before anybody hears of it: a pane asking again finds it.
    {
        std::lock_guard<std::mutex> guard(m_cacheLock);
        m_cache.put(preview->key(), preview);
    }
    preview->fireDocumentChanged();
    preview->fireCompleted();
    closeDocument(request);
}

// Opens the document through the preview's own loader, so that cancel() can reach it from another
// thread. Null means that the open failed or was given up.
XpSharedPtr<BfDocument> PreviewReader::openDocument(const RequestPtr& request)
{
    const XpSharedPtr<Preview>& preview = request->preview;
    if (preview->isReleased())
        return XpSharedPtr<BfDocument>();
    BfDocumentOpenOptions options;
    // The mark identifies prompts raised during the open, when the document is not yet in the map;
    // answerPrompt() compares against it.
    options.promptMark = m_promptMark;
    options.maxPixels = maxJpegPixels();
    preview->startLoader(m_documents, options);
    const XpSharedPtr<BfDocumentLoader> loader = preview->getLoader();
    if (!loader)
        return XpSharedPtr<BfDocument>();
    // Bounded waits: a release or a stop meanwhile cancels the open.
    while (!loader->waitUntilDone(20)) {
        bool stopping = false;
        {
            std::lock_guard<std::mutex> guard(m_queueLock);
            stopping = m_stopRequested;
        }
        // After a cancel the loop goes on until the loader reports its end, so cancel() can be
        // called several times.
        if (stopping || preview->isReleased())
            loader->cancel();
    }
    const XpSharedPtr<BfDocument> document = loader->getDocument();
    if (!document)
        preview->resetLoader();
    return document;
}

// Running conversions are cancelled before the loader is let go, as they work on the document that
// closes with it.
void PreviewReader::closeDocument(const RequestPtr& request)
{
    const XpSharedPtr<BfDocumentLoader> loader = request->preview->getLoader();
    if (loader && loader->getDocument())
        m_documents->cancelAllConversions(loader->getDocument());
    // The loader's end closes the document, once.
    request->preview->resetLoader();
}

// Finding and removing are one step under the lock, so of several threads asking for a document
// one gets the request and the others get null. The entry itself holds the document, so its
// address cannot pass to another document while it is a key.
PreviewReader::RequestPtr PreviewReader::takeInFlight(const XpSharedPtr<BfDocument>& document)
{
    std::lock_guard<std::mutex> guard(m_inFlightLock);
    auto found = m_inFlight.find(document.get());
    if (found == m_inFlight.end())
        return RequestPtr();
    RequestPtr request = std::move(found->second);
    m_inFlight.erase(found);
    return request;
}

// Called by the notification bus. Progress and the end of a conversion return false even when they
// were used here; true can come only from an answered prompt.
bool PreviewReader::notify(XpSharedPtr<BfNotification> notification)
{
    if (!notification)
        return false;
    const XpSharedPtr<BfDocument> document = notification->getDocument();
    if (document && notification->getType() == bfNotificationTypeInternal) {
        if (notification->getCode() == bfNotificationUpdateRect) {
            // Progress leaves the entry in the map, as the development goes on. The request is
            // copied out so that listeners are called without the lock.
            RequestPtr request;
            {
                std::lock_guard<std::mutex> guard(m_inFlightLock);
                auto found = m_inFlight.find(document.get());
                if (found != m_inFlight.end())
                    request = found->second;
            }
            const XpSharedPtr<BfUpdateRect> update = xpDynamicPointerCast<BfUpdateRect>(notification->getData());
            if (request && update && update->level() == 3)
                request->preview->fireImageRect(update->rect());
            return false;
        }
        if (notification->getCode() == bfNotificationConversionFinished) {
            // Whoever takes the document out of the map closes it, once.
            if (const RequestPtr request = takeInFlight(document))
                complete(request);
            return false;
        }
    }
    return answerPrompt(notification);
}

// Answers prompts that belong to this reader's documents, known by the mark during the open and by
// the map afterwards. For other prompts, and for notifications that expect no answer, it returns
// false.
bool PreviewReader::answerPrompt(const XpSharedPtr<BfNotification>& notification)
{
    if (!notification->isSynchronous())
        return false;
    bool own = notification->getData().get() == m_promptMark.get();
    if (!own && notification->getDocument()) {
        std::lock_guard<std::mutex> guard(m_inFlightLock);
        own = m_inFlight.count(notification->getDocument().get()) != 0;
    }
    if (!own)
        return false;
    return answerInTheBackground(*notification);
}

// Looks up the key as given, without normalize(), so a key with a negative version finds only an
// entry stored under that version.
XpSharedPtr<Preview> PreviewReader::cachedPreview(const PreviewKey& key) const
{
    std::lock_guard<std::mutex> guard(m_cacheLock);
    for (const auto& entry : m_cache.entries()) {
        if (entry.first == key)
            return entry.second;
    }
    return XpSharedPtr<Preview>();
}

size_t PreviewReader::cacheSize() const
{
    std::lock_guard<std::mutex> guard(m_cacheLock);
    return m_cache.size();
}

// Counts documents that are open and not yet finished; one still being opened is not in the map.
size_t PreviewReader::documentsInFlight() const
{
    std::lock_guard<std::mutex> guard(m_inFlightLock);
    return m_inFlight.size();
}

} // namespace pellora
