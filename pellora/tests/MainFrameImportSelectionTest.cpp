// What is selected in pellora's main window after files are added: the
// selection of before comes back through every way in (the File menu, its
// shortcut, a folder, a second start's hand-over, a drop), drawn in the
// thumbnails, named in the status bar and described in the Information
// palette, and a command acts on it alone; with nothing selected before, or
// after a workspace opened from the history, nothing is selected and no
// command acts on a file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include "BrowserTestFiles.h"
#include "MainFrameFixture.h"
#include "base/XpFileOperation.h"
#include "browser/BbUIObject.h"
#include "pellora/browser/BrowserViewManager.h"
#include "pellora/common/LfConfiguration.h"
#include "pellora/app/MainFrame.h"
#include "pellora/app/MainFrameMenuState.h"
#include "pellora/app/PelloraStartup.h"
#include "pellora/app/PipeDispatcher.h"
#include "pellora/browser/PlBaseView.h"
#include "pellora/common/PlFramework.h"
#include "pellora/app/PlPalettes.h"
#include "pellora/preview/Preview.h"
#include "pellora/preview/PreviewPane.h"
#include "pellora/preview/PreviewViewManager.h"
#include "ui/UiPaletteContents.h"
#include "ui/UiString.h"

namespace main_frame_import_selection_test {

using namespace pellora;

namespace {

using Tile = XpSharedPtr<browser::BbUIObjectContents>;

// The selection's colour in the thumbnails: the frame drawn around a
// selected tile.
bool isSelectionBlue(QRgb pixel)
{
    return std::abs(qRed(pixel) - 0) + std::abs(qGreen(pixel) - 133) + std::abs(qBlue(pixel) - 208) <= 12;
}

class MainFrameImportSelectionTest : public pellora_test::MainFrameFixture {
protected:
    // Flat JPEGs of colours of their own in the folder.
    std::vector<XpString> writePictures(const std::string& folder, int32_t count)
    {
        std::vector<XpString> paths;
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t shade = uint8_t(60 + 25 * (m_written++ % 7));
            paths.push_back(WriteBytes(folder + "/" + folder + "-" + std::to_string(i) + ".jpg",
                                       browsertest::jpegOf(40 + 4 * i, 30, shade, 200, uint8_t(255 - shade))));
        }
        return paths;
    }

    // The file of the first tile in the view's order that the view shows
    // whole now.
    static XpString firstShownFile(MainFrame& frame)
    {
        const QWidget* widget = canvas(frame).window();
        std::vector<Tile> tiles;
        frame.browserViewManager().getTiles(tiles, false);
        for (const Tile& tile : tiles) {
            const XpRect b = tile->getPreviousBounds();
            if (!b.IsEmpty() && widget->rect().contains(QRect(b.left, b.top, b.Width(), b.Height())))
                return tile->getContents()->getPath();
        }
        return XpString();
    }

    // The files of the tiles the view draws with the selection's frame,
    // read from the window's pixels once the view is at rest.
    static std::vector<std::string> drawnSelected(MainFrame& frame)
    {
        const QImage picture = canvas(frame).window()->grab().toImage();
        std::vector<Tile> tiles;
        frame.browserViewManager().getTiles(tiles, false);
        std::vector<std::string> out;
        for (const Tile& tile : tiles) {
            const XpRect b = tile->getPreviousBounds();
            const QPoint corner(b.left + 2, b.top + 2);
            if (!b.IsEmpty() && picture.rect().contains(corner) && isSelectionBlue(picture.pixel(corner)))
                out.push_back(tile->getContents()->getPath().ToUtf8());
        }
        return out;
    }

    static std::vector<std::string> selectedFiles(MainFrame& frame)
    {
        std::vector<Tile> tiles;
        frame.browserViewManager().getSelectedTiles(tiles);
        std::vector<std::string> out;
        for (const Tile& tile : tiles)
            if (tile->isSelected())
                out.push_back(tile->getContents()->getPath().ToUtf8());
            else
                out.push_back("(not drawn selected) " + tile->getContents()->getPath().ToUtf8());
        return out;
    }

