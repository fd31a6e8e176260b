// A RAW file's embedded JPEG preview: decoded and turned like the image by
// the RAW reader, refused when it is no usable picture, and handed to the
// document while the open still runs; a file whose preview is damaged
// opens all the same, without one.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BfTestAppWindow.h"
#include "BfTestFiles.h"
#include "XpTestGate.h"
#include "base/XpRegistry.h"
#include "engine/core/RawImageFile.h"
#include "fixtures/JpegMaker.h"
#include "fixtures/raw/RawFileWriter.h"
#include "framework/BfApplication.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentReaderQMT.h"
#include "framework/BfNotification.h"
#include "framework/BfNotificationCode.h"
#include "imaging/XpRawEngine.h"

namespace bf_embedded_preview_test {

namespace {

using Bytes = std::vector<uint8_t>;

// A w x h JPEG, red in its left half and blue in its right.
Bytes halves(int width, int height)
{
    xpfixtures::JpegRecipe recipe;
    recipe.width = width;
    recipe.height = height;
    recipe.pixel = [width](int x, int, uint8_t rgb[3]) {
        const bool left = x < width / 2;
        rgb[0] = left ? 230 : 20;
        rgb[1] = 20;
        rgb[2] = left ? 20 : 230;
    };
    return xpfixtures::MakeJpeg(recipe);
}

// The same JPEG with its frame header claiming width x height.
Bytes claiming(Bytes jpeg, uint16_t width, uint16_t height)
{
    for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            jpeg[i + 5] = uint8_t(height >> 8);
            jpeg[i + 6] = uint8_t(height);
            jpeg[i + 7] = uint8_t(width >> 8);
            jpeg[i + 8] = uint8_t(width);
            return jpeg;
        }
    }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

// The start of an image and then nothing a decoder can use.
Bytes damaged()
{
    Bytes bytes = {0xFF, 0xD8};
    for (int i = 0; i < 300; ++i)
        bytes.push_back(uint8_t(0x5A ^ i));
    return bytes;
}

enum class Colour { Red, Blue, Other };

Colour colourAt(const XpPixmapBgra& pixmap, int32_t x, int32_t y)
{
    const uint8_t* p = pixmap.GetPlane(0)->GetRow(y) + 4 * x;
    if (p[2] > 180 && p[0] < 80)
        return Colour::Red;
    if (p[0] > 180 && p[2] < 80)
        return Colour::Blue;
    return Colour::Other;
}

std::unique_ptr<XpPixmapBgra> decode(const Bytes& jpeg, int32_t rotation)
{
    return BfDocumentReaderQMT::decodeEmbeddedPreview(jpeg.data(), jpeg.size(), rotation);
}

// Turned like the image: the RAW file's rotation code counts quarter turns
// anticlockwise (orientation 8 gives 1, 3 gives 2, 6 gives 3).
TEST(BfEmbeddedPreviewDecode, IsTurnedLikeTheImage)
{
    struct Case {
        int32_t rotation;
        int32_t width, height;
        int32_t redX, redY, blueX, blueY;
    };
    const Bytes jpeg = halves(64, 32);
    for (const Case& c : {Case{0, 64, 32, 4, 16, 60, 16}, Case{1, 32, 64, 16, 60, 16, 4},
                          Case{2, 64, 32, 60, 16, 4, 16}, Case{3, 32, 64, 16, 4, 16, 60}}) {
        SCOPED_TRACE(c.rotation);
        const std::unique_ptr<XpPixmapBgra> preview = decode(jpeg, c.rotation);
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(preview->GetWidth(), c.width);
        EXPECT_EQ(preview->GetHeight(), c.height);
        EXPECT_EQ(colourAt(*preview, c.redX, c.redY), Colour::Red);
        EXPECT_EQ(colourAt(*preview, c.blueX, c.blueY), Colour::Blue);
    }
}

// A preview larger than the display needs is decoded reduced; bytes that
// are no JPEG, a stream that ends after its header and a frame beyond any
// camera's give nothing, and never a failure of the open.
TEST(BfEmbeddedPreviewDecode, ReducesLargePicturesAndRefusesUnusableOnes)
{
    const std::unique_ptr<XpPixmapBgra> large = decode(halves(4400, 64), 0);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(large->GetWidth(), 1100);
    EXPECT_EQ(large->GetHeight(), 16);
    EXPECT_EQ(BfDocumentReaderQMT::decodeEmbeddedPreview(nullptr, 0, 0), nullptr);

    const Bytes valid = halves(64, 32);
    struct Case {
        const char* what;
        Bytes bytes;
    };
    const std::string text = "not a picture at all";
    for (const Case& c : {Case{"three bytes", Bytes{0xFF, 0xD8, 0xFF}}, Case{"text", Bytes(text.begin(), text.end())},
                          Case{"garbage after the start", damaged()},
                          Case{"header only", Bytes(valid.begin(), valid.begin() + valid.size() / 5)},
                          Case{"60000 x 60000", claiming(valid, 60000, 60000)},
                          Case{"17000 x 10", claiming(valid, 17000, 10)}}) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decode(c.bytes, 0), nullptr);
        EXPECT_EQ(decode(c.bytes, 3), nullptr);
    }
}

// The engine the program installs, held after each open until released, so
// that a test can look at the document while its read has not ended.
class HeldEngine final : public XpRawEngine {
public:
    explicit HeldEngine(XpRawEngine* real) : m_real(real) {}
    int32_t OpenRawFile(RawImageFile* file, const XpString& path) override
    {
        const int32_t result = m_real->OpenRawFile(file, path);
        gate.passAndHold();
        return result;
    }

