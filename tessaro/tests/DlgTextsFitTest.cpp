// The converter's dialogs at the font sizes people use: every text fits its
// control, long messages wrap inside the screen, and the file dialog keeps
// its own settings in the program's folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTreeWidget>

#include "TessaroTestApp.h"
#include "UiTestStyle.h"
#include "framework/BfApplicationServices.h"
#include "framework/BfData.h"
#include "framework/BfDocument.h"
#include "framework/BfNotification.h"
#include "framework/BfViewProgress.h"
#include "tessaro/dialogs/DlgBatch.h"
#include "ui/DlgMessage.h"
#include "tessaro/dialogs/DlgParameterPool.h"
#include "tessaro/dialogs/DlgParametersView.h"
#include "tessaro/dialogs/DlgProgress.h"
#include "tessaro/dialogs/DlgSaveFile.h"
#include "tessaro/dialogs/DlgSaveParameter.h"
#include "ui/DlgBatchDetail.h"
#include "ui/UiCmdUI.h"
#include "ui/UiCommandIds.h"
#include "ui/UiString.h"
#include "ui/UiWrappingLabel.h"
#include "XpTestRender.h"

namespace dlg_texts_fit_test {

namespace {

// The texts of the visible labels and buttons that do not fit their
// control, with where they are; empty when everything fits.
std::vector<std::string> clippedTexts(const QWidget& dialog)
{
    // Each misfit adds one entry with the needed and available size, so a failed check says which
    // control to enlarge. Callers run this twice, once for the check and once for the failure
    // text, so it must leave the dialog unchanged.
    std::vector<std::string> clipped;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        // isVisibleTo() asks whether the label would show once the dialog does, so controls hidden
        // on purpose are skipped. Labels with a picture are skipped too, since their text is not
        // what they draw.
        if (!label->isVisibleTo(&dialog) || label->text().isEmpty() || !label->pixmap().isNull())
            continue;
        const QRect room = label->contentsRect();
        const QFontMetrics metrics = label->fontMetrics();
        // A label that breaks long words itself is measured as it breaks them.
        const auto* breaking = dynamic_cast<const UiWrappingLabel*>(label);
        // Three measures, matching how each label draws. With wrapping, only the width limits the
        // text: the height of 1 << 20 leaves room for any number of lines. Without it, the empty
        // rectangle sets no limit and only line breaks in the text itself start new lines.
        const QRect needed =
            breaking && label->wordWrap()
                ? QRect(QPoint(), UiWrappingLabel::wrappedSize(label->text(), label->font(), room.width()))
            : label->wordWrap() ? metrics.boundingRect(QRect(0, 0, room.width(), 1 << 20),
                                                       Qt::TextWordWrap | Qt::TextExpandTabs, label->text())
                                : metrics.boundingRect(QRect(), Qt::TextExpandTabs, label->text());
        // Wrapped text usually fails by height: three lines of 15 pixels need 45 and do not fit a
        // label 30 high. The width still matters, because ordinary word wrap cannot break a single
        // word wider than the label.
        if (needed.width() > room.width() || needed.height() > room.height())
            clipped.push_back("label \"" + label->text().toStdString() + "\" needs " +
                              std::to_string(needed.width()) + "x" + std::to_string(needed.height()) + ", has " +
                              std::to_string(room.width()) + "x" + std::to_string(room.height()));
    }
    for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
        // Only push buttons, check boxes and radio buttons, and classes derived from them, are
        // measured; other buttons, such as tool buttons, are passed over even when they carry
        // text.
        if (!button->isVisibleTo(&dialog) || button->text().isEmpty() ||
            !(qobject_cast<const QPushButton*>(button) || qobject_cast<const QCheckBox*>(button) ||
              qobject_cast<const QRadioButton*>(button)))
            continue;
        // The size hint counts the style's margins and the check or radio mark as well as the
        // text, so it asks for more than the bare words need.
        const QSize needed = button->sizeHint();
        // The height may fall short by two pixels, the width by none: a hint of 27 passes in a
        // button 25 high and is reported in one 24 high.
        if (needed.width() > button->width() || needed.height() > button->height() + 2)
            clipped.push_back("button \"" + button->text().toStdString() + "\" needs " +
                              std::to_string(needed.width()) + "x" + std::to_string(needed.height()) + ", has " +
                              std::to_string(button->width()) + "x" + std::to_string(button->height()));
    }
    return clipped;
}

