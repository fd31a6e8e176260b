// A JPEG far larger than any screen costs a preview what it shows, and the
// converter no more than the picture's working planes and one display copy:
// the reduced sizes come from the decoder's scaling, and no decoded copy of
// the whole picture stands beside the planes.
//
// The peaks are the process's own: each open runs in a child process (a
// fresh run of this test program), which reads its peak resident size from
// /proc/self/status after resetting it.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "PelloraTestFixtures.h"
#include "base/XpFile.h"
#include "fixtures/XpTempDir.h"
#include "framework/BfDocumentManager.h"
#include "framework/BfPixmap.h"
#include "imaging/XpImageIoJpeg.h"
#include "imaging/XpPixmap.h"
#include "pellora/workspace/PlApplication.h"
#include "pellora/workspace/PlDatabaseAccessor.h"
#include "pellora/preview/PreviewReader.h"
// Last: the JPEG library's header defines FAR.
#include "fixtures/JpegMaker.h"

namespace large_jpeg_memory_test {

#if defined(__SANITIZE_ADDRESS__)
#define XP_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define XP_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define XP_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define XP_TEST_TSAN 1
#endif
#endif

using namespace pellora;

namespace {

constexpr int32_t kSide = 16000;
constexpr uint64_t kPixels = uint64_t(kSide) * kSide;
constexpr uint64_t kMiB = 1024 * 1024;
// Where the test wrote the picture, for its children.
constexpr char kPictureVariable[] = "XP_LARGE_JPEG_PICTURE";

bool eventually(const std::function<bool()>& condition, int seconds = 600)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A field of /proc/self/status ("VmHWM", "VmRSS") in bytes; 0 when unknown.
uint64_t statusBytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, field.size() + 1, field + ":") == 0) {
            std::istringstream value(line.substr(field.size() + 1));
            uint64_t kib = 0;
            value >> kib;
            return kib * 1024;
        }
    }
    return 0;
}

// The resident size now; from here on the peak counts anew.
uint64_t resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
    return statusBytes("VmRSS");
}

// Gradients in red and green, 64-pixel blocks in blue: detail at every scale.
void pictureRow(int y, uint8_t* row)
{
    for (int x = 0; x < kSide; ++x) {
        row[3 * x] = uint8_t(x * 255 / (kSide - 1));
        row[3 * x + 1] = uint8_t(y * 255 / (kSide - 1));
        row[3 * x + 2] = ((x / 64 + y / 64) & 1) ? 200 : 40;
    }
}

// The converter opens a picture whole: the framework's documents without the
// preview's limits.
class WholePictureDocuments final : public PreviewReader::Documents {
public:
    XpSharedPtr<BfDocument> openDocument(const XpString& path, XpResult* result,
                                         const BfDocumentOpenOptions& options) override
    {
        BfDocumentOpenOptions whole = options;
        whole.cover = XpSize(0, 0);
        whole.maxPixels = 0;
        return m_framework->openDocument(path, result, whole);
    }
    void cancelAllConversions(const XpSharedPtr<BfDocument>& d) override { m_framework->cancelAllConversions(d); }
    void closeRawFile(const XpSharedPtr<BfDocument>& d) override { m_framework->closeRawFile(d); }
    void closeDocument(const XpSharedPtr<BfDocument>& d) override { m_framework->closeDocument(d); }
    bool selectVersion(const XpSharedPtr<BfDocument>& d, int32_t v) override { return m_framework->selectVersion(d, v); }
    XpSharedPtr<XpPixmapBase> displayImage(const XpSharedPtr<BfDocument>& d) override
    {
        return m_framework->displayImage(d);
    }
    bool developForDisplay(const XpSharedPtr<BfDocument>& d) override { return m_framework->developForDisplay(d); }
    void setVisibleArea(const XpSharedPtr<BfDocument>& d, const XpRect& r) override { m_framework->setVisibleArea(d, r); }
    XpSharedPtr<BfDevelopmentParameters> developmentParameters(const XpSharedPtr<BfDocument>& d) override
    {
        return m_framework->developmentParameters(d);
    }
    Preview::InformationLines informationLines(const XpSharedPtr<BfDocument>& d) override
    {
        return m_framework->informationLines(d);
    }

private:
    const std::shared_ptr<Documents> m_framework = PreviewReader::frameworkDocuments();
};

