#include "browser/BbUIView.h"

#include <algorithm>

#include "browser/BbBrowser.h"
#include "browser/BbUIObjectVisitor.h"
#include "browser/BbUIStyle.h"
#include "browser/XfApplication.h"
#include "browser/XfNotification.h"

namespace browser {

namespace {

const XpColor kActiveHighlight{49, 106, 197};
const XpColor kInactiveHighlight{169, 190, 225};

bool sameObjects(const BbUIObjectVector& a, const BbUIObjectVector& b)
{
    auto contains = [](const BbUIObjectVector& list, const XpSharedPtr<BbUIObject>& object) {
        return std::find(list.begin(), list.end(), object) != list.end();
    };
    for (const auto& object : a)
        if (!contains(b, object))
            return false;
    for (const auto& object : b)
        if (!contains(a, object))
            return false;
    return true;
}

} // namespace

BbUIView::BbUIView() : XfView(getXfNotificationManager()) {}

BbUIView::~BbUIView()
{
    detach();
    for (auto& entry : m_styles)
        delete entry.second;
}

// Only notifications about this view's browser, and only while a style is
// current. The style sees each first; what it leaves goes to the window for
// codes 6, 8, 14, 15 and 17, and for 10 and 12 only when this view posted
// them (another view may share the browser). Other codes stay unmarked for
// other observers.
bool BbUIView::notify(XpSharedPtr<BfNotification> notification)
{
    if (!notification)
        return false;
    const XfNotification* xf = XfNotification::of(notification);
    const XpSharedPtr<BbBrowser> browser = getBrowser();
    if (!xf || !browser || !xf->getSubject() || xf->getSubject() != browser->getXfObject())
        return false;
    const int32_t code = int32_t(notification->getCode());
    bool taken = false;
    {
        XpSingleLock guard(&m_lock);
        if (!m_style)
            return false;
        taken = m_style->handleNotification(code, xf->getSource(), notification->getData());
    }
    if (!taken) {
        const bool fromThisView = xf->getSource() && xf->getSource()->get() == static_cast<const void*>(this);
        switch (code) {
        case 6:
        case 8:
        case 14:
        case 15:
        case 17:
            forwardNotification(notification);
            break;
        case 10:
        case 12:
            if (fromThisView)
                forwardNotification(notification);
            break;
        default:
            return false;
        }
    }
    notification->setHandled(true);
    return true;
}

// --- styles --------------------------------------------------------------

void BbUIView::addStyle(BbUIStyle* style, bool makeCurrent)
{
    if (!style)
        return;
    XpSingleLock guard(&m_lock);
    BbUIStyle*& slot = m_styles[style->getStyleType()];
    if (slot && slot != style) {
        if (slot == m_style)
            m_style = nullptr;
        delete slot;
    }
    slot = style;
    if (const XpSharedPtr<BbBrowser> browser = m_browser.lock())
        style->setBrowser(browser->getXfObject());
    if (makeCurrent)
        m_style = style;
}

BbUIStyle* BbUIView::findStyle(int32_t type) const
{
    XpSingleLock guard(&m_lock);
    const auto found = m_styles.find(type);
    return found == m_styles.end() ? nullptr : found->second;
}

BbUIStyle* BbUIView::getStyle() const
{
    XpSingleLock guard(&m_lock);
    return m_style;
}

int32_t BbUIView::getStyleType() const
{
    XpSingleLock guard(&m_lock);
    return m_style ? m_style->getStyleType() : 0;
}

bool BbUIView::selectStyle(int32_t type, bool resetOld)
{
    {
        XpSingleLock guard(&m_lock);
        const auto found = m_styles.find(type);
        if (found == m_styles.end())
            return false;
        if (found->second == m_style)
            return true;
        clearPressAndDrag();
        if (m_style && resetOld)
            m_style->reset();
        m_style = found->second;
        restoreFocus();
        m_changed = true;
        m_selectionDirty = true;
        m_settled = false;
        m_suspended = true;
    }
    post(bbViewCodeStyleSwitched);
    postSelectionChanged(true);
    return true;
}

bool BbUIView::isReady() const
{
    XpSingleLock guard(&m_lock);
    return m_style && m_style->isReady();
}

// The focus object keeps its focus flag when it is still selectable; else
// focus and anchor go.
void BbUIView::restoreFocus()
{
    const XpSharedPtr<BbUIObject> focus = m_style->getFocusObject();
    if (focus && focus->hasFlags(bbObjectSelectable))
        focus->setFlags(focus->getFlags() | bbObjectFocus);
    else
        m_style->setFocusTo(nullptr, false);
}

void BbUIView::clearPressAndDrag()
{
    m_pressObject = nullptr;
    m_dragObject = nullptr;
}

// --- browser -------------------------------------------------------------

void BbUIView::setBrowser(const XpSharedPtr<BbBrowser>& browser)
{
    XpSingleLock guard(&m_lock);
    m_browser = browser;
    const XpSharedPtr<XfObject> subject = browser ? browser->getXfObject() : XpSharedPtr<XfObject>();
    for (auto& entry : m_styles)
        entry.second->setBrowser(subject);
}

XpSharedPtr<BbBrowser> BbUIView::getBrowser() const
{
    XpSingleLock guard(&m_lock);
    return m_browser.lock();
}

void BbUIView::post(int32_t code, const XpSharedPtr<XfObject>& data, const XpSharedPtr<XfPointer>& source)
{
    const XpSharedPtr<BbBrowser> browser = getBrowser();
    const XpSharedPtr<XfObject> subject = browser ? browser->getXfObject() : XpSharedPtr<XfObject>();
    postXfNotification(XpSharedPtr<BfNotification>(new XfNotificationInternal(
        subject, source ? source : XpSharedPtr<XfPointer>(new XfPointer(this)), code, data, false, true)));
}

// --- drawing and layout ----------------------------------------------------

void BbUIView::drawFrame(const XpRect& viewRect)
{
    {
        XpSingleLock guard(&m_lock);
        if (m_suspended || !m_style)
            return;
        if (m_style->scrollTo(viewRect))
            m_settled = false;
        if (m_style->tick(m_frameCounter++)) {
            m_settled = false;
            m_changed = true;
        }
        if (!m_settled) {
            if (!m_style->commitChanges()) {
                m_settled = true;
                m_changed = true;
            }
        } else if (!m_changed) {
            return;
        }
        if (m_framePending) {
            m_changed = true;
            return;
        }
        m_changed = false;
        m_framePending = true;
        const XpColor& highlight = m_active ? kActiveHighlight : kInactiveHighlight;
        m_screen.setHighlightColor(highlight);
        m_screen.setHighlightFrameColor(highlight);
        m_screen.setHighlightTextColor(m_active ? XpColor(255, 255, 255) : XpColor(0, 0, 0));
        m_style->draw(m_screen);
    }
    requestUpdate();
    XpSingleLock guard(&m_lock);
}

void BbUIView::layout(const XpRect& client, const XpRect& view, XpRect* content, XpRect* newView, int32_t option)
{
    bool shownChanged = false;
    {
        XpSingleLock guard(&m_lock);
        if (view.IsEmpty() || !m_style || !m_style->isReady()) {
            if (content)
                *content = XpRect();
            if (newView)
                *newView = XpRect();
            return;
        }
        m_style->setZoom(m_zoom);
        shownChanged = m_style->arrange(client, view, content, newView, option);
        m_changed = true;
        m_settled = false;
        if (shownChanged)
            m_selectionDirty = true;
        m_suspended = false;
    }
    if (shownChanged)
        postSelectionChanged(true);
}

XpResult BbUIView::recreateScreen(int32_t width, int32_t height)
{
    XpSingleLock guard(&m_lock);
    return m_screen.create(width, height);
}

bool BbUIView::hasRubberBandRect() const
{
    XpSingleLock guard(&m_lock);
    return !m_band.getRect().IsEmpty();
}

XpRect BbUIView::getViewRect() const
{
    XpSingleLock guard(&m_lock);
    return m_style ? m_style->getViewRect() : XpRect();
}

bool BbUIView::isFramePending() const
{
    XpSingleLock guard(&m_lock);
    return m_framePending;
}

void BbUIView::setFramePending(bool pending)
{
    XpSingleLock guard(&m_lock);
    m_framePending = pending;
}

bool BbUIView::isChanged() const
{
    XpSingleLock guard(&m_lock);
    return m_changed;
}

void BbUIView::setChanged(bool changed)
{
    XpSingleLock guard(&m_lock);
    m_changed = changed;
}

bool BbUIView::isSuspended() const
{
    XpSingleLock guard(&m_lock);
    return m_suspended;
}

bool BbUIView::isActive() const
{
    XpSingleLock guard(&m_lock);
    return m_active;
}

void BbUIView::setActive(bool active)
{
    XpSingleLock guard(&m_lock);
    if (m_active != active) {
        m_active = active;
        m_changed = true;
    }
}

void BbUIView::setZoom(double zoom)
{
    if (zoom == m_zoom)
        return;
    m_zoom = zoom;
    post(bbViewCodeContentsChanged);
    post(bbViewCodeZoom, XpSharedPtr<XfObject>(new XfData<double>(zoom)));
}

void BbUIView::setOptions(uint32_t options)
{
    XpSingleLock guard(&m_lock);
    m_options = options;
}

uint32_t BbUIView::getEffectiveOptions(uint32_t mask) const
{
    XpSingleLock guard(&m_lock);
    return mask & (m_style ? m_style->adjustViewFlags(m_options) : m_options);
}

void BbUIView::invalidate(bool changed)
{
    requestUpdate();
    if (changed)
        setChanged(true);
}

int32_t BbUIView::setAllSelected(bool selected)
{
    if (!m_style || !m_style->getSelectableObjects())
        return 0;
    BbUIModifyFlagsVisitor visitor(selected ? bbObjectSelected : 0, selected ? 0 : bbObjectSelected, 0);
    m_style->getSelectableObjects()->accept(visitor);
    if (visitor.hasChanged())
        m_selectionDirty = true;
    return visitor.getChangedCount();
}

// --- contents --------------------------------------------------------------

void BbUIView::setContentsList(const XpSharedPtr<BbContentsVector>& records)
{
    {
        XpSingleLock guard(&m_lock);
        if (!m_style)
            return;
        clearPressAndDrag();
        m_selectionDirty = true;
        m_settled = false;
        m_framePending = false;
        m_changed = true;
        m_style->setContentsList(records ? records : XpSharedPtr<BbContentsVector>(new BbContentsVector()));
        m_style->resetLayout(1);
    }
    post(bbViewCodeContentsChanged);
    postSelectionChanged(true);
}

void BbUIView::setContentsList(const BbContentsVector& records)
{
    setContentsList(XpSharedPtr<BbContentsVector>(new BbContentsVector(records)));
}

void BbUIView::contentsAdded(const XpSharedPtr<BbContents>& record)
{
    {
        XpSingleLock guard(&m_lock);
        if (m_style && m_style->isReady()) {
            m_style->contentsAdded(record);
            m_settled = false;
            m_framePending = false;
            m_changed = true;
            m_style->resetLayout(1);
        }
    }
    post(bbViewCodeContentsChanged);
}

void BbUIView::contentsRemoved(const XpSharedPtr<BbContents>& record)
{
    XpSingleLock guard(&m_lock);
    if (m_style && m_style->isReady() && m_style->contentsRemoved(record))
        m_selectionDirty = true;
}

void BbUIView::setSortKey(int32_t key, bool ascending)
{
    XpSingleLock guard(&m_lock);
    if (m_style && m_style->isReady()) {
        m_style->setSortKey(key, ascending);
        m_selectionDirty = true;
    }
}

XpSharedPtr<BbUIObject> BbUIView::findObjectForContents(const XpSharedPtr<BbContents>& record, int32_t version) const
{
    XpSingleLock guard(&m_lock);
    if (!m_style || !m_style->isReady() || !record)
        return XpSharedPtr<BbUIObject>();
    for (const auto& list : {m_style->getVisibleObjects(), m_style->getContentsObjects()}) {
        if (!list)
            continue;
        for (const auto& object : list->children()) {
            auto* tile = dynamic_cast<BbUIObjectContents*>(object.get());
            if (tile && tile->getContents() == record && tile->getVersionIndex() == version)
                return object;
        }
    }
    return XpSharedPtr<BbUIObject>();
}

int32_t BbUIView::getContentsList(BbContentsVector& out, int32_t unused, bool all, const XpSharedPtr<BbContents>& find)
{
    XpSingleLock guard(&m_lock);
    if (!m_style || !m_style->isReady())
        return -1;
    return m_style->getContentsList(out, unused, all, find);
}

int32_t BbUIView::countObjects(int32_t unused, bool all) const
{
    XpSingleLock guard(&m_lock);
    return m_style && m_style->isReady() ? m_style->countObjects(unused, all) : 0;
}

bool BbUIView::hasVisibleObjects(int32_t unused) const
{
    XpSingleLock guard(&m_lock);
    return m_style && m_style->isReady() && m_style->hasVisibleObjects(unused);
}

void BbUIView::setArrangeMode(int32_t mode)
{
    bool snapshot = false;
    {
        XpSingleLock guard(&m_lock);
        if (!m_style)
            return;
        if (mode != m_style->getArrangeMode() && (m_options & bbViewSelectionNotification)) {
            takeSelectionSnapshot();
            snapshot = true;
        }
        m_style->setArrangeMode(mode);
        if (m_style->getArrangeMode() != mode)
            return;
        clearPressAndDrag();
        restoreFocus();
        m_selectionDirty = true;
        m_settled = false;
        if (const XpSharedPtr<BbBrowser> browser = m_browser.lock()) {
            BbViewData data;
            data[XpString::FromUtf8("viewdata")] = m_style->getStateString();
            browser->setViewData(data);
        }
    }
    post(bbViewCodeArrangeMode);
    if (snapshot)
        postSelectionChanged(false);
}

// --- selection changes -----------------------------------------------------

void BbUIView::rebuildSelectionCache()
{
    if (!m_selectionDirty)
        return;
    m_selection.clear();
    m_selectionDirty = false;
    if (!m_style || !m_style->getContentsObjects())
        return;
    for (const auto& object : m_style->getContentsObjects()->children())
        if (object->isSelected() && !object->hasFlags(bbObjectFiltered))
            m_selection.push_back(object);
}

BbUIObjectVector BbUIView::getSelectionCache()
{
    XpSingleLock guard(&m_lock);
    rebuildSelectionCache();
    return m_selection;
}

void BbUIView::takeSelectionSnapshot()
{
    XpSingleLock guard(&m_lock);
    m_selectionDirty = true;
    rebuildSelectionCache();
    m_snapshot = m_selection;
}

bool BbUIView::isSelectionChanged(bool force)
{
    XpSingleLock guard(&m_lock);
    if (force)
        return true;
    const uint32_t options = m_style ? m_style->adjustViewFlags(m_options) : m_options;
    if (!(options & (bbViewPickedNotification | bbViewSelectionNotification)))
        return false;
    m_selectionDirty = true;
    rebuildSelectionCache();
    return !sameObjects(m_selection, m_snapshot);
}

void BbUIView::postSelectionChanged(bool force)
{
    if (!getEffectiveOptions(bbViewSelectionNotification))
        return;
    if (!force && !isSelectionChanged(false))
        return;
    post(bbViewCodeSelectionChanged);
}

void BbUIView::beginBatch(BbUIViewBatch& batch, uint32_t flags, bool takeLock)
{
    batch = BbUIViewBatch();
    batch.flags = flags;
    if (takeLock) {
        m_lock.Lock();
        batch.locked = true;
    }
    if (flags & bbBatchForce)
        return;
    if (flags & bbBatchSelection) {
        XpSingleLock guard(&m_lock);
        m_selectionDirty = true;
        rebuildSelectionCache();
        batch.selection = m_selection;
    }
    if (flags & bbBatchCount)
        batch.count = countObjects(0, true);
}

void BbUIView::endBatch(BbUIViewBatch& batch)
{
    bool changed = false;
    if (batch.flags & bbBatchForce) {
        changed = true;
    } else {
        {
            XpSingleLock guard(&m_lock);
            m_snapshot = batch.selection;
        }
        if ((batch.flags & bbBatchSelection) && isSelectionChanged(false))
            changed = true;
        if ((batch.flags & bbBatchCount) && countObjects(0, true) != batch.count)
            changed = true;
    }
    if (changed)
        postSelectionChanged(true);
    if (batch.locked) {
        batch.locked = false;
        m_lock.Unlock();
    }
}

} // namespace browser
