#pragma once
// What the print tests read of a written PDF file: its pages and their
// sizes from the file's own bytes, and a page rasterised by poppler's
// pdftoppm (Debian's poppler-utils, installed by scripts/setup.sh) to hold
// against what the print preview showed; and the steps of a print to the
// PDF printer through a print dialog.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <QColor>
#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QRect>
#include <QSizeF>
#include <gtest/gtest.h>

#include "XpTestRender.h"
#include "XpTestTool.h"
#include "XpTestWait.h"
#include "base/XpGeometry.h"
#include "base/XpString.h"
#include "fixtures/WaitBudget.h"
#include "framework/BfViewPrintPreview.h"
#include "ui/DlgPrintPreview.h"
#include "ui/UiFileDialog.h"
#include "ui/UiString.h"

namespace xptest {

inline std::string readPdfBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The page objects of the file ("/Type /Page", not "/Type /Pages").
inline int32_t pdfPageCount(const std::string& path)
{
    const std::string bytes = readPdfBytes(path);
    int32_t pages = 0;
    for (size_t at = bytes.find("/Type /Page"); at != std::string::npos; at = bytes.find("/Type /Page", at + 1))
        pages += bytes.compare(at, 12, "/Type /Pages") != 0;
    return pages;
}

// The size in points (1/72 inch) of every page's media box, in the order
// the file holds them.
inline std::vector<QSizeF> pdfPageSizes(const std::string& path)
{
    const std::string bytes = readPdfBytes(path);
    std::vector<QSizeF> sizes;
    for (size_t at = bytes.find("/MediaBox"); at != std::string::npos; at = bytes.find("/MediaBox", at + 1)) {
        const size_t open = bytes.find('[', at);
        const size_t close = bytes.find(']', open);
        if (open == std::string::npos || close == std::string::npos)
            break;
        double box[4] = {};
        char* cursor = const_cast<char*>(bytes.c_str()) + open + 1;
        for (double& value : box)
            value = std::strtod(cursor, &cursor);
        sizes.emplace_back(box[2] - box[0], box[3] - box[1]);
    }
    return sizes;
}

// Runs pdftoppm with the arguments to its end (its output read and
// dropped): its exit code, or -1 when it cannot be started.
inline int32_t runPdftoppm(const std::vector<std::string>& arguments) { return xpRunTool(u"pdftoppm", arguments); }

// Whether pdftoppm can be run here.
inline bool pdfRasteriserAvailable() { return runPdftoppm({"-v"}) == 0; }

// The page (counted from 1) rasterised to width x height pixels; null when
// pdftoppm cannot be run or fails.
inline QImage rasterisePdfPage(const std::string& path, int32_t page, int32_t width, int32_t height)
{
    // Beside the PDF under a short name of its own: a PDF's name may be as
    // long as the folder takes.
    const std::string prefix = (std::filesystem::path(path).parent_path() / "rasterised-page").string();
    if (runPdftoppm({"-f", std::to_string(page), "-l", std::to_string(page), "-scale-to-x", std::to_string(width),
                     "-scale-to-y", std::to_string(height), "-png", "-singlefile", path, prefix}) != 0)
        return QImage();
    QImage image(QString::fromStdString(prefix + ".png"));
    std::filesystem::remove(prefix + ".png");
    return image.convertToFormat(QImage::Format_RGB32);
}

// The smallest rectangle holding every pixel of the area that is not near
// white; empty when there is none.
inline QRect inkBox(const QImage& image, const QRect& area, int32_t whiteFrom = 236)
{
    QRect box;
    const QRect within = area.intersected(image.rect());
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) < whiteFrom || qGreen(p) < whiteFrom || qBlue(p) < whiteFrom)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

// The mean of every channel's absolute difference over the area of both
// images (0 to 255).
inline double meanDifference(const QImage& a, const QImage& b, const QRect& area)
{
    const QRect within = area.intersected(a.rect()).intersected(b.rect());
    if (within.isEmpty())
        return 255.0;
    double sum = 0.0;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * double(within.width()) * double(within.height()));
}

} // namespace xptest

