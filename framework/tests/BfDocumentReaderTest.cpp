#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "BfTestFiles.h"
#include "BfTestAppWindow.h"
#include "BfTestRawFile.h"
#include "base/XpRegistry.h"
#include "fixtures/IccBuilder.h"
#include "fixtures/JpegMaker.h"
#include "fixtures/RgbProfiles.h"
#include "fixtures/TiffBuilder.h"
#include "fixtures/raw/HostileRawFiles.h"
#include "fixtures/raw/RawFileWriter.h"
#include "framework/BfApplication.h"
#include "framework/BfConfiguration.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentReaderJPEG.h"
#include "framework/BfDocumentReaderQMT.h"
#include "framework/BfDocumentReaderTIFF.h"
#include "framework/BfNotification.h"
#include "framework/BfPendingVersions.h"
#include "framework/BfPixmap.h"
#include "imaging/XpColorSpace.h"
#include "imaging/XpImageIoJpeg.h"
#include "imaging/XpRawEngine.h"
#include "imaging/XpTiffTagManager.h"
#include "XpTestPaths.h"

namespace bf_document_reader_test {

namespace {

using Window = BfTestAppWindow;
using xpfixtures::IccBuilder;
using xpfixtures::JpegRecipe;
using xpfixtures::TiffBuilder;
using Bytes = std::vector<uint8_t>;

// A RAW engine that "opens" a file by answering a given code; the files
// themselves are the tests' stand-ins.
class StandInEngine final : public XpRawEngine {
public:
    int32_t OpenRawFile(RawImageFile* file, const XpString&) override
    {
        // Remembering the pointer lets a test check that the reader passed on the document's own
        // RAW file. Code 0 stands for success; other values are turned into results by the reader.
        opened = file;
        return code;
    }
    // Atomic, so that the test and a reader working on another thread can both use these fields.
    std::atomic<int32_t> code{0};
    std::atomic<RawImageFile*> opened{nullptr};
};

void writeFile(const XpString& path, const Bytes& bytes)
{
    // The stream closes when the function returns, so the file is complete before a reader starts.
    // Empty input still creates a file, of length zero, which the empty RAW case relies on.
    std::ofstream out(path.ToUtf8(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// "Exif" 00 00 and a TIFF structure with IFD0's orientation and the EXIF
// ColorSpace, when given.
Bytes exifSegment(int orientation, int colorSpace)
{
    TiffBuilder b(false, {'E', 'x', 'i', 'f', 0, 0});
    b.Header();
    std::vector<xpfixtures::TiffEntry> ifd0;
    // Zero leaves a tag out altogether. That differs from writing orientation 1: a file without
    // the tag is one that says nothing.
    if (orientation)
        ifd0.push_back(b.Short(274, {uint16_t(orientation)}));
    if (colorSpace) {
        // The EXIF IFD is written before IFD0, because the pointer tag 34665 needs its offset.
        const uint32_t exif = b.Ifd({b.Short(40961, {uint16_t(colorSpace)})});
        ifd0.push_back(b.Long(34665, {exif}));
    }
    b.SetIfd0(b.Ifd(ifd0));
    return b.Bytes();
}

Bytes iccSegment(const std::string& description)
{
    // The profile holds nothing but a description, so it can be recognised only by its text, not
    // by its colours.
    IccBuilder p;
    p.Tag("desc", IccBuilder::Desc(description));
    return xpfixtures::IccChunk(1, 1, p.Build());
}

Bytes jpeg(int width, int height, std::vector<xpfixtures::JpegSegment> segments = {})
{
    JpegRecipe recipe;
    recipe.width = width;
    recipe.height = height;
    // A strong red, so that tests can tell the planes apart: plane 0 has to come out high and
    // plane 1 low.
    recipe.pixel = xpfixtures::Flat(250, 20, 10);
    recipe.segments = std::move(segments);
    return xpfixtures::MakeJpeg(recipe);
}

// A 32 x 32 JPEG of one colour.
Bytes flatJpeg(uint8_t red, uint8_t green, uint8_t blue, std::vector<xpfixtures::JpegSegment> segments)
{
    JpegRecipe recipe;
    recipe.width = 32;
    recipe.height = 32;
    // The highest quality keeps the compression error small, as the colours are later compared
    // within a narrow tolerance.
    recipe.quality = 100;
    recipe.pixel = xpfixtures::Flat(red, green, blue);
    recipe.segments = std::move(segments);
    return xpfixtures::MakeJpeg(recipe);
}

// "Exif" 00 00 and an EXIF IFD whose ColorSpace is uncalibrated, with an
// interoperability IFD holding the index when one is given.
Bytes uncalibratedExif(const char* index)
{
    TiffBuilder b(false, {'E', 'x', 'i', 'f', 0, 0});
    b.Header();
    // 0xFFFF is the EXIF value for an uncalibrated colour space.
    std::vector<xpfixtures::TiffEntry> exif = {b.Short(40961, {0xFFFF})};
    // The innermost IFD is built first: its offset goes into tag 40965 of the EXIF IFD, whose own
    // offset then goes into tag 34665 of IFD0. A null index leaves out the interoperability IFD
    // entirely.
    if (index)
        exif.push_back(b.Long(40965, {b.Ifd({b.Ascii(1, index)})}));
    b.SetIfd0(b.Ifd({b.Long(34665, {b.Ifd(exif)})}));
    return b.Bytes();
}

// An uncompressed 16-bit RGB TIFF, one strip behind the tags; `compression`
// other than 1 makes a layout the reader does not support.
Bytes tiff(int width, int height, uint16_t compression = 1)
{
    TiffBuilder b;
    b.Header();
    // Six bytes per pixel: three channels of 16 bits. The cast comes first, so the multiplication
    // is done in size_t.
    Bytes pixels(size_t(width) * height * 6);
    for (size_t i = 0; i < pixels.size(); i += 6) {
        // The odd bytes are the high ones, so a pixel reads 0xC000, 0x1000, 0x0800. The even bytes
        // stay zero.
        pixels[i + 1] = 0xC0; // red high, green and blue low (little-endian)
        pixels[i + 3] = 0x10;
        pixels[i + 5] = 0x08;
    }
    // The strip offset (tag 273) is written as 0 because the pixels do not have a place yet; it is
    // filled in below. Rows per strip equals the height, which makes the image a single strip.
    const uint32_t ifd = b.Ifd({b.Long(256, {uint32_t(width)}), b.Long(257, {uint32_t(height)}),
                                b.Short(258, {16, 16, 16}), b.Short(259, {compression}), b.Short(262, {2}),
                                b.Long(273, {0}), b.Short(277, {3}), b.Long(278, {uint32_t(height)}),
                                b.Long(279, {uint32_t(pixels.size())})});
    b.Align2();
    // Index 5 is the position of tag 273 in the list above, counted from 0. Adding an entry before
    // it means changing this number. The pixels are the last thing in the file, so cutting bytes
    // off the end damages only them.
    b.Patch32(TiffBuilder::ValueField(ifd, 5), b.Put(pixels));
    return b.Bytes();
}

// A RAW container's tags: the maker note with the display frame (height,
// width), when given.
Bytes rawTags(std::vector<uint32_t> frame)
{
    TiffBuilder b;
    b.Header();
    std::vector<xpfixtures::TiffEntry> ifd0 = {b.Ascii(271, "Vize")};
    // An empty frame leaves out the EXIF IFD and the maker note altogether, unlike a frame with
    // too few values, which is written as it is.
    if (!frame.empty()) {
        uint32_t size = 0;
        // The call also reports the note's size, which the field for tag 37500 needs, so it has to
        // come first.
        const uint32_t note = b.MakerNote({b.Long(45100, frame)}, 0, &size);
        const uint32_t exif = b.Ifd({TiffBuilder::Field(37500, 7, size, note)});
        ifd0.push_back(b.Long(34665, {exif}));
    }
    b.SetIfd0(b.Ifd(ifd0));
    return b.Bytes();
}

class BfDocumentReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The store folder is redirected before the application is created, so its settings go to
        // the temporary folder and not to the user's own.
        XpRegistry::SetStoreFolder(registryFolder.path());
        BfApplicationStart start;
        start.resourceFolder = XpString::FromUtf8(BF_TEST_RESOURCE_DIR);
        start.notificationHandler = &Window::handle;
        start.context = &window;
        ASSERT_TRUE(bfCreateApplication(start));
        previousEngine = xpSetRawEngine(&engine);
        // The pending versions are shared between tests too. They are cleared here and in
        // TearDown, so that a request left behind cannot choose the version in another test.
        pendingVersionByPath().clear();
    }
    void TearDown() override
    {
        xpSetRawEngine(previousEngine);
        bfDestroyApplication();
        XpRegistry::SetStoreFolder(XpString());
        pendingVersionByPath().clear();
    }

    BfConfiguration& configuration() { return *bfApplication()->getConfiguration(); }

    // Writes the bytes to the path the reader will use and returns a document that belongs to no
    // manager. Using a name again within a test overwrites the earlier file, which is fine once
    // its read has finished.
    XpSharedPtr<BfDocument> document(int32_t kind, const std::string& name, const Bytes& bytes)
    {
        XpSharedPtr<BfDocument> doc(new BfDocument(kind));
        doc->setPath(files.file(name));
        writeFile(doc->readPath(), bytes);
        return doc;
    }

    // Reads the document and waits until the reader and everything it
    // posted has passed.
    template <class Reader>
    XpResult read(const XpSharedPtr<BfDocument>& doc)
    {
        Reader reader;
        // Starting has to succeed even for files that cannot be read; their failure comes from
        // wait().
        EXPECT_EQ(reader.start(doc), XP_OK);
        const XpResult result = reader.wait();
        EXPECT_TRUE(reader.isFinished());
        window.flush();
        return result;
    }

    // Leaves out progress and generic notifications, whose number varies, so a test can compare
    // the remaining codes exactly: the single "document read" code on success or the operation's
    // code on an error.
    static std::vector<int32_t> codesOf(const std::vector<XpSharedPtr<BfNotification>>& seen)
    {
        std::vector<int32_t> codes;
        for (const auto& n : seen)
            if (n->getCode() != bfNotificationGeneric && n->getType() != bfNotificationTypeProgress)
                codes.push_back(n->getCode());
        return codes;
    }

    // A missing level gives (-1, -1), which no real level can equal, so a comparison fails cleanly
    // instead of following a null pointer. Level 3 is the full size, 1 the preview and 0 the
    // smallest; the readers leave level 2 empty.
    static XpSize levelSize(const BfDocument& doc, int32_t type, int32_t level)
    {
        const XpSharedPtr<BfPixmap> p = doc.image(0).pixmap(type, level);
        return p ? XpSize(p->width(), p->height()) : XpSize(-1, -1);
    }

    BfTestFolder registryFolder;
    BfTestFolder files;
    Window window;
    StandInEngine engine;
    XpRawEngine* previousEngine = nullptr;
};

TEST(BfDocumentReaderSizes, JpegReductionsAndTiffLevels)
{
    struct Jpeg {
        int32_t width, r1, r0;
    };
    // In these cases the preview takes the largest halving that leaves at least 640 columns, and
    // the smallest level halves once more. 1280 / 2 is just 640, so it gets 2 and 4; 1279 would
    // fall below and stays at 1 and 2; 3000 / 4 is 750, giving 4 and 8.
    for (const Jpeg& c : {Jpeg{1279, 1, 2}, Jpeg{1280, 2, 4}, Jpeg{1919, 2, 4}, Jpeg{3000, 4, 8}, Jpeg{100, 1, 2}}) {
        int32_t reductions[3] = {};
        BfDocumentReaderJPEG::levelReductions(c.width, reductions);
        EXPECT_EQ(reductions[0], 1) << c.width;
        EXPECT_EQ(reductions[1], c.r1) << c.width;
        EXPECT_EQ(reductions[2], c.r0) << c.width;
    }

    struct Tiff {
        int32_t w, h, w1, h1, w0, h0;
    };
    // The longer side of the preview is at most 640 and a smaller picture is not enlarged. The
    // smallest level is a third of the preview, rounded down: 640 x 480 gives 213 x 160. For 2 x 1
    // the division would give 0, so each side is held at 1.
    for (const Tiff& c : {Tiff{4000, 3000, 640, 480, 213, 160}, Tiff{300, 200, 300, 200, 100, 66},
                          Tiff{3000, 4000, 480, 640, 160, 213}, Tiff{2, 1, 2, 1, 1, 1}}) {
        XpSize preview, small;
        BfDocumentReaderTIFF::levelSizes(c.w, c.h, preview, small);
        EXPECT_EQ(preview, XpSize(c.w1, c.h1)) << c.w << "x" << c.h;
        EXPECT_EQ(small, XpSize(c.w0, c.h0)) << c.w << "x" << c.h;
    }
}

// An opener that shows the picture smaller gets a document of the reduced
// size that still covers it (as shown, turned by its orientation) and keeps
// within its pixel budget; the other levels are reduced from that.
TEST_F(BfDocumentReaderTest, JpegIsReadAtTheReducedSizeItsOpenerShows)
{
    struct Case {
        const char* name;
        int orientation;
        XpSize cover;
        uint64_t maxPixels;
        XpSize full, preview, small;
    };
    // A zero cover or budget sets no limit. Half size has 480,000 pixels and fits a budget of
    // 500,000. A cover of 300 x 200 allows a quarter, 400 x 300, but not an eighth, 200 x 150. In
    // the "both" row only the full size covers 1000 x 700, yet 200,000 pixels allow no more than a
    // quarter, so the budget wins. A cover wider than the picture itself leaves the full size.
    const Case cases[] = {
        {"whole", 1, {0, 0}, 0, {1600, 1200}, {800, 600}, {400, 300}},
        {"budget", 1, {0, 0}, 500000, {800, 600}, {800, 600}, {400, 300}},
        {"cover", 1, {300, 200}, 0, {400, 300}, {400, 300}, {200, 150}},
        {"cover of the turned picture", 6, {200, 300}, 0, {400, 300}, {400, 300}, {200, 150}},
        {"both: the smaller", 1, {1000, 700}, 200000, {400, 300}, {400, 300}, {200, 150}},
        {"nothing smaller covers", 1, {1601, 10}, 0, {1600, 1200}, {800, 600}, {400, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<xpfixtures::JpegSegment> segments;
        // Orientation 1 is left untagged. For 6 the stored size is unchanged, but the cover is
        // given for the picture as shown: a quarter appears as 300 x 400, which covers 200 x 300.
        if (c.orientation != 1)
            segments.push_back({0xE1, exifSegment(c.orientation, 1)});
        const XpSharedPtr<BfDocument> doc = document(BfDocument::kKindJpeg, "big.jpg", jpeg(1600, 1200, segments));
        BfDocumentReaderJPEG reader;
        // The limits have to be set before the reader starts, which is why this test does not use
        // read().
        reader.setReadLimits(c.cover, c.maxPixels);
        ASSERT_EQ(reader.start(doc), XP_OK);
        ASSERT_EQ(reader.wait(), XP_OK);
        window.flush();
        EXPECT_EQ(levelSize(*doc, BfPixmap::kTypeEngine, 3), c.full);
        EXPECT_EQ(levelSize(*doc, BfPixmap::kTypeEngine, 1), c.preview);
        EXPECT_EQ(levelSize(*doc, BfPixmap::kTypeEngine, 0), c.small);
        // The image area follows the reduced size, not the size stored in the file.
        EXPECT_EQ(doc->imageInformation().imageArea(), XpRect(XpPoint(0, 0), c.full));
        // The reduced planes hold the picture: red stays red.
        const XpPixmapBase* planes = doc->image(0).pixmap(BfPixmap::kTypeEngine, 3)->pixels();
        const int16_t red = reinterpret_cast<const int16_t*>(planes->GetPlane(0)->GetRow(c.full.y / 2))[c.full.x / 2];
        const int16_t green = reinterpret_cast<const int16_t*>(planes->GetPlane(1)->GetRow(c.full.y / 2))[c.full.x / 2];
        EXPECT_GT(red, 8000);
        EXPECT_LT(green, red / 2);
    }
}

TEST_F(BfDocumentReaderTest, StartNeedsADocument)
{
    BfDocumentReaderJPEG reader;
    // A null document is refused at once, and waiting on a reader that never started returns XP_OK
    // instead of blocking.
    EXPECT_EQ(reader.start(XpSharedPtr<BfDocument>()), XP_E_FILE_OPEN_FAILED);
    EXPECT_EQ(reader.wait(), XP_OK);
}

TEST_F(BfDocumentReaderTest, JpegFillsThreeLevelsAndTheFileFacts)
{
    // 1280 columns is the narrowest width with a halved preview, so the levels are 1280, 640 and
    // 320 wide. The two segments disagree about the colour space on purpose.
    const XpSharedPtr<BfDocument> doc =
        document(BfDocument::kKindJpeg, "wide.jpg",
                 jpeg(1280, 24, {{0xE1, exifSegment(6, 0xFFFF)}, {0xE2, iccSegment("sRGB IEC61966-2.1")}}));
    ASSERT_EQ(read<BfDocumentReaderJPEG>(doc), XP_OK);

    EXPECT_TRUE(doc->isLoaded());
    EXPECT_EQ(levelSize(*doc, BfPixmap::kTypeEngine, 3), XpSize(1280, 24));
    EXPECT_EQ(levelSize(*doc, BfPixmap::kTypeEngine, 1), XpSize(640, 12));
    EXPECT_EQ(levelSize(*doc, BfPixmap::kTypeEngine, 0), XpSize(320, 6));
    EXPECT_FALSE(doc->image(0).hasLevel(2));
    // sRGB by its profile, but uncalibrated by its EXIF block: Adobe RGB.
    const BfImageInformation& info = doc->imageInformation();
    EXPECT_EQ(info.fileColorSpace(), 2);
    EXPECT_EQ(info.colorSpace(), 2);
    // EXIF orientation 6 is kept as 3; a file without the tag gives 0, as the next test shows.
    EXPECT_EQ(info.orientation(), 3);
    EXPECT_TRUE(info.tagManager());
    EXPECT_EQ(info.imageArea(), XpRect(0, 0, 1280, 24));
    EXPECT_EQ(doc->image(0).developmentParameters().allowedColorModes(), std::vector<int32_t>{1});
    // Stored versions belong to RAW files, so a JPEG ends up with an empty list.
    EXPECT_EQ(doc->versions().count(), 0);

    // The pixels arrive in the working planes: a red image stays red.
    const XpPixmapBase* planes = doc->image(0).pixmap(BfPixmap::kTypeEngine, 1)->pixels();
    const int16_t red = reinterpret_cast<const int16_t*>(planes->GetPlane(0)->GetRow(5))[7];
    const int16_t green = reinterpret_cast<const int16_t*>(planes->GetPlane(1)->GetRow(5))[7];
    EXPECT_GT(red, 8000);
    EXPECT_LT(green, red / 2);

    // Progress from 0 to 100 % (answered), then 20001; no prompt.
    const auto seen = window.seen();
    const std::vector<int32_t> percents = window.percents();
    // Every step is a notification of its own: the window sees each
    // percentage the reading reported (each of the three levels counts from
    // 0 to 100), then the final 100.
    ASSERT_GE(percents.size(), 3u);
    EXPECT_EQ(percents.front(), 0);
    EXPECT_EQ(percents.back(), 100);
    EXPECT_TRUE(std::all_of(percents.begin(), percents.end(), [](int32_t p) { return p >= 0 && p <= 100; }))
        << ::testing::PrintToString(percents);
    EXPECT_GT(std::count_if(percents.begin(), percents.end(), [](int32_t p) { return p > 0 && p < 100; }), 0)
        << ::testing::PrintToString(percents);
    // The last progress, posted once the document is unlocked, comes before
    // 20001.
    size_t lastProgress = 0, documentRead = 0;
    for (size_t i = 0; i < seen.size(); ++i) {
        if (seen[i]->getType() == bfNotificationTypeProgress)
            lastProgress = i;
        if (seen[i]->getCode() == bfNotificationDocumentRead)
            documentRead = i;
    }
    // Both indices start at 0. Had the "document read" notification never come, its index would
    // still be 0 and this check would fail as well.
    EXPECT_LT(lastProgress, documentRead);
    EXPECT_TRUE(seen[lastProgress]->isAnswered());
    EXPECT_EQ(codesOf(seen), std::vector<int32_t>{bfNotificationDocumentRead});
    EXPECT_TRUE(window.prompts().empty());
}

TEST_F(BfDocumentReaderTest, JpegWithoutTagsOrProfile)
{
    // 3000 columns are reduced by 4 and 8, which gives 750 x 4 and 375 x 2. With neither a profile
    // nor EXIF data the file counts as sRGB, space 1.
    const XpSharedPtr<BfDocument> doc = document(BfDocument::kKindJpeg, "plain.jpg", jpeg(3000, 16));
    ASSERT_EQ(read<BfDocumentReaderJPEG>(doc), XP_OK);
    EXPECT_EQ(levelSize(*doc, BfPixmap::kTypeEngine, 1), XpSize(750, 4));
    EXPECT_EQ(levelSize(*doc, BfPixmap::kTypeEngine, 0), XpSize(375, 2));
    EXPECT_EQ(doc->imageInformation().orientation(), 0);
    EXPECT_EQ(doc->imageInformation().fileColorSpace(), 1);
}

// The working planes' value of each channel at the centre of level 3.
std::array<int, 3> centre(const BfDocument& doc)
{
    // The middle of the picture is far from its edges, and as the test pictures have one colour, a
    // single pixel stands for them all.
    const XpPixmapBase* planes = doc.image(0).pixmap(BfPixmap::kTypeEngine, 3)->pixels();
    const int x = planes->GetWidth() / 2;
    const int y = planes->GetHeight() / 2;
    std::array<int, 3> v{};
    for (int k = 0; k < 3; ++k)
        v[size_t(k)] = reinterpret_cast<const int16_t*>(planes->GetPlane(k)->GetRow(y))[x];
    return v;
}

// Profiles made under descriptions of their own are read for what they do:
// one of a known space is taken as that space, any other is converted from;
// the colours arrive as those of the sRGB twin, without a question.
TEST_F(BfDocumentReaderTest, EmbeddedProfilesAreRecognisedByWhatTheyAre)
{
    struct Case {
        const char* description;
        xpfixtures::RgbSpace space;
        int32_t colorSpace;
    };
    const Case cases[] = {
        {"Studio RGB compatible", xpfixtures::kAdobeRgbSpace, 2},
        {"Camera wide space", xpfixtures::kWideGamutSpace, 3},
        // Converted into the wide-gamut space, which holds all of it.
        {"Display P3", xpfixtures::kDisplayP3, 3},
        // The description of one space on the profile of another.
        {"sRGB IEC61966-2.1", xpfixtures::kAdobeRgbSpace, 2},
        {"Adobe RGB 1998 (Vize Corporation)", xpfixtures::kSrgbSpace, 1},
    };
    // The green and a skin tone, each filling the picture.
    const std::array<uint8_t, 3> colours[] = {{2, 253, 2}, {205, 150, 120}};
    for (const std::array<uint8_t, 3>& colour : colours) {
        // The twin has no profile and is read as sRGB. It gives the plane values that every
        // profiled version of the same colour has to reach.
        const XpSharedPtr<BfDocument> twin =
            document(BfDocument::kKindJpeg, "twin.jpg", flatJpeg(colour[0], colour[1], colour[2], {}));
        ASSERT_EQ(read<BfDocumentReaderJPEG>(twin), XP_OK);
        EXPECT_EQ(twin->imageInformation().fileColorSpace(), 1);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.description);
            const Bytes profile = xpfixtures::ProfileBytes(c.space, c.description);
            ASSERT_FALSE(profile.empty());
            // The colour is re-encoded for the profile's space, so the file holds other numbers
            // than the twin but means the same colour. If the reader ignored the profile, or
            // believed a misleading description, the planes would differ.
            const std::array<uint8_t, 3> encoded = xpfixtures::EncodeIn(c.space, colour);
            const XpSharedPtr<BfDocument> doc =
                document(BfDocument::kKindJpeg, "profiled.jpg",
                         flatJpeg(encoded[0], encoded[1], encoded[2], {{0xE2, xpfixtures::IccChunk(1, 1, profile)}}));
            ASSERT_EQ(read<BfDocumentReaderJPEG>(doc), XP_OK);
            EXPECT_EQ(doc->imageInformation().fileColorSpace(), c.colorSpace);
            // A known space is known by its colours; another only by the
            // profile's description, which is kept for its name.
            const bool known = std::string(c.description) != "Display P3";
            EXPECT_EQ(doc->imageInformation().embeddedProfileSpace(), known ? c.colorSpace : XP_COLOR_SPACE_OTHER);
            EXPECT_EQ(doc->imageInformation().embeddedProfileName(), known ? XpString() : XpString(u"Display P3"));
            // 3 of 255 in the planes' scale (16384 = 1.0).
            const std::array<int, 3> got = centre(*doc);
            // The planes can be compared directly although the files report different colour
            // spaces. The tolerance below works out at 192 on the scale where 16384 is 1.0.
            const std::array<int, 3> want = centre(*twin);
            for (size_t k = 0; k < 3; ++k)
                EXPECT_NEAR(got[k], want[k], 3 * 16384 / 255) << k;
        }
    }
    EXPECT_TRUE(window.prompts().empty());
}

// The EXIF ColorSpace "uncalibrated" means Adobe RGB only where the
// interoperability index agrees ("R03") or says nothing; a camera's "R98"
// file is sRGB.
TEST_F(BfDocumentReaderTest, WhatAFileSaysIsBelievedOnlyWhenItAgrees)
{
    struct Case {
        const char* index;
        int32_t colorSpace;
    };
    // A null index stands for a file without an interoperability IFD. Every row carries the same
    // uncalibrated ColorSpace, so the index alone decides the outcome.
    for (const Case& c : {Case{"R98", 1}, Case{"R03", 2}, Case{nullptr, 2}}) {
        SCOPED_TRACE(c.index ? c.index : "no index");
        const Bytes exif = uncalibratedExif(c.index);
        const XpSharedPtr<BfDocument> doc =
            document(BfDocument::kKindJpeg, "camera.jpg", flatJpeg(30, 200, 40, {{0xE1, exif}}));
        ASSERT_EQ(read<BfDocumentReaderJPEG>(doc), XP_OK);
        EXPECT_EQ(doc->imageInformation().fileColorSpace(), c.colorSpace);

        // The imaging readers (thumbnails, quick previews) agree.
        const XpString path = files.file("camera.jpg");
        writeFile(path, flatJpeg(30, 200, 40, {{0xE1, exif}}));
        const auto shown = XpImageIoJpeg().ReadImageFromFile(path, 1, nullptr, true, true);
        ASSERT_TRUE(shown);
        const auto& p = shown->GetPixelRow(4)[4];
        // Taken as sRGB, the green stays at 200, give or take the compression error. Taken as
        // Adobe RGB, the pixel is converted for display, so red and green together have to move by
        // more than 10.
        if (c.colorSpace == 1)
            EXPECT_NEAR(p.green, 200, 2);
        else
            EXPECT_GT(std::abs(int(p.red) - 30) + std::abs(int(p.green) - 200), 10);
    }
}

TEST_F(BfDocumentReaderTest, WorkingColourSpaceQuestion)
{
    struct Case {
        int32_t working, answer, expected;
        bool asked;
    };
    // The file is sRGB, space 1. Only a working space of 2 conflicts with it and raises the
    // question, and then Yes gives 2 and No keeps 1. Settings 0 and 1 ask nothing, so the answer
    // prepared for them has no effect.
    for (const Case& c : {Case{0, bfPromptYes, 1, false}, Case{2, bfPromptNo, 1, true},
                          Case{2, bfPromptYes, 2, true}, Case{1, bfPromptNo, 1, false}}) {
        configuration().setWorkingColorSpace(c.working);
        window.setAnswer([&](const BfNotificationWithPrompt&) { return c.answer; });
        // The window keeps the prompts of all rows, so the earlier count is also the index of the
        // first new one. The size is asserted before that index is used.
        const size_t before = window.prompts().size();
        const XpSharedPtr<BfDocument> doc = document(BfDocument::kKindJpeg, "s.jpg", jpeg(32, 16));
        ASSERT_EQ(read<BfDocumentReaderJPEG>(doc), XP_OK);
        EXPECT_EQ(doc->imageInformation().colorSpace(), c.expected) << c.working;
        const auto prompts = window.prompts();
        ASSERT_EQ(prompts.size() - before, c.asked ? 1u : 0u) << c.working;
        if (c.asked) {
            const auto& prompt = static_cast<const BfNotificationWithPrompt&>(*prompts[before]);
            EXPECT_EQ(prompt.getType(), bfNotificationTypeWarning);
            EXPECT_EQ(prompt.getCode(), bfOperationDocumentRead);
            EXPECT_EQ(prompt.getSuppressKey(), u"IncompatibleColorSpace");
            EXPECT_EQ(prompt.getCheckBoxText(), bfGetString(u"Messages/NotDisplayedAgain"));
            EXPECT_FALSE(prompt.getCheckBoxText().IsEmpty());
        }
    }
}

TEST_F(BfDocumentReaderTest, TiffFillsThreeLevels)
{
    // The picture is smaller than the preview limit, so level 1 has the full size and level 0 is a
    // third of it: 100 x 66.
    const XpSharedPtr<BfDocument> doc = document(BfDocument::kKindTiff, "small.tif", tiff(300, 200));
    ASSERT_EQ(read<BfDocumentReaderTIFF>(doc), XP_OK);
    EXPECT_TRUE(doc->isLoaded());
    EXPECT_EQ(levelSize(*doc, BfPixmap::kTypeEngine, 3), XpSize(300, 200));
    EXPECT_EQ(levelSize(*doc, BfPixmap::kTypeEngine, 1), XpSize(300, 200));
    EXPECT_EQ(levelSize(*doc, BfPixmap::kTypeEngine, 0), XpSize(100, 66));
    EXPECT_EQ(doc->imageInformation().imageArea(), XpRect(0, 0, 300, 200));
    EXPECT_EQ(doc->imageInformation().fileColorSpace(), 1);
    const XpPixmapBase* planes = doc->image(0).pixmap(BfPixmap::kTypeEngine, 0)->pixels();
    // Red has to exceed blue even in the smallest level, which shows that the channels kept their
    // order while being reduced.
    EXPECT_GT(reinterpret_cast<const int16_t*>(planes->GetPlane(0)->GetRow(3))[3],
              reinterpret_cast<const int16_t*>(planes->GetPlane(2)->GetRow(3))[3]);
    EXPECT_EQ(codesOf(window.seen()), std::vector<int32_t>{bfNotificationDocumentRead});
}

// A file a few bytes short is offered for repair, repaired and read.
TEST_F(BfDocumentReaderTest, ShortTiffIsRepairedWithConsent)
{
    window.setAnswer([](const BfNotificationWithPrompt&) { return int32_t(bfPromptYes); });
    Bytes bytes = tiff(40, 20);
    // The last five bytes belong to the pixel strip, so the tags stay whole and still promise more
    // data than the file holds.
    bytes.erase(bytes.end() - 5, bytes.end());
    const XpSharedPtr<BfDocument> doc = document(BfDocument::kKindTiff, "short.tif", bytes);
    ASSERT_EQ(read<BfDocumentReaderTIFF>(doc), XP_OK);
    const auto prompts = window.prompts();
    // First the question, then the notice that the file was corrected. The question carries no
    // document, and the notice offers OK alone.
    ASSERT_EQ(prompts.size(), 2u);
    const auto& ask = static_cast<const BfNotificationWithPrompt&>(*prompts[0]);
    const auto& told = static_cast<const BfNotificationWithPrompt&>(*prompts[1]);
    EXPECT_EQ(ask.getMessage(), bfFormatString(u"Warnings/DocumentRead/TryCorrect", XpString(u"short.tif")));
    EXPECT_EQ(told.getMessage(), bfFormatString(u"Warnings/DocumentRead/NotifyCorrected", XpString(u"short.tif")));
    EXPECT_FALSE(ask.getDocument());
    EXPECT_EQ(told.getStyle() & bfPromptButtonsMask, uint32_t(bfPromptOk));
}

// A failed read shows its error with the file's name and leaves the
// document unloaded; 20001 is never posted. An unsupported layout is shown
// as an image data error.
TEST_F(BfDocumentReaderTest, FailureShowsAnErrorAndLeavesTheDocumentUnloaded)
{
    struct Case {
        const char* name;
        Bytes bytes;
        XpResult shown;
    };
    // Compression 5 is LZW, which this reader does not support. The second file has a proper TIFF
    // header followed by an IFD with no entries. XP_OK in the last column means that the error
    // shown is the one the read returned.
    const Case cases[] = {
        {"lzw.tif", tiff(16, 8, 5), XP_E_IMAGE_DATA},
        {"junk.tif", Bytes{'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0}, XP_OK},
    };
    for (const Case& c : cases) {
        const size_t before = window.seen().size();
        const XpSharedPtr<BfDocument> doc = document(BfDocument::kKindTiff, c.name, c.bytes);
        const XpResult result = read<BfDocumentReaderTIFF>(doc);
        EXPECT_NE(result, XP_OK) << c.name;
        EXPECT_FALSE(doc->isLoaded());
        const auto seen = window.seen();
        // Only the notifications of this round count, as the window still holds those of earlier
        // ones.
        const std::vector<XpSharedPtr<BfNotification>> mine(seen.begin() + ptrdiff_t(before), seen.end());
        EXPECT_EQ(codesOf(mine), std::vector<int32_t>{bfOperationDocumentRead}) << c.name;
        for (const auto& n : mine) {
            if (n->getType() != bfNotificationTypeError)
                continue;
            // For the unsupported layout the shown error is named by the case, since it need not
            // be the code that wait() returned.
            const XpResult shown = c.shown != XP_OK ? c.shown : result;
            EXPECT_EQ(static_cast<const BfNotificationWithPrompt&>(*n).getMessage(),
                      bfGetFileErrorString(shown, XpString::FromUtf8(c.name), false));
            EXPECT_EQ(n->getDocument().get(), doc.get());
        }
    }
    // If both errors had the same text, the check for the LZW file would prove nothing.
    EXPECT_NE(bfGetErrorString(XP_E_IMAGE_DATA), bfGetErrorString(XP_E_LAYOUT_UNSUPPORTED));

    // A missing file.
    XpSharedPtr<BfDocument> missing(new BfDocument(BfDocument::kKindJpeg));
    // No file is written at this path. The reader still starts, and the failure comes out of
    // wait().
    missing->setPath(files.file("gone.jpg"));
    EXPECT_NE(read<BfDocumentReaderJPEG>(missing), XP_OK);
    EXPECT_FALSE(missing->isLoaded());
}

// --- RAW ----------------------------------------------------------------------

class BfRawReaderTest : public BfDocumentReaderTest {
protected:
    XpSharedPtr<BfDocument> rawDocument(const std::string& name, std::vector<uint32_t> frame = {1080, 1920})
    {
        XpSharedPtr<BfDocument> doc = document(BfDocument::kKindRaw, name, rawTags(std::move(frame)));
        file = new BfTestRawFile;
        EXPECT_TRUE(doc->setRawFile(file));
        return doc;
    }
    BfTestRawFile* file = nullptr;
};

TEST_F(BfRawReaderTest, FillsLevelsSettingsAndFacts)
{
    // Both settings are made before reading, because the reader passes them on to the RAW file,
    // where they are checked below.
    configuration().setUseCameraDevParam(true);
    configuration().setUseMemoryCache(false);
    const XpSharedPtr<BfDocument> doc = rawDocument("a.qm2");
    file->addVersion(0, 1);
    file->addVersion(1, 4);
    ASSERT_EQ(file->list.setCurrentIndex(1), 0);
    file->colorCode = 1;
    file->turns = 3;
    file->modes = {1, 4};
    file->area = XpRect(30, 15, 2970, 1995);
    XpToneCurve curve;
    // One inserted point makes three in all, counting the two ends of the curve. The count checked
    // below shows that the curve travelled with its version.
    curve.InsertControlPoint({0.5, 0.6});
    file->list.at(1)->setToneCurve(2, curve);

    ASSERT_EQ(read<BfDocumentReaderQMT>(doc), XP_OK);
    EXPECT_EQ(engine.opened.load(), file);
    EXPECT_EQ(file->settingsSource(), RawImageFile::kSettingsFromCamera);
    EXPECT_FALSE(file->useMemoryCache());
    EXPECT_TRUE(doc->isLoaded());

    const BfImage& image = doc->image(0);
    // The preview is a fifth of the full size. The smallest level is a third of the preview in
    // width, but 132 rows high and not 133.
    EXPECT_EQ(levelSize(*doc, BfPixmap::kTypeRawData, 3), XpSize(3000, 2000));
    EXPECT_EQ(levelSize(*doc, BfPixmap::kTypeRawData, 1), XpSize(600, 400));
    EXPECT_EQ(levelSize(*doc, BfPixmap::kTypeRawData, 0), XpSize(200, 132));
    EXPECT_EQ(image.pixmap(BfPixmap::kTypeRawData, 1)->colorSpace(), 2);
    EXPECT_EQ(image.levelMargin(1), 0);
    EXPECT_EQ(image.levelImageRect(3), XpRect(30, 15, 2970, 1995));
    // Level 1 is the image area divided by 5: 30, 15, 2970 and 1995 become 6, 3, 594 and 399. The
    // smallest level is not a plain fifteenth, which would be (2, 1, 198, 133): its rows run from
    // 0 to 131.
    EXPECT_EQ(image.levelImageRect(1), XpRect(6, 3, 594, 399));
    EXPECT_EQ(image.levelImageRect(0), XpRect(2, 0, 198, 131));

    const BfImageInformation& info = doc->imageInformation();
    EXPECT_EQ(info.fileColorSpace(), 2);
    EXPECT_EQ(info.orientation(), 3);
    EXPECT_EQ(info.imageArea(), XpRect(30, 15, 2970, 1995));
    EXPECT_EQ(info.frameCode(), 0x02780438);
    EXPECT_EQ(info.aspectMaskMode(), 0x02000000);
    EXPECT_TRUE(info.tagManager());

    // Slot 0 and the as-shot record carry the current version (key 1).
    for (const BfDevelopmentParameters* p : {&image.developmentParameters(), &info.asShotParameters()}) {
        EXPECT_EQ(p->GetAdjuster()->userExposure, 101);
        EXPECT_EQ(p->colorMode(), 4);
        EXPECT_EQ(p->allowedColorModes(), (std::vector<int32_t>{1, 4}));
    }
    EXPECT_EQ(image.developmentParameters().GetToneCurve(2)->ControlPointCount(), 3);
    EXPECT_EQ(doc->versions().count(), 2);
    EXPECT_EQ(doc->versions().currentVersionId(), 1);
    EXPECT_EQ(doc->versions().appliedVersionId(), 1);
}

TEST_F(BfRawReaderTest, DisplayFrames)
{
    struct Case {
        std::vector<uint32_t> frame;
        int32_t code;
    };
    // The lower digits of a code hold the frame: in 0x02780438, 0x780 is 1920 and 0x438 is 1080;
    // in 0x01654438, 0x654 is 1620. The top byte alone becomes the aspect mask mode. An unlisted
    // width, another height, a single value or no maker note at all gives 0x80000000.
    for (const Case& c : {Case{{1080, 1920}, 0x02780438}, Case{{1080, 1440}, 0x025A0438},
                          Case{{1080, 1616}, 0x01650438}, Case{{1080, 1620}, 0x01654438},
                          Case{{1080, 1600}, int32_t(0x80000000)}, Case{{720, 1920}, int32_t(0x80000000)},
                          Case{{1080}, int32_t(0x80000000)}, Case{{}, int32_t(0x80000000)}}) {
        const XpSharedPtr<BfDocument> doc = rawDocument("f.qm2", c.frame);
        ASSERT_EQ(read<BfDocumentReaderQMT>(doc), XP_OK);
        EXPECT_EQ(doc->imageInformation().frameCode(), c.code);
        EXPECT_EQ(doc->imageInformation().aspectMaskMode(), int32_t(uint32_t(c.code) & 0xFF000000u));
    }
}

TEST_F(BfRawReaderTest, OpensTheVersionAskedFor)
{
    struct Case {
        int32_t asked; // -1: nothing asked
        int32_t opened;
    };
    // Key 0 is a real version, so -1 has to stand for no request. Key 5 sits at index 3, which
    // shows that requests go by key and not by position. Key 7 does not exist, so the current
    // version, 2, is opened.
    for (const Case& c : {Case{-1, 2}, Case{0, 0}, Case{5, 5}, Case{7, 2}}) {
        const XpSharedPtr<BfDocument> doc = rawDocument("v.qm2");
        for (int32_t key : {0, 1, 2, 5})
            file->addVersion(key);
        ASSERT_EQ(file->list.setCurrentIndex(2), 0);
        // The request is filed under the path that the reader reads from, so it has to match
        // readPath() exactly.
        if (c.asked >= 0)
            pendingVersionByPath().set(doc->readPath(), c.asked);
        ASSERT_EQ(read<BfDocumentReaderQMT>(doc), XP_OK);
        EXPECT_EQ(doc->image(0).developmentParameters().GetAdjuster()->userExposure, 100 + c.opened) << c.asked;
        EXPECT_EQ(doc->versions().appliedVersionId(), c.opened) << c.asked;
        // Opening another version on request changes the applied one only; the file's current
        // version stays as it was.
        EXPECT_EQ(doc->versions().currentVersionId(), 2);
        // The request is used up by the read, even when it named a version the file lacks, so it
        // cannot affect a later opening.
        EXPECT_FALSE(pendingVersionByPath().find(doc->readPath())) << c.asked;
    }
}

// The current version past the tenth opens and stays current, and so does
// a version asked for past the tenth: edits go to a version the list holds.
TEST_F(BfRawReaderTest, VersionsPastTheTenthStayReachable)
{
    for (const int32_t asked : {-1, 11}) {
        const XpSharedPtr<BfDocument> doc = rawDocument("many.qm2");
        // The keys run from 0 to 11 and equal their indices, so index 10 below is version 10, the
        // eleventh in the list.
        for (int32_t key = 0; key < 12; ++key)
            file->addVersion(key);
        ASSERT_EQ(file->list.setCurrentIndex(10), 0);
        if (asked >= 0)
            pendingVersionByPath().set(doc->readPath(), asked);
        ASSERT_EQ(read<BfDocumentReaderQMT>(doc), XP_OK);
        const int32_t opened = asked >= 0 ? asked : 10;
        const BfVersionList& versions = doc->versions();
        EXPECT_EQ(versions.currentVersionId(), 10);
        EXPECT_EQ(versions.appliedVersionId(), opened);
        // The applied version has to be in the document's list. Were the list cut off after ten
        // entries, neither 10 nor 11 would be found.
        ASSERT_TRUE(versions.findVersion(opened));
        EXPECT_EQ(doc->image(0).developmentParameters().GetAdjuster()->userExposure, 100 + opened);
        EXPECT_NE(versions.appliedVersionId(), 0);
    }
}

// A file without stored versions opens its working copy (key 1), whatever
// was asked for, and the entry is gone afterwards.
TEST_F(BfRawReaderTest, FileWithoutVersionsOpensTheWorkingCopy)
{
    const XpSharedPtr<BfDocument> doc = rawDocument("new.qm2");
    file->addVersion(0);
    file->addVersion(1);
    file->list.setCurrentIndex(1);
    // This flag marks the list as made from the as-shot settings and not read from the file. With
    // it set, the request for key 0 is passed over and key 1 is opened.
    file->list.setCreatedFromAsShot(true);
    pendingVersionByPath().set(doc->readPath(), 0);
    ASSERT_EQ(read<BfDocumentReaderQMT>(doc), XP_OK);
    EXPECT_EQ(doc->versions().appliedVersionId(), 1);
    EXPECT_EQ(doc->image(0).developmentParameters().GetAdjuster()->userExposure, 101);
    EXPECT_EQ(pendingVersionByPath().count(), 0);
}

TEST_F(BfRawReaderTest, EngineFailures)
{
    struct Case {
        int32_t engineCode;
        XpResult result;
    };
    // Each engine code has a result of its own except 9, which ends as the general XP_E_FAIL. Code
    // 4 stays "not this format" here because the small TIFF behind the document is complete; the
    // next test covers files that were cut short.
    for (const Case& c : {Case{3, XP_E_OUT_OF_MEMORY}, Case{4, XP_E_NOT_THIS_FORMAT},
                          Case{5, XP_E_RAW_ENGINE_UNSUPPORTED}, Case{6, XP_E_FILE_DATA}, Case{9, XP_E_FAIL},
                          Case{-1, XP_E_FILE_CANCELLED}}) {
        engine.code = c.engineCode;
        const size_t before = window.seen().size();
        const XpSharedPtr<BfDocument> doc = rawDocument("bad.qm2");
        EXPECT_EQ(read<BfDocumentReaderQMT>(doc), c.result) << c.engineCode;
        EXPECT_FALSE(doc->isLoaded());
        // After a failure not even the full-size level may remain, or the document would look
        // partly loaded.
        EXPECT_FALSE(doc->image(0).hasLevel(3));
        const auto seen = window.seen();
        // A cancelled open (its token) is nobody's error: nothing is shown.
        EXPECT_EQ(codesOf({seen.begin() + ptrdiff_t(before), seen.end()}),
                  c.engineCode == -1 ? std::vector<int32_t>{} : std::vector<int32_t>{bfOperationDocumentRead})
            << c.engineCode;
    }
    // Without an engine the file is reported unsupported.
    xpSetRawEngine(nullptr);
    // TearDown puts the earlier engine back, so clearing it here does not reach other tests.
    EXPECT_EQ(read<BfDocumentReaderQMT>(rawDocument("none.qm2")), XP_E_RAW_ENGINE_UNSUPPORTED);
}

// A RAW file the engine cannot read is reported with its name: as a file
// that ends early when a copy cut it short (it is empty, or its TIFF
// structure refers past its end), else as a file of no supported format.
TEST_F(BfRawReaderTest, UnreadableFilesAreNamedAndThoseCutShortSaySo)
{
    // The engine refuses every file with the same code, so any difference between the results
    // comes from the reader's own look at the bytes.
    engine.code = 4;
    xpfixtures::RawFileOptions options;
    options.width = 96;
    options.height = 64;
    const auto bytesOf = [](const xpfixtures::RawFile& file) { return Bytes(file.bytes.begin(), file.bytes.end()); };
    // Copied before the format is changed, so the VZK cases below keep the default format and
    // share only the picture size.
    xpfixtures::RawFileOptions qm2 = options;
    qm2.format = xpfixtures::RawFormat::Qm2;
    qm2.modelCode = 1;
    struct Case {
        const char* name;
        Bytes bytes;
        XpResult shown;
    };
    // Three files end too early: one within its samples, one within its first IFD, and one with no
    // bytes at all. The other two are complete: a JPEG under a RAW name, and an intact RAW file
    // that the engine refuses.
    const Case cases[] = {
        {"short.QM2", bytesOf(xpfixtures::MakeHostileRawFile(xpfixtures::Hostile::TruncatedInSamples, qm2)),
         XP_E_FILE_EOF},
        {"cut.VZK", bytesOf(xpfixtures::MakeHostileRawFile(xpfixtures::Hostile::TruncatedInIfd0, options)),
         XP_E_FILE_EOF},
        {"empty.VZK", Bytes(), XP_E_FILE_EOF},
        {"photo.VZK", jpeg(64, 48), XP_E_NOT_THIS_FORMAT},
        {"whole.VZK", bytesOf(xpfixtures::WriteRawFile(options)), XP_E_NOT_THIS_FORMAT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = window.seen().size();
        const XpSharedPtr<BfDocument> doc = document(BfDocument::kKindRaw, c.name, c.bytes);
        ASSERT_TRUE(doc->setRawFile(new BfTestRawFile));
        EXPECT_EQ(read<BfDocumentReaderQMT>(doc), c.shown);
        const auto seen = window.seen();
        std::vector<XpString> errors;
        for (size_t i = before; i < seen.size(); ++i)
            if (seen[i]->getType() == bfNotificationTypeError)
                errors.push_back(static_cast<const BfNotificationWithPrompt&>(*seen[i]).getMessage());
        const XpString name = XpString::FromUtf8(c.name);
        // Exactly one error per file. Asserting this first also makes errors[0] valid for the name
        // check that follows.
        ASSERT_EQ(errors, std::vector<XpString>{bfGetFileErrorString(c.shown, name, false)});
        EXPECT_GE(errors[0].Find(name.GetString()), 0);
    }
    EXPECT_NE(bfGetErrorString(XP_E_FILE_EOF), bfGetErrorString(XP_E_NOT_THIS_FORMAT));
}

} // namespace

} // namespace bf_document_reader_test