    // The Information palette's file name row; empty while it is hidden.
    static std::string informationName(MainFrame& frame)
    {
        DlgInformation* palette = frame.informationPalette();
        if (!palette || !palette->isVisible())
            return std::string();
        const QString label = uiToQString(getLocalizedString(u"InformationPanel/0"));
        for (int r = 0; r < palette->list()->topLevelItemCount(); ++r)
            if (palette->list()->topLevelItem(r)->text(0) == label)
                return palette->list()->topLevelItem(r)->text(1).toStdString();
        return std::string();
    }

    // What the window shows of the file as the one selection: its tile
    // selected and drawn so, its name in the status bar and the
    // Information palette, and the Image menu's Remove enabled.
    void expectTheOneSelection(MainFrame& frame, const XpString& path)
    {
        const std::string name = XpFileOperation::GetFileName(path).ToUtf8();
        EXPECT_EQ(selectedFiles(frame), std::vector<std::string>{path.ToUtf8()});
        EXPECT_TRUE(waitFor([&] {
            return atRest(frame) && drawnSelected(frame) == std::vector<std::string>{path.ToUtf8()};
        })) << "drawn selected: " << ::testing::PrintToString(drawnSelected(frame));
        EXPECT_TRUE(waitFor([&] { return frame.window().statusText() == selectionStatusText({path}); }))
            << frame.window().statusText().ToUtf8();
        EXPECT_TRUE(waitFor([&] { return informationName(frame) == name; })) << informationName(frame);
        frame.updateMenuDisplay();
        EXPECT_TRUE(frame.window().commandAction(540)->isEnabled());
    }

    // Nothing is selected or drawn so, the status bar names nothing, Remove
    // is disabled, and given all the same (a stale toolbar, a key) it
    // removes no file.
    void expectNothingSelected(MainFrame& frame)
    {
        EXPECT_TRUE(selectedFiles(frame).empty()) << ::testing::PrintToString(selectedFiles(frame));
        EXPECT_TRUE(waitFor([&] { return atRest(frame) && drawnSelected(frame).empty(); }))
            << ::testing::PrintToString(drawnSelected(frame));
        EXPECT_TRUE(waitFor([&] { return frame.window().statusText().IsEmpty(); }))
            << frame.window().statusText().ToUtf8();
        // The Information palette names no selected file: in the preview
        // layout it shows, as the other palettes do, the active pane's
        // picture, else nothing.
        const XpSharedPtr<PreviewPane> pane = frame.previewViewManager().activePane();
        const XpSharedPtr<Preview> preview = pane ? pane->getPreview() : XpSharedPtr<Preview>();
        const std::string inPane = frame.configuration().layoutMode().get() && preview
                                       ? XpFileOperation::GetFileName(preview->getPath()).ToUtf8()
                                       : std::string();
        EXPECT_TRUE(informationName(frame).empty() || informationName(frame) == inPane)
            << informationName(frame) << ", the pane showing " << inPane;
        frame.updateMenuDisplay();
        EXPECT_FALSE(frame.window().commandAction(540)->isEnabled());
        const int32_t files = fileCount(frame);
        frame.onCommand(540);
        pump(10);
        EXPECT_EQ(fileCount(frame), files);
    }

    // A drop of the files on the main window, as a file manager makes it.
    static void drop(MainFrame& frame, const std::vector<XpString>& paths)
    {
        QMimeData data;
        QList<QUrl> urls;
        for (const XpString& path : paths)
            urls.push_back(QUrl::fromLocalFile(uiToQString(path)));
        data.setUrls(urls);
        const QPoint at(frame.window().width() / 2, frame.window().height() / 2);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&frame.window(), &enter);
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&frame.window(), &dropped);
    }

    // A key typed into the main window. (The headless platform makes every
    // window it shows the active one, a palette too, which shows without
    // taking the keyboard on a desktop.)
    static void type(MainFrame& frame, int key, Qt::KeyboardModifiers modifiers)
    {
        frame.window().activateWindow();
        ASSERT_TRUE(waitFor([&] { return frame.window().isActiveWindow(); }));
        typeKey(key, modifiers);
    }

    int32_t m_written = 0;
};

} // namespace

