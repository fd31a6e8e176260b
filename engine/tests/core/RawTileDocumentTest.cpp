/*
 * Tests of the tile document, which holds an image at three sizes, cuts each size into tiles and
 * remembers how far each tile has been developed. Most tests attach a synthetic parser and a
 * logging processor, so they can count set-ups, records taken and table rebuilds without
 * developing anything. A tile's state is a number, and a change of settings lowers states to the
 * point from which work has to start again. Planes are built only when first asked for, so a test
 * that cares about build counts must read them before it touches a plane.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TestTileDocument.h"
#include "engine/core/EngineResult.h"
#include "engine/core/RawTileDocument.h"

namespace raw_tile_document_test {

using namespace vize_moriva;
using vize_moriva::testing::openedDocument;
using vize_moriva::testing::ProcessorLog;
using vize_moriva::testing::TestParser;
using vize_moriva::testing::testProcessorFactory;

namespace {

// Both corners belong to the rectangle: the second tile of a row of 256 pixel tiles runs from 256
// to 511, not to 512.
void expectRect(const InclusiveRect& r, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    EXPECT_EQ(r.x0, x0);
    EXPECT_EQ(r.y0, y0);
    EXPECT_EQ(r.x1, x1);
    EXPECT_EQ(r.y1, y1);
}

// Lifts each tile to one known state, so that a later lowering shows. It asks only for tile counts
// and so needs no planes to be built.
void setAllTiles(RawTileDocument& document, int32_t state)
{
    for (int32_t level = 0; level < 3; ++level)
        for (int32_t t = 0; t < document.tileCount(level); ++t)
            document.setTileState(state, t, level);
}

} // namespace

// Level 1 is a fifth of the image and level 2 a fifteenth: 1000 x 600 gives 200 x 120 and then 66
// x 40, as 1000 / 15 = 66.7 is cut down.
TEST(RawTileDocument, LevelsOfA1000By600ImageAndTheirTiles)
{
    TestParser parser(1000, 600);
    auto log = std::make_shared<ProcessorLog>();
    auto document = openedDocument(parser, log);
    ASSERT_TRUE(document);

    // Tiles are 256 pixels wide and high, so 1000 x 600 needs 4 columns and 3 rows, the last of
    // each cut short.
    EXPECT_EQ(document->tileCount(0), 12);
    // Tiles are numbered row by row. Tile 11 is column 3 of row 2 and ends at the image's last
    // pixel, 999, 599; tile 5 is column 1 of row 1.
    expectRect(document->tileRect(11, 0), 768, 512, 999, 599);
    expectRect(document->tileRect(5, 0), 256, 256, 511, 511);
    EXPECT_EQ(document->plane(0, 1)->width(), 200);
    EXPECT_EQ(document->plane(0, 1)->height(), 120);
    EXPECT_EQ(document->tileCount(1), 1);
    EXPECT_EQ(document->plane(3, 2)->width(), 66);
    EXPECT_EQ(document->plane(3, 2)->height(), 40);
    // A new tile starts at 100, not at 0; 0 is the answer for a tile that does not exist.
    EXPECT_EQ(document->tileState(11, 0), 100);
    EXPECT_EQ(document->restartLevel(), 100);

    // Plane 0 of level 0 is the raw plane with reflected margins; the
    // reductions keep each site's own colour.
    const PlaneBuffer* raw0 = document->plane(0, 0);
    EXPECT_EQ(raw0->margin(), 22);
    EXPECT_EQ(*raw0->pixel(999, 599), *parser.raw.pixel(999, 599));
    // The margin mirrors around the edge pixel without repeating it, so -1 takes 1 and -2 takes 2.
    // Odd stays odd and even stays even, which keeps the colour pattern going into the margin.
    EXPECT_EQ(*raw0->pixel(-1, -2), *parser.raw.pixel(1, 2));
    const PlaneBuffer* raw2 = document->plane(0, 2);
    // Columns and rows 10 and 11 have the same parity as 0 and 1, so each of the four sites is
    // compared with the raw sample of its own colour. Averaging may move a value a little, hence
    // the tolerance of 3.
    for (int32_t site = 0; site < 4; ++site)
        EXPECT_NEAR(*raw2->pixel(10 + site % 2, 10 + site / 2), *parser.raw.pixel(site % 2, site / 2), 3);

    // One below the first tile and one past the last: both give an empty answer instead of a
    // neighbouring tile.
    for (int32_t t : {-1, 12}) {
        expectRect(document->tileRect(t, 0), 0, 0, 0, 0);
        EXPECT_EQ(document->tileState(t, 0), 0);
    }
    expectRect(document->tileRect(0, 3), 0, 0, 0, 0);
    EXPECT_EQ(document->tileCount(-1), 0);
    EXPECT_EQ(document->plane(8, 0), nullptr);
    EXPECT_EQ(document->plane(0, 3), nullptr);
    // A level out of range answers true here, so the answer does not tell whether a level exists.
    EXPECT_TRUE(document->workPlanesAllocated(3));
}

// Uses levelBuildCount to see when planes are made, by one thread, by several at once and after a
// level is replaced.
TEST(RawTileDocument, ALevelsPlanesAreMadeOnceWhenFirstAskedFor)
{
    TestParser parser(1000, 600);
    auto document = openedDocument(parser, std::make_shared<ProcessorLog>());
    ASSERT_TRUE(document);
    // Tiles exist at once; planes only when asked for, and a level's
    // work-plane setting is known without making them.
    EXPECT_EQ(document->tileCount(2), 1);
    EXPECT_TRUE(document->workPlanesAllocated(2));
    for (int32_t level = 0; level < 3; ++level)
        EXPECT_EQ(document->levelBuildCount(level), 0) << level;

    // Threads asking for the same level at once get the same planes, made
    // by one of them.
    std::vector<const PlaneBuffer*> seen(6, nullptr);
    std::vector<std::thread> threads;
    // Even threads ask for plane 5 and odd ones for plane 0, so the race is between different
    // planes of one level. k is captured by value because the loop moves on while the thread runs,
    // and each thread writes only its own element of the presized vector.
    for (size_t k = 0; k < seen.size(); ++k)
        threads.emplace_back([&, k] { seen[k] = document->plane(k % 2 ? 0 : 5, 1); });
    // The results may be read only after the join, which also orders the threads' writes before
    // the checks.
    for (std::thread& thread : threads)
        thread.join();
    for (size_t k = 0; k < seen.size(); ++k)
        EXPECT_EQ(seen[k], document->plane(k % 2 ? 0 : 5, 1)) << k;
    EXPECT_NE(seen[0], nullptr);
    EXPECT_EQ(document->levelBuildCount(1), 1);
    EXPECT_EQ(document->levelBuildCount(0), 0);
    EXPECT_EQ(document->levelBuildCount(2), 0);

    // A level created anew is made anew, from the same raw plane.
    const int16_t sample = *document->plane(0, 1)->pixel(7, 9);
    // The size is the one level 1 already has. Replacing the level does not build it, so the count
    // stays at 1 until the next line asks for a plane and makes it 2.
    ASSERT_EQ(document->createLevel(200, 120, 0, true, 1), kEngineOk);
    EXPECT_EQ(document->levelBuildCount(1), 1);
    EXPECT_EQ(*document->plane(0, 1)->pixel(7, 9), sample);
    EXPECT_EQ(document->levelBuildCount(1), 2);
}

// Sizes are divided, cut down and then made even: 1337 / 5 = 267 becomes 266, and 2003 / 15 = 133
// becomes 132.
TEST(RawTileDocument, LevelSizesAreTruncatedAndEven)
{
    struct Case {
        int32_t width, height;
        int32_t w1, h1, w2, h2;
    } cases[] = {{1000, 600, 200, 120, 66, 40}, {2003, 1337, 400, 266, 132, 88}, {30, 44, 6, 8, 2, 2}};
    for (const Case& c : cases) {
        int32_t w = 0, h = 0;
        // Level 0 keeps the image's size as it is, odd numbers included.
        ASSERT_TRUE(RawTileDocument::levelSize(0, c.width, c.height, w, h));
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        RawTileDocument::levelSize(1, c.width, c.height, w, h);
        EXPECT_EQ(w, c.w1);
        EXPECT_EQ(h, c.h1);
        RawTileDocument::levelSize(2, c.width, c.height, w, h);
        EXPECT_EQ(w, c.w2);
        EXPECT_EQ(h, c.h2);
    }
    int32_t w = 0, h = 0;
    EXPECT_FALSE(RawTileDocument::levelSize(3, 100, 100, w, h));
}

// A refusal must leave the old level in use, so a plane pointer and a raised tile state are taken
// first and compared afterwards.
TEST(RawTileDocument, CreateLevelRefusesWithoutChangingWhatExists)
{
    TestParser parser(600, 400);
    auto document = openedDocument(parser, std::make_shared<ProcessorLog>());
    ASSERT_TRUE(document);
    PlaneBuffer* before = document->plane(1, 0);
    document->setTileState(10000, 0, 0);

    // Valid levels are 0 to 2; the values on both sides of that range are refused before the size
    // matters.
    EXPECT_EQ(document->createLevel(100, 100, 0, true, 3), kEngineCannotOpen);
    EXPECT_EQ(document->createLevel(100, 100, 0, true, -1), kEngineCannotOpen);
    EXPECT_EQ(document->createLevel(602, 400, 0, true, 0), kEngineNotAvailable) << "larger than the raw plane";
    EXPECT_EQ(document->createLevel(-2, 400, 0, true, 0), kEngineNotAvailable);
    // The same pointer shows that the planes were not made again behind the refusal.
    EXPECT_EQ(document->plane(1, 0), before);
    EXPECT_EQ(document->tileState(0, 0), 10000);

    // A replaced level starts over; a level without work planes has none.
    ASSERT_EQ(document->createLevel(600, 400, 0, false, 0), 0);
    EXPECT_EQ(document->tileState(0, 0), 100);
    EXPECT_FALSE(document->workPlanesAllocated(0));
    // Plane 4 is one of the work planes and is missing now, while plane 7 does not depend on the
    // setting and is still there.
    EXPECT_EQ(document->plane(4, 0), nullptr);
    EXPECT_NE(document->plane(7, 0), nullptr);

    // With no parser there is no raw plane to reduce, so even a valid level and size are refused.
    RawTileDocument unattached(testProcessorFactory(std::make_shared<ProcessorLog>()));
    EXPECT_EQ(unattached.createLevel(10, 10, 0, true, 0), kEngineCannotOpen);
}

TEST(RawTileDocument, SmallImagesReflectWithinTheirSmallestLevel)
{
    // The smallest level of a 300 x 200 image is 20 x 12, narrower than the
    // raw plane's margin: the margins reflect back and forth inside it.
    TestParser parser(300, 200);
    auto document = openedDocument(parser, std::make_shared<ProcessorLog>());
    ASSERT_TRUE(document);
    const PlaneBuffer* raw2 = document->plane(0, 2);
    ASSERT_EQ(raw2->width(), 20);
    ASSERT_EQ(raw2->height(), 12);
    // -22 mirrors to 22, which is still past the last column, 19, so one reflection is not enough.
    // The four coordinates are the outermost margin corners: 41 = 19 + 22 and 33 = 11 + 22.
    EXPECT_EQ(*raw2->pixel(-22, -22), *raw2->pixel(PlaneBuffer::reflect(-22, 20), PlaneBuffer::reflect(-22, 12)));
    EXPECT_EQ(*raw2->pixel(41, 33), *raw2->pixel(PlaneBuffer::reflect(41, 20), PlaneBuffer::reflect(33, 12)));
}

// Each row spoils one condition and leaves the others good, so the result can come only from that
// one.
TEST(RawTileDocument, AttachParserRefusesWhatCannotBeDevelopedAndKeepsNothing)
{
    struct Case {
        const char* what;
        bool nullParser, asShot, raw, record;
        int32_t setupResult;
        int expected;
    } cases[] = {
        {"null parser", true, true, true, true, 0, kEngineBadFormat},
        {"no as-shot settings", false, false, true, true, 0, kEngineBadFormat},
        {"no raw plane", false, true, false, true, 0, kEngineBadFormat},
        {"no record for the as-shot mode", false, true, true, false, 0, kEngineBadFormat},
        {"set-up fails", false, true, true, true, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestParser parser(64, 64);
        parser.hasAsShot = c.asShot;
        parser.hasRaw = c.raw;
        // The parser has no camera record for colour mode 7, so the search for the as-shot mode's
        // record fails.
        if (!c.record)
            parser.asShot.userSelectColorMode = 7;
        auto log = std::make_shared<ProcessorLog>();
        log->setupResult = c.setupResult;
        RawTileDocument document(testProcessorFactory(log));
        // A failing set-up hands its own code through, 3 here, and is not turned into a format
        // error.
        EXPECT_EQ(document.attachParser(c.nullParser ? nullptr : &parser), c.expected);
        EXPECT_EQ(document.processor(), nullptr);
        EXPECT_EQ(document.parser(), nullptr);
        EXPECT_EQ(document.rawPlane(), nullptr);
        // Also zero when set-up fails, so set-up must run before the camera record is handed over.
        EXPECT_EQ(log->cameraRecords, 0);
    }

    TestParser parser(64, 64);
    parser.asShot.userSaturation = 5;
    auto log = std::make_shared<ProcessorLog>();
    RawTileDocument document(testProcessorFactory(log));
    ASSERT_EQ(document.attachParser(&parser), 0);
    EXPECT_EQ(document.rawPlane(), &parser.raw);
    EXPECT_EQ(document.processor()->adjuster()->userSaturation, 5);
    // One attachment costs one call of each kind; a second rebuild would be wasted work.
    EXPECT_EQ(log->setups, 1);
    EXPECT_EQ(log->cameraRecords, 1);
    EXPECT_EQ(log->adjusters, 1);
    EXPECT_EQ(log->rebuilds, 1);
}

// 100 and 200 are the states from which development restarts, and 10000 means nothing has to be
// redone. When several settings change the lowest level wins: highlights with saturation give 100,
// though saturation alone gives 200.
TEST(RawTileDocument, RestartLevelFollowsWhatChanged)
{
    UserAdjuster base;
    struct Case {
        const char* what;
        void (*change)(UserAdjuster&);
        int32_t expected;
    } cases[] = {
        {"nothing", [](UserAdjuster&) {}, 10000},
        {"saturation", [](UserAdjuster& a) { a.userSaturation = 10; }, 200},
        {"hue-turn flag", [](UserAdjuster& a) { a.userFlagHueTurnBlock = 0; }, 200},
        {"noise-reduction amount", [](UserAdjuster& a) { a.userNRAmout = 3; }, 100},
        {"KLV highlights and saturation", [](UserAdjuster& a) { a.userKLVHilite = 1, a.userSaturation = 4; }, 100},
        {"grey point, other mode", [](UserAdjuster& a) { a.userGrayPointX0 = 40; }, 10000},
        {"grey point, mode 3",
         [](UserAdjuster& a) { a.userWhiteBalanceMode = 3, a.userGrayPointX0 = 40; }, 200},
        {"colour mode", [](UserAdjuster& a) { a.userSelectColorMode = 1; }, 10000},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh copy, so changes do not add up from row to row. The colour
        // mode gives 10000 because updateAdjuster deals with it separately.
        UserAdjuster next = base;
        c.change(next);
        EXPECT_EQ(RawTileDocument::restartLevelFor(base, next), c.expected) << c.what;
    }
    // Only the new record's white-balance mode decides about the grey point.
    UserAdjuster previous;
    // Both records are in mode 3 here, so the grey point alone causes the 200; in the table the
    // mode changed along with it.
    previous.userWhiteBalanceMode = 3;
    UserAdjuster next = previous;
    next.userGrayPointY1 = 9;
    EXPECT_EQ(RawTileDocument::restartLevelFor(previous, next), 200);
}

// A tile takes the lower of its state and the restart level. An update can therefore lower a tile
// but never mark it as further developed.
TEST(RawTileDocument, UpdateAdjusterLowersTilesToTheRestartLevel)
{
    TestParser parser(1000, 600);
    auto log = std::make_shared<ProcessorLog>();
    auto document = openedDocument(parser, log);
    ASSERT_TRUE(document);
    setAllTiles(*document, 10000);
    // This tile is already below the coming restart level of 200 and has to stay at 100.
    document->setTileState(100, 3, 0);

    UserAdjuster next;
    next.userSaturation = 25;
    EXPECT_TRUE(document->adjusterDiffers(next));
    EXPECT_TRUE(document->updateAdjuster(next));
    EXPECT_EQ(document->restartLevel(), 200);
    EXPECT_EQ(document->tileState(0, 0), 200);
    EXPECT_EQ(document->tileState(3, 0), 100);
    EXPECT_EQ(document->tileState(0, 2), 200);
    EXPECT_EQ(document->processor()->adjuster()->userSaturation, 25);
    EXPECT_FALSE(document->adjusterDiffers(next));

    // next still carries the saturation taken before, so only the noise reduction differs and the
    // restart level is 100.
    next.userNRAmout = 2;
    EXPECT_TRUE(document->updateAdjuster(next));
    EXPECT_EQ(document->restartLevel(), 100);
    EXPECT_EQ(document->tileState(0, 0), 100);

    // A new colour mode takes its record and drops every tile.
    setAllTiles(*document, 10000);
    const int32_t recordsBefore = log->cameraRecords;
    next.userSelectColorMode = 1;
    // restartLevelFor sees no work in a mode change, so the drop to 100 comes from taking the new
    // camera record.
    EXPECT_TRUE(document->updateAdjuster(next));
    EXPECT_EQ(log->cameraRecords, recordsBefore + 1);
    EXPECT_EQ(document->restartLevel(), 100);
    EXPECT_EQ(document->tileState(11, 0), 100);
    EXPECT_EQ(document->tileState(0, 1), 100);
    EXPECT_EQ(document->processor()->cameraRecord()->colorMode, 1);

    // A colour mode the file has no record for changes nothing.
    setAllTiles(*document, 10000);
    UserAdjuster unknown = next;
    unknown.userSelectColorMode = 9;
    unknown.userSaturation = -40;
    ::testing::internal::CaptureStdout();
    // The update is all or nothing: the saturation of -40 is dropped with the unknown mode, and
    // the tiles keep their states.
    EXPECT_FALSE(document->updateAdjuster(unknown));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "invalid color mode\n");
    EXPECT_EQ(document->processor()->adjuster()->userSelectColorMode, 1);
    EXPECT_EQ(document->processor()->adjuster()->userSaturation, 25);
    EXPECT_EQ(document->tileState(5, 0), 10000);

    // takeAdjuster rebuilds only after a change.
    const int32_t rebuilds = log->rebuilds;
    // next equals the stored settings, as the refused update went through a copy, so there is
    // nothing to rebuild.
    EXPECT_FALSE(document->takeAdjuster(next));
    EXPECT_EQ(log->rebuilds, rebuilds);
    next.userHue = 7;
    EXPECT_TRUE(document->takeAdjuster(next));
    EXPECT_EQ(log->rebuilds, rebuilds + 1);
    EXPECT_EQ(document->tileState(5, 0), 200);
}

// Before a parser is attached there is no processor. Each call must then do nothing and answer
// false, zero or null, even though these settings are not the defaults.
TEST(RawTileDocument, WithoutProcessorNothingDiffersAndNothingUpdates)
{
    RawTileDocument document(testProcessorFactory(std::make_shared<ProcessorLog>()));
    UserAdjuster other;
    other.userSaturation = 3;
    EXPECT_FALSE(document.adjusterDiffers(other));
    EXPECT_FALSE(document.updateAdjuster(other));
    EXPECT_FALSE(document.takeAdjuster(other));
    document.rebuild();
    document.invalidateAll();
    EXPECT_EQ(document.tileCount(0), 0);
    document.setTileState(10000, 0, 0);
    EXPECT_EQ(document.findCameraRecord(0), nullptr);
}

TEST(RawTileDocument, DevelopsWithTheEngineProcessor)
{
    TestParser parser(600, 400, 258);
    // Built without a factory, the document makes the engine's own processor, which takes the
    // parser's model code.
    RawTileDocument document;
    ASSERT_EQ(document.attachParser(&parser), 0);
    ASSERT_NE(document.processor(), nullptr);
    EXPECT_EQ(document.processor()->modelCode(), 258);
    EXPECT_EQ(document.processor()->document(), &document);
    ASSERT_EQ(document.createLevel(600, 400, 0, true, 0), 0);
    document.invalidateAll();

    UserAdjuster next;
    next.userSaturation = 20;
    next.userExposure = 150;
    EXPECT_TRUE(document.takeAdjuster(next));
    EXPECT_EQ(document.processor()->adjuster()->userExposure, 150);
    EXPECT_EQ(document.restartLevel(), 200);
    // The same settings a second time are no change, even with the real processor.
    EXPECT_FALSE(document.takeAdjuster(next));
}

} // namespace raw_tile_document_test
