// The palette manager with palettes of known sizes, a main window of the
// test's own and monitors of the test's own (the headless platform has one
// screen); the view's window side is also driven from another thread.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include <QApplication>
#include <QTest>
#include <QWheelEvent>

#include "TessaroTestApp.h"
#include "framework/BfNotification.h"
#include "framework/BfViewDevelopment.h"
#include "tessaro/controls/ControlImages.h"
#include "tessaro/palettes/DlgDevelopment.h"
#include "tessaro/palettes/PaletteManager.h"
#include "tessaro/controls/PixmapButton.h"
#include "ui/UiMdiChild.h"
#include "ui/UiMdiFrame.h"
#include "ui/UiProfile.h"
#include "ui/UiTaskBridge.h"
#include "XpTestPaths.h"

namespace palette_manager_test {

namespace {

class Floating : public BaseDialogBar {
public:
    Floating(uint32_t id, QSize size) : BaseDialogBar(nullptr, id) { resize(size); }
};

class Child : public ChildPaletteBar {
public:
    Child(uint32_t id, QSize size) : ChildPaletteBar(nullptr, id) { resize(size); }
    uint32_t showHideCommandId() const override { return 32900 + controlId() % 100; }
    void refreshFromView() override { ++refreshes; }
    std::atomic<int32_t> refreshes{0};
};

class VersionStack : public PaletteDialogBar, public VersionStackPaletteMark {
public:
    VersionStack() : PaletteDialogBar(nullptr, 0x130) { resize(150, 200); }
};

class ToneCurve : public PaletteDialogBar, public ToneCurvePaletteMark {
public:
    ToneCurve() : PaletteDialogBar(nullptr, 0x131) { resize(150, 150); }
};

class PaletteManagerTest : public TessaroTestApp {
protected:
    PaletteManagerTest()
    {
        tessaroSetBitmapFolder(XpString::FromUtf8(TESSARO_TEST_BITMAPS));
        manager = std::make_unique<PaletteManager>();
        manager->setDocumentSource([this] { return state; });
        manager->setMonitorSource([] {
            UiMonitor primary{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true};
            UiMonitor second{{1920, 0, 3200, 1024}, {1920, 0, 3200, 1024}, false};
            return std::vector<UiMonitor>{second, primary};
        });
        manager->setMainFrame(&frame);
        state = {1, true, 5};
    }
    ~PaletteManagerTest() override
    {
        manager.reset();
        tessaroSetBitmapFolder(XpString());
    }

    static void Settle()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }
    static void Render(QWidget& w, const char* name)
    {
        if (const char* dir = std::getenv("XP_RENDER_DIR"))
            w.grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
    }

    UiMdiFrame frame;
    PaletteManager::DocumentState state;
    std::unique_ptr<PaletteManager> manager;
};

TEST_F(PaletteManagerTest, WhichPalettesApplyToWhichDocument)
{
    Floating rawOnly(0x101, {100, 50}), all(0x102, {100, 50}), jpegOnly(0x103, {100, 50}), loose(0x104, {10, 10});
    VersionStack version;
    ToneCurve curve;
    manager->registerPalette(&rawOnly, false, nullptr, 1u << 1);
    manager->registerPalette(&all, false, nullptr, PaletteManager::kAllKinds);
    manager->registerPalette(&jpegOnly, false, nullptr, 1u << 2);
    manager->registerPalette(&version, false, nullptr, 1u << 1);
    manager->registerPalette(&curve, false, nullptr, (1u << 1) | (1u << 2) | (1u << 3));

    struct Case {
        PaletteManager::DocumentState state;
        int32_t kind;
        bool rawOnly, all, jpegOnly, version, curve;
    } cases[] = {
        {{1, true, 0}, 1, false, true, true, true, false},   // RAW at version 0
        {{1, true, 3}, 1, true, true, false, true, true},    // RAW, another version
        {{1, false, 3}, 1, false, false, false, true, false}, // the view has no document
        {{2, true, 0}, 2, false, true, true, false, true},   // JPEG: the mask alone
        {{0, false, 0}, 0, false, true, false, false, false}, // no document: bit 0
    };
    for (const Case& c : cases) {
        state = c.state;
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " version " << c.state.appliedVersion);
        EXPECT_EQ(manager->isPaletteEnabledFor(&rawOnly, c.kind), c.rawOnly);
        EXPECT_EQ(manager->isPaletteEnabledFor(&all, c.kind), c.all);
        EXPECT_EQ(manager->isPaletteEnabledFor(&jpegOnly, c.kind), c.jpegOnly);
        EXPECT_EQ(manager->isPaletteEnabledFor(&version, c.kind), c.version);
        EXPECT_EQ(manager->isPaletteEnabledFor(&curve, c.kind), c.curve);
        EXPECT_FALSE(manager->isPaletteEnabledFor(&loose, c.kind)) << "unregistered";
    }
    EXPECT_FALSE(manager->isPaletteEnabledFor(&all, 40)) << "a kind beyond the mask";
}

