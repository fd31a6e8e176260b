// pellora's main window: menus and shortcuts reaching the host's commands,
// check marks from the settings, the workspace history, drops, the close
// question, the minimum size and the status text.

#include "pellora/app/MainFrameFragment.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QMenu>

#include "PelloraTestFixtures.h"
#include "XpTestRender.h"
#include "fixtures/ScopedEnv.h"
#include "fixtures/XpTempDir.h"
#include "pellora/app/PelloraWinApp.h"
#include "ui/UiAccelTable.h"
#include "ui/UiCmdUI.h"
#include "ui/UiStatusBar.h"
#include "ui/UiString.h"

namespace main_frame_fragment_test {

using namespace pellora;

namespace {

using Log = std::vector<std::string>;

// Turns the calls the tests follow into lines of one shared log, so a single comparison checks
// which host methods ran, with what arguments and in what order. The public fields below set what
// it answers; a test changes them before it acts. refreshItemVersion and raiseMainWindow leave no
// line.
class RecordingHost : public MainFrameHost {
public:
    void onCommand(uint32_t id) override { log.push_back("command " + std::to_string(id)); }
    void importPaths(const std::vector<XpString>& paths) override
    {
        // One call gives one line, with its paths joined by spaces, so two paths in one import
        // read differently from two imports.
        std::string line = "import";
        for (const XpString& p : paths)
            line.append(" ").append(p.ToUtf8());
        log.push_back(line);
    }
    void reportWorkspaceLoadFailure(const XpString& path) override { log.push_back("cannot load " + path.ToUtf8()); }
    void saveSettingsOnExit() override { log.push_back("save settings"); }
    void shutdown() override { log.push_back("shutdown"); }
    // Not logged, so the expected logs do not depend on how often the window reads the history.
    std::vector<XpString> workspaceHistory() const override { return history; }
    void addPath(const XpString& path, bool, bool) override { log.push_back("add " + path.ToUtf8()); }
    int32_t confirmSave() override
    {
        log.push_back("confirm");
        return answer;
    }
    bool openWorkspace(const XpString& path) override
    {
        log.push_back("open " + path.ToUtf8());
        return opens;
    }
    void applyWindowPlacement() override { log.push_back("placement"); }
    void refreshItemVersion(const browser::BbContentsKey&, int32_t, bool) override {}
    void raiseMainWindow() override {}

    Log log;
    std::vector<XpString> history;
    // What confirmSave returns. In these tests 8 and 4 let the action go on and 2 cancels it.
    int32_t answer = 8;
    // What openWorkspace returns; false leads a dropped workspace to reportWorkspaceLoadFailure.
    bool opens = true;
};

// Runs the services around each test. A window is a local of the test body, so it is gone before
// the destructor stops the services and before host is destroyed.
class MainFrameFragmentTest : public xpfixtures::XpTempDirTest {
protected:
    MainFrameFragmentTest()
    {
        // The tables have to be in the folder before startServices is given it.
        pellora_test::copyShippedTables(m_resources, true);
        EXPECT_TRUE(m_app.startServices(XpString::FromUtf8(m_resources.Dir().string())));
    }
    ~MainFrameFragmentTest() override { m_app.stopServices(); }

