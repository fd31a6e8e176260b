#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QToolBar>
#include <QWidget>

#include "ui/UiCmdTarget.h"
#include "ui/UiCmdUI.h"
#include "ui/UiCommandRouter.h"
#include "ui/UiDocument.h"
#include "ui/UiFrame.h"
#include "ui/UiString.h"
#include "ui/UiView.h"

namespace ui_command_router_test {

namespace {

class MainFrame final : public UiFrame {
public:
    UiFrame* activeChildFrame() const override { return activeChild; }
    UiFrame* activeChild = nullptr;
};

// A palette is a widget and its own command target.
class Palette final : public QWidget, public UiCmdTarget {
public:
    using QWidget::QWidget;
};

QAction* addItem(QWidget* owner, uint32_t id, const char* text)
{
    auto* action = new QAction(QString::fromLatin1(text), owner);
    uiSetId(action, id);
    owner->addAction(action);
    return action;
}

template <class W>
W* addControl(QWidget* parent, uint32_t id)
{
    auto* control = new W(parent);
    uiSetId(control, id);
    return control;
}

// The usual chain of an MDI program with one open document: the active
// view, its document, the child frame, the main frame, the application. Each
// target logs the commands it runs.
class UiCommandRouterTest : public ::testing::Test {
protected:
    UiCommandRouterTest()
    {
        child.addView(&view, &document);
        main.activeChild = &child;
        router.setMainFrame(&main);
        router.setApplication(&application);
    }

    // Maps the id as a command of each named target ("view", "document",
    // "child", "main", "app").
    void handle(uint32_t id, const std::vector<std::string>& names)
    {
        for (const std::string& name : names) {
            target(name).mapCommandRange(id, id, [this, name](uint32_t chosen) {
                log.push_back(name + ":" + std::to_string(chosen));
            });
        }
    }

    UiCmdTarget& target(const std::string& name)
    {
        if (name == "view")
            return view;
        if (name == "document")
            return document;
        if (name == "child")
            return child;
        if (name == "main")
            return main;
        return application;
    }

