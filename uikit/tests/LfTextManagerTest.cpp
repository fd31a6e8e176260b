// The text manager: its least-recently-used cache, layout and alignment
// rules over a fake backend of fixed widths, owner records, the screen font,
// and the Qt backend on the headless platform.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include <QImage>
#include <QPainter>

#include "uikit/LfApplication.h"
#include "uikit/LfLruCacheMap.h"
#include "uikit/LfQtTextBackend.h"
#include "uikit/LfTextManager.h"

namespace lf_text_manager_test {

namespace {

// Every character 7 pixels wide; a line as high as the font's pixel size.
class FakeBackend final : public LfTextBackend {
public:
    // Carries its pixel size so that measure can return it as the line height.
    struct Font : LfTextFont {
        explicit Font(int32_t pixels)
            : pixels(pixels)
        {
        }
        int32_t pixels;
    };
    // One draw call as the backend received it. Only the presence of a clip rectangle is kept, so
    // a test can tell a clipped draw from a free one but not where the clip lay.
    struct Drawn {
        int32_t x, y;
        bool clipped;
        XpString text;
    };

    // Counts calls that got past the manager's cache. Tests compare it before and after a request
    // to tell a hit from a miss; it is atomic because one test measures from two threads.
    std::atomic<int32_t> measured{0};
    int32_t dpi = 96;
    std::vector<int32_t> madeSizes;
    std::mutex drawnLock;  // drawing runs on several threads in one test
    // The tests read and clear this without the lock, which works because they do so only while no
    // second thread is drawing.
    std::vector<Drawn> drawn;

    int32_t logicalDpiY() override { return dpi; }
    XpString defaultFace() override { return XpString(u"Stock"); }
    // An exact comparison, so a name that differs only in case counts as unknown.
    bool hasFace(const XpString& face) override { return face == XpString(u"Known Face"); }
    XpSharedPtr<LfTextFont> createFont(const XpString&, int32_t pixelSize) override
    {
        madeSizes.push_back(pixelSize);
        return XpSharedPtr<LfTextFont>(new Font(pixelSize));
    }
    XpSize measure(const LfTextFont* font, const XpString& text) override
    {
        ++measured;
        // The downcast relies on the font having come from createFont above. "Hello" at 12 pixels
        // gives 5 * 7 = 35 by 12.
        return XpSize(7 * text.GetLength(), static_cast<const Font*>(font)->pixels);
    }
    XpString shorten(const LfTextFont*, const XpString& text, int32_t width) override
    {
        // One character's width is set aside for the ellipsis. For width 50: 50 / 7 = 7, less 1
        // keeps 6 characters, and with the ellipsis the result is 49 wide. Below 14 pixels nothing
        // but the ellipsis is left.
        const int32_t keep = std::max(0, width / 7 - 1);
        return XpString(text.GetString(), std::min(keep, text.GetLength())) + XpString(u"\u2026");
    }
    void draw(QPainter&, const LfTextFont*, int32_t x, int32_t y, const XpRect* clip, const XpString& text,
              const XpColor&) override
    {
        std::lock_guard<std::mutex> lock(drawnLock);
        drawn.push_back({x, y, clip != nullptr, text});
    }
};

// Gives each test a fresh manager over the fake backend. The manager owns the backend, and the raw
// pointer, taken before the move, is valid only as long as the manager lives. The painter is
// declared after the image so that it is destroyed first.
struct LfTextManagerTest : ::testing::Test {
    LfTextManagerTest()
    {
        auto owned = std::make_unique<FakeBackend>();
        backend = owned.get();
        manager = std::make_unique<LfTextManager>(std::move(owned));
        painter.begin(&image);
    }
    ~LfTextManagerTest() override { painter.end(); }

