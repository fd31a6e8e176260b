/*
 * Sets up the contents view with two layouts, a strip and a grid, that share one filter manager,
 * and turns a click on a tile's rating marks into a rating change. A click goes first to
 * clickRating, which holds the view's lock while it finds the tile, gives it the focus and writes
 * the rating; the base view handles the click only when that leaves the result code at 0. A failed
 * write is carried out of the lock through out-parameters and reported afterwards.
 */
#include "pellora/browser/PlUIViewContents.h"

#include <mutex>

#include "browser/BbApplication.h"
#include "browser/BbBrowser.h"
#include "browser/BbContents.h"
#include "browser/BbCore.h"
#include "browser/BbDatabaseAccessorOnFileSystem.h"
#include "browser/BbUIObject.h"
#include "browser/BbUIObjectVisitor.h"
#include "browser/BbUIStyle.h"
#include "pellora/workspace/PlDatabaseAccessor.h"
#include "pellora/browser/PlUIDrawVisitorTile.h"
#include "pellora/browser/PlUIStylePreview.h"

using namespace browser;

namespace pellora {

namespace {

BbFilterManagerForContents* applicationFilterManager()
{
    // Without an application this is null, and the view then runs with no filter manager:
    // constructor and destructor both test for it.
    BbApplication* application = BbApplication::getInstance();
    return application ? application->getFilterManager() : nullptr;
}

// The accessor of the application's core that writes ratings; null without.
BbDatabaseAccessorOnFileSystem* ratingAccessor()
{
    // The cast gives null for an accessor of another kind too; clickRating then writes nothing but
    // still takes the click.
    BbCore* core = BbApplication::getInstanceCore();
    return core ? dynamic_cast<BbDatabaseAccessorOnFileSystem*>(core->getDatabaseAccessor()) : nullptr;
}

} // namespace

PlUIViewContents::PlUIViewContents() : PlUIViewContents(applicationFilterManager()) {}

PlUIViewContents::PlUIViewContents(BbFilterManagerForContents* filterManager) : m_filterManager(filterManager)
{
    setOptions(kPlContentsViewOptions);
    addStyle(new PlUIStylePreview(filterManager), false);
    addStyle(new PlUIStyleThumbnail(filterManager), true);
    getScreen().setBackgroundColor(XpColor(255, 255, 255));
    if (m_filterManager)
        m_filterManager->setView(this);
}

PlUIViewContents::~PlUIViewContents()
{
    // Off the bus before anything of the view is undone: a dispatcher may be
    // about to call notify, and each base's destructor changes what a
    // virtual call reaches.
    detach();
    // The filter manager outlives the view: it must not keep naming it.
    if (m_filterManager)
        m_filterManager->setView(nullptr);
}

XpSharedPtr<XfObject> PlUIViewContents::getFilterSubject() const
{
    return XpSharedPtr<XfObject>(getBrowser());
}

BbUIInputResult PlUIViewContents::clickAt(int32_t modifiers, const XpPoint& point)
{
    XpResult failure = XP_OK;
    XpString failed;
    // The code is 1 once a tile's marks took the click, even if the write failed, so such a click
    // never reaches the base view as well.
    if (BbUIInputResult result = clickRating(point, &failure, &failed); result.code != 0) {
        // Told once the view's lock is free.
        PlRatingFailures failures;
        failures.add(failure, failed);
        failures.report();
        return result;
    }
    return BbUIView::clickAt(modifiers, point);
}

BbUIInputResult PlUIViewContents::clickRating(const XpPoint& point, XpResult* failure, XpString* failed)
{
    std::lock_guard<BbUIView> guard(*this);
    BbUIInputResult result;
    BbUIStyle* style = getStyle();
    if (style && style->isReady()) {
        const XpRect view = style->getViewRect();
        // The hit test and ratingIndexAt work from the view's corner: with the view's left at 40,
        // a click at x 100 is tested at 60.
        const XpPoint at(point.x - view.left, point.y - view.top);
        // Testing ratingRect instead of the whole tile lets a click elsewhere on the tile find
        // nothing and fall through to the base view.
        BbUIPartialHitTestVisitor hit(at, [](const XpRect& bounds) { return ratingRect(bounds); });
        hit.setMask(bbVisitContents);
        const XpSharedPtr<BbUIObjectComposite> actions = style->getActionObjects();
        if (actions)
            actions->accept(hit);
        auto* tile = dynamic_cast<BbUIObjectContents*>(hit.getFirstResult());
        if (tile && tile->getContents()) {
            style->setFocusTo(tile, false);
            int32_t mark = ratingIndexAt(tile->getPreviousBounds(), at.x);
            const XpSharedPtr<BbContents> contents = tile->getContents();
            // The mark of the rating the file has clears it.
            if (contents->getRating() == mark)
                mark = kBbRatingUnread;
            if (BbDatabaseAccessorOnFileSystem* accessor = ratingAccessor())
                if (const XpResult written = accessor->setRating(contents, mark); written != XP_OK) {
                    *failure = written;
                    *failed = contents->getPath();
                }
            // Done after a failed write as well, since the tile was given the focus either way.
            setChanged(true);
            result.code = 1;
            // The visitor yields a plain pointer, so the shared object is looked up among the same
            // actions. They cannot be null here, as a tile is found only by visiting them.
            result.object = BbUIStyle::findSharedObject(actions, tile);
            result.event = 0;
        }
    }
    return result;
}

} // namespace pellora
