#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "XpTestGate.h"
#include "framework/BfImage.h"
#include "framework/BfPixmapCache.h"
#include "framework/convert/BfConvertTaskComposite.h"
#include "framework/convert/BfConverterZoomImage.h"

namespace bf_convert_task_composite_test {

namespace {

// Answers a fixed code and counts its calls.
class FixedConverter final : public BfConverter {
public:
    explicit FixedConverter(XpResult answer) : m_answer(answer) {}
    // Looks at neither tile, so it works with pixmaps that were never allocated.
    XpResult convert(XpSharedPtr<BfDocument>, XpSharedPtr<BfTile>, XpSharedPtr<BfTile>) override
    {
        ++calls;
        return m_answer;
    }
    XpResult cancel() override
    {
        ++cancels;
        return cancelAnswer;
    }

    std::atomic<int32_t> calls{0};
    std::atomic<int32_t> cancels{0};
    XpResult cancelAnswer = XP_OK;

private:
    const XpResult m_answer;
};

// Reads the four bytes of a cache pixel as one number. The pixmap must be allocated and the
// position inside it; nothing is checked here.
uint32_t& pixelAt(const XpSharedPtr<BfPixmap>& pixmap, int32_t x, int32_t y)
{
    return reinterpret_cast<uint32_t*>(pixmap->pixels()->GetPlane(0)->GetRow(y))[x];
}

// Develops its destination tile in one colour, then waits inside the
// conversion until it is let go, as a long development does.
class HeldConverter final : public BfConverter {
public:
    explicit HeldConverter(uint32_t colour) : m_colour(colour) {}

    XpResult convert(XpSharedPtr<BfDocument>, XpSharedPtr<BfTile>, XpSharedPtr<BfTile> destination) override
    {
        // The tile holds its pixmap weakly; the locked pointer keeps it alive while painting. If
        // it is gone nothing is painted, but the gate is still passed.
        if (const XpSharedPtr<BfPixmap> to = destination->pixmap().lock()) {
            const XpRect& r = destination->rect();
            for (int32_t y = r.top; y < r.bottom; ++y)
                for (int32_t x = r.left; x < r.right; ++x)
                    pixelAt(to, x, y) = m_colour;
        }
        // Comes after the painting, so a test that has seen the arrival can read the finished
        // pixels while the task is still unfinished.
        gate.passAndHold();
        return XP_OK;
    }

    XpTestGate gate;

private:
    const uint32_t m_colour;
};

// A composite developing the tile with the converter.
XpSharedPtr<BfConvertTaskComposite> development(const XpSharedPtr<BfDocument>& document,
                                                const XpSharedPtr<BfConverter>& converter,
                                                const XpSharedPtr<BfTile>& source, const XpSharedPtr<BfTile>& tile)
{
    XpSharedPtr<BfConvertTaskComposite> composite(new BfConvertTaskComposite(document));
    composite->addSubTask(XpSharedPtr<BfConvertTask>(new BfConvertTask(document, converter, source, tile)));
    return composite;
}

// One composite with a step for every given answer; converters[i] belongs to step i, so calls can
// be checked step by step.
struct Chain {
    XpSharedPtr<BfPixmap> pixmap;
    std::vector<XpSharedPtr<FixedConverter>> converters;
    XpSharedPtr<BfConvertTaskComposite> composite;

    explicit Chain(const std::vector<XpResult>& answers)
        : pixmap(new BfPixmapCache(6)),
          composite(new BfConvertTaskComposite(XpSharedPtr<BfDocument>(new BfDocument(BfDocument::kKindRaw))))
    {
        for (XpResult answer : answers) {
            converters.emplace_back(new FixedConverter(answer));
            // A tile of its own for every step lets doneTiles count the steps. It serves as source
            // and destination, which the fixed converters do not mind.
            XpSharedPtr<BfTile> tile(new BfTile(pixmap, XpRect(0, 0, 16, 16)));
            composite->addSubTask(XpSharedPtr<BfConvertTask>(
                new BfConvertTask(composite->document(), converters.back(), tile, tile)));
        }
    }

