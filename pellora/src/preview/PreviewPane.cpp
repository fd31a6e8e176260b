/*
 * Shows one picture in a pane: it takes a record from the host's reader, keeps the record's images
 * in a buffer, and paints that buffer with the grid, the frame and a small navigator window.
 * setContents switches the record, links the pane to its signals and queues it for reading; the
 * signals are posted to the user-interface thread, where the update methods bring the quick
 * picture, then the developed tiles, then the finished image into the buffer. Scroll steps are
 * clamped here and handed to the host's broadcast, and applyScroll takes a step into the pane's
 * own state. With fit off, painting a JPEG may also ask for a sharper region, which arrives later
 * and causes another paint. The buffer guards its members with its own mutex.
 */
#include "pellora/preview/PreviewPane.h"

#include <algorithm>
#include <cstdint>
#include <functional>

#include <Qt>
#include <QWidget>

#include "base/XpFileOperation.h"
#include "browser/BbBadgeManager.h"
#include "engine/core/RawImageFile.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentManager.h"
#include "imaging/XpImageIoJpeg.h"
#include "imaging/XpPixmap.h"
#include "pellora/common/PlFramework.h"
#include "pellora/preview/PreviewPaneGeometry.h"
#include "pellora/preview/PreviewReader.h"
#include "uikit/LfControlPainter.h"
#include "uikit/LfMenu.h"
#include "uikit/LfMessage.h"
#include "uikit/LfTextManager.h"

namespace pellora {

namespace {

// The browser's mark of a file that has vanished.
constexpr int32_t kMissingFileBadge = 3;
// Painted above the reason when reading has ended without a developed image.
constexpr int32_t kUnreadablePictureBadge = 2;

// Why a file gave no picture, in words, naming the file.
XpString unreadableText(const XpString& name, XpResult failure)
{
    // Stays null for a failure that has no message of its own.
    const char16_t* key = nullptr;
    switch (failure) {
    case XP_E_NOT_THIS_FORMAT:
    case XP_E_JPEG_CMYK:
    case XP_E_IMAGE_SIZE_IMPOSSIBLE: {
        // The readers' own reason, in the words the converter uses for it.
        XpString text;
        const XpResult made = text.Format(getLocalizedString(u"Messages/PictureNotShown").GetString(),
                                          name.GetString(), getLocalizedErrorString(failure).GetString());
        return made == XP_OK ? text : name;
    }
    case XP_E_FILE_DATA:
    case XP_E_IMAGE_DATA:
    case XP_E_FILE_EOF:
        key = u"Messages/PictureDamaged";
        break;
    case XP_E_INVALID_ARG:
        key = u"Messages/PictureTooLarge";
        break;
    case XP_E_OUT_OF_MEMORY:
        key = u"Messages/PictureNoMemory";
        break;
    default:
        break;
    }
    XpString text;
    XpResult formatted = XP_OK;
    if (key) {
        formatted = text.Format(getLocalizedString(key).GetString(), name.GetString());
    } else {
        // Any other failure gives its code.
        XpString code;
        // At least four hexadecimal digits: a failure of 26 is written as 0x001A.
        code.Format(u"0x%04X", unsigned(failure));
        formatted = text.Format(getLocalizedString(u"Messages/PictureReadFailed").GetString(), name.GetString(),
                                code.GetString());
    }
    // The bare name stands in when formatting fails. Painting takes an empty reason to mean that
    // nothing went wrong, so the text given back should not be empty; the caller passes a question
    // mark when the path yields no name.
    return formatted == XP_OK ? text : name;
}

// Whether the rectangle `outer` holds all of `inner`.
bool covers(const XpRect& outer, const XpRect& inner)
{
    // Shared edges count as covered, so a rectangle covers itself. A region cut off at the
    // picture's border therefore still matches a visible part that ends at the same border.
    return outer.left <= inner.left && outer.top <= inner.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// Size of the first plane; a null pixmap or one without a plane gives 0 x 0, which the callers
// take as nothing to scale from.
XpSize pixmapSize(const XpSharedPtr<XpPixmapBase>& pixmap)
{
    const XpPlaneBase* plane = pixmap ? pixmap->GetPlane(0) : nullptr;
    return plane ? XpSize(plane->GetWidth(), plane->GetHeight()) : XpSize(0, 0);
}

} // namespace

// --- Image buffer ---------------------------------------------------------------------

void PreviewImageBuffer::setBase(const XpRect& imageArea, const XpSharedPtr<XpPixmapBase>& base)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // The tiles mark parts of the former detail image and go with it. The sharper region outlives
    // the change while the image area stays the same, because its scale and rectangle are measured
    // against that area.
    m_tiles.clear();
    if (imageArea != m_imageArea)
        m_region = XpSharedPtr<XpPixmapBase>();
    m_imageArea = imageArea;
    m_base = base;
    m_detail = XpSharedPtr<XpPixmapBase>();
}

// With a null base the detail image counts as finished and is drawn whole. With a base, only the
// tiles added after this call are drawn from the detail image, so a caller that refills the buffer
// loses the tiles gathered before.
void PreviewImageBuffer::setImages(const XpRect& imageArea, const XpSharedPtr<XpPixmapBase>& detail,
                                   const XpSharedPtr<XpPixmapBase>& base)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_tiles.clear();
    if (imageArea != m_imageArea)
        m_region = XpSharedPtr<XpPixmapBase>();
    m_imageArea = imageArea;
    m_detail = detail;
    m_base = base;
}

void PreviewImageBuffer::reset()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_tiles.clear();
    m_imageArea = XpRect();
    m_base = XpSharedPtr<XpPixmapBase>();
    m_detail = XpSharedPtr<XpPixmapBase>();
    m_region = XpSharedPtr<XpPixmapBase>();
}

// The first argument is the size of the whole picture at the region's scale, and the rectangle is
// in that scale's coordinates. For a picture 4000 wide held at a scale of 2000, a rectangle from
// 500 to 1000 stands for the picture's columns 1000 to 2000.
void PreviewImageBuffer::setRegion(const XpSize& scaledSize, const XpRect& rect,
                                   const XpSharedPtr<XpPixmapBase>& pixels)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_region = pixels;
    m_regionScale = scaledSize;
    m_regionRect = rect;
}

void PreviewImageBuffer::clearRegion()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_region = XpSharedPtr<XpPixmapBase>();
}

// Empty without a region, so that the rectangle left over from an earlier one is not taken for
// pixels still held.
XpRect PreviewImageBuffer::regionRect() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_region ? m_regionRect : XpRect();
}

