// The pieces both programs' batch dialogs and folder choosers share: the
// store of the controls' last states, the folder chooser and the output
// details of one output type.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSlider>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "XpTestModal.h"
#include "base/XpRegistry.h"
#include "base/XpSystem.h"
#include "fixtures/ScopedEnv.h"
#include "fixtures/XpTempDir.h"
#include "framework/BfApplication.h"
#include "ui/BatchOutputRecords.h"
#include "ui/ControlStateStore.h"
#include "ui/DlgBatchDetail.h"
#include "ui/DlgSelectFolder.h"
#include "ui/UiCmdUI.h"
#include "ui/UiCommandIds.h"
#include "ui/UiFolderDialog.h"
#include "ui/UiProfile.h"
#include "ui/UiString.h"
#include "XpTestPaths.h"

namespace ui_batch_pieces_test {

using xptest::whenModal;

namespace {

// The fixture gives each test a registry store inside its own temporary folder and a running
// application for the widgets. The profile member is built with the fixture object, which happens
// before SetUp points the registry store at that folder, so it should be read and written from the
// test bodies and not from a constructor.
class UiBatchPiecesTest : public xpfixtures::XpTempDirTest {
protected:
    void SetUp() override
    {
        // The redirect comes before the application is created, so start-up already runs against
        // the temporary store. A null application fails the ASSERT below and the test body is then
        // skipped.
        XpRegistry::SetStoreFolder(Path("registry"));
        BfApplicationStart start;
        start.resourceFolder = XpString::FromUtf8(UI_TEST_FRAMEWORK_RESOURCES);
        ASSERT_NE(bfCreateApplication(start), nullptr);
    }
    void TearDown() override
    {
        // Takes down in the reverse order of SetUp: the application goes while the store folder is
        // still set. The folder is a static setting shared by the whole process, so it must not go
        // on pointing into this test's temporary folder.
        bfDestroyApplication();
        XpRegistry::SetStoreFolder(XpString());
    }

