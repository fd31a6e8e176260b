#include "ui/UiPaletteFocus.h"

#include <algorithm>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

// Where focusIn sent the keys last.
QPointer<QWidget> g_keysSentTo;

bool reachable(const QWidget* widget)
{
    // A control cut off by its palette (one collapsed to its caption) is
    // out of reach too.
    return widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) != 0 &&
           !widget->visibleRegion().isEmpty();
}

bool typedInto(const QWidget* widget)
{
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget);
}

bool holds(const QWidget* outer, const QWidget* inner)
{
    return outer && inner && (outer == inner || outer->isAncestorOf(inner));
}

} // namespace

UiPaletteFocus::UiPaletteFocus(Stops stops, Home home, Folds folds)
    : m_stops(std::move(stops)), m_home(std::move(home)), m_folds(std::move(folds))
{
    if (qApp)
        qApp->installEventFilter(this);
}

UiPaletteFocus::~UiPaletteFocus()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

std::vector<QWidget*> UiPaletteFocus::controlsOf(QWidget* stop)
{
    std::vector<QWidget*> controls;
    if (!stop)
        return controls;
    if (reachable(stop))
        controls.push_back(stop);
    // The window's focus chain, in the order Tab goes, for the part of it
    // inside the stop.
    for (QWidget* widget = stop->nextInFocusChain(); widget && widget != stop; widget = widget->nextInFocusChain())
        if (stop->isAncestorOf(widget) && reachable(widget) &&
            std::find(controls.begin(), controls.end(), widget) == controls.end())
            controls.push_back(widget);
    return controls;
}

QWidget* UiPaletteFocus::entryControl(QWidget* stop)
{
    const std::vector<QWidget*> controls = controlsOf(stop);
    const auto box = std::find_if(controls.begin(), controls.end(), typedInto);
    if (box != controls.end())
        return *box;
    return controls.empty() ? nullptr : controls.front();
}

std::vector<QWidget*> UiPaletteFocus::reachableStops() const
{
    std::vector<QWidget*> stops;
    if (!m_stops)
        return stops;
    for (QWidget* stop : m_stops())
        if (stop && stop->isVisible() && (isFolded(stop) || entryControl(stop)))
            stops.push_back(stop);
    return stops;
}

bool UiPaletteFocus::isFolded(QWidget* stop) const
{
    return m_folds.folded && m_folds.unfold && m_folds.folded(stop);
}

QWidget* UiPaletteFocus::keysSentTo() { return g_keysSentTo.data(); }

QWidget* UiPaletteFocus::currentStop() const
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !m_stops)
        return nullptr;
    for (QWidget* stop : m_stops())
        if (holds(stop, focus))
            return stop;
    return nullptr;
}

void UiPaletteFocus::focusIn(QWidget* control, Qt::FocusReason reason)
{
    QWidget* top = control->window();
    // The control left in another window lets go at once: where the window
    // system changes the activation later (an X server without a window
    // manager), it would go on showing the focus.
    if (QWidget* before = QApplication::focusWidget(); before && before->window() != top)
        before->clearFocus();
    // A palette comes above the others; the main window stays under its
    // palettes.
    if (reason == Qt::TabFocusReason)
        top->raise();
    g_keysSentTo = top;
    top->activateWindow();
    control->setFocus(reason);
    // Reached from the keyboard, a box offers its whole text for typing
    // over, however the activation came.
    if (auto* edit = qobject_cast<QLineEdit*>(control); edit && reason == Qt::TabFocusReason)
        edit->selectAll();
}

bool UiPaletteFocus::step(int direction)
{
    // The keys move on: a stop opened before stops waiting for them.
    ++m_moves;
    const std::vector<QWidget*> stops = reachableStops();
    if (stops.empty())
        return false;
    const auto at = std::find(stops.begin(), stops.end(), currentStop());
    const int count = int(stops.size());
    int target = 0;
    if (at == stops.end())
        target = direction > 0 ? 0 : count - 1;
    else
        target = int(at - stops.begin()) + direction;
    // Past the last (or before the first): the document again.
    if (target < 0 || target >= count)
        return goHome();
    QWidget* stop = stops[size_t(target)];
    if (isFolded(stop)) {
        // Opened, its controls are laid out from the event loop: the keys
        // go in after that.
        QWidget* onCaption = entryControl(stop);
        m_folds.unfold(stop);
        focusWhenLaidOut(stop, onCaption, 0, 0);
        return true;
    }
    focusIn(entryControl(stop), Qt::TabFocusReason);
    return true;
}

void UiPaletteFocus::focusWhenLaidOut(QWidget* stop, QWidget* onCaption, int tries, int held)
{
    // The layout may take a few rounds of the event loop (a palette window
    // hidden and shown again around it): the keys go in once a control
    // other than the one the folded stop showed (its caption's button) is
    // in reach, and again when the layout takes them away, until they stay
    // for a few rounds. Bounded, as a layout that never settles must not
    // keep the loop busy; the caption's control at the end.
    constexpr int kMaxTries = 200;
    constexpr int kHeld = 3;
    const QPointer<QWidget> opened(stop);
    const QPointer<QWidget> caption(onCaption);
    const uint64_t moves = m_moves;
    QTimer::singleShot(tries == 0 ? 0 : 5, this, [this, opened, caption, tries, held, moves] {
        // Gone, or the user sent the keys on meanwhile.
        if (!opened || moves != m_moves)
            return;
        if (holds(opened, QApplication::focusWidget())) {
            if (held + 1 < kHeld)
                focusWhenLaidOut(opened, caption, tries + 1, held + 1);
            return;
        }
        QWidget* control = opened->isVisible() && opened->window()->isVisible() ? entryControl(opened) : nullptr;
        if (control && (control != caption || tries >= kMaxTries))
            focusIn(control, Qt::TabFocusReason);
        if (tries < kMaxTries)
            focusWhenLaidOut(opened, caption, tries + 1, 0);
    });
}

bool UiPaletteFocus::next() { return step(1); }

bool UiPaletteFocus::previous() { return step(-1); }

bool UiPaletteFocus::goHome()
{
    ++m_moves;
    QWidget* home = m_home ? m_home() : nullptr;
    if (!home || !home->isVisible())
        return false;
    focusIn(home, Qt::OtherFocusReason);
    return true;
}

bool UiPaletteFocus::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    QWidget* focus = QApplication::focusWidget();
    // Once, for the widget with the focus (the event climbs its parents).
    if (watched != focus)
        return false;
    QWidget* stop = currentStop();
    if (!stop)
        return false;
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && modifiers == Qt::NoModifier) {
        const std::vector<QWidget*> controls = controlsOf(stop);
        if (controls.empty())
            return false;
        const auto at = std::find_if(controls.begin(), controls.end(),
                                     [focus](const QWidget* control) { return holds(control, focus); });
        const int count = int(controls.size());
        const bool back = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
        int target = at == controls.end() ? 0 : int(at - controls.begin()) + (back ? -1 : 1);
        target = (target + count) % count;
        ++m_moves;
        focusIn(controls[size_t(target)], Qt::TabFocusReason);
        return true;
    }
    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
        // A box edited and not entered takes Escape to bring its value back.
        if (auto* edit = qobject_cast<QLineEdit*>(focus); edit && edit->isModified())
            return false;
        return goHome();
    }
    return false;
}