// The 0 x 0 given without a region equals no scale that wantRegion compares it with, since a scale
// gets that far only when it is wider than the preview.
XpSize PreviewImageBuffer::regionScale() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_region ? m_regionScale : XpSize(0, 0);
}

// Compares widths alone, both pixmaps being of one picture; the base wins a tie.
XpSize PreviewImageBuffer::sharpestSize() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    const XpSize base = pixmapSize(m_base);
    const XpSize detail = pixmapSize(m_detail);
    return detail.x > base.x ? detail : base;
}

void PreviewImageBuffer::clearTiles()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_tiles.clear();
}

void PreviewImageBuffer::addTile(const XpRect& tile)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Tiles with the same top and bottom share a row: top 256 and bottom 512 give the key 256 *
    // 65536 + 512 = 16777728.
    m_tiles[tile.bottom + tile.top * 65536].push_back(tile);
}

bool PreviewImageBuffer::hasDetail() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return static_cast<bool>(m_detail);
}

bool PreviewImageBuffer::isEmpty() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return !m_base && !m_detail;
}

XpRect PreviewImageBuffer::imageArea() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_imageArea;
}

size_t PreviewImageBuffer::tileCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    size_t count = 0;
    for (const auto& row : m_tiles)
        count += row.second.size();
    return count;
}

// Draws in layers, each over the one before: the base, the detail image, then the sharper region.
// The source rectangle counts from the top left corner of the image area, not of the full image.
// The lock is held to the end, so the pixmaps cannot be exchanged halfway through.
void PreviewImageBuffer::draw(LfControlPainter& painter, const XpRect& destination, const XpRect& source)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_base) {
        // The base may be smaller than the area it stands for, so the source is scaled to its
        // pixels: with a base 1000 wide for an area 4000 wide, columns 400 to 800 come from about
        // 100 to 200.
        const XpRect from = previewBaseSource(source, m_imageArea.Size(), pixmapSize(m_base));
        if (from.Width() > 0 && from.Height() > 0)
            painter.drawDIB(*m_base, destination.left, destination.top, destination.Width(), destination.Height(),
                            from.left, from.top, from.Width(), from.Height());
    }
    drawDetail(painter, destination, source);
    if (!m_region)
        return;
    const XpSize area = m_imageArea.Size();
    // The source is brought to the region's scale, in which the region's rectangle is given; at
    // equal sizes there is nothing to convert.
    const XpRect scaledSource = m_regionScale == area ? source : previewBaseSource(source, area, m_regionScale);
    // The pixmap holds the region alone, so the region's corner is taken off to reach its pixels:
    // column 500 at that scale, in a region starting at 480, is the pixmap's column 20. No result
    // means that the region does not touch the part shown.
    const auto part = previewTileDraw(m_regionRect, scaledSource, destination,
                                      XpPoint(-m_regionRect.left, -m_regionRect.top));
    if (part)
        painter.drawDIB(*m_region, part->destination.left, part->destination.top, part->destination.Width(),
                        part->destination.Height(), part->source.left, part->source.top, part->source.Width(),
                        part->source.Height());
}

// Runs under the lock that draw has taken. It must not lock again, since a std::mutex cannot be
// taken twice by one thread.
void PreviewImageBuffer::drawDetail(LfControlPainter& painter, const XpRect& destination, const XpRect& source)
{
    if (!m_detail)
        return;
    // A developed image of a picture read at a reduced size is smaller than
    // the image area: its tiles and pixels are in its own coordinates.
    XpRect detailSource = source;
    XpPoint detailOrigin(m_imageArea.left, m_imageArea.top);
    const XpSize detailSize = pixmapSize(m_detail);
    if (detailSize.x > 0 && detailSize.y > 0 && detailSize != m_imageArea.Size()) {
        detailSource = previewBaseSource(source, m_imageArea.Size(), detailSize);
        detailOrigin = XpPoint(0, 0);
        if (detailSource.Width() <= 0 || detailSource.Height() <= 0)
            return;
    }
    auto drawPart = [&](const XpRect& tile) {
        const auto part = previewTileDraw(tile, detailSource, destination, detailOrigin);
        if (!part)
            return;
        painter.drawDIB(*m_detail, part->destination.left, part->destination.top, part->destination.Width(),
                        part->destination.Height(), part->source.left, part->source.top, part->source.Width(),
                        part->source.Height());
    };
    // No base means that the developed image is finished, so the whole source is drawn and the
    // tile list does not matter. Otherwise just the tiles announced so far are drawn, and the base
    // shows through everywhere else.
    if (!m_base) {
        drawPart(detailSource);
        return;
    }
    for (const auto& row : m_tiles)
        for (const XpRect& tile : row.second)
            drawPart(tile);
}

// --- Pane -----------------------------------------------------------------------------

namespace {

// A link that hands the firing on to a posting function (run on the
// signalling thread); alive while the pane is.
template <class T>
class PostingLink final : public LfLink<T> {
public:
    // The owner is held weakly, so a link does not prolong the pane's life; isAlive turns false
    // once the pane is gone.
    PostingLink(std::function<bool(const T&)> post, XpWeakPtr<LfObject> owner)
        : m_post(std::move(post)), m_owner(std::move(owner))
    {
    }
    // The result tells whether the call was posted, not how the work itself went.
    bool invoke(const T& value) override { return m_post(value); }
    bool isAlive() const override { return static_cast<bool>(m_owner.lock()); }
    LfLink<T>* clone() const override { return new PostingLink(*this); }

private:
    std::function<bool(const T&)> m_post;
    XpWeakPtr<LfObject> m_owner;
};

// A signal without a value needs its own form, because a reference to void cannot be a parameter
// type.
template <>
class PostingLink<void> final : public LfLink<void> {
public:
    PostingLink(std::function<bool()> post, XpWeakPtr<LfObject> owner)
        : m_post(std::move(post)), m_owner(std::move(owner))
    {
    }
    bool invoke() override { return m_post(); }
    bool isAlive() const override { return static_cast<bool>(m_owner.lock()); }
    LfLink<void>* clone() const override { return new PostingLink(*this); }

private:
    std::function<bool()> m_post;
    XpWeakPtr<LfObject> m_owner;
};

} // namespace

// Pane 0 starts out as the active one, so a later report of id 0 is no change for it and causes no
// repaint.
PreviewPane::PreviewPane(std::weak_ptr<PreviewPaneHost> host, int32_t index)
    : m_host(std::move(host)), m_index(index), m_active(index == 0)
{
    setDoubleBuffered(true);
    setClipChildren(true);
    m_navigator = lfCreate<NavigationWindow>(this);
    // Painted through an opaque buffer as the pane is: the developed
    // image's fourth byte is no alpha.
    m_navigator->setDoubleBuffered(true);
    m_navigator->setHidden(true);
    addChild(m_navigator);
    attachValueLinks();
}

