// The batch dialog, headless: set up from a browser selection and the
// remembered states, its summary of the output details, and runs through
// the batch view with the progress dialog, on small RAW files of the
// fixtures' writer.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include "TessaroTestApp.h"
#include "XpTestBatchRun.h"
#include "XpTestRender.h"
#include "fixtures/Eventually.h"
#include "fixtures/PlainTempDir.h"
#include "fixtures/WaitBudget.h"
#include "base/XpFileReplacement.h"
#include "fixtures/raw/RawFileWriter.h"
#include "framework/BfConfiguration.h"
#include "framework/BfNotificationCode.h"
#include "framework/BfViewBatch.h"
#include "framework/BfViewProgress.h"
#include "tessaro/dialogs/DlgBatch.h"
#include "tessaro/dialogs/DlgParametersView.h"
#include "tessaro/dialogs/DlgProgress.h"
#include "tessaro/dialogs/DlgSaveFile.h"
#include "ui/DlgBatchDetail.h"
#include "ui/UiCmdUI.h"
#include "ui/UiCommandIds.h"
#include "ui/UiFolderDialog.h"
#include "ui/UiProfile.h"
#include "ui/UiString.h"

namespace dlg_batch_test {

namespace {

namespace fs = std::filesystem;

template <class Control = QWidget>
Control* find(QWidget& dialog, uint32_t id)
{
    auto* control = qobject_cast<Control*>(uiFindControl(&dialog, id));
    EXPECT_NE(control, nullptr) << id;
    return control;
}

bool checked(QWidget& dialog, uint32_t id)
{
    return find<QAbstractButton>(dialog, id)->isChecked();
}

bool enabled(QWidget& dialog, uint32_t id)
{
    return find(dialog, id)->isEnabled();
}

QString textOf(QWidget& dialog, uint32_t id)
{
    if (auto* edit = qobject_cast<QLineEdit*>(uiFindControl(&dialog, id)))
        return edit->text();
    return find<QLabel>(dialog, id)->text();
}

void chooseType(QWidget& dialog, int32_t type)
{
    auto* combo = find<QComboBox>(dialog, DlgBatch::kIdOutputType);
    combo->setCurrentIndex(combo->findData(type));
}

// A batch dialog whose runs' progress dialogs the test sees: each is
// recorded and closed once the run has ended.
class WatchedBatch final : public DlgBatch {
public:
    using DlgBatch::DlgBatch;

    struct Run {
        int32_t operationCode;
        int32_t itemCount;
        int32_t firstStep;
        int32_t secondStep;
        QStringList messages;
    };
    std::vector<Run> runs;

protected:
    int32_t runProgress(DlgProgress& progress) override
    {
        BfViewProgress& view = progress.progressView();
        runs.push_back({view.operationCode(), view.itemCount(), view.stepCode(0), view.stepCode(1), {}});
        // The last write ends the progress; the batch's closing lines
        // follow it.
        xptest::closeWhenBatchEnds(progress, DlgProgressIds{}, QStringLiteral("batch-progress.png"),
                                   [this](const QStringList& lines) { runs.back().messages = lines; });
        return DlgBatch::runProgress(progress);
    }
};

QStringList progressMessages(DlgProgress& progress)
{
    QStringList lines;
    auto* list = qobject_cast<QTreeWidget*>(uiFindControl(&progress, DlgProgressIds{}.messages));
    for (QTreeWidgetItemIterator it(list); list && *it; ++it)
        lines << (*it)->text(0);
    return lines;
}

using ProgressWatchedBatch = xptest::ProgressWatchedBatch<DlgBatch>;

// Holds the batch thread at one step until the test lets it go; a gate
// never opened lets go by itself after a while, and says so.
class BatchGate {
public:
    void holdAt(BfViewBatch& batch, BfViewBatch::Step where, int32_t file)
    {
        batch.setStepWatcher([this, where, file](BfViewBatch::Step step, int32_t index) {
            if (step != where || index != file)
                return;
            std::unique_lock<std::mutex> guard(m_lock);
            m_held = true;
            if (!m_changed.wait_for(guard, xpfixtures::kWaitBudget, [this] { return m_open; }))
                m_timedOut = true;
            m_held = false;
        });
    }
    bool held()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_held;
    }
    void open()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_open = true;
        m_changed.notify_all();
    }
    bool timedOut()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_timedOut;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_open = false;
    bool m_timedOut = false;
};

