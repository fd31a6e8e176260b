#include "tessaro/palettes/PaletteManager.h"

#include <algorithm>
#include <set>

#include <QCoreApplication>
#include <QMetaObject>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>

#include "framework/BfApplication.h"
#include "framework/BfConfiguration.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentManager.h"
#include "framework/BfNotification.h"
#include "framework/BfViewDevelopment.h"
#include "tessaro/palettes/DlgDevelopment.h"
#include "ui/UiCommandIds.h"
#include "ui/UiProfile.h"

namespace {

PaletteManager::DocumentState FrameworkDocuments(const BfViewDevelopment* view)
{
    PaletteManager::DocumentState state;
    if (BfApplication* app = bfApplication())
        if (BfDocumentManager* documents = app->getDocumentManager())
            if (XpSharedPtr<BfDocument> current = documents->currentDocument())
                state.kind = current->kind();
    if (view)
        if (XpSharedPtr<BfDocument> document = view->document()) {
            state.viewHasDocument = true;
            state.appliedVersion = document->versions().appliedVersionId();
        }
    return state;
}

XpRect RectOf(const QRect& r)
{
    return XpRect(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
}

// One axis of bringing a rectangle [lo, hi) back onto [areaLo, areaHi).
int32_t OntoArea(int32_t lo, int32_t hi, int32_t areaLo, int32_t areaHi)
{
    if (hi <= areaLo)
        return areaLo;
    if (lo >= areaHi)
        return areaHi - (hi - lo);
    return lo;
}

// Where a frame whose top-left corner lies on no monitor's work area comes
// to lie wholly on the primary one's (its left and top edges first).
QPoint ReachablePlace(const std::vector<UiMonitor>& monitors, const QRect& frame)
{
    for (size_t i = 0; i < monitors.size(); ++i) {
        const XpRect area = workArea(monitors, int32_t(i));
        if (frame.left() >= area.left && frame.left() < area.right && frame.top() >= area.top &&
            frame.top() < area.bottom)
            return frame.topLeft();
    }
    const int32_t primary = primaryIndex(monitors);
    if (primary < 0)
        return frame.topLeft();
    const XpRect m = workArea(monitors, primary);
    auto axis = [](int32_t lo, int32_t length, int32_t areaLo, int32_t areaHi) {
        return std::max(areaLo, std::min(lo, areaHi - length));
    };
    return QPoint(axis(frame.left(), frame.width(), m.left, m.right),
                  axis(frame.top(), frame.height(), m.top, m.bottom));
}

} // namespace

PaletteManager::PaletteManager() : m_monitors(uiMonitors)
{
    m_view = new BfViewDevelopment();
    connectPlug(*m_view);
    m_view->attach();
    m_documents = [this] { return FrameworkDocuments(m_view); };
}

PaletteManager::~PaletteManager()
{
    closeAdapter();
    for (const QMetaObject::Connection& c : m_connections)
        QObject::disconnect(c);
    if (m_view) {
        disconnectPlug(*m_view);
        m_view->detach();
        m_view = nullptr;
    }
    for (auto& [palette, record] : m_palettes) {
        palette->setMonitorSource({});
        if (auto* bar = dynamic_cast<BaseDialogBar*>(palette); bar && bar->paletteManager() == this)
            bar->setPaletteManager(nullptr);
    }
    m_palettes.clear();
}

PaletteManager::DocumentState PaletteManager::documents() const
{
    return m_documents ? m_documents() : DocumentState{};
}

void PaletteManager::registerPalette(UiPaletteBar* palette, bool shown, const QPoint* position, uint32_t kindMask)
{
    if (!palette || m_palettes.count(palette))
        return;
    PaletteRecord record;
    if (position) {
        record.x = position->x();
        record.y = position->y();
    }
    record.kindMask = kindMask;
    m_palettes.emplace(palette, record);
    if (auto* bar = dynamic_cast<BaseDialogBar*>(palette))
        bar->setPaletteManager(this);
    // Kept on the monitors where it cannot stand at its place whole.
    palette->setMonitorSource([this] { return m_monitors ? m_monitors() : std::vector<UiMonitor>(); });
    // A palette that goes takes its record with it.
    m_connections.push_back(
        QObject::connect(palette, &QObject::destroyed, [this, palette] { m_palettes.erase(palette); }));
    if (shown)
        setPaletteVisible(palette, true);
}

const PaletteManager::PaletteRecord* PaletteManager::record(const UiPaletteBar* palette) const
{
    auto it = m_palettes.find(const_cast<UiPaletteBar*>(palette));
    return it == m_palettes.end() ? nullptr : &it->second;
}

bool PaletteManager::isRegistered(const QWidget* widget) const
{
    auto* palette = dynamic_cast<const UiPaletteBar*>(widget);
    return palette && record(palette);
}

bool PaletteManager::isPaletteVisible(const UiPaletteBar* palette) const
{
    const PaletteRecord* r = record(palette);
    return r && shown(*r);
}

bool PaletteManager::isHeldBack(const UiPaletteBar* palette) const
{
    const PaletteRecord* r = record(palette);
    return r && r->heldBack;
}

bool PaletteManager::isPaletteEnabledFor(const UiPaletteBar* palette, int32_t kind) const
{
    const PaletteRecord* r = record(palette);
    if (!r)
        return false;
    auto bit = [r](int32_t k) { return k >= 0 && k < 32 && ((r->kindMask >> k) & 1u) != 0; };
    if (kind != 1)
        return bit(kind);
    if (dynamic_cast<const VersionStackPaletteMark*>(palette))
        return true;
    const DocumentState state = documents();
    if (!state.viewHasDocument)
        return false;
    if (state.appliedVersion != 0)
        return bit(1);
    // Version 0, the settings the file was shot with: only what applies to
    // every kind.
    if (dynamic_cast<const ToneCurvePaletteMark*>(palette))
        return false;
    return bit(2);
}

int32_t PaletteManager::currentDocumentKind() const { return documents().kind; }

void PaletteManager::notePaletteVisible(UiPaletteBar* palette, bool visible)
{
    auto it = m_palettes.find(palette);
    if (it == m_palettes.end())
        return;
    // Hiding a palette held back is the program's doing.
    if (!visible && it->second.heldBack)
        return;
    it->second.visible = visible;
    if (visible)
        it->second.heldBack = false;
}

void PaletteManager::postLayout(UiPaletteBar* palette, int32_t flag)
{
    DlgPaletteParent* container = nullptr;
    if (dynamic_cast<ChildPaletteBar*>(palette))
        container = dynamic_cast<DlgPaletteParent*>(palette->parentWidget());
    else
        container = dynamic_cast<DlgPaletteParent*>(palette);
    if (!container)
        return;
    // A posted call: it runs after the palette's window state has changed,
    // and is dropped when the container or the palette goes first.
    QPointer<UiPaletteBar> sender(palette);
    QMetaObject::invokeMethod(
        container, [container, sender, flag] { container->layout(flag, sender.data()); }, Qt::QueuedConnection);
}

void PaletteManager::showPalette(UiPaletteBar* palette, PaletteRecord& record, bool show)
{
    postLayout(palette, 1);
    auto* bar = dynamic_cast<BaseDialogBar*>(palette);
    if (record.pending) {
        if (show) {
            record.pending = false;
            if (palette->isWindow())
                palette->floatAt(QPoint(record.x, record.y));
            else
                palette->show();
            if (bar)
                if (BfApplication* app = bfApplication())
                    if (BfConfiguration* config = app->getConfiguration(); config && config->getUseTransparentPalette())
                        bar->setOpacity(config->getInactivePaletteAlpha());
        }
    } else if (!isRegistered(palette->parentWidget())) {
        // The palette's own hide is announced by showBar; one inside a
        // container is left to the container's layout.
        palette->showBar(show);
    }
    if (show)
        keepOnMonitor(palette);
    postLayout(palette, 0);
    if (show && bar)
        bar->onPaletteShown();
    if (show && m_showListener)
        m_showListener(palette);
}

void PaletteManager::setPaletteVisible(UiPaletteBar* palette, bool show)
{
    auto it = m_palettes.find(palette);
    if (it == m_palettes.end())
        return;
    // The user's word ends what the program held back: shown, it comes as
    // the user left it; hidden, it stays hidden as the user's choice.
    if (it->second.heldBack) {
        it->second.heldBack = false;
        if (show && it->second.visible) {
            if (m_mainFrame && m_imageWindowActive && m_palettesShown)
                showPalette(palette, it->second, true);
            return;
        }
    }
    if (it->second.visible == show)
        return;
    if (m_mainFrame && m_imageWindowActive && m_palettesShown)
        showPalette(palette, it->second, show);
    // The record may have gone while the palette was shown.
    if (auto again = m_palettes.find(palette); again != m_palettes.end())
        again->second.visible = show;
}

void PaletteManager::holdBack(UiPaletteBar* palette)
{
    auto it = m_palettes.find(palette);
    if (it == m_palettes.end() || it->second.heldBack)
        return;
    PaletteRecord& record = it->second;
    record.heldBack = true;
    // A palette of a container collapses with the container's layout; a
    // palette window is hidden, and placed afresh when it shows again.
    const bool child = isRegistered(palette->parentWidget());
    if (m_mainFrame && m_imageWindowActive && m_palettesShown && (child || palette->isVisible()))
        showPalette(palette, record, false);
    if (!child)
        record.pending = true;
}

void PaletteManager::release(UiPaletteBar* palette)
{
    auto it = m_palettes.find(palette);
    if (it == m_palettes.end() || !it->second.heldBack)
        return;
    PaletteRecord& record = it->second;
    record.heldBack = false;
    if (record.visible && m_mainFrame && m_imageWindowActive && m_palettesShown &&
        isPaletteEnabledFor(palette, currentDocumentKind()))
        showPalette(palette, record, true);
}

void PaletteManager::togglePalette(UiPaletteBar* palette)
{
    if (const PaletteRecord* r = record(palette))
        setPaletteVisible(palette, !shown(*r));
}

void PaletteManager::setPalettesVisible(bool shown)
{
    if (shown == m_palettesShown)
        return;
    if (m_mainFrame && m_imageWindowActive) {
        const int32_t k = currentDocumentKind();
        for (auto& [palette, record] : m_palettes)
            if (PaletteManager::shown(record))
                showPalette(palette, record, shown && k >= 0 && k < 32 && ((record.kindMask >> k) & 1u));
    }
    m_palettesShown = shown;
}

void PaletteManager::setImageWindowActive(bool active)
{
    if (active == m_imageWindowActive)
        return;
    if (m_mainFrame && m_palettesShown) {
        const int32_t k = currentDocumentKind();
        for (auto& [palette, record] : m_palettes) {
            if (dynamic_cast<ChildPaletteBar*>(palette))
                continue;
            if (dynamic_cast<VersionStackPaletteMark*>(palette)) {
                if (!(active && record.heldBack))
                    showPalette(palette, record, active && k >= 0 && k < 32 && ((record.kindMask >> k) & 1u));
            } else if (dynamic_cast<DlgPaletteParent*>(palette) && !active) {
                palette->showBar(false);
            } else if (shown(record))
                showPalette(palette, record, active && isPaletteEnabledFor(palette, k));
        }
    }
    m_imageWindowActive = active;
}

void PaletteManager::reapplyAll()
{
    if (!m_palettesShown || !m_imageWindowActive || !m_mainFrame)
        return;
    const int32_t k = currentDocumentKind();
    for (auto& [palette, record] : m_palettes)
        if (shown(record))
            showPalette(palette, record, isPaletteEnabledFor(palette, k));
}

void PaletteManager::keepOnMonitor(UiPaletteBar* palette)
{
    const QRect r = palette->floatingFrameRect();
    const std::vector<UiMonitor> monitors = m_monitors ? m_monitors() : std::vector<UiMonitor>();
    if (intersectsAny(monitors, RectOf(r)))
        return;
    const PaletteRecord* rec = record(palette);
    if (!rec || !shown(*rec) || !isPaletteEnabledFor(palette, currentDocumentKind()))
        return;
    const int32_t primary = primaryIndex(monitors);
    if (primary < 0)
        return;
    const XpRect m = workArea(monitors, primary);
    const int32_t x = OntoArea(r.left(), r.right() + 1, m.left, m.right);
    const int32_t y = OntoArea(r.top(), r.bottom() + 1, m.top, m.bottom);
    if (palette->isWindow())
        palette->floatAt(QPoint(x, y));
}

void PaletteManager::keepOnMonitorIfVisible(UiPaletteBar* palette)
{
    if (isPaletteVisible(palette))
        keepOnMonitor(palette);
}

void PaletteManager::keepAllOnMonitors()
{
    if (!m_palettesShown || !m_imageWindowActive)
        return;
    for (auto& [palette, record] : m_palettes)
        if (shown(record))
            keepOnMonitor(palette);
}

void PaletteManager::redrawPalettes()
{
    if (!m_imageWindowActive || !m_palettesShown)
        return;
    for (auto& [palette, record] : m_palettes)
        if (palette->isVisible())
            palette->update();
}

void PaletteManager::setClosingFlag(bool closing)
{
    for (auto& [palette, record] : m_palettes)
        if (auto* bar = dynamic_cast<BaseDialogBar*>(palette))
            bar->setLive(!closing);
}

namespace {

// The size of the primary monitor's work area, where the program lays the
// palettes out.
QSize PrimaryWorkArea(const std::vector<UiMonitor>& monitors)
{
    const int32_t primary = primaryIndex(monitors);
    if (primary < 0)
        return QSize();
    const XpRect area = workArea(monitors, primary);
    return QSize(area.Width(), area.Height());
}

} // namespace

void PaletteManager::loadPositions(const UiProfile& profile)
{
    const QSize area = PrimaryWorkArea(m_monitors ? m_monitors() : std::vector<UiMonitor>());
    for (auto& [palette, record] : m_palettes) {
        const XpString section = UiProfile::paletteSection(palette->controlId());
        record.visible = profile.getInt(section, u"Visible", record.visible ? 1 : 0) != 0;
        record.x = profile.getInt(section, u"Position_X", record.x);
        record.y = profile.getInt(section, u"Position_Y", record.y);
        // A container stands where its palettes were stored (they are
        // stored at the container's place); before anything was stored it
        // keeps its own default rather than that of whichever child came
        // last.
        const bool stored = profile.hasValue(section, u"Position_X") && profile.hasValue(section, u"Position_Y");
        // "Placed" 0: the place stored is the default of a palette that
        // never showed.
        record.stored = record.stored || (stored && profile.getInt(section, u"Placed", 1) != 0);
        // The program's arrangement of the last run, on a work area of the
        // same size.
        const QSize laidOutArea(profile.getInt(section, u"WorkArea_Width", 0),
                                profile.getInt(section, u"WorkArea_Height", 0));
        if (stored && !record.stored && !laidOutArea.isEmpty())
            record.laidOutArea = laidOutArea;
        record.laidOut = !record.laidOutArea.isEmpty() && record.laidOutArea == area;
        record.collapsed = profile.getInt(section, u"Collapsed", 0) != 0;
        if (auto* container = dynamic_cast<UiPaletteBar*>(palette->parentWidget()); container && stored)
            if (auto it = m_palettes.find(container); it != m_palettes.end()) {
                it->second.x = record.x;
                it->second.y = record.y;
                it->second.stored = it->second.stored || record.stored;
                if (it->second.stored)
                    it->second.laidOutArea = QSize();
                else if (!record.laidOutArea.isEmpty())
                    it->second.laidOutArea = record.laidOutArea;
                it->second.laidOut = !it->second.laidOutArea.isEmpty() && it->second.laidOutArea == area;
            }
    }
    // The master palette starts hidden whatever was stored.
    if (auto it = m_palettes.find(m_changeListener); m_changeListener && it != m_palettes.end())
        it->second.visible = false;
}

void PaletteManager::savePositions(UiProfile& profile)
{
    // Where the user put a palette is the user's place; where the program
    // put it (to fit this screen) is not kept over the place it had. A
    // caption dragged off the work area comes back onto it.
    const std::vector<UiMonitor> monitors = m_monitors ? m_monitors() : std::vector<UiMonitor>();
    const QSize area = PrimaryWorkArea(monitors);
    // The palettes laid out by the program whose arrangement is stored anew.
    std::set<const UiPaletteBar*> updated;
    for (auto& [palette, record] : m_palettes) {
        if (record.pending)
            continue;
        if (const std::optional<QPoint> place = palette->userPlace()) {
            const QPoint at = ReachablePlace(monitors, QRect(*place, palette->floatingFrameRect().size()));
            record.x = at.x();
            record.y = at.y();
            record.stored = true;
        } else if (!record.stored && palette->isWindow() && palette->isVisible() && !record.heldBack &&
                   !area.isEmpty() &&
                   (record.laidOutArea.isEmpty() || (area.width() >= record.laidOutArea.width() &&
                                                     area.height() >= record.laidOutArea.height()))) {
            // Where the program laid it out on this screen; what a smaller
            // one forced does not replace the arrangement of a larger one.
            const QPoint at = ReachablePlace(monitors, palette->floatingFrameRect());
            record.x = at.x();
            record.y = at.y();
            record.laidOutArea = area;
            updated.insert(palette);
        }
    }
    for (auto& [palette, record] : m_palettes) {
        const XpString section = UiProfile::paletteSection(palette->controlId());
        const PaletteRecord* place = &record;
        if (auto* container = dynamic_cast<UiPaletteBar*>(palette->parentWidget()))
            if (const PaletteRecord* c = this->record(container))
                place = c;
        profile.writeInt(section, u"Visible", record.visible ? 1 : 0);
        // A place of the program's is marked as such: the palette is placed
        // among the others when it first shows.
        profile.writeInt(section, u"Placed", place->stored ? 1 : 0);
        profile.writeInt(section, u"Position_X", place->x);
        profile.writeInt(section, u"Position_Y", place->y);
        const QSize laidOutArea = place->stored || place->laidOutArea.isEmpty() ? QSize(0, 0) : place->laidOutArea;
        profile.writeInt(section, u"WorkArea_Width", laidOutArea.width());
        profile.writeInt(section, u"WorkArea_Height", laidOutArea.height());
        // Collapsed as it was when its container was laid out.
        const bool collapsed = place != &record && !laidOutArea.isEmpty() &&
                               (updated.count(dynamic_cast<const UiPaletteBar*>(palette->parentWidget())) ? record.heldBack : record.collapsed);
        profile.writeInt(section, u"Collapsed", collapsed ? 1 : 0);
    }
}

bool PaletteManager::notify(XpSharedPtr<BfNotification> notification)
{
    if (!notification)
        return false;
    const auto code = notification->getCode();
    if (code == bfNotificationDocumentRead || code == bfNotificationCurrentDocument) {
        m_view->updateKLVAndNRChoices();
        // Re-applied after the notification is through, as the main window
        // does with its posted message.
        if (m_mainFrame)
            taskTarget().post(uiMsgReapplyPalettes, [this] { reapplyAll(); });
    }
    return false;
}

int32_t PaletteManager::update()
{
    // Undo, redo and loaded parameters change the radio groups' state too.
    if (XpSharedPtr<BfDocument> document = m_view->document(); document && document->palettesNeedRefresh()) {
        // Read from the document itself: the news of the change may still
        // be on its way.
        m_view->refreshParameters(document);
        m_view->updateKLVAndNRChoices();
        document->setPalettesNeedRefresh(false);
    }
    return m_changeListener && m_changeListener->refreshAllPalettes() ? 1 : 0;
}

// --- DlgPaletteParent ---------------------------------------------------------

DlgPaletteParent::DlgPaletteParent(QWidget* owner, uint32_t controlId, PaletteManager* manager)
    : PaletteDialogBar(owner, controlId), m_manager(manager)
{
}

void DlgPaletteParent::addChildPalette(UiPaletteBar* palette)
{
    if (!palette)
        return;
    if (palette->parentWidget() != this)
        palette->setParent(this);
    m_children.push_back(palette);
    m_fullSizes.push_back(palette->size());
    // Until its first layout it shows every caption, never a window of the
    // toolkit's first size.
    int32_t width = 0;
    for (const QSize& full : m_fullSizes)
        width = std::max(width, full.width());
    setFixedSize(width, int32_t(m_children.size()) * PaletteManager::kCaptionStrip);
}

int32_t DlgPaletteParent::layout(int32_t flag, UiPaletteBar* sender)
{
    if (flag != 0) {
        m_defaultSize = QSize(0, 0);
        // Whether it was shown before its palette changed. It stays on the
        // screen meanwhile: a window manager may put a window it maps again
        // anywhere. A container the program holds back stays so.
        if (sender != this && m_manager && !m_manager->isHeldBack(this))
            m_shownBeforeLayout = m_manager->isPaletteVisible(this);
    } else {
        const int32_t kind = m_manager ? m_manager->currentDocumentKind() : 0;
        int32_t y = 0;
        int32_t width = 0;
        // Where the palette that changed lies in the stack, when it opened.
        std::optional<std::pair<int32_t, int32_t>> opened;
        for (size_t i = 0; i < m_children.size(); ++i) {
            UiPaletteBar* child = m_children[i];
            const QSize full = m_fullSizes[i];
            const bool collapsed =
                !m_manager || !m_manager->isPaletteVisible(child) || !m_manager->isPaletteEnabledFor(child, kind);
            const int32_t height = collapsed ? PaletteManager::kCaptionStrip : full.height();
            child->show();
            child->resize(full.width(), height);
            if (child == sender && !collapsed)
                opened = std::make_pair(y, height);
            width = std::max(width, full.width());
            y += height;
        }
        m_stackHeight = y;
        m_defaultSize = QSize(width, y);
        if (!m_defaultSize.isEmpty()) {
            // The window exactly as large as what it shows (a window manager
            // keeps a window at the size its hints fix).
            const QSize window = windowSizeFor(m_defaultSize, heightLimit());
            setFixedSize(window);
            if (opened) {
                const auto [top, height] = *opened;
                if (top < m_offset)
                    m_offset = top;
                else if (top + height > m_offset + window.height())
                    m_offset = std::min(top, top + height - window.height());
            }
        }
        placeChildren();
        // Shown again when it was shown before its palette changed, or when
        // one of its palettes is to be seen; a container held back with its
        // palettes collapsed stays hidden.
        const bool wanted = m_shownBeforeLayout || (sender && m_manager && m_manager->isPaletteVisible(sender));
        const bool shownBefore = m_shownBeforeLayout;
        m_shownBeforeLayout = false;
        if (!m_children.empty() && m_manager && sender != this && !m_manager->isHeldBack(this)) {
            if (wanted && m_manager->isPaletteEnabledFor(this, kind)) {
                m_manager->setPaletteVisible(this, true);
            } else if (wanted) {
                // Hidden because the picture now needs none of its palettes:
                // the program's, not the user's. It shows again with a
                // picture that needs them.
                if (isVisible())
                    showBar(false);
                if (shownBefore)
                    m_manager->notePaletteVisible(this, true);
            } else {
                m_manager->setPaletteVisible(this, false);
                if (isVisible())
                    showBar(false);
            }
        }
    }
    update();
    return 1;
}

std::optional<int32_t> DlgPaletteParent::heightLimit() const
{
    return m_heightLimit ? m_heightLimit(*this) : std::nullopt;
}

int32_t DlgPaletteParent::leastHeight(int32_t stackHeight) const
{
    // Every caption: each palette of the stack can be opened, and what it
    // shows scrolled into sight.
    return std::min(stackHeight, int32_t(m_children.size()) * PaletteManager::kCaptionStrip);
}

QSize DlgPaletteParent::windowSizeFor(const QSize& stack, std::optional<int32_t> limit) const
{
    if (stack.isEmpty() || !limit)
        return stack;
    // The scroll bar stands in the right margin every palette keeps: the
    // window is no wider for it.
    return QSize(stack.width(), std::min(stack.height(), std::max(*limit, leastHeight(stack.height()))));
}

void DlgPaletteParent::placeChildren()
{
    const int32_t view = height();
    const int32_t hidden = std::max(0, m_stackHeight - view);
    m_offset = std::clamp(m_offset, 0, hidden);
    int32_t y = -m_offset;
    for (UiPaletteBar* child : m_children) {
        child->move(0, y);
        y += child->height();
    }
    if (hidden > 0) {
        if (!m_scrollBar) {
            m_scrollBar = new QScrollBar(Qt::Vertical, this);
            m_scrollBar->setObjectName(QStringLiteral("containerScrollBar"));
            m_scrollBar->setFocusPolicy(Qt::NoFocus);
            QObject::connect(m_scrollBar, &QScrollBar::valueChanged, this, [this](int value) {
                if (value != m_offset)
                    scrollTo(value);
            });
        }
        const QSignalBlocker quiet(m_scrollBar);
        m_scrollBar->setRange(0, hidden);
        m_scrollBar->setPageStep(view);
        m_scrollBar->setSingleStep(PaletteManager::kCaptionStrip);
        m_scrollBar->setValue(m_offset);
        m_scrollBar->setGeometry(width() - kScrollBarWidth, 0, kScrollBarWidth, view);
        m_scrollBar->show();
        m_scrollBar->raise();
    } else if (m_scrollBar) {
        m_scrollBar->hide();
    }
}

void DlgPaletteParent::scrollTo(int32_t offset)
{
    m_offset = offset;
    placeChildren();
}

void DlgPaletteParent::wheelEvent(QWheelEvent* event)
{
    if (!m_scrollBar || !m_scrollBar->isVisible()) {
        event->ignore();
        return;
    }
    // A caption strip a notch: the stack's view may be only a few high.
    const int32_t notches = event->angleDelta().y() / 120;
    scrollTo(m_offset - notches * PaletteManager::kCaptionStrip);
    event->accept();
}

QSize DlgPaletteParent::stackSize(const std::function<bool(UiPaletteBar*)>& collapsed) const
{
    const int32_t kind = m_manager ? m_manager->currentDocumentKind() : 0;
    QSize size(0, 0);
    for (size_t i = 0; i < m_children.size(); ++i) {
        UiPaletteBar* child = m_children[i];
        const PaletteManager::PaletteRecord* record = m_manager ? m_manager->record(child) : nullptr;
        const bool expanded =
            !collapsed(child) && record && record->visible && m_manager->isPaletteEnabledFor(child, kind);
        size.setWidth(std::max(size.width(), m_fullSizes[i].width()));
        size.setHeight(size.height() + (expanded ? m_fullSizes[i].height() : PaletteManager::kCaptionStrip));
    }
    return size;
}
