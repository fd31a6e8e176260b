#include "ui/UiCommandRouter.h"

#include <algorithm>

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QToolBar>
#include <QWidget>

#include "ui/UiCmdTarget.h"
#include "ui/UiCmdUI.h"
#include "ui/UiDocument.h"
#include "ui/UiFrame.h"
#include "ui/UiView.h"

namespace {

// Menu items of the window system's own commands (0xF000 and up) are never
// disabled for want of a handler.
constexpr uint32_t kSystemCommandFirst = 0xF000;

template <class T>
QList<QPointer<T>> guarded(const QList<T*>& items)
{
    QList<QPointer<T>> result;
    result.reserve(items.size());
    for (T* item : items)
        result.append(item);
    return result;
}

void updateControlsOf(QWidget* container, const std::vector<UiCmdTarget*>& chain, bool disableIfNoHandler)
{
    for (const QPointer<QWidget>& child :
         guarded(container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))) {
        if (!child)
            continue;
        // A child that is a command target of its own (a palette inside a
        // container) is updated with its own target, not with this one.
        if (dynamic_cast<UiCmdTarget*>(child.data()))
            continue;
        if (uiId(child) != 0) {
            UiCmdUI item(child.data());
            item.doUpdate(chain, disableIfNoHandler);
        } else {
            // Controls grouped inside a plain widget belong to this palette.
            updateControlsOf(child, chain, disableIfNoHandler);
        }
    }
}

// Starts the idle tick when a watched window is shown.
class ShowWatcher : public QObject {
public:
    explicit ShowWatcher(QTimer& timer) : m_timer(timer) {}

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        if (event->type() == QEvent::Show && !m_timer.isActive())
            m_timer.start();
        return false;
    }

private:
    QTimer& m_timer;
};

} // namespace

UiCommandRouter::UiCommandRouter() : m_showWatcher(std::make_unique<ShowWatcher>(m_idleTimer))
{
    m_idleTimer.setInterval(kIdleIntervalMs);
    QObject::connect(&m_idleTimer, &QTimer::timeout, &m_idleTimer, [this] { idleUpdate(); });
}

UiCommandRouter::~UiCommandRouter() = default;

std::vector<UiCmdTarget*> UiCommandRouter::chain() const
{
    std::vector<UiCmdTarget*> targets;
    UiFrame* child = m_mainFrame ? m_mainFrame->activeChildFrame() : nullptr;
    UiFrame* viewFrame = child ? child : m_mainFrame;
    if (viewFrame) {
        if (UiView* view = viewFrame->activeView()) {
            targets.push_back(view);
            if (UiDocument* document = view->document())
                targets.push_back(document);
        }
    }
    if (child)
        targets.push_back(child);
    if (m_mainFrame)
        targets.push_back(m_mainFrame);
    if (m_application)
        targets.push_back(m_application);
    return targets;
}

bool UiCommandRouter::execute(uint32_t id)
{
    if (id == 0)
        return false;
    const std::vector<UiCmdTarget*> targets = chain();
    // A command may have become unavailable since its item was last updated.
    UiCmdUI probe(id);
    probe.doUpdate(targets, false);
    if (!probe.isEnabled())
        return false;
    for (UiCmdTarget* target : targets) {
        if (target->runCommand(id)) {
            if (m_executeListener)
                m_executeListener(id);
            return true;
        }
    }
    return false;
}

bool UiCommandRouter::routeControlCommand(UiCmdTarget* first, uint32_t id)
{
    if (id == 0)
        return false;
    if (first && first->runCommand(id))
        return true;
    for (UiCmdTarget* target : chain()) {
        if (target != first && target->runCommand(id))
            return true;
    }
    return false;
}

bool UiCommandRouter::update(UiCmdUI& item, bool disableIfNoHandler) const
{
    return item.doUpdate(chain(), disableIfNoHandler);
}

void UiCommandRouter::updateMenu(QMenu* menu) const
{
    if (!menu)
        return;
    const std::vector<UiCmdTarget*> targets = chain();
    // Guarded: an update handler may rebuild part of the menu (the recent
    // files, the programs to send to) while the pass runs.
    for (const QPointer<QAction>& action : guarded(menu->actions())) {
        if (!action || action->menu() || action->isSeparator() || uiId(action) == 0)
            continue;
        UiCmdUI item(action.data(), menu, static_cast<int32_t>(menu->actions().indexOf(action.data())));
        item.doUpdate(targets, uiId(action) < kSystemCommandFirst);
    }
}

