#pragma once
// RenderPipeline: develops tiles of a raw tile document, one at a time.
//
// The pipeline owns one stage of each kind (engine/stages/TileStages.h) and
// a 256 x 256 work buffer, and decides per tile which stages must run from
// the tile's state, the document's restart level and the adjustment:
//  - the old development path (camera model code up to 257, the render
//    asked for it and the old-engine stage takes levels this wide):
//    old-engine stage, then conversion of its Cr, Y, Cb to
//    working RGB; the tile becomes 10000;
//  - a level with work planes: the raw part (noise reduction or a plain
//    copy into the work buffer, demosaicing into planes 4 to 7, KLV) when
//    the tile is below the restart level or the restart level is below
//    200, after which the tile is 200; the colour part (colour stage into
//    planes 1 to 3, sharpening at full size, conversion to RGB) when the
//    tile is below the restart level or the restart level is below 10000,
//    after which the tile is 10000;
//  - a level without work planes: every stage on every call, demosaicing
//    straight into planes 1 to 3 and 7.
// A tile's state is raised only while its stop byte is clear.
//
// One pipeline serves one thread (a render, or one preview thread); several
// pipelines develop different tiles of one document at once. processTileSafe
// holds the document's DevelopmentLock shared, the processor's tables for
// reading and the tile's claim while the tile runs, and is the only entry
// that catches: no exception leaves it.

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/core/PlaneBuffer.h"
#include "engine/core/RenderSettings.h"
#include "engine/stages/TileStages.h"

namespace vize_moriva {

class RawTileDocument;
class UserAdjuster;

class RenderPipeline {
public:
    static constexpr int32_t kTileSize = 256;
    static constexpr int32_t kWorkMargin = 8;

    // No stages and no document; createStages makes the stages with
    // stageFactory (makeTileStages when none is given).
    explicit RenderPipeline(TileStageFactory stageFactory = {});
    virtual ~RenderPipeline();
    RenderPipeline(const RenderPipeline&) = delete;
    RenderPipeline& operator=(const RenderPipeline&) = delete;

    // Makes the five stages and the work buffer and sets them up (the
    // argument is not read; tiles are always 256). 0; the first non-zero
    // set-up code; 2 when the engine lacks the noise-reduction, demosaic,
    // KLV or colour stage; 3 for any other failure. On failure the stages
    // the pipeline had before stay.
    virtual int createStages(int32_t tileSize);
    // Records the document and attaches every stage to it.
    virtual void attach(RawTileDocument* document);
    // The settings every tile of this pipeline is developed with (null:
    // whatever the document holds). processTileSafe and developTileInto
    // hand them to the document again for the tile when another render
    // handed over its own meanwhile (RawTileDocument::holdAdjustment), so
    // no tile is ever developed with another render's settings. Kept by
    // pointer: it must outlive the develops that use it.
    void setAdjustment(const UserAdjuster* adjuster) { m_adjustment = adjuster; }
    // Asked by processTileSafe once it holds the document for the tile:
    // true leaves the tile alone (kEngineAborted). A render withdrawn for
    // other settings so never develops a tile into the shared planes after
    // a render of the new settings took the document, where the new
    // render's tile would be read with the withdrawn one's pixels.
    void setStop(std::function<bool()> stop) { m_stop = std::move(stop); }

    // Develops one tile of level settings[6] with a stop byte of its own
    // (callerFlag is not read or written), holding the document's
    // development lock shared and the tile claimed. 0 when the tile was
    // developed (or had nothing left to do); otherwise the tile keeps its
    // state and the answer says why: the engine code a stage raised, 3 for
    // any other exception, 2 for a tile outside the level's grid or a path
    // whose stage the engine lacks, 6 without a document, processor or
    // camera record.
    virtual int processTileSafe(int32_t tile, const RenderSettings& settings, char* callerFlag);
    // The body of processTileSafe, without its lock, claim and catch.
    virtual int processTile(int32_t tile, const RenderSettings& settings, char* stopFlag);

    // Planes a tile is developed into instead of the document's own.
    struct TilePlanes {
        const PlaneBuffer* mosaic = nullptr; // the level's raw mosaic (plane 0)
        PlaneBuffer* red = nullptr;          // planes 1, 2, 3 and 7
        PlaneBuffer* green = nullptr;
        PlaneBuffer* blue = nullptr;
        PlaneBuffer* detail = nullptr;
    };
    // Develops one tile of level settings[6] as on a level without work
    // planes (every stage of the new development, demosaicing straight
    // into the result), reading `planes.mosaic` and writing the tile's
    // rectangle of red, green, blue and detail, which answer in the
    // level's coordinates (a window over the tile will do: the stages touch
    // nothing beyond the tile and its margin). The document's planes and
    // tile states are left as they are, so no claim is taken. Holds the
    // development lock shared and the processor's tables for reading; no
    // exception leaves it. Codes as processTileSafe.
    int developTileInto(int32_t tile, const RenderSettings& settings, const TilePlanes& planes);
    // Develops the rectangle `part` of a tile of level settings[6] as
    // processTile develops the whole tile from `state`, catching as
    // processTileSafe does, but takes no lock or claim and leaves the tile's
    // state alone: reached answers the state the tile has reached once every
    // part of it is done. The caller holds the document's development lock
    // shared, the processor's tables for reading and the tile's claim for as
    // long as any part of the tile is in flight, and raises the tile's state
    // itself. On the new development path a tile's parts give the bytes of
    // the whole tile (the stages read nothing outside their rectangle and
    // its margins that another rectangle writes), whichever thread runs
    // which part; the old path must run whole tiles. 0, or as processTile.
    int processTilePart(int32_t tile, const InclusiveRect& part, int32_t state, const RenderSettings& settings,
                        int32_t& reached);
    // Diagnostic view of the tile's intermediate planes written into planes
    // 1 to 3, chosen by settings[11]: 1, 2, 3, 4 show plane 1, 2, 3, 0 as
    // grey; 5 planes 4, 5, 6 as colour, 6, 7, 8 plane 4, 5, 6 as grey, all
    // four through a display gamma v = (v / 1024)^(5/12) * 121.6 * 64
    // (truncated); 9 plane 7 as grey around 8192. Negative samples count as
    // 0, results are clipped to 0..0x3FFF; on a level without work planes 5
    // to 9 act as 4; other selectors write nothing.
    virtual void copyToOutput(int32_t tile, const RenderSettings& settings, char* stopFlag);

    int32_t tileSize() const { return m_tileSize; }
    RawTileDocument* document() const { return m_document; }
    PlaneBuffer* workBuffer() const { return m_work.get(); }

private:
    // The stages of processTile for `rect` from `state`, into the document's
    // planes (into null) or into `into`; markDone is told each state the
    // rectangle reaches.
    int developRect(const InclusiveRect& rect, int32_t state, const RenderSettings& settings, char* stopFlag,
                    const std::function<void(int32_t)>& markDone, const TilePlanes* into);

    TileStageFactory m_stageFactory;
    int32_t m_tileSize = 0;
    RawTileDocument* m_document = nullptr;
    const UserAdjuster* m_adjustment = nullptr;
    std::function<bool()> m_stop;
    TileStageSet m_stages;
    std::unique_ptr<PlaneBuffer> m_work;
};

} // namespace vize_moriva
