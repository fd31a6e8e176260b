#pragma once
// RawTileDocument: the engine's working copy of one opened RAW image.
//
// It keeps the image at three sizes (levels): 0 the full image, 1 a fifth
// and 2 a fifteenth of it, each side truncated and made even so that every
// level keeps whole 2 x 2 colour-filter cells. Each level has eight planes
// (LevelPlanes) and a grid of 256 x 256 tiles with a state per tile
// (TileState). The document owns the development processor that holds the
// camera record and tables of the current adjustment, and a restart level:
// the tile state from which work must be redone since the last change of
// settings (100 after a change of noise reduction or KLV, 200 after a
// change of colour settings only, 10000 when nothing that matters changed).
// Rendering develops tile by tile into the level's planes and raises the
// tile states; a later render after a small change redoes only what the
// change affects.
//
// The RAW file bridge creates the document, attaches the parser (which it
// owns, with its full-size raw plane, which is also the full-size level's
// mosaic when the reader decoded it with that margin) and creates the three levels; the
// renderer, the preview and the engine pixmaps read it. A created level
// has its tile grid at once but its planes only when first asked for
// (plane): a full-size develop never spends time or memory on the smaller
// levels, and a level asked for is made from the raw plane exactly as it
// would have been at creation.
//
// Results are engine codes (engine/core/EngineResult.h); no exception
// leaves the document.
//
// Threads: settings reach the document through takeAdjuster (or
// updateAdjuster and rebuild with developmentLock held exclusively); tiles
// are developed with it held shared (holdAdjustment, which makes sure the
// document holds the settings of the render the tile belongs to) and their
// tile claimed (TileState).
// The processor guards each of its own steps, but a hand-over is several
// steps (new adjustment, lowered tile states, rebuilt tables): the
// document's lock makes the whole of it one step for the tiles, so that no
// tile runs with the new adjustment and the old tables, and none of an
// older render marks itself finished after the states were lowered; the
// tile claim keeps two renders whose requests meet in one tile from
// developing it at once.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "engine/core/DevelopmentLock.h"
#include "engine/core/DevelopmentProcessor.h"
#include "engine/core/LevelPlanes.h"
#include "engine/core/TileState.h"
#include "records/ColorConversion.h"

namespace vize_moriva {

class CameraProcessingRecord;
class Parser;
class PlaneBuffer;
class UserAdjuster;

class RawTileDocument {
public:
    static constexpr int32_t kLevelCount = 3;
    using ProcessorFactory = std::function<std::unique_ptr<DevelopmentProcessor>()>;

    // Everything null or zero. The processor is made by processorFactory
    // when a parser is attached (a plain DevelopmentProcessor when none is
    // given).
    explicit RawTileDocument(ProcessorFactory processorFactory = {});
    virtual ~RawTileDocument();
    RawTileDocument(const RawTileDocument&) = delete;
    RawTileDocument& operator=(const RawTileDocument&) = delete;

    // The size of a level for a full image of width x height: level 0 the
    // image itself, 1 a fifth, 2 a fifteenth, each side truncated and made
    // even. False for a level outside 0 .. 2.
    static bool levelSize(int32_t level, int32_t width, int32_t height, int32_t& levelWidth,
                          int32_t& levelHeight);

    // Makes the processor for the parser's raw plane, hands it the as-shot
    // record and adjustment and rebuilds it. A raw plane with the margin of
    // a level's mosaic (LevelPlanes::kRawMargin) gets its margins filled
    // here, once: the full-size level then takes it as its plane 0 instead
    // of a copy, and nothing writes into it afterwards. 0; 4 for a null parser, one
    // without a raw plane or as-shot settings, or one without a record for
    // the as-shot colour mode; the processor's set-up code; 3 for any other failure. On failure the
    // document keeps no processor and no parser.
    int attachParser(Parser* parser);

    // Creates or replaces the tile states of a level (0 .. 2) for width x
    // height and drops its planes; the planes are made on the first call of
    // plane for the level (plane 0 is the raw plane itself at full size
    // when the plane has the mosaic's margin; otherwise the raw plane
    // copied or reduced).
    // The third argument is not read. 0; 6 for a bad level or before a
    // parser is attached; 2 for a negative size or a level larger than the
    // raw plane; 3 when memory runs out. On failure the level keeps what it
    // had. Memory that runs out when the planes are made later leaves the
    // level without planes (plane answers null) and is tried again on the
    // next call.
    int createLevel(int32_t width, int32_t height, int32_t reserved, bool withWorkPlanes, int32_t level);

    // How many times the planes of a level were made since the document was
    // created (0 for a level outside 0 .. 2).
    int32_t levelBuildCount(int32_t level) const;