TEST_F(PaletteManagerTest, ShowingFollowsTheSwitchTheImageWindowAndTheDocument)
{
    Floating rawOnly(0x101, {100, 50}), all(0x102, {100, 60});
    VersionStack version;
    const QPoint a(100, 100), b(300, 100), c(500, 100);
    manager->registerPalette(&rawOnly, true, &a, 1u << 1);
    manager->registerPalette(&all, true, &b, PaletteManager::kAllKinds);
    manager->registerPalette(&version, false, &c, 1u << 1);
    EXPECT_FALSE(rawOnly.isVisible()) << "nothing shows before an image window is active";

    state = {1, true, 0};
    manager->setImageWindowActive(true);
    Settle();
    EXPECT_FALSE(rawOnly.isVisible()) << "version 0: RAW-only palettes give way";
    EXPECT_TRUE(all.isVisible());
    EXPECT_EQ(all.pos(), b);
    EXPECT_TRUE(version.isVisible()) << "the version stack shows whatever its flag";

    manager->setPalettesVisible(false);
    EXPECT_FALSE(all.isVisible());
    EXPECT_TRUE(manager->isPaletteVisible(&all)) << "the manager's own hide keeps the flag";
    manager->setPalettesVisible(true);
    EXPECT_TRUE(rawOnly.isVisible()) << "the switch tests the mask alone";
    manager->reapplyAll();
    EXPECT_FALSE(rawOnly.isVisible()) << "and the rules put it away again";
    EXPECT_TRUE(manager->isPaletteVisible(&rawOnly));

    manager->setImageWindowActive(false);
    EXPECT_FALSE(all.isVisible());
    EXPECT_FALSE(version.isVisible());
    EXPECT_TRUE(manager->isPaletteVisible(&all));

    // Without a main window the records change, nothing shows.
    manager->setMainFrame(nullptr);
    manager->setImageWindowActive(true);
    EXPECT_FALSE(all.isVisible());
}

TEST_F(PaletteManagerTest, TogglingAPaletteInAContainerCollapsesItToItsCaption)
{
    DlgPaletteParent container(nullptr, 0x120, manager.get());
    auto* first = new Child(0x121, {200, 100});
    auto* second = new Child(0x122, {180, 80});
    container.addChildPalette(first);
    container.addChildPalette(second);
    first->create();
    second->create();
    const QPoint at(400, 300);
    manager->registerPalette(&container, false, &at, PaletteManager::kAllKinds);
    manager->registerPalette(first, true, nullptr, PaletteManager::kAllKinds);
    manager->registerPalette(second, true, nullptr, PaletteManager::kAllKinds);
    manager->setImageWindowActive(true);
    manager->reapplyAll(); // the current document's notice
    Settle();
    ASSERT_TRUE(container.isVisible());
    EXPECT_EQ(container.pos(), at);
    EXPECT_EQ(container.size(), QSize(200, 180));

    manager->togglePalette(first);
    Settle();
    EXPECT_FALSE(manager->isPaletteVisible(first));
    EXPECT_TRUE(first->isVisible()) << "collapsed, not hidden";
    EXPECT_EQ(first->geometry(), QRect(0, 0, 200, 24));
    EXPECT_EQ(second->geometry(), QRect(0, 24, 180, 80));
    EXPECT_EQ(container.size(), QSize(200, 104));
    EXPECT_TRUE(container.isVisible());
    EXPECT_TRUE(manager->isPaletteVisible(&container));
    Render(container, "container-collapsed");

    manager->togglePalette(first);
    Settle();
    EXPECT_TRUE(manager->isPaletteVisible(first));
    EXPECT_EQ(first->geometry(), QRect(0, 0, 200, 100));
    EXPECT_EQ(container.size(), QSize(200, 180));
    EXPECT_TRUE(container.isVisible());

    // Leaving the image window hides the container at once; coming back and
    // the document's notice bring it back.
    manager->setImageWindowActive(false);
    EXPECT_FALSE(container.isVisible());
    manager->setImageWindowActive(true);
    manager->reapplyAll();
    Settle();
    EXPECT_TRUE(container.isVisible());
    EXPECT_EQ(container.size(), QSize(200, 180));
}