// File > Add Folder of folders that hold no picture (empty, or only a
// hidden file and an empty subfolder) says so, naming the folder; a folder
// of pictures says nothing. (A file that is not a picture is named by the
// import's own message.)
TEST_F(MainFrameImportSelectionTest, AFolderWithoutPicturesIsToldByName)
{
    auto frame = frameWithImported(writePictures("start", 2));
    Write("notes/.hidden.jpg", "");
    std::filesystem::create_directories(Native("notes/empty"));
    std::filesystem::create_directories(Native("bare"));
    const struct {
        const char* folder;
        bool told;
    } cases[] = {{"bare", true}, {"notes", true}, {"more", false}};
    writePictures("more", 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        boxes.shown.clear();
        PlWorkspaceChoosers choosers;
        const XpString folder = Path(c.folder);
        choosers.addFolder = [folder] { return folder; };
        frame->workspaceManager().setChoosers(choosers);
        frame->window().commandAction(211)->trigger();
        pump(10);
        std::vector<std::string> told;
        for (const std::string& text : boxes.shown)
            if (text.find("No pictures") != std::string::npos)
                told.push_back(text);
        if (c.told) {
            ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(boxes.shown);
            EXPECT_EQ(told[0], "No pictures were found in \"" + Native(c.folder) + "\", so nothing was added from there.");
        } else {
            EXPECT_TRUE(told.empty()) << told.front();
        }
    }
    EXPECT_TRUE(waitFor([&] { return fileCount(*frame) == 4; }));
}

