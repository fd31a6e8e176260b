/*
 * Drives the progress dialogs by hand. Each test builds a dialog, hands its view notifications on
 * the test's own thread, and reads back the bar, the labels, the message tree and the answer of
 * DoModal. Since DoModal blocks, the checks are given to whenModal beforehand, and the last step
 * in that lambda has to end the dialog or DoModal would not return. A job that is over before the
 * dialog shows goes through answerWithoutWindow instead.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cfenv>
#include <string>
#include <vector>

#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTreeWidget>

#include "TessaroTestApp.h"
#include "framework/BfData.h"
#include "framework/BfDocument.h"
#include "framework/BfNotification.h"
#include "framework/BfViewProgress.h"
#include "framework/IBfWriterProgress.h"
#include "tessaro/dialogs/DlgProgress.h"
#include "ui/UiCmdUI.h"
#include "ui/UiCommandIds.h"

namespace dlg_progress_test {

namespace {

// A writer as the dialog sees it.
class StandInWriter final : public IBfWriterProgress {
public:
    // The overrides only hand back the members below, which the tests set directly. A new writer
    // is neither running nor finished and reports XP_OK.
    bool isRunning() const override { return running; }
    XpString destinationPath() const override { return destination; }
    bool isFinished() const override { return finished; }
    XpResult result() const override { return code; }

    std::atomic<bool> running{false};
    std::atomic<bool> finished{false};
    std::atomic<XpResult> code{XP_OK};
    // Unlike the atomics above, this is a plain string, so it has to be set before the writer is
    // handed to a dialog.
    XpString destination;
};

// A job of a single step that carries the whole weight of an item. With 50 items, each written
// notification is therefore worth 2 %.
const BfProgressStep kWriteStep[] = {{bfOperationDocumentWrite, bfNotificationDocumentWritten, 1.0}};

void press(QWidget& widget, int key)
{
    // sendEvent handles the key before it returns and does not take ownership, so the event can
    // live on the stack and the caller can check the effect at once. The widget needs no focus for
    // this.
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

class DlgProgressTest : public TessaroTestApp {
protected:
    // The last part of this path is the name the dialog's texts show, as in "Developing
    // IMG_0001.VZK". The document member is already built here, because its initializer runs
    // before the constructor's body.
    DlgProgressTest() { document->setPath(u"/photos/IMG_0001.VZK"); }

    // Hands the view a notification as the bus would, on this thread.
    static void deliver(BfViewProgress& view, XpSharedPtr<BfNotification> n) { view.notify(std::move(n)); }
    XpSharedPtr<BfNotification> internal(int32_t code, XpSharedPtr<BfDocument> about, XpSharedPtr<BfObject> data = {})
    {
        // An empty "about" makes a notification that belongs to no document, which is how the end
        // of a batch is delivered.
        return XpSharedPtr<BfNotification>(
            new BfNotificationInternal(about, static_cast<bfNotificationCode>(code), data, false, true));
    }
    XpSharedPtr<BfNotification> progress(int32_t code, int32_t percent, XpSharedPtr<BfDocument> about)
    {
        // The plain pointer keeps the derived type until the percentage is set; the shared pointer
        // returned afterwards only knows the base class.
        auto* n = new BfNotificationProgress(about, static_cast<bfNotificationCode>(code), XpSharedPtr<BfObject>());
        n->setPercent(percent);
        return XpSharedPtr<BfNotification>(n);
    }
    XpSharedPtr<BfNotification> message(const char16_t* text, XpSharedPtr<BfDocument> about)
    {
        // The text travels as the notification's data object. Without a document it becomes a
        // top-level line of the message tree; with one it goes beneath the latest top-level line.
        return internal(bfNotificationBatchMessage, about, XpSharedPtr<BfObject>(new BfData<XpString>(text)));
    }
    XpSharedPtr<BfNotification> writeError()
    {
        // The error names the fixture's document and the same operation code the write dialogs are
        // given, so they take it as the failure of their own job.
        return XpSharedPtr<BfNotification>(
            new BfNotificationError(document, bfOperationDocumentWrite, XpSharedPtr<BfObject>()));
    }

    // A batch write of count files whose dialog stays open with its
    // messages at the end.
    static void keptOpenBatch(DlgProgress& dialog, int32_t count)
    {
        // No document is set here. A test that wants one sets it itself, as the cancel test does.
        dialog.setOperationCode(bfOperationDocumentWrite);
        dialog.setSteps(kWriteStep, 1);
        dialog.setItemCount(count);
        dialog.setKeepOpen(true);
        dialog.setShowMessages(true);
    }

    static int32_t answerWithoutWindow(DlgProgress& dialog)
    {
        return xptest::answerWithoutWindow([&] { return dialog.DoModal(); });
    }

    static QString text(const QWidget& dialog, uint32_t id)
    {
        // The id has to belong to a label, because the result of the cast is used directly.
        return qobject_cast<QLabel*>(uiFindControl(&dialog, id))->text();
    }
    static int bar(const QWidget& dialog, uint32_t id)
    {
        // This is the bar's raw value, and its unit depends on the dialog: DlgProgress counts
        // tenths of a percent, while the conversion dialog shows 50 for 50 %.
        return qobject_cast<QProgressBar*>(uiFindControl(&dialog, id))->value();
    }

    XpSharedPtr<BfDocument> document{new BfDocument(BfDocument::kKindRaw)};
};

TEST_F(DlgProgressTest, AJobThatEndedBeforeTheDialogShowsGivesItsAnswerWithoutAWindow)
{
    {
        // The writer failed before its error went through the bus.
        DlgProgress dialog;
        dialog.setDocument(document);
        dialog.setOperationCode(bfOperationDocumentWrite);
        XpSharedPtr<StandInWriter> writer(new StandInWriter());
        writer->finished = true;
        writer->code = 0x8108;
        // No notification is delivered in this block, so the answer 2 can only come from the
        // writer's finished flag and its result code.
        dialog.setWriter(writer);
        EXPECT_EQ(answerWithoutWindow(dialog), 2);
    }
    {
        // Its error reached the dialog first.
        DlgProgress dialog;
        dialog.setDocument(document);
        dialog.setOperationCode(bfOperationDocumentWrite);
        // The view takes notifications before DoModal is called. The dialog has to remember this
        // one, since it will not be sent again.
        deliver(dialog.progressView(), writeError());
        EXPECT_TRUE(dialog.isEndReported());
        EXPECT_EQ(answerWithoutWindow(dialog), 2);
    }
    {
        // Written already.
        DlgProgress dialog;
        dialog.setDocument(document);
        dialog.setOperationCode(bfOperationDocumentWrite);
        dialog.setSteps(kWriteStep, 1);
        // No item count is set, and the one written notification is enough to complete the job,
        // hence the answer 1.
        deliver(dialog.progressView(), internal(bfNotificationDocumentWritten, document));
        EXPECT_EQ(answerWithoutWindow(dialog), 1);
    }
}

// A batch that ended just before a save, or beside it, posts its end with
// no document: the save's dialog, open by the time that end arrives, still
// waits for its own writer, and answers what the writer did. A batch's
// kept-open dialog ends with it even when the end comes before it runs.
TEST_F(DlgProgressTest, ABatchsEndEndsOnlyTheBatchsDialog)
{
    {
        DlgProgress dialog;
        dialog.setDocument(document);
        dialog.setOperationCode(bfOperationDocumentWrite);
        dialog.setSteps(kWriteStep, 1);
        // This dialog has a document of its own and is not kept open, so an end without a document
        // must not count as its end. The error delivered next does.
        deliver(dialog.progressView(), internal(bfNotificationBatchFinished, XpSharedPtr<BfDocument>()));
        EXPECT_FALSE(dialog.isEndReported());
        deliver(dialog.progressView(), writeError());
        EXPECT_EQ(answerWithoutWindow(dialog), 2);
    }
    {
        // The writer refused before its error went through the bus.
        DlgProgress dialog;
        dialog.setDocument(document);
        dialog.setOperationCode(bfOperationDocumentWrite);
        dialog.setSteps(kWriteStep, 1);
        XpSharedPtr<StandInWriter> writer(new StandInWriter());
        writer->finished = true;
        writer->code = 0x8108;
        dialog.setWriter(writer);
        // If this end were taken for the dialog's own, the failed writer could be answered as a
        // success. The result code has to win.
        deliver(dialog.progressView(), internal(bfNotificationBatchFinished, XpSharedPtr<BfDocument>()));
        EXPECT_EQ(answerWithoutWindow(dialog), 2);
    }
    {
        DlgProgress dialog;
        // This dialog has no document and is kept open, so here the same notification does count
        // as the end.
        keptOpenBatch(dialog, 2);
        deliver(dialog.progressView(), internal(bfNotificationBatchFinished, XpSharedPtr<BfDocument>()));
        EXPECT_TRUE(dialog.isEndReported());
    }
}

TEST_F(DlgProgressTest, PercentageShowsTenthsRoundedToNearest)
{
    DlgProgress dialog;
    dialog.setDocument(document);
    dialog.setOperationCode(bfOperationDocumentWrite);
    dialog.setSteps(kWriteStep, 1);
    dialog.setItemCount(50);
    whenModal([&](QWidget& modal) {
        // The bar runs to 1000, so one unit is a tenth of a percent.
        EXPECT_EQ(qobject_cast<QProgressBar*>(uiFindControl(&modal, DlgProgress::kIdProgressBar))->maximum(), 1000);
        // The program's threads compute rounding toward zero.
        const int saved = std::fegetround();
        // Under this mode, formatting 37.46 with one decimal could give 37.4. The label has to
        // show 37.5 regardless of the thread's mode.
        std::fesetround(FE_TOWARDZERO);
        // 18 of 50 items make 36 %. The 73 % reported next for the nineteenth item adds 0.73 of
        // its 2 %, which is 1.46, so the total is 37.46 %.
        for (int item = 0; item < 18; ++item)
            deliver(dialog.progressView(), internal(bfNotificationDocumentWritten, document));
        deliver(dialog.progressView(), progress(bfOperationDocumentWrite, 73, document)); // 37.46 %
        // The mode belongs to the thread, so it is put back before the test goes on.
        std::fesetround(saved);
        EXPECT_NEAR(dialog.progressView().progress(), 37.46, 1e-9);
        // The bar drops what is below a tenth, 374.6 becoming 374, while the label rounds to 37.5.
        EXPECT_EQ(bar(modal, DlgProgress::kIdProgressBar), 374);
        EXPECT_EQ(text(modal, DlgProgress::kIdPercent), QStringLiteral("37.5%"));
        // Enter and Esc do nothing while the job runs.
        press(modal, Qt::Key_Return);
        press(modal, Qt::Key_Escape);
        EXPECT_TRUE(dialog.isRunning());
        // The error is what ends the dialog. The bar can still be read right after it, because the
        // lambda is still running inside DoModal.
        deliver(dialog.progressView(), writeError());
        // A failure leaves the bar where it was.
        EXPECT_EQ(bar(modal, DlgProgress::kIdProgressBar), 374);
    });
    EXPECT_EQ(dialog.DoModal(), 2);
}

TEST_F(DlgProgressTest, TitleAndTextFollowTheMessageKeyAndTheRunningWriter)
{
    DlgProgress dialog;
    dialog.setDocument(document);
    // No steps are set here, so the dialog uses those it has for this operation. The 90.9 %
    // checked below comes from them and not from kWriteStep.
    dialog.setOperationCode(bfOperationDocumentWrite);
    XpSharedPtr<StandInWriter> writer(new StandInWriter());
    writer->destination = u"/out/IMG_0001.JPG";
    writer->running = true;
    dialog.setWriter(writer);
    whenModal([&](QWidget& modal) {
        EXPECT_EQ(modal.windowTitle(), QStringLiteral("Saving"));
        EXPECT_EQ(text(modal, DlgProgress::kIdName), QStringLiteral("Developing IMG_0001.VZK"));
        EXPECT_FALSE(uiFindControl(&modal, DlgProgress::kIdMessages)->isVisible());
        // The end of the conversion switches the text from the source's name to the writer's
        // destination, of which only the file name is shown.
        deliver(dialog.progressView(), internal(bfNotificationConversionFinished, document));
        EXPECT_EQ(text(modal, DlgProgress::kIdName), QStringLiteral("Writing IMG_0001.JPG"));
        EXPECT_EQ(text(modal, DlgProgress::kIdPercent), QStringLiteral("90.9%"));
        deliver(dialog.progressView(), internal(bfNotificationDocumentWritten, document));
    });
    EXPECT_EQ(dialog.DoModal(), 1);

    DlgProgress printing;
    printing.setDocument(document);
    // The message key alone selects the title and the text; no operation code is set for this
    // dialog.
    printing.setMessageKey(u"Messages/DocumentPrint");
    whenModal([&](QWidget& modal) {
        EXPECT_EQ(modal.windowTitle(), QStringLiteral("Printing"));
        EXPECT_EQ(text(modal, DlgProgress::kIdName), QStringLiteral("Preparing IMG_0001.VZK for printing"));
        // A cancelled print is answered with 1, whereas the cancelled batch further down is
        // answered with 2.
        deliver(printing.progressView(), internal(bfNotificationOperationCancelled, document));
    });
    EXPECT_EQ(printing.DoModal(), 1);
}

TEST_F(DlgProgressTest, KeptOpenBatchEndsAtFullWithCloseButtonAndGroupedMessages)
{
    // This document has no path. The messages carry the names themselves, and the document only
    // tells the two items apart.
    const XpSharedPtr<BfDocument> second(new BfDocument(BfDocument::kKindRaw));
    DlgProgress dialog;
    keptOpenBatch(dialog, 2);
    whenModal([&](QWidget& modal) {
        BfViewProgress& view = dialog.progressView();
        deliver(view, message(u"Batch of 2 files", XpSharedPtr<BfDocument>()));
        deliver(view, internal(bfNotificationDocumentRead, document));
        deliver(view, message(u"IMG_0001.VZK\nwritten", document));
        deliver(view, internal(bfNotificationDocumentWritten, document));
        // A second message without a document opens a new group, so the messages after it must not
        // land under the first one.
        deliver(view, message(u"Second part", XpSharedPtr<BfDocument>()));
        deliver(view, internal(bfNotificationDocumentRead, second));
        // The line break is \r\n here and \n in the first file's message. Both have to come out as
        // one space in the tree.
        deliver(view, message(u"IMG_0002.VZK\r\nwritten", second));
        deliver(view, internal(bfNotificationDocumentWritten, second));
        // Lets anything the notifications have queued run before the controls are read.
        QCoreApplication::processEvents();

        // Both items are written and the bar is full, yet the dialog runs on. Keeping it open
        // swaps Cancel for Close and leaves the ending to the user.
        EXPECT_TRUE(dialog.isRunning());
        EXPECT_FALSE(uiFindControl(&modal, DlgProgress::kIdCancel)->isVisible());
        EXPECT_TRUE(uiFindControl(&modal, DlgProgress::kIdClose)->isVisible());
        EXPECT_EQ(bar(modal, DlgProgress::kIdProgressBar), 1000);
        EXPECT_EQ(text(modal, DlgProgress::kIdPercent), QStringLiteral("100.0%"));
        EXPECT_TRUE(text(modal, DlgProgress::kIdName).isEmpty());
        EXPECT_TRUE(dialog.isCloseEnabled());

        auto* tree = qobject_cast<QTreeWidget*>(uiFindControl(&modal, DlgProgress::kIdMessages));
        ASSERT_EQ(tree->topLevelItemCount(), 2);
        EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("Batch of 2 files"));
        ASSERT_EQ(tree->topLevelItem(0)->childCount(), 1);
        EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), QStringLiteral("IMG_0001.VZK written"));
        ASSERT_EQ(tree->topLevelItem(1)->childCount(), 1);
        EXPECT_EQ(tree->topLevelItem(1)->child(0)->text(0), QStringLiteral("IMG_0002.VZK written"));

        // Without this click DoModal would go on waiting, as no notification closes a finished
        // batch that is kept open.
        qobject_cast<QPushButton*>(uiFindControl(&modal, DlgProgress::kIdClose))->click();
    });
    EXPECT_EQ(dialog.DoModal(), 1);
}

TEST_F(DlgProgressTest, ABatchLogOfUsualLinesIsReadWithoutScrollingSideways)
{
    // A failure and the closing count are lines of ordinary length: the
    // dialog widens to show them whole, centred where it was and on the
    // screen; only a line longer than the screen scrolls.
    DlgProgress dialog;
    keptOpenBatch(dialog, 2);
    whenModal([&](QWidget& modal) {
        BfViewProgress& view = dialog.progressView();
        auto* tree = qobject_cast<QTreeWidget*>(uiFindControl(&modal, DlgProgress::kIdMessages));
        const QRect room = modal.screen()->availableGeometry();
        // Taken before the first message, so that it is the centre the dialog had before it
        // widened.
        const int centre = modal.frameGeometry().center().x();
        deliver(view, message(u"Converting broken.VZK", XpSharedPtr<BfDocument>()));
        deliver(view, message(u"broken.VZK cannot be opened. The file is not of a supported format.", document));
        deliver(view, message(u"Pictures converted: 4. Failed: 1 (broken.VZK).", XpSharedPtr<BfDocument>()));
        QCoreApplication::processEvents();
        // A maximum of 0 means that the whole width of the lines fits the view.
        EXPECT_EQ(tree->horizontalScrollBar()->maximum(), 0);
        EXPECT_TRUE(room.contains(modal.frameGeometry())) << modal.frameGeometry().width();
        // Two pixels are allowed, since halving an odd width can shift the centre a little.
        EXPECT_LE(std::abs(modal.frameGeometry().center().x() - centre), 2);

        const std::u16string endless = u"broken.VZK cannot be opened in " + std::u16string(400, u'x');
        deliver(view, message(endless.c_str(), document));
        QCoreApplication::processEvents();
        EXPECT_TRUE(room.contains(modal.frameGeometry())) << modal.frameGeometry().width();
        // The window stops at the screen's edge, so the rest of this line has to be reached by
        // scrolling.
        EXPECT_GT(tree->horizontalScrollBar()->maximum(), 0);
        // Messages complete no item, so the batch never ends by itself and the test closes the
        // dialog. Its answer does not matter here.
        dialog.endDialog(uiIdOk);
    });
    dialog.DoModal();
}

TEST_F(DlgProgressTest, CancelledBatchClosesDespiteKeepOpen)
{
    DlgProgress dialog;
    dialog.setDocument(document);
    keptOpenBatch(dialog, 5);
    whenModal([&](QWidget& modal) {
        auto* cancel = qobject_cast<QPushButton*>(uiFindControl(&modal, DlgProgress::kIdCancel));
        // The click only asks for the stop. The button goes grey so that it cannot be asked for
        // twice, and the dialog stays until the job confirms.
        cancel->click();
        EXPECT_FALSE(cancel->isEnabled());
        EXPECT_TRUE(dialog.progressView().isCancelRequested());
        // The dialog waits for the job to stop.
        QCoreApplication::processEvents();
        EXPECT_TRUE(dialog.isRunning());
        // The confirmation closes the dialog at once with the answer 2. No click on Close is
        // needed, although the batch was set to stay open.
        deliver(dialog.progressView(), internal(bfNotificationOperationCancelled, document));
    });
    EXPECT_EQ(dialog.DoModal(), 2);
}

TEST_F(DlgProgressTest, VzkConversionMovesTheBarAndClosesAtItsEnd)
{
    DlgVZKConvertProgress dialog;
    whenModal([&](QWidget& modal) {
        // This dialog has no button at all, and the keys pressed below do nothing either, so the
        // finished notification is its way out.
        EXPECT_TRUE(modal.findChildren<QPushButton*>().isEmpty());
        deliver(dialog.progressView(),
                progress(bfNotificationVzkConversionProgress, 50, XpSharedPtr<BfDocument>()));
        EXPECT_EQ(bar(modal, DlgVZKConvertProgress::kIdProgressBar), 50);
        press(modal, Qt::Key_Escape);
        press(modal, Qt::Key_Return);
        EXPECT_TRUE(dialog.isRunning());
        deliver(dialog.progressView(), internal(bfNotificationVzkConversionFinished, XpSharedPtr<BfDocument>()));
    });
    EXPECT_EQ(dialog.DoModal(), 1);
}

} // namespace

} // namespace dlg_progress_test