std::string joined(const std::vector<std::string>& lines)
{
    // Every entry starts on a new indented line below the test's own message; an empty list gives
    // an empty string.
    std::string text;
    for (const std::string& line : lines)
        text += "\n  " + line;
    return text;
}

int availableWidth()
{
    // The available geometry leaves out panels and task bars, so it can be narrower than the
    // screen. It needs a running application with a primary screen.
    return QGuiApplication::primaryScreen()->availableGeometry().width();
}

class DlgTextsFitTest : public TessaroTestApp {};

TEST_F(DlgTextsFitTest, TheMessageDialogFitsItsTextsAtEveryFontSize)
{
    for (const int points : {9, 11, 14}) {
        // Declared before the dialog, so the dialog is built after the size object and destroyed
        // before it.
        UiTestPointSize size(points);
        DlgMessage dialog;
        dialog.setText(u"The file IMG_0001.QM2 was changed by another program.\nDo you want to open it again?");
        // Several buttons at once make the button row compete for width, and clippedTexts()
        // measures them together with the message.
        dialog.setButtons(0x2000 | bfPromptYes | bfPromptFifth | bfPromptNo | bfPromptCancel);
        dialog.setCheckBox(bfGetString(u"Messages/NotDisplayedAgain"), u"Layout");
        // The callback is handed over before DoModal(), which does not return until the dialog
        // ends. The checks therefore run while the dialog is up, and endDialog() inside the
        // callback is what lets the loop go on.
        whenModal([&](QWidget& modal) {
            EXPECT_TRUE(clippedTexts(modal).empty()) << points << " pt:" << joined(clippedTexts(modal));
            EXPECT_LE(modal.frameGeometry().width(), availableWidth());
            xpSaveTestRender(modal.grab(), QString::fromStdString("dlg-message-" + std::to_string(points) + "pt.png"));
            dialog.endDialog(bfPromptCancel);
        });
        dialog.DoModal();
    }
}

TEST_F(DlgTextsFitTest, AMessageOfOneLongLineWrapsInsideTheScreenAndShowsEveryWord)
{
    std::string words;
    for (int i = 0; words.size() < 2000; ++i)
        words += "word" + std::to_string(i) + " ";
    // The loop stops at the first length of 2000 or more, here 2002 after "word263 ", and the cut
    // brings it to exactly 2000, so the text ends in "word26".
    words.resize(2000);
    // The run of 300 letters has no space to wrap at, so it fits only if the label breaks inside a
    // word.
    const std::string path = "/home/photographer/Pictures/" + std::string(300, 'x') + "/IMG_0001.QM2";
    for (const std::string& line : {words, path}) {
        DlgMessage dialog;
        dialog.setText(XpString::FromUtf8(line.c_str()));
        whenModal([&](QWidget& modal) {
            EXPECT_LE(modal.frameGeometry().width(), availableWidth());
            auto* label = qobject_cast<QLabel*>(uiFindControl(&modal, DlgMessage::kIdText));
            ASSERT_NE(label, nullptr);
            // The label must hold the whole line unchanged, neither shortened nor with breaks put
            // in; the next check then shows that all of it has room.
            EXPECT_EQ(label->text().toStdString(), line);
            EXPECT_TRUE(clippedTexts(modal).empty()) << joined(clippedTexts(modal));
            EXPECT_LE(label->geometry().right(), modal.width());
            // The loop runs over copies of the two strings, so the case is told by comparing
            // contents, not addresses.
            if (line == words)
                xpSaveTestRender(modal.grab(), QStringLiteral("dlg-message-long.png"));
            dialog.endDialog(bfPromptOk);
        });
        dialog.DoModal();
    }
}

