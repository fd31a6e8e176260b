// The folder choosers' OK rule, caption, OK text and side bar; the
// development-settings file chooser both programs share; a drag that offers
// an image made only when asked.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include <QAbstractItemView>
#include <QApplication>
#include <QItemSelectionModel>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QStorageInfo>
#include <QTimer>

#include "XpTestModal.h"
#include "XpTestRender.h"
#include "base/XpRegistry.h"
#include "fixtures/ScopedEnv.h"
#include "fixtures/XpTempDir.h"
#include "framework/BfApplication.h"
#include "ui/DlgSelectFolder.h"
#include "ui/SfDlgSelectFolder.h"
#include "ui/UiFileDialog.h"
#include "ui/UiFileDrag.h"
#include "ui/UiFolderDialog.h"
#include "ui/UiParametersFileChooser.h"
#include "ui/UiString.h"
#include "XpTestPaths.h"

namespace ui_folder_chooser_test {

using xptest::whenModal;

namespace {

class UiFolderChooserTest : public xpfixtures::XpTempDirTest {
protected:
    void SetUp() override
    {
        XpRegistry::SetStoreFolder(Path("registry"));
        BfApplicationStart start;
        start.resourceFolder = XpString::FromUtf8(UI_TEST_FRAMEWORK_RESOURCES);
        ASSERT_NE(bfCreateApplication(start), nullptr);
    }
    void TearDown() override
    {
        bfDestroyApplication();
        XpRegistry::SetStoreFolder(XpString());
    }

