/*
 * Holds what is known about one previewed picture: its images, rectangle, read state, loader and
 * information lines, together with the signals that announce changes. Setters only store;
 * announcing a change is a separate fire call. State is guarded by m_lock and the signals by the
 * recursive m_signalLock, so a link that runs during a fire can call the getters. Path and
 * contents are not stored but looked up through the workspace's database by the key.
 */
#include "pellora/preview/Preview.h"

#include "browser/BbContents.h"
#include "framework/BfDevelopmentParameters.h"
#include "imaging/XpPixmap.h"
#include "pellora/workspace/PlApplication.h"
#include "pellora/workspace/PlDatabaseAccessor.h"

namespace pellora {

namespace {

PlDatabaseAccessor* workspaceAccessor()
{
    PlApplication* application = PlApplication::getInstance();
    return application ? application->getDatabaseAccessor() : nullptr;
}

XpPoint sizeOf(const XpSharedPtr<XpPixmapBase>& image)
{
    const XpPlaneBase* plane = image ? image->GetPlane(0) : nullptr;
    return plane ? XpPoint(plane->GetWidth(), plane->GetHeight()) : XpPoint(0, 0);
}

} // namespace

// Orders by contents first, then by version, and returns 0 only when both agree.
int32_t PreviewKey::compare(const PreviewKey& other) const
{
    if (const int32_t byContents = m_contents.compare(other.m_contents))
        return byContents;
    if (m_version != other.m_version)
        return m_version < other.m_version ? -1 : 1;
    return 0;
}

uint32_t PreviewKey::hash() const
{
    // Must use nothing that compare() ignores, so that equal keys hash alike. The unsigned
    // arithmetic wraps, which makes a negative version harmless here.
    return m_contents.hash() + static_cast<uint32_t>(m_version) * 0x5346131u;
}

Preview::Preview(const PreviewKey& key, int32_t paneIndex)
    : m_key(key), m_paneIndex(paneIndex)
{
}

Preview::~Preview() = default;

XpString Preview::getPath() const
{
    if (PlDatabaseAccessor* accessor = workspaceAccessor())
        return accessor->getKeyPath(m_key.getContentsKey());
    const browser::BbContentsKey& contents = m_key.getContentsKey();
    // Without a database the key can name the file only if it holds exactly one path. Otherwise
    // the result is empty.
    return contents.getPathCount() == 1 ? contents.getLastPath() : XpString();
}

XpSharedPtr<browser::BbContents> Preview::getContents() const
{
    PlDatabaseAccessor* accessor = workspaceAccessor();
    return accessor ? accessor->findContents(m_key.getContentsKey()) : XpSharedPtr<browser::BbContents>();
}

PreviewContents Preview::getPreviewContents() const
{
    PreviewContents contents;
    // The contents can be null here, when there is no database or it doesn't find the key.
    contents.contents = getContents();
    contents.versionIndex = m_key.getVersion();
    return contents;
}

XpSharedPtr<XpPixmapBase> Preview::getDevelopedImage() const
{
    // The pointer is copied under the lock, so the caller's image stays alive even if another
    // thread replaces it right afterwards. The other image getters work the same way.
    std::lock_guard<std::mutex> guard(m_lock);
    return m_developed;
}

XpSharedPtr<XpPixmapBase> Preview::getQuickImage() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_quick;
}

XpSharedPtr<XpPixmapBase> Preview::getImageC() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_imageC;
}

void Preview::setDevelopedImage(const XpSharedPtr<XpPixmapBase>& image)
{
    // Declared before the guard so that it is destroyed after the guard has unlocked. If this was
    // the last reference, the old pixels are freed outside the lock. The order of these two lines
    // matters in the other image setters too.
    XpSharedPtr<XpPixmapBase> previous;
    std::lock_guard<std::mutex> guard(m_lock);
    previous = std::exchange(m_developed, image);
}

void Preview::setQuickImage(const XpSharedPtr<XpPixmapBase>& image)
{
    XpSharedPtr<XpPixmapBase> previous;
    std::lock_guard<std::mutex> guard(m_lock);
    previous = std::exchange(m_quick, image);
}

void Preview::setImageC(const XpSharedPtr<XpPixmapBase>& image)
{
    XpSharedPtr<XpPixmapBase> previous;
    std::lock_guard<std::mutex> guard(m_lock);
    previous = std::exchange(m_imageC, image);
}

bool Preview::hasDevelopedImage() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return static_cast<bool>(m_developed);
}

XpSharedPtr<XpPixmapBase> Preview::bestImage() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    // The order is image C, then the quick image, then the developed one. The quick image
    // therefore hides a developed one until setCompleted(true) drops it.
    if (m_imageC)
        return m_imageC;
    if (m_quick)
        return m_quick;
    return m_developed;
}

XpRect Preview::getImageRect() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    // An empty default rectangle means that none was set, and the developed image's full size
    // stands in for it. With no image either, the default rectangle is returned.
    if (m_imageRect == XpRect() && m_developed)
        return XpRect(XpPoint(0, 0), sizeOf(m_developed));
    return m_imageRect;
}

