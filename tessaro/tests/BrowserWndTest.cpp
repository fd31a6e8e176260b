#include <gtest/gtest.h>

#include <filesystem>

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFileSystemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "TessaroTestApp.h"
#include "XpTestWait.h"
#include "fixtures/WaitBudget.h"
#include "fixtures/ScopedEnv.h"
#include "tessaro/controls/ControlImages.h"
#include "tessaro/controls/PixmapButtonMultiState.h"
#include "tessaro/browser/BrowserMainView.h"
#include "tessaro/browser/BrowserStatusBar.h"
#include "tessaro/browser/BrowserWnd.h"
#include "tessaro_browser/BbCore.h"
#include "tessaro_browser/BbCoreSettings.h"
#include "ui/UiString.h"
#include "XpTestRender.h"
#include "XpTestPaths.h"

namespace browser_wnd_test {

using namespace tessaro_browser;

namespace {

XpRegistry* formKey(bool writable)
{
    return XpRegistry::Open(u"Software/Test/BrowserForm", XP_REGISTRY_CURRENT_USER,
                            writable ? XP_REGISTRY_READ_WRITE : XP_REGISTRY_READ);
}

// A core that records the folders it is asked to open.
class RecordingCore : public BbCore {
public:
    explicit RecordingCore(BbCoreSettings* settings) : BbCore(settings) {}
    XpResult openFolder(const XpString& text, int32_t tagsFlag) override
    {
        opened.emplace_back(text.ToUtf8(), tagsFlag);
        return XP_OK;
    }
    XpResult refreshFolder(const XpString& text, int32_t) override
    {
        refreshed.push_back(text.ToUtf8());
        return XP_OK;
    }
    std::vector<std::pair<std::string, int32_t>> opened;
    std::vector<std::string> refreshed;
};

class BrowserWndTest : public TessaroTestApp {
protected:
    BrowserWndTest()
    {
        tessaroSetBitmapFolder(XpString::FromUtf8(TESSARO_TEST_BITMAPS));
        for (const char* name : {"a", "b", "c", "Pictures"})
            std::filesystem::create_directories(Native("folders/") + name);
    }

    std::string folder(const std::string& name) { return Native("folders/") + name; }

    // The default folders are the test's own, and missing, whatever the
    // machine's home holds.
    xpfixtures::ScopedEnv m_pictures{"XDG_PICTURES_DIR", Native("no-pictures")};
    xpfixtures::ScopedEnv m_documents{"XDG_DOCUMENTS_DIR", Native("no-documents")};

    std::unique_ptr<BrowserWnd> form()
    {
        auto f = std::make_unique<BrowserWnd>(nullptr, &core, &settings);
        f->resize(700, 500);
        f->show();
        f->initialUpdate();
        return f;
    }

    std::vector<std::string> history(const BrowserWnd& f)
    {
        std::vector<std::string> out;
        for (int i = 0; i < f.pathCombo()->count(); ++i)
            out.push_back(f.pathCombo()->itemText(i).toStdString());
        return out;
    }

    void type(BrowserWnd& f, const std::string& text)
    {
        f.pathCombo()->lineEdit()->setText(QString::fromStdString(text));
        f.pathCombo()->lineEdit()->setFocus();
        QTest::keyClick(f.pathCombo()->lineEdit(), Qt::Key_Return);
        // Enter is posted to the form as the box's command.
        QCoreApplication::sendPostedEvents();
    }