    // The variables and the folder are declared before m_app, so they are set when it is
    // constructed and outlast it.
    xpfixtures::ScopedEnv m_config{"XDG_CONFIG_HOME", Native("config")};
    xpfixtures::ScopedEnv m_registry{"XP_REGISTRY_DIR", Native("registry")};
    xpfixtures::XpTempDir m_resources{"PelloraFrameResources"};
    PelloraWinApp m_app;
    RecordingHost host;
};

} // namespace

TEST_F(MainFrameFragmentTest, MenusAndShortcutsReachTheCommands)
{
    MainFrameFragment frame(host, u".PLW");
    m_app.setMainFrame(&frame);
    frame.show();

    ASSERT_NE(frame.topMenu(4), nullptr);
    EXPECT_EQ(frame.topMenu(0)->title().toStdString(), "&File");
    EXPECT_EQ(frame.topMenu(0)->actions().at(MainFrameFragment::kHistoryPosition)->menu() != nullptr, true)
        << "the history's sub-menu stands at position 9";
    for (uint32_t id : {200u, 221u, 300u, 346u, 353u, 405u, 434u, 550u, 57670u, 57664u}) {
        QAction* action = frame.commandAction(id);
        ASSERT_NE(action, nullptr) << id;
        EXPECT_FALSE(action->text().isEmpty()) << id << ": a text of the shipped tables";
    }

    // The log must hold exactly one line, so a command delivered twice fails as well.
    frame.commandAction(202)->trigger();
    EXPECT_EQ(host.log, (Log{"command 202"}));

    struct Key {
        int key;
        Qt::KeyboardModifiers modifiers;
        uint32_t id;
    };
    host.log.clear();
    Log expected;
    // Ctrl+S and Ctrl+Shift+S share a key and differ only in modifiers, 202 against 203, so a
    // match on the key alone would fail here.
    for (const Key& k : {Key{Qt::Key_N, Qt::ControlModifier, 200}, {Qt::Key_O, Qt::ControlModifier, 201},
                         {Qt::Key_S, Qt::ControlModifier, 202}, {Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, 203},
                         {Qt::Key_I, Qt::ControlModifier, 210}, {Qt::Key_F, Qt::ControlModifier, 211},
                         {Qt::Key_D, Qt::ControlModifier, 220}, {Qt::Key_P, Qt::ControlModifier, 221},
                         {Qt::Key_Insert, Qt::ControlModifier, 57634}}) {
        // The key goes straight to the accelerator table, so the result does not depend on which
        // widget has the keyboard focus.
        EXPECT_TRUE(frame.accelerators()->handleKey(&frame, k.key, k.modifiers)) << k.id;
        expected.push_back("command " + std::to_string(k.id));
    }
    EXPECT_EQ(host.log, expected);

    // A disabled command takes no shortcut.
    MenuSettings settings;
    // Without a selection 221 is disabled: the Ctrl+P that logged "command 221" above now logs
    // nothing.
    settings.menuHasSelection = false;
    frame.applyMenuState(computeMenuState(settings));
    host.log.clear();
    frame.accelerators()->handleKey(&frame, Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(host.log.empty());
    // The frame is a local and dies at the end of this body, while m_app lives on and must not
    // keep its address.
    m_app.setMainFrame(nullptr);
}

TEST_F(MainFrameFragmentTest, CheckMarksFollowTheSettings)
{
    MainFrameFragment frame(host, u".PLW");
    MenuSettings settings;
    settings.fitToWindow = false;
    // With fitting off, ratio 2.0 checks 345 and leaves 344, the 100 % entry, clear.
    settings.zoomRatio = 2.0;
    settings.ratingFilter = 7;
    frame.applyMenuState(computeMenuState(settings));
    EXPECT_TRUE(frame.commandAction(345)->isChecked());
    EXPECT_FALSE(frame.commandAction(344)->isChecked());
    EXPECT_TRUE(frame.commandAction(432)->isChecked());
    EXPECT_FALSE(frame.commandAction(410)->isChecked());

    // A ratio between the steps checks 100 %.
    settings.zoomRatio = 0.3;
    frame.applyMenuState(computeMenuState(settings));
    // Going through the whole range also shows that 345, checked by the ratio before, has lost its
    // mark.
    for (uint32_t id = 340; id <= 346; ++id)
        EXPECT_EQ(frame.commandAction(id)->isChecked(), id == 344) << id;
}

// The parts share one window and one host. The log is cleared between them, but answer and opens
// keep their last values, so moving a part changes what the next one meets.
TEST_F(MainFrameFragmentTest, HistoryDropsAndClose)
{
    MainFrameFragment frame(host, u".PLW");
    frame.show();

    // History: newest first, 11024 + i; the second opens after the question.
    host.history = {Path("new.PLW"), Path("old.PLW")};
    frame.rebuildHistoryMenu();
    QMenu* history = frame.topMenu(0)->actions().at(MainFrameFragment::kHistoryPosition)->menu();
    // Stops the test on a wrong count, since the lines below index both entries.
    ASSERT_EQ(history->actions().size(), 2);
    EXPECT_EQ(uiId(history->actions().at(0)), 11024u);
    EXPECT_EQ(uiId(history->actions().at(1)), 11025u);
    EXPECT_EQ(uiFromQString(history->actions().at(0)->text()), Path("new.PLW"));
    // Entry 1 is old.PLW. The answer is still 8, so the open follows the question, and the
    // placement is applied after it succeeds.
    history->actions().at(1)->trigger();
    EXPECT_EQ(host.log, (Log{"confirm", "open " + Native("old.PLW"), "placement"}));
    host.log.clear();
    host.answer = 2;
    history->actions().at(0)->trigger();
    EXPECT_EQ(host.log, (Log{"confirm"})) << "cancelled: the workspace stays";

    // One dropped workspace: the question first; cancelled, nothing more;
    // one that cannot be read is reported.
    host.log.clear();
    Write("w.plw", "x");
    // The answer is still 2 from the history part, so this drop adds only the first "confirm". The
    // lower-case ending counts as a workspace although the window was given ".PLW".
    frame.dropFiles({Path("w.plw")});
    host.answer = 4;
    host.opens = false;
    frame.dropFiles({Path("w.plw")});
    // The last three lines belong to the second drop; a failed open is followed by the report and
    // by no placement.
    EXPECT_EQ(host.log, (Log{"confirm", "confirm", "open " + Native("w.plw"), "cannot load " + Native("w.plw")}));

    // An image and a symbolic link to a folder: both imported.
    host.log.clear();
    Write("photos/a.jpg", "x");
    ASSERT_EQ(::symlink(Native("photos").c_str(), Native("link").c_str()), 0);
    frame.dropFiles({Path("photos/a.jpg"), Path("link")});
    // Both paths arrive in one call, without the save question, and the link keeps its own path
    // instead of its target's.
    EXPECT_EQ(host.log, (Log{"import " + Native("photos/a.jpg") + " " + Native("link")}));

    // Close: the settings are written before anything is asked (an end
    // that does not wait for the answer keeps them), and again after it;
    // cancelled keeps the window.
    host.log.clear();
    host.answer = 2;
    EXPECT_FALSE(frame.close());
    EXPECT_TRUE(frame.isVisible());
    EXPECT_EQ(host.log, (Log{"save settings", "confirm", "save settings"}));
    host.log.clear();
    host.answer = 8;
    EXPECT_TRUE(frame.close());
    // Shutdown comes last, and only once the close is accepted.
    EXPECT_EQ(host.log, (Log{"save settings", "confirm", "save settings", "shutdown"}));
}

TEST_F(MainFrameFragmentTest, SizeAndStatusText)
{
    MainFrameFragment frame(host, u".PLW");
    frame.resize(300, 200);
    frame.show();
    EXPECT_GE(frame.width(), MainFrameFragment::kMinimumWidth);
    EXPECT_GE(frame.height(), MainFrameFragment::kMinimumHeight);

    const XpString text = selectionStatusText({Path("photos/a.jpg"), Path("photos/b c.qm2")});
    // The text is set from a second thread. After the join the main thread pumps at most five
    // rounds of events, stopping as soon as the text has arrived.
    std::thread worker([&] { frame.setStatusText(text); });
    worker.join();
    for (int i = 0; i < 5 && frame.statusText() != text; ++i)
        QApplication::processEvents();
    EXPECT_EQ(frame.statusText(), text);
    // Opening a menu keeps the text.
    frame.topMenu(1)->popup(QPoint(10, 10));
    QApplication::processEvents();
    frame.topMenu(1)->hide();
    EXPECT_EQ(frame.statusText(), text);

    frame.resize(900, 640);
    xpSaveTestRender(frame.grab(), QStringLiteral("pellora-main-frame.png"));
}

} // namespace main_frame_fragment_test
