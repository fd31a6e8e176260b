/*
 * Gets a document ready for printing by having two pixmaps converted, first the preview for the
 * screen and then the one for the printer. prepare() settles version and colour space and starts
 * the sequence; advance() asks for whichever pixmap is absent, and a conversion-finished
 * notification calls it again until both exist. printPixmap() decides what counts as finished, so
 * its colour space rule has to agree with requestPrintConversion(). release() cancels the work and
 * drops both pixmaps.
 */
#include "framework/BfViewPrintPreview.h"

#include "framework/BfApplicationServices.h"
#include "framework/BfConvertRequest.h"
#include "framework/BfDocument.h"
#include "framework/BfNotification.h"
#include "framework/BfPixmap.h"
#include "framework/BfTile.h"
#include "framework/BfTransaction.h"
#include "framework/IBfDocumentViewServices.h"
#include "BfDocumentChangePost.h"

namespace {

constexpr int32_t kPreviewLevel = 1;
constexpr int32_t kPrintLevel = 3;

} // namespace

int32_t BfViewPrintPreview::screenColorSpace()
{
    IBfDocumentViewServices* services = bfDocumentViewServices();
    return services && services->useMonitorProfile() ? 2 : 1;
}

bool BfViewPrintPreview::isConverting() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_converting;
}

int32_t BfViewPrintPreview::printColorSpace() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_printColorSpace;
}

int32_t BfViewPrintPreview::pendingType() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_pendingType;
}

XpSharedPtr<BfPixmap> BfViewPrintPreview::printPixmap(bool forPrint) const
{
    const XpSharedPtr<BfDocument> shown = document();
    IBfDocumentViewServices* services = bfDocumentViewServices();
    if (!shown || !services)
        return XpSharedPtr<BfPixmap>();
    const int32_t type = forPrint ? kPrintPixmapType : kPreviewPixmapType;
    const int32_t space = forPrint ? printColorSpace() : screenColorSpace();
    // A pixmap counts once its tiles are all done and it is in the wanted colour space. A print
    // pixmap left from another colour space is thus refused without having to be removed.
    for (int32_t level = kPreviewLevel; level <= kPrintLevel; ++level) {
        XpSharedPtr<BfPixmap> pixmap = services->displayPixmap(shown, type, 0, level, false);
        if (pixmap && pixmap->colorSpace() == space && pixmap->tiles().allDone())
            return pixmap;
    }
    return XpSharedPtr<BfPixmap>();
}

// Looks at the pixmaps instead of counting conversions: with neither ready it asks for the
// preview, with the preview ready it asks for the print pixmap, and with both it clears the
// converting state.
void BfViewPrintPreview::advance()
{
    if (!printPixmap(false)) {
        requestPrintConversion(false);
        return;
    }
    if (!printPixmap(true)) {
        requestPrintConversion(true);
        return;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_converting = false;
    m_pendingType = 0;
}

void BfViewPrintPreview::setVersion(int32_t version)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_version = version;
}

int32_t BfViewPrintPreview::version() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_version;
}

bool BfViewPrintPreview::prepare(int32_t colorSpace)
{
    const XpSharedPtr<BfDocument> shown = document();
    // Without a loaded document nothing is started and the present state is reported.
    if (!shown || !shown->isLoaded())
        return isConverting();
    bool versionChanged = false;
    const int32_t wanted = version();
    // A negative version leaves the document's applied version as it is.
    if (wanted >= 0) {
        bool switchNeeded;
        {
            BfDocumentReadLock read(*shown);
            switchNeeded = shown->versions().appliedVersionId() != wanted && shown->versions().findVersion(wanted);
        }
        if (switchNeeded) {
            IBfDocumentViewServices* services = bfDocumentViewServices();
            versionChanged = services && services->switchAppliedVersion(shown, wanted) == XP_OK;
        }
    }
    bool startOver;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        startOver = m_converting || colorSpace != m_printColorSpace || versionChanged;
    }
    if (startOver) {
        // Cancelled before advance() requests new work below, so that the cancel can't hit the new
        // conversion.
        if (IBfDocumentViewServices* services = bfDocumentViewServices())
            services->cancelAllConversions(shown);
    }
    // Pixmaps made with the settings before the switch are stale.
    if (versionChanged) {
        // They would still pass the check in printPixmap(), as a version switch alone doesn't
        // change the wanted colour space.
        BfDocumentWriteLock lock(*shown);
        shown->image(0).removePixmapType(kPrintPixmapType);
        shown->image(0).removePixmapType(kPreviewPixmapType);
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (startOver)
            m_printColorSpace = colorSpace;
        // Set before advance(), which clears it again when both pixmaps are already there;
        // prepare() then returns false and there is nothing to wait for.
        m_converting = true;
    }
    advance();
    return isConverting();
}

void BfViewPrintPreview::requestPrintConversion(bool forPrint)
{
    const XpSharedPtr<BfDocument> shown = document();
    IBfDocumentViewServices* services = bfDocumentViewServices();
    if (!shown || !services)
        return;
    const bool monitorProfile = !forPrint && services->useMonitorProfile();
    BfConvertRequest request;
    request.pixmapType = forPrint ? kPrintPixmapType : kPreviewPixmapType;
    request.imageIndex = 0;
    // The preview uses 2 with a monitor profile, else 1, the same values screenColorSpace()
    // returns. If they differed, printPixmap() would refuse the result and advance() would request
    // the preview again after each finish.
    request.colorSpace = forPrint ? printColorSpace() : (monitorProfile ? 2 : 1);
    request.level = forPrint ? kPrintLevel : kPreviewLevel;
    request.singleLevel = true;
    request.flags = 3;
    request.converterOptions = 0;
    request.cancelRunning = true;
    if (monitorProfile)
        request.profilePath = services->monitorProfilePath();
    request.aspectMaskMode = 0;
    {
        // Stored before the request, since notify() compares it when converted parts are reported.
        std::lock_guard<std::mutex> guard(m_lock);
        m_pendingType = request.pixmapType;
    }
    services->requestConversion(shown, request, 0);
}

void BfViewPrintPreview::release()
{
    const XpSharedPtr<BfDocument> shown = document();
    if (!shown)
        return;
    if (IBfDocumentViewServices* services = bfDocumentViewServices())
        services->cancelAllConversions(shown);
    {
        BfDocumentWriteLock lock(*shown);
        shown->image(0).removePixmapType(kPrintPixmapType);
        shown->image(0).removePixmapType(kPreviewPixmapType);
    }
    bfPostDocumentChange(shown, bfNotificationImagesInvalid);
}

bool BfViewPrintPreview::notify(XpSharedPtr<BfNotification> notification)
{
    if (!notification)
        return false;
    const XpSharedPtr<BfDocument> about = notification->getDocument();
    if (!about || about.get() != document().get())
        return false;
    switch (notification->getCode()) {
    case bfNotificationTaskConverted:
        // Repaints as parts of the preview arrive; parts of the print pixmap are passed over.
        if (pendingType() == kPreviewPixmapType)
            requestUpdate();
        break;
    case bfNotificationConversionFinished:
        if (isConverting()) {
            advance();
            requestUpdate();
        }
        break;
    default:
        break;
    }
    return false;
}