PreviewPane::~PreviewPane()
{
    // Calls still queued for the pane are dropped.
    m_target.close();
    // The record is shared and may outlive the pane, so its links are cut here.
    killLinks();
}

void PreviewPane::attachValueLinks()
{
    m_values.activePaneID.changeLinks().add(
        LfDelegate<PreviewPane, int32_t, &PreviewPane::updateActivePaneID>(this));
    m_values.fit.changeLinks().add(LfDelegate<PreviewPane, bool, &PreviewPane::fitChanged>(this));
    m_values.gridSpacing.changeLinks().add(LfDelegate<PreviewPane, int32_t, &PreviewPane::gridChanged>(this));
    m_values.zoomRatio.changeLinks().add(LfDelegate<PreviewPane, double, &PreviewPane::zoomChanged>(this));
    m_values.navigatorVisible.changeLinks().add(
        LfDelegate<PreviewPane, bool, &PreviewPane::navigatorChanged>(this));
    m_values.thumbnailSync.changeLinks().add(
        LfDelegate<PreviewPane, bool, &PreviewPane::updateThumbsSyncState>(this));
}

// The change links were put on the pane's own values by the constructor, so they are already in
// place when those values are tied to the given ones.
void PreviewPane::bindValues(PreviewPaneValues& values)
{
    m_values.activePaneID.bind(values.activePaneID, true);
    m_values.fit.bind(values.fit, true);
    m_values.gridSpacing.bind(values.gridSpacing, true);
    m_values.zoomRatio.bind(values.zoomRatio, true);
    m_values.navigatorVisible.bind(values.navigatorVisible, true);
    m_values.thumbnailSync.bind(values.thumbnailSync, true);
}

void PreviewPane::updateFromConfig()
{
    updateNavigator();
    invalidate();
}

// Returns early when nothing changes. A change repaints the pane, since the frame colour depends
// on it, and a pane that becomes active also asks the reader to put its record first.
void PreviewPane::updateActivePaneID(const int32_t& id)
{
    const bool active = id == m_index;
    if (active == m_active)
        return;
    m_active = active;
    invalidate();
    if (!active || !m_preview)
        return;
    if (const std::shared_ptr<PreviewPaneHost> host = m_host.lock())
        if (PreviewReader* reader = host->previewReader())
            reader->prioritize(m_preview);
}

// Switching the synchronisation on makes the active pane alone select its file in the browser;
// switching it off does nothing here.
void PreviewPane::updateThumbsSyncState(const bool& on)
{
    if (on && isActive())
        selectInBrowser();
}

void PreviewPane::selectInBrowser()
{
    if (const std::shared_ptr<PreviewPaneHost> host = m_host.lock())
        host->selectInBrowser(*this);
}

bool PreviewPane::showContextMenu(LfPopupMenu& menu)
{
    const std::shared_ptr<PreviewPaneHost> host = m_host.lock();
    return host && host->fillContextMenu(*this, menu);
}

// --- Contents ---------------------------------------------------------------------------
// Everything here runs on the user-interface thread, so switching the
// record needs no lock of the pane's own.

void PreviewPane::killLinks()
{
    // The links are null until the first registerLinks. A killed link stays in its member until
    // the next registration replaces it, so the destructor may kill one that releasePreview has
    // already killed.
    if (m_documentLink)
        m_documentLink->kill();
    if (m_informationLink)
        m_informationLink->kill();
    if (m_imageRectLink)
        m_imageRectLink->kill();
    if (m_completedLink)
        m_completedLink->kill();
}

void PreviewPane::registerLinks()
{
    // Both references are weak, so a call waiting in the queue keeps neither the pane nor the
    // record alive. The target is copied because the links run on the signalling thread, which
    // should not reach into the pane for it.
    const XpWeakPtr<PreviewPane> self(sharedThis<PreviewPane>());
    const XpWeakPtr<Preview> record(m_preview);
    const UiTaskTarget target = m_target;
    // Runs the member on the user-interface thread while the pane still
    // shows the record that fired.
    auto poster = [self, record, target](void (PreviewPane::*member)()) {
        return [self, record, target, member]() {
            return target.post(0, [self, record, member]() {
                const XpSharedPtr<PreviewPane> pane = self.lock();
                const XpSharedPtr<Preview> shown = record.lock();
                // The pane may have moved on to another record between the signal and this call;
                // news of the former record must not touch the buffer of the new one.
                if (pane && shown && pane->m_preview.get() == shown.get())
                    (pane.get()->*member)();
            });
        };
    };
    auto postRect = [self, record, target](const XpRect& tile) {
        return target.post(0, [self, record, tile]() {
            const XpSharedPtr<PreviewPane> pane = self.lock();
            const XpSharedPtr<Preview> shown = record.lock();
            if (pane && shown && pane->m_preview.get() == shown.get())
                pane->updateImageRect(tile);
        });
    };
    const XpWeakPtr<LfObject> owner = weakThis();
    auto voidLink = [&](void (PreviewPane::*member)()) {
        return std::make_unique<LfKillableLink<void>>(
            XpSharedPtr<LfLink<void>>(new PostingLink<void>(poster(member), owner)));
    };
    m_documentLink = voidLink(&PreviewPane::updateDocument);
    m_informationLink = voidLink(&PreviewPane::updateDocumentInfo);
    m_completedLink = voidLink(&PreviewPane::updateOnCompletion);
    m_imageRectLink = std::make_unique<LfKillableLink<XpRect>>(
        XpSharedPtr<LfLink<XpRect>>(new PostingLink<XpRect>(postRect, owner)));
    m_preview->addDocumentChangedLink(*m_documentLink);
    m_preview->addInformationChangedLink(*m_informationLink);
    m_preview->addImageRectLink(*m_imageRectLink);
    m_preview->addCompletedLink(*m_completedLink);
}

// Lets go of the shown record, in an order that matters: the scroll position is stored while the
// record's key is still at hand, and the links are cut before the reading is cancelled, so that
// nothing signalled by the cancelling reaches the pane. The buffer, the messages and the pane's
// key are left to the caller.
void PreviewPane::releasePreview(PreviewPaneHost& host)
{
    if (!m_preview)
        return;
    host.storeScrollPosition(m_preview->key(), m_scroll);
    killLinks();
    if (PreviewReader* reader = host.previewReader())
        reader->cancel(m_preview);
    m_preview = XpSharedPtr<Preview>();
}

