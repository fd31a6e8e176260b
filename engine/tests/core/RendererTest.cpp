/*
 * Checks how a render request becomes developed tiles, with spy stages that count their work in
 * place of most of the engine's own. A Rig opens one document and points a request at it; Renderer
 * hands the request's settings to the document, develops the tiles the request meets and puts the
 * output planes in the request. The tests read the outcome from the stage counts, the tile states
 * (100 undone, 10000 finished), the document's restart level and the order of progress calls.
 * Later tests run renders, settings changes and an export on several threads against one document,
 * and the last ones drive RenderPipeline directly or plug in the engine's stages.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "SpyTileStages.h"
#include "TestTileDocument.h"
#include "engine/core/EngineResult.h"
#include "engine/core/ParallelDeveloper.h"
#include "engine/core/RawTileDocument.h"
#include "engine/core/RenderPipeline.h"
#include "engine/core/Renderer.h"

namespace renderer_test {

using namespace vize_moriva;
using vize_moriva::testing::DocumentSource;
using vize_moriva::testing::engineStagesWithSpies;
using vize_moriva::testing::openedDocument;
using vize_moriva::testing::ProcessorLog;
using vize_moriva::testing::spyStages;
using vize_moriva::testing::StageCalls;
using vize_moriva::testing::TestParser;
using vize_moriva_utility::Renderer;

namespace {

// Joins the progress calls into one string, so a single comparison pins both their order and their
// number: a render that develops one tile gives "begin tile finished end". The string has no lock,
// so a log must not be shared by renders on different threads.
class ProgressLog : public RenderProgress {
public:
    void begin(const RenderRequest&) override { calls += "begin "; }
    void tileDone(const RenderRequest&) override { calls += "tile "; }
    void cancelled(const RenderRequest&) override { calls += "cancelled "; }
    void finished(const RenderRequest&) override { calls += "finished "; }
    void end(const RenderRequest&) override { calls += "end"; }
    std::string calls;
};

// An opened document of width x height with spy stages, and a request for
// the whole of a level.
struct Rig {
    // Noise reduction and KLV are switched on here so that their spies have work to count. The
    // request keeps pointers to this Rig's own adjuster, source and progress log, so the Rig has
    // to outlive every render of that request, and a test changes the settings simply by changing
    // the adjuster between renders.
    explicit Rig(int32_t width = 1000, int32_t height = 600, int32_t modelCode = 300, bool workPlanes = true)
        : parser(width, height, modelCode), document(openedDocument(parser, log, workPlanes)),
          source(document.get())
    {
        adjuster.userEnableNR = 1;
        adjuster.userEnableKLV = 1;
        request.adjuster = &adjuster;
        request.file = &source;
        request.progress = &progress;
        wholeLevel(0);
    }
    // Request rectangles are inclusive, hence the minus one: a level 1000 samples wide is asked
    // for as 0 to 999. The bounds come from the level's own plane, so a test that moves to another
    // level calls this again rather than setting the level alone.
    void wholeLevel(int32_t level)
    {
        request.level = level;
        request.left = request.top = 0;
        request.right = document->plane(0, level)->width() - 1;
        request.bottom = document->plane(0, level)->height() - 1;
    }
    // Clears the result planes and the progress log first, so what a test finds there comes from
    // this render. The stage counts are left alone and add up over renders: 12 followed by 24
    // means the second render did 12 more.
    int render()
    {
        Renderer renderer(spyStages(calls));
        request.resultRed = request.resultGreen = request.resultBlue = nullptr;
        progress.calls.clear();
        return renderer.render(request);
    }

    // The order of these members matters. The document is opened from the parser and the log, and
    // the source from the document, so each must be declared after what it is built from;
    // destruction then runs the other way round.
    std::shared_ptr<ProcessorLog> log = std::make_shared<ProcessorLog>();
    std::shared_ptr<StageCalls> calls = std::make_shared<StageCalls>();
    TestParser parser;
    std::unique_ptr<RawTileDocument> document;
    DocumentSource source;
    UserAdjuster adjuster;
    ProgressLog progress;
    RenderRequest request;
};

} // namespace

// The 1000 x 600 image has 4 columns and 3 rows of 256-sample tiles, numbered row by row. Tile 5
// is therefore the second column of the second row, 256 to 511 both ways, and a request with
// exactly its inclusive bounds must not reach a neighbour.
TEST(Renderer, ARequestOfExactlyOneTileDevelopsThatTileOnly)
{
    Rig rig;
    ASSERT_TRUE(rig.document);
    const InclusiveRect t5 = rig.document->tileRect(5, 0);
    rig.request.left = t5.x0, rig.request.top = t5.y0, rig.request.right = t5.x1, rig.request.bottom = t5.y1;
    EXPECT_EQ(rig.render(), 0);

    ASSERT_EQ(rig.calls->demosaicked.size(), 1u);
    EXPECT_EQ(rig.calls->demosaicked[0].x0, 256);
    EXPECT_EQ(rig.calls->demosaicked[0].y1, 511);
    EXPECT_EQ(rig.calls->noiseReduction, 1);
    EXPECT_EQ(rig.calls->klv, 1);
    EXPECT_EQ(rig.calls->color, 1);
    EXPECT_EQ(rig.calls->sharpen, 1) << "sharpening at full size";
    for (int32_t t = 0; t < 12; ++t)
        EXPECT_EQ(rig.document->tileState(t, 0), t == 5 ? 10000 : 100) << t;
    // The results are the document's own planes, not copies: 1, 2 and 3 hold red, green and blue.
    // A later render into the same level writes to the same memory.
    EXPECT_EQ(rig.request.resultRed, rig.document->plane(1, 0));
    EXPECT_EQ(rig.request.resultGreen, rig.document->plane(2, 0));
    EXPECT_EQ(rig.request.resultBlue, rig.document->plane(3, 0));
    EXPECT_EQ(*rig.request.resultBlue->pixel(300, 300), 3000);
    EXPECT_EQ(rig.progress.calls, "begin tile finished end");
}

TEST(Renderer, TilesAreTakenWhenTheyShareOneSampleWithTheRequest)
{
    // Inclusive rectangles meet when they share a sample: a request one
    // column or one row wide develops the tile under it, and the tile one
    // column wide at the right edge of a 257-wide image is reachable.
    struct Case {
        // The 257 x 300 image has two columns, 0 to 255 and the single column 256, and two rows, 0
        // to 255 and 256 to 299. A request from 255 to 256 thus takes both columns, while one
        // starting at 257 lies past the last sample and takes no tile.
        int32_t left, top, right, bottom;
        std::vector<int32_t> tiles;
    } cases[] = {
        {200, 10, 200, 10, {0}},          {256, 10, 256, 10, {1}},   {255, 0, 256, 0, {0, 1}},  {0, 255, 0, 256, {0, 2}},
        {256, 0, 256, 299, {1, 3}},       {0, 0, 256, 299, {0, 1, 2, 3}}, {257, 0, 400, 10, {}},
        {-20, -20, -1, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.left << "," << c.top << " - " << c.right << "," << c.bottom);
        Rig rig(257, 300);
        ASSERT_TRUE(rig.document);
        ASSERT_EQ(rig.document->tileCount(0), 4);
        rig.request.left = c.left, rig.request.top = c.top, rig.request.right = c.right, rig.request.bottom = c.bottom;
        EXPECT_EQ(rig.render(), 0);
        std::vector<int32_t> developed;
        for (int32_t t = 0; t < 4; ++t)
            if (rig.document->tileState(t, 0) == 10000)
                developed.push_back(t);
        EXPECT_EQ(developed, c.tiles);
        // A request that meets no tile still returns 0; the result planes left at null are what
        // tells the caller that nothing was developed.
        EXPECT_EQ(rig.request.resultRed != nullptr, !c.tiles.empty());
    }
}

TEST(Renderer, OutsideTheImageOrCancelledUpdatesTheSettingsButDevelopsNothing)
{
    // In both cases the settings reach the document before the render finds it has nothing to
    // develop. The last column is 999, so a request starting at 1000 is just outside.
    for (bool cancelFirst : {false, true}) {
        SCOPED_TRACE(cancelFirst ? "cancelled first" : "outside the image");
        Rig rig;
        ASSERT_TRUE(rig.document);
        rig.adjuster.userSaturation = 12;
        if (!cancelFirst)
            rig.request.left = 1000, rig.request.right = 1200;
        // Opening the document may already have rebuilt the processor, so the test counts from
        // here and expects exactly one more rebuild for the changed saturation.
        const int32_t rebuilds = rig.log->rebuilds;
        Renderer renderer(spyStages(rig.calls));
        if (cancelFirst)
            renderer.cancel();
        EXPECT_EQ(renderer.render(rig.request), 0);
        // The cancel comes before the render starts and must survive it: render does not reset the
        // flag, and it reports "cancelled" where a completed render would report "finished".
        EXPECT_EQ(renderer.isCancelled(), cancelFirst);
        EXPECT_EQ(rig.log->rebuilds, rebuilds + 1);
        EXPECT_EQ(rig.document->processor()->adjuster()->userSaturation, 12);
        EXPECT_EQ(rig.calls->raw(), 0);
        EXPECT_EQ(rig.calls->color, 0);
        EXPECT_EQ(rig.request.resultRed, nullptr);
        EXPECT_EQ(rig.progress.calls, cancelFirst ? "begin cancelled end" : "begin end");
    }
}

// Both refusals come before any progress call and before the stages are set up, so a caller gets
// no "begin" that lacks its "end". The second case has a source object, but one without a document
// behind it.
TEST(Renderer, ARequestWithoutSettingsOrFileDoesNothing)
{
    Rig rig;
    ASSERT_TRUE(rig.document);
    rig.request.adjuster = nullptr;
    EXPECT_EQ(rig.render(), kEngineNotAvailable);
    rig.request.adjuster = &rig.adjuster;
    DocumentSource empty(nullptr);
    rig.request.file = &empty;
    EXPECT_EQ(rig.render(), kEngineNotAvailable);
    EXPECT_EQ(rig.progress.calls, "");
    EXPECT_EQ(rig.calls->setups, 0);
}

TEST(Renderer, AColourChangeSkipsTheRawPartOfFinishedTiles)
{
    Rig rig;
    ASSERT_TRUE(rig.document);
    ASSERT_EQ(rig.render(), 0);
    // The restart level tells from where finished tiles must be developed again: 100 starts over
    // with the raw part, 200 keeps the raw part's planes and repeats the colour part.
    EXPECT_EQ(rig.document->restartLevel(), 100) << "noise reduction and KLV were switched on";
    EXPECT_EQ(rig.calls->noiseReduction, 12);
    EXPECT_EQ(rig.calls->raw(), 12);
    EXPECT_EQ(rig.calls->klv, 12);
    EXPECT_EQ(rig.calls->color, 12);

    // Saturation is used by the colour part alone. The counts of noise reduction, raw and KLV stay
    // at 12, one for each tile of the first render, while colour goes from 12 to 24.
    rig.adjuster.userSaturation = 30;
    ASSERT_EQ(rig.render(), 0);
    EXPECT_EQ(rig.document->restartLevel(), 200);
    EXPECT_EQ(rig.calls->noiseReduction, 12);
    EXPECT_EQ(rig.calls->raw(), 12);
    EXPECT_EQ(rig.calls->klv, 12);
    EXPECT_EQ(rig.calls->color, 24);
    EXPECT_EQ(rig.calls->toRgb, 24);
    EXPECT_EQ(rig.document->tileState(11, 0), 10000);

    // Noise reduction off: the raw part runs again, with the plain copy in
    // place of the noise-reduction stage.
    rig.adjuster.userEnableNR = 0;
    ASSERT_EQ(rig.render(), 0);
    EXPECT_EQ(rig.calls->noiseReduction, 12);
    EXPECT_EQ(rig.calls->raw(), 24);
    EXPECT_EQ(rig.calls->klv, 24);
    EXPECT_EQ(rig.calls->color, 36);
}

TEST(Renderer, TheOldPathServesModelCodesUpTo257WhenAskedFor)
{
    struct Case {
        // 257 is the last model code the old path serves, so 257 and 258 test the two sides of the
        // limit. The flag is needed as well: 257 without it takes the normal path.
        int32_t modelCode;
        bool useOldEngine;
        bool oldPath;
    } cases[] = {{257, true, true}, {258, true, false}, {257, false, false}, {0, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "model " << c.modelCode << (c.useOldEngine ? " UseOldEngine" : ""));
        Rig rig(600, 400, c.modelCode);
        ASSERT_TRUE(rig.document);
        rig.request.useOldEngine = c.useOldEngine;
        // Sums the tiles of all three levels, because the spy counts run on across the renders.
        // Whichever path is chosen must have developed all of them and the other none.
        int32_t tiles = 0;
        for (int32_t level = 0; level < 3; ++level) {
            rig.wholeLevel(level);
            ASSERT_EQ(rig.render(), 0);
            tiles += rig.document->tileCount(level);
            EXPECT_EQ(rig.document->tileState(0, level), 10000);
        }
        EXPECT_EQ(rig.calls->oldEngine, c.oldPath ? tiles : 0);
        EXPECT_EQ(rig.calls->raw(), c.oldPath ? 0 : tiles);
        if (c.oldPath) {
            // The old engine's Y 8192 came out as working RGB.
            EXPECT_GT(*rig.document->plane(2, 0)->pixel(5, 5), 0);
        }
    }

    // A level wider than the old path's lines takes the normal path.
    {
        Rig rig(600, 400, 257);
        ASSERT_TRUE(rig.document);
        // Level 0 is 600 wide, more than the 500 set here, so its 3 x 2 tiles take the normal path
        // although the model and the flag allow the old one. Level 1 fits the limit and is a
        // single tile, which gives the one old-engine call.
        rig.calls->oldEngineMaxWidth = 500;
        rig.request.useOldEngine = 1;
        ASSERT_EQ(rig.render(), 0);
        rig.wholeLevel(1);
        ASSERT_EQ(rig.render(), 0);
        EXPECT_EQ(rig.calls->raw(), 6);
        EXPECT_EQ(rig.calls->oldEngine, 1);
    }

    // Without an old-engine stage the tile fails and stays undone.
    Rig rig(600, 400, 257);
    ASSERT_TRUE(rig.document);
    rig.request.useOldEngine = 1;
    // The missing stage is an error, not a reason to fall back to the normal path: the caller
    // asked for the old engine's result and gets kEngineNotAvailable instead of a different
    // picture.
    Renderer renderer(spyStages(rig.calls, false));
    EXPECT_EQ(renderer.render(rig.request), kEngineNotAvailable);
    EXPECT_EQ(rig.document->tileState(0, 0), 100);
}

TEST(Renderer, ALevelWithoutWorkPlanesDevelopsEveryTimeIntoThePlanesOfTheResult)
{
    Rig rig(600, 400, 300, false);
    ASSERT_TRUE(rig.document);
    // Level 1 of this image is one tile, so two renders with unchanged settings give two raw and
    // two colour calls. With no work planes to keep the raw result, a finished tile cannot be
    // reused as it is in a level that has them.
    rig.wholeLevel(1);
    ASSERT_EQ(rig.render(), 0);
    ASSERT_EQ(rig.render(), 0);
    EXPECT_EQ(rig.calls->raw(), 2);
    EXPECT_EQ(rig.calls->color, 2);
    EXPECT_EQ(rig.calls->sharpen, 0) << "sharpening only at full size";
    EXPECT_EQ(rig.document->tileState(0, 1), 10000);
    EXPECT_EQ(rig.calls->levels.back(), 1);
}

TEST(Renderer, AFailingTileIsReportedAndStaysUndone)
{
    Rig rig;
    ASSERT_TRUE(rig.document);
    // The spy fails for the tile whose top left corner is 768, 0, which is tile 3, the last of the
    // first row. Tile 4 opens the next row, so its state shows whether the render went on after
    // the fault.
    rig.calls->failX0 = 768, rig.calls->failY0 = 0, rig.calls->failCode = kEngineCannotOpen;
    Renderer renderer(spyStages(rig.calls));
    EXPECT_EQ(renderer.render(rig.request), kEngineCannotOpen);
    EXPECT_EQ(renderer.failedTiles(), 1);
    EXPECT_EQ(rig.document->tileState(3, 0), 100);
    EXPECT_EQ(rig.document->tileState(4, 0), 10000) << "the render goes on with the next tile";
    // One failed tile is enough to withhold the result planes, even though the other tiles are
    // finished; a caller must not take a picture with a hole in it for a complete one.
    EXPECT_EQ(rig.request.resultRed, nullptr);

    // Once the fault is gone, the next render develops the tile.
    rig.calls->failCode = 0;
    EXPECT_EQ(rig.render(), 0);
    EXPECT_EQ(rig.document->tileState(3, 0), 10000);
    EXPECT_EQ(rig.request.resultRed, rig.document->plane(1, 0));

    // An engine without its stages develops nothing and says so.
    Rig bare;
    ASSERT_TRUE(bare.document);
    // The factory works but returns a set with all its stages empty, so the error must come from
    // checking the set before a tile is touched.
    Renderer noStages([] { return TileStageSet{}; });
    EXPECT_EQ(noStages.render(bare.request), kEngineNotAvailable);
    EXPECT_EQ(bare.document->tileState(0, 0), 100);
    EXPECT_EQ(bare.request.resultRed, nullptr);
}

TEST(Renderer, ConcurrentRendersNeverShareATileOrOverlapARebuild)
{
    // Two renders of overlapping areas and a settings change on a third
    // thread: each tile is developed by one thread at a time, and no
    // rebuild runs while a tile is in flight.
    Rig rig;
    ASSERT_TRUE(rig.document);
    std::atomic<int32_t> rebuildsDuringTiles{0};
    // Runs inside the processor's rebuild, on whichever thread caused it, so the counter is
    // atomic. It looks at the tiles in flight at that moment: anything but 0 means tables are
    // being replaced while a stage may be reading them.
    rig.log->onRebuild = [&] {
        if (rig.calls->tilesInFlight.load() != 0)
            ++rebuildsDuringTiles;
    };
    auto renderArea = [&](int32_t left, int32_t right, int32_t saturation) {
        UserAdjuster adjuster = rig.adjuster;
        for (int32_t round = 0; round < 4; ++round) {
            // The two renders use saturations 10 to 13 and 50 to 53, which never meet, so the
            // threads keep replacing each other's settings in the document instead of finding
            // their own already there.
            adjuster.userSaturation = saturation + round;
            RenderRequest request = rig.request;
            request.adjuster = &adjuster;
            // The Rig's progress log is a plain string and the renders run side by side, so they
            // go without it. The request is a copy for the same reason: render writes the result
            // planes into it.
            request.progress = nullptr;
            request.left = left;
            request.right = right;
            Renderer renderer(spyStages(rig.calls));
            EXPECT_EQ(renderer.render(request), 0);
        }
    };
    std::thread a(renderArea, 0, 999, 10);
    // Columns 300 to 700 lie in the second and third tile columns, which the first thread's
    // request also covers, so both threads compete for those tiles.
    std::thread b(renderArea, 300, 700, 50);
    std::thread c([&] {
        UserAdjuster adjuster = rig.adjuster;
        for (int32_t round = 0; round < 4; ++round) {
            adjuster.userNRAmout = round + 1;
            rig.document->takeAdjuster(adjuster);
        }
    });
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(rig.calls->overlaps, 0);
    EXPECT_EQ(rebuildsDuringTiles, 0);
}

namespace {

// A colour stage that checks, for every tile it converts, that the document
// holds the settings of the render the stage belongs to.
class SettingsCheckColor : public vize_moriva::testing::SpyColor {
public:
    // The expected settings are copied, while the counters are references, shared by all stages
    // made for a test; they must outlive the renders and be atomic, since stages on several
    // threads add to them.
    SettingsCheckColor(std::shared_ptr<StageCalls> calls, const UserAdjuster& expected, std::atomic<int32_t>& checked,
                       std::atomic<int32_t>& mismatches)
        : SpyColor(std::move(calls)), m_expected(expected), m_checked(checked), m_mismatches(mismatches)
    {
    }
    // toRgb is not given the document, so it is kept here for the comparison; the base class still
    // has to see the call for its own bookkeeping.
    void attach(RawTileDocument* document) override
    {
        SpyColor::attach(document);
        m_document = document;
    }
    int toRgb(const RenderSettings& settings, const char* stop, const InclusiveRect& tile, PlaneBuffer* r,
              PlaneBuffer* g, PlaneBuffer* b) override
    {
        // The comparison is made while the tile is being converted, the moment at which foreign
        // settings would do harm. Counting the tile first lets a test tell "no mismatch" from "no
        // check made".
        ++m_checked;
        if (m_document && m_document->adjusterDiffers(m_expected))
            ++m_mismatches;
        return SpyColor::toRgb(settings, stop, tile, r, g, b);
    }

private:
    const UserAdjuster m_expected;
    std::atomic<int32_t>& m_checked;
    std::atomic<int32_t>& m_mismatches;
    RawTileDocument* m_document = nullptr;
};

} // namespace

TEST(Renderer, ATileAfterAnotherRendersHandOverIsDevelopedWithItsOwnRendersSettings)
{
    // After every tile, a render of other settings (one withdrawn, or an
    // export) hands its own to the document: each next tile still takes
    // this render's.
    class HandOver : public ProgressLog {
    public:
        HandOver(RawTileDocument& document, const UserAdjuster& other) : m_document(document), m_other(other) {}
        void tileDone(const RenderRequest& request) override
        {
            ProgressLog::tileDone(request);
            // Called from within the render's own progress call, so the renderer must not be
            // holding anything takeAdjuster waits for while it reports a tile, or this would hang.
            m_document.takeAdjuster(m_other);
        }

    private:
        RawTileDocument& m_document;
        const UserAdjuster m_other;
    };
    Rig rig;
    ASSERT_TRUE(rig.document);
    std::atomic<int32_t> checked{0};
    std::atomic<int32_t> mismatches{0};
    UserAdjuster other = rig.adjuster;
    // The saturation has to differ from the render's own, otherwise a tile developed with the
    // wrong settings would pass the comparison unnoticed.
    other.userSaturation = rig.adjuster.userSaturation + 30;
    HandOver handOver(*rig.document, other);
    rig.request.progress = &handOver;
    const UserAdjuster own = rig.adjuster;
    Renderer renderer([&rig, &own, &checked, &mismatches] {
        TileStageSet set = spyStages(rig.calls)();
        set.color = std::make_unique<SettingsCheckColor>(rig.calls, own, checked, mismatches);
        return set;
    });
    EXPECT_EQ(renderer.render(rig.request), 0);
    // Twelve checks for twelve tiles: putting the render's own settings back before the next tile
    // must not make it convert a finished tile a second time.
    EXPECT_EQ(checked.load(), rig.document->tileCount(0));
    EXPECT_EQ(mismatches.load(), 0) << "of " << checked.load() << " tiles";
}

TEST(Renderer, RendersOfOtherSettingsSideBySideDevelopEachTileWithItsOwn)
{
    // A render withdrawn for new settings may still be finishing beside the
    // render of the new ones (or an export beside the preview), and each
    // hands its settings to the one document: no tile of either may be
    // developed with the other's.
    Rig rig;
    ASSERT_TRUE(rig.document);
    std::atomic<int32_t> checked[2] = {};
    std::atomic<int32_t> mismatches{0};
    auto stages = [&](const UserAdjuster& adjuster, std::atomic<int32_t>& count) {
        // The factory keeps its own copy of the settings, because it is called after this function
        // has returned, but refers to the counter, which lives in the test.
        return [&rig, &count, &mismatches, adjuster] {
            TileStageSet set = spyStages(rig.calls)();
            set.color = std::make_unique<SettingsCheckColor>(rig.calls, adjuster, count, mismatches);
            return set;
        };
    };
    auto renderArea = [&](int32_t saturation) {
        for (int32_t round = 0; round < 6; ++round) {
            UserAdjuster adjuster = rig.adjuster;
            // Over six rounds the three threads use 10 to 15, 50 to 55 and 90 to 95. No value
            // occurs twice, so settings left by any other render show up as a mismatch.
            adjuster.userSaturation = saturation + round;
            RenderRequest request = rig.request;
            request.adjuster = &adjuster;
            request.progress = nullptr;
            Renderer renderer(stages(adjuster, checked[0]));
            EXPECT_EQ(renderer.render(request), 0);
        }
    };
    auto export_ = [&](int32_t saturation) {
        for (int32_t round = 0; round < 6; ++round) {
            UserAdjuster adjuster = rig.adjuster;
            adjuster.userSaturation = saturation + round;
            ParallelDeveloper developer(2, stages(adjuster, checked[1]));
            EXPECT_EQ(developer.developTiles(rig.source, adjuster, 0, false,
                                             [](int32_t, const InclusiveRect&, PlaneBuffer&, PlaneBuffer&,
                                                PlaneBuffer&) { return 0; }),
                      0);
        }
    };
    std::thread a(renderArea, 10);
    std::thread b(renderArea, 50);
    std::thread c(export_, 90);
    a.join();
    b.join();
    c.join();
    // Zero mismatches would prove nothing if one side had converted no tile, so both counters must
    // have moved.
    EXPECT_GT(checked[0].load(), 0);
    EXPECT_GT(checked[1].load(), 0);
    EXPECT_EQ(mismatches.load(), 0) << "of " << checked[0].load() + checked[1].load() << " tiles";
    EXPECT_EQ(rig.calls->overlaps, 0);
}

TEST(RenderPipeline, DiagnosticViewShowsIntermediatePlanes)
{
    Rig rig;
    ASSERT_TRUE(rig.document);
    RenderPipeline pipeline(spyStages(rig.calls));
    // The tile size asked for is not taken as it stands: 99 gives tiles of 256.
    ASSERT_EQ(pipeline.createStages(99), 0);
    EXPECT_EQ(pipeline.tileSize(), 256);
    EXPECT_EQ(pipeline.workBuffer()->margin(), 8);
    pipeline.attach(rig.document.get());
    EXPECT_EQ(rig.calls->attaches, 5);

    RenderSettings settings;
    const InclusiveRect t0 = rig.document->tileRect(0, 0);
    // Fills planes 1 to 7 with 1024 to 7168, a different value for each, so a sample in the output
    // shows which plane it came from. The one negative sample in plane 7 is for selector 9 below.
    for (int32_t i = 1; i <= 7; ++i)
        vize_moriva::testing::paint(rig.document->plane(i, 0), t0, static_cast<int16_t>(i * 1024));
    *rig.document->plane(7, 0)->pixel(3, 3) = -5;
    char stop = 0;

    settings[RenderSettings::kDiagnosticOutput] = 0;
    pipeline.copyToOutput(0, settings, &stop);
    EXPECT_EQ(*rig.document->plane(1, 0)->pixel(0, 0), 1024) << "selector 0 writes nothing";
    EXPECT_EQ(*rig.document->plane(3, 0)->pixel(0, 0), 3072);

    // Selector 5: planes 4, 5, 6 through the display gamma.
    settings[RenderSettings::kDiagnosticOutput] = 5;
    pipeline.copyToOutput(0, settings, &stop);
    for (int32_t c = 0; c < 3; ++c) {
        const double v = (4 + c) * 1024;
        // Planes 4, 5 and 6 hold 4, 5 and 6 times 1024. The curve gives 13866 and 15217 for the
        // first two; the third would be 16418 and is held at 0x3FFF, 16383, so the case also
        // covers the upper limit.
        const int32_t expected = std::min(0x3FFF, static_cast<int32_t>(std::pow(v / 1024, 5.0 / 12.0) * 121.6 * 64));
        EXPECT_EQ(*rig.document->plane(1 + c, 0)->pixel(10, 10), expected) << c;
    }
    EXPECT_EQ(*rig.document->plane(1, 0)->pixel(10, 256), 0) << "only the tile is written";

    // Selector 9: the detail plane around 8192, negative samples as 0.
    settings[RenderSettings::kDiagnosticOutput] = 9;
    pipeline.copyToOutput(0, settings, &stop);
    // 7168 + 8192 = 15360. The sample of -5 is raised to 0 before the offset is added, so it comes
    // out as 8192 and not 8187.
    EXPECT_EQ(*rig.document->plane(2, 0)->pixel(0, 0), 7 * 1024 + 8192);
    EXPECT_EQ(*rig.document->plane(2, 0)->pixel(3, 3), 8192);

    // Selector 4 shows the raw plane; a tile outside the grid is ignored.
    settings[RenderSettings::kDiagnosticOutput] = 4;
    pipeline.copyToOutput(0, settings, &stop);
    EXPECT_EQ(*rig.document->plane(1, 0)->pixel(1, 1), *rig.document->plane(0, 0)->pixel(1, 1));
    // The grid has tiles 0 to 11, so 12 is the first index outside it. copyToOutput has no result
    // to report this with, while processTileSafe returns an error.
    pipeline.copyToOutput(12, settings, &stop);
    EXPECT_EQ(pipeline.processTileSafe(12, settings, &stop), kEngineNotAvailable);
}

TEST(RenderPipeline, ValueOfTheDisplayGammaAtOneQuarter)
{
    // (1024 / 1024)^(5/12) * 121.6 * 64 = 7782.4, truncated.
    Rig rig;
    ASSERT_TRUE(rig.document);
    RenderPipeline pipeline(spyStages(rig.calls));
    ASSERT_EQ(pipeline.createStages(256), 0);
    pipeline.attach(rig.document.get());
    vize_moriva::testing::paint(rig.document->plane(4, 0), rig.document->tileRect(0, 0), 1024);
    RenderSettings settings;
    // Selector 6 shows plane 4 alone, through the same curve as selector 5.
    settings[RenderSettings::kDiagnosticOutput] = 6;
    char stop = 0;
    pipeline.copyToOutput(0, settings, &stop);
    EXPECT_EQ(*rig.document->plane(1, 0)->pixel(7, 7), 7782);
}

TEST(Renderer, TheEngineStagesPlugIntoThePipeline)
{
    // The engine's own stages, every kind of them.
    const TileStageSet engine = makeTileStages();
    EXPECT_NE(engine.demosaic, nullptr);
    EXPECT_NE(engine.oldEngine, nullptr);
    EXPECT_NE(engine.noiseReduction, nullptr);
    EXPECT_NE(engine.klv, nullptr);
    EXPECT_NE(engine.color, nullptr);

    // This document's processor builds no tables: the engine's demosaic
    // stage with spies for the stages that read them.
    Rig rig(600, 400, 258);
    ASSERT_TRUE(rig.document);
    // A marker value: if it is still there after the render, the demosaic stage did not write to
    // the work plane.
    rig.document->plane(4, 0)->fill(0x1234);
    auto calls = rig.calls;
    Renderer renderer([calls] {
        // Starts from the engine's set and replaces the three stages that need the processor's
        // tables, which leaves the engine's demosaic stage in place. Model code 258 keeps the
        // render off the old path.
        TileStageSet set = makeTileStages();
        TileStageSet spies = spyStages(calls)();
        set.noiseReduction = std::move(spies.noiseReduction);
        set.klv = std::move(spies.klv);
        set.color = std::move(spies.color);
        return set;
    });
    EXPECT_EQ(renderer.render(rig.request), 0);
    EXPECT_EQ(rig.document->tileState(5, 0), 10000);
    EXPECT_NE(*rig.document->plane(4, 0)->pixel(300, 300), 0x1234) << "demosaiced into the work planes";
    EXPECT_EQ(rig.calls->color, 6);

    // The old path without the camera's parameter set: every tile fails
    // with 6 and stays undone.
    Rig old(600, 400, 257);
    ASSERT_TRUE(old.document);
    old.request.useOldEngine = 1;
    Renderer oldRenderer(engineStagesWithSpies(old.calls));
    EXPECT_EQ(oldRenderer.render(old.request), kEngineCannotOpen);
    // All six tiles of the 3 x 2 grid are tried, and each failure is counted; the render does not
    // give up after the first.
    EXPECT_EQ(oldRenderer.failedTiles(), 6);
    EXPECT_EQ(old.document->tileState(0, 0), 100);
    EXPECT_EQ(old.request.resultRed, nullptr);
}

} // namespace renderer_test