TEST_F(DlgTextsFitTest, TheBatchProgressDialogShowsItsPercentageWholeScrollsLongLinesAndResizes)
{
    for (const int points : {9, 11, 14}) {
        UiTestPointSize size(points);
        DlgProgress dialog;
        dialog.setOperationCode(bfOperationDocumentWrite);
        dialog.setItemCount(1);
        dialog.setKeepOpen(true);
        dialog.setShowMessages(true);
        whenModal([&](QWidget& modal) {
            auto* percent = qobject_cast<QLabel*>(uiFindControl(&modal, DlgProgress::kIdPercent));
            // The longest percentage is written in by hand, so its room is checked without running
            // a batch.
            percent->setText(QStringLiteral("100.0%"));
            EXPECT_TRUE(clippedTexts(modal).empty()) << points << " pt:" << joined(clippedTexts(modal));
            // Long lines scroll sideways instead of being cut with "…".
            auto* tree = qobject_cast<QTreeWidget*>(uiFindControl(&modal, DlgProgress::kIdMessages));
            const QString longLine = QStringLiteral("IMG_0001.VZK could not be written to ") + QString(200, u'x');
            // The item belongs to the tree it is created in, which deletes it.
            new QTreeWidgetItem(tree, QStringList(longLine));
            // The tree lays out new items from its event loop, so the column width and scroll
            // range are only up to date after events have run.
            QCoreApplication::processEvents();
            EXPECT_EQ(tree->textElideMode(), Qt::ElideNone);
            // Turning elision off is not enough: a column narrower than the line would still cut
            // it. The column has to be as wide as the text, and that in turn gives the scroll bar
            // a range.
            EXPECT_GE(tree->columnWidth(0), tree->fontMetrics().horizontalAdvance(longLine));
            EXPECT_TRUE(tree->horizontalScrollBar()->maximum() > 0);
            // The user may make it larger.
            EXPECT_GT(modal.maximumWidth(), modal.minimumWidth());
            EXPECT_GT(modal.maximumHeight(), modal.minimumHeight());
            xpSaveTestRender(modal.grab(), QString::fromStdString("dlg-batch-" + std::to_string(points) + "pt.png"));
            dialog.endDialog(uiIdOk);
        });
        dialog.DoModal();
    }
}

TEST_F(DlgTextsFitTest, TheSaveDialogFitsItsTextsAndKeepsToolkitSettingsInTheProgramsFolder)
{
    namespace fs = std::filesystem;
    for (const int points : {9, 11, 14}) {
        UiTestPointSize size(points);
        // The sizes are set by hand, so the dialog has an image to describe without any file being
        // read.
        XpSharedPtr<BfDocument> document(new BfDocument(BfDocument::kKindRaw));
        document->imageInformation().setImageArea(XpRect(0, 0, 4000, 3000));
        document->image(0).setLevelImageRect(3, XpRect(0, 0, 4000, 3000));
        {
            // The inner block destroys the dialog before the settings folder is looked at, so
            // anything written by its destructor is covered too.
            DlgSaveFile dialog(document);
            whenModal([&](QWidget& modal) {
                const QWidget* extra = dialog.extraControls();
                ASSERT_NE(extra, nullptr);
                // Only the program's added controls are measured, not the rest of the file dialog.
                EXPECT_TRUE(clippedTexts(*extra).empty()) << points << " pt:" << joined(clippedTexts(*extra));
                xpSaveTestRender(modal.grab(), QString::fromStdString("dlg-save-" + std::to_string(points) + "pt.png"));
                dialog.reject();
            });
            // The reject() in the callback must come back from DoModal() as 2.
            EXPECT_EQ(dialog.DoModal(), 2);
        }
        // Cancelled and gone: Qt's own settings file is not beside the
        // user's other programs' settings.
        const fs::path config = Native("config");
        EXPECT_FALSE(fs::exists(config / "QtProject.conf"));
        // Iterating over a missing folder would throw, and a folder that was never created also
        // counts as a pass. Only the top level is examined, where "vize" is the one name allowed.
        if (fs::exists(config)) {
            for (const fs::directory_entry& entry : fs::directory_iterator(config))
                EXPECT_EQ(entry.path().filename(), "vize") << entry.path();
        }
    }
}

} // namespace