class DlgBatchTest : public TessaroTestApp {
protected:
    DlgBatchTest()
    {
        Write("config/user-dirs.dirs", "XDG_PICTURES_DIR=\"" + Native("pictures") + "\"\n");
        fs::create_directories(Native("pictures"));
    }

    void writeRaw(const std::string& name, uint32_t seed) { ASSERT_EQ(xptest::writeSmallRaw(Native(name), seed), ""); }
    void remember(uint32_t control, int32_t value)
    {
        app->profile().writeInt(u"ControlState", UiProfile::controlStateEntry(DlgBatch::kTemplateId, control), value);
    }
    void remember(uint32_t control, const XpString& text)
    {
        app->profile().writeString(u"ControlState", UiProfile::controlStateEntry(DlgBatch::kTemplateId, control), text);
    }
    XpString remembered(uint32_t control)
    {
        return app->profile().getString(u"ControlState", UiProfile::controlStateEntry(DlgBatch::kTemplateId, control));
    }
    int32_t rememberedCheck(uint32_t control)
    {
        return app->profile().getInt(u"ControlState", UiProfile::controlStateEntry(DlgBatch::kTemplateId, control), -1);
    }

    PromptLog prompts;
    // Output folders: where the batch takes them, whatever characters the
    // temporary folder's path holds.
    xpfixtures::PlainTempDir output;
};

TEST_F(DlgBatchTest, TheBrowsersRawFilesAndFolderAndTheRememberedStatesSetTheDialogUp)
{
    // Remembered: the stored-settings radio (the pool is empty now), a
    // long prefix and numbered names.
    remember(DlgBatch::kIdOwnSettings, 0);
    remember(DlgBatch::kIdStoredSettings, 1);
    remember(DlgBatch::kIdKeepNames, 0);
    remember(DlgBatch::kIdNumberedNames, 1);
    remember(DlgBatch::kIdNameText, XpString(u"Holiday in the mountains, 2007, part"));

    const std::vector<XpString> selected = {u"/pictures/a.VZK", u"/pictures/b.jpg", u"/pictures/c.qm2",
                                            u"/pictures/d.TIF", u"/pictures/e.QMT"};
    whenModal([&](QWidget& modal) {
        auto& dialog = dynamic_cast<DlgBatch&>(modal);
        EXPECT_EQ(dialog.files(), (std::vector<XpString>{u"/pictures/a.VZK", u"/pictures/c.qm2", u"/pictures/e.QMT"}));
        auto* list = find<QListWidget>(modal, DlgBatch::kIdFileList);
        ASSERT_EQ(list->count(), 3);
        EXPECT_EQ(list->item(0)->text(), QStringLiteral("a.VZK"));
        EXPECT_EQ(list->item(2)->text(), QStringLiteral("e.QMT"));
        EXPECT_EQ(textOf(modal, DlgBatch::kIdSourceFolderPath), QStringLiteral("/pictures"));
        EXPECT_EQ(textOf(modal, DlgBatch::kIdDestination), QStringLiteral("/pictures"));

        // Folder source by default: its controls on, the list off.
        EXPECT_TRUE(checked(modal, DlgBatch::kIdSourceFolder));
        EXPECT_TRUE(enabled(modal, DlgBatch::kIdSourceFolderPath));
        EXPECT_TRUE(enabled(modal, DlgBatch::kIdSubfolders));
        EXPECT_FALSE(enabled(modal, DlgBatch::kIdFileList));
        find<QRadioButton>(modal, DlgBatch::kIdSourceFiles)->click();
        EXPECT_FALSE(enabled(modal, DlgBatch::kIdSourceFolderPath));
        EXPECT_FALSE(enabled(modal, DlgBatch::kIdBrowseSource));
        EXPECT_TRUE(enabled(modal, DlgBatch::kIdFileList));

        // An empty pool: the stored settings cannot be chosen, whatever was
        // remembered.
        EXPECT_TRUE(checked(modal, DlgBatch::kIdOwnSettings));
        EXPECT_FALSE(checked(modal, DlgBatch::kIdStoredSettings));
        EXPECT_FALSE(enabled(modal, DlgBatch::kIdStoredSettings));
        EXPECT_FALSE(enabled(modal, DlgBatch::kIdParameterSet));
        EXPECT_FALSE(enabled(modal, DlgBatch::kIdShowParameterSet));

        // The remembered prefix, cut to 30 characters; a 31st typed is
        // refused and the caret stays.
        EXPECT_TRUE(checked(modal, DlgBatch::kIdNumberedNames));
        auto* prefix = find<QLineEdit>(modal, DlgBatch::kIdNameText);
        EXPECT_TRUE(prefix->isEnabled());
        EXPECT_EQ(prefix->text(), QStringLiteral("Holiday in the mountains, 2007"));
        prefix->setCursorPosition(8);
        QTest::keyClick(prefix, Qt::Key_X);
        EXPECT_EQ(prefix->text(), QStringLiteral("Holiday in the mountains, 2007"));
        EXPECT_EQ(prefix->cursorPosition(), 8);
        prefix->setCursorPosition(30);
        QTest::keyClick(prefix, Qt::Key_X);
        EXPECT_EQ(prefix->text().size(), 30);
        EXPECT_EQ(prefix->cursorPosition(), 30);
        find<QRadioButton>(modal, DlgBatch::kIdKeepNames)->click();
        EXPECT_FALSE(prefix->isEnabled());
        xpSaveTestRender(modal.grab(), QStringLiteral("batch.png"));
        dialog.executeCommand(uiIdCancel);
    });
    EXPECT_EQ(tessaroRunBatch(nullptr, selected, u"/pictures"), 2);
    // Closing remembered the states.
    EXPECT_EQ(rememberedCheck(DlgBatch::kIdSourceFiles), 1);
    EXPECT_EQ(rememberedCheck(DlgBatch::kIdSourceFolder), 0);
    EXPECT_EQ(rememberedCheck(DlgBatch::kIdStoredSettings), 0);
    EXPECT_EQ(remembered(DlgBatch::kIdNameText), XpString(u"Holiday in the mountains, 2007"));
}

