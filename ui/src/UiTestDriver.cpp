/*
 * Lets a test drive the program through text lines read from a pipe whose path comes from an
 * environment variable. A socket notifier wakes readRequests, which hands each line to carryOut
 * and prints the answer on standard output. Menu commands, button clicks, closing and key
 * combinations are queued to the event loop, so that the answer goes out first; typed text is
 * delivered at once. If the variable is unset or the pipe fails to open, there is no notifier and
 * the driver stays idle.
 */
#include "ui/UiTestDriver.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMdiSubWindow>
#include <QMenu>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include "base/XpLineFifo.h"
#include "ui/UiCmdUI.h"

namespace {

// The menus the item sits in, the outermost first.
std::vector<QMenu*> MenusOf(QAction* action)
{
    // Starts at the first menu that holds the action and climbs the parent widgets while they are
    // menus. An item in a Recent menu inside File gives {File, Recent}. An action that sits in no
    // menu, such as one only on a tool bar, gives an empty list.
    std::vector<QMenu*> chain;
    for (QObject* object : action->associatedObjects()) {
        auto* menu = qobject_cast<QMenu*>(object);
        if (!menu)
            continue;
        for (QMenu* up = menu; up; up = qobject_cast<QMenu*>(up->parentWidget()))
            chain.insert(chain.begin(), up);
        break;
    }
    return chain;
}

void SendKey(QWidget* target, const QKeyCombination& keys, const QString& text = QString())
{
    // sendEvent delivers before it returns, which is why the event can live on the stack.
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent event(type, keys.key(), keys.keyboardModifiers(), text);
        QCoreApplication::sendEvent(target, &event);
    }
}

} // namespace

UiTestDriver::UiTestDriver(QWidget* mainWindow) : m_window(mainWindow)
{
    const char* path = std::getenv(kVariable);
    if (!path || !*path)
        return;
    m_fifo = std::make_unique<XpLineFifo>(path);
    if (!m_fifo->IsOpen()) {
        std::fprintf(stderr, "the test's pipe %s cannot be opened.\n", path);
        m_fifo.reset();
        return;
    }
    // Created only once the pipe is open, since it needs a valid handle to watch.
    m_notifier = std::make_unique<QSocketNotifier>(m_fifo->Handle(), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { readRequests(); });
}

UiTestDriver::~UiTestDriver()
{
    // The watch goes before the pipe it watches.
    m_notifier.reset();
}

void UiTestDriver::readRequests()
{
    for (const std::string& request : m_fifo->TakeLines()) {
        const std::string answer = carryOut(request);
        std::printf("driver: %s\n", answer.c_str());
        // Standard output is usually block-buffered when it is redirected, so without the flush a
        // waiting reader would not see the answer.
        std::fflush(stdout);
    }
}

