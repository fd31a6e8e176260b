// The pieces of the window layer that the programs' main windows are built
// from: shortcuts, palettes that leave the keyboard alone, the active view
// following the user, status bars, toolbars, the folder chooser, file drags
// and pixmaps of other row layouts.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "UiRealWindows.h"
#include "UiTestStyle.h"
#include "base/XpRegistry.h"
#include "fixtures/WaitBudget.h"
#include "fixtures/XpTempDir.h"
#include "ui/UiAccelTable.h"
#include "ui/UiApp.h"
#include "ui/UiCmdUI.h"
#include "ui/UiCommandIds.h"
#include "ui/UiCommandRouter.h"
#include "ui/UiDc.h"
#include "ui/UiFileDrag.h"
#include "ui/UiFolderDialog.h"
#include "ui/UiMdiChild.h"
#include "ui/UiMdiFrame.h"
#include "ui/UiPaletteBar.h"
#include "ui/UiProfile.h"
#include "ui/UiStatusBar.h"
#include "ui/UiString.h"
#include "ui/UiToolBar.h"
#include "ui/UiView.h"
#include "ui/UiViewFocus.h"
#include "XpTestRender.h"

namespace ui_shell_pieces_test {

namespace {

constexpr uint32_t kIdZoomIn = 32100;
constexpr uint32_t kIdDisabled = 32101;
constexpr uint32_t kIdTool = 32102;
constexpr uint32_t kIdSave = 32103;
constexpr uint32_t kIdAllPalettes = 32104;

class View final : public QWidget, public UiView {
public:
    explicit View(QWidget* parent = nullptr) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }
};

class Child final : public UiMdiChild {
public:
    explicit Child(UiMdiFrame* frame) : UiMdiChild(frame)
    {
        auto* client = new QWidget;
        auto* layout = new QVBoxLayout(client);
        left = new View;
        right = new View;
        layout->addWidget(left);
        layout->addWidget(right);
        setClient(client);
        addView(left);
        addView(right);
        resize(300, 240);
    }
    View* left;
    View* right;
};

// A palette with one button whose command counts the clicks, floating at
// the point.
class ToolPalette final : public UiPaletteBar {
public:
    ToolPalette(QWidget* owner, int& clicks, const QPoint& at) : UiPaletteBar(owner, 200)
    {
        button = new QPushButton(QStringLiteral("Auto"), this);
        uiSetId(button, kIdTool);
        mapCommand(kIdTool, [&clicks] { ++clicks; });
        resize(120, 60);
        floatAt(at);
    }
    QPushButton* button;
};

// A main window with one document window, its undo and zoom commands, and a
// shortcut table.
class UiShellTest : public ::testing::Test {
protected:
    UiShellTest()
    {
        app.setMainFrame(&frame);
        frame.resize(800, 600);
        child = new Child(&frame);
        child->activateFrame();
        frame.show();
        frame.activateWindow();
        m_active = QTest::qWaitForWindowActive(&frame, xpfixtures::kWaitBudgetMilliseconds);
        frame.mapCommand(uiIdEditUndo, [this] { ++undos; });
        frame.mapCommand(kIdZoomIn, [this] { ++zooms; });
        frame.mapUpdate(kIdDisabled, [](UiCmdUI& item) { item.enable(false); });
        frame.mapCommand(kIdDisabled, [this] { ++zooms; });
        frame.mapCommand(kIdSave, [this] { ++saves; });
        frame.mapCommand(kIdAllPalettes, [this] { ++palettes; });
        keys = std::make_unique<UiAccelTable>(&frame);
        keys->add(QKeySequence(Qt::CTRL | Qt::Key_Z), uiIdEditUndo);
        keys->add(QKeySequence(Qt::Key_Plus), kIdZoomIn);
        keys->add(QKeySequence(Qt::Key_F7), kIdDisabled);
        keys->add(QKeySequence(Qt::CTRL | Qt::Key_S), kIdSave);
        keys->add(QKeySequence(Qt::Key_Tab), kIdAllPalettes);
    }

