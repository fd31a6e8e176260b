// The file browser's copy, move, delete and rotation in the converter's main
// window, reached through the tiles' context menu: a file operation that
// fails says so in one message naming each file with its reason, and leaves
// every file as it was; the question before replacing a file names it.
//
// The refusals hold for root as well as for an ordinary user: /proc/sys
// takes no new files (the system answers ENOENT); a full disk and a medium
// that refuses writing are simulated by the write-step hook of the file
// layer, which fails a step of the writing as the system would (for a
// copy, the blocks written; for a move, its rename; for the trash, the
// record written beside the file; for a rotation, the write in place).

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "MainFrameProgramFixture.h"
#include "base/XpFileOperation.h"
#include "base/XpFileReplacement.h"
#include "base/XpSystem.h"
#include "fixtures/UndeletableFiles.h"
#include "fixtures/XpTempDir.h"
#include "framework/BfApplication.h"
#include "tessaro/browser/BrowserFrame.h"
#include "tessaro/browser/BrowserMainView.h"
#include "tessaro/browser/BrowserWnd.h"
#include "tessaro_browser/BbFileFailure.h"
#include "tessaro_browser/BbUIObject.h"

namespace browser_file_operations_test {

using namespace tessaro_browser;

namespace {

// Fails the write steps of the user-interface thread (where the browser's
// file operations run; its worker's disk-cache writes go on) with a code,
// optionally only where the permissions of a folder would let the process
// write (that is, for root, whom a read-only folder does not stop).
struct StepRefusal {
    static inline std::atomic<XpResult> code{XP_OK};
    static inline std::thread::id thread;
    static inline std::string unlessFolderRefuses;
    static inline std::atomic<int> refused{0};

    static XpResult Step()
    {
        if (code == XP_OK || std::this_thread::get_id() != thread)
            return XP_OK;
        if (!unlessFolderRefuses.empty() && ::access(unlessFolderRefuses.c_str(), W_OK) != 0)
            return XP_OK;
        ++refused;
        return code;
    }
};

class BrowserFileOperationsTest : public MainFrameProgramFixture {
protected:
    ~BrowserFileOperationsTest() override
    {
        xpSetWriteStepHook(nullptr);
        StepRefusal::code = XP_OK;
        // The test folder is removed after the test: its folders writable
        // again.
        std::error_code ignored;
        std::filesystem::permissions(Native("pictures"), std::filesystem::perms::owner_all, ignored);
    }

    // The main window with the browser showing the pictures folder, which
    // holds the RAW files of the names.
    void StartBrowser(const std::vector<std::string>& names)
    {
        for (const std::string& name : names) {
            WriteRaw(name, 96, 64, xpfixtures::RawFormat::Qm2);
            m_bytes[name] = Read("pictures/" + name);
        }
        m_pictures = std::make_unique<xpfixtures::ScopedEnv>("XDG_PICTURES_DIR", Native("pictures"));
        Start(true);
        browser = dynamic_cast<BrowserFrame*>(frame->browserFrame());
        ASSERT_NE(browser, nullptr);
        frame->setActiveChild(browser);
        view = browser->form()->browserView();
        ASSERT_TRUE(WaitFor([&] { return view->objects().size() == names.size(); }));
        browser->form()->setFolderChooser([this](const XpString&, bool) { return m_destination; });
    }

    BbUIObjectPtr Tile(const std::string& name) const
    {
        for (const BbUIObjectPtr& object : view->objects())
            if (object->contents() && object->contents()->name().ToUtf8() == name)
                return object;
        return BbUIObjectPtr();
    }

    QPoint TilePoint(const std::string& name) const
    {
        const XpRect box = Tile(name)->bounds();
        return QPoint((box.left + box.right) / 2 - view->scrollX(), (box.top + box.bottom) / 2 - view->scrollY());
    }

    // Clicks the first tile, Ctrl+clicks the others.
    void Select(const std::vector<std::string>& names)
    {
        for (size_t i = 0; i < names.size(); ++i) {
            ASSERT_TRUE(Tile(names[i])) << names[i];
            QTest::mouseClick(view->viewport(), Qt::LeftButton, i == 0 ? Qt::NoModifier : Qt::ControlModifier,
                              TilePoint(names[i]));
        }
        ASSERT_EQ(view->selectedObjects().size(), names.size());
    }

