// pellora's end of the socket: requests received from other processes and
// from itself, carried out on the user-interface thread in arrival order,
// held while a question is open.

#include "pellora/app/PipeDispatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include "fixtures/WaitBudget.h"
#include "fixtures/XpTempDir.h"
#include "ui/UiTaskBridge.h"

namespace pipe_dispatcher_test {

using pellora::PipeDispatcher;
using pellora::PipeRequestHandler;

namespace {

using Log = std::vector<std::string>;

// Writes down each request as one line.
class RecordingHandler : public PipeRequestHandler {
public:
    void addPath(const XpString& path, bool skipFolderCheck, bool includeSubfolders) override
    {
        log.push_back("add " + path.ToUtf8() + (skipFolderCheck ? " skip" : " check") +
                      (includeSubfolders ? " sub" : " flat"));
    }
    int32_t confirmSave() override
    {
        log.push_back("confirm");
        if (onConfirm)
            onConfirm();
        return confirmAnswer;
    }
    bool openWorkspace(const XpString& path) override
    {
        log.push_back("open " + path.ToUtf8());
        return openSucceeds;
    }
    void reportWorkspaceLoadFailure(const XpString& path) override { log.push_back("report " + path.ToUtf8()); }
    void applyWindowPlacement() override { log.push_back("placement"); }
    void refreshItemVersion(const browser::BbContentsKey& key, int32_t version, bool fromConverter) override
    {
        log.push_back("refresh " + key.getLastPath().ToUtf8() + " " + std::to_string(version) +
                      (fromConverter ? " converter" : ""));
    }
    void raiseMainWindow() override { log.push_back("raise"); }
    bool holdsRequests() const override { return chooserRuns; }