TEST_F(DlgBatchTest, ChoosingASourceFolderFillsAnEmptyDestinationOnly)
{
    fs::create_directories(Native("pictures/2007"));
    fs::create_directories(Native("pictures/2008"));
    fs::create_directories(Native("out"));
    DlgBatch dialog;
    const auto choose = [&](const std::string& folder) {
        whenModal([folder, this](QWidget& modal) {
            auto& chooser = dynamic_cast<UiFolderDialog&>(modal);
            chooser.selectFile(uiToQString(Path(folder)));
            chooser.accept();
        });
    };
    whenModal([&](QWidget& modal) {
        EXPECT_TRUE(textOf(modal, DlgBatch::kIdSourceFolderPath).isEmpty());
        // Empty: the chooser starts at My Pictures.
        whenModal([this](QWidget& chooser) {
            EXPECT_EQ(dynamic_cast<UiFolderDialog&>(chooser).directory().absolutePath(),
                      uiToQString(Path("pictures")));
            EXPECT_FALSE(dynamic_cast<UiFolderDialog&>(chooser).isNewFolderAllowed());
            static_cast<QDialog&>(chooser).reject();
        });
        dialog.executeCommand(DlgBatch::kIdBrowseSource);
        EXPECT_TRUE(textOf(modal, DlgBatch::kIdSourceFolderPath).isEmpty());

        choose("pictures/2007");
        dialog.executeCommand(DlgBatch::kIdBrowseSource);
        EXPECT_EQ(textOf(modal, DlgBatch::kIdSourceFolderPath), uiToQString(Path("pictures/2007")));
        EXPECT_EQ(textOf(modal, DlgBatch::kIdDestination), uiToQString(Path("pictures/2007")));

        // The destination's chooser offers a new folder; a filled
        // destination stays when the source changes.
        whenModal([this](QWidget& chooser) {
            auto& folders = dynamic_cast<UiFolderDialog&>(chooser);
            EXPECT_TRUE(folders.isNewFolderAllowed());
            EXPECT_EQ(folders.directory().absolutePath(), uiToQString(Path("pictures/2007")));
            folders.selectFile(uiToQString(Path("out")));
            folders.accept();
        });
        dialog.executeCommand(DlgBatch::kIdBrowseDestination);
        choose("pictures/2008");
        dialog.executeCommand(DlgBatch::kIdBrowseSource);
        EXPECT_EQ(textOf(modal, DlgBatch::kIdSourceFolderPath), uiToQString(Path("pictures/2008")));
        EXPECT_EQ(textOf(modal, DlgBatch::kIdDestination), uiToQString(Path("out")));
        dialog.endDialog(uiIdCancel);
    });
    dialog.DoModal();
}

