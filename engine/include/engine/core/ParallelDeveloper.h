#pragma once
// ParallelDeveloper: develops a whole level of an opened RAW file on
// several threads, and hands the result out as 16-bit RGB.
//
// develop brings the document's development processor up to date with the
// adjustment (as a Renderer does), then lets `threadCount` threads take the
// level's work one piece at a time from a shared counter, each thread with
// a RenderPipeline of its own that is kept for the developer's next call.
// The caller's thread is one of them. At full size a piece is a tile, taken
// under the tile's own lock and claim. A smaller level has too few tiles to
// keep every thread busy (a 1200 x 800 level has 20), so its tiles are cut
// into bands of rows (RenderPipeline::processTilePart), enough for four a
// thread, and the whole develop holds the document's lock and every tile's
// claim; a tile takes its new state once all its bands are done. Tiles and
// bands do not read each other's results, so the developed planes are the
// same whatever the number of threads, the cut and the order in which the
// pieces were taken.
//
// A developer serves one caller at a time; the pipelines are the
// developer's, so two developers may develop different levels of one
// document at once (the document's own locks keep them apart).

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/RenderPipeline.h"
#include "engine/core/Renderer.h"
#include "records/ColorConversion.h"

namespace vize_moriva {

class RawTileDocument;
class UserAdjuster;

// A developed level as interleaved 16-bit RGB, row by row without padding.
struct Rgb16Image {
    int32_t width = 0;
    int32_t height = 0;
    std::unique_ptr<uint16_t[]> pixels; // width x height x 3 samples

    const uint16_t* pixel(int32_t x, int32_t y) const
    {
        return pixels.get() + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    }
    size_t sampleCount() const { return static_cast<size_t>(width) * static_cast<size_t>(height) * 3; }
};

class ParallelDeveloper {
public:
    // What a develop into tile-sized planes does with each developed tile:
    // rect is the tile in the level's coordinates (right column and bottom
    // row included); red, green and blue are the thread's windows over the
    // level's planes 1 to 3, placed over the tile, so that row(y) of a level
    // row y holds the tile's Q14 samples from column rect.x0 to rect.x1. It
    // runs on the thread that developed the tile (thread, 0 up to
    // threadCount() - 1, names it; one thread calls it for one tile at a
    // time). 0 goes on; any other code stops the develop: no thread takes
    // another tile, and the code is the develop's result.
    using TileSink = std::function<int(int32_t thread, const InclusiveRect& rect, PlaneBuffer& red,
                                       PlaneBuffer& green, PlaneBuffer& blue)>;

    // threadCount below 1 means one thread per processor.
    explicit ParallelDeveloper(int32_t threadCount = 0, TileStageFactory stageFactory = {});
    ~ParallelDeveloper();
    ParallelDeveloper(const ParallelDeveloper&) = delete;
    ParallelDeveloper& operator=(const ParallelDeveloper&) = delete;

    int32_t threadCount() const { return m_threadCount; }
    // One per processor this process may run on (its affinity), at most
    // the limit set with setProcessorLimit; at least 1. Every share of the
    // engine's work among threads (open, decoding, tables, develop) is cut
    // by this count.
    static int32_t processorCount();
    // Caps processorCount for the whole process (0: no cap), e.g. for a
    // process that is one of many run side by side on the machine.
    static void setProcessorLimit(int32_t limit);

    // Develops every tile of `level` (0 full size, 1 a fifth, 2 a
    // fifteenth) that is not developed yet for `adjuster`, with the vector
    // kernels when useSIMD is set. 0; 2 without a document or for a level
    // it lacks; the pipelines' set-up code; or the first failing tile's
    // code (the other tiles are still developed, failedTiles counts the
    // failures). Threads that cannot be started leave their share to the
    // others.
    int develop(RenderSource& file, const UserAdjuster& adjuster, int32_t level, bool useSIMD);

    // Develops `level` for `adjuster` as develop does and writes it
    // straight into `image` as 16-bit RGB (the bytes copyLevelToRgb16 gives
    // after develop), for an export: each thread develops its tiles into
    // tile-sized planes of its own and converts each finished tile into
    // the image, so no developed plane of the level's size is ever
    // written, and the full-size level reads the raw plane where it was
    // decoded without making its other planes. The document's developed
    // tiles and their states are left as they are. 0, with the image
    // filled; 2 without a document or for a level it lacks; 3 when memory
    // runs out; the pipelines' set-up code; or the first failing tile's
    // code (failedTiles counts the failures). On failure the image is
    // empty.
    int developToRgb16(RenderSource& file, const UserAdjuster& adjuster, int32_t level, bool useSIMD,
                       Rgb16Image& image);

    // Develops `level` for `adjuster` as develop does, each thread into
    // tile-sized planes of its own, and hands every developed tile to sink
    // (developToRgb16's develop, for an export that converts the tiles its
    // own way). The level's developed planes are never made, and the
    // document's developed tiles and their states are left as they are. 0
    // when every tile was developed and taken; 2 without a document or for
    // a level it lacks; 3 when memory runs out; the pipelines' set-up code;
    // the first failing tile's code (the other tiles are still developed,
    // failedTiles counts the failures); or the sink's code.
    int developTiles(RenderSource& file, const UserAdjuster& adjuster, int32_t level, bool useSIMD,
                     const TileSink& sink);

    // Tiles of the last develop that failed.
    int32_t failedTiles() const { return m_failedTiles; }

private:
    // Pipelines for `threads` threads, made when missing, attached to the
    // document and developing with `adjustment` (which must outlive the
    // develop; AdjustmentScope lets go of it).
    int preparePipelines(RawTileDocument& document, int32_t threads, const UserAdjuster* adjustment);
    // Level 0: whole tiles taken one at a time, each under its own lock and
    // claim.
    int developWholeTiles(RawTileDocument& document, const UserAdjuster& adjuster, const RenderSettings& settings);
    // The smaller levels: every tile cut into parts, the parts shared among
    // the threads, under one lock and one claim of the whole grid.
    int developParts(RawTileDocument& document, const UserAdjuster& adjuster, const RenderSettings& settings);

    int32_t m_threadCount;
    TileStageFactory m_stageFactory;
    std::vector<std::unique_ptr<RenderPipeline>> m_pipelines;
    int32_t m_failedTiles = 0;
};

// The developed planes 1 to 3 of a level as 16-bit RGB, the rows shared
// among `threadCount` threads (below 1: one per processor): each Q14 sample
// v, limited to 0..16383, becomes round(v * 65535 / 16383). 0; 2 for a
// level the document lacks; 3 when memory runs out (image is then empty).
int copyLevelToRgb16(const RawTileDocument& document, int32_t level, Rgb16Image& image, int32_t threadCount = 1);

// A developed level as the screen shows it: 8-bit sRGB, three bytes a
// pixel row by row without padding, from the working RGB of planes 1 to 3
// through the engine's conversion to the screen. 0; 2 for a level the
// document lacks; 3 when memory runs out.
int copyLevelToSrgb8(const RawTileDocument& document, int32_t level, std::vector<uint8_t>& rgb, int32_t& width,
                     int32_t& height);

} // namespace vize_moriva
