#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "fixtures/ScopedEnv.h"
#include "fixtures/WaitBudget.h"
#include "fixtures/XpTempDir.h"
#include "ui/UiCmdUI.h"
#include "ui/UiFileDialog.h"
#include "ui/UiString.h"

namespace ui_file_dialog_test {

namespace {

// A save dialog with output controls of its own, in the manner of the
// export dialog: the file type sets the extension and the controls' state,
// and a name with a colon is refused.
class ExportDialog final : public UiFileDialog {
public:
    ExportDialog() : UiFileDialog(Save)
    {
        setFilter(u"JPEG (*.jpg)|*.jpg|TIFF (*.tif;*.tiff)|*.tif;*.tiff||");
        setFilterIndex(2);
        auto* controls = new QWidget;
        auto* layout = new QVBoxLayout(controls);
        quality = new QComboBox(controls);
        uiSetId(quality, 1312);
        bits8 = new QRadioButton(controls);
        uiSetId(bits8, 1701);
        layout->addWidget(quality);
        layout->addWidget(bits8);
        setExtraControls(controls);
        mapCommand(1701, [this] { log.push_back("8 bits"); });
    }

    void onInitDone() override
    {
        log.push_back("init " + std::to_string(filterIndex()));
        updateControls();
    }
    void onTypeChange() override
    {
        log.push_back("type " + std::to_string(filterIndex()));
        updateControls();
    }
    bool onFileNameOK() override
    {
        const bool accepted = fileName().Find(u":") < 0;
        log.push_back(accepted ? "name ok" : "name refused");
        return accepted;
    }
    void updateControls()
    {
        setDefaultExtension(filterIndex() == 1 ? u"jpg" : u"tif");
        quality->setEnabled(filterIndex() == 1);
    }

    QComboBox* quality;
    QRadioButton* bits8;
    std::vector<std::string> log;
};

class UiFileDialogTest : public xpfixtures::XpTempDirTest {
protected:
    // Qt's dialog keeps its history and column widths in the configuration
    // folder: the tests' own, never the user's, and none from a run before.
    xpfixtures::ScopedEnv config{"XDG_CONFIG_HOME", Native("config")};
};

TEST_F(UiFileDialogTest, SaveDialogWithTheProgramsControls)
{
    ExportDialog dialog;
    dialog.setFileName(Path("IMG_0001.qm2"));
    EXPECT_EQ(dialog.filterCount(), 2);
    // Names that show their patterns show them once.
    EXPECT_EQ(dialog.nameFilters(), (QStringList{"JPEG (*.jpg)", "TIFF (*.tif *.tiff)"}));
    EXPECT_EQ(dialog.filterIndex(), 2);

    QTimer::singleShot(0, [&] {
        ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
        EXPECT_TRUE(dialog.quality->isVisible());
        EXPECT_FALSE(dialog.quality->isEnabled());
        EXPECT_EQ(uiFindControl(&dialog, 1312), dialog.quality);
        dialog.bits8->click();

        // The user picks JPEG from the types.
        auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(types, nullptr);
        QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
        QCoreApplication::sendEvent(types, &up);
        EXPECT_EQ(dialog.filterIndex(), 1);
        EXPECT_TRUE(dialog.quality->isEnabled());

        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QStringLiteral("a:b"));
        dialog.accept();
        EXPECT_TRUE(dialog.isVisible());
        name->setText(QStringLiteral("trip"));
        dialog.accept();
    });
    EXPECT_EQ(dialog.doModal(), 1);
    EXPECT_EQ(dialog.log, (std::vector<std::string>{"init 2", "8 bits", "type 1", "name refused", "name ok"}));
    EXPECT_EQ(dialog.pathName(), Path("trip.jpg"));

