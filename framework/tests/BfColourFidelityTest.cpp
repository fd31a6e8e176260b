#include <gtest/gtest.h>

#include <lcms2.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BfTestAppWindow.h"
#include "BfTestFiles.h"
#include "BfTestWait.h"
#include "base/XpFile.h"
#include "base/XpRegistry.h"
#include "fixtures/ColourCubeSurface.h"
#include "fixtures/JpegMaker.h"
#include "fixtures/RgbProfiles.h"
#include "framework/BfApplication.h"
#include "framework/BfConvertRequest.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentController.h"
#include "framework/BfDocumentWriter.h"
#include "framework/BfExportParameters.h"
#include "framework/BfImage.h"
#include "framework/BfPixmap.h"
#include "framework/BfTransaction.h"
#include "imaging/XpImageIoJpeg.h"
#include "imaging/XpImageIoTiff.h"
#include "imaging/XpPixmap.h"

namespace bf_colour_fidelity_test {

namespace {

using Rgb8 = std::array<uint8_t, 3>;
// A colour on the 0..255 scale with the precision of 16 bits.
using Rgb = xpfixtures::CubeColour;

// How far a path may stray from the colour engine's own conversion, in
// levels of 255: the engine's fixed-point tables truncate at each of their
// steps (about one level together), and a writer's 8-bit JPEG coding of a
// flat block rounds once more.
constexpr double kTolerance = 2.0;

// Patches of 16 x 8: flat blocks for the writer's JPEG coding too.
const xpfixtures::CubeSurface& surface()
{
    static const xpfixtures::CubeSurface s(16, 8);
    return s;
}

// The independent reference: LittleCMS's own transform of 8-bit sRGB pixels
// to sRGB.
std::vector<Rgb> littleCms(const std::vector<Rgb8>& pixels)
{
    return xpfixtures::LittleCmsFromSrgb(pixels);
}

// The patches' centres of a picture whose pixels `at` reads on the 0..255
// scale, held against the reference; an empty text when every patch is
// within the tolerance, else the worst patches.
std::string compare(const std::vector<Rgb8>& source, const std::vector<Rgb>& reference,
                    const std::function<Rgb(int, int)>& at)
{
    return surface().differences(source, reference, kTolerance, at);
}

class BfColourFidelityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        application = window.startApplication(registryFolder.path());
        ASSERT_TRUE(application);
        controller = application->getDocumentController();
    }
    void TearDown() override
    {
        bfDestroyApplication();
        XpRegistry::SetStoreFolder(XpString());
    }