// A tile selected, then files added by every way in, in the thumbnail grid
// and in the strip below the previews: the same tile comes out selected and
// drawn so, the status bar and the Information palette describe it, and
// Image > Remove from Workspace takes that file alone. With nothing selected
// before, nothing is selected after, and no command acts on a file; after a
// workspace opened from the history too.
TEST_F(MainFrameImportSelectionTest, TheRememberedSelectionComesBackAfterEveryImport)
{
    auto frame = frameWithImported(writePictures("start", 3));
    LfConfiguration& c = frame->configuration();
    c.paletteImageInfo() = true;
    m_app.setMainFrame(&frame->window());
    frame->window().activateWindow();
    ASSERT_TRUE(waitFor([&] { return frame->window().isActiveWindow(); }));

    struct WayIn {
        const char* name;
        std::function<void(const std::vector<XpString>& files, const XpString& folder)> run;
    };
    auto chooseFiles = [&](const std::vector<XpString>& files) {
        PlWorkspaceChoosers choosers;
        choosers.addFiles = [files] { return files; };
        frame->workspaceManager().setChoosers(choosers);
    };
    const std::vector<WayIn> waysIn = {
        {"File > Add Files",
         [&](const std::vector<XpString>& files, const XpString&) {
             chooseFiles(files);
             frame->window().commandAction(210)->trigger();
         }},
        {"Ctrl+I",
         [&](const std::vector<XpString>& files, const XpString&) {
             chooseFiles(files);
             type(*frame, Qt::Key_I, Qt::ControlModifier);
         }},
        {"File > Add Folder",
         [&](const std::vector<XpString>&, const XpString& folder) {
             PlWorkspaceChoosers choosers;
             choosers.addFolder = [folder] { return folder; };
             frame->workspaceManager().setChoosers(choosers);
             frame->window().commandAction(211)->trigger();
         }},
        {"a second start's hand-over",
         [&](const std::vector<XpString>& files, const XpString&) {
             // The texts a second start sends, each as the socket's listener
             // hands it to the window (the socket itself is another test's).
             for (const XpString& text : openListMessages(files))
                 frame->pipeDispatcher()->dispatchPipeMessages({text});
         }},
        {"a drop on the window", [&](const std::vector<XpString>& files, const XpString&) { drop(*frame, files); }},
    };

    int32_t step = 0;
    int32_t files = 3;
    for (const bool previewLayout : {false, true}) {
        SCOPED_TRACE(previewLayout ? "the strip below the previews" : "the thumbnail grid");
        frame->window().commandAction(previewLayout ? 310 : 311)->trigger();
        c.thumbnailMode() = 1;
        ASSERT_TRUE(waitFor([&] { return c.layoutMode().get() == previewLayout && atRest(*frame); }));
        for (const WayIn& way : waysIn) {
            SCOPED_TRACE(way.name);
            const std::string folder = "added" + std::to_string(step++);
            const std::vector<XpString> added = writePictures(folder, 2);
            settle(*frame);
            const XpString picked = firstShownFile(*frame);
            ASSERT_FALSE(picked.IsEmpty());
            clickFile(*frame, picked);
            expectTheOneSelection(*frame, picked);

            way.run(added, XpString::FromUtf8(Native(folder)));
            files += 2;
            // Listed, and the import complete (the strip reads the
            // thumbnails of the tiles it shows only).
            ASSERT_TRUE(waitFor([&] {
                return fileCount(*frame) == files && frame->browserViewManager().isRememberedSelectionEmpty();
            })) << fileCount(*frame) << " files";
            expectTheOneSelection(*frame, picked);

            // Remove from Workspace acts on that file alone.
            frame->window().commandAction(540)->trigger();
            --files;
            EXPECT_TRUE(waitFor([&] { return fileCount(*frame) == files; })) << fileCount(*frame) << " files";
            EXPECT_FALSE(tileOf(*frame, picked));
            for (const XpString& path : added)
                EXPECT_TRUE(tileOf(*frame, path)) << path.ToUtf8();
            EXPECT_TRUE(XpFileOperation::FileExists(picked)) << "out of the workspace, not off the disk";
        }

        // Nothing selected before the import: nothing after it.
        settle(*frame);
        const XpString shown = firstShownFile(*frame);
        clickFile(*frame, shown);
        clickFile(*frame, shown, Qt::ControlModifier);
        expectNothingSelected(*frame);
        const std::vector<XpString> added = writePictures("added" + std::to_string(step++), 2);
        waysIn.front().run(added, XpString());
        files += 2;
        ASSERT_TRUE(waitFor([&] {
            return fileCount(*frame) == files && frame->browserViewManager().isRememberedSelectionEmpty();
        }));
        expectNothingSelected(*frame);
    }

    // A workspace opened from the history: the selection of the one it
    // replaced is gone, and nothing is selected in it.
    const XpString saved = XpString::FromUtf8(Native("saved.PLW"));
    frame->workspaceManager().setSaveAsChooser([saved] { return saved; });
    frame->window().commandAction(203)->trigger();
    ASSERT_TRUE(XpFileOperation::FileExists(saved));
    settle(*frame);
    clickFile(*frame, firstShownFile(*frame));
    frame->window().rebuildHistoryMenu();
    QMenu* history = frame->window().topMenu(0)->actions().at(MainFrameFragment::kHistoryPosition)->menu();
    ASSERT_NE(history, nullptr);
    ASSERT_FALSE(history->actions().isEmpty());
    EXPECT_EQ(uiFromQString(history->actions().at(0)->text()), saved);
    std::vector<Tile> before;
    frame->browserViewManager().getTiles(before, true);
    history->actions().at(0)->trigger();
    // Listed anew: tiles of the opened workspace's own, none of before.
    ASSERT_TRUE(waitFor([&] {
        std::vector<Tile> now;
        frame->browserViewManager().getTiles(now, true);
        return fileCount(*frame) == files && std::none_of(now.begin(), now.end(), [&](const Tile& tile) {
                   return std::find(before.begin(), before.end(), tile) != before.end();
               });
    }));
    expectNothingSelected(*frame);
}

} // namespace main_frame_import_selection_test
