#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "BenchTempDir.h"
#include "PeakMemory.h"
#include "base/XpFile.h"
#include "base/XpRegistry.h"
#include "fixtures/JpegMaker.h"
#include "framework/BfApplication.h"
#include "framework/BfApplicationServices.h"
#include "framework/BfConvertRequest.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentController.h"
#include "framework/BfNotification.h"
#include "framework/BfNotificationManager.h"
#include "framework/BfPixmap.h"
#include "framework/BfTile.h"
#include "framework/BfTransaction.h"
#include "framework/BfViewImage.h"
#include "framework/IBfNotificationObserver.h"
#include "imaging/XpImageIoJpeg.h"

// What a 20,000 x 20,000 JPEG (400 megapixels) costs in peak resident
// memory and time, each figure beside the plain full decode of the same file
// into one BGRA picture (4 bytes a pixel, 1.5 GiB), so that it reads as a
// ratio:
//   full_decode  the whole picture decoded at once;
//   converter    the document the converter opens developed for display
//                at full size, as its window at 100 % or an export needs
//                it: the full size (left unread at the open, the picture
//                being beyond the reader's limit) read into engine planes
//                (6 bytes a pixel) and developed into one display copy (4
//                bytes a pixel); beside them stay the planes of the two
//                smaller levels (a quarter and an eighth of each side, 6/16
//                and 6/64 of a byte for each full-size pixel) and the
//                display copy of the smallest one, which the development
//                fills for the histogram. No whole-size buffer is made
//                besides the planes and the display copy: the conversion
//                runs tile by tile from the planes into the display copy;
//   converter_fitted  the same document as the converter's window shows it
//                when opened, fitted into a 1600 x 1000 pane: its image view
//                develops the smaller levels and leaves the full size
//                unread. Its peak stands beside the 8-bit picture's size
//                (picture_MB, 3 bytes a pixel) and as a ratio to it
//                (peak_per_picture), which is to stay within 2;
//   converter_actual_pixels  the same window then zoomed to 100 % (Actual
//                Pixels) on the picture's centre: the full size read and
//                the part in view developed at full size. Its peak stands
//                beside the picture's size as converter_fitted's does, and
//                is to stay within 2 too;
//   preview      what a preview keeps: its quick picture and its document,
//                both read at the largest reduced size within 48 megapixels
//                through the decoder's scaling, developed for display;
//   preview_100  the same, and then a 100 % view of the lower right corner
//                of a 1920 x 1080 pane: the part in view and half of it
//                again on each side read at full size beside the quick
//                picture (the rows above it are skipped, not kept).
// Each peak counts from a reset right before the step; the file is made
// once.

