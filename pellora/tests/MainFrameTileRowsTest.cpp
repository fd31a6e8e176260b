// The rows under a tile in pellora's main window: its name, its date and
// its rating row of five marks, drawn whole wherever the tile's picture
// shows, in the grid of the thumbnail layout and in the strip beside or
// below the previews, also at the end of a view scrolled as far as it goes.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QCoreApplication>
#include <QImage>
#include <QScrollBar>

#include "MainFrameFixture.h"
#include "XpTestRender.h"
#include "base/XpFileOperation.h"
#include "browser/BbContents.h"
#include "browser/BbUIObject.h"
#include "pellora/browser/BrowserViewManager.h"
#include "pellora/app/MainFrame.h"
#include "pellora/workspace/PLWorkspace.h"
#include "pellora/workspace/PlDatabaseAccessor.h"
#include "pellora/browser/PlUIDrawVisitorTile.h"
#include "pellora/workspace/WorkspaceManager.h"
#include "ui/UiString.h"
// Last: the JPEG library's header defines FAR.
#include "fixtures/JpegMaker.h"

namespace main_frame_tile_rows_test {

using namespace pellora;

namespace {

class MainFrameTileRowsTest : public pellora_test::MainFrameFixture {
protected:
    MainFrameTileRowsTest() { pendingOpenList() = {XpString(u"pending")}; }

    std::vector<XpString> pictures(int count)
    {
        std::vector<XpString> paths;
        for (int i = 0; i < count; ++i) {
            xpfixtures::JpegRecipe recipe;
            recipe.width = 64;
            recipe.height = 48;
            recipe.pixel = [i](int, int, uint8_t rgb[3]) {
                rgb[0] = uint8_t(40 + i * 6);
                rgb[1] = 160;
                rgb[2] = uint8_t(200 - i * 5);
            };
            paths.push_back(WriteBytes("rows/p" + std::to_string(100 + i) + ".jpg", xpfixtures::MakeJpeg(recipe)));
        }
        return paths;
    }

    // The star of the rating row as its bitmap file holds it, read by Qt's
    // own reader: the colour of its corner is the background, which the
    // tile's own shows through.
    static QImage starBitmap()
    {
        const QImage star(uiToQString(XpFileOperation::JoinPath(plBitmapFolder(), u"RateStarSmall.bmp")));
        EXPECT_EQ(star.size(), QSize(10, 10));
        return star.convertToFormat(QImage::Format_RGB32);
    }

    // The thumbnail view as the screen shows it, each tile's rating row
    // looked at: a mark in the room the scroll bars leave is the star of
    // the bitmap, pixel for pixel; where the view can go no further down
    // (nothingBelow), a tile whose picture shows whole has its whole row in
    // that room. Answers how many marks were looked at.
    int checkRatingRows(MainFrame& frame, const std::vector<XpString>& paths, bool nothingBelow,
                        const QString& renderName)
    {
        static const QImage star = starBitmap();
        QWidget* view = canvas(frame).window();
        const QImage shot = view->grab().toImage();
        xpSaveTestRender(shot, renderName);
        QRect room(QPoint(0, 0), view->size());
        for (const QScrollBar* bar : view->findChildren<QScrollBar*>())
            if (bar->isVisible()) {
                if (bar->orientation() == Qt::Horizontal)
                    room.setBottom(std::min(room.bottom(), bar->geometry().top() - 1));
                else
                    room.setRight(std::min(room.right(), bar->geometry().left() - 1));
            }
        int checked = 0;
        for (const XpString& path : paths) {
            const XpSharedPtr<browser::BbUIObjectContents> tile = tileOf(frame, path);
            EXPECT_TRUE(tile) << path.ToUtf8();
            if (!tile || tile->getPreviousDisplayLevel() == 0)
                continue;
            const XpRect b = tile->getPreviousBounds();
            const XpRect row = ratingRect(b);
            const QRect picture(b.left + 14, b.top + 14, b.Width() - 28, b.Height() - 28);
            for (int k = 0; k < 5; ++k) {
                // Five marks of 10 x 10, 14 apart, one pixel into the row.
                const QRect mark(row.left + 14 * k, row.top + 1, 10, 10);
                if (!room.contains(mark)) {
                    EXPECT_FALSE(nothingBelow && room.contains(picture))
                        << path.ToUtf8() << ": mark " << k << " at (" << mark.x() << ", " << mark.y()
                        << ") lies outside the " << room.width() << " x " << room.height() << " the bars leave";
                    continue;
                }
                ++checked;
                int differing = 0;
                for (int y = 0; y < 10; ++y)
                    for (int x = 0; x < 10; ++x) {
                        const QRgb drawn = shot.pixel(mark.x() + x, mark.y() + y) & 0xFFFFFF;
                        const QRgb own = star.pixel(x, y) & 0xFFFFFF;
                        const bool background = own == (star.pixel(0, 0) & 0xFFFFFF);
                        differing += background ? drawn == own : drawn != own;
                    }
                EXPECT_EQ(differing, 0) << path.ToUtf8() << " mark " << k;
            }
        }
        return checked;
    }
};

} // namespace

// Five stars for every picture; the grid, the strip below and the strip
// beside the previews, in a small window and a large one, each at its
// start, scrolled to just below the first row of pictures (their rows in
// view, the pictures not) and at the end the End key goes to.
TEST_F(MainFrameTileRowsTest, TilesHoldTheirWholeRatingRow)
{
    const std::vector<XpString> paths = pictures(40);
    auto frame = makeFrame();
    frame->window().resize(800, 600);
    frame->window().show();
    chooseAndAddFiles(*frame, paths);
    ASSERT_TRUE(waitFor([&] { return frame->tilesListedAndShown(paths); }));
    PlDatabaseAccessor* accessor = frame->workspaceManager().getWorkspace().getDatabaseAccessor();
    frame->browserViewManager().setRatingForContents(*accessor->getAllContents(), 4);

    struct Layout {
        const char* what;
        std::vector<uint32_t> commands;
    };
    const Layout layouts[] = {
        {"grid", {311}},
        {"strip-below", {310, 321}},
        {"strip-beside", {310, 320}},
    };
    for (const QSize size : {QSize(800, 600), QSize(1300, 870)}) {
        frame->window().resize(size);
        for (const Layout& layout : layouts) {
            for (const uint32_t command : layout.commands)
                frame->window().commandAction(command)->trigger();
            settle(*frame);
            for (const int place : {0, 1, 2}) {
                const std::string where = std::string(layout.what) + " at " + std::to_string(size.width()) + " x " +
                                          std::to_string(size.height()) +
                                          (place == 0 ? ", start" : place == 1 ? ", below the first pictures" : ", end");
                SCOPED_TRACE(where);
                if (place == 1) {
                    // (Bounds in the view, the scroll position added.)
                    canvas(*frame).scrollTo(0,
                                            tileOf(*frame, paths.front())->getBounds().bottom +
                                                canvas(*frame).scrollPosition().y + 8,
                                            true);
                    settle(*frame);
                } else if (place == 2) {
                    clickFile(*frame, paths.front(), Qt::NoModifier, true);
                    typeKey(Qt::Key_End);
                    settle(*frame);
                }
                const bool nothingBelow = place == 2 || !canvas(*frame).isVerticalBarVisible();
                EXPECT_GT(checkRatingRows(*frame, paths, nothingBelow,
                                          QStringLiteral("tile-rows-%1-%2-%3.png")
                                              .arg(QString::fromUtf8(layout.what))
                                              .arg(size.width())
                                              .arg(place)),
                          0);
            }
        }
    }
}

} // namespace main_frame_tile_rows_test