namespace {

// The prompts the framework posts show their words: the first-open notes
// of JPEG and TIFF files with their check box, the colour-mode question and
// the low-memory warning.
TEST_F(DlgTextsFitTest, TheFrameworksPromptsShowTheirTexts)
{
    for (const char16_t* key : {u"Messages/DocumentRead/OpenJPEGFileAtFirst", u"Messages/DocumentRead/OpenTIFFFileAtFirst",
                                u"Messages/Develop/ChangeColorMode", u"Warnings/Platform/PoorMemory"}) {
        const XpString text = bfGetString(key);
        // An empty text would let the later checks pass without proving anything, because
        // clippedTexts() skips empty labels.
        ASSERT_FALSE(text.IsEmpty()) << XpString(key);
        DlgMessage dialog;
        dialog.setText(text);
        dialog.setButtons(bfPromptYes | bfPromptNo);
        dialog.setCheckBox(bfGetString(u"Messages/NotDisplayedAgain"), u"Texts");
        whenModal([&](QWidget& modal) {
            auto* label = qobject_cast<QLabel*>(uiFindControl(&modal, DlgMessage::kIdText));
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(uiFromQString(label->text()), text);
            auto* box = qobject_cast<QCheckBox*>(uiFindControl(&modal, DlgMessage::kIdCheckBox));
            // The box was filled from the string table, so comparing it with fixed words ties this
            // test to the English texts.
            EXPECT_EQ(box->text(), QStringLiteral("Do not show this message again"));
            EXPECT_TRUE(clippedTexts(modal).empty()) << joined(clippedTexts(modal));
            // Both sides are made into strings because comparing the bare pointers would not
            // compare the words.
            if (XpString(key) == XpString(u"Messages/DocumentRead/OpenJPEGFileAtFirst"))
                xpSaveTestRender(modal.grab(), QStringLiteral("dlg-jpeg-note.png"));
            dialog.endDialog(bfPromptNo);
        });
        dialog.DoModal();
    }
}

// The batch dialog, its output details and the parameter pool's palette
// and dialogs.
TEST_F(DlgTextsFitTest, TheBatchAndParameterPoolWindowsFitTheirTexts)
{
    for (const int points : {9, 11, 14}) {
        UiTestPointSize size(points);
        const auto check = [points](QWidget& window, const char* name) {
            EXPECT_TRUE(clippedTexts(window).empty()) << name << ", " << points << " pt:" << joined(clippedTexts(window));
            EXPECT_LE(window.frameGeometry().width(), availableWidth()) << name;
        };
        std::vector<std::unique_ptr<UiDialog>> dialogs;
        dialogs.push_back(std::make_unique<DlgBatch>());
        dialogs.push_back(std::make_unique<DlgBatchDetail>());
        dialogs.push_back(std::make_unique<DlgSaveParameter>());
        dialogs.push_back(std::make_unique<DlgParametersView>());
        for (auto& dialog : dialogs) {
            // typeid on a reference to the base class gives the type of the actual dialog, so a
            // failure names the right one, though the spelling of name() depends on the compiler.
            const UiDialog& shown = *dialog;
            whenModal([&](QWidget& modal) {
                check(modal, typeid(shown).name());
                dialog->endDialog(uiIdCancel);
            });
            // The dialogs all exist together but run one after another, each ended by its own
            // callback before the next starts.
            dialog->doModal();
        }
        // The palette is not run as a modal dialog, so it is created, shown and checked directly,
        // without a callback.
        DlgParameterPool palette(nullptr, nullptr);
        palette.create();
        palette.show();
        check(palette, "DlgParameterPool");
    }
}

} // namespace

} // namespace dlg_texts_fit_test