void PreviewPane::setContents(const PreviewKey& key)
{
    const std::shared_ptr<PreviewPaneHost> host = m_host.lock();
    if (!host)
        return;
    PreviewReader* reader = host->previewReader();
    // An empty key empties the pane. A key that comes while there is no reader is just remembered,
    // and what is shown stays.
    if (key.isEmpty() || !reader) {
        if (key.isEmpty())
            clearContents();
        else
            m_key = key;
        return;
    }
    m_key = key;
    // The record of the key; none when its file has gone, which shows the
    // file missing rather than the picture of another key.
    const XpSharedPtr<Preview> next = reader->request(key, m_index);
    if (!next) {
        // The name must not be empty, since an empty missing name paints a plain black pane
        // without a message; hence the question mark.
        const XpString name = XpFileOperation::GetFileName(key.getContentsKey().getLastPath());
        showWithoutPicture(*host, name.IsEmpty() ? XpString(u"?") : name);
        host->fileMissing(key);
        host->paneContentsChanged();
        return;
    }
    // Asking for the picture already shown keeps its record, buffer and scroll position, and the
    // host is not told of a change.
    if (m_preview && next->key() == m_preview->key())
        return;
    releasePreview(*host);
    m_missingName = XpString();
    m_unreadableReason = XpString();
    m_preview = next;
    // Offsets gathered for the former picture mean nothing in the new one. The scroll position
    // itself is replaced in updateDocument, by the one the host has stored for the key.
    m_dragOffset = XpPoint(0, 0);
    m_buffer.reset();
    forgetRegion();
    registerLinks();
    updateDocumentInfo();
    // Comes after registerLinks: a read that ended before the links were in place would send its
    // news to nobody.
    reader->enqueue(next);
    updateNavigator();
    if (next->isCompleted())
        invalidate();
    // Last: what follows the change (the layout, the thumbnail view, the
    // menus) may show other contents in this pane.
    host->paneContentsChanged();
}

void PreviewPane::clearContents()
{
    // Shown empty: no key, no record, nothing read for it.
    m_key = PreviewKey();
    const std::shared_ptr<PreviewPaneHost> host = m_host.lock();
    // A pane that is already empty stops here, so clearing it again does not bother the host. The
    // key has been dropped in any case.
    if (!host || (!m_preview && m_missingName.IsEmpty()))
        return;
    showWithoutPicture(*host, XpString());
    host->paneContentsChanged();
}

// Serves both the vanished file and the emptied pane: a name leads to the missing file message, an
// empty one to plain black. The record goes first, because releasing it stores the scroll position
// under its key.
void PreviewPane::showWithoutPicture(PreviewPaneHost& host, const XpString& missingName)
{
    releasePreview(host);
    m_missingName = missingName;
    m_unreadableReason = XpString();
    m_dragOffset = XpPoint(0, 0);
    m_buffer.reset();
    forgetRegion();
    invalidate();
    updateDocumentInfo();
    updateNavigator();
}

// Shows a given record as it stands, without asking the reader for it or linking to its signals.
// The buffer is therefore filled at once from what the record holds, and an unreadable file is
// noted here rather than on completion.
void PreviewPane::showPreview(const XpSharedPtr<Preview>& preview)
{
    killLinks();
    m_missingName = XpString();
    m_unreadableReason = XpString();
    m_preview = preview;
    if (!preview)
        m_key = PreviewKey();
    forgetRegion();
    fillBuffer();
    noteUnreadable();
    updateNavigator();
    invalidate();
}

// Chooses what to draw by how far the record has come. A completed one gives its developed image
// alone, which is drawn whole. Quick and developed together show the quick picture until tiles are
// added. A developed image that is neither complete nor backed by a quick picture leaves the
// buffer empty, and the pane black.
void PreviewPane::fillBuffer()
{
    if (!m_preview) {
        m_buffer.reset();
        return;
    }
    const XpSharedPtr<XpPixmapBase> developed = m_preview->getDevelopedImage();
    const XpSharedPtr<XpPixmapBase> quick = m_preview->getQuickImage();
    const XpRect area = m_preview->getImageRect();
    if (m_preview->isCompleted() && developed)
        m_buffer.setImages(area, developed, XpSharedPtr<XpPixmapBase>());
    else if (quick && developed)
        m_buffer.setImages(area, developed, quick);
    else if (quick)
        m_buffer.setBase(area, quick);
    else
        m_buffer.reset();
}

void PreviewPane::updateDocument()
{
    if (!m_preview)
        return;
    XpPoint cached(0, 0);
    const std::shared_ptr<PreviewPaneHost> host = m_host.lock();
    if (!host || !host->lookupScrollPosition(m_preview->key(), cached))
        cached = XpPoint(0, 0);
    m_scroll = cached;
    // A step of zero changes nothing by itself but brings the restored position within the limits
    // of the present pane and zoom.
    scrollBy(0, 0, false);
    updateNavigator();
    invalidate();
}

void PreviewPane::updateDocumentInfo()
{
    if (m_preview) {
        // Refilling the buffer drops its tiles, so a buffer that already has the developed image
        // for the same area is left alone.
        const XpSharedPtr<XpPixmapBase> quick = m_preview->getQuickImage();
        // A new picture, or the part of the image it stands for became known.
        if (quick && (!m_buffer.hasDetail() || m_buffer.imageArea() != m_preview->getImageRect())) {
            const XpSharedPtr<XpPixmapBase> developed = m_preview->getDevelopedImage();
            if (developed)
                m_buffer.setImages(m_preview->getImageRect(), developed, quick);
            else
                m_buffer.setBase(m_preview->getImageRect(), quick);
            invalidate();
        }
    }
    // Reached without a record as well, so the host also hears when the active pane has lost its
    // picture.
    if (isActive())
        if (const std::shared_ptr<PreviewPaneHost> host = m_host.lock())
            host->activePaneInformationChanged(m_index);
}

