/*
 * Checks a progress view that turns a table of weighted steps, repeated for a number of items,
 * into one percentage. Progress notifications move the current step and end codes complete it,
 * while the view tells its window about finished steps, finished items and the end of the run.
 * Requests such as a cancel go out through the application instead, where the recorder collects
 * them. The table, item count and operation code are set first, then the run is started. Other
 * tests cover batches that change documents, errors, and tables that cannot be used.
 */
#include <gtest/gtest.h>

#include <vector>

#include "BfTestApplication.h"
#include "BfTestBusRecorder.h"
#include "BfTestWindow.h"
#include "framework/BfData.h"
#include "framework/BfDocument.h"
#include "framework/BfNotification.h"
#include "framework/BfViewProgress.h"

namespace bf_view_progress_test {

namespace {

// Each row holds the code that reports progress, the code that ends the step, and its weight. The
// weights add up to 11, so the first step fills 10/11 of the bar and the second 1/11.
const BfProgressStep kSaveSteps[] = {{20009, 20025, 10.0}, {10003, 20006, 1.0}};

class BfViewProgressTest : public ::testing::Test {
protected:
    BfViewProgressTest()
    {
        view = bfCreateView<BfViewProgress>();
        window.attachTo(*view);
        view->setDocument(document);
    }
    // The body runs before the members are destroyed, so the window is still there when the view
    // is detached.
    ~BfViewProgressTest() override { view->detach(); }

    // An empty document stands for the fixture's own, so this helper cannot build a progress
    // report without a document.
    XpSharedPtr<BfNotification> progress(int32_t code, int32_t percent,
                                         XpSharedPtr<BfDocument> about = XpSharedPtr<BfDocument>())
    {
        auto* n = new BfNotificationProgress(about ? about : document, static_cast<bfNotificationCode>(code),
                                             XpSharedPtr<BfObject>());
        n->setPercent(percent);
        return XpSharedPtr<BfNotification>(n);
    }
    // Unlike the progress helper, this one passes an empty document on as it is, which the batch
    // codes need.
    XpSharedPtr<BfNotification> internal(int32_t code, XpSharedPtr<BfDocument> about)
    {
        return XpSharedPtr<BfNotification>(new BfNotificationInternal(
            about, static_cast<bfNotificationCode>(code), XpSharedPtr<BfObject>(), false, true));
    }
    XpSharedPtr<BfNotification> internal(int32_t code) { return internal(code, document); }