    // The tile's context menu, and in it the command's item chosen with the
    // keyboard.
    void ChooseFromMenu(const std::string& tile, uint32_t command)
    {
        bool chosen = false;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            for (QAction* action : menu->actions())
                if (uiId(action) == command && action->isEnabled()) {
                    menu->setActiveAction(action);
                    chosen = true;
                }
            QTest::keyClick(menu, chosen ? Qt::Key_Return : Qt::Key_Escape);
        });
        const QPoint at = TilePoint(tile);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &event);
        EXPECT_TRUE(chosen) << command;
    }

    // The entries of a folder, hidden ones too.
    static std::set<std::string> Entries(const std::string& folder)
    {
        std::set<std::string> names;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
            names.insert(entry.path().filename().string());
        return names;
    }

    static std::string Text(const char16_t* key) { return bfGetString(key).ToUtf8(); }
    static std::string Shown(const std::string& folder) { return xpGetDisplayPath(XpString::FromUtf8(folder)).ToUtf8(); }

    BrowserFrame* browser = nullptr;
    BrowserMainView* view = nullptr;
    XpString m_destination;
    std::map<std::string, std::string> m_bytes;
    std::unique_ptr<xpfixtures::ScopedEnv> m_pictures;
};

} // namespace

TEST_F(BrowserFileOperationsTest, FailedFileOperationsAreToldWithTheirFile)
{
    const std::vector<std::string> names = {"a.QM2", "b.QM2", "c.QM2", "d.QM2", "e.QM2", "f.QM2", "g.QM2"};
    StartBrowser(names);
    const std::string out = Native("out");
    std::filesystem::create_directories(out);
    const std::string pictures = Native("pictures");
    const std::string diskFull = Text(u"Errors/File/9");
    const std::string noNewFiles = Text(u"Errors/File/NoNewFiles");
    auto format = [](const char16_t* key, const auto&... args) { return bfFormatString(key, args...).ToUtf8(); };
    auto line = [&](const char* name, const std::string& reason) {
        return format(u"Errors/FileBrowser/Line", XpString::FromUtf8(name), XpString::FromUtf8(reason));
    };

    struct Row {
        const char* what;
        std::vector<std::string> files;
        uint32_t command;
        std::string destination;
        XpResult refusal;          // what the write steps answer (0: none refused)
        bool readOnlyFolder;       // the pictures folder and the first file read-only
        std::function<std::vector<std::string>()> messages;
    };
    const Row rows[] = {
        {"copy into a folder that takes no new files", {"a.QM2"}, kBrowserCopyTo, "/proc/sys", XP_OK, false,
         [&] {
             return std::vector<std::string>{format(u"Errors/FileBrowser/Copy", u"a.QM2",
                                                    XpString::FromUtf8(Shown("/proc/sys")),
                                                    XpString::FromUtf8(noNewFiles))};
         }},
        {"copy of two files onto a full disk", {"b.QM2", "c.QM2"}, kBrowserCopyTo, out, XP_E_FILE_DISK_FULL, false,
         [&] {
             return std::vector<std::string>{format(u"Errors/FileBrowser/CopyMany", 2, XpString::FromUtf8(Shown(out))) +
                                             "\n" + line("b.QM2", diskFull) + "\n" + line("c.QM2", diskFull)};
         }},
        {"move onto a full disk", {"d.QM2"}, kBrowserMoveTo, out, XP_E_FILE_DISK_FULL, false,
         [&] {
             return std::vector<std::string>{format(u"Errors/FileBrowser/Move", u"d.QM2",
                                                    XpString::FromUtf8(Shown(out)), XpString::FromUtf8(diskFull))};
         }},
        {"move into a folder that takes no new files", {"d.QM2"}, kBrowserMoveTo, "/proc/sys", XP_OK, false,
         [&] {
             return std::vector<std::string>{format(u"Errors/FileBrowser/Move", u"d.QM2",
                                                    XpString::FromUtf8(Shown("/proc/sys")),
                                                    XpString::FromUtf8(noNewFiles))};
         }},
        // An ordinary user meets the folder's own refusal; root, whom it does
        // not stop, the hook's.
        {"delete of a read-only file in a read-only folder", {"e.QM2"}, kBrowserDelete, "", XP_E_FILE_ACCESS, true,
         [&] {
             const std::string reason = StepRefusal::refused > 0 ? bfGetErrorString(XP_E_FILE_DELETE_FAILED).ToUtf8()
                                                                 : Text(u"Errors/File/Permission");
             return std::vector<std::string>{
                 format(u"Errors/FileBrowser/Delete", u"e.QM2", XpString::FromUtf8(reason))};
         }},
        // The read-only file is refused before anything is written; the
        // writable one, written in place, by the disk.
        {"rotation in a read-only folder", {"f.QM2", "g.QM2"}, kBrowserRotateRight, "", XP_E_FILE_ACCESS, true,
         [&] {
             return std::vector<std::string>{
                 Text(u"Warnings/FileBrowser/CantOperateOnReadOnly") + "\nf.QM2",
                 Text(u"Warnings/FileBrowser/CantOperateOnNotAccess") + "\n" +
                     line("g.QM2", Text(u"Errors/File/Permission"))};
         }},
    };

    StepRefusal::thread = std::this_thread::get_id();
    xpSetWriteStepHook(&StepRefusal::Step);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::set<std::string> outBefore = Entries(out);
        if (row.readOnlyFolder) {
            ::chmod(Native("pictures/" + row.files[0]).c_str(), 0444);
            ::chmod(pictures.c_str(), 0555);
        }
        StepRefusal::unlessFolderRefuses = row.command == kBrowserDelete ? pictures : std::string();
        StepRefusal::refused = 0;
        Select(row.files);
        m_destination = XpString::FromUtf8(row.destination);
        prompts.clear();
        StepRefusal::code = row.refusal;
        ChooseFromMenu(row.files[0], row.command);
        StepRefusal::code = XP_OK;
        SettlePrompts();
        if (row.refusal != XP_OK && row.command != kBrowserDelete) {
            EXPECT_GT(StepRefusal::refused, 0) << "the refusal was met";
        }

        // Told once, naming each file with its reason.
        EXPECT_EQ(prompts, row.messages());
        // Nothing done: the files as they were, nothing at the destination
        // (not even a temporary), every tile still there.
        for (const std::string& name : names)
            EXPECT_EQ(Read("pictures/" + name), m_bytes[name]) << name;
        EXPECT_EQ(Entries(out), outBefore);
        for (const std::string& name : row.files)
            EXPECT_FALSE(std::filesystem::exists("/proc/sys/" + name));
        EXPECT_EQ(view->objects().size(), names.size());
        EXPECT_FALSE(browser->isBusy());
        ::chmod(pictures.c_str(), 0755);
    }
    xpSetWriteStepHook(nullptr);

    // The same copy that could not go into /proc/sys goes where it can.
    Select({"a.QM2"});
    m_destination = XpString::FromUtf8(out);
    prompts.clear();
    ChooseFromMenu("a.QM2", kBrowserCopyTo);
    SettlePrompts();
    EXPECT_TRUE(prompts.empty());
    EXPECT_EQ(Read("out/a.QM2"), m_bytes["a.QM2"]);
}