// Takes over the image area that the RAW file itself names, turned by the file's rotation. It
// needs a record, which updateImageRect has checked. It is called for each tile, and an area
// already in use must return early: refilling the buffer would throw away the tiles gathered so
// far.
void PreviewPane::adoptRawImageArea()
{
    const XpSharedPtr<BfDocumentLoader> loader = m_preview->getLoader();
    const XpSharedPtr<BfDocument> document = loader ? loader->getDocument() : XpSharedPtr<BfDocument>();
    if (!document || document->kind() != BfDocument::kKindRaw)
        return;
    vize_moriva::RawImageFile* raw = document->rawFile();
    if (!raw)
        return;
    const XpRect area = previewTurnedRect(raw->areaRect(), raw->width(), raw->height(), raw->rotation());
    if (area.Width() <= 0 || area.Height() <= 0 || area == m_preview->getImageRect())
        return;
    // The developed image is addressed in full-image coordinates: an area
    // outside it would show nothing of it.
    const XpSharedPtr<XpPixmapBase> developed = m_preview->getDevelopedImage();
    const XpSize extent = pixmapSize(developed);
    if (!developed || area.left < 0 || area.top < 0 || area.right > extent.x || area.bottom > extent.y)
        return;
    m_preview->setImageRect(area);
    m_buffer.setImages(area, m_preview->getDevelopedImage(), m_preview->getQuickImage());
}

void PreviewPane::updateImageRect(const XpRect& tile)
{
    // A completed record without a developed image has no pixels for a tile, so the pane is just
    // repainted.
    if (m_preview && (m_preview->hasDevelopedImage() || !m_preview->isCompleted())) {
        // Comes before the tile is added, since a new area both clears the tile list and changes
        // the corner the tile is measured from.
        adoptRawImageArea();
        // The developed image arrives after the quick picture: its tiles
        // need it in the buffer.
        const XpSharedPtr<XpPixmapBase> developed = m_preview->getDevelopedImage();
        if (developed && !m_buffer.hasDetail()) {
            const XpSharedPtr<XpPixmapBase> quick = m_preview->getQuickImage();
            if (quick)
                m_buffer.setImages(m_preview->getImageRect(), developed, quick);
        }
        const XpRect area = m_preview->getImageRect();
        // Tiles arrive in full image coordinates and are kept relative to the image area: with the
        // area starting at column 100, a tile at 1100 is stored at 1000.
        XpRect moved = tile;
        moved.Offset(-area.left, -area.top);
        m_buffer.addTile(moved);
        updateNavigator();
    }
    invalidate();
}

void PreviewPane::updateOnCompletion()
{
    if (!m_preview)
        return;
    if (const XpSharedPtr<XpPixmapBase> developed = m_preview->getDevelopedImage()) {
        // Without a base the finished image is drawn whole, so tiles are no longer needed.
        m_buffer.setImages(m_preview->getImageRect(), developed, XpSharedPtr<XpPixmapBase>());
        invalidate();
    }
    // Comes before the immediate repaint, so that this paint already shows the reason instead of a
    // stale picture.
    noteUnreadable();
    updateNow();
    updateNavigator();
    // The developed picture in the quick one's place (or none, the file
    // unreadable): what follows the active pane's picture hears of it.
    if (isActive())
        if (const std::shared_ptr<PreviewPaneHost> host = m_host.lock())
            host->activePaneInformationChanged(m_index);
}

// Turns a failed read into the text that painting shows in place of the picture. It acts when
// reading has ended, there is no developed image and the record names a failure; in any other
// state the pane is left as it is.
void PreviewPane::noteUnreadable()
{
    if (!m_preview || !m_preview->isCompleted() || m_preview->hasDevelopedImage())
        return;
    const XpResult failure = m_preview->getReadFailure();
    if (failure == XP_OK)
        return;
    const XpString name = XpFileOperation::GetFileName(m_preview->getPath());
    m_unreadableReason = unreadableText(name.IsEmpty() ? XpString(u"?") : name, failure);
    // A region still being read would otherwise be kept, never drawn.
    forgetRegion();
    m_buffer.reset();
    invalidate();
}

// Drops the sharper region and whatever was asked for it. A serial other than 0 means that a
// request is still open, and just then is the reader told to cancel. An answer already on its way
// is turned away in takeRegion, because the serial is back at 0. Clearing the refusal lets the
// next picture ask again.
void PreviewPane::forgetRegion()
{
    if (m_regionReader && m_regionSerial != 0)
        m_regionReader->cancel();
    m_buffer.clearRegion();
    m_regionAsked.reset();
    m_regionSerial = 0;
    m_regionRefused = false;
}

// Asks for a sharper part of the picture when the zoom shows more pixels than the preview holds.
// Painting calls it with the visible source in image area coordinates, so it runs often and
// returns early whenever there is nothing to gain.
void PreviewPane::wantRegion(const XpRect& source)
{
    if (!m_preview || m_regionRefused || !m_unreadableReason.IsEmpty() || source.Width() <= 0 ||
        source.Height() <= 0)
        return;
    // The previews that keep a reduced picture: JPEG files, by whichever
    // of their names the documents know.
    const XpString path = m_preview->getPath();
    if (BfDocumentManager::documentKindOf(path) != BfDocumentManager::kJpeg)
        return;
    const XpSize area = imageSize();
    const XpSize sharpest = m_buffer.sharpestSize();
    // A preview as wide as the image area has nothing sharper behind it.
    if (area.x <= 0 || area.y <= 0 || sharpest.x <= 0 || sharpest.x >= area.x)
        return;
    const double zoom = getZoomRatio();
    // The size of the whole picture as shown, fractions rounded up: 1001 at zoom 0.5 is 500.5 and
    // becomes 501. The cap is needed because converting a double beyond the int32_t range is
    // undefined.
    const XpSize shown(static_cast<int32_t>(std::min(area.x * zoom + 0.999, double(INT32_MAX))),
                       static_cast<int32_t>(std::min(area.y * zoom + 0.999, double(INT32_MAX))));
    // The scale is counted in eighths of the full size. An area 4000 wide at zoom 0.4 is shown
    // 1600 wide; three eighths would give 1500, too few, while four give 2000.
    const int32_t eighths = xpJpegCoveringEighths(area, shown);
    const XpSize scaled = xpJpegScaledSize(area, eighths);
    if (scaled.x <= sharpest.x)
        return; // the preview holds as much as is shown
    // The shown part at that scale, and a margin of half of it on each side.
    const double kx = double(scaled.x) / area.x;
    const double ky = double(scaled.y) / area.y;
    // Rounded outwards, so no visible pixel is left out: at a factor of 0.5, columns 101 to 301
    // become 50 to 151. The right and bottom edges stop at the scaled picture's own.
    XpRect visible(static_cast<int32_t>(source.left * kx), static_cast<int32_t>(source.top * ky),
                   static_cast<int32_t>(std::min(source.right * kx + 0.999, double(scaled.x))),
                   static_cast<int32_t>(std::min(source.bottom * ky + 0.999, double(scaled.y))));
    // The region already in the buffer serves as long as its scale is the same and the visible
    // part lies inside it.
    if (m_buffer.regionScale() == scaled && covers(m_buffer.regionRect(), visible))
        return;
    // A request still under way that will cover the visible part is left to finish; otherwise
    // repaints before the answer would keep asking anew.
    if (m_regionSerial != 0 && m_regionAsked && m_regionAsked->eighths == eighths &&
        covers(m_regionAsked->rect, visible))
        return;
    // The margin lets small scrolls do without another read: a visible part from 400 to 1200 grows
    // to 0 to 1600, so it can move by 400 either way.
    XpRect wanted = visible;
    wanted.Inflate(visible.Width() / 2, visible.Height() / 2);
    // Cut to the scaled picture. The rectangle is copied for the call because the result is
    // written into the same variable.
    if (!wanted.Intersect(XpRect(wanted), XpRect(0, 0, scaled.x, scaled.y)))
        return;
    // Created on first need, so a pane that asks for no region has no such reader. Its answer is
    // posted to the user-interface thread, and the pane is held weakly in case it is gone by then.
    // The result code is not passed on: null pixels tell of the failure.
    if (!m_regionReader) {
        const XpWeakPtr<PreviewPane> self(sharedThis<PreviewPane>());
        const UiTaskTarget target = m_target;
        m_regionReader = std::make_unique<PreviewRegionReader>(
            [self, target](uint64_t serial, const XpSharedPtr<XpPixmapBase>& pixels, XpResult) {
                target.post(0, [self, serial, pixels]() {
                    if (const XpSharedPtr<PreviewPane> pane = self.lock())
                        pane->takeRegion(serial, pixels);
                });
            });
    }
    PreviewRegion region;
    region.path = path;
    region.pictureSize = area;
    region.eighths = eighths;
    region.rect = wanted;
    // The answer brings just a serial and pixels, so the scale and the rectangle they belong to
    // are kept here for takeRegion. A newer request replaces both members, which makes an older
    // answer fail the serial check.
    m_regionAsked = region;
    m_regionSerial = m_regionReader->ask(region);
}

