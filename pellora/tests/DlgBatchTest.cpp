// pellora's batch dialog, headless: set up from a selection, driven through
// its controls, its remembered states and output records, a settings file
// that does not load, and a run on generated RAW files under the progress
// dialog.

#include "pellora/batch/DlgBatch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>

#include "PlDialogTestApp.h"
#include "XpTestBatchRun.h"
#include "XpTestRender.h"
#include "fixtures/Eventually.h"
#include "fixtures/PlainTempDir.h"
#include "fixtures/raw/RawFileWriter.h"
#include "base/XpSystem.h"
#include "browser/BbUIObject.h"
#include "framework/BfApplication.h"
#include "framework/BfDevelopmentParameters.h"
#include "framework/BfViewBatch.h"
#include "framework/BfViewProgress.h"
#include "pellora/common/DlgProgress.h"
#include "pellora/app/PelloraWinApp.h"
#include "pellora/app/PlPalettes.h"
#include "ui/UiCmdUI.h"
#include "ui/UiCommandIds.h"
#include "ui/UiPaletteContents.h"
#include "ui/UiProfile.h"
#include "ui/UiString.h"

#include "XpTestModal.h"

namespace dlg_batch_test {
using xptest::whenModal;

namespace {

namespace fs = std::filesystem;
using pellora::DlgBatch;

template <class Control = QWidget>
Control* find(QWidget& dialog, uint32_t id)
{
    auto* control = qobject_cast<Control*>(uiFindControl(&dialog, id));
    EXPECT_NE(control, nullptr) << id;
    return control;
}

// A click as the user makes it: the button's own click.
void click(QWidget* control)
{
    auto* button = qobject_cast<QAbstractButton*>(control);
    ASSERT_NE(button, nullptr);
    button->click();
}

void type(QWidget& box, const QString& text)
{
    QKeyEvent down(QEvent::KeyPress, 0, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&box, &down);
}

// Clicks into the box and replaces its text as the user does: everything
// selected, then the new text typed where the focus is.
void typeInto(QWidget& box, const QString& text)
{
    // The window the user works in is the active one.
    box.window()->activateWindow();
    ASSERT_TRUE(xpfixtures::Eventually([&] {
        QCoreApplication::processEvents();
        return box.window()->isActiveWindow();
    }));
    // A press from the window system gives the focus; a sent one does not.
    box.setFocus(Qt::MouseFocusReason);
    const QPointF at(box.width() / 2.0, box.height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, box.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&box, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, box.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(&box, &release);
    QWidget* focus = QApplication::focusWidget();
    ASSERT_EQ(focus, &box);
    QKeyEvent selectAll(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    QCoreApplication::sendEvent(focus, &selectAll);
    type(*focus, text);
}

void chooseType(QWidget& dialog, int32_t type)
{
    auto* combo = find<QComboBox>(dialog, DlgBatch::kIdOutputType);
    combo->setCurrentIndex(combo->findData(type));
}

// A batch dialog whose file chooser answers with a given file and whose
// runs' progress dialogs are recorded and closed once the run has ended.
class WatchedBatch final : public DlgBatch {
public:
    using DlgBatch::DlgBatch;

    XpString chosenFile;
    struct Run {
        int32_t itemCount;
        int32_t firstStep;
        QStringList messages;
    };
    std::vector<Run> runs;

protected:
    bool chooseFile(XpString& path) override
    {
        path = chosenFile;
        return !chosenFile.IsEmpty();
    }
    int32_t runProgress(DlgProgress& progress) override
    {
        BfViewProgress& view = progress.progressView();
        runs.push_back({view.itemCount(), view.stepCode(0), {}});
        xptest::closeWhenBatchEnds(progress, pellora::kDlgProgressIds, QStringLiteral("pellora-batch-progress.png"),
                                   [this](const QStringList& lines) { runs.back().messages = lines; });
        return DlgBatch::runProgress(progress);
    }
};

class PlDlgBatchTest : public pellora_test::PlDialogTestApp {
protected:
    void writeRaw(const std::string& name, uint32_t seed) { ASSERT_EQ(xptest::writeSmallRaw(Native(name), seed), ""); }

    // Output folders: where the batch takes them, whatever characters the
    // temporary folder's path holds.
    xpfixtures::PlainTempDir output;
};

TEST_F(PlDlgBatchTest, SetUpFromTheSelectionWithItsDependentControls)
{
    fs::create_directories(output.Native("out"));
    WatchedBatch dialog(nullptr, &configuration, profile());
    dialog.addPath(Path("a/one.JPG"), -1);
    dialog.addPath(Path("a/two.TIF"), -1);
    EXPECT_TRUE(dialog.paths().empty());
    dialog.setOutputFolder(output.Path("out"));
    configuration.showVersion().set(true);

    whenModal([&](QWidget& modal) {
        // The dialog says how many files it will develop: no RAW file here.
        EXPECT_EQ(find<QLabel>(modal, DlgBatch::kIdFileCount)->text(),
                  uiToQString(bfFormatString(u"Strings/Batch/FileCount", 0)));
        EXPECT_FALSE(find(modal, DlgBatch::kIdFileSettings)->isEnabled());
        EXPECT_TRUE(find<QRadioButton>(modal, DlgBatch::kIdOwnSettings)->isChecked());
        EXPECT_TRUE(find<QRadioButton>(modal, DlgBatch::kIdKeepNames)->isChecked());
        EXPECT_FALSE(find(modal, DlgBatch::kIdParameterFile)->isEnabled());
        EXPECT_FALSE(find(modal, DlgBatch::kIdNameText)->isEnabled());
        EXPECT_EQ(find<QLineEdit>(modal, DlgBatch::kIdDestination)->text(), uiToQString(output.Path("out")));

        // RAW output: no details, no summary; JPEG: the colour space and the
        // quality; TIFF: the bit count and the colour space.
        EXPECT_EQ(dialog.outputType(), BfExportParameters::kTypeRaw);
        EXPECT_FALSE(find(modal, DlgBatch::kIdOutputDetails)->isEnabled());
        EXPECT_TRUE(find<QLabel>(modal, DlgBatch::kIdSummary)->text().isEmpty());
        xpSaveTestRender(modal.grab(), QStringLiteral("pellora-batch-raw.png"));
        chooseType(modal, BfExportParameters::kTypeJpeg);
        EXPECT_TRUE(find(modal, DlgBatch::kIdOutputDetails)->isEnabled());
        EXPECT_EQ(find<QLabel>(modal, DlgBatch::kIdSummary)->text(),
                  uiToQString(batchOutputSummary(2, dialog.record(2))));
        EXPECT_TRUE(find<QLabel>(modal, DlgBatch::kIdSummary)->text().startsWith(QStringLiteral("sRGB ")));
        xpSaveTestRender(modal.grab(), QStringLiteral("pellora-batch-jpeg.png"));
        chooseType(modal, BfExportParameters::kTypeTiff);
        EXPECT_TRUE(find<QLabel>(modal, DlgBatch::kIdSummary)->text().startsWith(QStringLiteral("8 bit")));

        // A 31st character is refused where it was typed.
        click(find(modal, DlgBatch::kIdNumberedNames));
        auto* name = find<QLineEdit>(modal, DlgBatch::kIdNameText);
        EXPECT_TRUE(name->isEnabled());
        name->setText(QString(30, QLatin1Char('n')));
        name->setCursorPosition(10);
        type(*name, QStringLiteral("x"));
        EXPECT_EQ(name->text(), QString(30, QLatin1Char('n')));
        EXPECT_EQ(name->cursorPosition(), 10);
        name->setText(QStringLiteral("Trip"));

        // The empty list is refused by the batch view's check, which tells
        // the user: nothing runs.
        pellora_test::PromptLog prompts;
        dialog.executeCommand(uiIdOk);
        EXPECT_TRUE(dialog.runs.empty());
        const std::string empty = bfGetString(u"Messages/Batch/EmptyFile").ToUtf8();
        EXPECT_TRUE(xpfixtures::Eventually([&] { return !prompts.messages().empty(); }));
        EXPECT_EQ(prompts.messages(), std::vector<std::string>{empty});
        EXPECT_TRUE(dialog.isRunning());
        dialog.executeCommand(uiIdCancel);
    });
    EXPECT_EQ(dialog.DoModal(), 2);

    // The three records were written into pellora's settings folder, also
    // after Close; the next opening shows the same choices.
    for (int32_t type = 1; type <= 3; ++type)
        EXPECT_TRUE(fs::exists(batchRecordFilePath(pellora::getSettingsFolderPath(false), type).ToUtf8())) << type;
    EXPECT_NE(pellora::getSettingsFolderPath(false).Find(u"1.0"), -1);
    WatchedBatch again(nullptr, &configuration, profile());
    whenModal([&](QWidget& modal) {
        EXPECT_TRUE(find<QRadioButton>(modal, DlgBatch::kIdNumberedNames)->isChecked());
        EXPECT_EQ(find<QLineEdit>(modal, DlgBatch::kIdNameText)->text(), QStringLiteral("Trip"));
        EXPECT_EQ(again.outputType(), BfExportParameters::kTypeTiff);
        again.executeCommand(uiIdCancel);
    });
    EXPECT_EQ(again.DoModal(), 2);
}

TEST_F(PlDlgBatchTest, ASettingsFileThatDoesNotLoadIsRefusedAndAGoodOneShowsInThePalette)
{
    Write("settings/broken.xml", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>X</key>");
    BfDevelopmentParameters good;
    good.GetAdjuster()->userExposure = 150;
    ASSERT_EQ(good.writeFile(Path("settings/good.xml")), XP_OK);
    configuration.paletteDevelopmentInfo().set(true);

    WatchedBatch dialog(nullptr, &configuration, profile());
    dialog.chosenFile = Path("settings/broken.xml");
    whenModal([&](QWidget& modal) {
        click(find(modal, DlgBatch::kIdFileSettings));
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].first, DlgBatch::kWarningBox);
        EXPECT_NE(boxes.shown[0].second.Find(u"broken.xml"), -1) << boxes.shown[0].second.ToUtf8();
        EXPECT_TRUE(find<QRadioButton>(modal, DlgBatch::kIdOwnSettings)->isChecked());
        EXPECT_TRUE(find<QLineEdit>(modal, DlgBatch::kIdParameterFile)->text().isEmpty());
        EXPECT_FALSE(dialog.collectSettings().useParameterSet);

        dialog.chosenFile = Path("settings/good.xml");
        click(find(modal, DlgBatch::kIdFileSettings));
        EXPECT_EQ(boxes.shown.size(), 1u);
        EXPECT_TRUE(find<QRadioButton>(modal, DlgBatch::kIdFileSettings)->isChecked());
        EXPECT_EQ(find<QLineEdit>(modal, DlgBatch::kIdParameterFile)->text(),
                  uiToQString(xpGetDisplayPath(Path("settings/good.xml"))));
        EXPECT_TRUE(find(modal, DlgBatch::kIdShowPalette)->isEnabled());
        const BatchSettings settings = dialog.collectSettings();
        EXPECT_TRUE(settings.useParameterSet);
        EXPECT_EQ(settings.developmentParameters.GetAdjuster()->userExposure, 150);

        pellora::DlgParametersView* palette = dialog.palette();
        ASSERT_NE(palette, nullptr);
        EXPECT_TRUE(palette->isVisible());
        QCoreApplication::processEvents();
        EXPECT_EQ(palette->list()->topLevelItem(3)->text(1), QStringLiteral("+0.50EV"));
        // 1135 hides and shows it; own settings hide it.
        click(find(modal, DlgBatch::kIdShowPalette));
        EXPECT_FALSE(palette->isVisible());
        click(find(modal, DlgBatch::kIdShowPalette));
        EXPECT_TRUE(palette->isVisible());
        // Its close box turns the main window's setting off as well.
        palette->close();
        EXPECT_FALSE(palette->isVisible());
        EXPECT_FALSE(configuration.paletteDevelopmentInfo().get());
        dialog.executeCommand(uiIdCancel);
    });
    EXPECT_EQ(dialog.DoModal(), 2);
}

TEST_F(PlDlgBatchTest, TheCommandShowsTheDialogOnlyForASelectionAndKeepsTheTilesVersions)
{
    EXPECT_EQ(pellora::runBatch(nullptr, &configuration, profile(), {}, Path("out")), 0);

    XpSharedPtr<browser::BbUIObjectContents> raw(new browser::BbUIObjectContents(pellora_test::record("/p/a.QMT")));
    raw->setVersionIndex(1);
    XpSharedPtr<browser::BbUIObjectContents> jpeg(new browser::BbUIObjectContents(pellora_test::record("/p/b.JPG")));
    bool shown = false;
    whenModal([&](QWidget& modal) {
        auto* dialog = dynamic_cast<DlgBatch*>(&modal);
        ASSERT_NE(dialog, nullptr);
        shown = true;
        EXPECT_EQ(dialog->paths(), std::vector<XpString>{XpString(u"/p/a.QMT")});
        EXPECT_EQ(dialog->versions(), std::vector<int32_t>{1});
        EXPECT_EQ(find<QLineEdit>(modal, DlgBatch::kIdDestination)->text(), uiToQString(Path("out")));
        dialog->executeCommand(uiIdCancel);
    });
    EXPECT_EQ(pellora::runBatch(nullptr, &configuration, profile(), {raw, jpeg}, Path("out")), 2);
    EXPECT_TRUE(shown);
}

TEST_F(PlDlgBatchTest, ARunOnTwoRawFilesOfTwoFoldersWritesTwoOutputsUnderTheProgressDialog)
{
    // A workspace gathers files from several folders; their outputs all go
    // into the one output folder.
    writeRaw("in/a/first.QMT", 1);
    writeRaw("in/b/second.QMT", 2);
    fs::create_directories(output.Native("out"));

    WatchedBatch dialog(nullptr, &configuration, profile());
    dialog.addPath(Path("in/a/first.QMT"), -1);
    dialog.addPath(Path("in/a/notes.JPG"), -1);
    dialog.addPath(Path("in/b/second.QMT"), 0);
    EXPECT_EQ(dialog.paths().size(), 2u);
    EXPECT_EQ(dialog.versions(), (std::vector<int32_t>{-1, 0}));
    EXPECT_EQ(dialog.collectSettings().versions, (std::vector<int32_t>{-1, 0}));
    dialog.setOutputFolder(output.Path("out"));
    whenModal([&](QWidget& modal) {
        EXPECT_EQ(find<QLabel>(modal, DlgBatch::kIdFileCount)->text(),
                  uiToQString(bfFormatString(u"Strings/Batch/FileCount", 2)));
        EXPECT_TRUE(find<QLabel>(modal, DlgBatch::kIdFileCount)->text().startsWith(QStringLiteral("2 ")));
        chooseType(modal, BfExportParameters::kTypeJpeg);
        dialog.executeCommand(uiIdOk);
        ASSERT_EQ(dialog.runs.size(), 1u);
        EXPECT_EQ(dialog.runs[0].itemCount, 2);
        EXPECT_TRUE(dialog.runs[0].messages.contains(uiText(u"Messages/Batch/BatchComplete")))
            << dialog.runs[0].messages.join(u'|').toStdString();
        EXPECT_TRUE(fs::exists(output.Native("out/first.JPG")));
        EXPECT_TRUE(fs::exists(output.Native("out/second.JPG")));
        EXPECT_TRUE(dialog.isRunning());
        dialog.executeCommand(uiIdCancel);
    });
    EXPECT_EQ(dialog.DoModal(), 2);
}

// The folder the program offers is not made when the dialog opens, only
// when a run goes into it; the run's end counts the converted and the failed
// files and names the failure.
TEST_F(PlDlgBatchTest, TheEndCountsFailuresAndOnlyARunMakesTheOfferedFolder)
{
    writeRaw("in/good.QMT", 1);
    Write("in/broken.QMT", std::string(4096, '\x5A'));
    const std::string offered = output.Native("documents/Tessaro/Collections");

    WatchedBatch dialog(nullptr, &configuration, profile());
    dialog.addPath(Path("in/good.QMT"), -1);
    dialog.addPath(Path("in/broken.QMT"), -1);
    dialog.setOutputFolder(XpString::FromUtf8(offered));
    whenModal([&](QWidget& modal) {
        EXPECT_EQ(find<QLineEdit>(modal, DlgBatch::kIdDestination)->text(), QString::fromStdString(offered));
        EXPECT_FALSE(fs::exists(output.Native("documents")));
        chooseType(modal, BfExportParameters::kTypeJpeg);
        dialog.executeCommand(uiIdOk);
        ASSERT_EQ(dialog.runs.size(), 1u);
        const QStringList& log = dialog.runs[0].messages;
        ASSERT_FALSE(log.isEmpty());
        EXPECT_EQ(log.last(), uiToQString(bfFormatString(u"Messages/Batch/SummaryFailed", 1, 1,
                                                         XpString(u"broken.QMT"))))
            << log.join(u'|').toStdString();
        EXPECT_TRUE(fs::exists(offered + "/good.JPG"));
        EXPECT_FALSE(fs::exists(offered + "/broken.JPG"));
        dialog.executeCommand(uiIdCancel);
    });
    EXPECT_EQ(dialog.DoModal(), 2);
}

// A folder typed with a final separator that does not exist yet: the
// user is asked, it is made once, and the run fills it.
TEST_F(PlDlgBatchTest, ATypedFolderNotYetMadeIsMadeOnceAndFilled)
{
    writeRaw("in/first.QMT", 1);
    const std::string typed = output.Native("new/deeper") + "/";

    WatchedBatch dialog(nullptr, &configuration, profile());
    dialog.addPath(Path("in/first.QMT"), -1);
    dialog.setOutputFolder(output.Path("offered"));
    pellora_test::PromptLog prompts;
    whenModal([&](QWidget& modal) {
        chooseType(modal, BfExportParameters::kTypeJpeg);
        typeInto(*find(modal, DlgBatch::kIdDestination), QString::fromStdString(typed));
        ASSERT_EQ(find<QLineEdit>(modal, DlgBatch::kIdDestination)->text(), QString::fromStdString(typed));
        click(find(modal, uiIdOk));
        ASSERT_EQ(dialog.runs.size(), 1u);
        EXPECT_EQ(prompts.take(), std::vector<std::string>{
                                      bfFormatString(u"Warnings/MakeFolder/NotExists", XpString::FromUtf8(typed))
                                          .ToUtf8()});
        EXPECT_TRUE(dialog.runs[0].messages.contains(
            uiToQString(bfFormatString(u"Messages/Batch/CompleteProcessing", XpString(u"first.QMT")))))
            << dialog.runs[0].messages.join(u'|').toStdString();
        EXPECT_TRUE(fs::is_regular_file(typed + "first.JPG"));
        EXPECT_FALSE(fs::exists(output.Native("offered")));
        dialog.executeCommand(uiIdCancel);
    });
    EXPECT_EQ(dialog.DoModal(), 2);
}

} // namespace

} // namespace dlg_batch_test
