/*
 * Checks the save dialog: the file types it offers, the output controls it enables, the path it
 * gives back and the settings it keeps for the next export. The tests work its widgets from a
 * whenModal lambda while DoModal blocks, and end it by accepting, answered with 1, or rejecting,
 * answered with 2. The settings file is the state that links one dialog to the next. It is written
 * before a dialog is constructed, changed by an accepted dialog and left alone by a rejected one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QTest>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>

#include "TessaroTestApp.h"
#include "XpTestWait.h"
#include "base/XpFileOperation.h"
#include "framework/BfDocument.h"
#include "tessaro/dialogs/DlgSaveFile.h"
#include "ui/UiCmdUI.h"
#include "ui/UiString.h"

namespace dlg_save_file_test {

namespace {

// The order matters: the expected vectors in the tests are compared with these controls position
// by position.
constexpr uint32_t kOutputControls[] = {DlgSaveFile::kIdQuality, DlgSaveFile::kIdColorSpace,
                                        DlgSaveFile::kIdBitCount8, DlgSaveFile::kIdBitCount16,
                                        DlgSaveFile::kIdStoreImageArea};

const XpRect kFullImage(0, 0, 4000, 3000);
// Differs from the full image, which is what makes the dialog offer a trimmed area.
const XpRect kTrimmed(100, 100, 3100, 2100);

// Which of the five output controls are enabled, in the order of
// kOutputControls.
std::vector<bool> enabledControls(const DlgSaveFile& dialog)
{
    // isEnabled is also false for a control whose parent is disabled, so this tells what the user
    // could really operate.
    std::vector<bool> enabled;
    for (uint32_t id : kOutputControls)
        enabled.push_back(uiFindControl(&dialog, id)->isEnabled());
    return enabled;
}

QComboBox* combo(const DlgSaveFile& dialog, uint32_t id)
{
    return qobject_cast<QComboBox*>(uiFindControl(&dialog, id));
}

QStringList items(const QComboBox* box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts.append(box->itemText(i));
    return texts;
}

// The user picks a file type from the dialog's list.
void chooseType(DlgSaveFile& dialog, int32_t entry)
{
    // This is the object name Qt gives the list in its own file dialog. A native system dialog
    // would have no such child.
    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    // Entries count from 1, like filterIndex. Going from 1 to 3 takes two Down keys, so the dialog
    // also passes through entry 2 and reacts to it.
    while (dialog.filterIndex() != entry) {
        QKeyEvent key(QEvent::KeyPress, dialog.filterIndex() < entry ? Qt::Key_Down : Qt::Key_Up, Qt::NoModifier);
        const int32_t before = dialog.filterIndex();
        QCoreApplication::sendEvent(types, &key);
        // A key that changes nothing, as at either end of the list, would keep the loop running
        // forever. The check leaves the helper instead.
        ASSERT_NE(dialog.filterIndex(), before);
    }
}

// The user types a name and confirms it.
void typeName(DlgSaveFile& dialog, const QString& name)
{
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    edit->setText(name);
    // Confirms without a key or a button. The dialog may refuse the name and stay open, so a
    // caller cannot take it for closed.
    dialog.accept();
}

class DlgSaveFileTest : public TessaroTestApp {
protected:
    static XpSharedPtr<BfDocument> document(int32_t kind, const XpRect& level3 = kFullImage, int32_t maskMode = 0)
    {
        XpSharedPtr<BfDocument> made(new BfDocument(kind));
        made->imageInformation().setImageArea(kFullImage);
        made->imageInformation().setAspectMaskMode(maskMode);
        // The image area set above stays the full image in each document, so only this rectangle
        // decides whether there is something trimmed.
        made->image(0).setLevelImageRect(3, level3);
        return made;
    }

    // The settings of an earlier export.
    void remember(BfExportParameters parameters)
    {
        // Has to run before the dialog is constructed, because a new dialog has already chosen its
        // entry from this record.
        ASSERT_EQ(parameters.writeFile(DlgSaveFile::settingsFilePath(true)), XP_OK);
    }

    BfExportParameters remembered()
    {
        BfExportParameters read;
        // An ASSERT cannot be used in a function that returns a value, so a failed read is
        // reported and the default record is returned.
        EXPECT_EQ(read.readFile(DlgSaveFile::settingsFilePath(false)), XP_OK);
        return read;
    }

    std::string settingsFile() { return DlgSaveFile::settingsFilePath(false).ToUtf8(); }
};

TEST_F(DlgSaveFileTest, RawDocumentsOfferTheRawTypeFirst)
{
    const struct {
        int32_t kind;
        QStringList filters;
        std::vector<XpString> extensions;
        int32_t entry;  // chosen for the default record (TIFF)
    } cases[] = {
        {BfDocument::kKindRaw,
         {"RAW with development settings (*.VZK)", "JPEG (*.JPG)", "TIFF (*.TIF)"},
         {u"VZK", u"JPG", u"TIF"},
         3},
        {BfDocument::kKindJpeg, {"JPEG (*.JPG)", "TIFF (*.TIF)"}, {u"JPG", u"TIF"}, 2},
        {BfDocument::kKindTiff, {"JPEG (*.JPG)", "TIFF (*.TIF)"}, {u"JPG", u"TIF"}, 2},
    };
    for (const auto& c : cases) {
        DlgSaveFile dialog(document(c.kind));
        EXPECT_EQ(dialog.nameFilters(), c.filters) << c.kind;
        EXPECT_EQ(dialog.extensions(), c.extensions) << c.kind;
        EXPECT_EQ(dialog.filterIndex(), c.entry) << c.kind;
        // The suffix follows the chosen type and not the entry's number, so it is the same for all
        // three kinds.
        EXPECT_EQ(dialog.defaultSuffix(), QStringLiteral("TIF"));
    }
}

TEST_F(DlgSaveFileTest, RememberedTypeChoosesTheEntryAndTheTypeFollowsTheDocument)
{
    struct Case {
        int32_t kind;
        int32_t rememberedType;
        int32_t entry;
        int32_t type;
        std::vector<bool> enabled;  // quality, colour space, 8 bits, 16 bits, area
    };
    // The entry is a place in the list, while the type is the value in the record. They agree for
    // a RAW document only: for a JPEG document type 2 is entry 1. RAW output enables none of the
    // controls, JPEG leaves out the bit depths and TIFF leaves out the quality.
    const Case cases[] = {
        {BfDocument::kKindRaw, 1, 1, 1, {false, false, false, false, false}},
        {BfDocument::kKindRaw, 2, 2, 2, {true, true, false, false, true}},
        {BfDocument::kKindRaw, 3, 3, 3, {false, true, true, true, true}},
        // A RAW file cannot be written from a JPEG: the JPEG entry is chosen.
        {BfDocument::kKindJpeg, 1, 1, 2, {true, true, false, false, true}},
        {BfDocument::kKindJpeg, 2, 1, 2, {true, true, false, false, true}},
        {BfDocument::kKindTiff, 3, 2, 3, {false, true, true, true, true}},
    };
    for (const Case& c : cases) {
        BfExportParameters earlier;
        earlier.setType(c.rememberedType);
        remember(earlier);
        // Kept as raw text, so that even a rewrite that changes only the form of the file would be
        // noticed after the cancel.
        const std::string before = ReadFile(settingsFile());

        DlgSaveFile dialog(document(c.kind));
        EXPECT_EQ(dialog.filterIndex(), c.entry) << c.kind << " " << c.rememberedType;
        whenModal([&](QWidget&) {
            EXPECT_EQ(dialog.exportParameters().type(), c.type) << c.kind << " " << c.rememberedType;
            EXPECT_EQ(enabledControls(dialog), c.enabled) << c.kind << " " << c.rememberedType;
            // In the case of a JPEG document with type 1 remembered, the dialog has moved to type
            // 2 by now. Rejecting it must not store that.
            dialog.reject();
        });
        EXPECT_EQ(dialog.DoModal(), 2);
        // Cancel leaves the remembered settings as they were.
        EXPECT_EQ(ReadFile(settingsFile()), before);
    }
}

TEST_F(DlgSaveFileTest, SwitchingTheTypeSetsControlsTypeAndExtension)
{
    BfExportParameters earlier;
    earlier.setType(BfExportParameters::kTypeRaw);
    remember(earlier);

    DlgSaveFile dialog(document(BfDocument::kKindRaw));
    // The extension is taken off the proposed name, so the field shows IMG_0001 and the chosen
    // type can supply its own.
    dialog.composeFileName(Path("IMG_0001.QM2"));
    whenModal([&](QWidget&) {
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), QStringLiteral("IMG_0001"));
        EXPECT_EQ(enabledControls(dialog), (std::vector<bool>{false, false, false, false, false}));

        // Starts from entry 1, so the selection passes through JPEG on its way to TIFF.
        chooseType(dialog, 3);
        EXPECT_EQ(dialog.exportParameters().type(), BfExportParameters::kTypeTiff);
        EXPECT_EQ(enabledControls(dialog), (std::vector<bool>{false, true, true, true, true}));
        auto* bits16 = qobject_cast<QRadioButton*>(uiFindControl(&dialog, DlgSaveFile::kIdBitCount16));
        auto* bits8 = qobject_cast<QRadioButton*>(uiFindControl(&dialog, DlgSaveFile::kIdBitCount8));
        // Picks 16 bits while TIFF is chosen, as the two buttons are disabled for a JPEG.
        bits16->click();
        chooseType(dialog, 2);
        EXPECT_EQ(dialog.exportParameters().type(), BfExportParameters::kTypeJpeg);
        EXPECT_EQ(enabledControls(dialog), (std::vector<bool>{true, true, false, false, true}));
        EXPECT_TRUE(bits8->isChecked()) << "a JPEG shows the 8 bits it holds";
        chooseType(dialog, 3);
        EXPECT_TRUE(bits16->isChecked()) << "the TIFF's choice comes back";
        chooseType(dialog, 2);
        // Index 3 is the highest quality, and index 2 in the next line is the wide gamut space.
        // Both are checked in the record after the dialog closes.
        combo(dialog, DlgSaveFile::kIdQuality)->setCurrentIndex(3);
        combo(dialog, DlgSaveFile::kIdColorSpace)->setCurrentIndex(2);
        typeName(dialog, QStringLiteral("trip"));
    });
    EXPECT_EQ(dialog.DoModal(), 1);
    // The JPEG extension went to the name typed without one.
    EXPECT_EQ(dialog.pathName(), Path("trip.JPG"));

    const BfExportParameters& chosen = dialog.exportParameters();
    EXPECT_EQ(chosen.type(), BfExportParameters::kTypeJpeg);
    EXPECT_EQ(chosen.quality(), BfExportParameters::kQualityMax);
    EXPECT_EQ(chosen.colorSpace(), BfExportParameters::kColorSpaceWideGamutRGB);
    // The 8 bits shown for the JPEG were for display only. The record keeps the 16 chosen for
    // TIFF, and this is also what gets stored.
    EXPECT_EQ(chosen.bitCount(), 16);
    EXPECT_EQ(remembered(), chosen);
}

TEST_F(DlgSaveFileTest, OkRemembersTheSettingsInANewSettingsFolder)
{
    // The folder must be missing at the start; otherwise the test would not show that accepting
    // the dialog creates it.
    ASSERT_FALSE(std::filesystem::exists(Native("config")));
    DlgSaveFile dialog(document(BfDocument::kKindTiff, kTrimmed));
    // Set before the dialog runs. The colour space list has to open on this value, and it is
    // stored although the user never touches the list.
    dialog.setColorSpace(BfExportParameters::kColorSpaceAdobeRGB);
    dialog.setDirectory(uiToQString(Root()));
    whenModal([&](QWidget&) {
        auto* spaces = combo(dialog, DlgSaveFile::kIdColorSpace);
        EXPECT_EQ(items(spaces).size(), 3);
        EXPECT_EQ(spaces->currentData().toInt(), BfExportParameters::kColorSpaceAdobeRGB);
        EXPECT_EQ(combo(dialog, DlgSaveFile::kIdQuality)->currentIndex(), BfExportParameters::kQualityHigh);
        EXPECT_TRUE(qobject_cast<QRadioButton*>(uiFindControl(&dialog, DlgSaveFile::kIdBitCount8))->isChecked());
        // The trimmed image would otherwise bring up another area than the whole size, so the
        // first entry is picked explicitly.
        combo(dialog, DlgSaveFile::kIdStoreImageArea)->setCurrentIndex(0);
        typeName(dialog, QStringLiteral("print"));
    });
    EXPECT_EQ(dialog.DoModal(), 1);
    EXPECT_EQ(dialog.pathName(), Path("print.TIF"));

    // Starts from the defaults and sets only what the test chose. The comparison therefore also
    // fails if the dialog altered another field.
    BfExportParameters expected;
    expected.setType(BfExportParameters::kTypeTiff);
    expected.setColorSpace(BfExportParameters::kColorSpaceAdobeRGB);
    expected.setStoreImageArea(BfExportParameters::kAreaWholeSize);
    EXPECT_EQ(remembered(), expected);
}

TEST_F(DlgSaveFileTest, ImageDecidesTheAreasOfferedAndTheOneChosen)
{
    struct Case {
        XpRect level3;
        int32_t maskMode;
        std::vector<int32_t> areas;
        int32_t chosen;
    };
    // Area 0 is offered in each case. A level 3 rectangle that differs from the full image adds 1,
    // and a frame adds 4; kNoFrame adds nothing, just like 0. The last area offered is the one
    // chosen, except with kAspectFrame1080, where 4 is offered but 0 stays chosen.
    const Case cases[] = {
        {kFullImage, 0, {0}, 0},
        {kTrimmed, 0, {0, 1}, 1},
        {kTrimmed, BfImageInformation::kAspectFrame16_9, {0, 1, 4}, 4},
        {kFullImage, BfImageInformation::kAspectFrame1080, {0, 4}, 0},
        {kFullImage, BfImageInformation::kAspectFrame16_9, {0, 4}, 4},
        {kTrimmed, BfImageInformation::kNoFrame, {0, 1}, 1},
    };
    // The last export stored the trimmed area: the image decides anyway.
    BfExportParameters earlier;
    earlier.setStoreImageArea(BfExportParameters::kAreaTrimmed);
    // Written once for all cases. It stays in place because each dialog below is rejected.
    remember(earlier);
    for (const Case& c : cases) {
        DlgSaveFile dialog(document(BfDocument::kKindJpeg, c.level3, c.maskMode));
        whenModal([&](QWidget&) {
            auto* areas = combo(dialog, DlgSaveFile::kIdStoreImageArea);
            std::vector<int32_t> offered;
            for (int i = 0; i < areas->count(); ++i)
                offered.push_back(areas->itemData(i).toInt());
            EXPECT_EQ(offered, c.areas) << std::hex << c.maskMode;
            EXPECT_EQ(areas->currentData().toInt(), c.chosen) << std::hex << c.maskMode;
            // The record has to agree with the list already when the dialog opens, before the user
            // has picked anything.
            EXPECT_EQ(dialog.exportParameters().storeImageArea(), c.chosen) << std::hex << c.maskMode;
            dialog.reject();
        });
        dialog.DoModal();
    }
}

TEST_F(DlgSaveFileTest, NameWithARefusedCharacterKeepsTheDialogOpen)
{
    DlgSaveFile dialog(document(BfDocument::kKindJpeg));
    dialog.setDirectory(uiToQString(Root()));
    whenModal([&](QWidget&) {
        // The colon is refused. accept returns with the dialog still open and one warning added to
        // the messages the fixture collects.
        typeName(dialog, QStringLiteral("trip:1"));
        EXPECT_TRUE(dialog.isVisible());
        ASSERT_EQ(messages.size(), 1u);
        // Only the bits that tell the kind of prompt are compared; the rest of the style is left
        // out.
        EXPECT_EQ(messages[0].style & 0xF000, bfPromptKindWarning);
        // Every refused character is named, each followed by a space.
        EXPECT_NE(messages[0].text.find("\\ / : , ; * ? \" < > | "), std::string::npos) << messages[0].text;
        // A space is allowed in a name, so this one closes the dialog.
        typeName(dialog, QStringLiteral("trip 1"));
    });
    EXPECT_EQ(dialog.DoModal(), 1);
    // The document is a JPEG, but with nothing remembered the type is TIFF, so that extension is
    // added.
    EXPECT_EQ(dialog.pathName(), Path("trip 1.TIF"));
    // Still the one message from the first attempt: the accepted name raised none.
    EXPECT_EQ(messages.size(), 1u);
}

// Every way of confirming a name goes through the same rule: "pick" with
// JPEG chosen is the pick.jpg on disk, and the user is asked before it is
// replaced; No leaves the dialog open, nothing chosen.
TEST_F(DlgSaveFileTest, SaveAsAsksByEveryWayOfConfirming)
{
    enum Way { Return, KeypadEnter, SaveButton, DoubleClick };
    const struct {
        Way way;
        const char* name;
    } ways[] = {{Return, "Return"}, {KeypadEnter, "keypad Enter"}, {SaveButton, "the Save button"},
                {DoubleClick, "a double-click on the listed namesake"}};
    // The extension is in lower case on purpose. The dialog adds JPG to a typed name and still has
    // to find this file.
    Write("pick.jpg", "jpeg");
    const auto listed = [&] {
        QStringList names = QDir(uiToQString(Root())).entryList(QDir::Files);
        // This file may turn up in the folder between two listings, and it says nothing about what
        // the dialog wrote.
        names.removeAll(QStringLiteral("errors.txt"));
        return names;
    };
    const QStringList before = listed();
    for (const auto& w : ways) {
        SCOPED_TRACE(w.name);
        DlgSaveFile dialog(document(BfDocument::kKindJpeg));
        dialog.setDirectory(uiToQString(Root()));
        QString asked;
        bool stillOpen = false;
        whenModal([&](QWidget&) {
            // The dialog starts on TIFF, where "pick" would become pick.TIF and meet no existing
            // file, so nothing would be asked.
            chooseType(dialog, 1);
            auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            // Typed keys go to the focus widget, which exists only in the active window.
            // Activation can take a few rounds of the event loop, so it is requested until it
            // holds.
            ASSERT_TRUE(xptest::serveUntil([&] {
                if (QApplication::activeWindow() != &dialog)
                    dialog.activateWindow();
                return QApplication::activeWindow() == &dialog;
            }));
            // Has to be set up before the name is confirmed: the question blocks inside that click
            // or key press, and nothing after it would run until it is answered.
            xptest::whenModalOf<QMessageBox>([&](QMessageBox& box) {
                asked = box.text();
                box.button(QMessageBox::No)->click();
            });
            if (w.way == DoubleClick) {
                // Qt's file dialog has one view for details and another for the plain list, under
                // different object names. The one in use has to be found, as the other is not on
                // screen.
                auto* view = dialog.findChild<QAbstractItemView*>(
                    dialog.viewMode() == QFileDialog::Detail ? QStringLiteral("treeView") : QStringLiteral("listView"));
                ASSERT_NE(view, nullptr);
                QModelIndex item;
                // The file model reads the folder in the background, so the row for pick.jpg may
                // appear only after some events have been served.
                ASSERT_TRUE(xptest::serveUntil([&] {
                    const auto* model = view->model();
                    const QModelIndex root = view->rootIndex();
                    for (int row = 0; row < model->rowCount(root); ++row)
                        if (model->index(row, 0, root).data().toString() == QStringLiteral("pick.jpg"))
                            item = model->index(row, 0, root);
                    return item.isValid();
                }));
                view->scrollTo(item);
                // Measured after scrolling, since the row's place in the view may have changed.
                const QPoint at = view->visualRect(item).center();
                // Mouse events go to the viewport, which is the widget that receives them in an
                // item view. The single click comes first, as it does with a real double-click.
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
                QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
            } else {
                QTest::mouseClick(name, Qt::LeftButton);
                ASSERT_EQ(QApplication::focusWidget(), name);
                // Selects the text already in the field, so that "pick" replaces it and is not
                // added to it.
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("pick"));
                // The completion list opened by typing would take the next key or click for
                // itself, so it is closed first.
                if (QWidget* popup = QApplication::activePopupWidget())
                    popup->close();
                if (w.way == SaveButton) {
                    auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
                    ASSERT_NE(buttons, nullptr);
                    // Takes whichever of the two standard buttons the box really has.
                    QTest::mouseClick(buttons->button(QDialogButtonBox::Save) ? buttons->button(QDialogButtonBox::Save)
                                                                              : buttons->button(QDialogButtonBox::Open),
                                      Qt::LeftButton);
                } else {
                    // The two keys differ in code and in modifier: Key_Return comes plain,
                    // Key_Enter comes with the keypad modifier.
                    QTest::keyClick(QApplication::focusWidget(), w.way == Return ? Qt::Key_Return : Qt::Key_Enter,
                                    w.way == Return ? Qt::NoModifier : Qt::KeypadModifier);
                }
            }
            // Read before the reject below, which would hide whether No had kept the dialog open.
            stillOpen = dialog.isVisible();
            if (stillOpen)
                dialog.reject();
        });
        // If the dialog had accepted the name despite No, the answer would be 1 and the message
        // would show the path it chose.
        EXPECT_EQ(dialog.DoModal(), 2) << dialog.pathName().ToUtf8();
        EXPECT_TRUE(asked.startsWith(QStringLiteral("pick.jpg"))) << asked.toStdString();
        EXPECT_TRUE(stillOpen) << "No keeps the dialog open";
        // Would catch a second file such as pick.JPG as well as the loss of pick.jpg.
        EXPECT_EQ(listed(), before) << "nothing new on disk";
    }
}

TEST_F(DlgSaveFileTest, ProposedNameIsCutToTheDialogsCapacity)
{
    // Longer by itself than the 519 characters that fit, so the cut happens whatever the length of
    // the folder.
    const std::string title(600, 'a');
    DlgSaveFile dialog(document(BfDocument::kKindJpeg));
    dialog.composeFileName(Path(title + ".JPG"));
    whenModal([&](QWidget&) {
        // The folder and as much of the title as fits in 519 characters.
        const XpString folder = XpFileOperation::GetFolder(Path("x"));
        // Both sides go through absolutePath, so a separator at the end of one of them makes no
        // difference.
        EXPECT_EQ(QDir(dialog.directory()).absolutePath(), QDir(uiToQString(folder)).absolutePath());
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // The folder counts towards the limit. If it took 30 characters, 489 of the 600 in the
        // title would be left.
        EXPECT_EQ(name->text().size(), DlgSaveFile::kFileNameCapacity - 1 - folder.GetLength());
        dialog.reject();
    });
    EXPECT_EQ(dialog.DoModal(), 2);
    // Nothing was remembered beforehand and the dialog was rejected, so the settings file must not
    // have come into being.
    EXPECT_FALSE(std::filesystem::exists(settingsFile()));
}

} // namespace

} // namespace dlg_save_file_test