namespace xptest {

// A printed page held against the print preview's picture of it: where each
// shows ink (the picture) and how far their colours differ there.
struct PageAgainstPreview {
    QRect previewInk; // in the page's coordinates (0, 0 at its top-left corner)
    QRect printedInk;
    // Over the picture's inside in blocks of 8 x 8 pixels, 0 to 255 per
    // channel, counting only blocks without fine detail: the preview scales
    // a smaller pixmap of the developed image than the print does, so lines
    // finer than a block come out differently dense, while areas and their
    // colours must agree.
    double meanDifference = 255.0;
    int32_t blocksCompared = 0;
    int32_t blocks = 0;
};

// The preview's window picture holds the page at pageOnScreen, drawn with a
// one-pixel outline; printed is the PDF page rasterised to the same size.
inline PageAgainstPreview comparePageWithPreview(const QImage& previewWindow, const QRect& pageOnScreen,
                                                 const QImage& printed)
{
    PageAgainstPreview result;
    const QImage preview = previewWindow.copy(pageOnScreen).convertToFormat(QImage::Format_RGB32);
    if (preview.size() != printed.size())
        return result;
    const QRect inside = preview.rect().adjusted(1, 1, -1, -1);
    result.previewInk = inkBox(preview, inside);
    result.printedInk = inkBox(printed, inside);
    const QRect picture = result.previewInk.adjusted(3, 3, -3, -3);
    constexpr int kBlock = 8;
    constexpr double kDetail = 24.0; // a block whose print deviates more than this (per channel) has fine detail
    double sum = 0.0;
    for (int by = picture.top(); by + kBlock - 1 <= picture.bottom(); by += kBlock)
        for (int bx = picture.left(); bx + kBlock - 1 <= picture.right(); bx += kBlock) {
            ++result.blocks;
            double a[3] = {}, b[3] = {}, bb[3] = {};
            for (int y = by; y < by + kBlock; ++y)
                for (int x = bx; x < bx + kBlock; ++x) {
                    const QRgb p = preview.pixel(x, y), q = printed.pixel(x, y);
                    const int pc[3] = {qRed(p), qGreen(p), qBlue(p)}, qc[3] = {qRed(q), qGreen(q), qBlue(q)};
                    for (int c = 0; c < 3; ++c) {
                        a[c] += pc[c];
                        b[c] += qc[c];
                        bb[c] += double(qc[c]) * qc[c];
                    }
                }
            constexpr double n = kBlock * kBlock;
            bool detail = false;
            double difference = 0.0;
            for (int c = 0; c < 3; ++c) {
                const double mean = b[c] / n;
                detail = detail || std::sqrt(std::max(0.0, bb[c] / n - mean * mean)) > kDetail;
                difference += std::abs(a[c] / n - mean);
            }
            if (detail)
                continue;
            ++result.blocksCompared;
            sum += difference / 3.0;
        }
    if (result.blocksCompared > 0)
        result.meanDifference = sum / result.blocksCompared;
    return result;
}

// Whether two rectangles have the same edges within the tolerance (pixels).
inline bool sameEdges(const QRect& a, const QRect& b, int tolerance)
{
    return std::abs(a.left() - b.left()) <= tolerance && std::abs(a.top() - b.top()) <= tolerance &&
           std::abs(a.right() - b.right()) <= tolerance && std::abs(a.bottom() - b.bottom()) <= tolerance;
}

} // namespace xptest

// --- Printing through the print dialog to the PDF printer -------------------------------

