#pragma once
// Index sheets: a grid of equal cells on each printed page, every cell
// holding one image fitted into a square and two caption lines under it
// (the file name and the shooting date and time).
//
// The layout is computed in device pixels of the printer's resolution,
// relative to the printable area's top-left corner: 40 x 50 mm cells after a
// 10 mm margin, the image square 5 mm inside the cell's left, top and right
// edges, the captions 2 mm under the image and 3 mm above the cell's bottom.
// A paper too small for one cell has no cells, and nothing is printed on it.
//
// printIndexSheets runs a whole job: as many pages as the items need, each
// filled in the layout's order, with a progress callback that may cancel.
// A page that cannot start ends the job after the pages already printed.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QFont>
#include <QImage>
#include <QString>

#include "base/XpGeometry.h"

class QPainter;
class XpPrintJob;

namespace browser {
class BbContents;
}

namespace pellora {

struct IndexSheetCell {
    XpRect cell;
    XpRect image;
    XpRect caption1; // the file name
    XpRect caption2; // the shooting date and time

    friend bool operator==(const IndexSheetCell&, const IndexSheetCell&) = default;
};

// The cells of one page for a printable area of width x height device pixels
// at dpi pixels per inch, row by row; empty when not one cell fits (or the
// resolution is not positive).
std::vector<IndexSheetCell> indexSheetLayout(int32_t printableWidth, int32_t printableHeight, int32_t dpi);

// The layout mapped onto the printable area as drawn on screen (integer
// arithmetic, each length scaled by the on-screen size over the printable
// size).
std::vector<IndexSheetCell> indexSheetScreenLayout(const std::vector<IndexSheetCell>& layout,
                                                   const XpRect& printableOnScreen, int32_t printableWidth,
                                                   int32_t printableHeight);

// The caption font's height (10 points) in pixels at the resolution.
int32_t indexCaptionPixelHeight(int32_t dpi);

// The caption font of that pixel height: "MS UI Gothic" where installed,
// else a CJK family, else the desktop's sans-serif family.
QFont indexCaptionFont(int32_t pixelHeight);

// What one cell shows: the image (null when the item has none or could not
// be opened: the cell then shows its captions only) and its two captions.
struct IndexSheetEntry {
    QImage image;
    QString fileName;
    QString shotAt;
};

// The captions of an item: the last component of its first path, and its
// shooting date (short form) and time (hours and minutes) in the user's
// locale, empty when the date is unknown. The image is left null.
IndexSheetEntry indexSheetCaptions(const browser::BbContents& contents);

// Draws one cell: the image fitted into the cell's square and centred, the
// captions at the top left of their lines, clipped to them.
void paintIndexCell(QPainter& painter, const IndexSheetCell& cell, const IndexSheetEntry& entry, const QFont& font);

using IndexEntrySource = std::function<IndexSheetEntry(int32_t index)>;
using IndexProgress = std::function<bool(int32_t done, int32_t total)>;

// Draws the cells of one page with the items from first on (as many as the
// layout has cells, up to count), reporting each item drawn to the progress
// callback (may be empty); false when it cancelled. The preview on screen
// draws the first page from the items' thumbnails through the screen layout.
bool paintIndexPage(QPainter& painter, const std::vector<IndexSheetCell>& layout, int32_t first, int32_t count,
                    const QFont& font, const IndexEntrySource& entry, const IndexProgress& progress = {});

// The caption font's pixel height on screen: the printed height scaled by
// the on-screen over the printed printable height.
int32_t indexScreenCaptionHeight(int32_t printableHeightOnScreen, int32_t printableHeight, int32_t dpi);

enum class IndexPrintResult {
    Printed,
    NothingToPrint, // no items
    NoCells,        // the paper is too small for one cell: no job was started
    BeginFailed,    // the document could not start: nothing printed
    PageFailed,     // a further page could not start: the pages before it were printed
    Cancelled,      // cancelled through the progress callback: the pages so far end the job (a file printer writes none)
    EndFailed,      // the job ended in error
};

struct IndexPrintRequest {
    std::string title;
    int32_t itemCount = 0;
    int32_t dpi = 300;
    // The entry of item i, rendered for printing.
    IndexEntrySource entry;
    // Called after each item with the items done and the total; false
    // cancels. May be empty.
    IndexProgress progress;
};

// Prints every item of the request into the job, with the layout's cells on
// each page; the pages printed are counted into pagesPrinted when given.
IndexPrintResult printIndexSheets(XpPrintJob& job, const std::vector<IndexSheetCell>& layout,
                                  const IndexPrintRequest& request, int32_t* pagesPrinted = nullptr);

} // namespace pellora
