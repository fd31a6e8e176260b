/*
 * Keeps one process-wide set of system colours in step with the application's palette. The first
 * systemColors() call made while a QGuiApplication exists installs an event filter and reads the
 * palette; later palette changes overwrite the same object, so a reference obtained earlier shows
 * the new colours. Before that, callers get built-in defaults.
 */
#include "pellora/common/PlSystemColors.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QPalette>

namespace pellora {

namespace {

XpColor colorOf(const QPalette& palette, QPalette::ColorRole role)
{
    const QColor c = palette.color(QPalette::Active, role);
    return XpColor(c.red(), c.green(), c.blue(), 255);
}

// Reads the colours again when the application's palette changes.
class PaletteWatch final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A filter on the application also sees events meant for other objects, hence the test of
        // the watched object. Returning false lets the event go on to its receiver.
        if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
            refreshSystemColors();
        return false;
    }
};

PlSystemColors& storage()
{
    static PlSystemColors colors{XpColor(0, 0, 0),       XpColor(240, 240, 240), XpColor(227, 227, 227),
                                 XpColor(255, 255, 255), XpColor(160, 160, 160), XpColor(105, 105, 105)};
    return colors;
}

} // namespace

PlSystemColors& systemColors()
{
    static bool watching = false;
    // Without a GUI application there is no palette to read, so the flag stays false and a later
    // call tries again.
    if (!watching && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        watching = true;
        auto* watch = new PaletteWatch;
        // The application owns the filter and deletes it with its other children.
        watch->setParent(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(watch);
        refreshSystemColors();
    }
    return storage();
}

void refreshSystemColors()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    const QPalette palette = QGuiApplication::palette();
    // Goes to storage() directly, since systemColors() itself calls this function.
    PlSystemColors& colors = storage();
    colors.windowText = colorOf(palette, QPalette::WindowText);
    colors.buttonFace = colorOf(palette, QPalette::Button);
    colors.light3d = colorOf(palette, QPalette::Midlight);
    colors.buttonHighlight = colorOf(palette, QPalette::Light);
    colors.buttonShadow = colorOf(palette, QPalette::Dark);
    colors.darkShadow3d = colorOf(palette, QPalette::Shadow);
}

} // namespace pellora
