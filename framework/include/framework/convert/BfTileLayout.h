#pragma once
// Tile layouts of the pixmaps being converted, and the order in which their
// convert tasks run.
//
// A pixmap that is computed from another carries a BfTileArray. The chain
// builder cuts it into a grid (buildTileGrid), gives a pixmap computed from
// it the same rectangles (copyTileLayout) turned as its pixels are turned
// (rotateTileLayout), makes one convert task per destination tile and then
// orders the tasks (orderConvertTasks) so that the smallest level comes
// first, then the tiles in view, the quick zoom placeholders, and the tiles
// nearest the centre of the view; each task gets its priority in that order
// for the convert manager.
//
// Threads: layouts are built and turned by the chain builder under the
// document's locks while no task of the pixmap runs; orderConvertTasks runs
// on the building thread before the tasks are queued.

#include <cstdint>
#include <deque>

#include "base/XpGeometry.h"
#include "base/XpResult.h"
#include "base/XpSharedPtr.h"
#include "framework/BfConvertTask.h"
#include "framework/BfPixmap.h"
#include "framework/BfTile.h"

// Replaces out with the tiles of a grid of tileSize cells over the pixmap,
// row by row, each cell cut to the pixmap less margin pixels on every side
// (an empty cut is the all-zero rectangle); no tile is done. 0; 0x8402 for a
// null pixmap; 0x8102 for a cell size that is not positive; 0x8401 when
// memory runs out (out is then empty).
XpResult buildTileGrid(const XpSharedPtr<BfPixmap>& pixmap, const XpSize& tileSize, BfTileArray& out,
                       int32_t margin);

// Replaces out with tiles of the pixmap that have layout's rectangles, in
// the same order, none done. False when memory runs out (out is then empty).
bool copyTileLayout(const XpSharedPtr<BfPixmap>& pixmap, const BfTileArray& layout, BfTileArray& out);

// Turns every rectangle by rotation quarter turns (1 a quarter turn
// anticlockwise on screen) inside a frame of width x height.
void rotateTileLayout(BfTileArray& tiles, int32_t width, int32_t height, int32_t rotation);

// What the order of one task is decided by. For a composite task the keys
// are those of its last step, the one that writes the pixels shown.
struct BfTileOrderRecord {
    XpSharedPtr<BfConvertTask> task;
    int32_t level = 0;     // of the destination pixmap; 0 when it is gone
    bool inView = false;   // the destination rectangle meets the view
    bool isZoom = false;   // a zoom placeholder task
    XpRect rect;           // the destination tile's rectangle
};

// The keys of a task against the visible rectangle.
BfTileOrderRecord bfTileOrderRecord(const XpSharedPtr<BfConvertTask>& task, const XpRect& visible);

// True when a runs before b: lower level, then in view, then zoom, then
// nearer the centre of the visible rectangle.
bool bfTileRunsBefore(const BfTileOrderRecord& a, const BfTileOrderRecord& b, const XpRect& visible);

// Twice the city-block distance between the centres of rect and visible.
int64_t bfTileDistance(const XpRect& rect, const XpRect& visible);

// The base priority of a document's conversions: a RAW document's at 0, a
// JPEG or TIFF document's 10000 above (they are quick, and go first), and
// the comparison slot (image 1) 100000 above its document's current image.
int32_t bfConversionBasePriority(int32_t documentKind, int32_t imageIndex);

// Sorts the tasks with bfTileRunsBefore and gives the task at sorted
// position k of n the priority basePriority + n - k - 10000 level + 40000:
// the priorities fall along the order within a level, and each smaller
// level sits 10000 higher.
void orderConvertTasks(std::deque<XpSharedPtr<BfConvertTask>>& tasks, const XpRect& visible, int32_t basePriority);
