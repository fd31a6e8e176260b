// Menus bound to links: the depth-first search by id, item changes,
// commands, popups through a replaced tracker, and the cursors.

#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QWidget>

#include "ui/UiTaskBridge.h"
#include "uikit/LfContainer.h"
#include "uikit/LfMenu.h"
#include "XpTestRender.h"

namespace lf_menu_test {

namespace {

class Counter : public LfObject {
public:
    void hit() { ++hits; }
    int32_t hits = 0;
};

using Hit = LfVoidDelegate<Counter, &Counter::hit>;

QAction* action(LfMenu& menu, uint32_t id)
{
    return LfMenu::actionAt(menu.findItemById(id));
}

// Restores the popup tracker at the end of a test.
struct TrackerGuard {
    ~TrackerGuard() { LfPopupMenu::setTracker(LfPopupMenu::Tracker()); }
};

} // namespace

TEST(LfMenu, FindsItemsDepthFirst)
{
    // 0: "File" (id 5) with a sub-menu holding id 7 and id 9
    // 1: "Seven" (id 7)
    // 2: separator
    // 3: "Nine" (id 9) with a sub-menu holding id 9
    LfMutableMenu menu;
    menu.appendItem(5, XpString(u"File"));
    menu.appendItem(7, XpString(u"Seven"));
    menu.appendSeparator();
    menu.appendItem(9, XpString(u"Nine"));
    LfMutableMenu sub;
    sub.appendItem(7, XpString(u"Inner seven"));
    LfMutableMenu nineSub;
    nineSub.appendItem(9, XpString(u"Inner nine"));
    EXPECT_TRUE(menu.setSubMenuById(5, sub));
    EXPECT_TRUE(menu.setSubMenuById(9, nineSub));

    // The sub-menu of position 0 is searched before position 1.
    LfMenu::ItemLocation at = menu.findItemById(7);
    EXPECT_EQ(at.menu, sub.menu());
    EXPECT_EQ(at.position, 0);
    // An item is taken before its own sub-menu.
    at = menu.findItemById(9);
    EXPECT_EQ(at.menu, menu.menu());
    EXPECT_EQ(at.position, 3);
    // Not found: (null, 0); the separator has no id, not even 0.
    EXPECT_EQ(menu.findItemById(0).menu, nullptr);
    EXPECT_EQ(menu.findItemById(42).menu, nullptr);

    EXPECT_EQ(menu.findItem(1).menu, menu.menu());
    EXPECT_EQ(menu.findItem(4).menu, nullptr);
    EXPECT_EQ(menu.findItemIn(menu.menu(), 0, 0).menu, sub.menu());
    EXPECT_EQ(menu.findItemIn(menu.menu(), 1, 0).menu, nullptr);  // no sub-menu there
    EXPECT_EQ(menu.findItemIn(menu.menu(), 0, 1).menu, nullptr);  // no such item

    // Changing by id changes the first found.
    EXPECT_TRUE(menu.setItemTextById(7, XpString(u"Renamed")));
    EXPECT_EQ(sub.menu()->actions()[0]->text(), QStringLiteral("Renamed"));
    EXPECT_EQ(menu.menu()->actions()[1]->text(), QStringLiteral("Seven"));
    EXPECT_FALSE(menu.setItemTextById(42, XpString(u"x")));
    EXPECT_TRUE(menu.setItemSubMenu(menu.menu(), 0, nullptr));
    EXPECT_EQ(menu.findItemById(7).menu, menu.menu());  // the sub-menu is unhooked
}

TEST(LfMenu, EnableAndCheckItems)
{
    LfMutableMenu menu;
    menu.appendItem(3, XpString(u"Rotate"));
    menu.enableItem(3, false);
    EXPECT_FALSE(action(menu, 3)->isEnabled());
    menu.enableItem(3, true);
    EXPECT_TRUE(action(menu, 3)->isEnabled());
    menu.checkItem(3, true);
    EXPECT_TRUE(action(menu, 3)->isChecked());
    menu.checkItem(3, false);
    EXPECT_FALSE(action(menu, 3)->isChecked());
    menu.enableItem(99, false);  // not found: nothing
    menu.checkItem(99, true);

    // Binding a command with enable enables its item.
    menu.enableItem(3, false);
    auto counter = lfCreate<Counter>();
    menu.setCommand(3, Hit(counter.get()), true);
    EXPECT_TRUE(action(menu, 3)->isEnabled());
    menu.enableItem(3, false);
    menu.setCommand(3, Hit(counter.get()), false);
    EXPECT_FALSE(action(menu, 3)->isEnabled());
}

TEST(LfMenu, CommandsFireTheirLinks)
{
    LfMutableMenu menu;
    menu.appendItem(1, XpString(u"One"));
    auto first = lfCreate<Counter>();
    auto second = lfCreate<Counter>();
    EXPECT_FALSE(menu.invokeCommand(1));  // unbound
    menu.setCommand(1, Hit(first.get()), true);
    menu.setCommand(1, Hit(second.get()), true);
    EXPECT_TRUE(menu.invokeCommand(1));
    EXPECT_EQ(first->hits, 0);
    EXPECT_EQ(second->hits, 1);
    // The target gone: nothing happens, and the id counts as handled.
    second.reset();
    EXPECT_TRUE(menu.invokeCommand(1));

    // A wrapped menu is not destroyed with its wrapper.
    QMenu bar;
    {
        LfMutableMenu wrapper(&bar);
        wrapper.appendItem(8, XpString(u"Eight"));
    }
    EXPECT_EQ(bar.actions().size(), 1);
}

TEST(LfMenu, PopupInvokesTheChosenCommand)
{
    TrackerGuard guard;
    UiTaskBridge bridge;
    QWidget frame;
    frame.resize(200, 100);
    frame.show();
    LfBaseUIBase host{nullptr, &frame};
    auto owner = lfCreate<LfPanel>();
    owner->setHostWindow(&host);
    owner->setBounds(XpRect(20, 10, 120, 60));
    owner->updateLayout();

    LfPopupMenu popup;
    popup.appendItem(11, XpString(u"Rate"));
    popup.appendItem(12, XpString(u"Delete"));
    auto counter = lfCreate<Counter>();
    popup.setCommand(11, Hit(counter.get()), true);

    XpPoint seenAt;
    QWidget* seenOwner = nullptr;
    uint32_t choose = 0;
    LfPopupMenu::setTracker([&](QMenu& menu, const XpPoint& screen, QWidget* window) -> QAction* {
        seenAt = screen;
        seenOwner = window;
        for (QAction* a : menu.actions())
            if (a->data().toUInt() == choose)
                return a;
        return nullptr;
    });
    // Dismissed: nothing.
    EXPECT_FALSE(popup.track(XpPoint(5, 6), owner));
    EXPECT_EQ(counter->hits, 0);
    EXPECT_EQ(seenAt, owner->clientToScreen(XpPoint(5, 6)));
    EXPECT_EQ(seenOwner, owner->window());
    choose = 11;
    EXPECT_TRUE(popup.track(XpPoint(5, 6), owner));
    EXPECT_EQ(counter->hits, 1);
    choose = 12;  // not bound
    EXPECT_FALSE(popup.track(XpPoint(5, 6), owner));
    EXPECT_EQ(counter->hits, 1);

    popup.checkItem(12, true);
    popup.enableItem(12, false);
    popup.menu()->adjustSize();
    const QImage image = popup.menu()->grab().toImage();
    xpSaveTestRender(image, QStringLiteral("uikit_popup_menu.png"));
    EXPECT_GT(image.width(), 20);
}

TEST(LfMenu, Cursors)
{
    QWidget window;
    window.setCursor(Qt::CrossCursor);
    EXPECT_FALSE(lfSetCursor(5, &window));
    EXPECT_EQ(window.cursor().shape(), Qt::CrossCursor);
    EXPECT_FALSE(lfSetCursor(-1, &window));
    struct Case {
        int32_t kind;
        Qt::CursorShape shape;
    };
    for (const Case& c : {Case{LF_CURSOR_SIZE_ALL, Qt::SizeAllCursor}, Case{LF_CURSOR_WAIT, Qt::WaitCursor},
                          Case{LF_CURSOR_ARROW, Qt::ArrowCursor}}) {
        EXPECT_TRUE(lfSetCursor(c.kind, &window));
        EXPECT_EQ(window.cursor().shape(), c.shape);
    }
    window.setCursor(Qt::CrossCursor);
    lfSetArrowCursor(&window);
    EXPECT_EQ(window.cursor().shape(), Qt::ArrowCursor);
}

} // namespace lf_menu_test