    FakeBackend* backend = nullptr;
    std::unique_ptr<LfTextManager> manager;
    QImage image{4, 4, QImage::Format_RGB32};
    QPainter painter;
};

XpString numbered(const char16_t* stem, int32_t n)
{
    // Letters repeat after 26: n = 0 and n = 26 both end in "A". Callers that need distinct keys
    // must stay below 26.
    return XpString(stem) + XpString(std::u16string(1, char16_t(u'A' + n % 26)).c_str());
}

} // namespace

TEST(LfLruCacheMap, EvictsTheLeastRecentlyUsedAndHitsMoveToTheBack)
{
    LfUtil::LRUCacheMap<XpString, int32_t> bucket(12);
    for (int32_t i = 0; i < 12; ++i)
        bucket.put(numbered(u"text ", i), i);
    // The order is now 1 to 11, then 0, which makes 1 the next to be evicted.
    ASSERT_NE(bucket.get(numbered(u"text ", 0)), nullptr);  // 0 becomes the newest
    EXPECT_EQ(bucket.entries().back().second, 0);
    bucket.put(numbered(u"text ", 12), 12);  // the thirteenth
    EXPECT_EQ(bucket.size(), 12u);
    EXPECT_TRUE(bucket.contains(numbered(u"text ", 0)));
    EXPECT_FALSE(bucket.contains(numbered(u"text ", 1)));  // the oldest went
    bucket.put(numbered(u"text ", 5), 55);  // an existing key: new value, newest
    EXPECT_EQ(bucket.entries().back().second, 55);
    EXPECT_EQ(bucket.size(), 12u);
    // The hash is the plain sum of the code units, 131 here, so the order of the characters
    // doesn't affect it.
    EXPECT_EQ(LfUtil::LRUHash<XpString>()(XpString(u"AB")), 65u + 66u);
}

TEST(LfLruCacheMap, RemoveDropsOneKeyAndKeepsTheOrderOfTheRest)
{
    LfUtil::LRUCacheMap<XpString, int32_t> bucket(3);
    for (int32_t i = 0; i < 3; ++i)
        bucket.put(numbered(u"text ", i), i);
    EXPECT_TRUE(bucket.remove(numbered(u"text ", 1)));
    EXPECT_FALSE(bucket.remove(numbered(u"text ", 1)));
    // A missing key yields null and is not inserted, as the size below confirms.
    EXPECT_EQ(bucket.get(numbered(u"text ", 1)), nullptr);
    ASSERT_EQ(bucket.size(), 2u);
    EXPECT_EQ(bucket.entries().front().second, 0);
    EXPECT_EQ(bucket.entries().back().second, 2);
    // The freed place takes a new key without evicting anybody.
    bucket.put(numbered(u"text ", 3), 3);
    EXPECT_EQ(bucket.size(), 3u);
    EXPECT_TRUE(bucket.contains(numbered(u"text ", 0)));
    // The contains call just before did not count as a use: 0 is still the oldest and is the one
    // to go.
    EXPECT_TRUE(bucket.evictOldest());
    EXPECT_FALSE(bucket.contains(numbered(u"text ", 0)));
}

TEST_F(LfTextManagerTest, TheOuterCacheKeepsAtMost512Buckets)
{
    // Texts differing in their first unit's low byte fall into distinct buckets.
    for (int32_t i = 0; i < 600; ++i) {
        XpString text(std::u16string(1, char16_t(0x100 + i)).c_str());
        text += XpString(u"x");
        // The low byte repeats after 256 texts, so the height steps up with it: i = 0 and i = 256
        // share low byte 0 but ask for heights 12 and 13. That makes 600 different pairs, 88 more
        // than the cache holds.
        manager->measureText(text, 12 + i / 256);
    }
    EXPECT_EQ(manager->bucketCount(), 512u);
}

TEST_F(LfTextManagerTest, MeasuringUsesTheCacheAndKeepsHeightsApart)
{
    // Empty text or a zero height returns before any work: no measuring, no bucket and no font, as
    // the three counters below check.
    EXPECT_EQ(manager->measureText(XpString(), 12), XpSize(0, 0));
    EXPECT_EQ(manager->measureText(XpString(u"abc"), 0), XpSize(0, 0));
    EXPECT_EQ(backend->measured, 0);
    EXPECT_EQ(manager->bucketCount(), 0u);
    EXPECT_EQ(manager->fontCount(), 0u);

    EXPECT_EQ(manager->measureText(XpString(u"Caption"), 12), XpSize(49, 12));
    EXPECT_EQ(manager->measureText(XpString(u"Caption"), 12), XpSize(49, 12));
    EXPECT_EQ(backend->measured, 1);
    // 140 and 12 share their low seven bits, yet each keeps its own size.
    EXPECT_EQ(manager->measureText(XpString(u"Caption"), 140), XpSize(49, 140));
    // Asked again after 140 to show that the larger height did not overwrite this entry; the count
    // stays at one measurement per height.
    EXPECT_EQ(manager->measureText(XpString(u"Caption"), 12), XpSize(49, 12));
    EXPECT_EQ(backend->measured, 2);
}

TEST_F(LfTextManagerTest, AlignmentPutsTheTextWhereTheFlagsSay)
{
    // "Hello" is 35 x 12.
    struct Case {
        uint32_t flags;
        int32_t x, y;
    };
    const XpRect rect(10, 20, 110, 70);
    // The rectangle is 100 x 50. Right and bottom give 110 - 35 = 75 and 70 - 12 = 58. Centred, 65
    // spare pixels put x at 10 + 32 = 42, the half pixel dropped, and y at 20 + 38 / 2 = 39.
    for (const Case& c : {Case{0, 10, 20}, Case{LF_TEXT_RIGHT | LF_TEXT_BOTTOM, 75, 58},
                          Case{LF_TEXT_CENTER | LF_TEXT_VCENTER, 42, 39}, Case{LF_TEXT_CENTER, 42, 20}}) {
        backend->drawn.clear();
        manager->drawText(0, painter, XpString(u"Hello"), rect, 12, XpColor(0, 0, 0), c.flags);
        ASSERT_EQ(backend->drawn.size(), 1u);
        EXPECT_EQ(backend->drawn[0].x, c.x) << c.flags;
        EXPECT_EQ(backend->drawn[0].y, c.y) << c.flags;
        EXPECT_FALSE(backend->drawn[0].clipped);
    }
    backend->drawn.clear();
    manager->drawText(0, painter, XpString(), rect, 12, XpColor(), LF_TEXT_CENTER);
    manager->drawText(0, painter, XpString(u"x"), rect, 0, XpColor(), LF_TEXT_CENTER);
    EXPECT_TRUE(backend->drawn.empty());
}

TEST_F(LfTextManagerTest, ShortenedTextsAreRecordedAndLaidOutAgainForAnotherWidth)
{
    const XpString text(u"A rather long caption");  // 147 wide
    manager->drawText(3, painter, text, XpRect(0, 0, 50, 20), 12, XpColor(), LF_TEXT_SHORTEN);
    ASSERT_EQ(backend->drawn.size(), 1u);
    EXPECT_EQ(backend->drawn[0].text, XpString(u"A rath\u2026"));
    EXPECT_FALSE(backend->drawn[0].clipped);  // the shortened text fits
    std::vector<XpSharedPtr<LfTextData>> records = manager->records(3);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]->text, text);
    EXPECT_EQ(records[0]->shownText, XpString(u"A rath\u2026"));
    // The record holds the area of the shown text, 7 characters of 7 pixels, not the 50 x 20
    // rectangle that was passed in.
    EXPECT_EQ(records[0]->rect, XpRect(0, 0, 49, 12));

    const int32_t measuredBefore = backend->measured;
    manager->drawText(3, painter, text, XpRect(0, 0, 50, 20), 12, XpColor(), LF_TEXT_SHORTEN);
    EXPECT_EQ(backend->measured, measuredBefore);  // same width: from the cache
    manager->drawText(3, painter, text, XpRect(0, 0, 80, 20), 12, XpColor(), LF_TEXT_SHORTEN);
    EXPECT_GT(backend->measured, measuredBefore);
    // 80 / 7 = 11, so ten characters and the ellipsis. The layout made for width 50 must not be
    // reused here.
    EXPECT_EQ(backend->drawn.back().text, XpString(u"A rather l\u2026"));

    // A laid-out text wider than its rectangle is clipped, never with 0x200.
    manager->drawText(4, painter, text, XpRect(0, 0, 50, 20), 12, XpColor(), LF_TEXT_CENTER);
    EXPECT_TRUE(backend->drawn.back().clipped);
    manager->drawText(4, painter, text, XpRect(0, 0, 50, 20), 12, XpColor(), LF_TEXT_CENTER | LF_TEXT_NOCLIP);
    EXPECT_FALSE(backend->drawn.back().clipped);
    EXPECT_TRUE(manager->records(4).empty());  // not shortened: no record
    // A text that fits is not recorded.
    manager->drawText(5, painter, XpString(u"Fits"), XpRect(0, 0, 50, 20), 12, XpColor(), LF_TEXT_SHORTEN);
    EXPECT_TRUE(manager->records(5).empty());
}