void Preview::setImageRect(const XpRect& rect)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_imageRect = rect;
}

XpPoint Preview::getImageSize(bool useContents) const
{
    {
        // The lock covers this block alone, so the database lookup below runs without it.
        std::lock_guard<std::mutex> guard(m_lock);
        // A set rectangle takes precedence over the pixel size: for a 6000 by 4000 image with a
        // rectangle 3000 by 2000, the answer is 3000 by 2000.
        if (m_developed)
            return m_imageRect == XpRect() ? sizeOf(m_developed) : m_imageRect.Size();
    }
    int32_t width = 0;
    int32_t height = 0;
    // Before development the size can come from the database, if the caller allows that lookup. A
    // result of 0 by 0 means unknown.
    if (useContents) {
        const XpSharedPtr<browser::BbContents> contents = getContents();
        if (contents && contents->getImageSize(&width, &height))
            return XpPoint(width, height);
    }
    return XpPoint(0, 0);
}

XpResult Preview::getReadFailure() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_readFailure;
}

void Preview::setReadFailure(XpResult failure)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_readFailure = failure;
}

bool Preview::isCompleted() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_completed;
}

void Preview::setCompleted(bool completed)
{
    // Takes over the quick image on completion and, being declared before the guard, releases it
    // after the unlock. Setting the flag back to false doesn't bring the image back.
    XpSharedPtr<XpPixmapBase> quick;
    std::lock_guard<std::mutex> guard(m_lock);
    m_completed = completed;
    if (completed)
        quick.swap(m_quick);
}

bool Preview::isReleased() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_released;
}

void Preview::setReleased(bool released)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_released = released;
}

XpSharedPtr<BfDevelopmentParameters> Preview::getDevelopmentParameters() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_parameters;
}

void Preview::setDevelopmentParameters(const XpSharedPtr<BfDevelopmentParameters>& parameters)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_parameters = parameters;
}

Preview::InformationLines Preview::getInformationLines() const
{
    // Returns a copy, so the caller can go through the lines while another thread replaces them.
    std::lock_guard<std::mutex> guard(m_lock);
    return m_information;
}

void Preview::setInformationLines(InformationLines lines)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_information = std::move(lines);
}

XpSharedPtr<BfDocumentLoader> Preview::getLoader() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_loader;
}

void Preview::startLoader(std::shared_ptr<BfDocumentLoader::Controller> controller,
                          const BfDocumentOpenOptions& options)
{
    // Built before the lock is taken, because getPath() may go to the database. After the swap
    // this variable holds the previous loader.
    XpSharedPtr<BfDocumentLoader> loader(new BfDocumentLoader(getPath(), std::move(controller), options));
    {
        std::lock_guard<std::mutex> guard(m_lock);
        std::swap(m_loader, loader);
    }
    // The previous loader, if this was its last holder, closes its document
    // here, outside the lock.
}

void Preview::resetLoader()
{
    // Leaves the record without a loader. The old one is released when this variable goes out of
    // scope, after the inner block has unlocked.
    XpSharedPtr<BfDocumentLoader> loader;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        std::swap(m_loader, loader);
    }
}

void Preview::addInformationChangedLink(const LfLink<void>& link)
{
    // The lock is recursive because links run while it is held: a link may add another or fire
    // again on the same thread without deadlock. Other threads wait until the fire has ended, so a
    // link must not block on a thread that needs this lock.
    std::lock_guard<std::recursive_mutex> guard(m_signalLock);
    m_informationChanged.add(link);
}

void Preview::fireInformationChanged()
{
    std::lock_guard<std::recursive_mutex> guard(m_signalLock);
    m_informationChanged.fire();
}

void Preview::addDocumentChangedLink(const LfLink<void>& link)
{
    std::lock_guard<std::recursive_mutex> guard(m_signalLock);
    m_documentChanged.add(link);
}

void Preview::fireDocumentChanged()
{
    std::lock_guard<std::recursive_mutex> guard(m_signalLock);
    m_documentChanged.fire();
}

void Preview::addCompletedLink(const LfLink<void>& link)
{
    // Adding a link doesn't check m_completed, so one added after the signal has fired waits for
    // the next fire.
    std::lock_guard<std::recursive_mutex> guard(m_signalLock);
    m_completedSignal.add(link);
}

void Preview::fireCompleted()
{
    // Fires the links and leaves the flag alone; setCompleted() is a separate call.
    std::lock_guard<std::recursive_mutex> guard(m_signalLock);
    m_completedSignal.fire();
}

void Preview::addImageRectLink(const LfLink<XpRect>& link)
{
    std::lock_guard<std::recursive_mutex> guard(m_signalLock);
    m_imageRectChanged.add(link);
}

void Preview::fireImageRect(const XpRect& rect)
{
    std::lock_guard<std::recursive_mutex> guard(m_signalLock);
    // Passes the rectangle to the links without storing it, so getImageRect() changes only through
    // setImageRect().
    m_imageRectChanged.fire(rect);
}

} // namespace pellora
