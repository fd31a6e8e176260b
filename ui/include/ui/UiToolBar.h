#pragma once
// UiToolBar: a frame's toolbar of command buttons.
//
// Buttons come from one image strip: the strip holds the buttons' images
// side by side, each buttonWidth pixels wide, in the order of the command
// ids given (an id of 0 is a separator and takes no image). The greyed look
// of a disabled button is derived from its image: every pixel turned to its
// grey value, lightened half-way to white and drawn at half opacity, so the
// program ships one image per button.
//
// A drop-down button shows an arrow beside its image: a click on the image
// runs the command, a click on the arrow opens the menu (the menu's items
// run their commands through the router like any menu).
//
// Tooltips come from the command id: the tooltip source (a function of the
// id) gives each button its text, asked again whenever the source changes.
//
// The bar joins the application's router (idle update of its buttons,
// commands run through the chain). Its state (shown or hidden, the side of
// the frame it is docked to) is kept in a profile section of its own
// (saveState / loadState, entries "Visible" and "Area").
//
// Lives on the user-interface thread.

#include <cstdint>
#include <functional>
#include <vector>

#include <QImage>
#include <QToolBar>

#include "base/XpString.h"

class QMenu;
class QToolButton;
class UiProfile;

class UiToolBar : public QToolBar {
public:
    using ToolTipSource = std::function<XpString(uint32_t id)>;

    // The object name names the bar in a main window's saved layout.
    explicit UiToolBar(const QString& objectName, QWidget* parent = nullptr);
    ~UiToolBar() override;

    // Replaces the buttons with those of the strip; false (and no button)
    // when the strip is narrower than the images the ids need or the width
    // is not positive.
    bool loadStrip(const QImage& strip, int32_t buttonWidth, const std::vector<uint32_t>& ids);
    // The action of the button with the id; null when none.
    QAction* action(uint32_t id) const;
    QToolButton* button(uint32_t id) const;

    // Turns the button into a drop-down button with the menu (the bar does
    // not take the menu; give it a parent). False when no button has the id.
    bool setDropDown(uint32_t id, QMenu* menu);

    void setToolTipSource(ToolTipSource source);

    // The greyed image of a button image, as described above.
    static QImage disabledImage(const QImage& image);

    void saveState(UiProfile& profile, const XpString& section) const;
    // Applies the stored state; the bar is left as it is when none is stored.
    void loadState(const UiProfile& profile, const XpString& section);

private:
    void applyToolTips();

    ToolTipSource m_toolTips;
};
