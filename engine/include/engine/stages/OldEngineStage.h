#pragma once
// OldEngineStage: the older development path, which reproduces the image
// processor of the cameras whose model code is 257 or less.
//
// Where the normal path runs whole-tile stages, this one turns a tile of
// the raw mosaic straight into luma and colour-difference planes: it pushes
// the tile's samples, with a margin of 8 on every side, one at a time in
// raster order through an OldEnginePixelChain, and every finished row of
// output words through an OldEngineRowChain. A render takes this path
// instead of the whole normal one when the old engine was asked for
// ("UseOldEngine") and the camera allows it; the old engine's colour
// conversion to RGB follows it.
//
// Use: isChosen tells a render which tiles take this path. setup and
// attach once, then run per tile. attach names the image's development
// processor; run develops with the camera parameter set linked to the
// processor's camera record, its base registers and base tone table
// (baseParameterBlock, baseAsicGam). Like every stage, run expects its
// caller to hold the processor's readTables() for the tile, so that a
// rebuild does not recompute those registers meanwhile.
//
// run develops the inclusive rectangle (x0, y0)-(x1, y1) of a level: it
// reads the raw plane over columns max(x0 - 8, 0) .. x1 + 8 and rows
// y0 - 8 .. y1 + 8 (the raw plane's margin supplies what lies outside the
// image) and writes exactly the rectangle of the three result planes:
// planeY the luma and planeCb, planeCr the blue and red differences, each
// Q14 (the differences around 0, from -8192). Both chains live for one
// run, so no state passes from tile to tile.
//
// Results, before anything is written:
// - a set cancel flag: nothing happens (no error);
// - no processor, camera record or parameter set, or a set without its
//   base table or base registers: engine error 6 is raised;
// - a level wider than the path's lines hold (supportsLevelWidth), a
//   rectangle outside the level, a raw plane with a margin below 8, or a
//   result plane that does not cover the rectangle: engine error 2.
// Allocation failures raise std::bad_alloc. The tile boundary of the
// render turns all of them into the tile's result (engine/core/
// EngineResult.h).
//
// Threads: each run owns its chains; stages on different threads may run
// different tiles of one level at once, sharing only the processor's
// read-only parameters and writing disjoint rectangles.

#include <cstdint>

#include "engine/core/PlaneBuffer.h"
#include "engine/core/RenderSettings.h"

namespace vize_moriva {

class DevelopmentProcessor;
class RenderPipeline;

class OldEngineStage {
public:
    // The margin of the fed area around a tile, and the raw plane's margin
    // it therefore needs.
    static constexpr int32_t kFeedMargin = 8;

    OldEngineStage() = default;
    virtual ~OldEngineStage() = default;

    OldEngineStage(const OldEngineStage&) = delete;
    OldEngineStage& operator=(const OldEngineStage&) = delete;

    // Records the pipeline that owns the stage; the tile size is not used.
    // 0.
    virtual int setup(RenderPipeline* pipeline, int32_t tileSize);

    // The development processor of the image (not owned; may be null
    // until known). A raw tile document attaches its own.
    virtual void attach(const DevelopmentProcessor* processor);

    // Develops one tile; see above for what it reads, writes and raises.
    virtual void run(bool cancel, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const PlaneBuffer* raw,
                     PlaneBuffer* planeCr, PlaneBuffer* planeY, PlaneBuffer* planeCb);

    // Levels of this width can take the path; wider ones take the normal
    // path.
    static bool supportsLevelWidth(int32_t width);

    // Whether a render develops a tile of a level this width through this
    // path rather than the normal one: the old engine was asked for
    // (settings[kNewEngine] 0), the camera's model code is 257 or less and
    // the level fits the path's lines.
    static bool isChosen(int32_t modelCode, const RenderSettings& settings, int32_t levelWidth);

    RenderPipeline* pipeline() const { return m_pipeline; }
    // The last row fully emitted by the pixel chain in the last run.
    int32_t lastRow() const { return m_lastRow; }

private:
    RenderPipeline* m_pipeline = nullptr;
    const DevelopmentProcessor* m_processor = nullptr;
    int32_t m_lastRow = 0;
};

} // namespace vize_moriva