    Log log;
    int32_t confirmAnswer = 4;
    bool openSucceeds = true;
    bool chooserRuns = false;
    std::function<void()> onConfirm;
};

// Serves the user-interface thread's events until the condition holds or
// the tests' wait budget is spent.
bool ServeUntil(const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + xpfixtures::kWaitBudget;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

XpString Message(const XpString& path, int32_t command, int32_t version)
{
    return encodePipeMessage(PipeMessage{path, command, version});
}

class PipeDispatcherTest : public xpfixtures::XpTempDirTest {
protected:
    UiTaskBridge bridge;
    RecordingHandler handler;
};

} // namespace

TEST_F(PipeDispatcherTest, RequestsFromTheSocketRunInOrder)
{
    Write("photos/a.qm2", "x");
    Write("photos/sub/b.jpg", "x");
    const XpString folder = Path("photos");
    const XpString item = Path("photos/a.qm2");
    const XpString workspace = Path("work.plw"); // compared without case
    const std::string f = folder.ToUtf8(), i = item.ToUtf8(), w = workspace.ToUtf8();

    PipeDispatcher dispatcher(handler, u".PLW", [] { return false; });
    ASSERT_TRUE(dispatcher.start(Native("pipe")));
    const std::vector<XpString> texts = {
        Message(folder, 1, 1),       // a folder: checked, with subfolders
        Message(workspace, 1, 1),    // asked first, opened, placed
        Message(item, 1, 1),         // any other path
        Message(item, 2, 3),         // rewritten by the converter
        Message(item, 2, -1),
        Message(folder, 2, -1),      // ignored: a folder,
        Message(workspace, 2, -1),   // a workspace,
        Message(u"", 2, -1),         // no path,
        Message(u"", 1, 1),
        Message(item, 0, 0),         // unknown commands
        Message(item, 9, 1),
        u"garbage without a query",
        Message(u"", 3, 0),          // activate
    };
    ASSERT_TRUE(pellora::sendPipeMessages(Native("pipe"), texts, [](int32_t) { FAIL() << "listening already"; }));
    const Log expected = {"add " + f + " check sub", "confirm", "open " + w, "placement", "add " + i + " check sub",
                          "refresh " + i + " 3 converter", "refresh " + i + " -1 converter", "raise"};
    EXPECT_TRUE(ServeUntil([&] { return handler.log.size() >= expected.size(); }));
    EXPECT_EQ(handler.log, expected);

    // The question cancelled: the workspace stays; a workspace that cannot
    // be read gets no placement but a word of why.
    handler.log.clear();
    handler.confirmAnswer = 2;
    dispatcher.dispatchPipeMessages({Message(workspace, 1, 1)});
    handler.confirmAnswer = 8;
    handler.openSucceeds = false;
    dispatcher.dispatchPipeMessages({Message(Path("other.PLW"), 1, 1)});
    EXPECT_EQ(handler.log, (Log{"confirm", "confirm", "open " + Path("other.PLW").ToUtf8(),
                                "report " + Path("other.PLW").ToUtf8()}));
}

TEST_F(PipeDispatcherTest, RequestsWaitForTheChooserAndForDialogs)
{
    Write("a.qm2", "x");
    Write("b.qm2", "x");
    const XpString a = Path("a.qm2"), b = Path("b.qm2"), w = Path("w.PLW");
    PipeDispatcher dispatcher(handler, u".PLW");

    // While the start-up chooser runs nothing is carried out.
    handler.chooserRuns = true;
    dispatcher.dispatchPipeMessages({Message(a, 1, 1), Message(u"", 3, 0)});
    EXPECT_TRUE(handler.log.empty());
    EXPECT_EQ(dispatcher.heldCount(), 2);
    handler.chooserRuns = false;
    dispatcher.runHeld();
    EXPECT_EQ(handler.log, (Log{"add " + a.ToUtf8() + " check sub", "raise"}));

    // While a modal dialog is open the requests wait, and run in order once
    // it closed; a request that asks a question holds the ones behind it.
    handler.log.clear();
    QDialog dialog;
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    ASSERT_TRUE(UiHeldRequests::modalDialogOpen());
    dispatcher.dispatchPipeMessages({Message(a, 1, 1)});
    EXPECT_TRUE(handler.log.empty());
    dialog.hide();
    ASSERT_TRUE(ServeUntil([&] { return handler.log.size() == 1; })) << "tried again on a timer";

    handler.log.clear();
    handler.onConfirm = [&] {
        // The question is a modal dialog with an event loop of its own;
        // another request arrives meanwhile.
        QDialog question;
        QTimer::singleShot(0, &question, [&] {
            dispatcher.dispatchPipeMessages({Message(b, 1, 1), Message(u"", 3, 0)});
            QTimer::singleShot(0, &question, [&] { question.accept(); });
        });
        question.exec();
        handler.log.push_back("answered");
    };
    dispatcher.dispatchPipeMessages({Message(w, 1, 1)});
    ASSERT_TRUE(ServeUntil([&] { return handler.log.size() >= 6; }));
    EXPECT_EQ(handler.log, (Log{"confirm", "answered", "open " + w.ToUtf8(), "placement",
                                "add " + b.ToUtf8() + " check sub", "raise"}));
}

// A start hands its list over one path a message: the paths that come one
// after another are one import, and a request of another kind runs after
// the import of those before it.
TEST_F(PipeDispatcherTest, OpenRequestsInARowAreOneImport)
{
    class ImportingHandler final : public RecordingHandler {
    public:
        void addPaths(const std::vector<XpString>& paths, bool skipFolderCheck, bool includeSubfolders) override
        {
            std::string line = "import";
            for (const XpString& path : paths)
                line.append(" ").append(path.ToUtf8());
            log.push_back(line + (skipFolderCheck ? " skip" : " check") + (includeSubfolders ? " sub" : " flat"));
        }
    } importing;
    const XpString a = Path("a.qm2"), b = Path("b.jpg"), c = Path("c.VZK"), d = Path("d.qm2");
    PipeDispatcher dispatcher(importing, u".PLW", [] { return false; });
    dispatcher.dispatchPipeMessages({Message(a, 1, 1), Message(b, 1, 1), Message(c, 1, 1), Message(u"", 3, 0)});
    dispatcher.dispatchPipeMessages({Message(d, 1, 1)});
    EXPECT_EQ(importing.log, (Log{"import " + a.ToUtf8() + " " + b.ToUtf8() + " " + c.ToUtf8() + " check sub", "raise"}));
    ASSERT_TRUE(ServeUntil([&] { return importing.log.size() == 3; }));
    EXPECT_EQ(importing.log[2], "import " + d.ToUtf8() + " check sub");
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    EXPECT_EQ(importing.log.size(), 3u);
}

TEST_F(PipeDispatcherTest, EndingTheDispatcherDropsWhatWasNotCarriedOut)
{
    Write("a.qm2", "x");
    {
        // A dialog stays open until the program ends.
        PipeDispatcher dispatcher(handler, u".PLW", [] { return true; });
        ASSERT_TRUE(dispatcher.start(Native("pipe")));
        EXPECT_TRUE(dispatcher.isListening());
        ASSERT_TRUE(pellora::sendPipeMessages(Native("pipe"), {Message(Path("a.qm2"), 1, 1)}));
        ASSERT_TRUE(ServeUntil([&] { return dispatcher.heldCount() == 1; }));
        dispatcher.stop();
        EXPECT_FALSE(dispatcher.isListening());
    }
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    EXPECT_TRUE(handler.log.empty()) << "held requests end with the dispatcher";

    // Nobody listens: the send gives up after its 50 tries.
    int32_t pauses = 0;
    EXPECT_FALSE(pellora::sendPipeMessages(Native("pipe"), {u"x"}, [&](int32_t ms) {
        EXPECT_EQ(ms, pellora::kPipeSendPauseMs);
        ++pauses;
    }));
    EXPECT_EQ(pauses + 1, pellora::kPipeSendTries);
    EXPECT_FALSE(pellora::sendPipeMessages("", {u"x"}));
}

} // namespace pipe_dispatcher_test