    int32_t doneTiles() const
    {
        int32_t done = 0;
        for (int32_t i = 0; i < composite->subTaskCount(); ++i)
            done += composite->subTaskAt(i)->destinationTile()->isDone() ? 1 : 0;
        return done;
    }
};

TEST(BfConvertTaskCompositeTest, RunStopsAtTheFirstStepThatDoesNotConvert)
{
    // calls holds the expected number of calls for every step, done the number of tiles marked
    // afterwards.
    struct Case {
        std::vector<XpResult> answers;
        XpResult expected;
        std::vector<int32_t> calls;
        int32_t done;
    };
    // Tiles are marked all together or not at all. In the second case the first step succeeds, the
    // placeholder ends the run without an error, the third step is not called and no tile is done.
    // In the fourth the first step's success does not count either once the second fails.
    const Case cases[] = {
        {{XP_OK, XP_OK, XP_OK}, XP_OK, {1, 1, 1}, 3},
        {{XP_OK, BF_CONVERT_PLACEHOLDER, XP_OK}, XP_OK, {1, 1, 0}, 0},
        {{XP_E_MISSING_OBJECT, XP_OK, XP_OK}, XP_E_MISSING_OBJECT, {1, 0, 0}, 0},
        {{XP_OK, XP_E_FAIL}, XP_E_FAIL, {1, 1}, 0},
        {{}, XP_OK, {}, 0},
    };
    for (size_t c = 0; c < std::size(cases); ++c) {
        Chain chain(cases[c].answers);
        EXPECT_EQ(chain.composite->run(), cases[c].expected) << c;
        for (size_t i = 0; i < cases[c].calls.size(); ++i)
            EXPECT_EQ(chain.converters[i]->calls.load(), cases[c].calls[i]) << c << " step " << i;
        EXPECT_EQ(chain.doneTiles(), cases[c].done) << c;
        // A failure is the composite's result too, so its transaction reports it.
        EXPECT_EQ(chain.composite->getResult(), cases[c].expected) << c;
    }
}

TEST(BfConvertTaskCompositeTest, CancelledCompositeConvertsNothingAndMarksNothing)
{
    Chain chain({XP_OK, XP_OK});
    EXPECT_EQ(chain.composite->cancel(), XP_OK);
    EXPECT_TRUE(chain.composite->isCancelled());
    // Cancelling the composite reaches its steps as well.
    EXPECT_TRUE(chain.composite->subTaskAt(0)->isCancelled());
    // A cancelled run is no error; that nothing happened shows in the calls and tiles alone.
    EXPECT_EQ(chain.composite->run(), XP_OK);
    EXPECT_EQ(chain.converters[0]->calls.load(), 0);
    EXPECT_EQ(chain.doneTiles(), 0);
    // Two steps were added, so 2 is just past the end; an index outside gives an empty pointer.
    EXPECT_FALSE(chain.composite->subTaskAt(2));
    EXPECT_FALSE(chain.composite->subTaskAt(-1));
}

TEST(BfConvertTaskCompositeTest, QueueRunsHigherPrioritiesFirstAndEqualOnesInTurn)
{
    auto task = [](int32_t priority) {
        XpSharedPtr<BfTransactionObject> object(new BfTransactionObject);
        object->setPriority(priority);
        return object;
    };
    // The letters give the order of insertion, the digits the priority.
    const XpSharedPtr<BfTransactionObject> a5 = task(5), b7 = task(7), c5 = task(5), d6 = task(6);
    BfTaskQueue queue;
    for (const auto& t : {a5, b7, c5, d6})
        insertByPriority(queue, t);
    // Step by step: a5; b7 a5; b7 a5 c5; b7 d6 a5 c5. An equal priority goes behind those already
    // waiting.
    const BfTaskQueue expected = {b7, d6, a5, c5};
    // Stops the test on a wrong size, so the loop below cannot index past the end of expected.
    ASSERT_EQ(queue.size(), expected.size());
    for (size_t i = 0; i < queue.size(); ++i)
        EXPECT_EQ(queue[i].get(), expected[i].get()) << i;

    // a5 and c5 raised to the same priority keep their order; b7 falls last.
    b7->setPriority(1);
    a5->setPriority(9);
    c5->setPriority(9);
    // Setting a priority does not move a task, so the queue is sorted again: 9, 9, 6, 1. Sorting
    // must be stable, or c5 could overtake a5.
    resortByPriority(queue);
    const BfTaskQueue resorted = {a5, c5, d6, b7};
    for (size_t i = 0; i < queue.size(); ++i)
        EXPECT_EQ(queue[i].get(), resorted[i].get()) << i;
}

// A new setting clears the tiles while the tasks of the old one may still
// be converting: such a task leaves its tile not done, so that the
// conversion of the new setting develops it; a task made before the
// clearing and run after it writes nothing.
TEST(BfConvertTaskCompositeTest, ATileClearedWhileItsTaskConvertsIsLeftForTheNewSettings)
{
    const XpSharedPtr<BfDocument> document(new BfDocument(BfDocument::kKindRaw));
    XpSharedPtr<BfPixmap> pixmap(new BfPixmapCache(6));
    ASSERT_EQ(pixmap->allocate(16, 16), XP_OK);
    const XpSharedPtr<BfTile> tile(new BfTile(pixmap, XpRect(0, 0, 16, 16)));
    // A second tile over the same area, so clearing the destination does not touch the source.
    const XpSharedPtr<BfTile> source(new BfTile(pixmap, XpRect(0, 0, 16, 16)));

    const XpSharedPtr<HeldConverter> old(new HeldConverter(0xFF0000FF));
    const XpSharedPtr<BfConvertTaskComposite> running = development(document, old, source, tile);
    const XpSharedPtr<FixedConverter> waiting(new FixedConverter(XP_OK));
    // Made before the clearing but run after it, unlike the first composite, which is in
    // mid-conversion by then.
    const XpSharedPtr<BfConvertTaskComposite> queued = development(document, waiting, source, tile);
    // The held converter blocks inside run, so it needs a thread of its own.
    std::thread worker([&] { EXPECT_EQ(running->run(), XP_OK); });
    // Without this wait the clearing could come before the conversion had started.
    ASSERT_TRUE(old->gate.waitUntilArrived());
    const uint32_t before = tile->generation();
    tile->clearDone();
    // Clearing also raises the generation by one, which tells a tile cleared in between from one
    // that was merely not done yet.
    EXPECT_EQ(tile->generation(), before + 1);
    // Has to come before the join, which would otherwise wait for a worker that nobody lets go.
    old->gate.release();
    worker.join();
    EXPECT_FALSE(tile->isDone()) << "a tile of the old setting marked done is never developed again";
    EXPECT_EQ(queued->run(), XP_OK);
    // The result is XP_OK although the converter was not called: an outdated task is dropped
    // quietly.
    EXPECT_EQ(waiting->calls.load(), 0);
    EXPECT_FALSE(tile->isDone());

    // Made after the clearing, so this one converts and marks the tile done.
    const XpSharedPtr<FixedConverter> fresh(new FixedConverter(XP_OK));
    EXPECT_EQ(development(document, fresh, source, tile)->run(), XP_OK);
    EXPECT_EQ(fresh->calls.load(), 1);
    EXPECT_TRUE(tile->isDone());
    EXPECT_TRUE(tile->wasDeveloped());
}

// The full size shows the lower level magnified until its own tiles are
// developed. A stand-in copy that comes while a tile is being developed
// leaves it alone, so that the developed pixels are not covered by the
// blurred ones for good.
TEST(BfConvertTaskCompositeTest, AStandInCopyLeavesATileBeingDevelopedAlone)
{
    const XpSharedPtr<BfDocument> document(new BfDocument(BfDocument::kKindRaw));
    document->setLoaded(true);
    XpSharedPtr<BfPixmap> lower(new BfPixmapCache(6));
    XpSharedPtr<BfPixmap> full(new BfPixmapCache(6));
    // 8 x 4 against 32 x 16: a magnification of 4 in both directions.
    ASSERT_EQ(lower->allocate(8, 4), XP_OK);
    ASSERT_EQ(full->allocate(32, 16), XP_OK);
    BfImage& image = document->image(0);
    image.setPixmap(lower, 1);
    image.setPixmap(full, 3);
    const uint32_t blurred = 0xFF00FF00, developed = 0xFFFF0000, blank = 0xFF000000;
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 8; ++x)
            pixelAt(lower, x, y) = blurred;
    lower->tiles().push_back(XpSharedPtr<BfTile>(new BfTile(lower, XpRect(0, 0, 8, 4))));
    lower->tiles().setAllDone();
    std::memset(full->pixels()->GetData(), 0, full->pixels()->GetSize());
    // The two tiles split the full size at x = 16; the left one is being developed, the right one
    // has not been started.
    const XpSharedPtr<BfTile> left(new BfTile(full, XpRect(0, 0, 16, 16)));
    const XpSharedPtr<BfTile> right(new BfTile(full, XpRect(16, 0, 32, 16)));
    full->tiles().push_back(left);
    full->tiles().push_back(right);