// Accepts the answer to the latest request and ignores others, such as one that arrives after the
// picture has changed. Serial 0 stands for no open request.
void PreviewPane::takeRegion(uint64_t serial, const XpSharedPtr<XpPixmapBase>& pixels)
{
    if (serial == 0 || serial != m_regionSerial || !m_regionAsked)
        return;
    m_regionSerial = 0;
    // Without the refusal mark each paint would ask for the same failing region again. It holds
    // until forgetRegion, that is, until the contents change.
    if (!pixels) {
        // The preview stays, enlarged.
        m_regionRefused = true;
        return;
    }
    m_buffer.setRegion(xpJpegScaledSize(m_regionAsked->pictureSize, m_regionAsked->eighths), m_regionAsked->rect,
                       pixels);
    invalidate();
}

XpSize PreviewPane::imageSize() const
{
    return m_preview ? m_preview->getImageRect().Size() : XpSize(0, 0);
}

XpRect PreviewPane::visibleImageRect() const
{
    if (!m_preview)
        return XpRect();
    return previewVisibleImageRect(imageSize(), m_scroll, clientRect().Size(), layoutZoom());
}

// The zoom ratio counts device pixels while the pane is laid out in the window's logical units, so
// it is divided by the device pixel ratio: zoom 1.0 on a screen of ratio 2 gives 0.5, and a
// picture 4000 wide takes 2000 units. Without a window the ratio counts as 1.
double PreviewPane::layoutZoom() const
{
    const QWidget* shown = window();
    const double ratio = shown ? shown->devicePixelRatioF() : 1.0;
    return ratio > 0 ? getZoomRatio() / ratio : getZoomRatio();
}

// The reverse of layoutZoom: the fit is found in logical units and turned into a device zoom. A
// layout fit of 0.25 on a screen of ratio 2 gives 0.5, which layoutZoom brings back to 0.25.
double PreviewPane::fitRatio() const
{
    const QWidget* shown = window();
    const double ratio = shown && shown->devicePixelRatioF() > 0 ? shown->devicePixelRatioF() : 1.0;
    return previewFitRatio(imageSize(), clientRect().Size()) * ratio;
}

// Works out how far the picture can really move and hands that step to the host; the pane's own
// position changes in applyScroll, not here. A fitted picture does not scroll. Without a record
// the step is zero, yet the zoom is still broadcast.
void PreviewPane::scrollBy(int32_t dx, int32_t dy, bool invertSync)
{
    if (isFit())
        return;
    const std::shared_ptr<PreviewPaneHost> host = m_host.lock();
    if (!host)
        return;
    XpPoint step(0, 0);
    const double zoom = getZoomRatio();
    if (m_preview) {
        // Added in 64 bits, since a large step on top of the position could overflow 32; the sum
        // is then cut to the range of a point.
        const int64_t x = int64_t(m_scroll.x) + dx;
        const int64_t y = int64_t(m_scroll.y) + dy;
        const XpPoint wanted(int32_t(std::clamp<int64_t>(x, int64_t(INT32_MIN), int64_t(INT32_MAX))),
                             int32_t(std::clamp<int64_t>(y, int64_t(INT32_MIN), int64_t(INT32_MAX))));
        const XpRect c = previewVisibleImageRect(imageSize(), wanted, clientRect().Size(), layoutZoom());
        // The step is what remains after clamping. An image 4000 wide in a pane 1500 wide at
        // layout zoom 1 can start at 2500 at most, so a scroll from 2400 by 300 gives a step of
        // 100.
        step = XpPoint(c.left - m_scroll.x, c.top - m_scroll.y);
    }
    host->broadcastScroll(*this, step, zoom, invertSync);
}

// The pane that scrolled moves its position and drops its drag offset. Another pane that is in
// sync gathers the step in its offset until commitDrag, and one that is not takes over just the
// zoom.
void PreviewPane::applyScroll(bool sync, int32_t dx, int32_t dy, double zoom, const PreviewPane* source)
{
    // Set first, because the visible area passed to the reader below is computed from it.
    m_values.zoomRatio = zoom;
    if (source == this) {
        m_scroll = XpPoint(m_scroll.x + dx, m_scroll.y + dy);
        m_dragOffset = XpPoint(0, 0);
    } else if (sync) {
        m_dragOffset = XpPoint(m_dragOffset.x + dx, m_dragOffset.y + dy);
    }
    if (m_preview)
        if (const std::shared_ptr<PreviewPaneHost> host = m_host.lock())
            if (PreviewReader* reader = host->previewReader())
                reader->setVisibleArea(m_preview, visibleImageRect());
    invalidate();
    m_navigator->invalidate();
}

