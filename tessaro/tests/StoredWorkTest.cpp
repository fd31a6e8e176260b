// What the user stores outlives a killed program: the parameter sets stored
// and removed through the palette, the files opened (the recent list), and
// no hidden temporary of a killed write stays in a picture folder once the
// program opens a file there or the browser lists it.
//
// The killed program is a child: this test program run again with one step
// (ChildSide), told its step and the parent's folders through its
// environment. It puts the main window together as the program does, takes
// its step, says so on its output, and waits to be killed.

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "MainFrameProgramFixture.h"
#include "base/XpFileReplacement.h"
#include "base/XpProcess.h"
#include "tessaro/dialogs/DlgBatch.h"
#include "tessaro/dialogs/DlgParameterPool.h"
#include "tessaro/dialogs/DlgSaveParameter.h"
#include "tessaro/browser/BrowserFrame.h"
#include "tessaro/browser/BrowserMainView.h"
#include "tessaro/browser/BrowserWnd.h"
#include "ui/UiCommandIds.h"

namespace stored_work_test {

namespace {

namespace fs = std::filesystem;

constexpr char kChildStep[] = "STORED_WORK_CHILD_STEP";
constexpr char kChildFolder[] = "STORED_WORK_CHILD_FOLDER";
constexpr char kReady[] = "child ready:";
constexpr uint32_t kCmdBatch = 32854;

class StoredWorkTest : public MainFrameProgramFixture {
protected:
    // Runs the child's step and kills it (SIGKILL) once it says it took the
    // step; what it said after kReady on that line.
    std::string RunChildKilled(const std::string& step)
    {
        xpfixtures::ScopedEnv stepEnv(kChildStep, step);
        xpfixtures::ScopedEnv folderEnv(kChildFolder, Dir().string());
        XpProcess child;
        const XpString program = u"/proc/self/exe";
        if (child.Start(program, {u"--gtest_filter=StoredWorkTest.ChildSide"}, -1) != XP_OK) {
            ADD_FAILURE() << "the child could not be started";
            return {};
        }
        // Its output until the line that says it is ready (or its end, when
        // it failed).
        std::string output;
        size_t ready = std::string::npos;
        char buffer[4096];
        uint64_t got = 0;
        while ((ready = output.find(kReady)) == std::string::npos || output.find('\n', ready) == std::string::npos) {
            if (child.ReadOutput(buffer, sizeof buffer, &got) != XP_OK || got == 0)
                break;
            output.append(buffer, size_t(got));
        }
        if (ready != std::string::npos && output.find('\n', ready) != std::string::npos)
            ::kill(child.GetProcessId(), SIGKILL);
        int32_t code = 0;
        EXPECT_EQ(child.Wait(&code), XP_OK);
        EXPECT_EQ(code, 128 + SIGKILL) << "the child was not killed at its step: " << output;
        if (ready == std::string::npos)
            return {};
        const size_t start = ready + sizeof kReady - 1;
        return output.substr(start, output.find('\n', ready) - start);
    }

    // A start of the program after the one before (if any) ended.
    void NextStart(bool browser = false)
    {
        if (windows)
            windows->closeAll();
        if (frame)
            frame->setClosingImageWindows({});
        windows.reset();
        frame.reset();
        MakeApp();
        Start(browser);
    }

    DlgParameterPool* Pool() const
    {
        return dynamic_cast<DlgParameterPool*>(frame->palette(CMainFrame::kParameterPool));
    }

    std::vector<std::string> PaletteNames() const
    {
        std::vector<std::string> names;
        for (int row = 0; row < Pool()->list()->count(); ++row)
            names.push_back(Pool()->list()->item(row)->text().toStdString());
        return names;
    }

    // The stored sets the batch dialog offers, run from its menu item.
    std::vector<std::string> BatchNames()
    {
        std::vector<std::string> names;
        xptest::whenModal([&names](QWidget& modal) {
            auto* sets = qobject_cast<QComboBox*>(uiFindControl(&modal, DlgBatch::kIdParameterSet));
            EXPECT_NE(sets, nullptr);
            for (int i = 0; sets && i < sets->count(); ++i)
                names.push_back(sets->itemText(i).toStdString());
            static_cast<UiDialog&>(modal).executeCommand(uiIdCancel);
        });
        EXPECT_TRUE(RunMenuItem(kCmdBatch));
        return names;
    }

