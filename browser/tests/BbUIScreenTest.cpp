/*
 * Draws onto small in-memory screens and checks the resulting pixels for fills, frames,
 * placeholders, fitted and scaled pictures, version stacks and badges, and checks the rubber
 * band's rectangle arithmetic. The fixture joins a black 64 x 48 screen to a draw visitor, and
 * helpers make flat pictures, records and tiles to feed it. Results are compared either pixel by
 * pixel through at(), or as a whole through bytesOf() against a second screen painted by other
 * means. Drawings pile up on the same pixels, so tests call clear() before a step that needs an
 * empty background.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BrowserTestFiles.h"
#include "browser/BbBadgeManager.h"
#include "browser/BbContents.h"
#include "browser/BbUIDrawVisitor.h"
#include "browser/BbUIObject.h"
#include "browser/BbUIScreen.h"
#include "engine/core/RawVersionPreviewList.h"
#include "fixtures/XpTempDir.h"
#include "uikit/LfPixmapDraw.h"
#include "uikit/LfTextManager.h"

namespace bb_ui_screen_test {

using namespace browser;

namespace {

// Holds the channels as ints in red, green, blue order, whatever their order in memory, so that
// expected values read naturally.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Rgb.
// It makes failures print the three channels.
void PrintTo(const Rgb& c, std::ostream* os)
{
    *os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// Does no range check: the screen must have pixels, and x and y must lie inside it.
Rgb at(const BbUIScreen& screen, int32_t x, int32_t y)
{
    const XpPixelBGR<uint8_t>& p = screen.getPixmap()->GetPixelRow(y)[x];
    return {p.red, p.green, p.blue};
}

// Every pixel byte of the screen, row padding left out.
std::vector<uint8_t> bytesOf(const BbUIScreen& screen)
{
    std::vector<uint8_t> out;
    const XpPixmapBgrBitmap& pixmap = *screen.getPixmap();
    for (int32_t y = 0; y < pixmap.GetHeight(); ++y) {
        const uint8_t* row = reinterpret_cast<const uint8_t*>(pixmap.GetPixelRow(y));
        // A pixel is three bytes, so a row 64 wide gives 192 bytes and the fixture's screen 9216.
        // Leaving the padding out lets two screens be compared by visible content alone.
        out.insert(out.end(), row, row + 3 * pixmap.GetWidth());
    }
    return out;
}

// Narrows each value to a byte, so callers must pass 0 to 255.
void put(XpPixelBGR<uint8_t>& p, int r, int g, int b)
{
    p.red = uint8_t(r);
    p.green = uint8_t(g);
    p.blue = uint8_t(b);
}

std::unique_ptr<XpPixmapBgrBitmap> flat24(int32_t w, int32_t h, Rgb c)
{
    auto pixmap = std::make_unique<XpPixmapBgrBitmap>();
    // ASSERT_EQ can't be used here, because it returns without a value and this function has to
    // return one.
    EXPECT_EQ(pixmap->Allocate(w, h), XP_OK);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            put(pixmap->GetPixelRow(y)[x], c.r, c.g, c.b);
    return pixmap;
}

// A record whose current version (0) has the thumbnail.
XpSharedPtr<BbContents> recordWith(const XpSharedPtr<XpPixmapBase>& thumbnail, int32_t state = bbVersionRead)
{
    XpSharedPtr<BbContents> contents(new BbContents(u"/p/a.jpg", XpSharedPtr<BbContents>(), u"/p/a.jpg"));
    contents->setVersionCount(1);
    contents->setCurrentVersion(0);
    // The thumbnail may be null: the placeholder and badge tests pass none and leave it to the
    // state to decide what shows.
    contents->setThumbnail(thumbnail, 0);
    contents->setVersionState(state, 0);
    return contents;
}

std::unique_ptr<BbUIObjectContents> tileOf(const XpSharedPtr<BbContents>& contents, int32_t level = 255)
{
    auto tile = std::make_unique<BbUIObjectContents>(contents);
    // Drawing blends by the previous display level, the one a commit stores, so a tile that never
    // went through a commit needs it set by hand.
    tile->setPreviousDisplayLevel(level);
    return tile;
}

// The visitor keeps pointers to the managers and the screen. They are declared before it, so they
// are built first and destroyed last.
class BbUIScreenTest : public ::testing::Test {
protected:
    LfTextManager texts;
    BbBadgeManager badges;
    BbUIScreen screen;
    BbUIDrawVisitor draw{&texts, &badges};

    void SetUp() override
    {
        // Set before create(), which fills the new pixels with the background colour of that
        // moment.
        screen.setBackgroundColor(XpColor(0, 0, 0));
        ASSERT_EQ(screen.create(64, 48), XP_OK);
        draw.setScreen(&screen);
    }
};

} // namespace

// Takes one screen through several create() calls, a failed one and a release.
TEST(BbUIScreen, CreateClearsToTheBackground)
{
    BbUIScreen screen;
    EXPECT_EQ(screen.getPixmap(), nullptr);
    EXPECT_EQ(screen.getHighlightColor(), XpColor(49, 106, 197));
    ASSERT_EQ(screen.create(13, 7), XP_OK);
    const XpPlaneBase* plane = screen.getPixmap()->GetPlane(0);
    // Reads stride times height bytes, so the fill is checked in any row padding as well. The
    // default background is white, hence 255 throughout.
    const std::vector<uint8_t> all(plane->GetData(), plane->GetData() + plane->GetStride() * plane->GetHeight());
    EXPECT_EQ(all, std::vector<uint8_t>(all.size(), 255));   // padding included

    screen.setBackgroundColor(XpColor(0, 0, 0));
    ASSERT_EQ(screen.create(20, 10), XP_OK);
    EXPECT_EQ(screen.getPixmap()->GetWidth(), 20);
    // 20 x 10 pixels of 3 bytes each make 600.
    EXPECT_EQ(bytesOf(screen), std::vector<uint8_t>(600, 0));
    screen.setBackgroundColor(XpColor(10, 20, 30));
    ASSERT_EQ(screen.create(2, 1), XP_OK);
    // Bytes lie in blue, green, red order, so (10, 20, 30) is stored as 30, 20, 10.
    EXPECT_EQ(bytesOf(screen), (std::vector<uint8_t>{30, 20, 10, 30, 20, 10}));

    // No pixels: drawing skips the screen.
    EXPECT_NE(screen.create(-1, 5), XP_OK);
    // A failed create() leaves no pixels behind, although the 2 x 1 screen before it was good.
    EXPECT_FALSE(screen.hasPixels());
    // Null managers are enough for clear() and fillRect().
    BbUIDrawVisitor draw(nullptr, nullptr);
    draw.setScreen(&screen);
    draw.clear();
    draw.fillRect(XpRect(0, 0, 5, 5), XpColor(1, 2, 3));
    // Releasing drops the pixmap but keeps the colours.
    screen.release();
    EXPECT_EQ(screen.getPixmap(), nullptr);
    EXPECT_EQ(screen.getBackgroundColor(), XpColor(10, 20, 30));
}

// The band spans from a fixed anchor to the latest point. Outside begin() and end(), update()
// returns false and the rectangle stays empty.
TEST(BbUIScreen, RubberBand)
{
    BbUIRubberBand band;
    EXPECT_FALSE(band.update(XpPoint(5, 5)));
    EXPECT_EQ(band.getRect(), XpRect());
    band.begin(XpPoint(100, 80));
    // The point lies up and left of the anchor, so the corners are swapped to keep left <= right
    // and top <= bottom.
    EXPECT_TRUE(band.update(XpPoint(40, 20)));
    EXPECT_EQ(band.getRect(), XpRect(40, 20, 100, 80));
    band.update(XpPoint(100, 80));
    EXPECT_EQ(band.getRect(), XpRect(100, 80, 100, 80));
    EXPECT_TRUE(band.getRect().IsEmpty());
    // Each axis is ordered by itself: x runs from the anchor to 120, while y runs from 30 up to
    // the anchor's 80.
    band.update(XpPoint(120, 30));
    EXPECT_EQ(band.getRect(), XpRect(100, 30, 120, 80));
    EXPECT_EQ(band.getAnchor(), XpPoint(100, 80));
    band.end();
    EXPECT_FALSE(band.update(XpPoint(1, 1)));
    EXPECT_EQ(band.getRect(), XpRect());
    EXPECT_FALSE(band.isActive());
}

TEST_F(BbUIScreenTest, FillsAndFramesClipToTheScreen)
{
    // The frame is one pixel thick and its right and bottom edges are exclusive, so it covers x -2
    // to 3 and y 2 to 5. Columns -2 and -1 are cut off, which leaves x 0 inside the frame.
    draw.drawFrame(XpRect(-2, 2, 4, 6), XpColor(1, 2, 3), XpColor(200, 100, 50));
    EXPECT_EQ(at(screen, 0, 2), (Rgb{200, 100, 50}));    // top row
    EXPECT_EQ(at(screen, 3, 3), (Rgb{200, 100, 50}));    // right column
    EXPECT_EQ(at(screen, 1, 5), (Rgb{200, 100, 50}));    // bottom row
    EXPECT_EQ(at(screen, 0, 3), (Rgb{1, 2, 3}));         // inside (the left column lies off screen)
    EXPECT_EQ(at(screen, 4, 3), (Rgb{0, 0, 0}));
    // Runs past both far edges, so only x 60 to 63 and y 40 to 47 are painted.
    draw.fillRect(XpRect(60, 40, 100, 100), XpColor(9, 9, 9));
    EXPECT_EQ(at(screen, 63, 47), (Rgb{9, 9, 9}));
    EXPECT_EQ(at(screen, 59, 47), (Rgb{0, 0, 0}));
    draw.clear();
    EXPECT_EQ(bytesOf(screen), std::vector<uint8_t>(64 * 48 * 3, 0));
}

TEST_F(BbUIScreenTest, PlaceholderAndFittedPicture)
{
    // No picture yet: white box, (224, 223, 223) frame, full strength.
    const XpSharedPtr<BbContents> empty = recordWith(XpSharedPtr<XpPixmapBase>(), bbVersionUnknown);
    // The level of 100 must have no effect on the placeholder: frame and box come out in their
    // full colours.
    draw.drawTile(*tileOf(empty, 100), XpRect(2, 2, 30, 20), false);
    EXPECT_EQ(at(screen, 2, 2), (Rgb{224, 223, 223}));
    EXPECT_EQ(at(screen, 29, 19), (Rgb{224, 223, 223}));
    EXPECT_EQ(at(screen, 10, 10), (Rgb{255, 255, 255}));
    EXPECT_EQ(at(screen, 30, 10), (Rgb{0, 0, 0}));

    // A 40 x 20 picture in a 20 x 20 tile: 20 x 10 at (0, 5), inset 0.
    draw.clear();
    const XpSharedPtr<XpPixmapBase> red(flat24(40, 20, {200, 10, 20}).release());
    const XpSharedPtr<BbContents> contents = recordWith(red);
    // The width limits the scale: the height is 20 * 20 / 40 = 10, and the top margin (20 - 10) /
    // 2 = 5.
    draw.drawTile(*tileOf(contents), XpRect(0, 0, 20, 20), false);
    BbUIScreen expected;
    expected.setBackgroundColor(XpColor(0, 0, 0));
    ASSERT_EQ(expected.create(64, 48), XP_OK);
    for (int32_t y = 5; y < 15; ++y)
        for (int32_t x = 0; x < 20; ++x)
            put(expected.getPixmap()->GetPixelRow(y)[x], 200, 10, 20);
    EXPECT_EQ(bytesOf(screen), bytesOf(expected));

    // Odd room: halves truncate. 40 x 20 into 21 x 21 → 21 x 10 at (0, 5).
    draw.clear();
    // The height 20 * 21 / 40 = 10.5 becomes 10, and the margin (21 - 10) / 2 becomes 5. On the
    // screen the picture covers y 15 to 24.
    draw.drawTile(*tileOf(contents), XpRect(10, 10, 31, 31), false);
    EXPECT_EQ(at(screen, 10, 14), (Rgb{0, 0, 0}));
    EXPECT_EQ(at(screen, 10, 15), (Rgb{200, 10, 20}));
    EXPECT_EQ(at(screen, 30, 24), (Rgb{200, 10, 20}));
    EXPECT_EQ(at(screen, 30, 25), (Rgb{0, 0, 0}));

    // A 1 x 100 tile draws nothing.
    draw.clear();
    // At a width of 1 the height would be 20 * 1 / 40, which truncates to 0.
    draw.drawTile(*tileOf(contents), XpRect(5, 0, 6, 100), false);
    EXPECT_EQ(bytesOf(screen), std::vector<uint8_t>(64 * 48 * 3, 0));
}

// Draws each case through the visitor and again by calling the expected routine directly, then
// compares every pixel.
TEST_F(BbUIScreenTest, PicturesGoThroughTheRoutinesOfTheirDepth)
{
    // A checkerboard, so that smooth and nearest scaling differ.
    auto board24 = flat24(16, 16, {0, 0, 0});
    auto board32 = std::make_unique<XpPixmapBgraBitmap>();
    ASSERT_EQ(board32->Allocate(16, 16), XP_OK);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            const uint8_t v = ((x + y) % 2) ? 250 : 10;
            put(board24->GetPixelRow(y)[x], v, 255 - v, v);
            XpPixelBGRA<uint8_t>& q = board32->GetPixelRow(y)[x];
            q.red = v;
            q.green = uint8_t(255 - v);
            q.blue = v;
            // Two different alpha values, so that a routine ignoring alpha would give other
            // pixels.
            q.alpha = uint8_t(v == 250 ? 255 : 128);
        }
    using Routine = void (*)(XpPixmapBase&, int32_t, int32_t, int32_t, int32_t, const XpPixmapBase&, int32_t, int32_t,
                             int32_t, int32_t, int32_t);
    struct Case {
        const XpPixmapBase* source;
        int32_t smooth, w, h;
        Routine reference;
    };
    // Smooth scaling is used only when neither side grows: 16 x 16 to 10 x 7 shrinks both ways,
    // but 10 x 20 is taller than the source and falls back to the nearest routine.
    const Case cases[] = {
        {board24.get(), 1, 10, 7, lfDrawPixmap24Smooth}, {board24.get(), 0, 10, 7, lfDrawPixmap24},
        {board24.get(), 1, 10, 20, lfDrawPixmap24},       // larger in one direction: nearest
        {board32.get(), 1, 10, 7, lfDrawPixmap32Smooth}, {board32.get(), 0, 10, 7, lfDrawPixmap32},
    };
    for (const Case& c : cases) {
        draw.clear();
        draw.setSmooth(c.smooth);
        draw.drawPixmapAt(*c.source, 3, 4, c.w, c.h, 200);
        BbUIScreen expected;
        expected.setBackgroundColor(XpColor(0, 0, 0));
        ASSERT_EQ(expected.create(64, 48), XP_OK);
        c.reference(*expected.getPixmap(), 3, 4, c.w, c.h, *c.source, 0, 0, 16, 16, 200);
        EXPECT_EQ(bytesOf(screen), bytesOf(expected)) << c.source->GetBitsPerPixel(0) << " bits, smooth " << c.smooth
                                                      << ", " << c.w << " x " << c.h;
    }
    // Fitted into a rectangle, or stretched over it.
    draw.clear();
    draw.setSmooth(0);
    // Fitting the square into 30 x 10 gives 10 x 10 with a left margin of (30 - 10) / 2 = 10, so x
    // 9 is still background. Neither colour of the board is black, so any painted pixel differs
    // from it.
    draw.drawPixmapInRect(*board24, XpRect(0, 0, 30, 10), true, 255);
    EXPECT_EQ(at(screen, 9, 5), (Rgb{0, 0, 0}));
    EXPECT_NE(at(screen, 10, 5), (Rgb{0, 0, 0}));
    draw.drawPixmapInRect(*board24, XpRect(0, 20, 30, 30), false, 255);
    EXPECT_NE(at(screen, 0, 25), (Rgb{0, 0, 0}));
    // Nothing for an empty region.
    draw.clear();
    draw.drawPixmap(*board24, 0, 0, 0, 5, 0, 0, 16, 16, 255);
    EXPECT_EQ(bytesOf(screen), std::vector<uint8_t>(64 * 48 * 3, 0));
}

TEST_F(BbUIScreenTest, VersionStack)
{
    // Declared first and so destroyed last, after the contents whose previews were made in it.
    xpfixtures::XpTempDir temp;
    const XpSharedPtr<XpPixmapBase> picture(flat24(20, 20, {90, 90, 90}).release());
    const XpSharedPtr<BbContents> contents = recordWith(picture);
    contents->setVersionPreviews(browsertest::threeVersionPreviews(temp));
    // A 20 x 20 picture in a 20 x 20 tile at (4, 4): x = y = 4, fw = fh = 20.
    const XpRect rect(4, 4, 24, 24);
    const Rgb white{255, 255, 255}, none{0, 0, 0};

    contents->setVersionCount(2);
    // Two versions give one pair of bars, one below the picture and one to its right. The bar
    // below starts at x 4 + 5 = 9 and y 4 + 20 + 2 = 26.
    draw.drawTile(*tileOf(contents), rect, true);
    EXPECT_EQ(at(screen, 9, 26), white);     // bar below: (x + 5, y + fh + 2)
    EXPECT_EQ(at(screen, 27, 27), white);    // its last pixel (x + 5 + fw - 2, y + fh + 3)
    EXPECT_EQ(at(screen, 28, 26), none);     // one past its end
    EXPECT_EQ(at(screen, 26, 9), white);     // bar to the right: (x + fw + 2, y + 5)
    EXPECT_EQ(at(screen, 14, 30), none);     // no second pair
    EXPECT_EQ(at(screen, 23, 4), white);     // the count's frame, top-right corner of the picture
    EXPECT_EQ(at(screen, 22, 5), (Rgb{0, 0, 0}));   // its black inside (text masked beyond)

    draw.clear();
    contents->setVersionCount(3);
    // The third version adds a second pair further out, at x 4 + 10 = 14 and y 4 + 20 + 6 = 30.
    draw.drawTile(*tileOf(contents), rect, true);
    EXPECT_EQ(at(screen, 14, 30), white);    // (x + 10, y + fh + 6)
    EXPECT_EQ(at(screen, 30, 14), white);    // (x + fw + 6, y + 10)

    // Without the stack flag only the picture.
    draw.clear();
    draw.drawTile(*tileOf(contents), rect, false);
    EXPECT_EQ(at(screen, 9, 26), none);
    // The corner shows the picture's own grey, so the count is gone together with the bars.
    EXPECT_EQ(at(screen, 23, 4), (Rgb{90, 90, 90}));
}

TEST_F(BbUIScreenTest, BadgesAndFailedPictures)
{
    // An index without a badge gives null, whether it is negative or not.
    EXPECT_FALSE(badges.getBadge(8));
    EXPECT_FALSE(badges.getBadge(-1));
    EXPECT_FALSE(badges.getBadge(0));
    EXPECT_FALSE(badges.getBadge(7));
    struct Case {
        int32_t state;
        int32_t fileType;
        int32_t slot;   // -1: none
    };
    // The state picks failed or missing, and the file type moves the slot by two: 2 and 3 for the
    // first type, 4 and 5 for the second. Unknown and read versions have no badge.
    const Case cases[] = {{bbVersionFailed, 0x10000101, 2}, {bbVersionFailed, 0x20000100, 4},
                          {bbVersionMissing, 0x10000101, 3}, {bbVersionMissing, 0x20000100, 5},
                          {bbVersionUnknown, 0x10000101, -1}, {bbVersionRead, 0x20000100, -1}};
    for (const Case& c : cases) {
        const XpSharedPtr<BbContents> contents = recordWith(XpSharedPtr<XpPixmapBase>(), c.state);
        contents->setFileTypeAt(c.fileType, 0);
        const XpSharedPtr<XpPixmapBase> badge = badges.getStateBadge(*contents);
        if (c.slot < 0) {
            EXPECT_FALSE(badge) << c.state;
        } else {
            ASSERT_TRUE(badge) << c.state;
            // Compares pointers: the same shared badge is handed out, not a copy.
            EXPECT_EQ(badge.get(), badges.getBadge(c.slot).get());
        }
        EXPECT_FALSE(badges.getCornerBadge(*contents));
    }

    // A failed picture: the blended frame and the mark, centred.
    const XpSharedPtr<BbContents> failed = recordWith(XpSharedPtr<XpPixmapBase>(), bbVersionFailed);
    // Unlike the placeholder, a failed picture is blended by its level. The white box over black
    // gives (255 * 128) >> 8 = 127.
    draw.drawTile(*tileOf(failed, 128), XpRect(0, 0, 40, 40), false);
    // 0 + (((179 - 0) * 128) >> 8) = 89; white: 127.
    EXPECT_EQ(at(screen, 0, 0), (Rgb{89, 89, 89}));
    EXPECT_EQ(at(screen, 1, 1), (Rgb{127, 127, 127}));
    // The 24 x 24 mark sits at (8, 8); its dark frame blended at 128.
    EXPECT_EQ(at(screen, 8, 20), (Rgb{(127 + ((96 - 127) * 128 >> 8)), (127 + ((96 - 127) * 128 >> 8)),
                                      (127 + ((96 - 127) * 128 >> 8))}));
    // The mark starts at (40 - 24) / 2 = 8, so x 7 still shows the box. The frame value checked
    // just before works out as 111: (96 - 127) * 128 is -3968, and the shift rounds down to -16.
    EXPECT_EQ(at(screen, 7, 20), (Rgb{127, 127, 127}));
}

} // namespace bb_ui_screen_test
