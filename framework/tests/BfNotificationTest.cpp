/*
 * Checks notifications mostly on their own, without a manager to deliver them: the flags and style
 * each kind is built with, the answer a prompt stores, and how a poster waits for it. A prompt
 * becomes answered through setResult, called here directly, from a second thread or from a message
 * run during the wait, or through a fallback answer; after that waitForResult returns without
 * blocking. Application state is global, so the test that needs strings keeps its
 * BfTestApplication in an inner scope, and others rely on none being installed. The last test
 * sends a notification through the plain function pointers of a BfUIPlug.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "BfTestApplication.h"
#include "base/XpThread.h"
#include "fixtures/WaitBudget.h"
#include "framework/BfNotification.h"
#include "framework/BfUIPlug.h"
#include "platform/XpMessagePump.h"

namespace bf_notification_test {

namespace {

// Each call builds a new, unanswered prompt, so an answer given in one check cannot leak into
// another.
XpSharedPtr<BfNotificationWarning> makeWarning()
{
    return XpSharedPtr<BfNotificationWarning>(
        new BfNotificationWarning(XpSharedPtr<BfDocument>(), bfOperationDocumentRead, XpSharedPtr<BfObject>()));
}

} // namespace

TEST(BfNotification, EachKindHasItsTypeFlagsAndStyle)
{
    const XpSharedPtr<BfDocument> noDocument;
    const XpSharedPtr<BfObject> data(new BfObject);
    // The internal kind takes both flags from its constructor, so it has two rows with opposite
    // flags. The other kinds fix their flags themselves and need one row each.
    const struct {
        XpSharedPtr<BfNotification> notification;
        int32_t type;
        bool synchronous;
        bool propagating;
        uint32_t style; // 0 for kinds without a prompt
    } cases[] = {
        {XpSharedPtr<BfNotification>(new BfNotificationInternal(noDocument, bfNotificationRedraw, data, true, true)),
         0, true, true, 0},
        {XpSharedPtr<BfNotification>(new BfNotificationInternal(noDocument, bfNotificationRedraw, data, false, false)),
         0, false, false, 0},
        {XpSharedPtr<BfNotification>(new BfNotificationInformation(noDocument, bfNotificationRedraw, data)),
         1, true, false, 0x1001},
        {XpSharedPtr<BfNotification>(new BfNotificationProgress(noDocument, bfNotificationRedraw, data)),
         2, false, true, 0},
        {XpSharedPtr<BfNotification>(new BfNotificationWarning(noDocument, bfNotificationRedraw, data)),
         3, true, false, 0x2001},
        {XpSharedPtr<BfNotification>(new BfNotificationError(noDocument, bfNotificationRedraw, data)),
         4, true, false, 0x3001},
    };
    for (const auto& c : cases) {
        // Labels a failure with the kind. Both internal rows show 0 and differ only in their
        // flags.
        SCOPED_TRACE(c.type);
        const BfNotification& n = *c.notification;
        EXPECT_EQ(n.getType(), c.type);
        EXPECT_EQ(n.isSynchronous(), c.synchronous);
        EXPECT_EQ(n.isPropagating(), c.propagating);
        EXPECT_EQ(n.getCode(), bfNotificationRedraw);
        // Compares ownership, not contents: the notification must hold the very object passed in.
        EXPECT_TRUE(n.getData().sharesCounterWith(data));
        EXPECT_TRUE(n.getDocument().IsNull());
        EXPECT_FALSE(n.isHandled());
        EXPECT_FALSE(n.isCancelled());
        EXPECT_FALSE(n.isAnswered());
        EXPECT_EQ(n.getResult(), 0);
        // The cast gives null for a kind without a prompt, and then the style column is not
        // compared.
        if (const auto* prompt = dynamic_cast<const BfNotificationWithPrompt*>(&n)) {
            EXPECT_EQ(prompt->getStyle(), c.style);
        }
    }
}

TEST(BfNotification, FlagsAndAnswerAreStored)
{
    const auto n = makeWarning();
    EXPECT_EQ(n->setHandled(true), XP_OK);
    // Cancelled and handled are separate flags: setting one leaves the other as it was.
    EXPECT_EQ(n->cancel(), XP_OK);
    EXPECT_TRUE(n->isHandled());
    EXPECT_TRUE(n->isCancelled());
    EXPECT_EQ(n->setHandled(false), XP_OK); // a poster may post it again
    EXPECT_FALSE(n->isHandled());

    EXPECT_EQ(n->setResult(bfPromptYes), XP_OK);
    EXPECT_TRUE(n->isAnswered());
    EXPECT_EQ(n->getResult(), bfPromptYes);
    // An answer given is not replaced by a fallback answer.
    EXPECT_FALSE(n->answerIfUnanswered(bfPromptCancel));
    EXPECT_EQ(n->getResult(), bfPromptYes);

    // The first fallback wins. The call returns true only when its own answer was stored, so
    // Cancel stays and the later Ok is refused.
    const auto unanswered = makeWarning();
    EXPECT_TRUE(unanswered->answerIfUnanswered(bfPromptCancel));
    EXPECT_FALSE(unanswered->answerIfUnanswered(bfPromptOk));
    EXPECT_EQ(unanswered->getResult(), bfPromptCancel);
    // A fallback answer also ends a wait: with zero seconds allowed, an unanswered prompt could
    // not give XP_OK here.
    EXPECT_EQ(unanswered->waitForResult(0), XP_OK);
}

// The buttons are replaced, not added. A warning starts as 0x2001, and 12 is 0xC, so the style
// becomes 0x200C; merging the bits would give 0x200D. The upper digit, which marks the kind,
// stays.
TEST(BfNotification, SetButtonsKeepsTheKind)
{
    const XpSharedPtr<BfDocument> noDocument;
    BfNotificationWarning warning(noDocument, bfOperationDocumentRead, XpSharedPtr<BfObject>());
    BfNotificationError error(noDocument, bfOperationDocumentRead, XpSharedPtr<BfObject>());
    BfNotificationInformation information(noDocument, bfOperationDocumentRead, XpSharedPtr<BfObject>());
    warning.setButtons(12);
    error.setButtons(12);
    information.setButtons(bfPromptOk | bfPromptCancel);
    EXPECT_EQ(warning.getStyle(), 0x200Cu);
    EXPECT_EQ(error.getStyle(), 0x300Cu);
    EXPECT_EQ(information.getStyle(), 0x1003u);
}

TEST(BfNotification, PromptTextsDefaultToTheApplicationName)
{
    {
        // The application must be gone before the check after this scope, which expects no string
        // table.
        BfTestApplication app;
        app.setString(u"Strings/ApplicationName", u"Tessaro");
        const auto n = makeWarning();
        // No caption was set, so it is looked up under Strings/ApplicationName. The other three
        // texts have no such default and stay empty.
        EXPECT_EQ(n->getCaption(), u"Tessaro");
        EXPECT_TRUE(n->getMessage().IsEmpty());
        EXPECT_TRUE(n->getCheckBoxText().IsEmpty());
        EXPECT_TRUE(n->getSuppressKey().IsEmpty());

        n->setCaption(u"Caption");
        n->setMessage(u"Message");
        n->setCheckBoxText(u"Do not show again");
        n->setSuppressKey(u"IncompatibleColorSpace");
        EXPECT_EQ(n->getCaption(), u"Caption");
        EXPECT_EQ(n->getMessage(), u"Message");
        EXPECT_EQ(n->getCheckBoxText(), u"Do not show again");
        EXPECT_EQ(n->getSuppressKey(), u"IncompatibleColorSpace");
    }
    // Without an application (or without the key) the caption is empty.
    EXPECT_TRUE(makeWarning()->getCaption().IsEmpty());
}

// Remaining time is elapsed * (100 - percent) / percent in whole seconds. At 50 percent after 10
// seconds that is 10 * 50 / 50 = 10. The variants ending in At take the current time as an
// argument, so nothing has to sleep.
TEST(BfNotification, RemainingTimeFollowsThePaceSoFar)
{
    BfNotificationProgress progress(XpSharedPtr<BfDocument>(), bfOperationDocumentRead, XpSharedPtr<BfObject>());
    // Whole seconds of the system clock. The two seconds of tolerance cover a second boundary
    // crossed between construction and this check.
    const int64_t start = progress.getStartTime();
    EXPECT_LE(std::abs(start - std::chrono::duration_cast<std::chrono::seconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count()),
              2);
    EXPECT_EQ(progress.getPercent(), 0);
    // At 0 percent there is no pace to project from and the division would be by zero, so -1
    // stands for unknown.
    EXPECT_EQ(progress.remainingTimeAt(start + 10), -1);
    EXPECT_EQ(progress.remainingTime(), -1);

    progress.setPercent(50);
    EXPECT_EQ(progress.elapsedTimeAt(start + 10), 10);
    EXPECT_EQ(progress.remainingTimeAt(start + 10), 10);
    progress.setPercent(30); // 10 * 70 / 30 = 23.3, truncated
    EXPECT_EQ(progress.remainingTimeAt(start + 10), 23);
    progress.setPercent(100);
    EXPECT_EQ(progress.remainingTimeAt(start + 10), 0);
    EXPECT_GE(progress.elapsedTime(), 0);
}

TEST(BfNotification, WaitForResultReportsTimeOutAnswerAndAsynchronous)
{
    BfNotificationProgress progress(XpSharedPtr<BfDocument>(), bfOperationDocumentRead, XpSharedPtr<BfObject>());
    // An asynchronous notification gets no answer to wait for. Even a wait without limit must
    // return at once with its own code, or this test would hang.
    EXPECT_EQ(progress.waitForResult(-1), 0x8100);
    EXPECT_EQ(progress.waitForResult(5), 0x8100);

    // Unanswered: the time-out, after about two seconds.
    const auto prompt = makeWarning();
    // The steady clock is not moved by adjustments of the system time, so the measured span holds.
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(prompt->waitForResult(2), XP_E_TIMEOUT);
    const auto waited = std::chrono::steady_clock::now() - before;
    // The lower bound leaves 100 ms for timer granularity; the upper one only guards against a
    // wait that far overruns its limit.
    EXPECT_GE(waited, std::chrono::milliseconds(1900));
    EXPECT_LT(waited, xpfixtures::kWaitBudget);

    // Answered from another thread while the poster waits without limit.
    std::thread window([prompt] {
        // Gives the main thread time to enter its wait. If the answer still comes first, the wait
        // returns XP_OK all the same.
        xpSleep(30);
        prompt->setResult(6);
    });
    EXPECT_EQ(prompt->waitForResult(-1), XP_OK);
    window.join();
    EXPECT_EQ(prompt->getResult(), 6);
    // Waiting again for an answered prompt does not block.
    EXPECT_EQ(prompt->waitForResult(1), XP_OK);

    // An answer given before the wait begins must not be lost: the wait has no time to spend, yet
    // reports XP_OK and not a time-out.
    const auto answeredEarly = makeWarning();
    answeredEarly->setResult(bfPromptNo);
    EXPECT_EQ(answeredEarly->waitForResult(0), XP_OK);
}

TEST(BfNotification, WaitingWithoutLimitRunsOnlyPrivateMessages)
{
    // Installed by address and living on this stack frame, so it has to be uninstalled before the
    // test returns.
    XpQueuedMessagePump pump;
    xpSetMessagePump(&pump);
    const auto prompt = makeWarning();
    bool otherRan = false;
    // The window's answer arrives as a private message to the waiting thread.
    pump.Post(std::this_thread::get_id(), 0x9000, [&] { otherRan = true; });
    // This message is queued behind the other one, so the wait has to pass over the first to reach
    // it. No other thread answers the prompt: a wait that ran no messages would never end.
    pump.Post(std::this_thread::get_id(), XP_APP_MESSAGE_PROMPT, [&] { prompt->setResult(bfPromptOk); });

    EXPECT_EQ(prompt->waitForResult(-1), XP_OK);
    EXPECT_EQ(prompt->getResult(), bfPromptOk);
    EXPECT_FALSE(otherRan);
    // The message passed over is still queued, not dropped, for the thread's normal message loop.
    EXPECT_EQ(pump.PendingCount(), 1u);
    // The remaining message refers to locals of this test and must not run after they are gone.
    pump.DiscardPending();
    xpSetMessagePump(nullptr);
}

TEST(BfNotification, PostingWithoutApplicationAnswersPromptsWithCancel)
{
    // An application left installed by another test would take the prompt for delivery, and the
    // checks below would mean nothing.
    ASSERT_EQ(bfApplicationServices(), nullptr);
    const auto prompt = makeWarning();
    // Nobody can answer here, so the post itself answers with Cancel. Otherwise the unlimited wait
    // below would block forever.
    bfPostNotification(prompt);
    EXPECT_TRUE(prompt->isAnswered());
    EXPECT_EQ(prompt->getResult(), bfPromptCancel);
    EXPECT_EQ(prompt->waitForResult(-1), XP_OK);

    XpSharedPtr<BfNotification> progress(
        new BfNotificationProgress(XpSharedPtr<BfDocument>(), bfOperationDocumentRead, XpSharedPtr<BfObject>()));
    // Nobody waits for an asynchronous notification, so it is let go without an answer.
    bfPostNotification(progress);
    EXPECT_FALSE(progress->isAnswered());
    EXPECT_EQ(bfNotificationManager(), nullptr);
    EXPECT_TRUE(bfGetString(u"Strings/ApplicationName").IsEmpty());
}

namespace {

// Both handlers receive this through their untyped context pointer, so it must outlive the calls
// made through the plug.
struct PlugCall {
    XpSharedPtr<BfNotification> notification;
    void* context = nullptr;
    int updates = 0;
};

bool recordNotification(XpSharedPtr<BfNotification> notification, void* context)
{
    // Keeps a shared reference, which lets the test prove that the same notification arrived and
    // not a copy.
    static_cast<PlugCall*>(context)->notification = notification;
    return true;
}

int32_t countUpdate(void* context)
{
    // Returns the new count, so the plug's return values 1 and 2 show that each request reaches
    // the handler once and its result is passed back.
    return ++static_cast<PlugCall*>(context)->updates;
}

} // namespace

TEST(BfUIPlug, ForwardsToTheInstalledHandlers)
{
    BfUIPlug plug;
    const auto n = makeWarning();
    // With no handlers installed, the calls are harmless and report false and 0.
    EXPECT_FALSE(plug.forwardNotification(n));
    EXPECT_EQ(plug.requestUpdate(), 0);

    PlugCall calls;
    plug.setHandlers(&recordNotification, &countUpdate, &calls);
    EXPECT_TRUE(plug.forwardNotification(n));
    EXPECT_TRUE(calls.notification.sharesCounterWith(n));
    EXPECT_EQ(plug.requestUpdate(), 1);
    EXPECT_EQ(plug.requestUpdate(), 2);

    // Each handler can be absent by itself. The update count goes on to 3 because the context is
    // still the same object.
    plug.setHandlers(nullptr, &countUpdate, &calls);
    EXPECT_FALSE(plug.forwardNotification(n));
    EXPECT_EQ(plug.requestUpdate(), 3);
}

} // namespace bf_notification_test