    UiApp app;
    UiMdiFrame frame;
    Child* child;
    std::unique_ptr<UiAccelTable> keys;
    bool m_active = false;
    int undos = 0;
    int zooms = 0;
    int saves = 0;
    int palettes = 0;
};

TEST_F(UiShellTest, ShortcutsRunThroughTheRouterAndBoxesKeepTheirEditingKeys)
{
    ASSERT_TRUE(m_active);
    child->left->setFocus();
    QTest::keyClick(child->left, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(child->left, Qt::Key_Plus);
    QTest::keyClick(child->left, Qt::Key_F7);  // disabled by its update handler
    EXPECT_EQ(undos, 1);
    EXPECT_EQ(zooms, 1);
    EXPECT_EQ(keys->commandFor(QKeySequence(Qt::Key_Plus)), kIdZoomIn);

    // Boxes keep the keys they edit with: the text is typed and undone,
    // no command runs; Tab leaves the box. The window's other shortcuts run
    // from a box as from anywhere else.
    auto* edit = new QLineEdit(child->right);
    auto* spin = new QSpinBox(child->right);
    auto* combo = new QComboBox(child->right);
    combo->setEditable(true);
    auto* list = new QComboBox(child->right);
    list->addItems({QStringLiteral("25 %"), QStringLiteral("50 %"), QStringLiteral("100 %")});
    auto saveAndLeave = [this](QWidget* focus) {
        const int saved = saves;
        QTest::keyClick(focus, Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(saves, saved + 1) << "Ctrl+S from " << focus->metaObject()->className();
        QTest::keyClick(focus, Qt::Key_Tab);
        EXPECT_NE(QApplication::focusWidget(), focus) << "Tab leaves " << focus->metaObject()->className();
    };
    for (QWidget* box : {static_cast<QWidget*>(edit), static_cast<QWidget*>(spin), static_cast<QWidget*>(combo)}) {
        box->show();
        box->setFocus();
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(UiAccelTable::isTextBox(focus));
        QTest::keyClicks(focus, "12");
        QTest::keyClick(focus, Qt::Key_Plus);
        if (box == edit) {
            EXPECT_EQ(edit->text(), QStringLiteral("12+"));
        }
        QTest::keyClick(focus, Qt::Key_Z, Qt::ControlModifier);
        if (box == edit) {
            EXPECT_NE(edit->text(), QStringLiteral("12+"));  // the box's own undo
        }
        saveAndLeave(focus);
    }
    EXPECT_EQ(undos, 1);
    EXPECT_EQ(zooms, 1);
    // A list without text keeps the arrows for its items; it has no typing
    // to undo, so Ctrl+Z is the window's.
    list->show();
    list->setFocus();
    list->setCurrentIndex(0);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentIndex(), 1);
    QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(undos, 2);
    saveAndLeave(list);
    EXPECT_EQ(palettes, 0);
    EXPECT_TRUE(UiAccelTable::isTextBox(spin));
    EXPECT_FALSE(UiAccelTable::isTextBox(child->left));
    // Outside a box Tab is the table's.
    child->left->setFocus();
    QTest::keyClick(child->left, Qt::Key_Tab);
    EXPECT_EQ(palettes, 1);
}

TEST_F(UiShellTest, APaletteLeavesTheKeyboardWithTheDocumentWindowAndPassesKeysOn)
{
    int tools = 0;
    ToolPalette palette(&frame, tools, QPoint(600, 100));
    QPushButton* button = palette.button;

    ASSERT_TRUE(m_active);
    child->left->setFocus();
    QWidget* const focused = QApplication::focusWidget();
    ASSERT_EQ(focused, child->left);
    UiMdiChild* const active = frame.activeChild();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(tools, 1);
    // Reached from the keyboard only (Tab), never by a click.
    EXPECT_EQ(button->focusPolicy(), Qt::TabFocus);
    EXPECT_EQ(QApplication::focusWidget(), focused);
    EXPECT_EQ(frame.activeChild(), active);

    // Ctrl+Z typed now, or delivered to the palette itself, reaches the main
    // window's undo.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(&palette, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(undos, 2);
}

TEST_F(UiShellTest, TheActiveViewFollowsFocusAndClicks)
{
    UiCommandRouter& router = app.commandRouter();
    std::vector<std::string> ran;
    child->left->mapCommand(kIdTool, [&] { ran.push_back("left"); });
    child->right->mapCommand(kIdTool, [&] { ran.push_back("right"); });
    EXPECT_EQ(child->activeView(), child->left);

    child->right->setFocus();
    EXPECT_EQ(child->activeView(), child->right);
    router.execute(kIdTool);
    // A click on the other pane (which here does not take the focus).
    child->left->setFocusPolicy(Qt::NoFocus);
    QTest::mouseClick(child->left, Qt::LeftButton);
    EXPECT_EQ(child->activeView(), child->left);
    router.execute(kIdTool);
    EXPECT_EQ(ran, (std::vector<std::string>{"right", "left"}));
    EXPECT_EQ(UiActiveViewFollower::viewOf(new QLabel(child->right)), child->right);
}

TEST_F(UiShellTest, StatusPanesKeepTheirEdgesAndTakeTextsFromAnyThread)
{
    auto* bar = new UiStatusBar(&frame);
    frame.setStatusBar(bar);
    // A bar with only its message pane has nothing for the update pass: it
    // does not keep the idle tick running.
    bar->show();
    QApplication::processEvents();
    EXPECT_FALSE(app.commandRouter().idleTimer().isActive());
    bar->setIndicators({{uiIdEditUndo, 0, u"Undo 999"}, {kIdZoomIn, 80, {}}});
    EXPECT_TRUE(app.commandRouter().idleTimer().isActive());
    frame.mapUpdate(kIdZoomIn, [](UiCmdUI& item) { item.setText(u"100%"); });
    bar->show();
    QApplication::processEvents();
    ASSERT_EQ(bar->paneCount(), 3);
    EXPECT_EQ(bar->commandToIndex(kIdZoomIn), 2);
    EXPECT_EQ(bar->pane(2)->width(), 80);

    // The update pass sets the pane's text.
    app.commandRouter().idleUpdate();
    EXPECT_EQ(bar->paneText(2), XpString(u"100%"));

    // A longer text leaves the pane as wide as it was.
    const int width = bar->pane(1)->width();
    const QPoint edge = bar->pane(2)->pos();
    bar->setPaneText(1, u"A much longer text than the pane was made for");
    QApplication::processEvents();
    EXPECT_EQ(bar->pane(1)->width(), width);
    EXPECT_EQ(bar->pane(2)->pos(), edge);

    // From a worker: the last text posted appears after the loop's turn.
    std::thread worker([bar] {
        for (int i = 0; i <= 50; ++i)
            bar->postPaneText(0, XpString(u"Reading ") + XpString::FromUtf8(std::to_string(i).c_str()));
    });
    worker.join();
    EXPECT_EQ(bar->paneText(0), XpString());
    QApplication::processEvents();
    EXPECT_EQ(bar->paneText(0), XpString(u"Reading 50"));
    xpSaveTestRender(frame.grab(), QStringLiteral("ui-status-bar.png"));
}

TEST_F(UiShellTest, ToolbarsComeFromAStripWithDropDownsTooltipsAndStoredState)
{
    xpfixtures::XpTempDir registry;
    XpRegistry::SetStoreFolder(registry.Root());
    // Three 16-pixel buttons: red, green, blue.
    QImage strip(48, 16, QImage::Format_ARGB32);
    for (int x = 0; x < 48; ++x)
        for (int y = 0; y < 16; ++y)
            strip.setPixel(x, y, x < 16 ? qRgb(255, 0, 0) : x < 32 ? qRgb(0, 255, 0) : qRgb(0, 0, 255));
    auto* bar = new UiToolBar(QStringLiteral("Main"), &frame);
    frame.addToolBar(Qt::TopToolBarArea, bar);
    bar->show();
    EXPECT_FALSE(bar->loadStrip(strip, 16, {uiIdEditUndo, kIdZoomIn, kIdTool, kIdDisabled}));  // one image short
    ASSERT_TRUE(bar->loadStrip(strip, 16, {uiIdEditUndo, 0, kIdZoomIn, kIdTool}));
    EXPECT_EQ(bar->actions().size(), 4);
    bar->setToolTipSource([](uint32_t id) { return id == kIdZoomIn ? XpString(u"Zoom in") : XpString(); });
    EXPECT_EQ(bar->action(kIdZoomIn)->toolTip(), QStringLiteral("Zoom in"));

    // The greyed look is derived: grey, lighter, half transparent.
    const QImage grey = UiToolBar::disabledImage(strip.copy(0, 0, 16, 16));
    const QRgb pixel = grey.pixel(3, 3);
    EXPECT_EQ(qRed(pixel), qGreen(pixel));
    EXPECT_EQ(qGreen(pixel), qBlue(pixel));
    EXPECT_EQ(qRed(pixel), 76 + (255 - 76) / 2);
    EXPECT_EQ(qAlpha(pixel), 127);

    // A command without a handler is greyed by the update pass; a click
    // runs the command through the router.
    app.commandRouter().idleUpdate();
    EXPECT_FALSE(bar->action(kIdTool)->isEnabled());
    EXPECT_TRUE(bar->action(uiIdEditUndo)->isEnabled());
    QTest::mouseClick(bar->button(uiIdEditUndo), Qt::LeftButton);
    EXPECT_EQ(undos, 1);

    // A drop-down button: the image runs the command, the arrow has the menu.
    QMenu menu;
    uiSetId(menu.addAction(QStringLiteral("Zoom in")), kIdZoomIn);
    ASSERT_TRUE(bar->setDropDown(uiIdEditUndo, &menu));
    EXPECT_EQ(bar->button(uiIdEditUndo)->popupMode(), QToolButton::MenuButtonPopup);
    EXPECT_FALSE(bar->setDropDown(4711, &menu));
    // An item chosen in the arrow's menu runs its command once: the bar
    // hears of it too, but leaves it to the menu.
    const int zoomsBefore = zooms;
    QTimer choose;
    choose.setInterval(5);
    QObject::connect(&choose, &QTimer::timeout, [&choose] {
        auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!open)
            return;
        choose.stop();
        open->setActiveAction(open->actions().first());
        QTest::keyClick(open, Qt::Key_Return);
    });
    choose.start();
    bar->button(uiIdEditUndo)->showMenu();
    EXPECT_EQ(zooms, zoomsBefore + 1);

    // The state goes to the profile and comes back.
    UiProfile profile(UiProfile::keyPathOf(u"Vize", u"tessaro"));
    bar->hide();
    bar->saveState(profile, u"Bar-Main");
    EXPECT_EQ(profile.getInt(u"Bar-Main", u"Visible", 1), 0);
    EXPECT_EQ(profile.getInt(u"Bar-Main", u"Area", 0), int32_t(Qt::TopToolBarArea));
    profile.writeInt(u"Bar-Main", u"Area", int32_t(Qt::LeftToolBarArea));
    profile.writeInt(u"Bar-Main", u"Visible", 1);
    bar->loadState(profile, u"Bar-Main");
    EXPECT_EQ(frame.toolBarArea(bar), Qt::LeftToolBarArea);
    EXPECT_TRUE(bar->isVisibleTo(&frame));
    xpSaveTestRender(frame.grab(), QStringLiteral("ui-toolbar.png"));
    XpRegistry::SetStoreFolder(XpString());
}

TEST(UiFolderDialogTest, OnlyExistingFoldersAreChosenAndCancelKeepsTheChoice)
{
    xpfixtures::XpTempDir temp;
    temp.Write("photos/a.jpg", "x");
    UiFolderDialog dialog;
    dialog.setFolder(temp.Root());
    EXPECT_FALSE(dialog.isNewFolderAllowed());
    dialog.setNewFolderAllowed(true);
    EXPECT_TRUE(dialog.isNewFolderAllowed());

    EXPECT_FALSE(dialog.chooseFolder(temp.Path("photos/a.jpg")));  // a file
    EXPECT_FALSE(dialog.chooseFolder(temp.Path("missing")));       // no such folder
    EXPECT_EQ(dialog.folder(), temp.Root());
    EXPECT_TRUE(dialog.chooseFolder(temp.Path("photos")));
    EXPECT_EQ(dialog.folder(), temp.Path("photos"));

    // Through the dialog: a file typed is refused and the dialog stays;
    // cancel answers 2 with the choice as it was.
    QTimer::singleShot(0, &dialog, [&] {
        dialog.selectFile(uiToQString(temp.Path("photos/a.jpg")));
        dialog.accept();
        EXPECT_TRUE(dialog.isVisible()) << dialog.selectedFiles().join(u',').toStdString();
        dialog.reject();
    });
    EXPECT_EQ(dialog.doModal(), 2);
    EXPECT_EQ(dialog.folder(), temp.Path("photos"));

    // An existing folder typed is taken.
    UiFolderDialog other;
    other.setFolder(temp.Root());
    QTimer::singleShot(0, &other, [&] {
        other.selectFile(uiToQString(temp.Path("photos")));
        other.accept();
        if (other.isVisible()) {
            ADD_FAILURE() << "refused: " << other.selectedFiles().join(u',').toStdString();
            other.reject();
        }
    });
    EXPECT_EQ(other.doModal(), 1);
    EXPECT_EQ(other.folder(), temp.Path("photos"));
}

TEST(UiFileDragTest, TheDragCarriesFileUrlsOfTheFilesAsTheyAreNamed)
{
    const std::unique_ptr<QMimeData> data(
        uiMakeFileDragData({u"/photos/My Trip/a#1.qm2", u"/photos/caf\u00e9.jpg", {}, XpString(u"/x/\xDCE9.tif")}));
    const QByteArray list = data->data(QStringLiteral("text/uri-list"));
    EXPECT_EQ(list, QByteArray("file:///photos/My%20Trip/a%231.qm2\r\nfile:///photos/caf%C3%A9.jpg\r\n"
                               "file:///x/%E9.tif\r\n"));
    const QList<QUrl> urls = data->urls();
    ASSERT_EQ(urls.size(), 3);
    EXPECT_EQ(urls[0].toLocalFile(), QStringLiteral("/photos/My Trip/a#1.qm2"));
    EXPECT_EQ(urls[1].toLocalFile(), QStringLiteral("/photos/caf\u00e9.jpg"));
}

TEST(UiDcRowsTest, RowsOfThreeAndOfFourBytesWithAlphaAreWrappedInPlace)
{
    // Two pixels a row, rows padded to 8 bytes: blue, green, red.
    std::vector<uint8_t> bgr = {10, 20, 30, 40, 50, 60, 0, 0, 70, 80, 90, 100, 110, 120, 0, 0};
    const QImage image = uiImageOfRows24({bgr.data(), 2, 2, 8});
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.constBits(), bgr.data());
    EXPECT_EQ(image.pixel(0, 0), qRgb(30, 20, 10));
    EXPECT_EQ(image.pixel(1, 1), qRgb(120, 110, 100));
    EXPECT_TRUE(uiImageOfRows24({bgr.data(), 3, 2, 8}).isNull());  // stride too short