TEST_F(LfTextManagerTest, MeasuringAndRecordingFromTwoThreads)
{
    auto work = [this](int32_t owner) {
        // A QPainter must not be shared between threads, so each run of the lambda paints on its
        // own image.
        QImage local(4, 4, QImage::Format_RGB32);
        QPainter localPainter(&local);
        for (int32_t i = 0; i < 300; ++i) {
            // Of the 40 numbers only 26 texts differ, so both threads keep asking for the same
            // entries and mix hits with misses. Each text has 9 characters and is 63 wide, too
            // wide for the 30 pixels below, so every draw is shortened and recorded.
            const XpString text = numbered(u"caption ", i % 40);
            EXPECT_EQ(manager->measureText(text, 12 + i % 3), XpSize(7 * 9, 12 + i % 3));
            manager->drawText(owner, localPainter, text, XpRect(0, 0, 30, 20), 12, XpColor(), LF_TEXT_SHORTEN);
        }
    };
    std::thread other(work, 7);
    work(8);
    other.join();
    // Repeated texts are not merged: one record per draw, kept apart by owner. The three fonts are
    // heights 12, 13 and 14, shared by both threads.
    EXPECT_EQ(manager->records(7).size(), 300u);
    EXPECT_EQ(manager->records(8).size(), 300u);
    EXPECT_EQ(manager->fontCount(), 3u);
}

