#pragma once
// The per-tile stages of a render, as the render pipeline calls them.
//
// A RenderPipeline owns one stage of each kind and drives a tile through
// them: noise reduction (raw plane into the pipeline's work buffer),
// demosaicing (work buffer into red, green, blue and a detail plane), KLV
// (the dynamic-range adjustment, in place on red, green, blue), the colour
// stage (red, green, blue into luminance and colour differences, then after
// sharpening into RGB), or, for the cameras served by it, the old-engine
// path (raw plane straight into Cr, Y, Cb). Each stage's class implements
// the interface of its kind below; makeTileStages says which classes the
// engine builds in.
//
// Life of a stage: made by the pipeline, then setup(pipeline, 256), then
// attach(document) (the pipeline has recorded the document by then), then
// called once per tile from the pipeline's thread only; a stage keeps
// per-tile scratch memory between tiles and is never shared between
// threads. Tables are read through the document's development processor,
// which does not change while a tile runs.
//
// Every tile call gets the render's settings (RenderSettings: index 9
// selects vector kernels, index 7 full-size processing), the tile's stop
// byte (a stage that finds it non-zero writes nothing), the tile's
// rectangle in level coordinates (right column and bottom row included) and
// its planes in level coordinates, except the pipeline's 256 x 256 work
// buffer (margin 8), which is addressed relative to the tile. A stage
// raises an engine code (vize_moriva::error) when it cannot develop the
// tile (6 when camera data it needs is missing); the pipeline reports it as
// the tile's result and leaves the tile's state where it was.

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/core/RenderSettings.h"
#include "records/ColorConversion.h"

namespace vize_moriva {

class PlaneBuffer;
class RawTileDocument;
class RenderPipeline;

class TileStage {
public:
    virtual ~TileStage() = default;
    // Records the pipeline and makes the stage's scratch planes for tiles
    // of tileSize x tileSize. 0, or an engine code (3 for memory).
    virtual int setup(RenderPipeline* pipeline, int32_t tileSize) = 0;
    // Records the document whose tiles follow.
    virtual void attach(RawTileDocument* document) = 0;
};

class NoiseReductionTileStage : public TileStage {
public:
    // raw (level coordinates) filtered into work (tile-relative, margin 8
    // filled too).
    virtual int process(const RenderSettings& settings, const char* stop, const InclusiveRect& tile,
                        PlaneBuffer* raw, PlaneBuffer* work) = 0;
};

class DemosaicTileStage : public TileStage {
public:
    // The work buffer's mosaic into red, green, blue and the detail plane.
    virtual void run(const RenderSettings& settings, const char* stop, const InclusiveRect& tile, PlaneBuffer* input,
                     PlaneBuffer* red, PlaneBuffer* green, PlaneBuffer* blue, PlaneBuffer* detail) = 0;
    // Adds the detail plane's edges to the luminance plane.
    virtual void sharpen(const RenderSettings& settings, const char* stop, const InclusiveRect& tile,
                         PlaneBuffer* detail, PlaneBuffer* luma) = 0;
};

class KlvTileStage : public TileStage {
public:
    // The dynamic-range adjustment, in place; nothing unless the
    // adjustment enables it.
    virtual int run(const RenderSettings& settings, const char* stop, const InclusiveRect& tile, PlaneBuffer* red,
                    PlaneBuffer* green, PlaneBuffer* blue) = 0;
};

class ColorTileStage : public TileStage {
public:
    // Red, green, blue into colour difference, luminance and colour
    // difference (outputs may be the inputs).
    virtual int run(const RenderSettings& settings, const char* stop, const InclusiveRect& tile, PlaneBuffer* inR,
                    PlaneBuffer* inG, PlaneBuffer* inB, PlaneBuffer* outCr, PlaneBuffer* outY,
                    PlaneBuffer* outCb) = 0;
    // The three planes rewritten in place as red, green, blue (Q14).
    virtual int toRgb(const RenderSettings& settings, const char* stop, const InclusiveRect& tile,
                      PlaneBuffer* planeCr, PlaneBuffer* planeY, PlaneBuffer* planeCb) = 0;
};

class OldEngineTileStage : public TileStage {
public:
    // Whether tiles of a level this wide can take the old path; a wider
    // level takes the normal path even where the old one was asked for.
    virtual bool supportsLevelWidth(int32_t) const { return true; }
    // The raw plane developed into Cr, Y, Cb the way the camera does.
    virtual void run(const char* stop, const InclusiveRect& tile, PlaneBuffer* raw, PlaneBuffer* planeCr,
                     PlaneBuffer* planeY, PlaneBuffer* planeCb) = 0;
};

// One new stage of each kind; a member may be null where the engine has no
// such stage.
struct TileStageSet {
    std::unique_ptr<DemosaicTileStage> demosaic;
    std::unique_ptr<ColorTileStage> color;
    std::unique_ptr<OldEngineTileStage> oldEngine;
    std::unique_ptr<NoiseReductionTileStage> noiseReduction;
    std::unique_ptr<KlvTileStage> klv;
};

using TileStageFactory = std::function<TileStageSet()>;

// The stages the engine builds in (each stage class adds itself here).
TileStageSet makeTileStages();

} // namespace vize_moriva