class LargeJpegMemory : public pellora_test::PlFrameworkFixture {
protected:
    void SetUp() override
    {
        PlFrameworkFixture::SetUp();
        ASSERT_NE(pellora_test::createPlApplicationWithShippedTables(resources), nullptr);
        accessor = PlApplication::getInstance()->getDatabaseAccessor();
    }
    void TearDown() override
    {
        destroyPlApplication();
        PlFrameworkFixture::TearDown();
    }

    // What one child found; it says so on its error stream.
    struct Outcome {
        uint64_t peak = 0;
        XpSize developed{0, 0};
        int32_t worstDifference = 256;
        double meanDifference = 256;
    };

    // Develops the file through a preview reader over `documents` and
    // compares the developed image with a decode of the file at its size.
    Outcome develop(const XpString& path, std::shared_ptr<PreviewReader::Documents> documents)
    {
        Outcome outcome;
        EXPECT_TRUE(accessor->addContents(PlDatabaseAccessor::makeKey(path)));
        const uint64_t before = resetPeak();
        XpSharedPtr<XpPixmapBase> developed;
        {
            PreviewReader reader(std::move(documents));
            const XpSharedPtr<Preview> preview = reader.request(PreviewKey(PlDatabaseAccessor::makeKey(path), -1), 0);
            if (!preview)
                return outcome;
            reader.enqueue(preview);
            if (!eventually([&] { return preview->isCompleted(); }))
                return outcome;
            developed = preview->getDevelopedImage();
            outcome.peak = statusBytes("VmHWM") - before;
        }
        if (!developed || !developed->GetPlane(0))
            return outcome;
        outcome.developed = XpSize(developed->GetWidth(), developed->GetHeight());

        // The same file decoded at the developed size: the picture shown.
        XpFile file;
        if (file.OpenPath(path, XP_FILE_READ, XP_SHARE_READ) != XP_OK)
            return outcome;
        int32_t eighths = 8;
        while (eighths > 1 && xpJpegScaledSize(XpSize(kSide, kSide), eighths).x != outcome.developed.x)
            --eighths;
        XpImageIoJpeg jpeg;
        const std::unique_ptr<XpPixmapBgra> reference = jpeg.ReadImageEighths(file, 0, eighths, nullptr);
        if (!reference || reference->GetWidth() != outcome.developed.x ||
            reference->GetHeight() != outcome.developed.y)
            return outcome;
        // Sampled on a grid that meets every block of the pattern.
        int32_t worst = 0;
        uint64_t sum = 0;
        uint64_t samples = 0;
        for (int32_t y = 3; y < outcome.developed.y; y += 37) {
            const uint8_t* shown = developed->GetPlane(0)->GetRow(y);
            const uint8_t* decoded = reference->GetPlane(0)->GetRow(y);
            for (int32_t x = 5; x < outcome.developed.x; x += 41) {
                for (int32_t c = 0; c < 3; ++c) {
                    const int32_t d = std::abs(int32_t(shown[4 * x + c]) - int32_t(decoded[4 * x + c]));
                    worst = std::max(worst, d);
                    sum += uint64_t(d);
                    ++samples;
                }
            }
        }
        outcome.worstDifference = worst;
        outcome.meanDifference = samples ? double(sum) / double(samples) : 256;
        return outcome;
    }