TEST_F(DlgBatchTest, TheSummaryNamesTheOutputDetailsOfTheChosenType)
{
    BfExportParameters jpeg;
    jpeg.setType(BfExportParameters::kTypeJpeg);
    jpeg.setQuality(BfExportParameters::kQualityMax);
    jpeg.setColorSpace(BfExportParameters::kColorSpaceAdobeRGB);
    ASSERT_EQ(jpeg.writeFile(DlgBatch::recordFilePath(BfExportParameters::kTypeJpeg, true)), XP_OK);
    bfApplication()->getConfiguration()->addParameterPool(BfDevelopmentParameters());

    DlgBatch dialog;
    whenModal([&](QWidget& modal) {
        const QString adobe = uiToQString(bfGetColorSpaceName(BfExportParameters::kColorSpaceAdobeRGB));
        chooseType(modal, BfExportParameters::kTypeJpeg);
        EXPECT_EQ(textOf(modal, DlgBatch::kIdSummary), adobe + u' ' + uiText(u"Strings/Quality/3"));
        EXPECT_EQ(textOf(modal, DlgBatch::kIdSummary), adobe + QStringLiteral(" Maximum"));
        EXPECT_TRUE(enabled(modal, DlgBatch::kIdOutputDetails));

        // The details dialog edits the JPEG record.
        whenModal([](QWidget& details) {
            EXPECT_FALSE(find(details, DlgBatchDetail::kIdBitCount8)->isEnabled());
            find<QComboBox>(details, DlgBatchDetail::kIdQuality)->setCurrentIndex(0);
            xpSaveTestRender(details.grab(), QStringLiteral("batch-detail.png"));
            find<QPushButton>(details, uiIdOk)->click();
        });
        dialog.executeCommand(DlgBatch::kIdOutputDetails);
        EXPECT_EQ(textOf(modal, DlgBatch::kIdSummary), adobe + QStringLiteral(" Low"));

        chooseType(modal, BfExportParameters::kTypeTiff);
        EXPECT_EQ(textOf(modal, DlgBatch::kIdSummary),
                  uiToQString(bfFormatString(u"Strings/BitCount", 8)) + QStringLiteral(" sRGB"));
        whenModal([](QWidget& details) {
            EXPECT_FALSE(find(details, DlgBatchDetail::kIdQuality)->isEnabled());
            find<QRadioButton>(details, DlgBatchDetail::kIdBitCount16)->setChecked(true);
            find<QPushButton>(details, uiIdOk)->click();
        });
        dialog.executeCommand(DlgBatch::kIdOutputDetails);
        EXPECT_EQ(textOf(modal, DlgBatch::kIdSummary), QStringLiteral("16 bit sRGB"));

        chooseType(modal, BfExportParameters::kTypeRaw);
        EXPECT_TRUE(textOf(modal, DlgBatch::kIdSummary).isEmpty());
        EXPECT_FALSE(enabled(modal, DlgBatch::kIdOutputDetails));

        // With a pool, its sets can be chosen and shown.
        EXPECT_TRUE(enabled(modal, DlgBatch::kIdStoredSettings));
        find<QRadioButton>(modal, DlgBatch::kIdStoredSettings)->click();
        EXPECT_TRUE(enabled(modal, DlgBatch::kIdShowParameterSet));
        bool shown = false;
        whenModal([&](QWidget& view) {
            shown = dynamic_cast<DlgParametersView*>(&view) != nullptr;
            static_cast<UiDialog&>(view).endDialog(uiIdOk);
        });
        dialog.executeCommand(DlgBatch::kIdShowParameterSet);
        EXPECT_TRUE(shown);
        dialog.endDialog(uiIdCancel);
    });
    dialog.DoModal();

    // The records went back to their files.
    BfExportParameters stored;
    ASSERT_EQ(stored.readFile(DlgBatch::recordFilePath(BfExportParameters::kTypeJpeg, false)), XP_OK);
    EXPECT_EQ(stored.quality(), BfExportParameters::kQualityLow);
    ASSERT_EQ(stored.readFile(DlgBatch::recordFilePath(BfExportParameters::kTypeTiff, false)), XP_OK);
    EXPECT_EQ(stored.bitCount(), 16);
}