    // Runs the steps on the dialog that is modal once the next modal loop
    // runs.
};

TEST_F(UiFolderChooserTest, OkIsEnabledExactlyWhileTheHighlightedEntryIsAnExistingFolder)
{
    Write("photos/2007/a.jpg", "x");
    Write("gone/keep", "x");
    UiFolderDialog dialog;
    dialog.setFolder(Root());
    dialog.show();

    struct Case {
        const char* entry;  // typed or highlighted, relative to the folder shown
        bool ok;
    };
    for (const Case& c : {Case{"photos", true}, Case{"photos/2007/a.jpg", false}, Case{"missing", false},
                          Case{"photos/2007", true}, Case{"", true}}) {
        dialog.selectFile(*c.entry ? uiToQString(Path(c.entry)) : QString());
        EXPECT_EQ(dialog.isOkEnabled(), c.ok) << c.entry;
    }

    // A folder highlighted that then vanishes: OK goes off at the next look.
    dialog.selectFile(uiToQString(Path("gone")));
    EXPECT_TRUE(dialog.isOkEnabled());
    std::filesystem::remove_all(Native("gone"));
    dialog.updateOkButton();
    EXPECT_FALSE(dialog.isOkEnabled());

    // Typing a name runs the rule too, whatever the dialog thinks of it.
    dialog.setDirectory(uiToQString(Root()));
    // (The user clicks beside the entries, then types.)
    for (auto* view : dialog.findChildren<QAbstractItemView*>())
        if (view->selectionModel())
            view->selectionModel()->clearSelection();
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    dialog.activateWindow();
    QApplication::setActiveWindow(&dialog);
    edit->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(edit->hasFocus());
    edit->setText(QStringLiteral("photos"));
    EXPECT_TRUE(dialog.isOkEnabled()) << dialog.highlighted().ToUtf8();
    edit->setText(QStringLiteral("nothing-here"));
    EXPECT_FALSE(dialog.isOkEnabled());
    dialog.hide();
}

TEST_F(UiFolderChooserTest, CaptionOkTextAndStartingPlacesShow)
{
    Write("photos/a.jpg", "x");
    const QList<QUrl> places = UiFolderDialog::startPlaces();
    ASSERT_GE(places.size(), 2);
    EXPECT_EQ(places[0], QUrl::fromLocalFile(QStringLiteral("/")));
    EXPECT_EQ(places[1], QUrl::fromLocalFile(QDir::homePath()));
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        if (volume.isValid() && volume.isReady()) {
            EXPECT_TRUE(places.contains(QUrl::fromLocalFile(volume.rootPath()))) << volume.rootPath().toStdString();
        }

    // Given texts show; empty ones keep the chooser's own.
    QWidget owner;
    SfDlgSelectFolder chooser(&owner);
    chooser.setInitialFolder(Root());
    chooser.setCaption(u"Copy to");
    chooser.setOkText(u"Copy Here");
    whenModal([&](QWidget& modal) {
        auto& dialog = dynamic_cast<UiFolderDialog&>(modal);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Copy to"));
        ASSERT_NE(dialog.okButton(), nullptr);
        EXPECT_EQ(dialog.okButton()->text(), QStringLiteral("Copy Here"));
        EXPECT_EQ(dialog.sidebarUrls(), places);
        EXPECT_FALSE(dialog.isNewFolderAllowed());
        EXPECT_EQ(dialog.directory().absolutePath(), uiToQString(Root()));
        dialog.selectFile(uiToQString(Path("photos")));
        dialog.resize(640, 400);
        xpSaveTestRender(dialog.grab(), QStringLiteral("ui-folder-chooser.png"));
        dialog.accept();
    });
    EXPECT_EQ(chooser.run(), 1);
    EXPECT_EQ(chooser.selectedFolder(), Path("photos"));

    // Cancelled, with the dialog's own texts: the choice stays.
    SfDlgSelectFolder plain(&owner);
    plain.setInitialFolder(Path("missing"));
    whenModal([&](QWidget& modal) {
        auto& dialog = dynamic_cast<UiFolderDialog&>(modal);
        EXPECT_EQ(dialog.windowTitle(), uiToQString(bfGetString(u"FileBrowser/SelectFolder")));
        UiFolderDialog fresh;
        EXPECT_EQ(dialog.okButton()->text(), fresh.okButton()->text());
        dialog.reject();
    });
    EXPECT_EQ(plain.run(), 2);
    EXPECT_TRUE(plain.selectedFolder().IsEmpty());

    // The batch dialog's chooser takes the same options.
    DlgSelectFolder batch(&owner);
    batch.setPath(Root());
    batch.setOkText(u"Use");
    whenModal([&](QWidget& modal) {
        auto& dialog = dynamic_cast<UiFolderDialog&>(modal);
        EXPECT_EQ(dialog.okButton()->text(), QStringLiteral("Use"));
        dialog.reject();
    });
    EXPECT_EQ(batch.run(), 2);
}

TEST_F(UiFolderChooserTest, TheParametersFileChooserProposesANameInTheConvertersSettingsFolder)
{
    const xpfixtures::ScopedEnv home("HOME", Native("home"));
    const xpfixtures::ScopedEnv config("XDG_CONFIG_HOME", Native("config"));
    const XpString folder = Path("home/Documents/Tessaro/Settings/");
    EXPECT_EQ(getConverterSettingsFolder(false), folder);

    struct Case {
        const char16_t* base;
        const char16_t* proposed;
    };
    for (const Case& c : {Case{u"abcd", u"*.xml"}, Case{u"shot-ver2.qm2", u"shot-ver2.xml"}, Case{u"", u"*.xml"},
                          Case{u"a.qm2", u"a.xml"}})
        EXPECT_EQ(uiProposedParametersFile(c.base), folder + XpString(c.proposed)) << XpString(c.base).ToUtf8();

    // The save form: the folder is made, the filter reads "xml", a typed
    // name gets ".xml", and an existing file is asked about.
    Write("home/Documents/Tessaro/Settings/old.xml", "<plist/>");
    XpString path;
    bool asked = false;
    EXPECT_TRUE(uiChooseParametersFile(path, true, u"shot-ver2.qm2", [&](UiFileDialog& dialog) -> int32_t {
        EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
        EXPECT_FALSE(dialog.testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_EQ(dialog.directory().absolutePath(), uiToQString(folder).chopped(1));
        EXPECT_EQ(dialog.defaultSuffix(), QStringLiteral("xml"));
        EXPECT_EQ(dialog.selectedFiles().value(0), uiToQString(folder + XpString(u"shot-ver2.xml")));
        EXPECT_EQ(dialog.nameFilters(), QStringList{QStringLiteral("xml Files (*.xml)")});
        asked = true;
        dialog.selectFile(uiToQString(Path("look")));
        dialog.accept();
        return 1;
    }));
    EXPECT_TRUE(asked);
    EXPECT_TRUE(std::filesystem::is_directory(Native("home/Documents/Tessaro/Settings")));
    EXPECT_EQ(path, Path("look.xml"));

    // The open form takes only a file that exists; cancelling answers
    // false with the proposed name.
    path = u"untouched";
    EXPECT_FALSE(uiChooseParametersFile(path, false, u"*", [&](UiFileDialog& dialog) -> int32_t {
        EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);
        return 2;
    }));
    EXPECT_EQ(path, folder + XpString(u"*.xml"));

    // Through the dialog itself: the save form's overwrite question comes
    // up for an existing file (answered no, the dialog stays open).
    whenModal([&](QWidget& modal) {
        auto& dialog = dynamic_cast<UiFileDialog&>(modal);
        QTimer::singleShot(0, [&] {
            QWidget* question = QApplication::activeModalWidget();
            ASSERT_NE(question, nullptr);
            EXPECT_NE(question, &dialog);
            question->close();
        });
        dialog.selectFile(uiToQString(folder + XpString(u"old.xml")));
        dialog.accept();
        EXPECT_TRUE(dialog.isVisible());
        dialog.reject();
    });
    EXPECT_FALSE(uiChooseParametersFile(path, true, u"old.qm2"));
    EXPECT_EQ(path, folder + XpString(u"old.xml"));
}

TEST(UiFileDragImageTest, TheImageIsMadeOnlyWhenATargetAsksForOne)
{
    int renders = 0;
    QImage picture(4, 3, QImage::Format_ARGB32);
    picture.fill(qRgb(10, 200, 30));
    const std::unique_ptr<QMimeData> data(uiMakeFileDragData({u"/p/a.qm2", u"/p/b c.jpg"}, [&] {
        ++renders;
        return picture;
    }));
    EXPECT_TRUE(data->hasImage());
    EXPECT_TRUE(data->formats().contains(QStringLiteral("image/png")));
    EXPECT_EQ(data->data(QStringLiteral("text/uri-list")), QByteArray("file:///p/a.qm2\r\nfile:///p/b%20c.jpg\r\n"));
    EXPECT_EQ(data->urls().size(), 2);
    EXPECT_EQ(renders, 0);

    const QImage image = qvariant_cast<QImage>(data->imageData());
    EXPECT_EQ(renders, 1);
    EXPECT_EQ(image.size(), QSize(4, 3));
    EXPECT_EQ(image.pixel(1, 1), qRgb(10, 200, 30));
    QImage png;
    ASSERT_TRUE(png.loadFromData(data->data(QStringLiteral("image/png")), "PNG"));
    EXPECT_EQ(png.pixel(3, 2), qRgb(10, 200, 30));
    EXPECT_EQ(renders, 1);

    // No image to be had: the image formats answer nothing, the list stays.
    const std::unique_ptr<QMimeData> none(uiMakeFileDragData({u"/p/a.qm2"}, [] { return QImage(); }));
    EXPECT_TRUE(qvariant_cast<QImage>(none->imageData()).isNull());
    EXPECT_TRUE(none->data(QStringLiteral("image/bmp")).isEmpty());
    EXPECT_EQ(none->data(QStringLiteral("text/uri-list")), QByteArray("file:///p/a.qm2\r\n"));

    // Without a renderer no image is offered at all.
    const std::unique_ptr<QMimeData> plain(uiMakeFileDragData({u"/p/a.qm2"}));
    EXPECT_FALSE(plain->hasImage());
}

} // namespace

} // namespace ui_folder_chooser_test