    // Runs in the child: develops the picture at `picture` (which the test
    // wrote once for both children) one way, and exits with 0 when the peak
    // and the pixels hold, else 1 (with the figures on the error stream).
    [[noreturn]] void child(const std::string& picture, bool whole)
    {
        // Each child opens a name of its own: the database and the documents
        // know nothing of the other child's picture.
        const std::string name = whole ? "whole.jpg" : "preview.jpg";
        const XpString path = files.Path(name);
        // Nothing of the child is left behind: it ends without unwinding.
        const auto clean = [this] {
            std::error_code ignored;
            for (const std::filesystem::path& folder : {files.Dir(), resources.Dir(), temp.Dir()})
                std::filesystem::remove_all(folder, ignored);
        };
        std::error_code linked;
        std::filesystem::create_hard_link(picture, files.Native(name), linked);
        if (linked)
            std::filesystem::copy_file(picture, files.Native(name), linked);
        if (picture.empty() || linked) {
            std::fprintf(stderr, "the picture is missing\n");
            clean();
            std::_Exit(2);
        }
        std::shared_ptr<PreviewReader::Documents> documents =
            whole ? std::make_shared<WholePictureDocuments>() : PreviewReader::frameworkDocuments();
        const Outcome outcome = develop(path, documents);
        clean();

        // Limits of a 20,000 x 20,000 picture, scaled to this one's pixels.
        const XpSize quick = xpJpegScaledSize(
            XpSize(kSide, kSide), xpJpegEighthsWithin(XpSize(kSide, kSide), PreviewReader::kMaxJpegPixels));
        const XpSize expected = whole ? XpSize(kSide, kSide) : quick;
        uint64_t limit = 0;
        if (whole) {
            // Working planes (three 16-bit samples) and one display copy
            // (four bytes) of each pixel, the smaller levels' planes and the
            // smallest level's display copy (the histogram's), and beside
            // them the quick picture the reader shows while it develops.
            const uint64_t smaller = 6 * (kPixels / 16 + kPixels / 64);
            const uint64_t histogram = 4 * (kPixels / 64);
            const uint64_t quickPicture = 4 * uint64_t(quick.x) * uint64_t(quick.y);
            limit = 10 * kPixels + smaller + histogram + quickPicture + 96 * kMiB;
        } else {
            limit = uint64_t(1536) * kMiB * kPixels / (uint64_t(20000) * 20000);
        }
#ifdef XP_TEST_ASAN
        // Shadow memory and the allocator's own bookkeeping.
        limit += limit / 5;
#endif
        // The development's colour conversions move a sample by a few steps;
        // another picture, or this one shifted by a pixel, by far more.
        bool fine = outcome.developed == expected && outcome.meanDifference <= 4 && outcome.worstDifference <= 40;
        std::fprintf(stderr,
                     "%s: peak %llu MiB (limit %llu MiB), developed %dx%d (expected %dx%d), difference mean %.2f "
                     "worst %d\n",
                     whole ? "converter" : "preview", (unsigned long long)(outcome.peak / kMiB),
                     (unsigned long long)(limit / kMiB), outcome.developed.x, outcome.developed.y, expected.x,
                     expected.y, outcome.meanDifference, outcome.worstDifference);
        fine = fine && outcome.peak > 0 && outcome.peak <= limit;
        std::fflush(stderr);
        std::_Exit(fine ? 0 : 1);
    }

    xpfixtures::XpTempDir resources{"PlResources"};
    xpfixtures::XpTempDir files{"LargeJpegFiles"};
    PlDatabaseAccessor* accessor = nullptr;
};

// Sets an environment variable for the children and restores it.
class ChildEnvironment {
public:
    // The value goes after the variable's own, joined by ":", or replaces
    // it.
    ChildEnvironment(const char* name, const std::string& value, bool append = true) : m_name(name)
    {
        if (const char* old = std::getenv(name)) {
            m_had = true;
            m_old = old;
        }
        setenv(name, (m_had && append ? m_old + ":" : std::string()).append(value).c_str(), 1);
    }
    ~ChildEnvironment()
    {
        if (m_had)
            setenv(m_name, m_old.c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had = false;
    std::string m_old;
};

} // namespace

TEST_F(LargeJpegMemory, LargeJpegStaysWithinMemory)
{
#ifdef XP_TEST_TSAN
    GTEST_SKIP() << "the thread checker's shadow memory is several times the program's own";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Freed blocks go back at once, as without the address checker.
    const ChildEnvironment asan("ASAN_OPTIONS", "quarantine_size_mb=8:thread_local_quarantine_size_kb=256");
    // The picture is written once, here, for both children; a child (a new
    // run of this test) finds its name in the environment.
    std::string picture;
    if (const char* written = std::getenv(kPictureVariable)) {
        picture = written;
    } else {
        xpfixtures::JpegRecipe recipe;
        recipe.width = kSide;
        recipe.height = kSide;
        recipe.quality = 80;
        recipe.row = pictureRow;
        picture = files.Native("picture.jpg");
        ASSERT_TRUE(xpfixtures::WriteJpegFile(picture, recipe)) << "the picture could not be written";
    }
    const ChildEnvironment named(kPictureVariable, picture, false);
    EXPECT_EXIT(child(picture, false), ::testing::ExitedWithCode(0), "") << "the preview of a 16,000 x 16,000 JPEG";
    EXPECT_EXIT(child(picture, true), ::testing::ExitedWithCode(0), "") << "the converter's open of it";
}

} // namespace large_jpeg_memory_test