namespace xptest {

// What a print dialog showed of its page before Print.
struct PreviewedPage {
    QImage window;
    QRect page;
    QRect printable;
};

// In a print dialog once its printers are listed: the PDF printer (by the
// string table's name) chosen.
inline void choosePdfPrinter(DlgPrintPreview& dialog)
{
    auto* printers = dialog.control<QComboBox>(dialog.ids().printers);
    ASSERT_TRUE(serveUntil([&] { return printers->count() > 0; }));
    const int pdf = printers->findText(uiText(u"Strings/PrintPreview/PdfPrinter"));
    ASSERT_GE(pdf, 0) << "the PDF printer is listed";
    printers->setCurrentIndex(pdf);
    emit printers->activated(pdf);
}

// The PDF printer chosen, and the page as shown once the view's pixmaps are
// converted.
inline void choosePdfPrinterAndLook(DlgPrintPreview& dialog, PreviewedPage& seen)
{
    choosePdfPrinter(dialog);
    BfViewPrintPreview& view = dialog.view();
    ASSERT_TRUE(serveUntil([&] { return !view.isConverting() && view.printPixmap(false) && view.printPixmap(true); }));
    dialog.repaint();
    seen.window = dialog.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const XpRect page = dialog.pageRect(), printable = dialog.printableRect();
    seen.page = QRect(page.left, page.top, page.Width(), page.Height());
    seen.printable = QRect(printable.left, printable.top, printable.Width(), printable.Height());
}

// The save dialog of a file printer answered: the name in the folder, or
// cancelled when the name is empty.
inline void nameThePdf(UiFileDialog& save, const std::string& folder, const std::string& name)
{
    EXPECT_EQ(save.windowTitle(), uiText(u"Strings/PrintPreview/PdfFileTitle"));
    if (name.empty()) {
        save.reject();
        return;
    }
    save.setDirectory(QString::fromStdString(folder));
    save.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QString::fromStdString(name));
    save.accept();
}

// The PDF holds one A4 page, turned as the picture is, which holds what the
// preview showed: the picture in the same place within 2 pixels, and its
// colours, 8 x 8 blocks without fine detail held against each other, within
// a mean of 3 levels per channel over most of the picture. The page
// rasterised; null where pdftoppm cannot be run (the comparison is then
// left out, which the caller says).
inline QImage expectA4PageAsPreviewed(const std::string& pdf, const PreviewedPage& preview, bool landscape,
                                      const std::string& renderName)
{
    EXPECT_EQ(pdfPageCount(pdf), 1);
    const std::vector<QSizeF> sizes = pdfPageSizes(pdf);
    EXPECT_EQ(sizes.size(), 1u);
    if (sizes.size() == 1) {
        EXPECT_NEAR(sizes[0].width(), landscape ? 841.9 : 595.3, 1.0);
        EXPECT_NEAR(sizes[0].height(), landscape ? 595.3 : 841.9, 1.0);
    }
    EXPECT_EQ(preview.printable, preview.page) << "a PDF page is printable to its edges";
    if (!pdfRasteriserAvailable())
        return QImage();
    const QImage printed = rasterisePdfPage(pdf, 1, preview.page.width(), preview.page.height());
    EXPECT_FALSE(printed.isNull());
    xpSaveTestRender(printed, QString::fromStdString(renderName + "-page.png"));
    xpSaveTestRender(preview.window, QString::fromStdString(renderName + "-preview.png"));
    const PageAgainstPreview held = comparePageWithPreview(preview.window, preview.page, printed);
    EXPECT_FALSE(held.previewInk.isEmpty()) << "the preview shows the picture";
    EXPECT_TRUE(sameEdges(held.previewInk, held.printedInk, 2))
        << "preview " << held.previewInk.x() << "," << held.previewInk.y() << " " << held.previewInk.width() << "x"
        << held.previewInk.height() << ", printed " << held.printedInk.x() << "," << held.printedInk.y() << " "
        << held.printedInk.width() << "x" << held.printedInk.height();
    EXPECT_LE(held.meanDifference, 3.0);
    EXPECT_GE(held.blocksCompared * 2, held.blocks) << "most of the picture is compared";
    return printed;
}

// Whether two colours differ by at most the tolerance in every channel.
inline bool nearColour(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace xptest
