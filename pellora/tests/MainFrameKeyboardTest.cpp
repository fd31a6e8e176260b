// pellora's main window at the keyboard: Ctrl+Tab brings the next picture
// into the active place and the keys stay with it, however often it is
// pressed; after each dialog that a workspace command opens the keys are
// back where they were in the window; and Show or Hide All Palettes takes
// every palette away and brings them back. Headless.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include "MainFrameFixture.h"
#include "fixtures/raw/RawFileWriter.h"
#include "pellora/common/LfConfiguration.h"
#include "pellora/app/MainFrame.h"
#include "pellora/app/MainFrameFragment.h"
#include "pellora/common/MessageBoxRequest.h"
#include "pellora/workspace/PlDatabaseAccessor.h"
#include "pellora/app/PlPalettes.h"
#include "pellora/preview/Preview.h"
#include "pellora/preview/PreviewPane.h"
#include "pellora/preview/PreviewViewManager.h"
#include "pellora/workspace/WorkspaceManager.h"
#include "ui/DlgMessage.h"
#include "ui/UiCmdUI.h"
// Last: the JPEG library's header defines FAR.
#include "fixtures/JpegMaker.h"

namespace main_frame_keyboard_test {

using namespace pellora;

namespace {

class MainFrameKeyboardTest : public pellora_test::MainFrameFixture {
protected:
    // Grey JPEGs of the size, lighter one by one, named so that they sort
    // as they were written.
    std::vector<XpString> writePictures(int32_t count, int32_t width, int32_t height)
    {
        std::vector<XpString> paths;
        for (int32_t i = 0; i < count; ++i) {
            xpfixtures::JpegRecipe recipe;
            recipe.width = width;
            recipe.height = height;
            const uint8_t level = uint8_t(40 + 50 * i);
            recipe.pixel = [level](int, int, uint8_t rgb[3]) { rgb[0] = rgb[1] = rgb[2] = level; };
            char name[32];
            std::snprintf(name, sizeof name, "pics/p%d.jpg", int(i));
            paths.push_back(WriteBytes(name, xpfixtures::MakeJpeg(recipe)));
        }
        return paths;
    }

    XpString writeRaw(const std::string& name)
    {
        const xpfixtures::RawFile raw = xpfixtures::WriteRawFile({.width = 320, .height = 240});
        EXPECT_TRUE(raw.error.empty()) << raw.error;
        return WriteBytes("pics/" + name, raw.bytes);
    }

    // The main window with the files imported in the layout asked for, once
    // their thumbnails are read and the first one is selected.
    std::unique_ptr<MainFrame> frameWith(const std::vector<XpString>& paths, bool previewLayout)
    {
        pendingOpenList() = {XpString::FromUtf8(Native("x.PLW"))};
        auto frame = makeFrame();
        frame->configuration().layoutMode() = previewLayout;
        frame->configuration().thumbnailMode() = 1;
        frame->window().resize(1100, 760);
        frame->window().show();
        pump();
        frame->importPaths(paths);
        EXPECT_TRUE(waitFor([&] {
            return frame->allThumbnailsRead(paths) && fileCount(*frame) == int32_t(paths.size()) &&
                   frame->configuration().hasSelection().get();
        }));
        settle(*frame);
        return frame;
    }

    // A press and release of the left button in the middle of the widget.
    static void clickMiddle(QWidget* widget)
    {
        ASSERT_NE(widget, nullptr);
        const QPoint at = widget->rect().center();
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(widget, &event);
        }
        pump(10);
    }

    static std::vector<int32_t> paneOrder(MainFrame& frame)
    {
        std::vector<int32_t> order;
        for (const XpSharedPtr<PreviewPane>& pane : frame.previewViewManager().allPanes())
            order.push_back(pane->index());
        return order;
    }