    // The restart level to 100 and every tile of every level to 100; waits
    // for the tiles in flight.
    void invalidateAll();

    // True for a level that does not exist.
    bool workPlanesAllocated(int32_t level) const;
    // Null outside 0 .. 7, for a level outside 0 .. 2 or not created. Makes
    // the level's planes when they do not exist yet; any thread may call it,
    // one makes them while the others wait.
    PlaneBuffer* plane(int32_t index, int32_t level) const;
    // The level's raw mosaic (plane 0) without making its other planes
    // when the level is the raw plane itself (full size, and a raw plane
    // with the mosaic's margin); otherwise plane(0, level).
    PlaneBuffer* mosaic(int32_t level) const;
    // The level's grid, or null.
    TileState* tiles(int32_t level) const;

    // Forwarded to the level's TileState; for a level outside 0 .. 2 or not
    // created: 0, 0, nothing, and the rectangle (0, 0, 0, 0).
    int32_t tileCount(int32_t level) const;
    int32_t tileState(int32_t tile, int32_t level) const;
    void setTileState(int32_t state, int32_t tile, int32_t level);
    InclusiveRect tileRect(int32_t tile, int32_t level) const;

    // True when the processor and its adjuster exist and differ from this
    // one.
    bool adjusterDiffers(const UserAdjuster& adjuster) const;
    // Hands a new adjustment to the processor. A new colour mode takes that
    // mode's record and drops every developed tile; otherwise the restart
    // level follows from what changed and every tile above it is lowered
    // to it. False, with nothing changed, without a processor or adjuster,
    // or for a colour mode the file has no record for (then "invalid color
    // mode\n" goes to standard output). The caller rebuilds afterwards and
    // holds developmentLock exclusively throughout.
    bool updateAdjuster(const UserAdjuster& adjuster);
    // Asks the processor to rebuild its tables.
    void rebuild();
    // Under developmentLock held exclusively: when the adjustment differs,
    // updateAdjuster and rebuild. Answers whether it differed.
    bool takeAdjuster(const UserAdjuster& adjuster);
    // developmentLock held shared, with the document holding `adjuster`
    // (whatever it holds for null). When it holds another one (a render of
    // other settings handed its own over meanwhile), this one is handed
    // over again under the lock held alone, which then turns shared
    // without being let go: no other render's settings can come between
    // the hand-over and the work done under the returned lock. Renders of
    // different settings may so run side by side (a withdrawn one still
    // finishing its tile beside the next), each tile developed with its
    // own render's settings.
    std::shared_lock<DevelopmentLock> holdAdjustment(const UserAdjuster* adjuster);

    // The restart level of a change from previous to next: 100 when a noise
    // reduction or KLV setting differs, else 200 when a colour setting
    // differs (the grey point only when next takes the white balance from
    // it), else 10000. The colour mode takes no part.
    static int32_t restartLevelFor(const UserAdjuster& previous, const UserAdjuster& next);

    // The parser's record for a colour mode, or null.
    CameraProcessingRecord* findCameraRecord(int32_t colorMode) const;

    Parser* parser() const { return m_parser; }
    DevelopmentProcessor* processor() const { return m_processor.get(); }
    PlaneBuffer* rawPlane() const { return m_rawPlane; }
    int32_t restartLevel() const { return m_restartLevel; }
    DevelopmentLock& developmentLock() const { return m_developmentLock; }

private:
    // invalidateAll with developmentLock already held.
    void dropDevelopedTiles();
    // The planes of a created level, made when they do not exist yet; null
    // for a level not created or when memory runs out.
    LevelPlanes* levelPlanes(int32_t level) const;

    // What createLevel asked for, kept until the planes are made.
    struct LevelRequest {
        bool created = false;
        int32_t width = 0;
        int32_t height = 0;
        bool withWorkPlanes = false;
    };

    ProcessorFactory m_processorFactory;
    Parser* m_parser = nullptr;
    std::unique_ptr<DevelopmentProcessor> m_processor;
    int32_t m_restartLevel = 0;
    PlaneBuffer* m_rawPlane = nullptr;
    LevelRequest m_requests[kLevelCount];
    // Written under m_levelMutex only; a level's planes are published by
    // m_levelReady (release) and read after it (acquire).
    mutable std::mutex m_levelMutex;
    mutable std::unique_ptr<LevelPlanes> m_levels[kLevelCount];
    mutable std::atomic<bool> m_levelReady[kLevelCount] = {};
    mutable std::atomic<int32_t> m_levelBuilds[kLevelCount] = {};
    std::unique_ptr<TileState> m_tileStates[kLevelCount];
    mutable DevelopmentLock m_developmentLock;
};

} // namespace vize_moriva