// A move to another disk whose files cannot be removed from their folder:
// each file stays where it was, no copy is left at the destination, and the
// one message says so for each file.
TEST_F(BrowserFileOperationsTest, AFailedMoveLeavesNoCopy)
{
    const std::vector<std::string> names = {"a.QM2", "b.QM2", "c.QM2"};
    StartBrowser(names);
    struct stat here {};
    struct stat there {};
    if (::stat(Native("pictures").c_str(), &here) != 0 || ::stat("/dev/shm", &there) != 0 ||
        here.st_dev == there.st_dev || ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second writable file system";
    xpfixtures::XpTempDir far("/dev/shm", "AFailedMoveLeavesNoCopy");
    std::vector<std::string> files;
    for (const std::string& name : names)
        files.push_back(Native("pictures/" + name));
    xpfixtures::UndeletableFiles kept(Native("pictures"), files);
    if (!kept.Active())
        GTEST_SKIP() << "files cannot be protected here";

    Select(names);
    m_destination = far.Path("");
    XpFileOperation::RemoveTrailingSeparator(m_destination);
    prompts.clear();
    ChooseFromMenu(names[0], kBrowserMoveTo);
    SettlePrompts();

    const XpString reason =
        bfFormatString(u"Errors/FileBrowser/MoveKept", bfGetString(u"Errors/File/Permission"));
    ASSERT_FALSE(reason.IsEmpty());
    std::string expected =
        bfFormatString(u"Errors/FileBrowser/MoveMany", 3, xpGetDisplayPath(m_destination)).ToUtf8();
    for (const BbUIObjectPtr& object : view->selectedObjects())
        expected += "\n" + bfFormatString(u"Errors/FileBrowser/Line", object->contents()->name(), reason).ToUtf8();
    EXPECT_EQ(prompts, std::vector<std::string>{expected});
    for (const std::string& name : names)
        EXPECT_EQ(Read("pictures/" + name), m_bytes[name]) << name;
    EXPECT_TRUE(far.EntryNames().empty());
    EXPECT_EQ(view->objects().size(), names.size());
}

// The question before a file of the destination is replaced names the file
// and the folder; No keeps it, Yes replaces it.
TEST_F(BrowserFileOperationsTest, TheReplaceQuestionNamesTheFile)
{
    StartBrowser({"a.QM2"});
    std::filesystem::create_directories(Native("out"));
    WriteBytes("out/a.QM2", std::vector<uint8_t>{'o', 'l', 'd'});
    m_destination = Path("out");
    std::vector<std::string> asked;
    int32_t answer = bfPromptNo;
    frame->setPromptHandler([&](BfNotificationWithPrompt& prompt) {
        asked.push_back(prompt.getMessage().ToUtf8());
        return answer;
    });
    const std::string question = bfFormatString(u"Warnings/FileBrowser/ConfirmReplace", XpString(u"a.QM2"),
                                                xpGetDisplayPath(Path("out")))
                                     .ToUtf8();
    ASSERT_NE(question.find("a.QM2"), std::string::npos);
    Select({"a.QM2"});
    ChooseFromMenu("a.QM2", kBrowserCopyTo);
    SettlePrompts();
    EXPECT_EQ(asked, std::vector<std::string>{question});
    EXPECT_EQ(Read("out/a.QM2"), "old");

    answer = bfPromptYes;
    asked.clear();
    ChooseFromMenu("a.QM2", kBrowserCopyTo);
    SettlePrompts();
    EXPECT_EQ(asked, std::vector<std::string>{question});
    EXPECT_EQ(Read("out/a.QM2"), m_bytes["a.QM2"]);
}

// Of many files that failed, one message names the first ten, each with its
// reason, and counts the others.
TEST_F(BrowserFileOperationsTest, ManyFailuresAreOneMessageThatCountsTheRest)
{
    std::vector<std::string> names;
    for (int i = 10; i < 22; ++i)
        names.push_back("IMG_" + std::to_string(i) + ".QM2");
    StartBrowser(names);
    view->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(view->selectedObjects().size(), names.size());
    m_destination = u"/proc/sys";
    prompts.clear();
    ChooseFromMenu(names[0], kBrowserCopyTo);
    SettlePrompts();
    ASSERT_EQ(prompts.size(), 1u);
    const std::string reason = bfGetString(u"Errors/File/NoNewFiles").ToUtf8();
    std::string expected = bfFormatString(u"Errors/FileBrowser/CopyMany", 12, xpGetDisplayPath(u"/proc/sys")).ToUtf8();
    // In the order selected, which is the order shown.
    std::vector<std::string> shown;
    for (const BbUIObjectPtr& object : view->selectedObjects())
        shown.push_back(object->contents()->name().ToUtf8());
    for (size_t i = 0; i < kBbListedFailures; ++i)
        expected += "\n" + shown[i] + ": " + reason;
    expected += "\n" + bfFormatString(u"Errors/FileBrowser/More", 2).ToUtf8();
    EXPECT_EQ(prompts[0], expected);
}

} // namespace browser_file_operations_test