TEST_F(DlgBatchTest, OKRunsTheBatchUnderTheProgressDialogAndTheDialogStaysForTheNext)
{
    writeRaw("in/first.QMT", 1);
    writeRaw("in/second.QMT", 2);
    Write("in/notes.txt", "not a picture");
    fs::create_directories(output.Native("out"));
    const XpString settingsFolder = getSettingsFolderPath(false);
    ASSERT_FALSE(fs::exists(settingsFolder.ToUtf8()));

    WatchedBatch dialog;
    whenModal([&](QWidget& modal) {
        find<QLineEdit>(modal, DlgBatch::kIdSourceFolderPath)->setText(uiToQString(Path("in")));
        chooseType(modal, BfExportParameters::kTypeRaw);
        // The RAW output is named as the save dialog names it: the .VZK
        // files it writes.
        const QString rawType = find<QComboBox>(modal, DlgBatch::kIdOutputType)->currentText();
        EXPECT_EQ(rawType, uiToQString(DlgSaveFile::typeName(BfExportParameters::kTypeRaw)));
        EXPECT_TRUE(rawType.contains(QStringLiteral("(*.VZK)"))) << rawType.toStdString();

        // Refused by the view: no destination. The user is told, nothing
        // runs and the choices stay.
        dialog.executeCommand(uiIdOk);
        EXPECT_TRUE(dialog.runs.empty());
        ASSERT_TRUE(xpfixtures::Eventually([&] { return prompts.count() > 0; }));
        EXPECT_EQ(prompts.take(), std::vector<std::string>{bfGetString(u"Errors/MakeFolder/InvalidName").ToUtf8()});
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(textOf(modal, DlgBatch::kIdSourceFolderPath), uiToQString(Path("in")));

        find<QLineEdit>(modal, DlgBatch::kIdDestination)->setText(uiToQString(output.Path("out")));
        dialog.executeCommand(uiIdOk);
        ASSERT_EQ(dialog.runs.size(), 1u);
        const WatchedBatch::Run& run = dialog.runs[0];
        EXPECT_EQ(run.operationCode, bfOperationDocumentWrite);
        EXPECT_EQ(run.itemCount, 2);
        // A RAW output has the one step of its write.
        EXPECT_EQ(run.firstStep, bfOperationDocumentWrite);
        EXPECT_EQ(run.secondStep, -1);
        EXPECT_TRUE(run.messages.contains(
            uiToQString(bfFormatString(u"Messages/Batch/CompleteProcessing", XpString(u"second.QMT")))))
            << run.messages.join(u'|').toStdString();
        EXPECT_TRUE(run.messages.contains(uiText(u"Messages/Batch/BatchComplete")));
        EXPECT_TRUE(fs::exists(output.Native("out/first.VZK")));
        EXPECT_TRUE(fs::exists(output.Native("out/second.VZK")));

        // Still open, with the same choices.
        EXPECT_TRUE(dialog.isRunning());
        EXPECT_EQ(dialog.outputType(), BfExportParameters::kTypeRaw);
        EXPECT_EQ(textOf(modal, DlgBatch::kIdDestination), uiToQString(output.Path("out")));
        dialog.executeCommand(uiIdCancel);
    });
    EXPECT_EQ(dialog.DoModal(), 2);

    // Closing remembered the states and wrote the three records, making
    // the settings folder.
    EXPECT_EQ(rememberedCheck(DlgBatch::kIdSourceFolder), 1);
    EXPECT_EQ(app->profile().getInt(u"ControlState", u"008b-06a7", -1), 1);
    EXPECT_EQ(remembered(DlgBatch::kIdSourceFolderPath), Path("in"));
    EXPECT_EQ(remembered(DlgBatch::kIdOutputType), DlgSaveFile::typeName(BfExportParameters::kTypeRaw));
    for (const char* name : {"BatchParameterQmt.xml", "BatchParameterJpeg.xml", "BatchParameterTiff.xml"})
        EXPECT_TRUE(fs::exists(fs::path(settingsFolder.ToUtf8()) / name)) << name;
    BfExportParameters tiff;
    ASSERT_EQ(tiff.readFile(DlgBatch::recordFilePath(BfExportParameters::kTypeTiff, false)), XP_OK);
    EXPECT_EQ(tiff.type(), BfExportParameters::kTypeTiff);
}