// Where the room the main window gives a container at its place is shorter
// than its stack, the container takes that room (never less than all its
// captions) and its palettes scroll inside it: a palette just opened comes
// into sight, the wheel moves the stack a caption a notch, and with room
// enough again the whole stack shows without a scroll bar. Its place never
// changes.
TEST_F(PaletteManagerTest, AContainerScrollsWhereItsRoomIsShort)
{
    DlgPaletteParent container(nullptr, 0x120, manager.get());
    std::vector<Child*> children;
    for (uint32_t i = 0; i < 3; ++i) {
        children.push_back(new Child(0x121 + i, {200, 150}));
        container.addChildPalette(children.back());
        children.back()->create();
    }
    EXPECT_EQ(container.size(), QSize(200, 3 * PaletteManager::kCaptionStrip)) << "its captions before any layout";
    int32_t room = 200;
    container.setHeightLimit([&room](const DlgPaletteParent&) { return std::optional<int32_t>(room); });
    const QPoint at(400, 300);
    manager->registerPalette(&container, false, &at, PaletteManager::kAllKinds);
    for (Child* child : children)
        manager->registerPalette(child, true, nullptr, PaletteManager::kAllKinds);
    manager->setImageWindowActive(true);
    manager->reapplyAll();
    Settle();
    ASSERT_TRUE(container.isVisible());
    auto* scrollBar = container.findChild<QWidget*>(QStringLiteral("containerScrollBar"));
    ASSERT_NE(scrollBar, nullptr);
    EXPECT_TRUE(scrollBar->isVisible());
    EXPECT_EQ(container.size(), QSize(200, 200)) << "the room it has, no wider for its scroll bar";
    EXPECT_EQ(container.pos(), at);

    // The last palette closed and opened again: scrolled into sight.
    manager->togglePalette(children[2]);
    Settle();
    manager->togglePalette(children[2]);
    Settle();
    EXPECT_EQ(children[2]->height(), 150);
    EXPECT_TRUE(container.rect().contains(children[2]->geometry())) << "the palette opened in sight";
    EXPECT_EQ(container.pos(), at);

    // The wheel: a caption a notch, back to the top.
    QWheelEvent up(QPointF(10, 10), QPointF(container.mapToGlobal(QPoint(10, 10))), QPoint(), QPoint(0, 120),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    const int32_t before = container.scrollOffset();
    QApplication::sendEvent(&container, &up);
    EXPECT_EQ(container.scrollOffset(), std::max(0, before - PaletteManager::kCaptionStrip));
    for (int i = 0; i < 30; ++i)
        QApplication::sendEvent(&container, &up);
    EXPECT_EQ(container.scrollOffset(), 0);
    EXPECT_EQ(children[0]->pos(), QPoint(0, 0));

    // Less room than its captions: its captions all the same.
    room = 10;
    manager->togglePalette(children[0]);
    Settle();
    EXPECT_EQ(container.height(), 3 * PaletteManager::kCaptionStrip);

    // Room enough: the whole stack, no scroll bar.
    room = 1000;
    manager->togglePalette(children[0]);
    Settle();
    EXPECT_EQ(container.size(), QSize(200, 450));
    EXPECT_FALSE(scrollBar->isVisible());
    EXPECT_EQ(container.pos(), at);
}

// What the program holds back to fit a screen stays apart from the user's
// choice: a palette window hidden and a palette of a container collapsed
// count as not shown, follow no document change back onto the screen, and
// are stored as shown; released, or shown by the user, they come as they
// were. A hide by the user of a held-back palette is the user's.
TEST_F(PaletteManagerTest, WhatTheProgramHoldsBackIsNotTheUsersChoice)
{
    UiProfile& profile = app->profile();
    Floating floating(0x102, {100, 60});
    DlgPaletteParent container(nullptr, 0x120, manager.get());
    auto* child = new Child(0x121, {200, 100});
    container.addChildPalette(child);
    child->create();
    const QPoint f(700, 100), c(400, 300);
    manager->registerPalette(&floating, true, &f, PaletteManager::kAllKinds);
    manager->registerPalette(&container, true, &c, PaletteManager::kAllKinds);
    manager->registerPalette(child, true, nullptr, PaletteManager::kAllKinds);
    manager->setImageWindowActive(true);
    manager->reapplyAll();
    Settle();
    ASSERT_TRUE(floating.isVisible() && container.isVisible());

    manager->holdBack(&floating);
    manager->holdBack(child);
    Settle();
    EXPECT_FALSE(floating.isVisible());
    EXPECT_FALSE(manager->isPaletteVisible(&floating));
    EXPECT_FALSE(manager->isPaletteVisible(child));
    EXPECT_EQ(child->height(), PaletteManager::kCaptionStrip) << "collapsed to its caption";
    // Another document, the window left and entered again: held back still.
    manager->setImageWindowActive(false);
    manager->setImageWindowActive(true);
    manager->reapplyAll();
    Settle();
    EXPECT_FALSE(floating.isVisible());
    EXPECT_EQ(child->height(), PaletteManager::kCaptionStrip);
    manager->savePositions(profile);
    EXPECT_EQ(profile.getInt(UiProfile::paletteSection(0x102), u"Visible", -1), 1);
    EXPECT_EQ(profile.getInt(UiProfile::paletteSection(0x121), u"Visible", -1), 1);

    // Released by the program; shown by the user.
    manager->release(&floating);
    manager->togglePalette(child);
    Settle();
    EXPECT_TRUE(floating.isVisible());
    EXPECT_TRUE(manager->isPaletteVisible(child));
    EXPECT_EQ(child->height(), 100);

    // Held back, its command shows it (the menu showed it unchecked); held
    // back and hidden by the user, it is hidden for good.
    manager->holdBack(&floating);
    Settle();
    manager->togglePalette(&floating);
    Settle();
    EXPECT_FALSE(manager->isHeldBack(&floating));
    EXPECT_TRUE(floating.isVisible());
    manager->holdBack(&floating);
    manager->setPaletteVisible(&floating, false);
    manager->savePositions(profile);
    EXPECT_EQ(profile.getInt(UiProfile::paletteSection(0x102), u"Visible", -1), 0);
}

TEST_F(PaletteManagerTest, PalettesOffEveryMonitorComeBackOntoThePrimaryWorkArea)
{
    Floating left(0x101, {120, 80}), right(0x102, {120, 80}), below(0x103, {120, 80}), onSecond(0x104, {120, 80});
    const QPoint l(-500, 200), r(5000, 100), d(100, 3000), s(2000, 100);
    manager->registerPalette(&left, true, &l, PaletteManager::kAllKinds);
    manager->registerPalette(&right, true, &r, PaletteManager::kAllKinds);
    manager->registerPalette(&below, true, &d, PaletteManager::kAllKinds);
    manager->registerPalette(&onSecond, true, &s, PaletteManager::kAllKinds);
    manager->setImageWindowActive(true);
    Settle();
    EXPECT_EQ(left.floatingFrameRect().topLeft(), QPoint(0, 200));
    EXPECT_EQ(right.floatingFrameRect().topLeft(), QPoint(1920 - right.floatingFrameRect().width(), 100))
        << "flush with the right edge";
    EXPECT_EQ(below.floatingFrameRect().topLeft(), QPoint(100, 1040 - below.floatingFrameRect().height()))
        << "the work area ends above the panel";
    EXPECT_EQ(onSecond.floatingFrameRect().topLeft(), s) << "on another monitor: left alone";

    // Moved off by the user: back again; a palette put away stays where it is.
    left.move(-300, 10);
    left.endDrag();
    EXPECT_EQ(left.floatingFrameRect().topLeft(), QPoint(0, 10));
    manager->setPalettesVisible(false);
    right.move(6000, 10);
    manager->keepAllOnMonitors();
    EXPECT_EQ(right.pos(), QPoint(6000, 10));
}

TEST_F(PaletteManagerTest, PlacesReachTheProfileOnlyWhenSavedAndTheMasterPaletteStartsHidden)
{
    UiProfile& profile = app->profile();
    DlgDevelopment master(nullptr, 200, 140, &profile);
    master.create();
    DlgPaletteParent container(nullptr, 0x120, manager.get());
    auto* child = new Child(0x121, {200, 100});
    container.addChildPalette(child);
    child->create();
    Floating floating(0x102, {100, 60});
    const QPoint m(20, 20), c(400, 300), f(700, 100);
    manager->registerPalette(&master, true, &m, PaletteManager::kAllKinds);
    manager->registerPalette(&container, false, &c, PaletteManager::kAllKinds);
    manager->registerPalette(child, true, nullptr, PaletteManager::kAllKinds);
    manager->registerPalette(&floating, true, &f, PaletteManager::kAllKinds);
    manager->setChangeListener(&master);
    const QPoint elsewhere(9, 9);
    manager->registerPalette(&floating, false, &elsewhere, 1u << 3);
    EXPECT_EQ(manager->record(&floating)->x, 700) << "the first registration holds";
    EXPECT_EQ(manager->record(&floating)->kindMask, PaletteManager::kAllKinds);

    manager->setImageWindowActive(true);
    manager->reapplyAll();
    Settle();
    manager->togglePalette(&floating);
    manager->togglePalette(&floating);
    EXPECT_TRUE(floating.isVisible());
    const XpString section = UiProfile::paletteSection(0x102);
    EXPECT_EQ(UiProfile::paletteSection(200), XpString(u"PaletteWindow_00c8"));
    EXPECT_FALSE(profile.hasValue(section, u"Visible")) << "nothing written before the main window closes";

    // The user's close clears the flag; the manager's hides do not.
    manager->setPalettesVisible(false);
    manager->setPalettesVisible(true);
    EXPECT_TRUE(manager->isPaletteVisible(&floating));
    floating.close();
    EXPECT_FALSE(manager->isPaletteVisible(&floating));

    // Where the program put it is no place of the user's: written with the
    // work area it was given on, marked as not placed. Where the user
    // dragged it is the user's, and no work area goes with it.
    floating.floatAt(QPoint(650, 110));
    manager->notePaletteVisible(&floating, true);
    manager->savePositions(profile);
    EXPECT_EQ(profile.getInt(section, u"Placed", -1), 0);
    EXPECT_EQ(profile.getInt(section, u"Position_X", -1), 650);
    EXPECT_EQ(profile.getInt(section, u"WorkArea_Width", -1), 1920);
    EXPECT_EQ(profile.getInt(section, u"WorkArea_Height", -1), 1040);
    {
        // Read back on a work area of that size it is the program's
        // arrangement to stand in again; on another size it is not.
        for (const int32_t height : {1040, 1000}) {
            PaletteManager reading;
            reading.setDocumentSource([this] { return state; });
            reading.setMonitorSource([height] {
                return std::vector<UiMonitor>{{{0, 0, 1920, 1080}, {0, 0, 1920, height}, true}};
            });
            Floating read(0x102, {100, 60});
            const QPoint zero(0, 0);
            reading.registerPalette(&read, false, &zero, PaletteManager::kAllKinds);
            reading.loadPositions(profile);
            EXPECT_EQ(reading.record(&read)->laidOut, height == 1040) << height;
            EXPECT_FALSE(reading.record(&read)->stored);
            EXPECT_EQ(reading.record(&read)->x, 650);
        }
    }
    // On the screen, the user drags it.
    Settle();
    floating.move(710, 120);
    manager->savePositions(profile);
    EXPECT_EQ(profile.getInt(section, u"Placed", -1), 1);
    EXPECT_EQ(profile.getInt(section, u"WorkArea_Width", -1), 0);
    EXPECT_EQ(profile.getInt(section, u"Visible", -1), 1);
    EXPECT_EQ(profile.getInt(section, u"Position_X", -1), 710);
    EXPECT_EQ(profile.getInt(section, u"Position_Y", -1), 120);
    const XpString childSection = UiProfile::paletteSection(0x121);
    EXPECT_EQ(profile.getInt(childSection, u"Position_X", -1), 400) << "a child writes its container's place";
    EXPECT_EQ(profile.getInt(childSection, u"Position_Y", -1), 300);
    EXPECT_EQ(profile.getInt(UiProfile::paletteSection(200), u"Visible", -1), 1);

    // A restart: the stored places come back, the master palette hidden.
    PaletteManager again;
    again.setDocumentSource([this] { return state; });
    const QPoint zero(0, 0);
    Floating floating2(0x102, {100, 60});
    DlgDevelopment master2(nullptr, 200, 140, nullptr);
    again.registerPalette(&floating2, false, &zero, PaletteManager::kAllKinds);
    again.registerPalette(&master2, true, &zero, PaletteManager::kAllKinds);
    again.setChangeListener(&master2);
    again.loadPositions(profile);
    EXPECT_TRUE(again.isPaletteVisible(&floating2));
    EXPECT_EQ(again.record(&floating2)->x, 710);
    EXPECT_EQ(again.record(&floating2)->y, 120);
    EXPECT_FALSE(again.isPaletteVisible(&master2));
}

TEST_F(PaletteManagerTest, MasterPaletteLaysOutItsButtonsAndKeepsWhetherItIsMinimised)
{
    UiProfile& profile = app->profile();
    const XpString section = UiProfile::paletteSection(200);
    {
        DlgDevelopment master(nullptr, 200, 140, &profile);
        ASSERT_TRUE(master.create());
        const int32_t ys[8] = {8, 34, 60, 90, 120, 144, 168, 192};
        for (int32_t i = 0; i < DlgDevelopment::kButtonCount; ++i) {
            EXPECT_EQ(master.button(i)->geometry(), QRect(10, ys[i], 120, 24)) << i;
            EXPECT_EQ(master.button(i)->displayMode(), PaletteButton::iconAndText);
            EXPECT_FALSE(master.button(i)->text().isEmpty()) << "its name from the string table";
        }
        EXPECT_EQ(master.minimizeButton()->pos(), QPoint(14, 224));
        EXPECT_EQ(master.minimizeBitmap(), 320u);
        EXPECT_EQ(master.defaultSize(), QSize(140, 224 + 16 + 10));
        master.floatAt(QPoint(50, 50));
        Settle();
        Render(master, "master-palette");

        ASSERT_TRUE(master.executeCommand(DlgDevelopment::kMinimizeButton));
        EXPECT_TRUE(master.isMinimized());
        EXPECT_EQ(master.width(), 44);
        EXPECT_EQ(master.minimizeBitmap(), 321u);
        for (int32_t i = 0; i < DlgDevelopment::kButtonCount; ++i) {
            EXPECT_EQ(master.button(i)->displayMode(), PaletteButton::iconOnly);
            EXPECT_EQ(master.button(i)->width(), 24);
            EXPECT_EQ(master.button(i)->toolTip(), master.button(i)->text());
        }
        EXPECT_EQ(master.pos(), QPoint(50, 50)) << "the frame keeps its corner";
        Settle();
        Render(master, "master-palette-minimised");
        EXPECT_FALSE(profile.hasValue(section, u"Minimize"));
    }
    EXPECT_EQ(profile.getInt(section, u"Minimize", -1), 1) << "written when it goes";
    DlgDevelopment again(nullptr, 200, 140, &profile);
    again.create();
    EXPECT_TRUE(again.isMinimized()) << "read when it is made";
    again.setMinimized(false);
    EXPECT_EQ(again.width(), 140);
    EXPECT_EQ(again.button(0)->width(), 120);
}

TEST_F(PaletteManagerTest, TheViewsNoticesReachTheManagerOnTheUserInterfaceThread)
{
    Floating rawOnly(0x101, {100, 50});
    const QPoint at(100, 100);
    manager->registerPalette(&rawOnly, true, &at, 1u << 1);
    DlgDevelopment master(nullptr, 200, 140, nullptr);
    master.create();
    Child child(0x121, {100, 40});
    master.addChildPalette(&child);
    manager->setChangeListener(&master);
    manager->registerPalette(&master, false, nullptr, PaletteManager::kAllKinds);
    manager->setImageWindowActive(true);
    ASSERT_TRUE(rawOnly.isVisible());

    state = {2, true, 0}; // a JPEG document became current
    BfViewDevelopment* view = manager->developmentView();
    std::atomic<bool> done{false};
    std::thread dispatcher([&] {
        view->forwardNotification(XpSharedPtr<BfNotification>(
            new BfNotificationInternal({}, bfNotificationCurrentDocument, {}, false, false)));
        view->requestUpdate();
        done = true;
    });
    while (!done) {
        UiTaskBridge::instance()->serveSends();
        std::this_thread::yield();
    }
    dispatcher.join();
    // A notice nobody waits for is posted to the window, and the manager
    // posts its re-apply in turn: both have run once the loop has turned.
    Settle();
    EXPECT_EQ(child.refreshes, 1) << "the development palettes read the view again";
    EXPECT_FALSE(rawOnly.isVisible());

    // While closing, the palettes do not read the view.
    EXPECT_EQ(manager->update(), 1);
    EXPECT_EQ(child.refreshes, 2);
    manager->setClosingFlag(true);
    EXPECT_EQ(manager->update(), 0);
    EXPECT_EQ(child.refreshes, 2);
}

} // namespace

} // namespace palette_manager_test
