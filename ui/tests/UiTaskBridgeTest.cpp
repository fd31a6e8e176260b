#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "base/XpRegistry.h"
#include "fixtures/WaitBudget.h"
#include "framework/BfApplication.h"
#include "framework/BfNotification.h"
#include "framework/BfUIPlug.h"
#include "fixtures/XpTempDir.h"
#include "ui/UIAdapterForWin.h"
#include "ui/UiCommandIds.h"
#include "ui/UiTaskBridge.h"
#include "XpTestPaths.h"

namespace ui_task_bridge_test {

namespace {

XpSharedPtr<BfNotification> prompt(int32_t type, bfNotificationCode code = bfNotificationGeneric)
{
    if (type == bfNotificationTypeError)
        return XpSharedPtr<BfNotification>(new BfNotificationError({}, code, {}));
    return XpSharedPtr<BfNotification>(new BfNotificationWarning({}, code, {}));
}

// Runs the user-interface thread's event loop until `quit` is posted to it.
// After five seconds, which only a fault takes, it gives up and shuts the
// bridge down, so that no sender is left blocking the test's joins.
class EventLoop {
public:
    explicit EventLoop(UiTaskBridge& bridge) : m_bridge(bridge)
    {
        QTimer::singleShot(5000, &m_loop, [this] {
            ADD_FAILURE() << "the event loop was not told to quit";
            m_bridge.shutdown();
            m_loop.quit();
        });
    }
    void run() { m_loop.exec(); }
    void quit()
    {
        m_bridge.applicationTarget().post(uiMsgOpenPendingFiles, [this] { m_loop.quit(); });
    }

private:
    UiTaskBridge& m_bridge;
    QEventLoop m_loop;
};

class UiTaskBridgeTest : public ::testing::Test {
protected:
    // Spins, without serving anything, until n sent calls wait. After the
    // tests' wait budget, which only a fault takes, it shuts the bridge down
    // (so that no sender blocks the test's joins) and answers false.
    bool waitForSenders(size_t n)
    {
        const auto limit = std::chrono::steady_clock::now() + xpfixtures::kWaitBudget;
        while (bridge.pendingSendCount() != n) {
            if (std::chrono::steady_clock::now() > limit) {
                bridge.shutdown();
                return false;
            }
            std::this_thread::yield();
        }
        return true;
    }