// The window's thread never waits for the batch thread: while the batch
// is held before it writes the second of three files, the progress dialog
// goes on taking events, shows the first file done and takes the cancel;
// let go, the batch writes none of the files left and the dialog closes.
TEST_F(DlgBatchTest, TheWindowShowsProgressAndCancelsWhileTheBatchThreadIsHeldMidRun)
{
    for (uint32_t seed = 1; seed <= 3; ++seed)
        writeRaw("in/file" + std::to_string(seed) + ".QMT", seed);
    fs::create_directories(output.Native("out"));

    BatchGate gate;
    ProgressWatchedBatch dialog;
    gate.holdAt(dialog.batchView(), BfViewBatch::Step::beforeExport, 1);

    enum class Stage { waitingForHold, cancelled, letGo };
    Stage stage = Stage::waitingForHold;
    int32_t ticksWhileHeld = 0;
    int32_t barWhileHeld = -1;
    bool cancelTakenWhileHeld = false;
    QStringList linesWhileHeld;
    const QString firstDone =
        uiToQString(bfFormatString(u"Messages/Batch/CompleteProcessing", XpString(u"file1.QMT")));
    dialog.whileRunning = [&](DlgProgress& progress) {
        auto* poll = new QTimer(&progress);
        QObject::connect(poll, &QTimer::timeout, &progress, [&] {
            if (stage == Stage::letGo || !gate.held())
                return;
            ++ticksWhileHeld;
            if (stage == Stage::waitingForHold) {
                // The first file's end reaches the window while the batch
                // thread stands still.
                const QStringList lines = progressMessages(progress);
                if (!lines.contains(firstDone))
                    return;
                linesWhileHeld = lines;
                barWhileHeld = find<QProgressBar>(progress, DlgProgressIds{}.progressBar)->value();
                xpSaveTestRender(progress.grab(), QStringLiteral("batch-progress-held.png"));
                auto* cancel = find<QPushButton>(progress, DlgProgressIds{}.cancel);
                ASSERT_TRUE(cancel->isEnabled());
                cancel->click();
                stage = Stage::cancelled;
                return;
            }
            // The request travels the bus to the batch view, held or not.
            if (dialog.batchView().isCancelRequested()) {
                cancelTakenWhileHeld = true;
                stage = Stage::letGo;
                gate.open();
            }
        });
        poll->start(5);
    };

    whenModal([&](QWidget& modal) {
        find<QLineEdit>(modal, DlgBatch::kIdSourceFolderPath)->setText(uiToQString(Path("in")));
        find<QLineEdit>(modal, DlgBatch::kIdDestination)->setText(uiToQString(output.Path("out")));
        chooseType(modal, BfExportParameters::kTypeRaw);
        dialog.executeCommand(uiIdOk);
        // Whatever happened above, the batch is not left waiting.
        gate.open();
        dialog.executeCommand(uiIdCancel);
    });
    EXPECT_EQ(dialog.DoModal(), 2);

    EXPECT_FALSE(gate.timedOut());
    EXPECT_EQ(stage, Stage::letGo);
    EXPECT_GE(ticksWhileHeld, 2);
    EXPECT_TRUE(cancelTakenWhileHeld);
    // One file of three done: the bar stands at a third.
    EXPECT_GE(barWhileHeld, 333);
    EXPECT_LT(barWhileHeld, 666);
    EXPECT_FALSE(linesWhileHeld.contains(
        uiToQString(bfFormatString(u"Messages/Batch/CompleteProcessing", XpString(u"file2.QMT")))));
    // A cancelled run closes its progress dialog once the batch ended.
    EXPECT_EQ(dialog.progressResult, 2);
    EXPECT_TRUE(xpfixtures::Eventually([&] { return dialog.batchView().hasFinished(); }));
    EXPECT_TRUE(fs::exists(output.Native("out/file1.VZK")));
    EXPECT_FALSE(fs::exists(output.Native("out/file2.VZK")));
    EXPECT_FALSE(fs::exists(output.Native("out/file3.VZK")));
}

// Every disk write of a thread other than the window's fails with the
// code while armed: the batch's writer meets a full disk or a read-only
// medium, the window's own files are written.
struct FailingWrites {
    static inline std::atomic<XpResult> code{XP_OK};
    static XpResult Step()
    {
        return QThread::currentThread() != qApp->thread() ? code.load() : XP_OK;
    }
    explicit FailingWrites(XpResult failure)
    {
        code = failure;
        xpSetWriteStepHook(&FailingWrites::Step);
    }
    ~FailingWrites()
    {
        xpSetWriteStepHook(nullptr);
        code = XP_OK;
    }
};

} // namespace

