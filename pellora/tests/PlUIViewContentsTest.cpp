#include <gtest/gtest.h>

#include <cstdlib>

#include <QImage>
#include <string>

#include "PelloraTestFixtures.h"
#include "XpTestRender.h"
#include "base/XpSystem.h"
#include "browser/BbApplication.h"
#include "browser/BbContents.h"
#include "browser/BbUIObject.h"
#include "browser/BbUIObjectSorter.h"
#include "browser/BbUIScreen.h"
#include "browser/BbUIStyle.h"
#include "fixtures/XpTempDir.h"
#include "fixtures/raw/RawFileWriter.h"
#include "imaging/XpFileType.h"
#include "imaging/XpImageIo.h"
#include "imaging/XpImageIoFactory.h"
#include "pellora/workspace/PlApplication.h"
#include "pellora/common/PlMessageBoxHost.h"
#include "pellora/browser/PlUIDrawVisitorTile.h"
#include "pellora/browser/PlUIStylePreview.h"
#include "pellora/browser/PlUIViewContents.h"
#include "XpTestPaths.h"

namespace pl_ui_view_contents_test {

using namespace browser;
using namespace pellora;

namespace {

using pellora_test::record;

// pellora's browser side with its tables, and a view of three tiles laid out
// in the thumbnail grid.
class PlUIViewContentsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(pellora_test::createPlApplicationWithShippedTables(resources), nullptr);
        view.reset(new PlUIViewContents());
    }
    void TearDown() override
    {
        view.reset();
        destroyPlApplication();
    }
    void show()
    {
        BbContentsVector list{a, b, c};
        view->setContentsList(list);
        XpRect content, placed;
        view->layout(XpRect(0, 0, 1000, 700), XpRect(0, 0, 1000, 700), &content, &placed, 0);
        for (int i = 0; i < 100 && view->getStyle()->commitChanges(); ++i) {
        }
    }
    BbUIObject& tile(int32_t index)
    {
        return *dynamic_cast<PlUIStyleContents*>(view->getStyle())->getGroupedContents()->getChild(index);
    }
    // The centre of a mark of a tile's rating row.
    XpPoint markAt(int32_t index, int32_t mark)
    {
        const XpRect& bounds = tile(index).getPreviousBounds();
        return XpPoint(bounds.left + 4 + 14 * mark + 5, bounds.bottom + 36);
    }

    // A RAW file holding the rating (-1: no rating field) and its record.
    XpSharedPtr<BbContents> rawRecord(const std::string& name, int32_t rating, bool withField = true)
    {
        xpfixtures::RawFileOptions o;
        o.format = xpfixtures::RawFormat::Qm2;
        o.modelCode = 1;
        o.keepDecoded = false;
        o.rating = withField ? (rating >= 0 ? rating + 1 : 0) : -1;
        const XpString path = files.WriteBytes(name, xpfixtures::WriteRawFile(o).bytes);
        XpSharedPtr<BbContents> contents = record(path.ToUtf8(), rating);
        contents->setFileTypeAt(int32_t(XP_FILE_TYPE_QM2), 0);
        return contents;
    }

    xpfixtures::XpTempDir resources{"pellora-view"};
    xpfixtures::XpTempDir files{"pellora-view-files"};
    std::unique_ptr<PlUIViewContents> view;
    XpSharedPtr<BbContents> a = rawRecord("a.qm2", 2);
    XpSharedPtr<BbContents> b = rawRecord("b.qm2", 1);
    XpSharedPtr<BbContents> c = rawRecord("c.qm2", kBbRatingUnread, false);
};

// The boxes shown, as "type:text".
class RecordingBoxes final : public PlMessageBoxHost {
public:
    int32_t show(int32_t type, const XpString& text) override
    {
        shown.push_back(std::to_string(type) + ":" + text.ToUtf8());
        return 0;
    }
    std::vector<std::string> shown;
};

} // namespace

TEST_F(PlUIViewContentsTest, StylesOptionsAndScreen)
{
    EXPECT_EQ(view->getStyleType(), 2);
    EXPECT_NE(dynamic_cast<PlUIStyleThumbnail*>(view->findStyle(2)), nullptr);
    EXPECT_NE(dynamic_cast<PlUIStylePreview*>(view->findStyle(1)), nullptr);
    EXPECT_EQ(view->getEffectiveOptions(0xFFFFFFFF), 0xE7u);
    EXPECT_EQ(view->getScreen().getBackgroundColor(), XpColor(255, 255, 255));
    ASSERT_TRUE(view->selectStyle(1, false));
    // The strip keeps multiple selection: ranges and toggles work there too.
    EXPECT_EQ(view->getEffectiveOptions(0xFFFFFFFF), 0xE7u | 0x100u);
}

