#pragma once
// Renderer: develops the part of a RAW image that a caller asks for.
//
// render brings the document's development processor up to date with the
// request's adjustment, then runs every 256 x 256 tile of the requested
// level that meets the requested rectangle through a RenderPipeline of its
// own, and hands back the level's developed planes 1 to 3 (red, green,
// blue, Q14). The conversion chain makes one renderer per conversion and
// may cancel it from another thread; cancellation takes effect between
// tiles. Several renderers may render different areas of one document at
// once on different threads.
//
// A tile that fails is reported, never passed off as done: it keeps its
// state, render answers the first failure's engine code, failedTiles()
// counts the failures, and the result planes stay unset, so that the caller
// shows nothing of the request as finished.

#include <atomic>
#include <cstdint>

#include "engine/core/RenderPipeline.h"

namespace vize_moriva {

class PlaneBuffer;
class RawTileDocument;
class UserAdjuster;
struct RenderRequest;

// What a render needs of the opened RAW file.
class RenderSource {
public:
    virtual ~RenderSource() = default;
    // The file's raw tile document, or null while it has none.
    virtual RawTileDocument* tileDocument() const = 0;
};

// Receiver of a render's progress; every call comes from the rendering
// thread with the request.
class RenderProgress {
public:
    virtual ~RenderProgress() = default;
    virtual void begin(const RenderRequest& request) = 0;
    virtual void tileDone(const RenderRequest& request) = 0;
    virtual void cancelled(const RenderRequest& request) = 0;
    virtual void finished(const RenderRequest& request) = 0;
    virtual void end(const RenderRequest& request) = 0;
};

// One render's question and answer, filled by the caller.
struct RenderRequest {
    const UserAdjuster* adjuster = nullptr; // the settings to develop with; required, not owned
    RenderSource* file = nullptr;           // the opened file; required, not owned
    int32_t targetWidth = 0;                // size of the caller's destination; not read
    int32_t targetHeight = 0;
    int32_t left = 0; // the wanted area in the level's coordinates, right and bottom inclusive
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t level = 0;              // 0 full size, 1 one fifth, 2 one fifteenth
    uint8_t useSIMD = 0;            // "UseSIMD": the stages use their vector kernels
    uint8_t useOldEngine = 0;       // "UseOldEngine": the old path where the camera allows it
    RenderProgress* progress = nullptr; // may be null
    int32_t reserved = 0;
    // Written by a render that developed every collected tile and was not
    // cancelled: planes 1, 2 and 3 of the level.
    PlaneBuffer* resultRed = nullptr;
    PlaneBuffer* resultGreen = nullptr;
    PlaneBuffer* resultBlue = nullptr;
};

} // namespace vize_moriva

namespace vize_moriva_utility {

using vize_moriva::InclusiveRect;
using vize_moriva::RenderRequest;
using vize_moriva::TileStageFactory;

class Renderer {
public:
    // Not cancelled; pipelines get their stages from stageFactory
    // (makeTileStages when none is given).
    explicit Renderer(TileStageFactory stageFactory = {});
    virtual ~Renderer() = default;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Develops the request on the caller's thread, rounding to nearest
    // throughout. Tiles are taken when they share at least one sample with
    // the requested rectangle. 0: every collected tile was developed (or
    // the render was cancelled between tiles; see isCancelled); 2 for a
    // request without adjuster, file or document (nothing happens, no
    // progress calls); the code of a pipeline that cannot be made; or the
    // first failing tile's code, the other tiles still being developed.
    virtual int render(RenderRequest& request);
    // From any thread: the render stops before its next tile. A cancelled
    // renderer renders nothing more.
    virtual void cancel();
    virtual bool isCancelled() const;

    // Tiles of the last render that failed.
    int32_t failedTiles() const { return m_failedTiles; }

    // Whether an inclusive tile rectangle and an inclusive request share a
    // sample.
    static bool meets(const InclusiveRect& tile, const RenderRequest& request);

private:
    TileStageFactory m_stageFactory;
    std::atomic<bool> m_cancelled{false};
    int32_t m_failedTiles = 0;
};

} // namespace vize_moriva_utility