    // Blue, green, red, alpha: drawn blended over white.
    std::vector<uint8_t> bgra = {0, 0, 255, 128, 255, 0, 0, 255};
    const QImage alpha = uiImageOfRowsWithAlpha({bgra.data(), 2, 1, 8});
    ASSERT_FALSE(alpha.isNull());
    EXPECT_EQ(alpha.pixel(0, 0), qRgba(255, 0, 0, 128));
    QImage target(2, 1, QImage::Format_RGB32);
    target.fill(Qt::white);
    {
        QPainter painter(&target);
        painter.drawImage(0, 0, alpha);
    }
    EXPECT_NEAR(qGreen(target.pixel(0, 0)), 127, 1);
    EXPECT_EQ(qRed(target.pixel(0, 0)), 255);
    EXPECT_EQ(target.pixel(1, 0), qRgb(0, 0, 255));
    EXPECT_TRUE(uiImageOfRowsWithAlpha({bgra.data(), 2, 1, 6}).isNull());
    const QImage premultiplied = uiImageOfRowsWithAlpha({bgra.data(), 2, 1, 8}, true);
    EXPECT_EQ(premultiplied.format(), QImage::Format_ARGB32_Premultiplied);
}

// The idle tick runs only while an attached bar or palette is visible.
TEST(UiIdleTimerTest, StopsWhenNothingVisibleNeedsUpdatesAndStartsWhenOneShows)
{
    UiApp app;
    UiCommandRouter& router = app.commandRouter();
    QWidget owner;
    owner.show();
    auto* palette = new UiPaletteBar(&owner, 300);
    router.idleUpdate();
    EXPECT_FALSE(router.idleTimer().isActive());  // attached, but hidden

    palette->showBar(true);
    EXPECT_TRUE(router.idleTimer().isActive());
    router.idleUpdate();
    EXPECT_TRUE(router.idleTimer().isActive());

    palette->showBar(false);
    router.idleUpdate();
    EXPECT_FALSE(router.idleTimer().isActive());
    palette->showBar(true);
    EXPECT_TRUE(router.idleTimer().isActive());
    delete palette;
    router.idleUpdate();
    EXPECT_FALSE(router.idleTimer().isActive());
}

} // namespace

namespace {

// On a real X server (a private Xvfb): a palette shown and clicked leaves the
// main window the active window, with the keyboard focus where it was.
TEST(UiRealWindowTest, APaletteShownAndClickedLeavesTheMainWindowActive)
{
    UI_RUN_IN_REAL_WINDOWS();
    UiApp app;
    UiMdiFrame frame;
    app.setMainFrame(&frame);
    auto* child = new Child(&frame);
    child->activateFrame();
    frame.resize(640, 480);
    frame.show();
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame, xpfixtures::kWaitBudgetMilliseconds));
    child->left->setFocus();
    QWidget* const focused = QApplication::focusWidget();

    int tools = 0;
    ToolPalette palette(&frame, tools, QPoint(500, 100));
    QPushButton* button = palette.button;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&palette, xpfixtures::kWaitBudgetMilliseconds));
    QTest::mouseClick(button, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(tools, 1);
    EXPECT_EQ(QApplication::activeWindow(), &frame);
    EXPECT_EQ(QApplication::focusWidget(), focused);
    EXPECT_EQ(frame.activeChild(), child);
}

} // namespace

} // namespace ui_shell_pieces_test