    const XpSharedPtr<HeldConverter> develop(new HeldConverter(developed));
    const XpSharedPtr<BfConvertTaskComposite> running = development(document, develop, left, left);
    std::thread worker([&] { EXPECT_EQ(running->run(), XP_OK); });
    ASSERT_TRUE(develop->gate.waitUntilArrived());
    // The pixels are already in place while the tile is not done yet, which is the moment the copy
    // must respect.
    EXPECT_EQ(pixelAt(full, 3, 3), developed);

    BfConverterZoomImage zoom(BfConverterZoomImage::Mapping::Truncated);
    // Type 6 from level 1 to level 3, matching the pixmaps set above.
    const BfZoomParameters parameters{6, 1, 3};
    ASSERT_EQ(zoom.prepare(document, 0, &parameters), XP_OK);
    EXPECT_EQ(zoom.convert(document, lower->tiles()[0], XpSharedPtr<BfTile>(new BfTile(full, XpRect(0, 0, 32, 16)))),
              BF_CONVERT_PLACEHOLDER);
    develop->gate.release();
    worker.join();
    EXPECT_TRUE(left->isDone());
    EXPECT_FALSE(right->isDone());
    // Counting gives one message with the extent of the damage instead of up to 256 failures.
    int32_t covered = 0;
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
            covered += pixelAt(full, x, y) != developed ? 1 : 0;
    EXPECT_EQ(covered, 0) << "developed pixels covered by the stand-in";
    // Magnified by 4, (20, 8) comes from (5, 2) of the lower level, which has the same colour
    // everywhere.
    EXPECT_EQ(pixelAt(full, 20, 8), blurred) << "the tile not developed yet shows the stand-in";
    EXPECT_NE(pixelAt(full, 20, 8), blank);
}

} // namespace

} // namespace bf_convert_task_composite_test
