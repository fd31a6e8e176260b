// A batch run of pellora's batch dialog cancelled half way: the progress
// dialog stays open and says which files were written and which were not.

#include "pellora/batch/DlgBatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>

#include "PlDialogTestApp.h"
#include "XpTestBatchRun.h"
#include "XpTestModal.h"
#include "fixtures/PlainTempDir.h"
#include "fixtures/WaitBudget.h"
#include "framework/BfApplication.h"
#include "framework/BfViewBatch.h"
#include "pellora/common/DlgProgress.h"
#include "ui/UiCmdUI.h"
#include "ui/UiCommandIds.h"
#include "ui/UiString.h"

namespace dlg_batch_cancel_test {

namespace {

namespace fs = std::filesystem;
using pellora::DlgBatch;

using CancelledBatch = xptest::ProgressWatchedBatch<DlgBatch>;

class PlDlgBatchCancelTest : public pellora_test::PlDialogTestApp {
protected:
    // Where the batch takes an output folder, whatever characters the
    // temporary folder's path holds.
    xpfixtures::PlainTempDir output;
};

} // namespace

// Eleven files; the user presses Cancel while the fifth is about to be
// written. The run stops there: four JPEGs are in the folder, the progress
// dialog stays open with Close in Cancel's place, says it was cancelled,
// counts the four converted files and names each of the seven that were
// not; Close answers that the run was cancelled.
TEST_F(PlDlgBatchCancelTest, CancelledBatchSaysWhatWasWritten)
{
    constexpr int kFiles = 11;
    constexpr int kWritten = 4;
    fs::create_directories(output.Native("out"));
    CancelledBatch dialog(nullptr, &configuration, profile());
    for (int i = 1; i <= kFiles; ++i) {
        const std::string name = "in/f" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".QMT";
        ASSERT_EQ(xptest::writeSmallRaw(Native(name), uint32_t(i)), "");
        dialog.addPath(Path(name), -1);
    }
    dialog.setOutputFolder(output.Path("out"));

    // The Cancel button pressed (on the user-interface thread) as the run
    // reaches the fifth file's export; the run goes on once it heard.
    QPointer<DlgProgress> shown;
    dialog.batchView().setStepWatcher([&](BfViewBatch::Step step, int32_t index) {
        if (step != BfViewBatch::Step::beforeExport || index != kWritten)
            return;
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                if (auto* cancel = shown ? qobject_cast<QPushButton*>(uiFindControl(shown, pellora::kDlgProgressIds.cancel))
                                         : nullptr)
                    cancel->click();
            },
            Qt::QueuedConnection);
        const auto end = std::chrono::steady_clock::now() + xpfixtures::kWaitBudget;
        while (!dialog.batchView().isCancelRequested() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    QStringList lines;
    QString state;
    bool closeShown = false;
    bool cancelShown = true;
    dialog.whileRunning = [&](DlgProgress& progress) {
        shown = &progress;
        xptest::closeWhenBatchEnds(progress, pellora::kDlgProgressIds, QStringLiteral("pellora-batch-cancelled.png"),
                                   [&](const QStringList& ended) {
                                       lines = ended;
                                       state = qobject_cast<QLabel*>(uiFindControl(&progress, pellora::kDlgProgressIds.name))->text();
                                       closeShown = uiFindControl(&progress, pellora::kDlgProgressIds.close)->isVisible();
                                       cancelShown = uiFindControl(&progress, pellora::kDlgProgressIds.cancel)->isVisible();
                                   });
    };
    xptest::whenModal([&](QWidget& modal) {
        auto* type = qobject_cast<QComboBox*>(uiFindControl(&modal, DlgBatch::kIdOutputType));
        ASSERT_NE(type, nullptr);
        type->setCurrentIndex(type->findData(BfExportParameters::kTypeJpeg));
        dialog.executeCommand(uiIdOk);
        dialog.executeCommand(uiIdCancel);
    });
    dialog.DoModal();
    dialog.batchView().setStepWatcher({});

    EXPECT_EQ(dialog.progressResult, 2);
    EXPECT_TRUE(closeShown);
    EXPECT_FALSE(cancelShown);
    EXPECT_EQ(state, uiText(u"Messages/Batch/Progress/Cancelled"));
    int written = 0;
    for (const auto& entry : fs::directory_iterator(output.Native("out")))
        written += entry.path().extension() == ".JPG" ? 1 : 0;
    EXPECT_EQ(written, kWritten);
    for (int i = 1; i <= kFiles; ++i) {
        const std::string name = "f" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".QMT";
        EXPECT_EQ(fs::exists(output.Native("out/f" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".JPG")),
                  i <= kWritten)
            << name;
        const QString told = uiToQString(bfFormatString(
            i <= kWritten ? u"Messages/Batch/CompleteProcessing" : u"Messages/Batch/SkipProcessing", XpString::FromUtf8(name)));
        EXPECT_TRUE(lines.contains(told)) << name << " in " << lines.join(u'|').toStdString();
    }
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last(), uiToQString(bfFormatString(u"Messages/Batch/Summary", kWritten) + u" " +
                                        bfFormatString(u"Messages/Batch/SummarySkipped", kFiles - kWritten)))
        << lines.join(u'|').toStdString();
}

} // namespace dlg_batch_cancel_test
