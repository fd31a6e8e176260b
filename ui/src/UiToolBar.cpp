/*
 * Builds a tool bar from one strip of pictures and a list of command ids, where id 0 stands for a
 * separator. The bar is attached to the application's command router for its lifetime, and menus
 * hung on its buttons are attached as well. Look-up, drop-downs and tool tips find the actions by
 * the ids that loadStrip gave them. Visibility and docking area are kept in a profile section.
 */
#include "ui/UiToolBar.h"

#include <QAction>
#include <QIcon>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

#include "ui/UiApp.h"
#include "ui/UiCmdUI.h"
#include "ui/UiCommandRouter.h"
#include "ui/UiProfile.h"
#include "ui/UiString.h"

UiToolBar::UiToolBar(const QString& objectName, QWidget* parent) : QToolBar(parent)
{
    setObjectName(objectName);
    if (UiApp* app = UiApp::instance())
        app->commandRouter().attachToolBar(this);
}

UiToolBar::~UiToolBar()
{
    if (UiApp* app = UiApp::instance())
        app->commandRouter().detach(this);
}

QImage UiToolBar::disabledImage(const QImage& image)
{
    // This format has 32 bits a pixel and no premultiplied alpha, so each scan line can be read
    // and written as QRgb.
    QImage grey = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < grey.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); ++x) {
            const QRgb pixel = row[x];
            // The luma in integers, then half-way to white.
            const int luma = (qRed(pixel) * 299 + qGreen(pixel) * 587 + qBlue(pixel) * 114) / 1000;
            // Pure red has luma 76 and becomes 76 + 179 / 2 = 165; its alpha of 255 becomes 127.
            const int light = luma + (255 - luma) / 2;
            row[x] = qRgba(light, light, light, qAlpha(pixel) / 2);
        }
    }
    return grey;
}

bool UiToolBar::loadStrip(const QImage& strip, int32_t buttonWidth, const std::vector<uint32_t>& ids)
{
    // Cleared before the checks, so a refused strip leaves the bar empty.
    clear();
    if (buttonWidth <= 0)
        return false;
    // Separators take no picture: ids {10, 0, 11} at width 16 need 32 pixels. The 64-bit count
    // keeps the product from overflowing.
    int64_t images = 0;
    for (const uint32_t id : ids)
        images += id != 0 ? 1 : 0;
    if (images * buttonWidth > strip.width())
        return false;
    setIconSize(QSize(buttonWidth, strip.height()));
    int32_t index = 0;
    for (const uint32_t id : ids) {
        if (id == 0) {
            addSeparator();
            continue;
        }
        // The index counts pictures rather than ids, so a separator does not shift the ones after
        // it.
        const QImage image = strip.copy(index * buttonWidth, 0, buttonWidth, strip.height());
        ++index;
        QIcon icon;
        icon.addPixmap(QPixmap::fromImage(image), QIcon::Normal);
        icon.addPixmap(QPixmap::fromImage(disabledImage(image)), QIcon::Disabled);
        QAction* item = addAction(icon, QString());
        uiSetId(item, id);
    }
    // A tool tip source set before the strip was loaded takes effect here.
    applyToolTips();
    return true;
}

QAction* UiToolBar::action(uint32_t id) const
{
    for (QAction* item : actions()) {
        if (uiId(item) == id && id != 0)
            return item;
    }
    return nullptr;
}

QToolButton* UiToolBar::button(uint32_t id) const
{
    QAction* item = action(id);
    return item ? qobject_cast<QToolButton*>(widgetForAction(item)) : nullptr;
}

bool UiToolBar::setDropDown(uint32_t id, QMenu* menu)
{
    QAction* item = action(id);
    QToolButton* tool = button(id);
    if (!item || !tool)
        return false;
    item->setMenu(menu);
    // The arrow opens the menu while the button itself still triggers its command.
    tool->setPopupMode(QToolButton::MenuButtonPopup);
    if (menu) {
        if (UiApp* app = UiApp::instance())
            app->commandRouter().attachMenu(menu);
    }
    return true;
}

void UiToolBar::setToolTipSource(ToolTipSource source)
{
    m_toolTips = std::move(source);
    applyToolTips();
}

void UiToolBar::applyToolTips()
{
    for (QAction* item : actions()) {
        const uint32_t id = uiId(item);
        if (id != 0)
            item->setToolTip(m_toolTips ? uiToQString(m_toolTips(id)) : QString());
    }
}

void UiToolBar::saveState(UiProfile& profile, const XpString& section) const
{
    auto* frame = qobject_cast<QMainWindow*>(parentWidget());
    // Asks about visibility relative to the parent, so a bar that is shown still saves 1 while its
    // main window is hidden.
    profile.writeInt(section, u"Visible", isVisibleTo(parentWidget()) ? 1 : 0);
    profile.writeInt(section, u"Area", frame ? static_cast<int32_t>(frame->toolBarArea(const_cast<UiToolBar*>(this))) : 0);
}

void UiToolBar::loadState(const UiProfile& profile, const XpString& section)
{
    // With nothing stored, the bar keeps its present place and visibility.
    if (!profile.hasValue(section, u"Visible"))
        return;
    if (auto* frame = qobject_cast<QMainWindow*>(parentWidget())) {
        const auto area = static_cast<Qt::ToolBarArea>(profile.getInt(section, u"Area", Qt::TopToolBarArea));
        if (area == Qt::LeftToolBarArea || area == Qt::RightToolBarArea || area == Qt::TopToolBarArea ||
            area == Qt::BottomToolBarArea) {
            // Adding a bar again to the area it is in could change its order there, so only a real
            // move is made.
            if (isAreaAllowed(area) && frame->toolBarArea(this) != area)
                frame->addToolBar(area, this);
        }
    }
    setVisible(profile.getInt(section, u"Visible", 1) != 0);
}