    BfTestApplication application;
    BfTestBusRecorder recorder{application};
    XpSharedPtr<BfDocument> document{new BfDocument(BfDocument::kKindJpeg)};
    BfViewProgress* view = nullptr;
    BfTestWindow window;
};

TEST_F(BfViewProgressTest, SaveTableWeighsConversionAgainstWriting)
{
    view->setSteps(kSaveSteps, 2);
    view->setOperationCode(10003);
    view->start(false);
    EXPECT_EQ(view->stepCode(1), 10003);
    // An index past the end of the table gives -1 and is not an error.
    EXPECT_EQ(view->stepCode(2), -1);

    const XpSharedPtr<BfNotification> half = progress(20009, 50);
    view->notify(half);
    EXPECT_NEAR(view->progress(), 100.0 * 5.0 / 11.0, 1e-9); // 45.45 %
    EXPECT_TRUE(half->isHandled());
    EXPECT_EQ(window.updates(), 1);
    // A progress of the other step does not count yet.
    view->notify(progress(10003, 80));
    EXPECT_NEAR(view->progress(), 45.4545, 1e-4);

    // The end code completes the step even though only 50 percent was reported, so the value jumps
    // to 10/11, or 90.9091.
    view->notify(internal(20025));
    EXPECT_EQ(view->currentStep(), 1);
    EXPECT_NEAR(view->progress(), 90.9091, 1e-4);
    // The second step is current now and its reports count: (10 + 0.5) / 11 gives 95.4545.
    view->notify(progress(10003, 50));
    EXPECT_NEAR(view->progress(), 95.4545, 1e-4);
    view->notify(internal(20006));
    EXPECT_DOUBLE_EQ(view->progress(), 100.0);
    EXPECT_FALSE(view->isActive());
    // The window hears 20028 when a step ends with more to come in the same item, and 20030 in
    // place of it when the whole run is over.
    EXPECT_EQ(window.codes(), (std::vector<int32_t>{20028, 20030}));
    EXPECT_EQ(window.notifications()[1]->getDocument().get(), document.get());

    // A display conversion finishing afterwards changes nothing.
    view->notify(internal(20025));
    EXPECT_DOUBLE_EQ(view->progress(), 100.0);
    EXPECT_EQ(window.codes().size(), 2u);
}

TEST_F(BfViewProgressTest, ItemsRepeatTheTableAndTheBatchCanSkipAnItem)
{
    const BfProgressStep write[] = {{10003, 20006, 1.0}};
    view->setSteps(write, 1);
    // With four items each one is worth 25 percent, and the one-row table starts again for each of
    // them.
    view->setItemCount(4);
    view->start(true);
    view->notify(internal(20006));
    view->notify(internal(20006));
    EXPECT_DOUBLE_EQ(view->progress(), 50.0);
    view->notify(internal(20006));
    EXPECT_DOUBLE_EQ(view->progress(), 75.0);
    // The end of an item that is not the last is told as 20029.
    EXPECT_EQ(window.codes().back(), 20029);

    // The batch gives up on the fourth file: 20038 (no document) ends it.
    view->notify(progress(10003, 40));
    // Three finished items give 75, and 40 percent of the fourth adds 10.
    EXPECT_DOUBLE_EQ(view->progress(), 85.0);
    const XpSharedPtr<BfNotification> skipped = internal(20038, XpSharedPtr<BfDocument>());
    view->notify(skipped);
    EXPECT_TRUE(skipped->isHandled());
    EXPECT_DOUBLE_EQ(view->progress(), 100.0);
    // A skipped item counts as done; otherwise the run could never reach 100 percent and end.
    EXPECT_EQ(view->itemsDone(), 4);
    EXPECT_EQ(window.codes(), (std::vector<int32_t>{20029, 20029, 20029, 20030}));
    EXPECT_FALSE(view->isFollowingDocuments());
    // Not following any more: further 20038 are ignored.
    view->notify(internal(20038, XpSharedPtr<BfDocument>()));
    EXPECT_EQ(view->itemsDone(), 4);
}

TEST_F(BfViewProgressTest, FollowsTheBatchDocumentsAndPassesBatchNews)
{
    // Starts at the second row, which leaves a table with only the writing step.
    view->setSteps(kSaveSteps + 1, 1);
    view->setItemCount(2);
    view->setOperationCode(10003);
    view->start(true);
    // Starting with document following posts 20036 without a document. It goes through the
    // application, so it is found in the recorder and not among the window's codes.
    std::vector<XpSharedPtr<BfNotification>> posted = recorder.flush();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0]->getCode(), 20036);
    EXPECT_FALSE(posted[0]->getDocument());

    const XpSharedPtr<BfDocument> next(new BfDocument(BfDocument::kKindRaw));
    // The view moves from the fixture's document to this one, so from here on the fixture's
    // document is the stranger.
    view->notify(internal(20001, next));
    EXPECT_EQ(view->document().get(), next.get());
    view->notify(progress(10003, 50, next));
    // Half of the first of two items is a quarter of the run.
    EXPECT_DOUBLE_EQ(view->progress(), 25.0);
    // Another document's progress is not counted.
    view->notify(progress(10003, 90, document));
    EXPECT_DOUBLE_EQ(view->progress(), 25.0);

    const XpSharedPtr<BfNotification> message = internal(20035, XpSharedPtr<BfDocument>());
    view->notify(message);
    EXPECT_TRUE(message->isHandled());
    // Ends the run at once, although neither item was finished.
    view->notify(internal(20037, XpSharedPtr<BfDocument>()));
    EXPECT_FALSE(view->isActive());
    EXPECT_FALSE(view->isFollowingDocuments());
    EXPECT_EQ(window.codes(), (std::vector<int32_t>{20001, 20035, 20037}));
}