void UiCommandRouter::updateActions(const QList<QAction*>& actions) const
{
    const std::vector<UiCmdTarget*> targets = chain();
    for (const QPointer<QAction>& action : guarded(actions)) {
        if (!action || action->isSeparator() || uiId(action) == 0)
            continue;
        UiCmdUI item(action.data());
        item.doUpdate(targets, true);
    }
}

void UiCommandRouter::updateControls(QWidget* container, UiCmdTarget& target, bool disableIfNoHandler) const
{
    if (!container)
        return;
    std::vector<UiCmdTarget*> targets = chain();
    targets.insert(targets.begin(), &target);
    updateControlsOf(container, targets, disableIfNoHandler);
}

void UiCommandRouter::attachMenu(QMenu* menu)
{
    if (!menu)
        return;
    QObject::connect(menu, &QMenu::aboutToShow, &m_idleTimer, [this, menu] { updateMenu(menu); });
    QObject::connect(menu, &QMenu::triggered, &m_idleTimer, [this, menu](QAction* action) {
        // Qt also reports an item to the menus above its own; only its own
        // menu runs it.
        if (menu->actions().contains(action))
            execute(uiId(action));
    });
    for (QAction* action : menu->actions()) {
        if (QMenu* subMenu = action->menu())
            attachMenu(subMenu);
    }
}

void UiCommandRouter::attachToolBar(QWidget* toolBar)
{
    if (!toolBar)
        return;
    m_toolBars.emplace_back(toolBar);
    toolBar->installEventFilter(m_showWatcher.get());
    if (auto* bar = qobject_cast<QToolBar*>(toolBar)) {
        // A drop-down button reports the items of its menu here too; the
        // menu runs those (attachMenu), the bar only its own buttons.
        QObject::connect(bar, &QToolBar::actionTriggered, &m_idleTimer, [this, bar](QAction* action) {
            if (bar->actions().contains(action))
                execute(uiId(action));
        });
    } else {
        for (QAction* action : toolBar->actions()) {
            if (uiId(action) != 0)
                QObject::connect(action, &QAction::triggered, &m_idleTimer,
                                 [this, action] { execute(uiId(action)); });
        }
    }
    m_idleTimer.start();
}

void UiCommandRouter::attachPalette(QWidget* palette, UiCmdTarget* target)
{
    if (!palette || !target)
        return;
    m_palettes.push_back({palette, target});
    palette->installEventFilter(m_showWatcher.get());
    m_idleTimer.start();
}

void UiCommandRouter::detach(QWidget* window)
{
    std::erase_if(m_toolBars, [window](const QPointer<QWidget>& bar) { return !bar || bar == window; });
    std::erase_if(m_palettes, [window](const Palette& palette) { return !palette.widget || palette.widget == window; });
    if (window) {
        window->removeEventFilter(m_showWatcher.get());
        QObject::disconnect(window, nullptr, &m_idleTimer, nullptr);
        for (QAction* action : window->actions())
            QObject::disconnect(action, nullptr, &m_idleTimer, nullptr);
    }
}

void UiCommandRouter::idleUpdate()
{
    detach(nullptr);  // forgets the windows that are gone
    // Copies: an update handler may attach or detach windows.
    const std::vector<QPointer<QWidget>> toolBars = m_toolBars;
    const std::vector<Palette> palettes = m_palettes;
    bool anyVisible = false;
    for (const QPointer<QWidget>& bar : toolBars) {
        if (bar && bar->isVisible()) {
            anyVisible = true;
            updateActions(bar->actions());
        }
    }
    for (const Palette& palette : palettes) {
        if (palette.widget && palette.widget->isVisible()) {
            anyVisible = true;
            updateControls(palette.widget, *palette.target);
        }
    }
    // Nothing to keep up to date: the tick rests until a window shows.
    if (!anyVisible)
        m_idleTimer.stop();
}
