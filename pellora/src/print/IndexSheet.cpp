/*
 * Lays out and prints index sheets: pages of equal cells, each with a picture above two caption
 * lines for the file name and the shooting time. The cells of a page are worked out once in
 * printer pixels; the same cells can be scaled onto a rectangle of the screen, which keeps both
 * divisions alike. Printing walks the items in steps of one layout, so the number of cells decides
 * how many items a page takes, and the layout must exist before the job begins.
 */
#include "pellora/print/IndexSheet.h"

#include <cmath>

#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>

#include "browser/BbContents.h"
#include "platform/XpPrintProvider.h"
#include "ui/UiString.h"

namespace pellora {

namespace {

// Lengths of the sheet in hundredths of a millimetre.
constexpr int32_t kCellWidth = 4000;
constexpr int32_t kCellHeight = 5000;
constexpr int32_t kMargin = 1000;
constexpr int32_t kImageInset = 500;
constexpr int32_t kCaptionInset = 500;
constexpr int32_t kGapUnderImage = 200;
constexpr int32_t kGapUnderCaptions = 300;

// An inch is 2540 hundredths of a millimetre, so kCellWidth at 300 dpi gives 4000 * 300 / 2540 =
// 472.4, rounded to 472 pixels.
int32_t toPixels(int32_t hundredthsMm, int32_t dpi)
{
    return static_cast<int32_t>(std::llround(double(hundredthsMm) * dpi / 2540.0));
}

QRect toQt(const XpRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

} // namespace

std::vector<IndexSheetCell> indexSheetLayout(int32_t printableWidth, int32_t printableHeight, int32_t dpi)
{
    std::vector<IndexSheetCell> cells;
    if (dpi <= 0 || printableWidth <= 0 || printableHeight <= 0)
        return cells;
    const int32_t cellW = toPixels(kCellWidth, dpi);
    const int32_t cellH = toPixels(kCellHeight, dpi);
    const int32_t margin = toPixels(kMargin, dpi);
    const int32_t inset = toPixels(kImageInset, dpi);
    const int32_t captionInset = toPixels(kCaptionInset, dpi);
    const int32_t gapImage = toPixels(kGapUnderImage, dpi);
    const int32_t gapCaptions = toPixels(kGapUnderCaptions, dpi);
    if (cellW <= 0 || cellH <= 0)
        return cells;
    // Only whole cells count: at 300 dpi a width of 2400 leaves 2400 - 2 * 118 = 2164, room for 4
    // cells of 472. An area smaller than its margins can give a negative quotient; raising it to 0
    // keeps the size_t conversion below from making it huge.
    const int32_t columns = std::max(0, (printableWidth - 2 * margin) / cellW);
    const int32_t rows = std::max(0, (printableHeight - 2 * margin) / cellH);
    cells.reserve(size_t(columns) * size_t(rows));
    // Cells run left to right, then down: with 4 columns, index 5 is the second cell of the second
    // row. With no columns the body does not run, so nothing is divided by zero.
    for (int32_t i = 0; i < columns * rows; ++i) {
        IndexSheetCell c;
        c.cell.left = margin + (i % columns) * cellW;
        c.cell.top = margin + (i / columns) * cellH;
        c.cell.right = c.cell.left + cellW;
        c.cell.bottom = c.cell.top + cellH;
        c.image.left = c.cell.left + inset;
        c.image.top = c.cell.top + inset;
        c.image.right = c.cell.right - inset;
        c.image.bottom = c.image.top + c.image.Width();
        c.caption1.left = c.caption2.left = c.cell.left + captionInset;
        c.caption1.right = c.caption2.right = c.cell.right - captionInset;
        c.caption1.top = c.image.bottom + gapImage;
        c.caption2.bottom = c.cell.bottom - gapCaptions;
        // The captions share the height between the image and the lower gap. In the first cell at
        // 300 dpi that is 555 to 674, so the first line ends at 614 and the second starts at 615.
        const int32_t middle = (c.caption1.top + c.caption2.bottom) / 2;
        c.caption1.bottom = middle;
        c.caption2.top = middle + 1;
        cells.push_back(c);
    }
    return cells;
}

std::vector<IndexSheetCell> indexSheetScreenLayout(const std::vector<IndexSheetCell>& layout,
                                                   const XpRect& printableOnScreen, int32_t printableWidth,
                                                   int32_t printableHeight)
{
    std::vector<IndexSheetCell> cells;
    if (printableWidth <= 0 || printableHeight <= 0)
        return cells;
    const int64_t sw = printableOnScreen.Width(), sh = printableOnScreen.Height();
    // Each edge is scaled by itself, so an edge shared by two cells lands on one screen pixel for
    // both. The product is formed in 64 bits before the division: with 2400 printable pixels shown
    // 600 wide from x = 10, an edge at 118 goes to 10 + 118 * 600 / 2400 = 39.
    auto map = [&](const XpRect& r) {
        return XpRect(printableOnScreen.left + int32_t(r.left * sw / printableWidth),
                      printableOnScreen.top + int32_t(r.top * sh / printableHeight),
                      printableOnScreen.left + int32_t(r.right * sw / printableWidth),
                      printableOnScreen.top + int32_t(r.bottom * sh / printableHeight));
    };
    cells.reserve(layout.size());
    for (const IndexSheetCell& c : layout)
        cells.push_back({map(c.cell), map(c.image), map(c.caption1), map(c.caption2)});
    return cells;
}

int32_t indexCaptionPixelHeight(int32_t dpi) { return std::max(1, int32_t(std::lround(10.0 * dpi / 72.0))); }

QFont indexCaptionFont(int32_t pixelHeight)
{
    const QStringList installed = QFontDatabase::families();
    QString family;
    // The order is the preference: the first family installed wins, and the system's general font
    // serves when none is.
    for (const QString& wanted : {QStringLiteral("MS UI Gothic"), QStringLiteral("Noto Sans CJK JP"),
                                  QStringLiteral("Noto Sans JP"), QStringLiteral("IPAPGothic"),
                                  QStringLiteral("VL PGothic")}) {
        if (installed.contains(wanted)) {
            family = wanted;
            break;
        }
    }
    if (family.isEmpty())
        family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    QFont font(family);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(std::max(1, pixelHeight));
    return font;
}

// Fills in only the texts; the image is not set here, and shotAt stays empty when the shooting
// time is not valid.
IndexSheetEntry indexSheetCaptions(const browser::BbContents& contents)
{
    IndexSheetEntry entry;
    entry.fileName = QFileInfo(uiToQString(contents.getPath())).fileName();
    const XpDateTime shot = contents.getDateTimeOriginal();
    if (shot.IsValid())
        entry.shotAt = uiToQString(shot.FormatDate(0)) + QLatin1Char(' ') + uiToQString(shot.FormatTime(1));
    return entry;
}

void paintIndexCell(QPainter& painter, const IndexSheetCell& cell, const IndexSheetEntry& entry, const QFont& font)
{
    if (!entry.image.isNull() && !cell.image.IsEmpty()) {
        XpRect placed(0, 0, entry.image.width(), entry.image.height());
        placed.FitInto(cell.image);
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(toQt(placed), entry.image);
        painter.restore();
    }
    painter.save();
    painter.setPen(Qt::black);
    // A caption wider than its line is drawn in a font just small enough
    // for it, so that a long name or date is never cut off.
    auto drawCaption = [&](const XpRect& line, const QString& text) {
        QFont fitted = font;
        const int32_t wide = QFontMetrics(font, painter.device()).horizontalAdvance(text);
        // Text width grows roughly with the pixel size, so the size is scaled by line width over
        // text width: text 500 wide at size 42 on a line of 354 gives 42 * 354 / 500 = 29.
        if (wide > line.Width() && line.Width() > 0 && font.pixelSize() > 0)
            fitted.setPixelSize(std::max(1, int32_t(int64_t(font.pixelSize()) * line.Width() / wide)));
        painter.setFont(fitted);
        painter.drawText(toQt(line), Qt::AlignLeft | Qt::AlignTop, text);
    };
    drawCaption(cell.caption1, entry.fileName);
    drawCaption(cell.caption2, entry.shotAt);
    painter.restore();
}

bool paintIndexPage(QPainter& painter, const std::vector<IndexSheetCell>& layout, int32_t first, int32_t count,
                    const QFont& font, const IndexEntrySource& entry, const IndexProgress& progress)
{
    for (size_t i = 0; i < layout.size() && first + int32_t(i) < count; ++i) {
        const int32_t item = first + int32_t(i);
        paintIndexCell(painter, layout[i], entry(item), font);
        // Progress hears of an item after it is painted, counted from 1. A false answer ends the
        // page, which printIndexSheets takes as a cancel.
        if (progress && !progress(item + 1, count))
            return false;
    }
    return true;
}

int32_t indexScreenCaptionHeight(int32_t printableHeightOnScreen, int32_t printableHeight, int32_t dpi)
{
    if (printableHeight <= 0)
        return 1;
    return std::max<int32_t>(
        1, int32_t(int64_t(printableHeightOnScreen) * indexCaptionPixelHeight(dpi) / printableHeight));
}

IndexPrintResult printIndexSheets(XpPrintJob& job, const std::vector<IndexSheetCell>& layout,
                                  const IndexPrintRequest& request, int32_t* pagesPrinted)
{
    int32_t pages = 0;
    auto finish = [&](IndexPrintResult result) {
        if (pagesPrinted)
            *pagesPrinted = pages;
        return result;
    };
    if (request.itemCount <= 0 || !request.entry)
        return finish(IndexPrintResult::NothingToPrint);
    // Without a cell the items would never be used up: no job at all.
    if (layout.empty())
        return finish(IndexPrintResult::NoCells);
    if (!job.Begin(request.title))
        return finish(IndexPrintResult::BeginFailed);
    const QFont font = indexCaptionFont(indexCaptionPixelHeight(request.dpi));
    const int32_t perPage = int32_t(layout.size());
    IndexPrintResult result = IndexPrintResult::Printed;
    for (int32_t first = 0; first < request.itemCount && result == IndexPrintResult::Printed; first += perPage) {
        // The first page is painted straight after Begin, so NewPage is needed only from the
        // second on. With 20 cells and 45 items, first takes the values 0, 20 and 40.
        if (first > 0 && !job.NewPage()) {
            result = IndexPrintResult::PageFailed;
            break;
        }
        QPainter* painter = job.Painter();
        if (!painter) {
            result = IndexPrintResult::PageFailed;
            break;
        }
        // Counted before painting, so a page cancelled halfway is included in pagesPrinted.
        ++pages;
        if (!paintIndexPage(*painter, layout, first, request.itemCount, font, request.entry, request.progress))
            result = IndexPrintResult::Cancelled;
    }
    // A cancelled job gives the printer the pages started; a file printer
    // writes no file.
    if (result == IndexPrintResult::Cancelled) {
        job.Abort();
        return finish(result);
    }
    // End also follows a failed page, since the job was begun; PageFailed then stays the result
    // whatever End returns.
    const bool ended = job.End();
    if (result == IndexPrintResult::Printed && !ended)
        result = IndexPrintResult::EndFailed;
    return finish(result);
}

} // namespace pellora