    // The cube's surface as a small 4:4:4 JPEG at the finest quality, with
    // the segments given.
    XpString writeSurface(const std::string& name, std::vector<xpfixtures::JpegSegment> segments)
    {
        xpfixtures::JpegRecipe recipe;
        recipe.width = surface().width();
        recipe.height = surface().height();
        recipe.quality = 100;
        recipe.fullChroma = true;
        recipe.pixel = surface().pixel();
        recipe.segments = std::move(segments);
        const std::vector<uint8_t> bytes = xpfixtures::MakeJpeg(recipe);
        std::ofstream(folder.file(name).ToUtf8(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return folder.file(name);
    }

    // The pixels the file holds, as its decoding gives them: the patches'
    // centres.
    static std::vector<Rgb8> decodedPatches(const XpString& path)
    {
        std::vector<Rgb8> out;
        XpFile file(path);
        EXPECT_EQ(file.Open(XP_FILE_READ, XP_SHARE_READ), XP_OK);
        const auto pixels = XpImageIoJpeg().ReadRgbImageReduced(file, 0, nullptr, 1);
        EXPECT_TRUE(pixels);
        if (!pixels)
            return out;
        for (int i = 0; i < surface().count(); ++i) {
            const auto [x, y] = surface().centre(i);
            const auto& p = pixels->GetPixelRow(y)[x];
            out.push_back({p.red, p.green, p.blue});
        }
        return out;
    }

    // Everything posted so far delivered, the prompts answered.
    void settle()
    {
        window.flushPrompts();
        window.flush();
        window.flush();
    }

    XpSharedPtr<BfDocument> open(const XpString& path)
    {
        XpResult result = XP_E_FAIL;
        XpSharedPtr<BfDocument> document = controller->openDocument(path, &result, nullptr);
        EXPECT_EQ(result, XP_OK);
        settle();
        return document;
    }

    // The display pixmap of the full size, converted as the image view asks
    // for it without a monitor profile.
    XpSharedPtr<BfPixmap> display(const XpSharedPtr<BfDocument>& document)
    {
        BfConvertRequest request;
        request.pixmapType = BfPixmap::kTypeDisplay;
        request.colorSpace = 1;
        request.level = 3;
        request.visibleRect = XpRect(0, 0, surface().width(), surface().height());
        const XpSharedPtr<BfTransaction> conversion = controller->requestConversion(document, &request, false);
        EXPECT_TRUE(conversion);
        if (!conversion)
            return XpSharedPtr<BfPixmap>();
        EXPECT_TRUE(bfEventually([&] { return conversion->isFinished(); }));
        EXPECT_EQ(conversion->getResult(), XP_OK);
        settle();
        return document->image(0).pixmap(BfPixmap::kTypeDisplay, 3);
    }

    // An export of the document; the written file's path.
    XpString exportAs(const XpSharedPtr<BfDocument>& document, int32_t type, int32_t space, int32_t bits,
                      const std::string& name)
    {
        BfExportParameters p;
        p.setType(type);
        p.setColorSpace(space);
        p.setQuality(BfExportParameters::kQualityMax);
        p.setBitCount(bits);
        const XpString path = folder.file(name);
        EXPECT_EQ(controller->exportWithParameters(document, path, p), XP_OK);
        const XpSharedPtr<BfDocumentWriter> writer = document->writer();
        EXPECT_TRUE(writer);
        if (writer)
            EXPECT_EQ(writer->wait(), XP_OK);
        settle();
        return path;
    }

    BfTestFolder registryFolder;
    BfTestFolder folder;
    BfTestAppWindow window; // outlives the application
    BfApplication* application = nullptr;
    BfDocumentController* controller = nullptr;
};

} // namespace

// Pure and dark blues turned violet on the document path (a file colour
// outside the engine's gamut was clipped on the way in). Every colour of the
// sRGB cube's surface is held against LittleCMS's transform of the same
// decoded pixels: on the screen, and in the JPEG and TIFF exports.
TEST_F(BfColourFidelityTest, SaturatedColoursSurviveEveryPath)
{
    const std::vector<uint8_t> srgbProfile = xpfixtures::ProfileBytes(xpfixtures::kSrgbSpace, "sRGB IEC61966-2.1");
    ASSERT_FALSE(srgbProfile.empty());

    struct Source {
        const char* name;
        bool tagged; // carries an sRGB profile
    };
    for (const Source& s : {Source{"plain.jpg", false}, Source{"tagged.jpg", true}}) {
        SCOPED_TRACE(s.name);
        std::vector<xpfixtures::JpegSegment> segments;
        if (s.tagged)
            segments.push_back({0xE2, xpfixtures::IccChunk(1, 1, srgbProfile)});
        const XpString path = writeSurface(s.name, segments);
        const std::vector<Rgb8> source = decodedPatches(path);
        ASSERT_EQ(int(source.size()), surface().count());
        const std::vector<Rgb> inSrgb = littleCms(source);
        ASSERT_EQ(inSrgb.size(), source.size());

        const XpSharedPtr<BfDocument> document = open(path);
        ASSERT_TRUE(document);

        // The screen, in sRGB as the image view asks for it without a
        // monitor profile.
        {
            const XpSharedPtr<BfPixmap> shown = display(document);
            ASSERT_TRUE(shown && shown->pixels());
            const auto* bgra = dynamic_cast<const XpPixmapBgra*>(shown->pixels());
            ASSERT_NE(bgra, nullptr);
            ASSERT_EQ(bgra->GetWidth(), surface().width());
            EXPECT_EQ(compare(source, inSrgb,
                              [&](int x, int y) {
                                  const auto& p = bgra->GetPixelRow(y)[x];
                                  return Rgb{double(p.red), double(p.green), double(p.blue)};
                              }),
                      "")
                << "view";
        }

        // The exports in sRGB: JPEG, and TIFF of 8 and 16 bits.
        const XpString jpeg = exportAs(document, BfExportParameters::kTypeJpeg, 1, 8, "export.jpg");
        {
            XpFile file(jpeg);
            ASSERT_EQ(file.Open(XP_FILE_READ, XP_SHARE_READ), XP_OK);
            const auto pixels = XpImageIoJpeg().ReadRgbImageReduced(file, 0, nullptr, 1);
            ASSERT_TRUE(pixels);
            EXPECT_EQ(compare(source, inSrgb,
                              [&](int x, int y) {
                                  const auto& p = pixels->GetPixelRow(y)[x];
                                  return Rgb{double(p.red), double(p.green), double(p.blue)};
                              }),
                      "")
                << "JPEG export";
        }
        struct Tiff {
            const char* what;
            int32_t bits;
        };
        for (const Tiff& t : {Tiff{"8-bit TIFF export", 8}, Tiff{"16-bit TIFF export", 16}}) {
            const XpString tiff = exportAs(document, BfExportParameters::kTypeTiff, 1, t.bits, "export.tif");
            XpFile file(tiff);
            ASSERT_EQ(file.Open(XP_FILE_READ, XP_SHARE_READ), XP_OK) << t.what;
            const auto pixels = XpImageIoTiff().ReadImageRgb16At(file, 0, nullptr, {}, {});
            ASSERT_TRUE(pixels) << t.what;
            EXPECT_EQ(compare(source, inSrgb,
                              [&](int x, int y) {
                                  const auto& p = pixels->GetPixelRow(y)[x];
                                  return Rgb{p.red / 257.0, p.green / 257.0, p.blue / 257.0};
                              }),
                      "")
                << t.what;
        }
    }
}

} // namespace bf_colour_fidelity_test