    QTimer::singleShot(0, [&] { dialog.reject(); });
    EXPECT_EQ(dialog.doModal(), 2);
    EXPECT_TRUE(dialog.pathName().IsEmpty());
}

// The save and open dialogs, at their first size, show a file's whole size,
// type and date in the detail view, with every column in view.
TEST_F(UiFileDialogTest, TheDetailViewShowsWholeSizesTypesAndDates)
{
    Write("pictures/Holiday on the coast, evening light.pdf", std::string(102941, 'x'));
    for (const UiFileDialog::Mode mode : {UiFileDialog::Save, UiFileDialog::Open}) {
        SCOPED_TRACE(mode == UiFileDialog::Save ? "save" : "open");
        UiFileDialog dialog(mode);
        dialog.setInitialFolder(Path("pictures"));
        dialog.setViewMode(QFileDialog::Detail);
        struct Column {
            QString text;
            int width = 0;
            int needed = 0;
        };
        std::vector<Column> columns;
        int length = 0;
        int room = 0;
        QTimer::singleShot(0, [&] {
            auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
            const bool listed =
                view && QTest::qWaitFor([&] { return view->model()->rowCount(view->rootIndex()) == 1; },
                                        xpfixtures::kWaitBudgetMilliseconds);
            const auto read = [&] {
                columns.clear();
                for (int column = 1; column < view->header()->count(); ++column) {
                    const QString text = view->model()->index(0, column, view->rootIndex()).data().toString();
                    columns.push_back({text, view->header()->sectionSize(column),
                                       view->fontMetrics().horizontalAdvance(text)});
                }
                length = view->header()->length();
                room = view->viewport()->width();
                const auto whole = [](const Column& c) { return c.width > c.needed; };
                return std::all_of(columns.begin(), columns.end(), whole) && length <= room;
            };
            // The columns settle once the dialog is laid out at its size and
            // the folder is read.
            if (listed)
                (void)QTest::qWaitFor(read, xpfixtures::kWaitBudgetMilliseconds);
            dialog.reject();
        });
        dialog.doModal();
        ASSERT_EQ(columns.size(), 3u) << "size, type and date modified beside the name";
        for (const Column& column : columns) {
            EXPECT_FALSE(column.text.isEmpty());
            EXPECT_GT(column.width, column.needed) << column.text.toStdString();
        }
        EXPECT_LE(length, room) << "every column in view, without scrolling";
    }
}

TEST_F(UiFileDialogTest, SeveralFilesChosenAtOnceComeInOrder)
{
    Write("a.jpg", "a");
    Write("b.tif", "b");
    Write("c.jpg", "c");
    UiFileDialog dialog(UiFileDialog::Open);
    dialog.setMultiSelect(true);
    dialog.setFilter(u"Pictures|*.jpg;*.tif|All Files|*||");
    dialog.setInitialFolder(Path(""));
    QTimer::singleShot(0, [&] {
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QStringLiteral("\"c.jpg\" \"a.jpg\" \"b.tif\""));
        dialog.accept();
    });
    EXPECT_EQ(dialog.doModal(), 1);
    EXPECT_EQ(dialog.pathNames(), (std::vector<XpString>{Path("c.jpg"), Path("a.jpg"), Path("b.tif")}));
    EXPECT_EQ(dialog.pathName(), Path("c.jpg"));

    // Cancelled: nothing chosen.
    QTimer::singleShot(0, [&] { dialog.reject(); });
    EXPECT_EQ(dialog.doModal(), 2);
    EXPECT_TRUE(dialog.pathNames().empty());
}