    UiView view;
    UiDocument document;
    UiFrame child;
    MainFrame main;
    UiCmdTarget application;
    UiCommandRouter router;
    std::vector<std::string> log;
};

TEST_F(UiCommandRouterTest, CommandGoesToTheFirstTargetOfTheChainThatHandlesIt)
{
    EXPECT_EQ(router.chain(),
              (std::vector<UiCmdTarget*>{&view, &document, &child, &main, &application}));

    handle(100, {"view", "document", "child", "main", "app"});
    handle(101, {"document", "child", "main", "app"});
    handle(102, {"child", "main", "app"});
    handle(103, {"main", "app"});
    handle(104, {"app"});
    for (uint32_t id = 100; id <= 104; ++id)
        EXPECT_TRUE(router.execute(id));
    EXPECT_FALSE(router.execute(105));
    EXPECT_EQ(log, (std::vector<std::string>{"view:100", "document:101", "child:102", "main:103", "app:104"}));

    // Without an active document window the main frame leads the chain.
    main.activeChild = nullptr;
    EXPECT_EQ(router.chain(), (std::vector<UiCmdTarget*>{&main, &application}));
    log.clear();
    router.execute(100);
    router.execute(101);
    EXPECT_EQ(log, (std::vector<std::string>{"main:100", "main:101"}));
}

TEST_F(UiCommandRouterTest, RangesReachOneHandlerWithTheChosenId)
{
    // Send-To entries in the document, undo and redo steps in the frame.
    document.mapCommandRange(32000, 32099, [this](uint32_t id) { log.push_back("send:" + std::to_string(id)); });
    child.mapCommandRange(32100, 32199, [this](uint32_t id) { log.push_back("undo:" + std::to_string(id - 32099)); });
    child.mapCommandRange(32200, 32299, [this](uint32_t id) { log.push_back("redo:" + std::to_string(id - 32199)); });

    for (uint32_t id : {31999u, 32000u, 32042u, 32099u, 32100u, 32199u, 32200u, 32299u, 32300u})
        router.execute(id);
    EXPECT_EQ(log, (std::vector<std::string>{"send:32000", "send:32042", "send:32099", "undo:1", "undo:100",
                                             "redo:1", "redo:100"}));
}

TEST_F(UiCommandRouterTest, CommandDisabledByItsUpdateHandlerDoesNotRun)
{
    bool enabled = false;
    handle(200, {"document"});
    child.mapUpdate(200, [&](UiCmdUI& item) { item.enable(enabled); });

    EXPECT_FALSE(router.execute(200));
    enabled = true;
    EXPECT_TRUE(router.execute(200));
    EXPECT_EQ(log, (std::vector<std::string>{"document:200"}));
}

TEST_F(UiCommandRouterTest, MenuIsUpdatedBeforeItShowsAndRunsItsCommandsOnce)
{
    QWidget owner;
    QMenu menu(&owner);
    QAction* saved = addItem(&menu, 300, "Save");          // update handler disables and checks
    QAction* rotate = addItem(&menu, 301, "Rotate");       // command handler only: enabled
    QAction* orphan = addItem(&menu, 302, "Nothing");      // no handler at all: disabled
    QAction* space = addItem(&menu, 303, "sRGB");          // text and radio mark
    QAction* system = addItem(&menu, 0xF060, "Close");     // window system command: left alone
    QMenu* more = menu.addMenu(QStringLiteral("More"));
    QAction* nested = addItem(more, 304, "Nested");

    document.mapUpdate(300, [](UiCmdUI& item) {
        item.enable(false);
        item.setCheck(1);
    });
    handle(301, {"view"});
    main.mapUpdate(303, [](UiCmdUI& item) {
        EXPECT_TRUE(item.isMenuItem());
        EXPECT_EQ(item.index(), 3);
        item.setText(u"Adobe RGB");
        item.setRadio(true);
    });
    handle(304, {"app"});
    router.attachMenu(&menu);

    menu.popup(QPoint(0, 0));
    EXPECT_FALSE(saved->isEnabled());
    EXPECT_TRUE(saved->isChecked());
    EXPECT_TRUE(rotate->isEnabled());
    EXPECT_FALSE(orphan->isEnabled());
    EXPECT_EQ(space->text(), QStringLiteral("Adobe RGB"));
    EXPECT_TRUE(space->isChecked());
    ASSERT_NE(space->actionGroup(), nullptr);
    EXPECT_TRUE(space->actionGroup()->isExclusive());
    EXPECT_TRUE(system->isEnabled());
    menu.hide();

    rotate->trigger();
    nested->trigger();  // reported by the sub-menu and by the menu above it
    EXPECT_EQ(log, (std::vector<std::string>{"view:301", "app:304"}));
    more->popup(QPoint(0, 0));
    EXPECT_TRUE(nested->isEnabled());
    more->hide();
}

TEST_F(UiCommandRouterTest, IdleTickUpdatesVisibleToolBarsThroughTheChain)
{
    QToolBar bar;
    QAction* undo = addItem(&bar, 400, "Undo");
    QAction* orphan = addItem(&bar, 401, "Nothing");
    bool canUndo = false;
    document.mapUpdate(400, [&](UiCmdUI& item) {
        EXPECT_FALSE(item.isMenuItem());
        item.enable(canUndo);
        item.setText(u"not for toolbar buttons");
    });
    handle(400, {"document"});
    router.attachToolBar(&bar);
    EXPECT_TRUE(router.idleTimer().isActive());
    EXPECT_EQ(router.idleTimer().interval(), 100);

    bar.show();
    router.idleUpdate();
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(orphan->isEnabled());
    EXPECT_EQ(undo->text(), QStringLiteral("Undo"));

    canUndo = true;
    router.idleUpdate();
    EXPECT_TRUE(undo->isEnabled());
    undo->trigger();
    EXPECT_EQ(log, (std::vector<std::string>{"document:400"}));

    // A hidden bar is not updated.
    canUndo = false;
    bar.hide();
    router.idleUpdate();
    EXPECT_TRUE(undo->isEnabled());
}

TEST_F(UiCommandRouterTest, PaletteControlsWithoutHandlerAreDisabledButtonsOnly)
{
    Palette palette;
    auto* step = addControl<QPushButton>(&palette, 1116);      // update handler enables it
    auto* reset = addControl<QPushButton>(&palette, 1209);     // command handler only
    auto* orphan = addControl<QPushButton>(&palette, 1200);    // no handler: disabled
    auto* check = addControl<QCheckBox>(&palette, 1201);       // no handler: left alone
    auto* slider = addControl<QSlider>(&palette, 1202);        // no handler: left alone
    auto* box = new QGroupBox(&palette);                        // plain grouping, no id
    auto* grouped = addControl<QPushButton>(box, 1203);
    auto* inner = new Palette(&palette);                        // a palette inside: updated by itself
    auto* innerButton = addControl<QPushButton>(inner, 1204);
    auto* pixmapButton = addControl<QPushButton>(&palette, 1205);
    pixmapButton->setCheckable(true);

    palette.mapUpdate(1116, [](UiCmdUI& item) { item.enable(true); });
    palette.mapCommand(1209, [] {});
    palette.mapUpdate(1205, [](UiCmdUI& item) {
        item.enable(true);
        item.setCheck(1);
    });
    // After the palette, the chain answers: a button the main frame handles
    // stays enabled.
    auto* toggle = addControl<QPushButton>(&palette, 32902);
    main.mapCommand(32902, [] {});
    step->setEnabled(false);

    router.attachPalette(&palette, &palette);
    palette.show();
    router.idleUpdate();
    EXPECT_TRUE(step->isEnabled());
    EXPECT_TRUE(reset->isEnabled());
    EXPECT_FALSE(orphan->isEnabled());
    EXPECT_TRUE(check->isEnabled());
    EXPECT_TRUE(slider->isEnabled());
    EXPECT_FALSE(grouped->isEnabled());
    EXPECT_TRUE(innerButton->isEnabled());
    EXPECT_TRUE(pixmapButton->isChecked());
    EXPECT_TRUE(toggle->isEnabled());
    EXPECT_EQ(uiFindControl(&palette, 1204), innerButton);

    // The update rule applies again on every tick; a palette that is gone
    // is forgotten.
    orphan->setEnabled(true);
    router.idleUpdate();
    EXPECT_FALSE(orphan->isEnabled());
    router.detach(&palette);
    orphan->setEnabled(true);
    router.idleUpdate();
    EXPECT_TRUE(orphan->isEnabled());
}

} // namespace

} // namespace ui_command_router_test