    BbCoreSettings settings{&formKey};
    RecordingCore core{&settings};
};

} // namespace

TEST_F(BrowserWndTest, PathBox)
{
    settings.setPath(XpString::FromUtf8(folder("a")));
    settings.setHistory({XpString::FromUtf8(folder("a")), XpString::FromUtf8(folder("b"))});
    auto f = form();
    ASSERT_EQ(core.opened.size(), 1u);
    EXPECT_EQ(core.opened[0].first, folder("a"));

    // Enter on an empty text restores item 0 and opens nothing.
    type(*f, "");
    EXPECT_EQ(core.opened.size(), 1u);
    EXPECT_EQ(f->pathCombo()->currentText().toStdString(), folder("a"));

    // A typed folder opens and becomes item 0.
    type(*f, folder("c"));
    EXPECT_EQ(core.opened.back().first, folder("c"));
    EXPECT_EQ(history(*f), (std::vector<std::string>{folder("c"), folder("a"), folder("b")}));

    // A folder of the history moves to the top without a duplicate.
    f->setFolderChooser([&](const XpString&, bool) { return XpString::FromUtf8(folder("b")); });
    f->chooseFolder();
    EXPECT_EQ(history(*f), (std::vector<std::string>{folder("b"), folder("c"), folder("a")}));

    // Ten and a new one: the oldest goes.
    for (int i = 0; i < 9; ++i) {
        const std::string next = folder(std::string("n").append(std::to_string(i)));
        std::filesystem::create_directories(next);
        type(*f, next);
    }
    EXPECT_EQ(f->pathCombo()->count(), BrowserWnd::kHistorySize);
    EXPECT_EQ(history(*f).front(), folder("n8"));
    // [b c a] and nine new ones: a and c, the oldest, went.
    EXPECT_EQ(history(*f).back(), folder("b"));

    // The drop-down list is as wide as the widest folder in it.
    const QString wide = QString::fromStdString(folder(std::string(120, 'w')));
    f->pathCombo()->addItem(wide);
    f->resize(400, 300);
    f->show();
    f->pathCombo()->showPopup();
    const int widest = f->pathCombo()->fontMetrics().horizontalAdvance(wide);
    EXPECT_GT(widest, f->pathCombo()->width());
    EXPECT_GE(f->pathCombo()->view()->width(), widest + 4);
    f->pathCombo()->hidePopup();
}

TEST_F(BrowserWndTest, MissingFoldersLeaveTheHistoryAndTheFallbacksAreBounded)
{
    settings.setPath(XpString::FromUtf8(folder("gone")));
    settings.setHistory({XpString::FromUtf8(folder("gone")), XpString::FromUtf8(folder("also-gone")),
                         XpString::FromUtf8(folder("b"))});
    auto f = form();
    EXPECT_EQ(f->currentPath().ToUtf8(), folder("b"));
    EXPECT_EQ(history(*f), (std::vector<std::string>{folder("b")}));

    // Nothing left of the history: the default folder, the home folder or "/".
    std::filesystem::remove_all(folder("b"));
    f->checkPath();
    EXPECT_FALSE(f->currentPath().IsEmpty());
    EXPECT_TRUE(std::filesystem::is_directory(f->currentPath().ToUtf8()));
}

// The folder shown vanished: a refresh opens the folder put in its place
// instead of refreshing one that was never listed.
TEST_F(BrowserWndTest, RefreshAfterTheShownFolderVanishedOpensTheFallback)
{
    settings.setPath(XpString::FromUtf8(folder("a")));
    settings.setHistory({XpString::FromUtf8(folder("a")), XpString::FromUtf8(folder("b"))});
    auto f = form();
    f->refreshCurrentFolder();
    EXPECT_EQ(core.refreshed, std::vector<std::string>{folder("a")});
    const size_t opened = core.opened.size();

    std::filesystem::remove_all(folder("a"));
    f->refreshCurrentFolder();
    EXPECT_EQ(f->currentPath().ToUtf8(), folder("b"));
    ASSERT_EQ(core.opened.size(), opened + 1);
    EXPECT_EQ(core.opened.back().first, folder("b"));
    EXPECT_EQ(core.refreshed.size(), 1u);
    EXPECT_EQ(f->pathCombo()->currentText().toStdString(), folder("b"));
}

// Typed paths are cleaned before they name a folder: doubled separators,
// "." and ".." levels, and a path relative to the folder shown.
TEST_F(BrowserWndTest, TypedPathsAreCleaned)
{
    std::filesystem::create_directories(folder("a/inner"));
    settings.setPath(XpString::FromUtf8(folder("a")));
    settings.setHistory({XpString::FromUtf8(folder("a"))});
    auto f = form();
    struct Case {
        std::string typed;
        std::string opened;
    };
    const std::string root = Native("folders");
    for (const Case& c : {Case{root + "//b", folder("b")}, Case{root + "/./c/", folder("c")},
                          Case{root + "/a/inner/../../b", folder("b")}, Case{"../a/inner", folder("a/inner")},
                          Case{"./..//../c", folder("c")}}) {
        type(*f, c.typed);
        EXPECT_EQ(core.opened.back().first, c.opened) << c.typed;
        EXPECT_EQ(f->currentPath().ToUtf8(), c.opened) << c.typed;
        EXPECT_EQ(f->pathCombo()->itemText(0).toStdString(), c.opened) << c.typed;
    }
}

TEST_F(BrowserWndTest, FormStateKeysAndTags)
{
    settings.setPath(XpString::FromUtf8(folder("a")));
    settings.setViewMode(0);
    settings.setShowOnlyRaw(false);
    settings.setOrder(36867);
    {
        auto f = form();
        // A tag sort key asks the core for the tags.
        EXPECT_EQ(core.opened.back().second, 1);
        EXPECT_EQ(f->browserView()->viewMode(), 0);
        QTest::mouseClick(f->modeButton(2), Qt::LeftButton);
        EXPECT_EQ(f->browserView()->viewMode(), 2);
        EXPECT_EQ(f->statusBar()->mode(), 2);
        f->rawOnlyCheck()->setChecked(true);
        EXPECT_TRUE(f->browserView()->isRawOnly());
        xpSaveTestRender(f->grab(), QStringLiteral("tbrowser-form.png"));

        // Keys in the path box edit it; the view takes them when focused.
        f->pathCombo()->lineEdit()->setFocus();
        f->pathCombo()->lineEdit()->setText(QStringLiteral("abc"));
        f->pathCombo()->lineEdit()->setCursorPosition(3);
        QTest::keyClick(f->pathCombo()->lineEdit(), Qt::Key_Home);
        EXPECT_EQ(f->pathCombo()->lineEdit()->cursorPosition(), 0);
        type(*f, folder("c"));
    }
    EXPECT_EQ(settings.path().ToUtf8(), folder("c"));
    EXPECT_TRUE(settings.showOnlyRaw());
    EXPECT_EQ(settings.viewMode(), 2);
    ASSERT_FALSE(settings.history().empty());
    EXPECT_EQ(settings.history()[0].ToUtf8(), folder("c"));
    EXPECT_EQ(settings.history()[1].ToUtf8(), folder("a"));
}

namespace {

// A key as the keyboard gives it: Qt hands it to the pop-up list when one is
// open, else to the widget with the focus.
void press(int key)
{
    QWidget* to = QApplication::activePopupWidget();
    QTest::keyClick(to ? to : QApplication::focusWidget(), Qt::Key(key));
}

// Text typed into the focus widget; a character without a key of its own
// (the folders of a test may have any name) comes as an input method gives
// it.
void typeText(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

} // namespace

// The folders the box suggests: Tab takes the suggestion into the box (the
// first one when none is highlighted) and leaves the focus there; Enter on a
// highlighted suggestion opens that folder at once.
TEST_F(BrowserWndTest, PathBoxCompletesWithTabAndOpensWithEnter)
{
    for (const char* name : {"alpha", "alpine"})
        std::filesystem::create_directories(folder(name));
    settings.setPath(XpString::FromUtf8(folder("a")));
    settings.setHistory({XpString::FromUtf8(folder("a"))});
    auto f = form();
    f->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.get(), xpfixtures::kWaitBudgetMilliseconds));
    QLineEdit* edit = f->pathCombo()->lineEdit();
    // The box has the focus (the combo box, which hands the keys to its edit).
    auto inBox = [&] {
        QWidget* focus = QApplication::focusWidget();
        return focus == edit || focus == f->pathCombo();
    };
    QTest::mouseClick(edit, Qt::LeftButton);
    ASSERT_TRUE(inBox());
    QAbstractItemView* suggestions = f->pathCombo()->completer()->popup();
    // The box's folders are read in the background; a user typing sees the
    // suggestions of a folder once it has been read.
    auto* model = qobject_cast<QFileSystemModel*>(f->pathCombo()->completer()->model());
    ASSERT_NE(model, nullptr);
    const QModelIndex parent = model->index(QString::fromStdString(Native("folders")));
    ASSERT_TRUE(xptest::serveUntil([&] {
        if (model->canFetchMore(parent))
            model->fetchMore(parent);
        return model->rowCount(parent) >= 6;
    }));
    auto typeIn = [&](const std::string& text) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        typeText(QString::fromStdString(text));
        return xptest::serveUntil([&] { return suggestions->isVisible() && suggestions->model()->rowCount() == 2; });
    };
    const size_t opened = core.opened.size();

    ASSERT_TRUE(typeIn(folder("al")));
    press(Qt::Key_Tab);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(edit->text().toStdString(), folder("alpha"));
    EXPECT_FALSE(suggestions->isVisible());
    EXPECT_TRUE(inBox()) << "Tab completes; it does not leave the box";
    EXPECT_EQ(core.opened.size(), opened) << "completing opens nothing";
    press(Qt::Key_Return);
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(core.opened.size(), opened + 1);
    EXPECT_EQ(core.opened.back().first, folder("alpha"));

    // The second suggestion, chosen with the arrow keys, opens with Enter:
    // once, and it heads the history.
    QTest::mouseClick(edit, Qt::LeftButton);
    ASSERT_TRUE(typeIn(folder("al")));
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(suggestions->isVisible());
    ASSERT_EQ(core.opened.size(), opened + 2);
    EXPECT_EQ(core.opened.back().first, folder("alpine"));
    EXPECT_EQ(f->pathCombo()->itemText(0).toStdString(), folder("alpine"));
    EXPECT_EQ(f->currentPath().ToUtf8(), folder("alpine"));
}

} // namespace browser_wnd_test