// A name typed without extension in the save form: a file of that name
// with an extension of the chosen type in another case is that file, asked
// about as such (No keeps the dialog open, Yes chooses it); a name with an
// extension, one completed to a file that exists, or one with no such file
// is left as the dialog makes it.
TEST_F(UiFileDialogTest, ANameWithoutExtensionTakesTheExistingFilesExtension)
{
    Write("existing.tif", "x");
    Write("both.tif", "x");
    Write("both.TIF", "x");
    Write("long.tiff", "x");
    Write("other.jpg", "x");
    struct Case {
        const char* typed;
        const char* chosen;
        bool asked;
    };
    const Case cases[] = {
        {"existing", "existing.tif", true},   // the file's own case
        {"both", "both.TIF", true},           // as the dialog completes it
        {"long", "long.tiff", true},          // another extension of the type
        {"other", "other.TIF", false},        // a file of another type
        {"new", "new.TIF", false},            // no such file
        {"existing.TIF", "existing.TIF", false}, // typed with its extension
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        for (const bool yes : {false, true}) {
            if (!c.asked && !yes)
                continue;
            UiFileDialog dialog(UiFileDialog::Save);
            dialog.setFilter(u"TIFF (*.TIF;*.TIFF)|*.TIF;*.TIFF||");
            dialog.setDefaultExtension(u"TIF");
            dialog.setInitialFolder(Path(""));
            std::vector<std::string> asked;
            // Answers the question the confirmation raises, if any.
            QTimer question;
            question.setSingleShot(true);
            QObject::connect(&question, &QTimer::timeout, [&] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    asked.push_back(box->text().toStdString());
                    box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
                }
            });
            QTimer::singleShot(0, [&] {
                auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                ASSERT_NE(name, nullptr);
                name->setText(QString::fromUtf8(c.typed));
                question.start(0);
                dialog.accept();
                question.stop();
                if (dialog.isVisible())
                    dialog.reject();
            });
            const int32_t answer = dialog.doModal();
            EXPECT_EQ(asked.size(), c.asked ? 1u : 0u);
            if (c.asked) {
                ASSERT_FALSE(asked.empty());
                EXPECT_NE(asked[0].find(c.chosen), std::string::npos) << asked[0];
            }
            EXPECT_EQ(answer, yes ? 1 : 2);
            if (yes) {
                EXPECT_EQ(dialog.pathName(), Path(c.chosen));
            }
        }
    }
}

} // namespace

// A name typed with ".." after a link to a folder ("shots" leads two
// levels down, to card/DCIM/100) is the file the system reaches, in the
// card's folder, not the one beside the link that the text seems to name;
// in the save form and in the open form, the name as the dialog makes it.
TEST_F(UiFileDialogTest, DotDotAfterALinkIsTheKernelsFile)
{
    namespace fs = std::filesystem;
    Write("start/b.tif", "start's");
    Write("card/DCIM/b.tif", "card's");
    Write("card/DCIM/100/in.tif", "");
    fs::create_directory_symlink(Native("card/DCIM/100"), Native("start/shots"));
    const std::string card = fs::canonical(Native("card/DCIM")).string();
    struct Case {
        UiFileDialog::Mode mode;
        const char* typed;
        std::string chosen;
    };
    const Case cases[] = {
        {UiFileDialog::Save, "shots/../b.tif", card + "/b.tif"},
        {UiFileDialog::Save, "shots/../new", card + "/new.tif"},
        {UiFileDialog::Open, "shots/../b.tif", card + "/b.tif"},
        {UiFileDialog::Save, "shots/in.tif", Native("start/shots/in.tif")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        UiFileDialog dialog(c.mode);
        dialog.setFilter(u"TIFF (*.tif)|*.tif||");
        dialog.setDefaultExtension(u"tif");
        dialog.setInitialFolder(Path("start"));
        dialog.setOverwritePrompt(false);
        QTimer::singleShot(0, [&] {
            // Pasted into the name box, which has the focus.
            auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            dialog.activateWindow();
            QApplication::setActiveWindow(&dialog);
            name->setFocus();
            ASSERT_TRUE(name->hasFocus());
            name->setText(QString::fromUtf8(c.typed));
            EXPECT_EQ(name->text(), QString::fromUtf8(c.typed));
            dialog.accept();
            if (dialog.isVisible())
                dialog.reject();
        });
        EXPECT_EQ(dialog.doModal(), 1);
        EXPECT_EQ(dialog.pathName(), XpString::FromUtf8(c.chosen));
    }
}

} // namespace ui_file_dialog_test