    // Child steps, in the parent's folders.
    void StoreSets(const std::string& picture)
    {
        ASSERT_NE(OpenLoaded(picture), nullptr);
        for (const char* name : {"Evening", "Morning"}) {
            xptest::whenModal([name](QWidget& modal) {
                QWidget* edit = uiFindControl(&modal, DlgSaveParameter::kIdName);
                ASSERT_NE(edit, nullptr);
                QTest::keyClicks(edit, QString::fromUtf8(name));
                QTest::keyClick(edit, Qt::Key_Return);
            });
            static_cast<QPushButton*>(uiFindControl(Pool(), DlgParameterPool::kIdSave))->click();
        }
        ASSERT_EQ(PaletteNames(), (std::vector<std::string>{"Evening", "Morning"}));
    }
    void RemoveSet()
    {
        ASSERT_EQ(PaletteNames(), (std::vector<std::string>{"Evening", "Morning"}));
        Pool()->list()->setCurrentRow(1);
        Settle();
        static_cast<QPushButton*>(uiFindControl(Pool(), DlgParameterPool::kIdRemove))->click();
        ASSERT_EQ(PaletteNames(), (std::vector<std::string>{"Evening"}));
    }
};

} // namespace

// A set stored, and a file opened, by a program that was killed: the next
// start lists the set in the palette and the batch dialog, and the file in
// the recent files. A set removed by a killed program stays removed.
TEST_F(StoredWorkTest, StoredParameterSetSurvivesAKill)
{
    const std::string picture = WriteRaw("kept.VZK");
    RunChildKilled("store");

    NextStart();
    EXPECT_EQ(PaletteNames(), (std::vector<std::string>{"Evening", "Morning"}));
    EXPECT_EQ(BatchNames(), (std::vector<std::string>{"Evening", "Morning"}));
    ASSERT_GE(app->recentFileList()->count(), 1);
    EXPECT_EQ(app->recentFileList()->at(0).ToUtf8(), picture);
    QAction* recent = MenuAction(uiIdFileMruFirst);
    ASSERT_NE(recent, nullptr);
    EXPECT_TRUE(recent->isEnabled());
    EXPECT_NE(recent->text().toStdString().find("kept.VZK"), std::string::npos) << recent->text().toStdString();

    // This start runs on while another one removes a set and is killed;
    // this one's end writes none of its older copy back.
    RunChildKilled("remove");
    NextStart();
    EXPECT_EQ(PaletteNames(), (std::vector<std::string>{"Evening"}));
    EXPECT_EQ(BatchNames(), (std::vector<std::string>{"Evening"}));
    NextStart();
    EXPECT_EQ(PaletteNames(), (std::vector<std::string>{"Evening"}));
}

// The temporary of a write that was killed goes when the program next
// opens a file in its folder, and when the browser lists the folder; the
// temporary of a writer that runs (this test's) stays.
TEST_F(StoredWorkTest, LeftoverOfAKilledWriteIsSwept)
{
    const std::string picture = WriteRaw("kept.VZK");
    XpFileReplacement running;
    ASSERT_EQ(running.Begin(XpString::FromUtf8(Native("pictures/other.VZK")), u".VZK"), XP_OK);
    const std::string held = running.TemporaryPath().ToUtf8();

    Start(true);
    const std::string leftover = RunChildKilled("write");
    ASSERT_FALSE(leftover.empty());
    ASSERT_TRUE(fs::exists(leftover));
    EXPECT_EQ(fs::path(leftover).parent_path(), fs::path(held).parent_path());
    ASSERT_NE(OpenLoaded(picture), nullptr);
    EXPECT_FALSE(fs::exists(leftover)) << "opening a file there";
    EXPECT_TRUE(fs::exists(held));

    const std::string another = RunChildKilled("write");
    ASSERT_TRUE(fs::exists(another));
    frame->showBrowser(true);
    auto* browser = dynamic_cast<tessaro_browser::BrowserFrame*>(frame->browserFrame());
    ASSERT_NE(browser, nullptr);
    QComboBox* path = browser->form()->pathCombo();
    path->setEditText(QString::fromStdString(Native("pictures")));
    QTest::keyClick(path->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(WaitFor([&] { return !fs::exists(another); })) << "listing the folder";
    EXPECT_TRUE(WaitFor([&] { return !browser->form()->browserView()->objects().empty(); }));
    EXPECT_TRUE(fs::exists(held));

    // The running writer still puts its file in place.
    uint64_t written = 0;
    ASSERT_EQ(running.File().Write("new", 3, &written), XP_OK);
    EXPECT_EQ(running.Commit(), XP_OK);
    EXPECT_TRUE(fs::exists(Native("pictures/other.VZK")));
}

// The killed program's side (does nothing unless run as the child).
TEST_F(StoredWorkTest, ChildSide)
{
    const char* step = std::getenv(kChildStep);
    const char* parent = std::getenv(kChildFolder);
    if (!step || !parent)
        return;
    const std::string folder = parent;
    const std::string what = step;
    if (what == "write") {
        // A save or export killed while it writes its temporary.
        XpFileReplacement writing;
        ASSERT_EQ(writing.Begin(XpString::FromUtf8(folder + "/pictures/kept.VZK"), u".VZK"), XP_OK);
        uint64_t written = 0;
        ASSERT_EQ(writing.File().Write("half a picture", 14, &written), XP_OK);
        std::printf("%s%s\n", kReady, writing.TemporaryPath().ToUtf8().c_str());
        std::fflush(stdout);
        WaitFor([] { return false; });
        return;
    }
    xpfixtures::ScopedEnv config("XDG_CONFIG_HOME", folder + "/config");
    XpRegistry::SetStoreFolder(XpString::FromUtf8(folder + "/registry"));
    MakeApp();
    Start();
    if (what == "store")
        StoreSets(folder + "/pictures/kept.VZK");
    else if (what == "remove")
        RemoveSet();
    if (HasFatalFailure())
        return;
    std::printf("%s%s\n", kReady, what.c_str());
    std::fflush(stdout);
    WaitFor([] { return false; });
}

} // namespace stored_work_test