namespace {

constexpr int32_t kSide = 20000;
// pellora's preview keeps at most this many pixels of a JPEG.
constexpr uint64_t kPreviewPixels = 48'000'000;

// The picture, made row by row into a temporary folder of its own (which
// also holds the framework's registry), removed at the end.
struct LargeFile {
    LargeFile()
    {
        xpfixtures::JpegRecipe recipe;
        recipe.width = kSide;
        recipe.height = kSide;
        recipe.quality = 85;
        recipe.row = xpfixtures::GradientsAndBlocks(kSide, kSide, 64);
        ok = xpfixtures::WriteJpegFile(path, recipe);
    }
    xpbench::TempDir folder{"bench-largejpeg"};
    std::string path = folder.path("large.jpg");
    bool ok = false;
};

const LargeFile& File()
{
    static LargeFile file;
    return file;
}

// Answers every question of an open (the JPEG's first-open note) at once.
class Answers final : public IBfNotificationObserver {
public:
    bool notify(XpSharedPtr<BfNotification> notification) override
    {
        if (notification && notification->isSynchronous())
            notification->answerIfUnanswered(0);
        return false;
    }
};

// The framework, started over its shipped strings with a registry of its own.
class Framework {
public:
    Framework()
    {
        XpRegistry::SetStoreFolder(XpString::FromUtf8(File().folder.path("registry")));
        BfApplicationStart start;
        start.resourceFolder = XpString::FromUtf8(XP_FRAMEWORK_RESOURCES);
        ready = bfCreateApplication(start) != nullptr;
        if (ready)
            bfNotificationManager()->addObserver(&m_answers);
    }
    ~Framework()
    {
        if (ready) {
            bfNotificationManager()->removeObserverAndWait(&m_answers);
            bfDestroyApplication();
        }
        XpRegistry::SetStoreFolder(XpString());
    }
    bool ready = false;

private:
    Answers m_answers;
};

// Opens the file with the options and develops it for display, as the
// converter's window and the preview do; false on failure.
bool openAndDevelop(const BfDocumentOpenOptions& options)
{
    BfDocumentController* controller = bfDocumentController();
    XpResult result = XP_OK;
    const XpSharedPtr<BfDocument> document =
        controller->openDocument(XpString::FromUtf8(File().path), &result, nullptr, options);
    if (!document)
        return false;
    BfConvertRequest request;
    request.pixmapType = 6;
    request.imageIndex = 0;
    request.colorSpace = 1;
    request.level = 3;
    request.singleLevel = true;
    request.flags = 7;
    request.converterOptions = -1;
    const XpSharedPtr<BfTransaction> development = controller->requestConversion(document, &request, false);
    if (development)
        development->waitForCompletion(-1);
    const bool shown = static_cast<bool>(controller->displayPixmap(document, 6, 0, 3, false));
    controller->cancelAllConversions(document);
    controller->closeDocument(document);
    return shown;
}

// Opens the file as the converter does and shows it fitted into a pane of
// 1600 x 1000, through the image view the converter's window uses; with
// actualPixels, then at 100 % (the window's Actual Pixels), its centre in
// view. False on failure or when the part in view was not developed.
bool openInPane(bool actualPixels)
{
    BfDocumentController* controller = bfDocumentController();
    XpResult result = XP_OK;
    const XpSharedPtr<BfDocument> document = controller->openDocument(XpString::FromUtf8(File().path), &result, nullptr);
    if (!document)
        return false;
    BfViewImage* view = bfCreateView<BfViewImage>();
    view->setDocument(document);
    const auto settle = [&] {
        for (XpSharedPtr<BfTransaction> running = document->image(0).conversionTransaction();
             running && !running->isFinished(); running = document->image(0).conversionTransaction())
            running->waitForCompletion(-1);
    };
    controller->zoomToFit(document, std::min(1600.0 / kSide, 1000.0 / kSide));
    view->refresh();
    settle();
    bool shown = static_cast<bool>(controller->displayPixmap(document, 6, 0, 1, false));
    if (shown && actualPixels) {
        controller->toggleActualSize(document);
        {
            // What the window's pane of 1600 x 1000 shows at 100 %.
            BfDocumentWriteLock write(*document);
            document->viewSettings().setVisibleRect(
                XpRect(kSide / 2 - 800, kSide / 2 - 500, kSide / 2 + 800, kSide / 2 + 500));
        }
        view->refresh();
        settle();
        const XpSharedPtr<BfPixmap> full = controller->displayPixmap(document, 6, 0, 3, false);
        const XpRect visible = view->visibleRect();
        shown = full && !visible.IsEmpty() && full->tiles().allDoneIn(visible);
    }
    view->detach();
    controller->cancelAllConversions(document);
    controller->closeDocument(document);
    return shown;
}

enum class Path { FullDecode, Converter, ConverterFitted, ConverterActualPixels, Preview, PreviewFullSize };

void LargeJpeg(benchmark::State& state, Path path)
{
    if (!File().ok) {
        state.SkipWithError("the file could not be written");
        return;
    }
    Framework framework;
    if (!framework.ready) {
        state.SkipWithError("the framework did not start");
        return;
    }
    int64_t peak = 0;
    for (auto _ : state) {
        xpbench::ResetPeakMemory();
        const int64_t before = xpbench::CurrentMemoryBytes();
        bool done = false;
        if (path == Path::FullDecode) {
            XpFile file;
            XpImageIoJpeg jpeg;
            if (file.OpenPath(XpString::FromUtf8(File().path), XP_FILE_READ, XP_SHARE_READ) == XP_OK) {
                const std::unique_ptr<XpPixmapBgra> image = jpeg.ReadImageReduced(file, 0, 1, nullptr, true, true);
                done = static_cast<bool>(image);
            }
        } else if (path == Path::Converter) {
            done = openAndDevelop(BfDocumentOpenOptions());
        } else if (path == Path::ConverterFitted) {
            done = openInPane(false);
        } else if (path == Path::ConverterActualPixels) {
            done = openInPane(true);
        } else {
            XpFile file;
            XpImageIoJpeg jpeg;
            std::unique_ptr<XpPixmapBgra> quick;
            if (file.OpenPath(XpString::FromUtf8(File().path), XP_FILE_READ, XP_SHARE_READ) == XP_OK)
                quick = jpeg.ReadImageEighths(file, 0, xpJpegEighthsWithin(XpSize(kSide, kSide), kPreviewPixels),
                                              nullptr);
            BfDocumentOpenOptions options;
            options.maxPixels = kPreviewPixels;
            done = quick && openAndDevelop(options);
            if (done && path == Path::PreviewFullSize) {
                const XpRect region(kSide - 2 * 1920, kSide - 2 * 1080, kSide, kSide);
                const std::unique_ptr<XpPixmapBgra> part = jpeg.ReadRegion(file, 0, region, 8);
                done = part && part->GetWidth() == region.Width();
            }
        }
        if (!done) {
            state.SkipWithError("the picture was not read");
            return;
        }
        peak = std::max(peak, xpbench::PeakMemoryBytes() - before);
    }
    state.counters["peak_MB"] = double(peak) / (1024.0 * 1024.0);
    if (path == Path::ConverterFitted || path == Path::ConverterActualPixels) {
        const double picture = 3.0 * kSide * double(kSide);
        state.counters["picture_MB"] = picture / (1024.0 * 1024.0);
        state.counters["peak_per_picture"] = double(peak) / picture;
    }
    state.counters["MP/s"] = benchmark::Counter(double(state.iterations()) * kSide * double(kSide) / 1e6,
                                                benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK_CAPTURE(LargeJpeg, full_decode, Path::FullDecode)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(LargeJpeg, converter, Path::Converter)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(LargeJpeg, converter_fitted, Path::ConverterFitted)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(LargeJpeg, converter_actual_pixels, Path::ConverterActualPixels)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(LargeJpeg, preview, Path::Preview)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(LargeJpeg, preview_100, Path::PreviewFullSize)->Unit(benchmark::kMillisecond)->Iterations(1);