TEST_F(PlUIViewContentsTest, ClickingAMarkSetsOrClearsTheRating)
{
    show();
    tile(2).setSelected(true);
    struct Case {
        int32_t index;
        int32_t mark;
        int32_t rating;
    };
    RecordingBoxes boxes;
    PlMessageBoxHost* previous = setPlMessageBoxHost(&boxes);
    // The third mark of a tile rated 2 clears it; of one rated 1 sets 2 and
    // then the fifth 4. The file without a rating field keeps having none,
    // while the workspace's record takes the rating and the user is told.
    for (const Case& k : {Case{0, 2, kBbRatingUnread}, Case{1, 2, 2}, Case{2, 0, 0}, Case{1, 4, 4}}) {
        const BbUIInputResult result = view->clickAt(0, markAt(k.index, k.mark));
        EXPECT_EQ(result.code, 1) << k.index;
        EXPECT_EQ(result.object.get(), &tile(k.index)) << k.index;
        EXPECT_EQ(result.event, 0);
        EXPECT_EQ(dynamic_cast<BbUIObjectContents&>(tile(k.index)).getContents()->getRating(), k.rating) << k.index;
        EXPECT_TRUE(tile(k.index).hasFlags(bbObjectFocus)) << k.index;
        EXPECT_TRUE(view->isChanged());
    }
    setPlMessageBoxHost(previous);
    uint32_t stored = 99;
    EXPECT_EQ(xpCreateImageIo(XP_FILE_TYPE_QM2)->ReadRating(b->getPath(), stored), XP_OK);
    EXPECT_EQ(stored, 5u);
    EXPECT_EQ(xpCreateImageIo(XP_FILE_TYPE_QM2)->ReadRating(a->getPath(), stored), XP_OK);
    EXPECT_EQ(stored, 0u);
    const std::string folder = xpGetDisplayPath(XpString::FromUtf8(files.Dir().string())).ToUtf8();
    EXPECT_EQ(boxes.shown, (std::vector<std::string>{"8193:The rating of \"c.qm2\" in \"" + folder +
                                                     "\" is kept in the workspace only: the file has no place for a "
                                                     "rating."}));
    // The base's press handling did not run: the selection is as it was.
    EXPECT_TRUE(tile(2).isSelected());
    EXPECT_FALSE(tile(0).isSelected());
    EXPECT_FALSE(tile(1).isSelected());
}

TEST_F(PlUIViewContentsTest, APressBesideTheRatingRowIsTheBasesPress)
{
    show();
    const XpRect bounds = tile(1).getPreviousBounds();
    view->clickAt(0, XpPoint(bounds.left + 40, bounds.top + 40));
    EXPECT_TRUE(tile(1).isSelected());
    EXPECT_EQ(b->getRating(), 1);
    // Right of the fifth mark's row: not a rating press either.
    const XpRect row = ratingRect(tile(0).getPreviousBounds());
    view->clickAt(0, XpPoint(row.right + 2, row.top + 6));
    EXPECT_EQ(a->getRating(), 2);
}

TEST_F(PlUIViewContentsTest, DrawsTilesWithCaptionsAndMarks)
{
    // The shipped marks when a look at the picture is wanted, else none.
    const bool look = std::getenv("XP_RENDER_DIR") != nullptr;
    plSetBitmapFolder(look ? XpString::FromUtf8(std::string(PELLORA_TEST_RESOURCES) + "/bitmaps") : resources.Root());
    show();
    // Grouped by folder: one header above the tiles.
    auto* style = dynamic_cast<PlUIStyleContents*>(view->getStyle());
    style->getGroupedContents()->groupBy(BbSortKey{bbSortName, 1}, BbSortKey{bbGroupFolderName, 1});
    XpRect content, placed;
    view->layout(XpRect(0, 0, 1000, 700), XpRect(0, 0, 1000, 700), &content, &placed, 0);
    // The anchor kept the tiles in place; back to the top.
    style->scrollTo(XpRect(0, 0, 1000, 700));
    for (int i = 0; i < 100 && style->commitChanges(); ++i) {
    }
    tile(1).setSelected(true);
    ASSERT_EQ(view->recreateScreen(1000, 700), XP_OK);
    view->getStyle()->draw(view->getScreen());
    const XpPixmapBgrBitmap& pixmap = *view->getScreen().getPixmap();
    if (look) {
        QImage image(pixmap.GetWidth(), pixmap.GetHeight(), QImage::Format_RGB888);
        for (int32_t y = 0; y < pixmap.GetHeight(); ++y)
            for (int32_t x = 0; x < pixmap.GetWidth(); ++x) {
                const auto& p = pixmap.GetPixelRow(y)[x];
                image.setPixel(x, y, qRgb(p.red, p.green, p.blue));
            }
        xpSaveTestRender(image, QStringLiteral("pellora-contents.png"));
    }
    plSetBitmapFolder(XpString());
    // The name line below each tile holds text; the selected tile is blue.
    auto inked = [&pixmap](const XpRect& r) {
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x)
                if (pixmap.GetPixelRow(y)[x].red < 128)
                    return true;
        return false;
    };
    for (int32_t i = 0; i < 3; ++i) {
        const XpRect& b = tile(i).getPreviousBounds();
        EXPECT_TRUE(inked(XpRect(b.left + 4, b.bottom + 2, b.right - 4, b.bottom + 14))) << i;
    }
    const XpRect& selected = tile(1).getPreviousBounds();
    const auto& p = pixmap.GetPixelRow(selected.top + 2)[selected.left + 2];
    EXPECT_EQ(int(p.red) * 65536 + int(p.green) * 256 + int(p.blue), 0 * 65536 + 133 * 256 + 208);
}

} // namespace pl_ui_view_contents_test