TEST_F(BfViewProgressTest, CancelIsPostedOnceAndLaterProgressIsCancelled)
{
    view->setSteps(kSaveSteps, 2);
    view->setOperationCode(10003);
    view->start(false);
    view->cancel();
    view->cancel();
    const std::vector<XpSharedPtr<BfNotification>> posted = recorder.flush();
    // The second cancel finds the request already made and posts nothing more.
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0]->getCode(), bfNotificationCancelRequest);
    EXPECT_EQ(posted[0]->getDocument().get(), document.get());
    // The request names the operation to be stopped: its code travels as the data, wrapped in a
    // BfData object.
    const auto* carried = dynamic_cast<const BfData<bfNotificationCode>*>(posted[0]->getData().get());
    ASSERT_NE(carried, nullptr);
    EXPECT_EQ(carried->value(), 10003);
    EXPECT_TRUE(view->isCancelRequested());
    // The view is inactive as soon as the cancel is requested, while the operation may still be
    // running; the remembered request is what lets it answer later reports.
    EXPECT_FALSE(view->isActive());

    // The writer's next progress report tells it to stop.
    const XpSharedPtr<BfNotification> late = progress(20009, 60);
    view->notify(late);
    EXPECT_TRUE(late->isCancelled());
    EXPECT_TRUE(late->isHandled());
    // The reported 60 percent is not counted once a cancel was requested.
    EXPECT_DOUBLE_EQ(view->progress(), 0.0);

    // Its end reaches the dialog.
    const XpSharedPtr<BfNotification> cancelled = internal(20032);
    view->notify(cancelled);
    EXPECT_TRUE(cancelled->isHandled());
    // Neither the request nor the late report was passed to the window; only the end of the
    // cancelled operation was.
    EXPECT_EQ(window.codes(), (std::vector<int32_t>{20032}));
}

TEST_F(BfViewProgressTest, ErrorsAndWarningsOfTheOperationReachTheDialog)
{
    view->setSteps(kSaveSteps, 2);
    view->setOperationCode(10003);
    view->start(false);

    const XpSharedPtr<BfNotification> warning(
        new BfNotificationWarning(document, bfOperationDocumentWrite, XpSharedPtr<BfObject>()));
    view->notify(warning);
    // A warning is passed on but does not mark the run as failed; the error below does.
    EXPECT_FALSE(view->hasFailed());
    const XpSharedPtr<BfNotification> error(
        new BfNotificationError(document, bfOperationDocumentWrite, XpSharedPtr<BfObject>()));
    view->notify(error);
    EXPECT_TRUE(view->hasFailed());
    // Errors of other operations are not the dialog's business.
    view->notify(XpSharedPtr<BfNotification>(
        new BfNotificationError(document, bfOperationDocumentPrint, XpSharedPtr<BfObject>())));

    const std::vector<XpSharedPtr<BfNotification>> told = window.notifications();
    // Two and not three: the print error was sent as well, but belongs to another operation.
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0]->getCode(), 20034);
    // The window gets a new notification, 20034 for a warning and 20033 for an error, which
    // carries the original one as its data so that the details stay within reach.
    EXPECT_EQ(told[0]->getData().get(), warning.get());
    EXPECT_EQ(told[1]->getCode(), 20033);
    EXPECT_EQ(told[1]->getData().get(), error.get());
    EXPECT_EQ(told[1]->getDocument().get(), document.get());
}

TEST_F(BfViewProgressTest, UnusableTablesShowNoProgress)
{
    view->setSteps(nullptr, 3); // ignored
    view->start(false);
    // No table was accepted, so there is no step to match this report and the value stays at zero.
    view->notify(progress(20009, 50));
    EXPECT_DOUBLE_EQ(view->progress(), 0.0);
    // A total weight of zero would turn the share into a division by zero; the view must answer
    // 0.0 here, not NaN.
    const BfProgressStep weightless[] = {{20009, 20025, 0.0}};
    view->setSteps(weightless, 1);
    view->notify(progress(20009, 50));
    EXPECT_DOUBLE_EQ(view->progress(), 0.0);
    view->setItemCount(0); // counts as one
    EXPECT_EQ(view->itemCount(), 1);
}

} // namespace

} // namespace bf_view_progress_test