    // Runs the step, which opens a modal dialog; `answer` acts on each
    // dialog that comes up while the step runs, as its user does. The
    // titles of the dialogs answered.
    static std::vector<std::string> answeringDialogs(const std::function<void()>& step,
                                                     const std::function<void(QWidget*)>& answer)
    {
        std::vector<std::string> seen;
        QWidget* answered = nullptr;
        QTimer watch;
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal == answered)
                return;
            answered = modal;
            seen.push_back(modal->windowTitle().toStdString());
            answer(modal);
        });
        watch.start();
        step();
        watch.stop();
        return seen;
    }

    static void pressButton(QWidget* dialog, uint32_t id)
    {
        for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
            if (uiId(button) == id) {
                button->click();
                return;
            }
        ADD_FAILURE() << "no button " << id << " in " << dialog->windowTitle().toStdString();
    }

    static bool paletteShown(QWidget* palette) { return palette && palette->isVisible(); }
};

} // namespace

TEST_F(MainFrameKeyboardTest, CtrlTabCyclesPanesWithTheFocus)
{
    // Four pictures larger than their panes at 100 %, one in each pane.
    const std::vector<XpString> paths = writePictures(4, 1600, 1200);
    auto frame = frameWith(paths, true);
    PreviewViewManager& previews = frame->previewViewManager();
    frame->window().commandAction(333)->trigger();  // four panes
    frame->window().commandAction(344)->trigger();  // 100 %
    for (int32_t i = 0; i < 4; ++i)
        previews.setPaneContents(PreviewKey(PlDatabaseAccessor::makeKey(paths[size_t(i)]), -1), i);
    ASSERT_TRUE(waitFor([&] {
        for (const XpSharedPtr<PreviewPane>& pane : previews.allPanes())
            if (!pane->getPreview() || !pane->getPreview()->isCompleted())
                return false;
        return true;
    }));
    settle(*frame);

    // A click in the first pane gives it the keys.
    clickMiddle(previews.getPane(0)->window());
    ASSERT_EQ(QApplication::focusWidget(), previews.getPane(0)->window());

    const std::vector<std::vector<int32_t>> orders = {{1, 2, 3, 0}, {2, 3, 0, 1}, {3, 0, 1, 2}};
    for (const std::vector<int32_t>& order : orders) {
        typeKey(Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_EQ(paneOrder(*frame), order);
        const XpSharedPtr<PreviewPane> place = previews.getPane(0);
        EXPECT_EQ(previews.activePaneID().get(), place->index()) << "the active place stays the first";
        EXPECT_EQ(QApplication::focusWidget(), place->window()) << "the keys go with the active place";
    }

    // The arrow keys scroll the picture there; the zoom stays.
    const XpSharedPtr<PreviewPane> active = previews.getPane(0);
    const XpPoint before = active->getScrollPosition();
    typeKey(Qt::Key_Down);
    EXPECT_DOUBLE_EQ(frame->configuration().previewZoomRatio().get(), 1.0);
    EXPECT_FALSE(frame->configuration().previewMode().get());
    EXPECT_EQ(active->getScrollPosition().y, before.y + 32);
    EXPECT_EQ(QApplication::focusWidget(), active->window());
}

TEST_F(MainFrameKeyboardTest, FocusComesBackAfterEveryDialog)
{
    const std::vector<XpString> paths = writePictures(3, 64, 48);
    auto frame = frameWith(paths, false);
    // The program's own dialogs: its message box and its choosers.
    PlDialogMessageBoxHost realBoxes(&frame->window());
    PlMessageBoxHost* fixtureBoxes = setPlMessageBoxHost(&realBoxes);
    frame->workspaceManager().setChoosers(PlWorkspaceChoosers());

    // The keys are in the thumbnails, on the second picture.
    clickFile(*frame, paths[1]);
    QWidget* thumbnails = canvas(*frame).window();
    ASSERT_EQ(QApplication::focusWidget(), thumbnails);

    const auto cancel = [](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); };
    struct Case {
        const char* what;
        uint32_t command;
        std::function<void(QWidget*)> answer;
    };
    // The question about the imported pictures (Cancel: nothing opens), the
    // file chooser, the folder chooser, and the start-up chooser after the
    // question (No: the pictures go, the workspace is new).
    bool questionAnswered = false;
    const Case cases[] = {
        {"the message box", 201, cancel},
        {"the file chooser", 210, cancel},
        {"the folder chooser", 211, cancel},
        {"the start-up chooser", 200,
         [&](QWidget* dialog) {
             if (dynamic_cast<DlgMessage*>(dialog) && !questionAnswered) {
                 questionAnswered = true;
                 pressButton(dialog, DlgMessage::kIdNo);
             } else {
                 cancel(dialog);
             }
         }},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> seen =
            answeringDialogs([&] { frame->window().commandAction(c.command)->trigger(); }, c.answer);
        EXPECT_FALSE(seen.empty()) << c.what << " was not shown";
        EXPECT_TRUE(waitFor([&] { return QApplication::focusWidget() == thumbnails; }))
            << "after " << c.what << " the keys are with " << (QApplication::focusWidget()
                                                                  ? QApplication::focusWidget()->metaObject()->className()
                                                                  : "nothing");
        EXPECT_TRUE(frame->window().isActiveWindow()) << c.what;
    }
    EXPECT_TRUE(questionAnswered);
    // And they act there: the next thumbnail takes the selection (none is
    // left after the new workspace: the keys still reach the view).
    EXPECT_EQ(fileCount(*frame), 0);
    typeKey(Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), thumbnails);
    setPlMessageBoxHost(fixtureBoxes);
}

