/*
 * Exercises a preview reader that turns a workspace key into a quick image first and a developed
 * picture later. Framing and rotation are checked on pictures whose pixels encode their own
 * coordinates, so a wrong offset shows up as a wrong colour. Most reader tests replace the
 * document engine with a recording double: the test holds opens at a gate, waits until the worker
 * asks for a development, then hands in the finishing notification itself. The last fixture runs
 * the reader on the real framework, where developments complete without that help. The worker runs
 * on its own thread, so its progress is polled against a time limit, and links are attached before
 * a request is queued.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BrowserTestFiles.h"
#include "PelloraTestFixtures.h"
#include "base/XpFileOperation.h"
#include "browser/BbContents.h"
#include "engine/core/RawImageFile.h"
#include "fixtures/RgbProfiles.h"
#include "fixtures/WaitBudget.h"
#include "fixtures/XpTempDir.h"
#include "fixtures/raw/RawFileWriter.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentManager.h"
#include "framework/BfNotification.h"
#include "framework/BfNotificationManager.h"
#include "framework/BfUpdateRect.h"
#include "imaging/XpImageIoJpeg.h"
#include "imaging/XpPixmap.h"
#include "pellora/workspace/PlApplication.h"
#include "pellora/workspace/PlDatabaseAccessor.h"
#include "pellora/preview/PreviewReader.h"

namespace preview_reader_test {

using namespace pellora;

namespace {

// Polls until the condition holds or the wait budget is spent. The condition is tried before the
// clock, so one that already holds succeeds at once. It may run many times while the worker is
// active, so it should only read state that is atomic or locked.
bool eventually(const std::function<bool()>& condition)
{
    // The steady clock keeps the limit unaffected by changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + xpfixtures::kWaitBudget;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// A flat picture whose pixel (x, y) holds blue x, green y, red 7, alpha 255.
XpPixmapBgra* patterned(int32_t width, int32_t height)
{
    // The caller takes ownership of the raw pointer; the users here wrap it in a unique_ptr or an
    // XpSharedPtr.
    auto* image = new XpPixmapBgra();
    EXPECT_EQ(image->Allocate(width, height), XP_OK);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = image->GetPlane(0)->GetRow(y);
        for (int32_t x = 0; x < width; ++x) {
            // Coordinates are stored modulo 256. The pictures made here stay below 256 pixels each
            // way, so every pixel value within one picture is unique.
            row[4 * x] = uint8_t(x);
            row[4 * x + 1] = uint8_t(y);
            row[4 * x + 2] = 7;
            row[4 * x + 3] = 255;
        }
    }
    return image;
}

// The pixel at (x, y) as 0xAARRGGBB.
uint32_t pixel(const XpPixmapBase& image, int32_t x, int32_t y)
{
    // Assumes four bytes per pixel in the order blue, green, red, alpha, and does not check the
    // coordinates against the picture's bounds.
    const uint8_t* p = image.GetPlane(0)->GetRow(y) + 4 * x;
    // The bytes are widened before shifting because an alpha of 255 shifted by 24 would not fit a
    // signed int.
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// The value patterned() stores at (x, y), in the form pixel() returns: (5, 3) gives 0xFF070305.
uint32_t sourcePixel(int32_t x, int32_t y)
{
    return 0xFF070000u | uint32_t(uint8_t(y)) << 8 | uint8_t(x);
}

// A null picture gives (-1, -1), which keeps it apart from an existing picture without extent, (0,
// 0).
XpSize sizeOf(const XpSharedPtr<XpPixmapBgra>& image)
{
    return image ? XpSize(image->GetWidth(), image->GetHeight()) : XpSize(-1, -1);
}

// Documents that record what the reader asks; opens wait until let go (or
// cancelled, like the engine) and may fail.
class RecordingDocuments final : public PreviewReader::Documents {
public:
    // Called by the reader's worker. The call is logged before it waits, so a test can see which
    // file is being opened while the gate is still closed.
    XpSharedPtr<BfDocument> openDocument(const XpString& path, XpResult* result,
                                         const BfDocumentOpenOptions& options) override
    {
        add("open " + XpFileOperation::GetFileName(path).ToUtf8());
        // Raised after the log entry, so a test that sees 1 here knows that the worker is inside
        // this open and can no longer pick another request.
        ++opening;
        const bool released = eventually([&] {
            return openGate.load() || (options.cancelToken && options.cancelToken->isCancelled());
        });
        --opening;
        // The gate is read again to tell why the wait ended. A cancel with the gate closed fails
        // the open, whereas with the gate open a document is returned even if the token is
        // cancelled.
        if (!released || !openGate.load() || failOpen) {
            *result = XP_E_FILE_CANCELLED;
            return XpSharedPtr<BfDocument>();
        }
        *result = XP_OK;
        // Every successful open makes a new document, which lets nextDevelopment() tell rounds
        // apart by pointer.
        return XpSharedPtr<BfDocument>(new BfDocument(BfDocument::kKindJpeg));
    }
    void cancelAllConversions(const XpSharedPtr<BfDocument>&) override { add("stop"); }
    void closeRawFile(const XpSharedPtr<BfDocument>&) override {}
    void closeDocument(const XpSharedPtr<BfDocument>&) override
    {
        add("close");
        // Kept as a separate atomic so that tests can check for exactly one close without
        // searching the log.
        ++closes;
    }
    bool selectVersion(const XpSharedPtr<BfDocument>&, int32_t) override { return true; }
    XpSharedPtr<XpPixmapBase> displayImage(const XpSharedPtr<BfDocument>&) override
    {
        if (noDisplayImage)
            return XpSharedPtr<XpPixmapBase>();
        // The 32 x 24 size is relied on by the tests that check the last pixel and the rotated
        // rectangles. Each call makes a new picture owned by the returned pointer.
        return XpSharedPtr<XpPixmapBase>(patterned(32, 24));
    }
    // Only records the document and reports success. The development then stays pending until the
    // test calls finish(), which puts the moment of completion in the test's hands.
    bool developForDisplay(const XpSharedPtr<BfDocument>& document) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        developing.push_back(document);
        return true;
    }
    void setVisibleArea(const XpSharedPtr<BfDocument>&, const XpRect&) override {}
    XpSharedPtr<BfDevelopmentParameters> developmentParameters(const XpSharedPtr<BfDocument>&) override
    {
        return XpSharedPtr<BfDevelopmentParameters>();
    }
    Preview::InformationLines informationLines(const XpSharedPtr<BfDocument>&) override { return {}; }

    // Returns a copy made under the lock, so callers can walk it while the worker keeps logging.
    std::vector<std::string> calls() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_calls;
    }
    // File names in the order they were opened: "open a.jpg" yields "a.jpg", as the prefix is five
    // characters long. It must not take m_lock itself, because calls() does and the mutex is not
    // recursive.
    std::vector<std::string> opens() const
    {
        std::vector<std::string> out;
        for (const std::string& call : calls())
            if (call.rfind("open ", 0) == 0)
                out.push_back(call.substr(5));
        return out;
    }
    // Null until the first development has been requested.
    XpSharedPtr<BfDocument> lastDeveloping() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return developing.empty() ? XpSharedPtr<BfDocument>() : developing.back();
    }

    // The gate, counters and switches are atomics because the test thread and the reader's worker
    // use them at the same time. Closing the gate holds the worker inside its next open.
    std::atomic<bool> openGate{true};
    std::atomic<int> opening{0};
    std::atomic<int> closes{0};
    std::atomic<bool> failOpen{false};
    // Makes displayImage() return null, which lets a document open successfully and then fail on
    // its way to development.
    std::atomic<bool> noDisplayImage{false};

private:
    void add(const std::string& call)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_calls.push_back(call);
    }
    // Guards the call log and the list of developing documents; mutable so that the const readers
    // can lock it.
    mutable std::mutex m_lock;
    std::vector<std::string> m_calls;
    // Keeps a reference to each document, so no address is reused and comparing pointers in
    // nextDevelopment() stays reliable.
    std::vector<XpSharedPtr<BfDocument>> developing;
};

// Counts a record's signals.
struct SignalCount : public LfLink<void> {
    // Shared between clones: whichever copy of the link is invoked, the test reads the total
    // through its own object.
    std::shared_ptr<std::atomic<int>> count = std::make_shared<std::atomic<int>>(0);
    bool invoke() override { return ++*count, true; }
    bool isAlive() const override { return true; }
    LfLink<void>* clone() const override { return new SignalCount(*this); }
};

// pellora's workspace with generated files, and a bus of the test's own.
class PreviewReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(pellora_test::createPlApplicationWithShippedTables(resources), nullptr);
        // A borrowed pointer that belongs to the application and must not be used after
        // destroyPlApplication().
        accessor = PlApplication::getInstance()->getDatabaseAccessor();
    }
    void TearDown() override
    {
        // The reader goes first, so that it is gone before the workspace its keys and records
        // belong to.
        reader.reset();
        destroyPlApplication();
    }
    // Called by the tests rather than by SetUp(), since a test may build a reader of its own with
    // other documents.
    void startReader() { reader = std::make_unique<PreviewReader>(documents, &bus); }

    // A JPEG added to the workspace; its key.
    PreviewKey addJpeg(const std::string& name)
    {
        // The file is written before its key is added to the workspace. Version -1 in the returned
        // key means the item itself, which the reader resolves to the item's current version.
        const XpString path = files.WriteBytes(name, browsertest::jpegOf(64, 48, 200, 30, 30));
        EXPECT_TRUE(accessor->addContents(PlDatabaseAccessor::makeKey(path)));
        return PreviewKey(PlDatabaseAccessor::makeKey(path), -1);
    }
    // The document the reader develops next after `previous`.
    XpSharedPtr<BfDocument> nextDevelopment(const XpSharedPtr<BfDocument>& previous)
    {
        // A new pointer shows that the worker has asked for another development, and the in-flight
        // count shows that the reader holds exactly that one document. Earlier documents must
        // therefore be finished or cancelled first. Pass null for the first round.
        EXPECT_TRUE(eventually([&] {
            const XpSharedPtr<BfDocument> last = documents->lastDeveloping();
            return last && last.get() != previous.get() && reader->documentsInFlight() == 1;
        }));
        return documents->lastDeveloping();
    }
    // Hands the reader notification 20025 for the document.
    void finish(const XpSharedPtr<BfDocument>& document)
    {
        XpSharedPtr<BfNotification> done(
            new BfNotificationInternal(document, bfNotificationConversionFinished, XpSharedPtr<BfObject>(), false, true));
        // Calls the reader directly on the test's thread instead of posting to the bus. The tests
        // check closes and completion right afterwards, so they rely on notify() doing that work
        // before it returns.
        reader->notify(done);
    }

    xpfixtures::XpTempDir resources{"PlResources"};
    xpfixtures::XpTempDir files{"PreviewFiles"};
    PlDatabaseAccessor* accessor = nullptr;
    BfNotificationManager bus;
    std::shared_ptr<RecordingDocuments> documents = std::make_shared<RecordingDocuments>();
    // It is given the address of the bus, so it is declared after the bus and destroyed before it.
    std::unique_ptr<PreviewReader> reader;
};

} // namespace

// Covers the ways a picture is fitted to the file's shape. The arguments are the picture, the
// file's width and height, and whether the picture comes from the RAW reader instead of being the
// version's own JPEG.
TEST(PreviewFraming, VersionPicturesFollowTheFileShapeOrAreCroppedOrBordered)
{
    // A version JPEG of aspect 1.8 from a 3 : 2 file: a canvas of the file's shape.
    {
        std::unique_ptr<XpPixmapBgra> image(patterned(180, 100));
        const XpSharedPtr<XpPixmapBgra> framed = framePreviewImage(*image, 3000, 2000, false);
        const int32_t ch = int32_t(180.0 * 2000 / 3000 - 2);  // 118
        ASSERT_EQ(sizeOf(framed), XpSize(180, ch));
        // Here (118 - 100) / 2 - 1 = 8, so the picture fills rows 8 to 107, with 8 empty rows
        // above and 10 below. The checks just outside it read rows 7 and 108.
        const int32_t y = (ch - 100) / 2 - 1;
        EXPECT_EQ(pixel(*framed, 0, y), sourcePixel(0, 0));
        EXPECT_EQ(pixel(*framed, 179, y + 99), sourcePixel(179, 99));
        EXPECT_EQ(pixel(*framed, 5, y - 1), 0u);  // transparent black above
        EXPECT_EQ(pixel(*framed, 5, y + 100), 0u);
    }
    // Aspect 1.5: only cropped to (1, 1)-(w - 4, h).
    {
        std::unique_ptr<XpPixmapBgra> image(patterned(150, 100));
        const XpSharedPtr<XpPixmapBgra> framed = framePreviewImage(*image, 3000, 2000, false);
        // The crop runs from (1, 1) to (146, 100) with the far edges excluded, which leaves 145 x
        // 99. Its last pixel (144, 98) is therefore source pixel (145, 99).
        ASSERT_EQ(sizeOf(framed), XpSize(145, 99));
        EXPECT_EQ(pixel(*framed, 0, 0), sourcePixel(1, 1));
        EXPECT_EQ(pixel(*framed, 144, 98), sourcePixel(145, 99));
    }
    // Upright: (2, 1)-(w - 1, h - 3).
    {
        std::unique_ptr<XpPixmapBgra> image(patterned(100, 150));
        const XpSharedPtr<XpPixmapBgra> framed = framePreviewImage(*image, 2000, 3000, false);
        // From (2, 1) to (99, 147): 97 wide and 146 high.
        ASSERT_EQ(sizeOf(framed), XpSize(97, 146));
        EXPECT_EQ(pixel(*framed, 0, 0), sourcePixel(2, 1));
    }
    // The RAW reader's picture of aspect 1.5 standing in for a version: a border.
    {
        std::unique_ptr<XpPixmapBgra> image(patterned(150, 100));
        const XpSharedPtr<XpPixmapBgra> framed = framePreviewImage(*image, 3000, 2000, true);
        // The border adds 18 columns and 8 rows. With the image at (9, 3) it leaves 9 columns on
        // either side, 3 rows above and 5 below, so the last source pixel lands at (9 + 149, 3 +
        // 99) = (158, 102).
        ASSERT_EQ(sizeOf(framed), XpSize(168, 108));
        EXPECT_EQ(pixel(*framed, 9, 3), sourcePixel(0, 0));
        EXPECT_EQ(pixel(*framed, 158, 102), sourcePixel(149, 99));
        EXPECT_EQ(pixel(*framed, 8, 3), 0u);
        EXPECT_EQ(pixel(*framed, 9, 2), 0u);
    }
    // The RAW reader's wide picture: (w + 12) x trunc((w + 12) H / W), image at (9, (ch - h) / 2).
    {
        std::unique_ptr<XpPixmapBgra> image(patterned(180, 100));
        const XpSharedPtr<XpPixmapBgra> framed = framePreviewImage(*image, 3000, 2000, true);
        // 180 + 12 = 192 columns and 192 * 2000 / 3000 = 128 rows. The image starts at row (128 -
        // 100) / 2 = 14, without the one-row shift used for a version's own JPEG.
        ASSERT_EQ(sizeOf(framed), XpSize(192, 128));
        EXPECT_EQ(pixel(*framed, 9, 14), sourcePixel(0, 0));
    }
    // No extent anywhere: answered as it is, without dividing.
    {
        std::unique_ptr<XpPixmapBgra> image(patterned(180, 100));
        EXPECT_EQ(sizeOf(framePreviewImage(*image, 0, 2000, false)), XpSize(180, 100));
        EXPECT_EQ(sizeOf(framePreviewImage(*image, 3000, 0, true)), XpSize(180, 100));
        // Never allocated, so it has extent (0, 0). The answer must be an empty picture and not
        // null, which sizeOf() would show as (-1, -1).
        XpPixmapBgra empty;
        EXPECT_EQ(sizeOf(framePreviewImage(empty, 3000, 2000, false)), XpSize(0, 0));
    }
}

TEST(PreviewQuickImage, IsReadByTheKindOfFile)
{
    xpfixtures::XpTempDir files("QuickFiles");
    const auto jpeg = browsertest::jpegOf(1600, 1000, 10, 200, 10);
    struct Case {
        std::string name;
        bool raw;
        int32_t version;
        XpSize expected;
    };
    // The same bytes go under four names, so differences in the result come from the extension
    // alone. "JPG" and "jpg" must be treated alike.
    files.WriteBytes("a.JPG", jpeg);
    files.WriteBytes("b.jpg", jpeg);
    files.WriteBytes("c.jpeg", jpeg);
    files.WriteBytes("d.jpe", jpeg);
    ASSERT_TRUE(browsertest::writeTiff(files.Path("e.tif"), 2400, 900));
    ASSERT_TRUE(browsertest::writeTiff(files.Path("f.tiff"), 600, 400));
    files.WriteBytes("g.qm2", browsertest::rawFile(xpfixtures::RawFormat::Qm2, true));
    // Fitting keeps the shape and uses the smaller scale: 1600 x 1000 is limited by its width to
    // 0.75, giving 1200 x 750, and 2400 x 900 to 0.5, giving 1200 x 450. Small pictures are
    // enlarged too: 600 x 400 is doubled to 1200 x 800.
    const std::vector<Case> cases = {
        {"a.JPG", false, -1, {1600, 1000}},  // the JPEG reader, full size
        {"b.jpg", false, -1, {1600, 1000}},
        {"c.jpeg", false, -1, {1200, 750}},  // JPEG data under another name: fitted
        {"d.jpe", false, -1, {1200, 750}},
        {"e.tif", false, -1, {1200, 450}},   // the TIFF reader, fitted into 1200 x 900
        {"f.tiff", false, -1, {1200, 800}},
    };
    for (const Case& c : cases) {
        const XpSharedPtr<XpPixmapBgra> quick =
            PreviewReader::readQuickImage(files.Path(c.name), c.raw, c.version, XpPoint(0, 0));
        EXPECT_EQ(sizeOf(quick), c.expected) << c.name;
    }
    // A RAW file without versions: its embedded picture, within 640 x 480, in the image's shape.
    const XpSize raw = sizeOf(PreviewReader::readQuickImage(files.Path("g.qm2"), true, 0, XpPoint(256, 192)));
    // Rules out both a null result, reported as -1, and an empty picture; the upper limits below
    // would accept either.
    EXPECT_GT(raw.x, 0);
    EXPECT_LE(raw.x, 640);
    EXPECT_LE(raw.y, 480);
    // Cross-multiplied test for 4 : 3, the shape of the 256 x 192 image passed in, which avoids
    // rounding in a division.
    EXPECT_EQ(raw.x * 3, raw.y * 4);
    // A file that cannot be read gives null.
    EXPECT_FALSE(PreviewReader::readQuickImage(files.Path("missing.jpg"), false, -1, XpPoint(0, 0)));
}

TEST(PreviewQuickImage, AVersionShowsItsOwnPreviewTurnedByTheFileOrientation)
{
    xpfixtures::XpTempDir files("QuickVersions");
    xpfixtures::RawFileOptions o;
    o.format = xpfixtures::RawFormat::Qm2;
    o.modelCode = 1;
    o.width = 256;
    o.height = 192;
    // With this orientation the stored 256 x 192 image is 192 x 256 upright. The calls below pass
    // the upright size, and the version previews have to be turned before they are framed.
    o.orientation = 6;
    o.keepDecoded = false;
    o.versions = browsertest::coloredVersions({0xE00000, 0x00E000, 0x0000E0});
    // Version 1 is 360 x 200 (aspect 1.8).
    o.versions[1].jpeg = browsertest::jpegOf(360, 200, 0, 224, 0);
    const XpString path = files.WriteBytes("v.qm2", xpfixtures::WriteRawFile(o).bytes);

    // Turned a quarter (orientation 6): 300 x 400 upright, cropped (2, 1)-(w - 1, h - 3).
    const XpSharedPtr<XpPixmapBgra> first = PreviewReader::readQuickImage(path, true, 0, XpPoint(192, 256));
    ASSERT_TRUE(first);
    // The crop takes columns 2 to 298 and rows 1 to 396 of the 300 x 400 picture, hence 297 x 396.
    EXPECT_EQ(sizeOf(first), XpSize(297, 396));
    // JPEG coding shifts colours a little, so the red channel, encoded as 224, only has to stay
    // well above the other versions' values.
    EXPECT_GT(pixel(*first, 100, 100) >> 16 & 0xFF, 180u);  // red version

    // 200 x 360 after the turn: aspect 0.56, placed on a canvas of the file's shape.
    const XpSharedPtr<XpPixmapBgra> second = PreviewReader::readQuickImage(path, true, 1, XpPoint(192, 256));
    ASSERT_TRUE(second);
    // The height of 360 is kept and the width follows the file's shape: 360 * 192 / 256 - 2 = 268,
    // wider than the 200 columns of the picture.
    EXPECT_EQ(sizeOf(second), XpSize(int32_t(360.0 * 192 / 256 - 2), 360));
}

// A newer request replaces an older queued one of the same pane, and the worker takes the newest
// of those left.
TEST_F(PreviewReaderTest, OnlyTheNewestRequestOfEachPaneIsServedNewestFirst)
{
    startReader();
    const PreviewKey blocker = addJpeg("blocker.jpg");
    std::vector<PreviewKey> keys;
    for (const char* name : {"p0a.jpg", "p0b.jpg", "p0c.jpg", "p1.jpg"})
        keys.push_back(addJpeg(name));

    // The worker is held in the first open while the others queue up.
    documents->openGate = false;
    reader->enqueue(reader->request(blocker, 2));
    // Without this wait the worker might still be idle when the others are queued, and could pick
    // one of them before the blocker.
    ASSERT_TRUE(eventually([&] { return documents->opening.load() == 1; }));
    for (int32_t i = 0; i < 3; ++i)
        reader->enqueue(reader->request(keys[size_t(i)], 0));
    // Queued last, so it is served before p0c.jpg, the survivor of pane 0's three requests.
    reader->enqueue(reader->request(keys[3], 1));
    documents->openGate = true;
    ASSERT_TRUE(eventually([&] { return documents->opens().size() == 3; }));
    // Stopped before the final comparison, so that no later open can change the log.
    reader->stop();
    EXPECT_EQ(documents->opens(), (std::vector<std::string>{"blocker.jpg", "p1.jpg", "p0c.jpg"}));
}

TEST_F(PreviewReaderTest, TheItemAndItsCurrentVersionShareOneCacheEntryOfTwelve)
{
    startReader();
    const PreviewKey item = addJpeg("a.jpg");
    const XpSharedPtr<browser::BbContents> record = accessor->findContents(item.getContentsKey());
    ASSERT_TRUE(record);
    // Versions count from zero, so with three of them, current version 2 is the last one.
    record->setVersionCount(3);
    record->setCurrentVersion(2);

    const XpSharedPtr<Preview> preview = reader->request(item, 0);
    ASSERT_TRUE(preview);
    // The requested key had version -1; the record carries the version it was resolved to.
    EXPECT_EQ(preview->key().getVersion(), 2);
    SignalCount completed;
    preview->addCompletedLink(completed);
    reader->enqueue(preview);
    XpSharedPtr<BfDocument> document = nextDevelopment(XpSharedPtr<BfDocument>());
    // Not cached before its development finished.
    EXPECT_EQ(reader->cacheSize(), 0u);
    // The quick image is already there when the development is requested, so a pane has something
    // to show while it waits.
    EXPECT_TRUE(preview->getQuickImage());
    finish(document);
    EXPECT_EQ(*completed.count, 1);
    EXPECT_TRUE(preview->isCompleted());
    EXPECT_EQ(reader->documentsInFlight(), 0u);
    EXPECT_EQ(documents->closes.load(), 1);
    // The item's own key and the key naming version 2 lead to the same record, and the pane number
    // does not matter.
    EXPECT_EQ(reader->request(item, 1).get(), reader->request(PreviewKey(item.getContentsKey(), 2), 1).get());
    EXPECT_EQ(reader->request(item, 1).get(), preview.get());
    // The developed picture is still whole after the document closed.
    const XpSharedPtr<XpPixmapBase> developed = preview->getDevelopedImage();
    ASSERT_TRUE(developed);
    // (31, 23) is the last pixel of the 32 x 24 picture, so reading it reaches the end of the
    // buffer.
    EXPECT_EQ(pixel(*developed, 31, 23), sourcePixel(31, 23));
    // The same notification again closes nothing more.
    finish(document);
    EXPECT_EQ(documents->closes.load(), 1);

    // Twelve more finished previews: the least recently used goes.
    for (int32_t i = 0; i < 12; ++i) {
        const XpSharedPtr<Preview> other = reader->request(addJpeg("n" + std::to_string(i) + ".jpg"), 0);
        reader->enqueue(other);
        // Passing the previous document makes the wait end on this round's development and not on
        // the one already finished.
        document = nextDevelopment(document);
        finish(document);
        // By now the cache holds the item and n0 to n5, the item being the oldest. Asking for it
        // again moves it to the front, so when n11 arrives as the thirteenth entry, n0 is dropped
        // and the item stays.
        if (i == 5) {
            EXPECT_EQ(reader->request(item, 0).get(), preview.get());  // a hit: the most recent again
        }
    }
    EXPECT_EQ(reader->cacheSize(), 12u);
    EXPECT_TRUE(reader->cachedPreview(PreviewKey(item.getContentsKey(), 2)));
    EXPECT_FALSE(reader->cachedPreview(PreviewKey(PlDatabaseAccessor::makeKey(files.Path("n0.jpg")), -1)));

    // Forgetting the item drops its current version's record.
    reader->forget(item);
    // The key with version -1 is resolved here as well, so the record stored under version 2 goes
    // and 11 entries remain.
    EXPECT_FALSE(reader->cachedPreview(PreviewKey(item.getContentsKey(), 2)));
    EXPECT_EQ(reader->cacheSize(), 11u);
    // A file that does not exist has no record.
    EXPECT_FALSE(reader->request(PreviewKey(PlDatabaseAccessor::makeKey(files.Path("gone.jpg")), -1), 0));
}

TEST_F(PreviewReaderTest, ForgettingAnItemDropsEveryCachedVersionOfIt)
{
    startReader();
    const PreviewKey item = addJpeg("a.jpg");
    const PreviewKey other = addJpeg("b.jpg");
    accessor->findContents(item.getContentsKey())->setVersionCount(3);
    XpSharedPtr<BfDocument> document;
    // Each preview is finished before the next is requested, because nextDevelopment() expects a
    // single document in flight.
    for (const PreviewKey& key : {PreviewKey(item.getContentsKey(), 0), PreviewKey(item.getContentsKey(), 1), other}) {
        const XpSharedPtr<Preview> preview = reader->request(key, 0);
        ASSERT_TRUE(preview);
        reader->enqueue(preview);
        document = nextDevelopment(document);
        finish(document);
    }
    ASSERT_EQ(reader->cacheSize(), 3u);
    // Takes the contents key, which names no version, so the records of versions 0 and 1 both go.
    // The other item's record is the one left.
    reader->forgetItem(item.getContentsKey());
    EXPECT_EQ(reader->cacheSize(), 1u);
    EXPECT_TRUE(reader->cachedPreview(other));
}

TEST_F(PreviewReaderTest, FailedRequestsCompleteAlsoWhileOthersWait)
{
    startReader();
    const PreviewKey first = addJpeg("first.jpg");
    const PreviewKey failing = addJpeg("failing.jpg");
    const PreviewKey waiting = addJpeg("waiting.jpg");

    // Holding the first open makes the queue order certain: the failing request is queued last and
    // so runs before the waiting one.
    documents->openGate = false;
    reader->enqueue(reader->request(first, 0));
    ASSERT_TRUE(eventually([&] { return documents->opening.load() == 1; }));
    reader->enqueue(reader->request(waiting, 2));  // still queued when the next one fails
    const XpSharedPtr<Preview> failed = reader->request(failing, 1);
    SignalCount completed;
    failed->addCompletedLink(completed);
    reader->enqueue(failed);
    // Set before the gate opens, so the first document lacks its picture too and all three
    // requests fail.
    documents->noDisplayImage = true;              // every document lacks its display pixmap
    documents->openGate = true;
    ASSERT_TRUE(eventually([&] { return *completed.count == 1; }));
    EXPECT_TRUE(failed->isCompleted());
    // Completion means that nothing more will come, not that it worked; a failed record completes
    // without a picture.
    EXPECT_FALSE(failed->getDevelopedImage());
    ASSERT_TRUE(eventually([&] { return documents->opens().size() == 3; }));
    // An open is logged when it begins, so the third request may still be running here. The counts
    // below rely on stop() seeing it through to its close.
    reader->stop();
    EXPECT_EQ(reader->documentsInFlight(), 0u);
    EXPECT_EQ(documents->closes.load(), 3);  // each failed document closed once
}

TEST_F(PreviewReaderTest, UpdateRectanglesReachTheRecordAndRotationTurnsTheCache)
{
    startReader();
    const PreviewKey item = addJpeg("r.jpg");
    const XpSharedPtr<Preview> preview = reader->request(item, 0);
    struct Rects : public LfLink<XpRect> {
        // Shared by the clones, as in SignalCount, so the rectangles arrive here whichever copy is
        // invoked.
        std::shared_ptr<std::vector<XpRect>> seen = std::make_shared<std::vector<XpRect>>();
        bool invoke(const XpRect& r) override { return seen->push_back(r), true; }
        bool isAlive() const override { return true; }
        LfLink<XpRect>* clone() const override { return new Rects(*this); }
    } rects;
    preview->addImageRectLink(rects);
    reader->enqueue(preview);
    const XpSharedPtr<BfDocument> document = nextDevelopment(XpSharedPtr<BfDocument>());
    // Sends the same rectangle at two levels; had level 2 been passed on as well, the list would
    // hold two entries.
    for (int32_t level : {2, 3}) {
        XpSharedPtr<BfNotification> update(new BfNotificationInternal(
            document, bfNotificationUpdateRect,
            XpSharedPtr<BfObject>(new BfUpdateRect(level, XpRect(0, 0, 16, 8), XpRect(0, 0, 16, 8))), false, true));
        reader->notify(update);
    }
    EXPECT_EQ(*rects.seen, std::vector<XpRect>{XpRect(0, 0, 16, 8)});  // level 3 only
    // Rotation works on cached previews, and a preview enters the cache when its development
    // finishes.
    finish(document);

    // An empty rectangle stands for the whole developed picture, so reading it back gives the full
    // 32 x 24.
    preview->setImageRect(XpRect());
    EXPECT_EQ(preview->getImageRect(), XpRect(0, 0, 32, 24));
    reader->rotateCachedPreviews(preview->getPath(), true);
    EXPECT_EQ(preview->getImageRect(), XpRect(0, 0, 24, 32));
    const XpSharedPtr<XpPixmapBase> turned = preview->getDevelopedImage();
    ASSERT_EQ(turned->GetPlane(0)->GetWidth(), 24);
    // A quarter turn counter-clockwise: the top right corner comes to the top left.
    EXPECT_EQ(pixel(*turned, 0, 0), sourcePixel(31, 0));
    // The opposite turn must restore the picture exactly, so the original corner pixel is back in
    // its place.
    reader->rotateCachedPreviews(preview->getPath(), false);
    EXPECT_EQ(pixel(*preview->getDevelopedImage(), 0, 0), sourcePixel(0, 0));

    // A part away from the origin cannot be turned without the whole: dropped.
    preview->setImageRect(XpRect(8, 8, 40, 32));
    reader->rotateCachedPreviews(preview->getPath(), true);
    EXPECT_FALSE(reader->cachedPreview(preview->key()));
}

TEST_F(PreviewReaderTest, ACancelAndTheLastNotificationCloseTheDocumentOnce)
{
    startReader();
    const PreviewKey item = addJpeg("race.jpg");
    XpSharedPtr<BfDocument> document;
    // Either thread may get there first; many rounds give both orders a chance to occur.
    for (int32_t round = 0; round < 40; ++round) {
        const XpSharedPtr<Preview> preview = reader->request(item, 0);
        reader->enqueue(preview);
        document = nextDevelopment(document);
        // Read before the notifier starts, since either thread may then perform the close.
        const int closesBefore = documents->closes.load();
        std::thread notifier([&] { finish(document); });
        reader->cancel(preview);
        // Both sides must have returned before the count is checked. The join also ends the
        // notifier's use of document, which the next round reassigns.
        notifier.join();
        EXPECT_EQ(documents->closes.load(), closesBefore + 1) << round;
        EXPECT_EQ(reader->documentsInFlight(), 0u);
        // If the notification won, the finished preview is in the cache and the next request would
        // return it without a new development. Forgetting it makes every round start afresh.
        reader->forget(item);
    }
}

TEST_F(PreviewReaderTest, CancellingWhileOpeningStopsThatOpenThroughItsToken)
{
    startReader();
    const PreviewKey item = addJpeg("slow.jpg");
    documents->openGate = false;  // only the cancel token ends this open
    const XpSharedPtr<Preview> preview = reader->request(item, 0);
    SignalCount completed;
    preview->addCompletedLink(completed);
    reader->enqueue(preview);
    ASSERT_TRUE(eventually([&] { return documents->opening.load() == 1; }));
    reader->cancel(preview);
    ASSERT_TRUE(eventually([&] { return documents->opening.load() == 0; }));
    EXPECT_TRUE(preview->isReleased());
    // The worker lets go of the loader after the open has returned, so this has to be polled as
    // well.
    ASSERT_TRUE(eventually([&] { return !preview->getLoader(); }));
    EXPECT_EQ(documents->closes.load(), 0);  // nothing was opened
    EXPECT_EQ(*completed.count, 0);         // the pane let it go: nobody waits
}

TEST_F(PreviewReaderTest, AnswersThePromptsOfItsOwnOpensOnly)
{
    // The mark the reader's opens carry: taken from an open it starts.
    struct MarkCatcher final : public PreviewReader::Documents {
        XpSharedPtr<BfObject> mark;
        XpSharedPtr<BfDocument> openDocument(const XpString&, XpResult* result, const BfDocumentOpenOptions& o) override
        {
            // Keeps the mark and then fails the open, so the request completes without needing a
            // document. The test reads the mark only after it has seen the completion signal,
            // which orders the two threads.
            mark = o.promptMark;
            *result = XP_E_FAIL;
            return XpSharedPtr<BfDocument>();
        }
        void cancelAllConversions(const XpSharedPtr<BfDocument>&) override {}
        void closeRawFile(const XpSharedPtr<BfDocument>&) override {}
        void closeDocument(const XpSharedPtr<BfDocument>&) override {}
        bool selectVersion(const XpSharedPtr<BfDocument>&, int32_t) override { return false; }
        XpSharedPtr<XpPixmapBase> displayImage(const XpSharedPtr<BfDocument>&) override { return {}; }
        bool developForDisplay(const XpSharedPtr<BfDocument>&) override { return false; }
        void setVisibleArea(const XpSharedPtr<BfDocument>&, const XpRect&) override {}
        XpSharedPtr<BfDevelopmentParameters> developmentParameters(const XpSharedPtr<BfDocument>&) override
        {
            return {};
        }
        Preview::InformationLines informationLines(const XpSharedPtr<BfDocument>&) override { return {}; }
    };
    auto catcher = std::make_shared<MarkCatcher>();
    BfNotificationManager ownBus;
    // Declared after its bus so that it is destroyed first. The fixture's own reader is not
    // started in this test.
    PreviewReader marking(catcher, &ownBus);
    const XpSharedPtr<Preview> preview = marking.request(addJpeg("m.jpg"), 0);
    SignalCount completed;
    preview->addCompletedLink(completed);
    marking.enqueue(preview);
    ASSERT_TRUE(eventually([&] { return *completed.count == 1; }));
    ASSERT_TRUE(catcher->mark);

    struct Case {
        int32_t type;
        int32_t code;
        bool own;
        bool withDocument;
        int32_t answer;  // -1: left unanswered
    };
    // The mark decides, not the type, the code or the presence of a document. Marked warnings are
    // answered with 8, marked information and errors with 0, and unmarked prompts are left alone
    // even when everything else matches.
    const std::vector<Case> cases = {
        {bfNotificationTypeInformation, bfOperationDocumentRead, true, false, 0},
        {bfNotificationTypeWarning, bfOperationDocumentRead, true, false, 8},
        {bfNotificationTypeWarning, bfOperationDocumentRead, true, true, 8},
        {bfNotificationTypeError, bfOperationDocumentRead, true, false, 0},
        {bfNotificationTypeWarning, bfOperationDocumentRead, false, true, -1},  // a batch document's question
        {bfNotificationTypeError, bfOperationDocumentRead, false, false, -1},
    };
    for (const Case& c : cases) {
        const XpSharedPtr<BfDocument> document =
            c.withDocument ? XpSharedPtr<BfDocument>(new BfDocument(BfDocument::kKindRaw)) : XpSharedPtr<BfDocument>();
        const XpSharedPtr<BfObject> mark = c.own ? catcher->mark : XpSharedPtr<BfObject>();
        BfNotificationWithPrompt* prompt = nullptr;
        const auto code = static_cast<bfNotificationCode>(c.code);
        if (c.type == bfNotificationTypeInformation)
            prompt = new BfNotificationInformation(document, code, mark);
        else if (c.type == bfNotificationTypeWarning)
            prompt = new BfNotificationWarning(document, code, mark);
        else
            prompt = new BfNotificationError(document, code, mark);
        // Takes ownership of the prompt created above.
        XpSharedPtr<BfNotification> posted(prompt);
        marking.notify(posted);
        if (c.answer < 0) {
            EXPECT_FALSE(posted->isAnswered()) << c.type << "/" << c.code;
            // A foreign prompt must also stay unhandled, so that it remains open for whoever it
            // belongs to.
            EXPECT_FALSE(posted->isHandled());
        } else {
            EXPECT_TRUE(posted->isAnswered()) << c.type << "/" << c.code;
            EXPECT_EQ(posted->getResult(), c.answer) << c.type << "/" << c.code;
        }
    }
}

// With the real framework and nobody else on the bus.
class PreviewReaderFramework : public pellora_test::PlFrameworkFixture {
protected:
    void SetUp() override
    {
        PlFrameworkFixture::SetUp();
        // The framework is set up before the application and torn down after it, so the
        // application has it for its whole life.
        ASSERT_NE(pellora_test::createPlApplicationWithShippedTables(resources), nullptr);
        accessor = PlApplication::getInstance()->getDatabaseAccessor();
    }
    void TearDown() override
    {
        destroyPlApplication();
        PlFrameworkFixture::TearDown();
    }
    // Writes the bytes, adds the file to the workspace and returns the key of the item itself,
    // with version -1.
    PreviewKey add(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const XpString path = files.WriteBytes(name, bytes);
        EXPECT_TRUE(accessor->addContents(PlDatabaseAccessor::makeKey(path)));
        return PreviewKey(PlDatabaseAccessor::makeKey(path), -1);
    }

    xpfixtures::XpTempDir resources{"PlResources"};
    xpfixtures::XpTempDir files{"PreviewFiles"};
    PlDatabaseAccessor* accessor = nullptr;
};

TEST_F(PreviewReaderFramework, AJpegAndARawFileAreDevelopedAndCached)
{
    // Built without documents or a bus of the test's own, so opens, developments and notifications
    // go through the real framework.
    PreviewReader reader;
    // The folder in which the test later checks that no abort marker has been left behind.
    const std::filesystem::path folder = std::filesystem::current_path();
    std::vector<XpSharedPtr<XpPixmapBase>> developedImages;
    for (const auto& [name, bytes] :
         std::vector<std::pair<std::string, std::vector<uint8_t>>>{
             {"photo.jpg", browsertest::jpegOf(96, 64, 20, 120, 220)},
             {"photo.qm2", browsertest::rawFile(xpfixtures::RawFormat::Qm2, true)}}) {
        const XpSharedPtr<Preview> preview = reader.request(add(name, bytes), 0);
        ASSERT_TRUE(preview) << name;
        SignalCount completed;
        preview->addCompletedLink(completed);
        reader.enqueue(preview);
        // The JPEG's first-open note is answered by the reader itself.
        ASSERT_TRUE(eventually([&] { return *completed.count >= 1; })) << name;
        const XpSharedPtr<XpPixmapBase> developed = preview->getDevelopedImage();
        ASSERT_TRUE(developed) << name;
        ASSERT_TRUE(developed->GetPlane(0)) << name;
        EXPECT_GT(developed->GetPlane(0)->GetWidth(), 0) << name;
        // Kept beyond the loop so that the pixels can be read once every document has been closed.
        developedImages.push_back(developed);
        EXPECT_FALSE(preview->getQuickImage());  // let go at completion
        EXPECT_FALSE(preview->getInformationLines().empty()) << name;
        EXPECT_TRUE(reader.cachedPreview(preview->key())) << name;
    }
    // Completion can be signalled before the document is gone from the manager, so the count is
    // polled.
    EXPECT_TRUE(eventually([&] { return getBfDocumentManager()->documentCount() == 0; }));
    EXPECT_FALSE(std::filesystem::exists(folder / vize_moriva::RawImageFile::kAbortMarkerName));
    // The developed pictures outlive their closed documents, pixels and all.
    for (const XpSharedPtr<XpPixmapBase>& developed : developedImages) {
        const XpPlaneBase* plane = developed->GetPlane(0);
        ASSERT_TRUE(plane && plane->GetData());
        // Counts pixels with any non-zero byte; a picture whose memory had been cleared would give
        // 0.
        uint32_t opaque = 0;
        for (int32_t y = 0; y < plane->GetHeight(); ++y)
            for (int32_t x = 0; x < plane->GetWidth(); ++x)
                opaque += pixel(*developed, x, y) != 0;
        EXPECT_GT(opaque, 0u);
    }
}

// Pictures whose embedded profiles carry descriptions of their own are shown
// in their colours: the developed preview and the quick image of each match
// the sRGB twin.
TEST_F(PreviewReaderFramework, EmbeddedProfilesAreRecognisedByWhatTheyAre)
{
    struct Case {
        const char* description;
        xpfixtures::RgbSpace space;
        // Whether the picture holds colours at the edge of sRGB: in the
        // wide-gamut space 8 bits leave the channels near black steps of
        // more than 3 of 255 in sRGB, so it shows colours inside.
        bool edge;
    };
    // The description strings differ from what the spaces are usually called, or are short names,
    // so the colours must come from the profile's contents.
    const Case cases[] = {
        {"Studio RGB compatible", xpfixtures::kAdobeRgbSpace, true},
        {"Camera wide space", xpfixtures::kWideGamutSpace, false},
        {"Display P3", xpfixtures::kDisplayP3, true},
    };
    // The washed-out green of the issue, and a muted green well inside.
    const std::array<uint8_t, 3> edgeColour = {2, 253, 2};
    const std::array<uint8_t, 3> innerColour = {120, 180, 100};
    PreviewReader reader;
    // The pictures are one flat colour, so a single pixel speaks for the whole, and the centre
    // stays clear of any border.
    auto centreOf = [](const XpPixmapBase& image) {
        return pixel(image, image.GetWidth() / 2, image.GetHeight() / 2);
    };
    // Adds the file, develops it and returns its centre pixel. Failures are reported with EXPECT
    // and give 0, because ASSERT cannot be used in a lambda that returns a value.
    auto developedCentre = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        const XpSharedPtr<Preview> preview = reader.request(add(name, bytes), 0);
        EXPECT_TRUE(preview) << name;
        if (!preview)
            return 0u;
        SignalCount completed;
        preview->addCompletedLink(completed);
        reader.enqueue(preview);
        EXPECT_TRUE(eventually([&] { return *completed.count >= 1; })) << name;
        const XpSharedPtr<XpPixmapBase> developed = preview->getDevelopedImage();
        EXPECT_TRUE(developed && developed->GetPlane(0)) << name;
        return developed && developed->GetPlane(0) ? centreOf(*developed) : 0u;
    };
    auto quickCentre = [&](const std::string& name) {
        // Reads the file that developedCentre() has written under this name, so that call has to
        // come first.
        const auto quick = XpImageIoJpeg().ReadImageFromFile(files.Path(name), 1, nullptr, true, true);
        EXPECT_TRUE(quick) << name;
        return quick ? centreOf(*quick) : 0u;
    };
    // At the finest quality, so that the file's colours are the ones given.
    auto flatJpeg = [](const std::array<uint8_t, 3>& rgb, std::vector<xpfixtures::JpegSegment> segments) {
        xpfixtures::JpegRecipe recipe;
        recipe.width = 64;
        recipe.height = 48;
        recipe.quality = 100;
        recipe.pixel = xpfixtures::Flat(rgb[0], rgb[1], rgb[2]);
        recipe.segments = std::move(segments);
        return xpfixtures::MakeJpeg(recipe);
    };
    // Compares red, green and blue separately, each to within 3, and ignores alpha: 0xFF78B464
    // matches 0xFF7AB464, where red differs by 2.
    auto expectNear = [](uint32_t got, uint32_t want, const char* what) {
        for (int shift : {16, 8, 0})
            EXPECT_NEAR(int((got >> shift) & 0xFF), int((want >> shift) & 0xFF), 3)
                << what << std::hex << " " << got << " " << want;
    };

    // Reference values from pictures without a profile: index 0 for the edge colour, index 1 for
    // the inner one.
    uint32_t twin[2] = {};
    uint32_t twinQuick[2] = {};
    for (int i = 0; i < 2; ++i) {
        const std::string name = "twin" + std::to_string(i) + ".jpg";
        twin[i] = developedCentre(name, flatJpeg(i == 0 ? edgeColour : innerColour, {}));
        twinQuick[i] = quickCentre(name);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        const int i = c.edge ? 0 : 1;
        const std::vector<uint8_t> bytes = xpfixtures::ProfileBytes(c.space, c.description);
        ASSERT_FALSE(bytes.empty());
        // The same colour expressed in the profile's space. A reader that applies the profile gets
        // back to the twin's value, while one that ignores it shows these encoded numbers as they
        // are.
        const std::array<uint8_t, 3> encoded = xpfixtures::EncodeIn(c.space, c.edge ? edgeColour : innerColour);
        const std::string name = std::string(c.description) + ".jpg";
        // 0xE2 is the APP2 segment, where JPEG files carry ICC profiles; the profile goes in as
        // chunk 1 of 1.
        expectNear(developedCentre(name, flatJpeg(encoded, {{0xE2, xpfixtures::IccChunk(1, 1, bytes)}})),
                   twin[i], "developed");
        expectNear(quickCentre(name), twinQuick[i], "quick");
    }
}

} // namespace preview_reader_test