std::string UiTestDriver::carryOut(const std::string& request)
{
    // Only the first blank separates: "type a b" gives the verb "type" and the argument "a b".
    // Without a blank, find answers npos, so the whole request is the verb and the argument is
    // empty.
    const size_t blank = request.find(' ');
    const std::string verb = request.substr(0, blank);
    const std::string argument = blank == std::string::npos ? std::string() : request.substr(blank + 1);
    QWidget* modal = QApplication::activeModalWidget();
    // What a click or a key does runs once this request is answered: it may
    // open a dialog whose own loop would hold the answer back.
    const auto later = [](QObject* context, std::function<void()> step) { QTimer::singleShot(0, context, step); };

    if (verb == "menu" || verb == "item") {
        const uint32_t id = uint32_t(std::strtoul(argument.c_str(), nullptr, 10));
        QAction* item = nullptr;
        // Actions outside menus are skipped even when their id matches; if several menu items
        // share the id, the last one found is taken.
        for (QAction* action : m_window ? m_window->findChildren<QAction*>() : QList<QAction*>())
            if (uiId(action) == id && !MenusOf(action).empty())
                item = action;
        if (!item)
            return request + " missing";
        // An open modal dialog keeps a user from the menus, so the request is refused before any
        // menu handler runs.
        if (modal && modal != m_window)
            return request + " blocked";
        // The menus open on the way to the item: their items are brought up
        // to date as they show.
        const std::vector<QMenu*> menus = MenusOf(item);
        for (QMenu* menu : menus)
            Q_EMIT menu->aboutToShow();
        // Read only after aboutToShow, whose handlers may have just changed the state. An enabled
        // item inside a disabled menu counts as disabled, since it could not be reached.
        bool enabled = item->isEnabled();
        for (QMenu* menu : menus)
            enabled = enabled && menu->isEnabled();
        // The menus close from the innermost outwards, the reverse of how they opened.
        for (auto it = menus.rbegin(); it != menus.rend(); ++it)
            Q_EMIT (*it)->aboutToHide();
        if (verb == "item")
            return request + (enabled ? " enabled" : " disabled") + (item->isChecked() ? " checked" : "");
        if (!enabled)
            return request + " disabled";
        // With the item as the timer's context, the step is dropped if the item is destroyed
        // before it runs.
        later(item, [item] { item->trigger(); });
        return request + " done";
    }
    if (verb == "close") {
        if (!m_window || !m_window->windowHandle())
            return request + " missing";
        if (modal && modal != m_window)
            return request + " blocked";
        QWindow* handle = m_window->windowHandle();
        // The event goes to the window handle, where a close from the window system arrives too.
        // The handle exists only once the native window has been created, hence the check above.
        later(handle, [handle] {
            QCloseEvent event;
            QCoreApplication::sendEvent(handle, &event);
        });
        return request + " sent";
    }
    if (verb == "press") {
        const uint32_t id = uint32_t(std::strtoul(argument.c_str(), nullptr, 10));
        QAbstractButton* button = nullptr;
        // Only buttons of the active modal dialog are searched; without such a dialog the answer
        // is "missing".
        for (QAbstractButton* candidate : modal ? modal->findChildren<QAbstractButton*>() : QList<QAbstractButton*>())
            if (uiId(candidate) == id && candidate->isVisible())
                button = candidate;
        if (!button)
            return request + " missing";
        if (!button->isEnabled())
            return request + " disabled";
        later(button, [button] { button->click(); });
        return request + " done";
    }
    if (verb == "type" || verb == "key") {
        // The keys go to the window on top: the modal dialog when one is open.
        QWidget* focus = modal ? (modal->focusWidget() ? modal->focusWidget() : modal) : QApplication::focusWidget();
        // Reached only without a modal dialog, because a dialog with no focused child takes the
        // keys itself.
        if (!focus)
            return request + " nowhere";
        if (verb == "type") {
            // The characters travel as the event's text, with no real key code. "ab" sends four
            // events: press and release for a, then for b.
            for (const QChar c : QString::fromUtf8(argument.c_str()))
                SendKey(focus, QKeyCombination(Qt::Key_unknown), QString(c));
            return request + " done";
        }
        // Only the first combination is sent: of "Ctrl+K, Ctrl+C" just Ctrl+K arrives.
        const QKeySequence keys = QKeySequence::fromString(QString::fromUtf8(argument.c_str()));
        if (keys.isEmpty())
            return request + " unknown";
        const QPointer<QWidget> target = focus;
        later(focus, [target, combination = keys[0]] {
            if (target)
                SendKey(target, combination);
        });
        return request + " done";
    }
    if (verb == "windows") {
        std::string tools;
        // Lists the remaining visible top-level windows; popups such as open menus are left out.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window == m_window || window == modal || !window->isVisible() || window->windowType() == Qt::Popup)
                continue;
            tools += (tools.empty() ? "" : "|") + window->windowTitle().toStdString();
        }
        std::string inner;
        for (QMdiSubWindow* child : m_window ? m_window->findChildren<QMdiSubWindow*>() : QList<QMdiSubWindow*>())
            if (child->isVisible())
                inner += (inner.empty() ? "" : "|") + child->windowTitle().toStdString();
        // With two tool windows and no dialog this may read "windows main=1 modal=-
        // tools=Layers|Info inner=".
        return "windows main=" + std::string(m_window && m_window->isVisible() ? "1" : "0") +
               " modal=" + (modal ? modal->windowTitle().toStdString() : std::string("-")) + " tools=" + tools +
               " inner=" + inner;
    }
    if (verb == "focus") {
        QWidget* focus = QApplication::focusWidget();
        // Without a focus widget the class is "-" and the name is empty, so the answer ends in a
        // blank.
        return "focus " + std::string(focus ? focus->metaObject()->className() : "-") + " " +
               (focus ? focus->objectName().toStdString() : std::string());
    }
    return request + " unknown";
}