    UiTaskBridge bridge;
    UiTaskTarget window;
    std::vector<std::string> order;  // written on the user-interface thread only
};

TEST_F(UiTaskBridgeTest, SentCallsRunInOrderWhileTheUserInterfaceThreadWaitsForAnAnswer)
{
    // The user-interface thread waits for an answer that only the last sent
    // call gives: its wait must serve the senders, in the order they sent.
    const XpSharedPtr<BfNotification> answer = prompt(bfNotificationTypeWarning);
    window.post(uiMsgReapplyPalettes, [this] { order.push_back("post1"); });

    constexpr int kSenders = 4;
    std::atomic<bool> ran[kSenders] = {};
    std::vector<std::thread> senders;
    for (int i = 0; i < kSenders; ++i) {
        senders.emplace_back([&, i] {
            ran[i] = window.send(uiMsgShowPrompt, [&, i] {
                order.push_back("send" + std::to_string(i) + (UiTaskBridge::isGuiThread() ? "" : " elsewhere"));
                if (i == kSenders - 1)
                    answer->setResult(bfPromptYes);
            });
        });
        EXPECT_TRUE(waitForSenders(static_cast<size_t>(i + 1)));
        if (i == 1)
            std::thread([&] { window.post(uiMsgReapplyPalettes, [this] { order.push_back("post2"); }); }).join();
    }

    if (!HasFailure()) {
        EXPECT_EQ(answer->waitForResult(-1), XP_OK);
    }
    for (std::thread& sender : senders)
        sender.join();
    for (const std::atomic<bool>& each : ran)
        EXPECT_TRUE(each);
    // The wait ran the private messages only; posted calls wait for the
    // event loop, which runs them in their order.
    EXPECT_EQ(order, (std::vector<std::string>{"send0", "send1", "send2", "send3"}));
    QCoreApplication::processEvents();
    EXPECT_EQ(order, (std::vector<std::string>{"send0", "send1", "send2", "send3", "post1", "post2"}));
}

TEST_F(UiTaskBridgeTest, EventLoopServesSentAndPostedCallsInTheirOrder)
{
    EventLoop loop(bridge);
    std::thread worker([&] {
        window.post(uiMsgChildFrameProgress, [this] { order.push_back("post1"); });
        window.send(uiMsgValueBoxCommit, [this] { order.push_back("send1"); });
        window.post(uiMsgChildFrameProgress, [this] { order.push_back("post2"); });
        window.send(uiMsgValueBoxCommit, [this] { order.push_back("send2"); });
        loop.quit();
    });
    loop.run();
    worker.join();
    // Each kind keeps its order (a sent call may go before calls posted
    // earlier, as sent ones go first).
    const auto position = [&](const std::string& call) {
        return std::find(order.begin(), order.end(), call) - order.begin();
    };
    ASSERT_EQ(order.size(), 4u);
    EXPECT_LT(position("post1"), position("post2"));
    EXPECT_LT(position("send1"), position("send2"));

    // A call sent from the user-interface thread itself runs at once.
    EXPECT_TRUE(window.send(uiMsgValueBoxCommit, [this] { order.push_back("direct"); }));
    EXPECT_EQ(order.back(), "direct");
}

TEST_F(UiTaskBridgeTest, ClosingTheWindowDropsItsCallsAndReleasesItsSenders)
{
    UiTaskTarget other;
    std::atomic<int> answered{-1};
    std::thread sender([&] { answered = window.send(uiMsgShowPrompt, [this] { order.push_back("sent"); }); });
    EXPECT_TRUE(waitForSenders(1));
    window.post(uiMsgFirstFit, [this] { order.push_back("posted"); });
    other.post(uiMsgFirstFit, [this] { order.push_back("other"); });

    const UiTaskTarget copy = window;
    copy.close();
    sender.join();
    EXPECT_EQ(answered, 0);
    EXPECT_EQ(bridge.pendingSendCount(), 0u);
    QCoreApplication::processEvents();
    EXPECT_EQ(order, (std::vector<std::string>{"other"}));

    EXPECT_TRUE(window.isClosed());
    EXPECT_FALSE(window.post(uiMsgFirstFit, [] {}));
    EXPECT_FALSE(window.send(uiMsgFirstFit, [] {}));
}

TEST_F(UiTaskBridgeTest, ShutdownReleasesEverySenderAndRefusesLaterCalls)
{
    std::atomic<int> answered{-1};
    std::thread sender([&] { answered = window.send(uiMsgShowPrompt, [this] { order.push_back("sent"); }); });
    EXPECT_TRUE(waitForSenders(1));
    bridge.shutdown();
    sender.join();
    EXPECT_EQ(answered, 0);
    EXPECT_FALSE(window.post(uiMsgFirstFit, [] {}));
    std::thread late([&] { answered = window.send(uiMsgShowPrompt, [] {}); });
    late.join();
    EXPECT_EQ(answered, 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(order.empty());
}

// A window that receives a view's callbacks: it records where they ran and
// answers as told.
class ImageWindow final : public UIAdapterForWin<ImageWindow> {
public:
    bool notify(XpSharedPtr<BfNotification> notification) override
    {
        seen.push_back(notification->getCode());
        onGuiThread = onGuiThread && UiTaskBridge::isGuiThread();
        return takes;
    }
    int32_t redraw() override
    {
        onGuiThread = onGuiThread && UiTaskBridge::isGuiThread();
        return ++redraws;
    }

    bool takes = false;
    std::vector<int32_t> seen;
    int32_t redraws = 0;
    bool onGuiThread = true;
};

TEST_F(UiTaskBridgeTest, WindowCallbacksRunOnTheUserInterfaceThreadPostedOrAnsweredWhenSomeoneWaits)
{
    ImageWindow imageWindow;
    BfUIPlug plug;
    imageWindow.connectPlug(plug);
    const XpSharedPtr<BfNotification> redraw(
        new BfNotificationInternal({}, bfNotificationRedraw, {}, false, false));
    const XpSharedPtr<BfNotification> question(
        new BfNotificationInternal({}, bfNotificationGeneric, {}, true, false));

    EventLoop loop(bridge);
    std::vector<int32_t> answers;  // the dispatcher's
    std::thread dispatcher([&] {
        // Nobody waits: posted, taken at once, and the redraw request
        // answers 0.
        answers.push_back(plug.forwardNotification(redraw));
        answers.push_back(plug.requestUpdate());
        // A synchronous notification is answered by the window, after what
        // was posted before it.
        answers.push_back(plug.forwardNotification(question));
        imageWindow.taskTarget().send(uiMsgFirstFit, [&] { imageWindow.takes = true; });
        answers.push_back(plug.forwardNotification(question));
        loop.quit();
    });
    loop.run();
    dispatcher.join();
    EXPECT_EQ(answers, (std::vector<int32_t>{1, 0, 0, 1}));
    EXPECT_EQ(imageWindow.seen,
              (std::vector<int32_t>{bfNotificationRedraw, bfNotificationGeneric, bfNotificationGeneric}));
    EXPECT_EQ(imageWindow.redraws, 1);
    EXPECT_TRUE(imageWindow.onGuiThread);

    // Once the window is closed, a dispatcher that still holds the old
    // callbacks reaches nothing.
    imageWindow.closeAdapter();
    std::thread late([&] {
        answers.push_back(plug.forwardNotification(redraw));
        answers.push_back(plug.forwardNotification(question));
        answers.push_back(plug.requestUpdate());
    });
    late.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, (std::vector<int32_t>{1, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(imageWindow.seen.size(), 3u);
}

TEST_F(UiTaskBridgeTest, RedrawsAndNotificationsPostedWhileTheWindowIsBusyArriveGathered)
{
    ImageWindow imageWindow;
    BfUIPlug plug;
    imageWindow.connectPlug(plug);
    const XpSharedPtr<BfNotification> changed(
        new BfNotificationInternal({}, bfNotificationRedraw, {}, false, false));
    // The user-interface thread is busy (it runs no event loop) while a
    // worker asks for ten redraws and posts three notifications.
    std::thread worker([&] {
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(plug.requestUpdate(), 0);
            if (i % 4 == 0) {
                EXPECT_TRUE(plug.forwardNotification(changed));
            }
        }
    });
    worker.join();
    EXPECT_EQ(imageWindow.redraws, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(imageWindow.redraws, 1);
    EXPECT_EQ(imageWindow.seen.size(), 3u);
    // Later requests start a new gathering.
    std::thread([&] { plug.requestUpdate(); }).join();
    QCoreApplication::processEvents();
    EXPECT_EQ(imageWindow.redraws, 2);
}

TEST_F(UiTaskBridgeTest, ABoundedSendGivesUpOnABusyWindowWithAClearCode)
{
    std::atomic<int32_t> result{-1};
    std::atomic<bool> ran{false};
    // The user-interface thread does not serve while the sender waits.
    std::thread sender([&] { result = window.sendWithin(uiMsgShowPrompt, [&] { ran = true; }, 20); });
    sender.join();
    EXPECT_EQ(result, XP_E_TIMEOUT);
    EXPECT_EQ(bridge.pendingSendCount(), 0u);  // taken back
    QCoreApplication::processEvents();
    bridge.serveSends();
    EXPECT_FALSE(ran);  // never runs later on the sender's released data

    // Served in time: XP_OK; a closed window: XP_E_ABANDONED.
    std::thread served([&] {
        result = window.sendWithin(uiMsgShowPrompt, [&] { ran = true; }, xpfixtures::kWaitBudgetMilliseconds);
    });
    EXPECT_TRUE(waitForSenders(1));
    bridge.serveSends();
    served.join();
    EXPECT_EQ(result, XP_OK);
    EXPECT_TRUE(ran);
    window.close();
    std::thread([&] { result = window.sendWithin(uiMsgShowPrompt, [] {}, 1000); }).join();
    EXPECT_EQ(result, XP_E_ABANDONED);

    // A window adapter's synchronous notification past its bound counts as
    // not taken (the application then cancels the prompt).
    ImageWindow imageWindow;
    imageWindow.takes = true;
    imageWindow.setSendBound(10);
    BfUIPlug plug;
    imageWindow.connectPlug(plug);
    const XpSharedPtr<BfNotification> question(
        new BfNotificationInternal({}, bfNotificationGeneric, {}, true, false));
    bool taken = true;
    std::thread([&] { taken = plug.forwardNotification(question); }).join();
    EXPECT_FALSE(taken);
    EXPECT_TRUE(imageWindow.seen.empty());
}

// The main window of a program: it shows the prompts the application hands
// it (here answering at once), and refuses those of one code.
class MainWindow final : public UIAdapterForWin<MainWindow> {
public:
    bool notify(XpSharedPtr<BfNotification> notification) override
    {
        onGuiThread = onGuiThread && UiTaskBridge::isGuiThread();
        if (notification->getType() == bfNotificationTypeInternal || notification->getCode() == refusedCode)
            return false;
        notification->setResult(bfPromptYes);
        return true;
    }

    bfNotificationCode refusedCode = static_cast<bfNotificationCode>(10002);
    bool onGuiThread = true;
};

class UiPromptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        XpRegistry::SetStoreFolder(registryFolder.Root());
        BfApplicationStart start;
        start.resourceFolder = XpString::FromUtf8(UI_TEST_FRAMEWORK_RESOURCES);
        start.notificationHandler = &UiWindowAdapter::notifyCallback;
        start.updateHandler = &UiWindowAdapter::redrawCallback;
        start.context = mainWindow.plugContext();
        ASSERT_NE(bfCreateApplication(start), nullptr);
    }
    void TearDown() override
    {
        // The window goes before the bus's dispatchers are joined, so that
        // none of them is left waiting for it.
        mainWindow.closeAdapter();
        bfDestroyApplication();
        XpRegistry::SetStoreFolder(XpString());
    }

    UiTaskBridge bridge;
    xpfixtures::XpTempDir registryFolder;
    MainWindow mainWindow;
};

TEST_F(UiPromptTest, PromptOfTheUserInterfaceThreadIsShownWhileItWaits)
{
    const XpSharedPtr<BfNotification> question = prompt(bfNotificationTypeWarning);
    bfPostNotification(question);
    EXPECT_EQ(question->waitForResult(-1), XP_OK);
    EXPECT_EQ(question->getResult(), bfPromptYes);
    EXPECT_TRUE(mainWindow.onGuiThread);
}

TEST_F(UiPromptTest, WorkersPromptsAreShownFromTheEventLoopAndOnesNobodyTookAreCancelled)
{
    EventLoop loop(bridge);
    int32_t answers[2] = {};
    std::thread reader([&] {
        const XpSharedPtr<BfNotification> taken = prompt(bfNotificationTypeWarning);
        bfPostNotification(taken);
        taken->waitForResult(-1);
        answers[0] = taken->getResult();
        const XpSharedPtr<BfNotification> refused = prompt(bfNotificationTypeError, mainWindow.refusedCode);
        bfPostNotification(refused);
        refused->waitForResult(-1);
        answers[1] = refused->getResult();
        loop.quit();
    });
    loop.run();
    reader.join();
    EXPECT_EQ(answers[0], bfPromptYes);
    EXPECT_EQ(answers[1], bfPromptCancel);
    EXPECT_TRUE(mainWindow.onGuiThread);
}

} // namespace

} // namespace ui_task_bridge_test