    // Runs the steps on the widget that is modal once the next modal loop
    // runs.
    UiProfile profile{UiProfile::keyPathOf(u"Vize Corporation", u"tessaro\\2.0")};
};

// A dialog with one control of each kind the store knows.
struct Controls {
    Controls()
    {
        // The control pointers are already filled here, since member initialisers run before the
        // constructor body. The controls start without a parent; adding them to a layout installed
        // on the dialog makes them its children, so the dialog deletes them and finds them by id.
        // Being siblings also makes the two radio buttons exclude each other.
        auto* layout = new QVBoxLayout(&dialog);
        for (QWidget* control : std::initializer_list<QWidget*>{folder, files, subfolders, type, prefix})
            layout->addWidget(control);
        uiSetId(folder, 1703);
        uiSetId(files, 1702);
        uiSetId(subfolders, 1201);
        uiSetId(type, 1300);
        uiSetId(prefix, 1408);
        type->addItems({QStringLiteral("RAW"), QStringLiteral("JPEG"), QStringLiteral("TIFF")});
    }
    QWidget dialog;
    QRadioButton* folder = new QRadioButton;
    QRadioButton* files = new QRadioButton;
    QCheckBox* subfolders = new QCheckBox;
    QComboBox* type = new QComboBox;
    QLineEdit* prefix = new QLineEdit;
};

TEST_F(UiBatchPiecesTest, ControlStatesGoToTheProfileByDialogAndControlAndComeBack)
{
    ControlStateStore store(139, &profile);
    {
        // The inner scope destroys the first set of controls before anything is restored, so the
        // values checked later can have come from the profile alone.
        Controls before;
        before.files->setChecked(true);
        before.subfolders->setChecked(true);
        before.type->setCurrentIndex(2);
        before.prefix->setText(QStringLiteral("Trip "));
        // The ids are saved one at a time, so each radio button gets its own value: 1703 is off
        // and stores 0, 1702 is on and stores 1.
        for (const uint32_t id : {1703u, 1702u, 1201u})
            store.saveCheck(&before.dialog, id);
        store.saveComboText(&before.dialog, 1300);
        store.saveText(&before.dialog, 1408);
        // A control the dialog lacks, or of another kind, stores nothing.
        store.saveCheck(&before.dialog, 1999);
        store.saveText(&before.dialog, 1300);
    }
    // The value name is the dialog id and the control id, each as four hex digits: 139 is 008b and
    // 1703 is 06a7. The default of -1 tells a stored 0 from a value that is missing.
    EXPECT_EQ(profile.getInt(u"ControlState", u"008b-06a7", -1), 0);
    EXPECT_EQ(profile.getInt(u"ControlState", u"008b-06a6", -1), 1);
    EXPECT_EQ(profile.getInt(u"ControlState", u"008b-04b1", -1), 1);
    // The box is stored by the text of its item, not by its index 2, so a restore has to look the
    // text up among the items.
    EXPECT_EQ(profile.getString(u"ControlState", u"008b-0514"), XpString(u"TIFF"));
    EXPECT_EQ(profile.getString(u"ControlState", u"008b-0580"), XpString(u"Trip "));
    // 1999 is 07cf in hex; the dialog has no such control, so the name must not exist at all.
    EXPECT_FALSE(profile.hasValue(u"ControlState", u"008b-07cf"));

    // Restored over the dialog's defaults, in the order the dialog restores.
    Controls after;
    after.folder->setChecked(true);
    after.type->setCurrentIndex(0);
    // Qt does not let the checked button of an exclusive group be switched off directly. Restoring
    // the 0 of 1703 may therefore leave it on until 1702 gets its 1, which is why the buttons are
    // checked after the whole loop.
    for (const uint32_t id : {1703u, 1702u, 1201u})
        EXPECT_TRUE(store.restoreCheck(&after.dialog, id)) << id;
    EXPECT_TRUE(store.restoreComboText(&after.dialog, 1300));
    EXPECT_TRUE(store.restoreText(&after.dialog, 1408));
    EXPECT_FALSE(after.folder->isChecked());
    EXPECT_TRUE(after.files->isChecked());
    EXPECT_TRUE(after.subfolders->isChecked());
    EXPECT_EQ(after.type->currentIndex(), 2);
    EXPECT_EQ(after.prefix->text(), QStringLiteral("Trip "));

    // Another dialog's store finds nothing and leaves the defaults.
    ControlStateStore other(140, &profile);
    Controls fresh;
    fresh.type->setCurrentIndex(1);
    // Dialog 140 gives the prefix 008c, so the values saved under 008b are out of its reach. The
    // false result tells the caller that nothing was stored.
    EXPECT_FALSE(other.restoreCheck(&fresh.dialog, 1201));
    EXPECT_FALSE(other.restoreComboText(&fresh.dialog, 1300));
    EXPECT_FALSE(fresh.subfolders->isChecked());
    EXPECT_EQ(fresh.type->currentIndex(), 1);

    // A stored text no item has: an editable box takes it as its text, a
    // list-only box keeps its choice.
    ASSERT_EQ(profile.writeString(u"ControlState", u"008b-0514", u"PNG"), XP_OK);
    // The result is true although the box stays at index 1: it reports that a stored text was
    // found, not that the box could show it.
    EXPECT_TRUE(store.restoreComboText(&fresh.dialog, 1300));
    EXPECT_EQ(fresh.type->currentIndex(), 1);
    fresh.type->setEditable(true);
    EXPECT_TRUE(store.restoreComboText(&fresh.dialog, 1300));
    EXPECT_EQ(fresh.type->currentText(), QStringLiteral("PNG"));
}

TEST_F(UiBatchPiecesTest, ListSelectionsSlidersIndexedFlagsAndRectanglesComeBack)
{
    ControlStateStore store(139, &profile);
    QWidget dialog;
    auto* list = new QListWidget(&dialog);
    list->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    uiSetId(list, 1500);
    auto* slider = new QSlider(&dialog);
    slider->setRange(0, 100);
    uiSetId(slider, 1501);
    auto* flags = new QCheckBox(&dialog);
    uiSetId(flags, 1705);

    list->setCurrentRow(2);
    slider->setValue(37);
    EXPECT_TRUE(store.saveListSelection(&dialog, 1500));
    EXPECT_TRUE(store.saveSliderPosition(&dialog, 1501));
    // The index becomes a third part of the value name, so one control can hold several numbers:
    // index 2 of control 1705 goes to 008b-06a9-02.
    EXPECT_TRUE(store.saveIndexedInt(&dialog, 1705, 2, 5));
    EXPECT_FALSE(store.saveIndexedInt(&dialog, 1999, 2, 5));   // no such control
    // A rectangle is stored as one value per side under the given name, with no dialog id in it,
    // so the caller has to choose a name that is unique within the section.
    EXPECT_TRUE(store.saveRect(u"Preview", XpRect(1, 2, 3, 4)));
    EXPECT_EQ(profile.getInt(u"ControlState", u"008b-06a9-02", 0), 5);
    EXPECT_EQ(profile.getInt(u"ControlState", u"Preview-bottom", 0), 4);

    // Both controls are moved off their saved values first; otherwise a restore that did nothing
    // would pass.
    list->setCurrentRow(0);
    slider->setValue(0);
    EXPECT_TRUE(store.restoreListSelection(&dialog, 1500));
    EXPECT_EQ(list->currentRow(), 2);
    EXPECT_TRUE(store.restoreSliderPosition(&dialog, 1501));
    EXPECT_EQ(slider->value(), 37);
    bool flag = false;
    // The stored 5 reads back as true, since any number but zero counts as set. Index 3 was never
    // saved, so that restore returns false.
    EXPECT_TRUE(store.restoreIndexedBool(&dialog, 1705, 2, &flag));
    EXPECT_TRUE(flag);
    EXPECT_FALSE(store.restoreIndexedBool(&dialog, 1705, 3, &flag));
    XpRect rect;
    EXPECT_TRUE(store.restoreRect(u"Preview", &rect));
    EXPECT_EQ(rect, XpRect(1, 2, 3, 4));

    // A stored row beyond the items, or -1, leaves the selection.
    for (const int32_t stored : {3, -1}) {
        // The list has rows 0 to 2, so 3 is the first row past the end. As with the combo box, the
        // restore still returns true because a value was found.
        ASSERT_EQ(profile.writeInt(u"ControlState", u"008b-05dc", stored), XP_OK);
        list->setCurrentRow(1);
        EXPECT_TRUE(store.restoreListSelection(&dialog, 1500));
        EXPECT_EQ(list->currentRow(), 1) << stored;
    }
    // A rectangle with three stored sides is not restored.
    ASSERT_EQ(profile.writeInt(u"ControlState", u"Frame-left", 10), XP_OK);
    ASSERT_EQ(profile.writeInt(u"ControlState", u"Frame-top", 20), XP_OK);
    ASSERT_EQ(profile.writeInt(u"ControlState", u"Frame-right", 30), XP_OK);
    XpRect kept(7, 7, 8, 8);
    // Frame-bottom is missing, so the restore fails as a whole and the caller's rectangle keeps
    // its four sides; the 10, 20 and 30 must not leak into it.
    EXPECT_FALSE(store.restoreRect(u"Frame", &kept));
    EXPECT_EQ(kept, XpRect(7, 7, 8, 8));

    // Without a profile to write into, the saves say so.
    UiProfile none;
    // A default-built profile has no key path, and the failure must come back as false from the
    // save itself.
    ControlStateStore failing(139, &none);
    EXPECT_FALSE(failing.saveSliderPosition(&dialog, 1501));
    EXPECT_FALSE(failing.saveRect(u"Preview", XpRect(1, 2, 3, 4)));
}

TEST_F(UiBatchPiecesTest, FolderChooserStartsAtMyPicturesOffersNewFolderOnlyWhenAllowedAndKeepsAChoice)
{
    Write("home/Bilder/2007/a.jpg", "x");
    Write("config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    // The picture folder is looked up through HOME and the XDG user-dirs file, so both variables
    // are set before the chooser is asked for it. They have to stay in scope for the whole test.
    const xpfixtures::ScopedEnv home("HOME", Native("home"));
    const xpfixtures::ScopedEnv config("XDG_CONFIG_HOME", Native("config"));

    QWidget owner;
    DlgSelectFolder chooser(&owner);
    chooser.setSpecialFolder(XP_FOLDER_PICTURES);
    EXPECT_EQ(chooser.startFolder(), Path("home/Bilder"));

    // The steps must be registered before run(), which blocks in the modal loop until the dialog
    // closes. The cast to a reference throws if some other widget is modal.
    whenModal([&](QWidget& modal) {
        auto& dialog = dynamic_cast<UiFolderDialog&>(modal);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Choose a Folder"));
        EXPECT_FALSE(dialog.isNewFolderAllowed());
        EXPECT_EQ(dialog.directory().absolutePath(), uiToQString(Path("home/Bilder")));
        dialog.selectFile(uiToQString(Path("home/Bilder/2007")));
        dialog.accept();
    });
    EXPECT_EQ(chooser.run(), 1);
    EXPECT_EQ(chooser.getPath(), Path("home/Bilder/2007"));

    // Cancelled: the choice stays; the new-folder button when allowed.
    chooser.setPath(Path("home"));
    // setPath moves the folder the dialog opens in and leaves the last choice alone: after the
    // cancel, getPath still gives 2007 and not home.
    chooser.allowNewFolder(true);
    whenModal([&](QWidget& modal) {
        auto& dialog = dynamic_cast<UiFolderDialog&>(modal);
        EXPECT_TRUE(dialog.isNewFolderAllowed());
        EXPECT_EQ(dialog.directory().absolutePath(), uiToQString(Path("home")));
        dialog.reject();
    });
    EXPECT_EQ(chooser.run(), 2);
    EXPECT_EQ(chooser.getPath(), Path("home/Bilder/2007"));
}

TEST_F(UiBatchPiecesTest, OutputDetailsOfferWhatTheTypeUsesAndStoreTheChoicesOnOKOnly)
{
    struct Case {
        int32_t type;
        bool qualityEnabled;
        bool bitsEnabled;
    };
    // JPEG uses the quality and TIFF the bit count, so the two cases expect opposite controls to
    // be enabled.
    for (const Case& c : {Case{BfExportParameters::kTypeJpeg, true, false}, Case{BfExportParameters::kTypeTiff, false, true}}) {
        BfExportParameters record;
        record.setType(c.type);
        record.setQuality(BfExportParameters::kQualityHigh);
        record.setColorSpace(BfExportParameters::kColorSpaceSRGB);
        record.setBitCount(8);

        DlgBatchDetail details;
        details.setParameters(record);
        whenModal([&](QWidget& modal) {
            auto* quality = qobject_cast<QComboBox*>(uiFindControl(&modal, DlgBatchDetail::kIdQuality));
            auto* space = qobject_cast<QComboBox*>(uiFindControl(&modal, DlgBatchDetail::kIdColorSpace));
            auto* bits16 = qobject_cast<QRadioButton*>(uiFindControl(&modal, DlgBatchDetail::kIdBitCount16));
            auto* bits8 = qobject_cast<QRadioButton*>(uiFindControl(&modal, DlgBatchDetail::kIdBitCount8));
            ASSERT_TRUE(quality && space && bits16 && bits8);
            EXPECT_EQ(quality->count(), 4);
            EXPECT_EQ(quality->itemText(3), QStringLiteral("Maximum"));
            EXPECT_EQ(quality->currentIndex(), 2);
            ASSERT_EQ(space->count(), 3);
            EXPECT_EQ(space->itemText(1), QStringLiteral("Adobe RGB"));
            EXPECT_TRUE(bits8->isChecked());
            EXPECT_EQ(quality->isEnabled(), c.qualityEnabled);
            EXPECT_EQ(bits8->isEnabled(), c.bitsEnabled);
            EXPECT_EQ(bits16->isEnabled(), c.bitsEnabled);
            // The changes are made to disabled controls too. OK stores them all the same, which is
            // why quality 0 and 16 bits are expected below for both types.
            quality->setCurrentIndex(0);
            space->setCurrentIndex(2);
            bits16->setChecked(true);
            // When XP_RENDER_DIR is set, a picture of the dialog is saved there for each type; the
            // checks do not depend on it.
            if (const char* dir = std::getenv("XP_RENDER_DIR"))
                modal.grab().save(QString::fromUtf8(dir) + "/batch-detail-" + QString::number(c.type) + ".png");
            qobject_cast<QPushButton*>(uiFindControl(&modal, uiIdOk))->click();
        });
        EXPECT_EQ(details.doModal(), 1);
        EXPECT_EQ(details.parameters().type(), c.type);
        EXPECT_EQ(details.parameters().quality(), 0);
        EXPECT_EQ(details.parameters().colorSpace(), BfExportParameters::kColorSpaceWideGamutRGB);
        EXPECT_EQ(details.parameters().bitCount(), 16);

        // Cancel keeps the copy as it was given.
        DlgBatchDetail cancelled;
        // The first dialog worked on its own copy, so record still holds the values set at the top
        // of the loop and can serve again here.
        cancelled.setParameters(record);
        whenModal([&](QWidget& modal) {
            qobject_cast<QComboBox*>(uiFindControl(&modal, DlgBatchDetail::kIdColorSpace))->setCurrentIndex(1);
            qobject_cast<QPushButton*>(uiFindControl(&modal, uiIdCancel))->click();
        });
        EXPECT_EQ(cancelled.doModal(), 2);
        EXPECT_TRUE(cancelled.parameters() == record);
    }
}

} // namespace

namespace {

TEST_F(UiBatchPiecesTest, OutputRecordsGoToTheGivenSettingsFolderAndComeBackUnderTheirOwnType)
{
    const XpString folder = Path("settings/1.0");
    std::filesystem::create_directories(Native("settings/1.0"));
    // The record types run from 1 to 3. A type on either side of that range, or an empty folder,
    // gives an empty path.
    EXPECT_TRUE(batchRecordFilePath(folder, 0).IsEmpty());
    EXPECT_TRUE(batchRecordFilePath(folder, 4).IsEmpty());
    EXPECT_TRUE(batchRecordFilePath(XpString(), 2).IsEmpty());
    EXPECT_EQ(batchRecordFilePath(folder, 2).ToUtf8(), Native("settings/1.0/BatchParameterJpeg.xml"));

    BatchOutputRecords records = batchDefaultRecords();
    records[2].setQuality(3);
    records[2].setColorSpace(2);
    records[3].setBitCount(16);
    // The TIFF file claims to be JPEG: read back, it stays the TIFF record.
    records[3].setType(BfExportParameters::kTypeJpeg);
    // The result counts the files written, one for each of the three types. The slot number picks
    // the file, so the record in slot 3 goes to the TIFF file whatever type it carries.
    EXPECT_EQ(writeBatchRecords(folder, records), 3);

    BatchOutputRecords read = batchDefaultRecords();
    readBatchRecords(folder, read);
    EXPECT_EQ(read[2].quality(), 3);
    EXPECT_EQ(read[2].colorSpace(), 2);
    EXPECT_EQ(read[3].bitCount(), 16);
    EXPECT_EQ(read[3].type(), BfExportParameters::kTypeTiff);

    // A garbled file and a missing folder leave the records as they were.
    {
        // Opening with "wb" empties the valid JPEG file, and the text breaks off inside a key, so
        // it cannot be parsed. Closing the file flushes it before the read below.
        std::FILE* file = std::fopen(Native("settings/1.0/BatchParameterJpeg.xml").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("<plist><dict><key>Quality", file);
        std::fclose(file);
    }
    BatchOutputRecords kept = batchDefaultRecords();
    kept[2].setQuality(7);
    readBatchRecords(folder, kept);
    // The 7 was never written to a file, so it shows that the slot was left alone. The TIFF record
    // still loads its 16, so one bad file does not stop the others.
    EXPECT_EQ(kept[2].quality(), 7);
    EXPECT_EQ(kept[3].bitCount(), 16);
    kept[3].setBitCount(8);
    readBatchRecords(Path("nowhere"), kept);
    EXPECT_EQ(kept[3].bitCount(), 8);
    // Writing does not create the folder, so no file is written and the count is 0. That is why
    // the test makes settings/1.0 itself.
    EXPECT_EQ(writeBatchRecords(Path("nowhere/deeper"), kept), 0);
}

TEST_F(UiBatchPiecesTest, OutputSummaryNamesTheDetailsTheTypeUses)
{
    BfExportParameters details;
    details.setQuality(3);
    details.setColorSpace(1);
    details.setBitCount(16);
    // Colour space value 1 reads as sRGB here, while item 1 of the dialog's box is Adobe RGB: the
    // stored value and the position in the box are not the same number. The 16 bits are set but
    // left out for JPEG, as the quality is for TIFF.
    EXPECT_EQ(uiToQString(batchOutputSummary(BfExportParameters::kTypeJpeg, details)),
              QStringLiteral("sRGB ") + uiText(u"Strings/Quality/3"));
    EXPECT_EQ(uiToQString(batchOutputSummary(BfExportParameters::kTypeTiff, details)),
              QStringLiteral("16 bit sRGB"));
    // RAW uses none of these details and 0 is no record type, so both give an empty summary.
    EXPECT_TRUE(batchOutputSummary(BfExportParameters::kTypeRaw, details).IsEmpty());
    EXPECT_TRUE(batchOutputSummary(0, details).IsEmpty());
}

} // namespace

} // namespace ui_batch_pieces_test
