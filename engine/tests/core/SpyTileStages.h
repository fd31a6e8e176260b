/*
 * The stages here report to one StageCalls record, which the test shares with them through a
 * shared_ptr, so the counts stay readable after a renderer has taken the stages and even after it
 * has destroyed them. spyStages and engineStagesWithSpies return factories: each call builds a new
 * set that reports to the same record, so the counts add up over several sets. The test fills in
 * the width limit and the failing tile before rendering starts, because the stages read those
 * plain fields without a lock. The counters are atomic, and the two vectors need the mutex.
 */
#pragma once
// Tile stages for tests that only count their calls, remember the tiles
// they saw, mark the planes they write and notice two threads in one tile.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/core/EngineResult.h"
#include "engine/core/PlaneBuffer.h"
#include "engine/core/Renderer.h"
#include "engine/stages/TileStages.h"

namespace vize_moriva::testing {

struct StageCalls {
    std::atomic<int32_t> noiseReduction{0}, demosaic{0}, klv{0}, color{0}, sharpen{0}, toRgb{0}, oldEngine{0};
    // Shared by all the stages of a set: five spies that are each set up once give 5, not 1.
    std::atomic<int32_t> setups{0}, attaches{0};
    // The widest level the old-engine spy takes.
    int32_t oldEngineMaxWidth = 1 << 30;
    // A demosaic call whose tile starts here raises this code (0: none).
    int32_t failX0 = -1, failY0 = -1, failCode = 0;
    // Tiles being demosaiced now, by tile column and row (8 x 8), and how
    // often two threads were found in one tile.
    std::atomic<int32_t> inFlight[64] = {};
    // Total over all tiles, raised only while a tile is being painted.
    std::atomic<int32_t> tilesInFlight{0};
    std::atomic<int32_t> overlaps{0};

    // Guards the two vectors below. A test that reads them while stages may still run has to hold
    // it too.
    std::mutex mutex;
    // With several threads the order is that in which they took the mutex. Entry i here and entry
    // i of levels come from the same call, since both are added under one lock.
    std::vector<InclusiveRect> demosaicked; // in call order
    std::vector<int32_t> levels;            // settings[6] of every demosaic call