// A folder with its subfolders, ticked in the dialog, into an empty
// destination: every file lands in its own subfolder there.
TEST_F(DlgBatchTest, IncludeSubfoldersWritesEachFileIntoItsSubfolder)
{
    writeRaw("in/top.QMT", 1);
    writeRaw("in/sub/e.QMT", 2);
    writeRaw("in/sub/deeper/f.QMT", 3);
    fs::create_directories(output.Native("out"));

    WatchedBatch dialog;
    whenModal([&](QWidget& modal) {
        find<QLineEdit>(modal, DlgBatch::kIdSourceFolderPath)->setText(uiToQString(Path("in")));
        find<QLineEdit>(modal, DlgBatch::kIdDestination)->setText(uiToQString(output.Path("out")));
        chooseType(modal, BfExportParameters::kTypeJpeg);
        find<QCheckBox>(modal, DlgBatch::kIdSubfolders)->click();
        ASSERT_TRUE(checked(modal, DlgBatch::kIdSubfolders));
        dialog.executeCommand(uiIdOk);
        ASSERT_EQ(dialog.runs.size(), 1u);
        const QStringList& log = dialog.runs[0].messages;
        ASSERT_FALSE(log.isEmpty());
        EXPECT_EQ(log.last(), uiToQString(bfFormatString(u"Messages/Batch/Summary", 3))) << log.join(u'|').toStdString();
        for (const char* written : {"out/top.JPG", "out/sub/e.JPG", "out/sub/deeper/f.JPG"})
            EXPECT_TRUE(fs::is_regular_file(output.Native(written))) << written;
        dialog.executeCommand(uiIdCancel);
    });
    EXPECT_EQ(dialog.DoModal(), 2);
    EXPECT_TRUE(prompts.take().empty());
}

// small.QM2, small.QMT and small.VZK converted to .VZK with their names kept
// become small_QM2.VZK, small_QMT.VZK and small_VZK.VZK: the log names each
// output as written. A file that cannot be read fails; the run's last line
// counts the converted and the failed files and names the failure.
TEST_F(DlgBatchTest, BatchLogNamesRenamedOutputs)
{
    const std::pair<xpfixtures::RawFormat, const char*> sources[] = {
        {xpfixtures::RawFormat::Qm2, "in/small.QM2"},
        {xpfixtures::RawFormat::Qmt, "in/small.QMT"},
        {xpfixtures::RawFormat::Vzk, "in/small.VZK"},
    };
    for (const auto& [format, name] : sources) {
        xpfixtures::RawFileOptions options;
        options.format = format;
        options.modelCode = format == xpfixtures::RawFormat::Vzk ? 258 : format == xpfixtures::RawFormat::Qm2 ? 1 : 2;
        options.width = 96;
        options.height = 64;
        ASSERT_EQ(xpfixtures::WriteRawFileTo(options, Native(name)), "") << name;
    }
    Write("in/broken.VZK", std::string(4096, '\x5A'));
    fs::create_directories(output.Native("out"));

    WatchedBatch dialog;
    whenModal([&](QWidget& modal) {
        find<QLineEdit>(modal, DlgBatch::kIdSourceFolderPath)->setText(uiToQString(Path("in")));
        find<QLineEdit>(modal, DlgBatch::kIdDestination)->setText(uiToQString(output.Path("out")));
        chooseType(modal, BfExportParameters::kTypeRaw);
        find<QRadioButton>(modal, DlgBatch::kIdKeepNames)->click();
        dialog.executeCommand(uiIdOk);
        ASSERT_EQ(dialog.runs.size(), 1u);
        const QStringList& log = dialog.runs[0].messages;
        const std::string all = log.join(u'|').toStdString();
        for (const char* input : {"small.QM2", "small.QMT", "small.VZK"}) {
            std::string written = input;
            written[5] = '_';
            written += ".VZK";
            EXPECT_TRUE(log.contains(uiToQString(bfFormatString(u"Messages/Batch/CompleteProcessingAs",
                                                                XpString::FromUtf8(input),
                                                                XpString::FromUtf8(written)))))
                << written << ": " << all;
            EXPECT_TRUE(fs::exists(output.Native("out/" + written))) << written;
        }
        EXPECT_TRUE(log.contains(QStringLiteral("small.QM2 → small_QM2.VZK"))) << all;
        // The end: three converted, one failed, named.
        ASSERT_FALSE(log.isEmpty());
        EXPECT_EQ(log.last(), uiToQString(bfFormatString(u"Messages/Batch/SummaryFailed", 3, 1,
                                                         XpString(u"broken.VZK"))))
            << all;
        EXPECT_TRUE(log.last().contains(QStringLiteral("broken.VZK")));
        EXPECT_FALSE(fs::exists(output.Native("out/broken.VZK")));
        dialog.executeCommand(uiIdCancel);
    });
    EXPECT_EQ(dialog.DoModal(), 2);
    prompts.take();
}