// Folds the gathered offset into the scroll position: 100 with an offset of 50 becomes 150. The
// sum is clamped to the picture, and whatever lies beyond the edge is lost with the offset.
void PreviewPane::commitDrag()
{
    if (m_preview) {
        const XpRect c = previewVisibleImageRect(imageSize(),
                                                 XpPoint(m_scroll.x + m_dragOffset.x, m_scroll.y + m_dragOffset.y),
                                                 clientRect().Size(), layoutZoom());
        m_scroll = XpPoint(c.left, c.top);
    }
    m_dragOffset = XpPoint(0, 0);
    invalidate();
    m_navigator->invalidate();
}

void PreviewPane::zoomAtPoint(bool larger, const XpPoint& point)
{
    const std::shared_ptr<PreviewPaneHost> host = m_host.lock();
    if (!host)
        return;
    // Taken before the zoom changes, while position and zoom still match what is on the screen;
    // the step below needs the new zoom. If the host does not change the zoom, nothing scrolls.
    const XpPoint imagePoint = previewImagePointAt(point, m_scroll, layoutZoom());
    if (!host->stepZoom(*this, larger))
        return;
    const XpPoint step = previewCenterOnStep(imagePoint, m_scroll, clientRect().Size(), layoutZoom());
    scrollBy(step.x, step.y, false);
}

void PreviewPane::updateNavigator()
{
    // The full image's size; while neither the developed image nor the
    // workspace knows it, the part the quick picture stands for.
    XpSize full(0, 0);
    if (m_preview) {
        full = m_preview->getImageSize(true);
        if (full.x <= 0 || full.y <= 0)
            full = m_preview->getImageRect().Size();
    }
    const auto place = previewNavigatorPlace(isFit(), m_values.navigatorVisible.get(), static_cast<bool>(m_preview),
                                             full, clientRect().Size());
    if (!place) {
        m_navigator->setHidden(true);
        return;
    }
    const XpRect client = clientRect();
    m_navigator->setScale(place->scale);
    // The place is given relative to the pane's bottom right corner: a left of -210 in a pane
    // whose right edge is 1000 puts the navigator at 790.
    m_navigator->setBounds(XpRect(client.right + place->itemRect.left, client.bottom + place->itemRect.top,
                                  client.right + place->itemRect.right, client.bottom + place->itemRect.bottom));
    m_navigator->setHidden(false);
    m_navigator->invalidate();
}

void PreviewPane::onSize()
{
    LfPanel::onSize();
    updateNavigator();
}

// The states are tested in order: a missing file, an unreadable one, nothing to draw yet, then the
// picture. Grid and frame come last, to lie over whatever was painted. A painter of another kind
// paints nothing.
void PreviewPane::paintContents(LfPainter* painter)
{
    auto* own = dynamic_cast<LfControlPainter*>(painter);
    if (!own)
        return;
    const XpRect s = clientRect();
    const XpColor black(0, 0, 0);
    XpRect fitted;
    // What the buffer holds, not what the record holds meanwhile: the
    // record's news reach the pane only through its posted targets.
    if (!m_preview && !m_missingName.IsEmpty()) {
        own->fillRect(s, black);
        paintMissingFile(*own, s);
    } else if (m_preview && !m_unreadableReason.IsEmpty()) {
        own->fillRect(s, black);
        paintMarkAndText(*own, s, kUnreadablePictureBadge, m_unreadableReason);
    } else if (!m_preview || m_buffer.isEmpty()) {
        own->fillRect(s, black);
    } else {
        const XpSize size = imageSize();
        if (isFit()) {
            fitted = previewFittedRect(size, s);
            // Blackens just the border around the picture; the inside is left to the buffer.
            own->fillFrameBand(s, fitted, black);
            if (fitted.Width() > 0)
                m_buffer.draw(*own, fitted, XpRect(0, 0, size.x, size.y));
            else
                own->fillRect(s, black);
        } else {
            const PreviewPaintRects rects = previewPaintRectsFitOff(size, m_scroll, m_dragOffset, s, layoutZoom());
            // The position and offset that the layout settled on are kept, so later scrolls start
            // from what was really painted. The resize handler does not touch them itself.
            m_scroll = rects.scroll;
            m_dragOffset = rects.dragOffset;
            if (rects.inner.Width() > 0 && rects.inner.Height() > 0) {
                own->fillFrameBand(s, rects.inner, black);
                // Asked before drawing but answered later: this paint uses what the buffer holds
                // now, and the region's arrival causes another.
                wantRegion(rects.source);
                m_buffer.draw(*own, rects.destination, rects.source);
            } else {
                own->fillRect(s, black);
            }
        }
    }
    paintGrid(*own, s, fitted);
    const std::shared_ptr<PreviewPaneHost> host = m_host.lock();
    // A single pane needs no mark of being active. With more, a frame two units wide is painted
    // over the edge of the contents.
    if (host && host->paneCount() != 1) {
        XpRect inner = s;
        inner.Inflate(-2, -2);
        own->fillFrameBand(s, inner, isActive() ? kActiveFrame : kInactiveFrame);
    }
}

void PreviewPane::paintMissingFile(LfControlPainter& painter, const XpRect& client)
{
    XpString text;
    if (text.Format(getLocalizedString(u"Messages/FileMissing").GetString(), m_missingName.GetString()) != 0)
        text = m_missingName;
    paintMarkAndText(painter, client, kMissingFileBadge, text);
}

void PreviewPane::paintMarkAndText(LfControlPainter& painter, const XpRect& client, int32_t badgeSlot,
                                   const XpString& text)
{
    // The mark the file's thumbnail carries, then the message below it.
    constexpr int32_t kTextHeight = 12;
    constexpr int32_t kGap = 8;
    // The panes' own table: the browser's belongs to the threads that draw
    // the tiles.
    static browser::BbBadgeManager badges;
    const XpSharedPtr<XpPixmapBase> badge = badges.getBadge(badgeSlot);
    const int32_t badgeHeight = badge ? badge->GetHeight() : 0;
    // Centres the mark, the gap and room for two lines of text as one block: in a pane 600 high
    // with a mark 48 high, the top is (600 - 48 - 8 - 24) / 2 = 260 and the text begins at 316.
    const int32_t top = client.top + (client.Height() - badgeHeight - kGap - 2 * kTextHeight) / 2;
    // A mark larger than the pane is left out rather than cut off; the text keeps its place.
    if (badge && badge->GetWidth() <= client.Width() && badgeHeight <= client.Height()) {
        const int32_t left = client.left + (client.Width() - badge->GetWidth()) / 2;
        painter.drawDIB(*badge, left, top, badge->GetWidth(), badgeHeight, 0, 0, badge->GetWidth(), badgeHeight);
    }
    const XpRect line(client.left + 4, top + badgeHeight + kGap, client.right - 4, client.bottom);
    painter.drawText(text, line, kTextHeight, XpColor(255, 255, 255), LF_TEXT_CENTER | LF_TEXT_SHORTEN);
}