TEST_F(LfTextManagerTest, OwnerKeys)
{
    manager->drawText(1, painter, XpString(u"Too long for it"), XpRect(0, 0, 30, 20), 12, XpColor(), LF_TEXT_SHORTEN);
    manager->drawText(2, painter, XpString(u"Too long for it"), XpRect(0, 0, 30, 20), 12, XpColor(), LF_TEXT_SHORTEN);
    // Passing 0 asks for a key without records: 3 while 1 and 2 hold some, 2 once that owner is
    // emptied, and 1 when none are left. A nonzero key is emptied and returned, leaving other
    // owners alone.
    EXPECT_EQ(manager->resetOwner(0), 3);
    EXPECT_EQ(manager->resetOwner(0), 3);  // nothing reserved
    EXPECT_EQ(manager->resetOwner(2), 2);
    EXPECT_TRUE(manager->records(2).empty());
    EXPECT_EQ(manager->records(1).size(), 1u);
    EXPECT_EQ(manager->resetOwner(0), 2);
    manager->clearOwner(1);
    EXPECT_EQ(manager->resetOwner(0), 1);
}

TEST_F(LfTextManagerTest, ScreenFontInPixelsAndOnlyKnownFaces)
{
    EXPECT_EQ(manager->height(), 12);
    EXPECT_TRUE(manager->setFont(XpString(u"Known Face"), 9));
    EXPECT_EQ(manager->height(), 12);  // 9 points at 96 dots per inch
    EXPECT_EQ(manager->face(), XpString(u"Known Face"));
    manager->font();
    // One font in total, although the face was set and the font then requested.
    EXPECT_EQ(backend->madeSizes, (std::vector<int32_t>{12}));

    EXPECT_FALSE(manager->setFont(XpString(u"known face"), 9));  // not exactly that name
    EXPECT_EQ(manager->face(), XpString(u"Known Face"));
    // The resolution is changed after the manager was built, so setFont has to read it anew: 10 *
    // 120 / 72 = 16.67.
    backend->dpi = 120;
    manager->setFont(XpString(u"Known Face"), 10);
    EXPECT_EQ(manager->height(), 17);  // 16.67 rounded
}

TEST(LfQtTextBackend, MeasuresShortensAndClipsWithARealFont)
{
    // Needs DejaVu Sans installed on the machine. Real glyph widths vary, so the checks below are
    // bounds, not exact sizes.
    LfTextManager manager;  // the Qt backend
    EXPECT_TRUE(manager.setFont(XpString(u"DejaVu Sans"), 9));
    EXPECT_FALSE(manager.setFont(XpString(u"No Such Face At All"), 9));
    EXPECT_EQ(manager.face(), XpString(u"DejaVu Sans"));

    const XpSize one = manager.measureText(XpString(u"Photograph"), 12);
    EXPECT_GT(one.x, 30);
    EXPECT_GE(one.y, 12);
    EXPECT_GT(manager.measureText(XpString(u"Photograph"), 40).x, one.x * 2);

    // A shortened caption stays inside its rectangle; nothing outside changes.
    QImage image(200, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter painter(&image);
        manager.drawText(1, painter, XpString(u"A caption far too long for its box"), XpRect(20, 10, 80, 30), 12,
                         XpColor(0, 0, 0), LF_TEXT_SHORTEN);
    }
    int32_t inside = 0;
    int32_t outside = 0;
    for (int32_t y = 0; y < image.height(); ++y) {
        for (int32_t x = 0; x < image.width(); ++x) {
            // Any pixel that is not pure white counts, including the faint edges of smoothed
            // glyphs.
            if (image.pixel(x, y) == qRgb(255, 255, 255))
                continue;
            (x >= 20 && x < 80 && y >= 10 && y < 30 ? inside : outside)++;
        }
    }
    EXPECT_GT(inside, 0);
    EXPECT_EQ(outside, 0);
    std::vector<XpSharedPtr<LfTextData>> records = manager.records(1);
    ASSERT_EQ(records.size(), 1u);
    // The full caption has 34 characters, so a shown text of that length would mean nothing was
    // cut.
    EXPECT_TRUE(records[0]->shownText.GetLength() < 34);
    EXPECT_LE(records[0]->rect.Width(), 60);
}

TEST(LfApplication, LifetimeOfTheGlobal)
{
    // Clears whatever instance exists, so that the test starts from none. It also ends with none:
    // a later test that needs the global must create it itself.
    EXPECT_TRUE(LfApplication::destroy());
    EXPECT_EQ(LfApplication::instance(), nullptr);
    LfApplication* made = LfApplication::create();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(LfApplication::instance(), made);
    ASSERT_NE(made->textManager(), nullptr);
    EXPECT_EQ(made->textManager()->height(), 12);
    EXPECT_TRUE(LfApplication::destroy());
    EXPECT_EQ(LfApplication::instance(), nullptr);
}

} // namespace lf_text_manager_test
