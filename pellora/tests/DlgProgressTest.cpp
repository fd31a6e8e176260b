/*
 * Drives a real progress dialog by handing hand-made notifications to its view, then checks what
 * the controls show and which code DoModal returns. The fixture supplies an application and a raw
 * document, and its helpers build the notifications, so no document is actually written. DoModal
 * blocks, so checks on the open dialog sit in a callback registered before the call. A finished
 * run gives 1 and a cancelled one 2.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "XpTestModal.h"
#include "PelloraTestFixtures.h"
#include "XpTestRender.h"
#include "framework/BfData.h"
#include "framework/BfDocument.h"
#include "framework/BfNotification.h"
#include "framework/BfViewProgress.h"
#include "pellora/common/DlgProgress.h"
#include "ui/UiApp.h"
#include "ui/UiCmdUI.h"

namespace dlg_progress_test {

using xptest::press;
using xptest::whenModal;

namespace {

using pellora::kDlgProgressIds;

// The single step carries a document's whole weight, so one written notification completes that
// document's share of the bar.
const BfProgressStep kWriteStep[] = {{bfOperationDocumentWrite, bfNotificationDocumentWritten, 1.0}};

class PlDlgProgressTest : public pellora_test::PlFrameworkFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes up before the application and goes down after it; TearDown
        // mirrors this order.
        PlFrameworkFixture::SetUp();
        // The view reaches the dialog through the window layer's application.
        app = std::make_unique<UiApp>();
        document->setPath(u"/photos/IMG_0001.VZK");
    }
    void TearDown() override
    {
        app.reset();
        PlFrameworkFixture::TearDown();
    }

    // The tests count on notify doing its work within this call: they read the bar and the labels
    // right afterwards, without processing events first.
    static void deliver(BfViewProgress& view, XpSharedPtr<BfNotification> n) { view.notify(std::move(n)); }
    static XpSharedPtr<BfNotification> internal(int32_t code, XpSharedPtr<BfDocument> about,
                                                XpSharedPtr<BfObject> data = {})
    {
        return XpSharedPtr<BfNotification>(
            new BfNotificationInternal(about, static_cast<bfNotificationCode>(code), data, false, true));
    }
    static XpSharedPtr<BfNotification> message(const char16_t* text, XpSharedPtr<BfDocument> about)
    {
        return internal(bfNotificationBatchMessage, about, XpSharedPtr<BfObject>(new BfData<XpString>(text)));
    }
    static QString text(const QWidget& dialog, uint32_t id)
    {
        // A control that is absent or not a label yields "<missing>", so the comparison fails
        // readably instead of dereferencing null.
        auto* label = qobject_cast<QLabel*>(uiFindControl(&dialog, id));
        return label ? label->text() : QStringLiteral("<missing>");
    }

    std::unique_ptr<UiApp> app;
    XpSharedPtr<BfDocument> document{new BfDocument(BfDocument::kKindRaw)};
};

TEST_F(PlDlgProgressTest, PrintPreparationFinishedBeforeShowingAnswersOkWithoutAWindow)
{
    DlgProgress dialog(nullptr, kDlgProgressIds);
    dialog.setDocument(document);
    dialog.setOperationCode(bfOperationDocumentPrint);
    dialog.setMessageKey(u"Messages/DocumentPrint");
    dialog.setSteps(kWriteStep, 1);
    // No item count was set, and this one notification already ends the run before any window
    // exists.
    deliver(dialog.progressView(), internal(bfNotificationDocumentWritten, document));
    EXPECT_TRUE(dialog.isEndReported());

    bool shown = false;
    // The timer can fire only once events are processed. If DoModal did open a window, its loop
    // would run this probe, which records the fact and closes the window, so the test fails rather
    // than hangs.
    QTimer::singleShot(0, [&] {
        if (auto* modal = dynamic_cast<UiDialog*>(QApplication::activeModalWidget())) {
            shown = true;
            modal->endDialog(-1);
        }
    });
    EXPECT_EQ(dialog.DoModal(), 1);
    // Gives the timer its turn while shown, which it captured by reference, is still in scope.
    // Without this the check below could pass with the probe never having run.
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown);
}

TEST_F(PlDlgProgressTest, RunsOnPelloraControlsAndIgnoresEnterAndEscWhileRunning)
{
    DlgProgress dialog(nullptr, kDlgProgressIds);
    EXPECT_EQ(dialog.ids().progressBar, 1114u);
    dialog.setOperationCode(bfOperationDocumentWrite);
    dialog.setSteps(kWriteStep, 1);
    dialog.setItemCount(2);
    dialog.setKeepOpen(true);
    dialog.setShowMessages(true);
    const XpSharedPtr<BfDocument> second(new BfDocument(BfDocument::kKindRaw));
    whenModal([&](QWidget& modal) {
        // The converter's ids are not there; pellora's are.
        EXPECT_EQ(uiFindControl(&modal, DlgProgress::kIdProgressBar), nullptr);
        auto* bar = qobject_cast<QProgressBar*>(uiFindControl(&modal, 1114));
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->maximum(), 1000);
        ASSERT_NE(qobject_cast<QTreeWidget*>(uiFindControl(&modal, 1133)), nullptr);
        EXPECT_TRUE(uiFindControl(&modal, 1037)->isVisible());
        EXPECT_FALSE(uiFindControl(&modal, 1039)->isVisible());

        deliver(dialog.progressView(), internal(bfNotificationDocumentRead, document));
        deliver(dialog.progressView(), internal(bfNotificationDocumentWritten, document));
        // One of two equally weighted documents is done: 1000 * 1 / 2 = 500.
        EXPECT_EQ(bar->value(), 500);
        EXPECT_EQ(text(modal, 1110), QStringLiteral("50.0%"));
        press(modal, Qt::Key_Return);
        press(modal, Qt::Key_Escape);
        // Lets anything the two key presses may have queued take effect before the running state
        // is checked.
        QCoreApplication::processEvents();
        EXPECT_TRUE(dialog.isRunning());

        deliver(dialog.progressView(), message(u"Second file", XpSharedPtr<BfDocument>()));
        deliver(dialog.progressView(), internal(bfNotificationDocumentRead, second));
        deliver(dialog.progressView(), message(u"IMG_0002.VZK\nwritten", second));
        deliver(dialog.progressView(), internal(bfNotificationDocumentWritten, second));
        QCoreApplication::processEvents();
        auto* tree = qobject_cast<QTreeWidget*>(uiFindControl(&modal, 1133));
        ASSERT_EQ(tree->topLevelItemCount(), 1);
        ASSERT_EQ(tree->topLevelItem(0)->childCount(), 1);
        // The line break in the message text is shown as a space, which keeps the entry on one
        // line.
        EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), QStringLiteral("IMG_0002.VZK written"));
        // Kept open: Close in Cancel's place, at 100.0 %.
        EXPECT_TRUE(dialog.isRunning());
        EXPECT_FALSE(uiFindControl(&modal, 1037)->isVisible());
        EXPECT_TRUE(uiFindControl(&modal, 1039)->isVisible());
        EXPECT_EQ(text(modal, 1110), QStringLiteral("100.0%"));
        EXPECT_TRUE(text(modal, 1038).isEmpty());
        xpSaveTestRender(modal.grab(), QStringLiteral("pellora-DlgProgress-kept-open.png"));
        // Once the end is handled, Esc closes like Close.
        press(modal, Qt::Key_Escape);
    });
    // Esc after the end still gives 1, the result of a finished run, not the 2 of a cancelled one.
    EXPECT_EQ(dialog.DoModal(), 1);
}

TEST_F(PlDlgProgressTest, CancelAsksTheViewAndWaitsForTheEnd)
{
    DlgProgress dialog(nullptr, kDlgProgressIds);
    dialog.setDocument(document);
    dialog.setOperationCode(bfOperationDocumentWrite);
    dialog.setSteps(kWriteStep, 1);
    // With three items expected and none written, the run cannot end by completion, so the result
    // 2 can come only from the cancellation.
    dialog.setItemCount(3);
    dialog.setKeepOpen(true);
    whenModal([&](QWidget& modal) {
        auto* cancel = qobject_cast<QPushButton*>(uiFindControl(&modal, 1037));
        ASSERT_NE(cancel, nullptr);
        cancel->click();
        EXPECT_FALSE(cancel->isEnabled());
        EXPECT_TRUE(dialog.progressView().isCancelRequested());
        QCoreApplication::processEvents();
        EXPECT_TRUE(dialog.isRunning());
        // The cancelled notification closes the dialog although it was set to be kept open.
        deliver(dialog.progressView(), internal(bfNotificationOperationCancelled, document));
    });
    EXPECT_EQ(dialog.DoModal(), 2);
}

} // namespace

} // namespace dlg_progress_test