void PreviewPane::paintGrid(LfControlPainter& painter, const XpRect& client, const XpRect& fitted)
{
    const int32_t grid = m_values.gridSpacing.get();
    // A spacing below 2 draws no grid, and neither does a pane without a record.
    if (grid < 2 || !m_preview)
        return;
    const double zoom = layoutZoom();
    // Includes the drag offset, so the grid moves along with the picture while another pane is
    // being dragged.
    const XpRect visible = previewVisibleImageRect(
        imageSize(), XpPoint(m_scroll.x + m_dragOffset.x, m_scroll.y + m_dragOffset.y), client.Size(), zoom);
    const PreviewGridLines lines = previewGridLines(grid, isFit(), client, fitted, visible, m_scroll, zoom);
    const XpColor white(255, 255, 255);
    for (int32_t x : lines.xs)
        painter.drawLine(LF_PEN_DOT, XpPoint(x, lines.area.top), XpPoint(x, lines.area.bottom), 1, kGridColor, white);
    for (int32_t y : lines.ys)
        painter.drawLine(LF_PEN_DOT, XpPoint(lines.area.left, y), XpPoint(lines.area.right, y), 1, kGridColor, white);
}

void PreviewPane::onLeftDoubleClick(LfMouseMessage&)
{
    setFit(!isFit());
}

void PreviewPane::onLeftDown(LfMouseMessage& message)
{
    // Cleared at each press, so a plain click commits nothing when the button comes up.
    m_moved = false;
    m_lastPoint = XpPoint(message.x, message.y);
    if (QWidget* widget = window())
        lfSetCursor(LF_CURSOR_SIZE_ALL, widget);
    activate();
    setFocus();
    selectInBrowser();
}

void PreviewPane::onLeftUp(LfMouseMessage&)
{
    if (QWidget* widget = window())
        lfSetArrowCursor(widget);
    if (!m_moved)
        return;
    m_moved = false;
    // The host is asked to commit for the panes, since those moving in sync have gathered offsets
    // during the drag.
    commitDragAll();
}

void PreviewPane::commitDragAll()
{
    if (const std::shared_ptr<PreviewPaneHost> host = m_host.lock())
        host->commitDragAll();
}

XpRect PreviewPane::imageSource() const
{
    // The developed image is the full image: the navigator shows its image
    // area; the quick picture stands for that area whole.
    if (m_preview && m_preview->isCompleted() && m_preview->getDevelopedImage())
        return m_preview->getImageRect();
    return XpRect();
}

XpSharedPtr<XpPixmapBase> PreviewPane::bestImage() const
{
    // What the record holds, drawn yet or not (a preview read before is
    // complete at once and sends no later news); a file shown unreadable
    // has none.
    if (!m_preview || !m_unreadableReason.IsEmpty() || (m_preview->isCompleted() && !m_preview->hasDevelopedImage()))
        return XpSharedPtr<XpPixmapBase>();
    if (const XpSharedPtr<XpPixmapBase> developed = m_preview->getDevelopedImage())
        if (m_preview->isCompleted())
            return developed;
    // Until completion the quick picture is preferred, as the developed image may still lack
    // tiles. Where there is no quick picture, the unfinished image is better than none.
    const XpSharedPtr<XpPixmapBase> quick = m_preview->getQuickImage();
    return quick ? quick : m_preview->getDevelopedImage();
}

void PreviewPane::onRightDown(LfMouseMessage& message)
{
    activate();
    setFocus();
    selectInBrowser();
    LfPopupMenu menu;
    if (!showContextMenu(menu))
        return;
    setPressedButtons(0);
    menu.track(XpPoint(message.x, message.y), sharedThis<LfControl>());
}

void PreviewPane::onMiddleDown(LfMouseMessage&)
{
    setFocus();
}

void PreviewPane::onMouseMove(LfMouseMessage& message)
{
    // The left button must be the only one held; pressing another as well stops the dragging.
    if (isFit() || message.heldButtons != LF_BUTTON_LEFT)
        return;
    // Last point minus present one, so the picture follows the hand: moving from 300 to 320 gives
    // -20, and a scroll position of 500 becomes 480.
    const int32_t dx = m_lastPoint.x - message.x;
    const int32_t dy = m_lastPoint.y - message.y;
    // Moved on with each message, because the steps add up; measuring from the first press would
    // count the earlier movement again.
    m_lastPoint = XpPoint(message.x, message.y);
    m_moved = true;
    scrollBy(dx, dy, (message.modifiers & LF_MOD_CTRL) != 0);
}

void PreviewPane::onMouseWheel(LfMouseMessage& message)
{
    if (message.modifiers & LF_MOD_CTRL) {
        // The vertical delta is used when there is one, the plain wheel delta otherwise; its sign
        // picks the direction of the zoom.
        const int32_t delta = message.wheelDeltaY ? message.wheelDeltaY : message.wheelDelta;
        zoomAtPoint(delta > 0, XpPoint(message.x, message.y));
        return;
    }
    const XpPoint step = previewWheelScrollStep(message.wheelDeltaX, message.wheelDeltaY);
    scrollBy(step.x, step.y, false);
}

void PreviewPane::onKeyDown(LfKeyMessage& message)
{
    const std::shared_ptr<PreviewPaneHost> host = m_host.lock();
    if (message.key == Qt::Key_Backspace) {
        if (host)
            host->viewThumbnail();
    } else if ((message.key == Qt::Key_Tab || message.key == Qt::Key_Backtab) && (message.modifiers & LF_MOD_CTRL)) {
        activate();
        // Qt reports Shift+Tab as Key_Backtab, so both keys are accepted above, and either that
        // key or a held Shift passes false for the direction.
        if (host)
            host->rotatePanes((message.modifiers & LF_MOD_SHIFT) == 0 && message.key == Qt::Key_Tab);
    } else {
        // Tab without Ctrl also ends up here, among the keys that may scroll.
        const XpPoint step = previewKeyScrollStep(message.key);
        scrollBy(step.x, step.y, false);
        return;
    }
    // A zero step after the host's commands clamps the position again and broadcasts the zoom;
    // with fit on it does nothing.
    scrollBy(0, 0, false);
}

} // namespace pellora
