/*
 * Divides pixmaps into tiles and decides in which order the conversions of those tiles run. The
 * layout functions create fresh tiles for a pixmap, either on a regular grid or after an existing
 * layout. For the order, each task is reduced to a record of its level, visibility, kind and
 * rectangle; the sorted records then yield falling priorities, which are written back to the
 * tasks.
 */
#include "framework/convert/BfTileLayout.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "framework/BfDocument.h"
#include "framework/convert/BfConvertTaskComposite.h"
#include "framework/convert/BfConverterZoomImage.h"

XpResult buildTileGrid(const XpSharedPtr<BfPixmap>& pixmap, const XpSize& tileSize, BfTileArray& out,
                       int32_t margin)
{
    if (!pixmap)
        return XP_E_MISSING_OBJECT;
    out.clear();
    const int64_t tw = tileSize.x;
    const int64_t th = tileSize.y;
    if (tw <= 0 || th <= 0)
        return XP_E_FILE_ARG;
    const int64_t width = pixmap->width();
    const int64_t height = pixmap->height();
    // Rounded up, so that a partial tile covers the rest: a width of 1000 with tiles of 256 gives
    // (1000 + 255) / 256 = 4 columns, the last from 768 to 1000.
    const int64_t columns = (width + tw - 1) / tw;
    const int64_t rows = (height + th - 1) / th;
    const XpRect inner(margin, margin, pixmap->width() - margin, pixmap->height() - margin);
    try {
        out.reserve(static_cast<size_t>(std::max<int64_t>(columns * rows, 0)));
        for (int64_t r = 0; r < rows; ++r) {
            for (int64_t c = 0; c < columns; ++c) {
                const XpRect cell(static_cast<int32_t>(c * tw), static_cast<int32_t>(r * th),
                                  static_cast<int32_t>(std::min((c + 1) * tw, width)),
                                  static_cast<int32_t>(std::min((r + 1) * th, height)));
                XpRect rect;
                // The grid starts at the pixmap's corner and the margin only trims the cells: with
                // a margin of 8, the first cell of 256 runs from 8 to 256. A cell that lies wholly
                // in the margin still gets a tile, which keeps the array at columns * rows
                // entries, row by row.
                rect.Intersect(cell, inner);
                out.push_back(XpSharedPtr<BfTile>(new BfTile(pixmap, rect)));
            }
        }
    } catch (const std::bad_alloc&) {
        out.clear();
        return XP_E_OUT_OF_MEMORY;
    }
    return XP_OK;
}

bool copyTileLayout(const XpSharedPtr<BfPixmap>& pixmap, const BfTileArray& layout, BfTileArray& out)
{
    // Fresh tiles of the same rectangles: nothing of the new pixmap is
    // developed yet, whatever the layout's tiles went through.
    std::vector<XpSharedPtr<BfTile>> tiles;
    // The new tiles are collected aside and swapped in at the end, so layout and out may be the
    // same array.
    try {
        tiles.reserve(layout.size());
        for (const XpSharedPtr<BfTile>& tile : layout)
            tiles.push_back(XpSharedPtr<BfTile>(new BfTile(pixmap, tile->rect())));
    } catch (const std::bad_alloc&) {
        out.clear();
        return false;
    }
    out.swap(tiles);
    return true;
}

void rotateTileLayout(BfTileArray& tiles, int32_t width, int32_t height, int32_t rotation)
{
    tiles.rotate(rotation, width, height);
}

// Gives twice the distance between the two centres, horizontal plus vertical. Left + right is
// twice a centre, which avoids halves: for 0 to 256 against 512 to 1024 the horizontal part is
// |256 - 1536| = 1280, twice the 640 between 128 and 768.
int64_t bfTileDistance(const XpRect& rect, const XpRect& visible)
{
    const int64_t cx = static_cast<int64_t>(visible.left) + visible.right;
    const int64_t cy = static_cast<int64_t>(visible.top) + visible.bottom;
    return std::llabs(static_cast<int64_t>(rect.left) + rect.right - cx) +
           std::llabs(static_cast<int64_t>(rect.top) + rect.bottom - cy);
}

BfTileOrderRecord bfTileOrderRecord(const XpSharedPtr<BfConvertTask>& task, const XpRect& visible)
{
    BfTileOrderRecord record;
    record.task = task;
    XpSharedPtr<BfConvertTask> last = task;
    // A composite is ranked by its last subtask, whose destination is where the chain ends. The
    // record still holds the composite itself.
    if (const auto* composite = dynamic_cast<const BfConvertTaskComposite*>(task.get());
        composite && !composite->isEmpty())
        last = composite->subTaskAt(composite->subTaskCount() - 1);
    if (!last)
        return record;
    record.isZoom = dynamic_cast<const BfConverterZoomImage*>(last->converter().get()) != nullptr;
    if (const XpSharedPtr<BfTile> tile = last->destinationTile()) {
        record.rect = tile->rect();
        record.inView = XpRect::Intersects(record.rect, visible);
        if (const XpSharedPtr<BfPixmap> pixmap = tile->pixmap().lock())
            record.level = pixmap->level();
    }
    return record;
}

// A later key counts only when the earlier ones are equal: lower level, then in view, then zoom
// copies, then the shorter distance. Records equal in all four return false both ways, as the sort
// requires.
bool bfTileRunsBefore(const BfTileOrderRecord& a, const BfTileOrderRecord& b, const XpRect& visible)
{
    if (a.level != b.level)
        return a.level < b.level;
    if (a.inView != b.inView)
        return a.inView;
    if (a.isZoom != b.isZoom)
        return a.isZoom;
    return bfTileDistance(a.rect, visible) < bfTileDistance(b.rect, visible);
}

int32_t bfConversionBasePriority(int32_t documentKind, int32_t imageIndex)
{
    // The parts add up: image 1 of a document that is not RAW gets 110000, image 0 of a RAW
    // document 0.
    return (documentKind != BfDocument::kKindRaw ? 10000 : 0) + (imageIndex == 1 ? 100000 : 0);
}

void orderConvertTasks(std::deque<XpSharedPtr<BfConvertTask>>& tasks, const XpRect& visible, int32_t basePriority)
{
    std::vector<BfTileOrderRecord> records;
    records.reserve(tasks.size());
    for (const XpSharedPtr<BfConvertTask>& task : tasks)
        records.push_back(bfTileOrderRecord(task, visible));
    // Stable, so that tasks with equal keys keep the order they were made in.
    std::stable_sort(records.begin(), records.end(),
                     [&visible](const BfTileOrderRecord& a, const BfTileOrderRecord& b) {
                         return bfTileRunsBefore(a, b, visible);
                     });
    // The records share ownership of the tasks, so clearing the queue destroys none of them.
    tasks.clear();
    const int64_t n = static_cast<int64_t>(records.size());
    for (int64_t k = 0; k < n; ++k) {
        const BfTileOrderRecord& record = records[static_cast<size_t>(k)];
        // Earlier places get higher values and each level costs 10000. With three tasks, base 0
        // and levels 0, 0 and 1, the priorities are 40003, 40002 and 30001.
        const int64_t priority = basePriority + n - k - 10000 * static_cast<int64_t>(record.level) + 40000;
        record.task->setPriority(static_cast<int32_t>(
            std::clamp<int64_t>(priority, INT32_MIN, INT32_MAX)));
        tasks.push_back(record.task);
    }
}
