/*
 * Drives the raw-to-engine tile converter with a scripted renderer, so that requests, cancelling
 * and error results can be checked without real rendering. RawChain owns the pixmaps, the document
 * and a prepared converter; its factory hands the converter a renderer that reports into the
 * shared RenderLog. A test sets up the log, converts a rectangle, then reads the result code and
 * what the log recorded. The converter must be prepared before it converts, and again after
 * cancelAll before it renders anything more.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/core/RawImageFile.h"
#include "engine/core/Renderer.h"
#include "framework/BfDocument.h"
#include "framework/BfPixmapMoriva.h"
#include "framework/BfPixmapQMT.h"
#include "framework/convert/BfConverter_RawQmt_To_Moriva.h"

namespace bf_converter_raw_test {

namespace {

using vize_moriva::RenderRequest;

// What the stand-in renders: a request covers `tiles` engine tiles, and the
// stand-in develops them one by one, checking for a cancel between them as
// the engine does; `done` keeps the tiles developed across renders, so that
// a later render resumes where a cancelled one stopped.
struct RenderLog {
    std::mutex lock;
    std::vector<RenderRequest> requests;
    // The size of this vector is the number of tiles in a render; a test that assigns another
    // length changes how many tiles the loop visits.
    std::vector<bool> done = std::vector<bool>(10, false);
    int32_t made = 0;
    // Restarted by each request, so it counts the latest render only, while `done` carries over.
    int32_t developedNow = 0;
    // Returned by a render that reaches its end; 0 stands for success.
    int failWith = 0;
    std::function<void(int32_t)> afterTile;
};

class StandInRenderer final : public vize_moriva_utility::Renderer {
public:
    explicit StandInRenderer(RenderLog& log) : m_log(log) {}

    int render(RenderRequest& request) override
    {
        {
            // The lock ends with this block, before the tile loop, so afterTile runs without it
            // and may call into the converter or wait.
            std::lock_guard<std::mutex> guard(m_log.lock);
            m_log.requests.push_back(request);
            m_log.developedNow = 0;
        }
        for (size_t tile = 0; tile < m_log.done.size(); ++tile) {
            // A cancelled render returns 0 just as a finished one does, so the converter cannot
            // learn of the cancel from the return code.
            if (isCancelled())
                return 0;
            if (m_log.done[tile])
                continue;
            // Marked before the callback runs, so a tile whose callback cancels the render still
            // counts as developed and is not repeated later.
            m_log.done[tile] = true;
            ++m_log.developedNow;
            if (m_log.afterTile)
                m_log.afterTile(static_cast<int32_t>(tile));
        }
        return m_log.failWith;
    }

private:
    RenderLog& m_log;
};

// The factory captures `this`, so a chain has to stay where it was built. The log is declared
// before the converter and therefore outlives the chain's own reference to it.
struct RawChain {
    RenderLog log;
    XpSharedPtr<BfDocument> document{new BfDocument(BfDocument::kKindRaw)};
    XpSharedPtr<BfPixmap> raw{new BfPixmapQMT};
    XpSharedPtr<BfPixmap> engine{new BfPixmapMoriva};
    XpSharedPtr<BfConverter_RawQmt_To_Moriva> converter;

    explicit RawChain(bool tessaro = false)
        : converter(new BfConverter_RawQmt_To_Moriva(
              [this]() {
                  std::lock_guard<std::mutex> guard(log.lock);
                  // Counts renderers created, which lets a test prove that a conversion was turned
                  // down before any renderer existed.
                  ++log.made;
                  return std::unique_ptr<vize_moriva_utility::Renderer>(new StandInRenderer(log));
              },
              tessaro))
    {
        EXPECT_EQ(raw->allocate(1024, 768), XP_OK);
        EXPECT_EQ(converter->prepare(document, 0, nullptr), XP_OK);
    }

    XpResult convert(const XpRect& rect, int32_t level = 3)
    {
        raw->setLevel(level);
        engine->setLevel(level);
        return converter->convert(document, XpSharedPtr<BfTile>(new BfTile(raw, rect)),
                                  XpSharedPtr<BfTile>(new BfTile(engine, rect)));
    }
};

TEST(BfConverterRawTest, RendersTheTileRectangleInclusiveAtTheEngineLevel)
{
    RawChain chain;
    EXPECT_TRUE(chain.converter->hasAdjuster());
    // Tile rectangles exclude their right and bottom edges while requests include them: 512 and
    // 256 become 511 and 255.
    ASSERT_EQ(chain.convert(XpRect(256, 0, 512, 256)), XP_OK);
    ASSERT_EQ(chain.log.requests.size(), 1u);
    const RenderRequest& request = chain.log.requests[0];
    EXPECT_EQ(request.left, 256);
    EXPECT_EQ(request.top, 0);
    EXPECT_EQ(request.right, 511);
    EXPECT_EQ(request.bottom, 255);
    EXPECT_EQ(request.targetWidth, 1024);
    EXPECT_EQ(request.targetHeight, 768);
    EXPECT_EQ(request.level, 0);
    EXPECT_EQ(request.file, static_cast<vize_moriva::RenderSource*>(chain.document->rawFile()));
    EXPECT_NE(request.adjuster, nullptr);
    EXPECT_EQ(chain.converter->runningRenderers(), 0);

    // Pairs of pixmap level and expected engine level. The engine level is 2 minus the pixmap
    // level but not below 0, so levels 2 and 3 both give 0.
    const int32_t levels[][2] = {{0, 2}, {1, 1}, {2, 0}, {3, 0}};
    for (const auto& level : levels) {
        EXPECT_EQ(BfConverter_RawQmt_To_Moriva::engineLevelOf(level[0]), level[1]);
        chain.log.done.assign(10, false);
        ASSERT_EQ(chain.convert(XpRect(0, 0, 16, 16), level[0]), XP_OK);
        EXPECT_EQ(chain.log.requests.back().level, level[1]) << level[0];
    }
    EXPECT_EQ(chain.document->fullSizeRendered(), 0);
}

TEST(BfConverterRawTest, TessaroFlagsAFullSizeRender)
{
    // Level 1 renders at engine level 1 and leaves the flag at 0; level 3 renders at engine level
    // 0 and sets it.
    RawChain chain(true);
    ASSERT_EQ(chain.convert(XpRect(0, 0, 256, 256), 1), XP_OK);
    EXPECT_EQ(chain.document->fullSizeRendered(), 0);
    ASSERT_EQ(chain.convert(XpRect(0, 0, 256, 256), 3), XP_OK);
    EXPECT_EQ(chain.document->fullSizeRendered(), 1);
}

TEST(BfConverterRawTest, CancelStopsBetweenTilesAndALaterRenderResumes)
{
    RawChain chain;
    // The cancel comes from inside the render, on the same thread, so cancelAll must not wait for
    // running renders to end. Tiles 0, 1 and 2 are developed before the next check stops the loop,
    // hence the count of 3.
    chain.log.afterTile = [&chain](int32_t tile) {
        if (tile == 2) {
            EXPECT_EQ(chain.converter->cancelAll(), XP_OK);
        }
    };
    EXPECT_EQ(chain.convert(XpRect(0, 0, 1024, 768)), XP_E_FAIL);
    EXPECT_EQ(chain.log.developedNow, 3);
    chain.log.afterTile = nullptr;
    // A render that starts after the cancel (a worker entering its task as
    // the task is withdrawn) renders nothing: it would hand the withdrawn
    // settings to the document over those of the render that replaced it.
    const size_t requests = chain.log.requests.size();
    EXPECT_EQ(chain.convert(XpRect(0, 0, 1024, 768)), XP_E_FAIL);
    EXPECT_EQ(chain.log.requests.size(), requests);
    // Prepared again, the converter renders what is left.
    ASSERT_EQ(chain.converter->prepare(chain.document, 0, nullptr), XP_OK);
    // Three of the ten tiles are already marked done, so this render develops the other 7.
    EXPECT_EQ(chain.convert(XpRect(0, 0, 1024, 768)), XP_OK);
    EXPECT_EQ(chain.log.developedNow, 7);
    // Finished renders leave the list at once.
    EXPECT_EQ(chain.converter->runningRenderers(), 0);
}

TEST(BfConverterRawTest, AFailedTileIsNotPassedOffAsConverted)
{
    RawChain chain;
    // All ten tiles are developed before the code 4 comes back; a nonzero code alone must fail the
    // conversion.
    chain.log.failWith = 4;
    EXPECT_EQ(chain.convert(XpRect(0, 0, 256, 256)), XP_E_FAIL);
}

TEST(BfConverterRawTest, GonePixmapsMissingSettingsAndAPendingConversion)
{
    RawChain chain;
    chain.engine = XpSharedPtr<BfPixmap>(new BfPixmapMoriva);
    XpSharedPtr<BfTile> source(new BfTile(chain.raw, XpRect(0, 0, 16, 16)));
    XpSharedPtr<BfTile> destination(new BfTile(chain.engine, XpRect(0, 0, 16, 16)));
    // A tile does not keep its pixmap alive: once this reference is dropped, the converter finds
    // the destination gone and creates no renderer.
    chain.engine = XpSharedPtr<BfPixmap>();
    EXPECT_EQ(chain.converter->convert(chain.document, source, destination), XP_E_MISSING_OBJECT);
    EXPECT_EQ(chain.log.made, 0);

    BfConverter_RawQmt_To_Moriva unprepared;
    chain.engine = XpSharedPtr<BfPixmap>(new BfPixmapMoriva);
    destination = XpSharedPtr<BfTile>(new BfTile(chain.engine, XpRect(0, 0, 16, 16)));
    EXPECT_EQ(unprepared.convert(chain.document, source, destination), XP_E_FAIL);
    EXPECT_EQ(unprepared.cancelAll(), XP_OK);

    // The comparison image's conversion still runs: no worker waits for it.
    XpSharedPtr<BfTransaction> pending(new BfTransaction(nullptr, chain.document, 1));
    pending->addObject(XpSharedPtr<BfTransactionObject>(new BfTransactionObject));
    // The awaited transaction is handed over in prepare; convert then answers with a timeout at
    // once instead of blocking, and again no renderer is made.
    ASSERT_EQ(chain.converter->prepare(chain.document, 0, &pending), XP_OK);
    EXPECT_EQ(chain.converter->awaitedTransaction().get(), pending.get());
    EXPECT_EQ(chain.converter->convert(chain.document, source, destination), XP_E_TIMEOUT);
    EXPECT_EQ(chain.log.made, 0);
}

TEST(BfConverterRawTest, CancelReachesRendersOnOtherThreads)
{
    RawChain chain;
    std::atomic<int32_t> started{0};
    std::atomic<bool> release{false};
    chain.log.done.assign(1000, false);
    chain.log.afterTile = [&](int32_t tile) {
        if (tile == 0)
            ++started;
        // Holds the worker inside its first tile until the main thread has cancelled, so the
        // outcome does not depend on timing.
        while (!release.load())
            std::this_thread::yield();
    };
    XpResult result = XP_OK;
    std::thread worker([&] { result = chain.convert(XpRect(0, 0, 256, 256)); });
    // Waiting for the first tile ensures that the renderer is already running when it is counted
    // and cancelled.
    while (started.load() == 0)
        std::this_thread::yield();
    EXPECT_EQ(chain.converter->runningRenderers(), 1);
    EXPECT_EQ(chain.converter->cancelAll(), XP_OK);
    // Released only after the cancel, so the check before the second tile sees it and 1 tile of
    // 1000 is developed.
    release = true;
    // The join must come before `result` and the log are read, since the worker writes both
    // without a lock.
    worker.join();
    EXPECT_EQ(result, XP_E_FAIL);
    EXPECT_EQ(chain.log.developedNow, 1);
}

} // namespace

} // namespace bf_converter_raw_test