    int32_t raw() const { return demosaic.load(); }
};

// Writes value over the tile's rectangle of a plane.
inline void paint(PlaneBuffer* plane, const InclusiveRect& r, int16_t value)
{
    // Both ends are inclusive, so a tile from 0 to 255 covers 256 samples. A rectangle whose end
    // lies before its start writes nothing.
    for (int32_t y = r.y0; y <= r.y1; ++y)
        for (int32_t x = r.x0; x <= r.x1; ++x)
            *plane->pixel(x, y) = value;
}

class SpyNoiseReduction : public NoiseReductionTileStage {
public:
    explicit SpyNoiseReduction(std::shared_ptr<StageCalls> calls) : m_calls(std::move(calls)) {}
    // The comma expression counts the call and then returns 0, the success code; the other spies
    // do the same.
    int setup(RenderPipeline*, int32_t) override { return ++m_calls->setups, 0; }
    void attach(RawTileDocument*) override { ++m_calls->attaches; }
    int process(const RenderSettings&, const char*, const InclusiveRect&, PlaneBuffer*, PlaneBuffer*) override
    {
        ++m_calls->noiseReduction;
        return 0;
    }

private:
    std::shared_ptr<StageCalls> m_calls;
};

// The one spy that records tiles, looks for overlaps and can fail on demand. The rest count, and
// some of them paint.
class SpyDemosaic : public DemosaicTileStage {
public:
    explicit SpyDemosaic(std::shared_ptr<StageCalls> calls) : m_calls(std::move(calls)) {}
    int setup(RenderPipeline*, int32_t) override { return ++m_calls->setups, 0; }
    void attach(RawTileDocument*) override { ++m_calls->attaches; }
    void run(const RenderSettings& settings, const char*, const InclusiveRect& tile, PlaneBuffer*, PlaneBuffer* red,
             PlaneBuffer*, PlaneBuffer*, PlaneBuffer*) override
    {
        ++m_calls->demosaic;
        {
            // The lock ends with this block, before the painting. Held any longer, it would make
            // the threads take turns and hide the very overlaps that are looked for below.
            std::lock_guard<std::mutex> guard(m_calls->mutex);
            m_calls->demosaicked.push_back(tile);
            m_calls->levels.push_back(settings[RenderSettings::kLevel]);
        }
        // A tile starting at x 512, y 256 uses counter 1 * 8 + 2 = 10. Column and row wrap at 8,
        // so tiles 2048 samples apart share a counter and would count as an overlap if they ran
        // together.
        std::atomic<int32_t>& mine = m_calls->inFlight[(tile.y0 / 256) % 8 * 8 + (tile.x0 / 256) % 8];
        // fetch_add returns the value from before the addition, so anything but 0 means another
        // thread is still inside this tile.
        if (mine.fetch_add(1) != 0)
            ++m_calls->overlaps;
        ++m_calls->tilesInFlight;
        paint(red, tile, 100);
        --m_calls->tilesInFlight;
        mine.fetch_sub(1);
        // Thrown after the in-flight counters are lowered, so a failed tile is not left marked as
        // busy. By then the tile has been counted, recorded and painted. The level is not
        // compared, so a tile with this start fails on each level that has one.
        if (m_calls->failCode && tile.x0 == m_calls->failX0 && tile.y0 == m_calls->failY0)
            throw vize_moriva::error{m_calls->failCode};
    }
    void sharpen(const RenderSettings&, const char*, const InclusiveRect&, PlaneBuffer*, PlaneBuffer*) override
    {
        ++m_calls->sharpen;
    }

private:
    std::shared_ptr<StageCalls> m_calls;
};

class SpyKlv : public KlvTileStage {
public:
    explicit SpyKlv(std::shared_ptr<StageCalls> calls) : m_calls(std::move(calls)) {}
    int setup(RenderPipeline*, int32_t) override { return ++m_calls->setups, 0; }
    void attach(RawTileDocument*) override { ++m_calls->attaches; }
    int run(const RenderSettings&, const char*, const InclusiveRect&, PlaneBuffer*, PlaneBuffer*,
            PlaneBuffer*) override
    {
        ++m_calls->klv;
        return 0;
    }

private:
    std::shared_ptr<StageCalls> m_calls;
};

class SpyColor : public ColorTileStage {
public:
    explicit SpyColor(std::shared_ptr<StageCalls> calls) : m_calls(std::move(calls)) {}
    int setup(RenderPipeline*, int32_t) override { return ++m_calls->setups, 0; }
    void attach(RawTileDocument*) override { ++m_calls->attaches; }
    int run(const RenderSettings&, const char*, const InclusiveRect&, PlaneBuffer*, PlaneBuffer*, PlaneBuffer*,
            PlaneBuffer*, PlaneBuffer*, PlaneBuffer*) override
    {
        // Leaves its planes untouched; the samples of this stage are written by toRgb.
        ++m_calls->color;
        return 0;
    }
    int toRgb(const RenderSettings&, const char*, const InclusiveRect& tile, PlaneBuffer* r, PlaneBuffer* g,
              PlaneBuffer* b) override
    {
        ++m_calls->toRgb;
        // One value for each plane, so a test can tell swapped channels apart, and tell this
        // output from the 100 that the demosaic spy leaves in red.
        paint(r, tile, 1000);
        paint(g, tile, 2000);
        paint(b, tile, 3000);
        return 0;
    }

private:
    std::shared_ptr<StageCalls> m_calls;
};

class SpyOldEngine : public OldEngineTileStage {
public:
    explicit SpyOldEngine(std::shared_ptr<StageCalls> calls) : m_calls(std::move(calls)) {}
    int setup(RenderPipeline*, int32_t) override { return ++m_calls->setups, 0; }
    void attach(RawTileDocument*) override { ++m_calls->attaches; }
    // A level exactly as wide as the limit is still taken. The default of 1 << 30 accepts any
    // ordinary width; a test lowers it to make wider levels be refused.
    bool supportsLevelWidth(int32_t width) const override { return width <= m_calls->oldEngineMaxWidth; }
    void run(const char*, const InclusiveRect& tile, PlaneBuffer*, PlaneBuffer* cr, PlaneBuffer* y,
             PlaneBuffer* cb) override
    {
        ++m_calls->oldEngine;
        paint(cr, tile, 0);
        paint(y, tile, 8192);
        paint(cb, tile, 0);
    }

private:
    std::shared_ptr<StageCalls> m_calls;
};

// Makes a full set of spies that report to calls; withOldEngine false
// leaves the old-engine stage out.
inline TileStageFactory spyStages(std::shared_ptr<StageCalls> calls, bool withOldEngine = true)
{
    // The lambda holds its own share of calls, so the factory works even if the caller has dropped
    // its pointer.
    return [calls, withOldEngine] {
        TileStageSet set;
        set.demosaic = std::make_unique<SpyDemosaic>(calls);
        set.color = std::make_unique<SpyColor>(calls);
        if (withOldEngine)
            set.oldEngine = std::make_unique<SpyOldEngine>(calls);
        set.noiseReduction = std::make_unique<SpyNoiseReduction>(calls);
        set.klv = std::make_unique<SpyKlv>(calls);
        return set;
    };
}

// The engine's own stages, with spies in place of those it lacks.
inline TileStageFactory engineStagesWithSpies(std::shared_ptr<StageCalls> calls)
{
    return [calls] {
        TileStageSet set = makeTileStages();
        // A complete spy set is made on each call, and the spies that are not moved out below are
        // destroyed on return. Spies for demosaic and the old engine are not taken over: those two
        // stay as makeTileStages left them.
        TileStageSet spies = spyStages(calls)();
        if (!set.color)
            set.color = std::move(spies.color);
        if (!set.noiseReduction)
            set.noiseReduction = std::move(spies.noiseReduction);
        if (!set.klv)
            set.klv = std::move(spies.klv);
        return set;
    };
}

// A render source that is nothing but a document.
class DocumentSource : public RenderSource {
public:
    // Keeps a bare pointer and does not delete it, so the document has to outlive this source.
    explicit DocumentSource(RawTileDocument* document) : m_document(document) {}
    RawTileDocument* tileDocument() const override { return m_document; }

private:
    RawTileDocument* m_document;
};

} // namespace vize_moriva::testing