    XpTestGate gate;

private:
    XpRawEngine* const m_real;
};

class BfEmbeddedPreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(window.startApplication(registryFolder.path()));
        real = xpSetRawEngine(nullptr);
        ASSERT_NE(real, nullptr) << "the engine installs its bridge at start-up";
        engine = std::make_unique<HeldEngine>(real);
        xpSetRawEngine(engine.get());
    }
    void TearDown() override
    {
        engine->gate.release();
        xpSetRawEngine(real);
        bfDestroyApplication();
        XpRegistry::SetStoreFolder(XpString());
    }

    // A RAW document of a generated file whose large preview is `preview`.
    XpSharedPtr<BfDocument> rawDocument(const std::string& name, xpfixtures::RawFormat format, int32_t model,
                                        const Bytes& preview, uint16_t orientation = 1)
    {
        xpfixtures::RawFileOptions options;
        options.format = format;
        options.modelCode = model;
        options.width = 96;
        options.height = 64;
        options.orientation = orientation;
        options.previewJpeg = preview;
        const XpString path = files.file(name);
        EXPECT_EQ(xpfixtures::WriteRawFileTo(options, path.ToUtf8()), "");
        XpSharedPtr<BfDocument> doc(new BfDocument(BfDocument::kKindRaw));
        doc->setPath(path);
        return doc;
    }

    std::vector<int32_t> codesSeen()
    {
        window.flush();
        std::vector<int32_t> codes;
        for (const auto& n : window.seen())
            if (n->getCode() == bfNotificationEmbeddedPreview || n->getCode() == bfNotificationDocumentRead)
                codes.push_back(n->getCode());
        return codes;
    }

    BfTestFolder registryFolder;
    BfTestFolder files;
    BfTestAppWindow window;
    XpRawEngine* real = nullptr;
    std::unique_ptr<HeldEngine> engine;
};

// The preview is the document's, turned by the file's orientation, and
// announced, while the reader is still inside the engine's open; the read
// then ends as usual, the preview kept for the windows.
TEST_F(BfEmbeddedPreviewTest, ThePreviewIsTheDocumentsBeforeTheOpenEnds)
{
    const XpSharedPtr<BfDocument> doc =
        rawDocument("turned.VZK", xpfixtures::RawFormat::Vzk, 258, halves(64, 32), 6);
    const XpSharedPtr<BfDocumentReader> reader(new BfDocumentReaderQMT);
    ASSERT_EQ(reader->start(doc), XP_OK);
    ASSERT_TRUE(engine->gate.waitUntilArrived());

    const std::shared_ptr<const XpPixmapBgra> preview = doc->embeddedPreview();
    ASSERT_NE(preview, nullptr);
    EXPECT_FALSE(doc->isLoaded());
    EXPECT_FALSE(reader->isFinished());
    EXPECT_TRUE(doc->hadEmbeddedPreview());
    // Orientation 6: the left half of the stored picture is on top.
    EXPECT_EQ(preview->GetWidth(), 32);
    EXPECT_EQ(preview->GetHeight(), 64);
    EXPECT_EQ(colourAt(*preview, 16, 4), Colour::Red);
    EXPECT_EQ(colourAt(*preview, 16, 60), Colour::Blue);

    engine->gate.release();
    EXPECT_EQ(reader->wait(), XP_OK);
    EXPECT_TRUE(doc->isLoaded());
    EXPECT_EQ(doc->embeddedPreview(), preview);
    EXPECT_EQ(doc->imageInformation().orientation(), 3);
    EXPECT_EQ(codesSeen(), (std::vector<int32_t>{bfNotificationEmbeddedPreview, bfNotificationDocumentRead}));
}

// A damaged or absurd preview is left out: the file opens as any other, in
// every container, and nothing announces a preview.
TEST_F(BfEmbeddedPreviewTest, AFileWithAnUnusablePreviewOpensWithoutOne)
{
    engine->gate.release();
    struct Case {
        const char* name;
        xpfixtures::RawFormat format;
        int32_t model;
        Bytes preview;
    };
    for (const Case& c : {Case{"damaged.QM2", xpfixtures::RawFormat::Qm2, 1, damaged()},
                          Case{"damaged.VZK", xpfixtures::RawFormat::Vzk, 258, damaged()},
                          Case{"absurd.QMT", xpfixtures::RawFormat::Qmt, 2, claiming(halves(64, 32), 60000, 60000)}}) {
        SCOPED_TRACE(c.name);
        const XpSharedPtr<BfDocument> doc = rawDocument(c.name, c.format, c.model, c.preview);
        const XpSharedPtr<BfDocumentReader> reader(new BfDocumentReaderQMT);
        ASSERT_EQ(reader->start(doc), XP_OK);
        EXPECT_EQ(reader->wait(), XP_OK);
        EXPECT_TRUE(doc->isLoaded());
        EXPECT_EQ(doc->embeddedPreview(), nullptr);
        EXPECT_FALSE(doc->hadEmbeddedPreview());
        EXPECT_GT(doc->rawFile()->width(), 0);
    }
    EXPECT_EQ(codesSeen(), (std::vector<int32_t>{bfNotificationDocumentRead, bfNotificationDocumentRead,
                                                 bfNotificationDocumentRead}));
}

} // namespace

} // namespace bf_embedded_preview_test
