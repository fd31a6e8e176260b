/*
 * Makes the view that receives the keyboard focus or a mouse press the active view of its frame.
 * The application-wide event filter and the focusChanged signal both lead to follow, which climbs
 * the parent widgets to find the view.
 */
#include "ui/UiViewFocus.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include "ui/UiFrame.h"
#include "ui/UiView.h"

UiActiveViewFollower::UiActiveViewFollower(QObject* parent) : QObject(parent)
{
    if (qApp) {
        qApp->installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this, [](QWidget*, QWidget* now) { follow(now); });
    }
}

UiActiveViewFollower::~UiActiveViewFollower()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

UiView* UiActiveViewFollower::viewOf(QWidget* widget)
{
    for (QWidget* each = widget; each; each = each->parentWidget()) {
        if (auto* view = dynamic_cast<UiView*>(each))
            return view;
        // The climb ends at a window, so a dialog whose parent is a view does not activate it.
        if (each->isWindow())
            break;
    }
    return nullptr;
}

bool UiActiveViewFollower::follow(QWidget* widget)
{
    UiView* view = viewOf(widget);
    if (!view || !view->frame())
        return false;
    if (view->frame()->activeView() != view)
        view->frame()->setActiveView(view);
    return true;
}

bool UiActiveViewFollower::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType())
        follow(static_cast<QWidget*>(watched));
    return false;
}