// A batch of a.QMT, b.QMT and c.QMT into out, as .VZK files. A full disk or
// a read-only folder fails the first file's write: its error is told, the
// file counts as failed, the two left are named as not converted, and the
// count is the last line. An existing b.VZK the user chose to keep is named
// and counted as skipped, and the others are converted.
TEST_F(DlgBatchTest, BatchLogCountsFailedSkippedAndDeclined)
{
    for (uint32_t seed = 1; seed <= 3; ++seed)
        writeRaw("in/" + std::string(1, char('a' + seed - 1)) + ".QMT", seed);
    const auto line = [](const char16_t* key, const char* name) {
        return uiToQString(bfFormatString(key, XpString::FromUtf8(name)));
    };
    const QString complete = uiText(u"Messages/Batch/BatchComplete");
    const auto stopped = [&](XpResult code) {
        return QStringList{line(u"Messages/Batch/Proccessing", "a.QMT"),
                           uiToQString(bfGetFileErrorString(code, XpString(u"a.VZK"), true)),
                           line(u"Messages/Batch/NotProcessed", "b.QMT"),
                           line(u"Messages/Batch/NotProcessed", "c.QMT"),
                           complete,
                           uiToQString(bfFormatString(u"Messages/Batch/SummaryFailed", 0, 1, XpString(u"a.QMT")) +
                                       u" " + bfFormatString(u"Messages/Batch/SummaryNotConverted", 2))};
    };
    struct Case {
        const char* what;
        const char* folder;
        std::function<std::unique_ptr<FailingWrites>()> before;
        QStringList log;
        std::vector<std::string> written;
    };
    const Case cases[] = {
        {"a full disk", "full", [] { return std::make_unique<FailingWrites>(XP_E_FILE_DISK_FULL); },
         stopped(XP_E_FILE_DISK_FULL), {}},
        {"a read-only folder", "locked",
         [this]() -> std::unique_ptr<FailingWrites> {
             fs::permissions(output.Native("locked"), fs::perms::owner_read | fs::perms::owner_exec);
             // The superuser writes into any folder: there the medium is
             // read-only instead.
             if (::geteuid() == 0)
                 return std::make_unique<FailingWrites>(XP_E_FILE_ACCESS);
             return nullptr;
         },
         stopped(XP_E_FILE_ACCESS), {}},
        {"a replace declined", "kept",
         [this]() -> std::unique_ptr<FailingWrites> {
             output.Write("kept/b.VZK", "the user's own b");
             return nullptr;
         },
         {uiToQString(bfFormatString(u"Messages/Batch/SkipExisting", XpString(u"b.QMT"), XpString(u"b.VZK"))),
          line(u"Messages/Batch/Proccessing", "a.QMT"), line(u"Messages/Batch/CompleteProcessing", "a.QMT"),
          line(u"Messages/Batch/Proccessing", "c.QMT"), line(u"Messages/Batch/CompleteProcessing", "c.QMT"), complete,
          uiToQString(bfFormatString(u"Messages/Batch/Summary", 2) + u" " +
                      bfFormatString(u"Messages/Batch/SummarySkipped", 1))},
         {"a.VZK", "b.VZK", "c.VZK"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(output.Native(c.folder));
        std::unique_ptr<FailingWrites> failing = c.before();
        WatchedBatch dialog;
        whenModal([&](QWidget& modal) {
            find<QLineEdit>(modal, DlgBatch::kIdSourceFolderPath)->setText(uiToQString(Path("in")));
            find<QLineEdit>(modal, DlgBatch::kIdDestination)->setText(uiToQString(output.Path(c.folder)));
            chooseType(modal, BfExportParameters::kTypeRaw);
            dialog.executeCommand(uiIdOk);
            dialog.executeCommand(uiIdCancel);
        });
        EXPECT_EQ(dialog.DoModal(), 2);
        failing.reset();
        fs::permissions(output.Native(c.folder), fs::perms::owner_all);
        ASSERT_EQ(dialog.runs.size(), 1u);
        const QStringList& log = dialog.runs[0].messages;
        EXPECT_EQ(log, c.log) << log.join(u'|').toStdString();
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(output.Native(c.folder)))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.written);
        prompts.take();
    }
    EXPECT_EQ(xpfixtures::XpTempDir::ReadFile(output.Native("kept/b.VZK")), "the user's own b");
}

} // namespace dlg_batch_test