TEST_F(MainFrameKeyboardTest, ShowOrHideAllPalettesTakesEveryPalette)
{
    const XpString raw = writeRaw("raw.VZK");
    const XpString jpeg = writePictures(1, 64, 48).front();
    auto frame = frameWith({raw, jpeg}, true);
    LfConfiguration& c = frame->configuration();
    MainFrameFragment& window = frame->window();
    QAction* all = window.commandAction(360);
    DlgInformation* information = frame->informationPalette();
    DlgParametersView* parameters = frame->parametersPalette();
    DlgHistogram* histogram = frame->histogramPalette();
    ASSERT_TRUE(information && parameters && histogram);
    const auto shownNow = [&] {
        return std::vector<bool>{paletteShown(information), paletteShown(parameters), paletteShown(histogram)};
    };
    const auto itemsNow = [&] {
        std::vector<bool> ticks;
        for (const uint32_t id : {362u, 363u, 364u})
            ticks.push_back(window.commandAction(id)->isChecked());
        return ticks;
    };
    const std::vector<bool> none = {false, false, false}, every = {true, true, true};

    // The RAW file selected: all three come, their items ticked and
    // available.
    clickFile(*frame, raw);
    ASSERT_TRUE(waitFor([&] { return c.hasSelection().get() && c.selectionAllRaw().get(); }));
    all->trigger();
    EXPECT_TRUE(waitFor([&] { return shownNow() == every; }));
    EXPECT_EQ(itemsNow(), every);
    for (const uint32_t id : {362u, 363u, 364u})
        EXPECT_TRUE(window.commandAction(id)->isEnabled()) << id;

    // The JPEG selected: it has no development settings (their item is
    // greyed, still ticked). Hidden: every palette, the settings too, and
    // their items unticked...
    clickFile(*frame, jpeg);
    ASSERT_TRUE(waitFor([&] { return c.hasSelection().get() && !c.selectionAllRaw().get(); }));
    EXPECT_FALSE(window.commandAction(363)->isEnabled());
    all->trigger();
    EXPECT_TRUE(waitFor([&] { return shownNow() == none; }));
    EXPECT_EQ(itemsNow(), none);
    // ...so that none comes back with the RAW file.
    clickFile(*frame, raw);
    ASSERT_TRUE(waitFor([&] { return c.hasSelection().get() && c.selectionAllRaw().get(); }));
    ASSERT_TRUE(waitFor([&] {
        const XpSharedPtr<Preview> shown = frame->previewViewManager().activePane()->getPreview();
        return shown && shown->getPath() == raw && shown->isCompleted();
    }));
    pump(10);
    EXPECT_EQ(shownNow(), none);

    // The same set again, and away again.
    for (const bool shown : {true, false}) {
        all->trigger();
        const std::vector<bool> expected = shown ? every : none;
        EXPECT_TRUE(waitFor([&] { return shownNow() == expected; })) << "shown " << shown;
        EXPECT_EQ(itemsNow(), expected) << "shown " << shown;
    }
}

} // namespace main_frame_keyboard_test
