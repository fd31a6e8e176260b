#include <gtest/gtest.h>

#include <lcms2.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "PelloraTestFixtures.h"
#include "base/XpFile.h"
#include "browser/BbContents.h"
#include "browser/BbFileIo.h"
#include "fixtures/ColourCubeSurface.h"
#include "fixtures/JpegMaker.h"
#include "fixtures/RgbProfiles.h"
#include "fixtures/WaitBudget.h"
#include "fixtures/XpTempDir.h"
#include "framework/BfApplication.h"
#include "framework/BfConfiguration.h"
#include "imaging/XpImageIoJpeg.h"
#include "imaging/XpPixmap.h"
#include "pellora/common/PlFramework.h"
#include "pellora/preview/PreviewReader.h"
#include "pellora/workspace/PlApplication.h"
#include "pellora/workspace/PlDatabaseAccessor.h"

namespace preview_colour_fidelity_test {

using namespace pellora;

namespace {

using Rgb8 = std::array<uint8_t, 3>;
// A colour on the 0..255 scale with the precision of 16 bits.
using Rgb = xpfixtures::CubeColour;

// How far a path may stray from the colour engine's own conversion, in
// levels of 255: the engine's fixed-point tables truncate at each of their
// steps, about one level together.
constexpr double kTolerance = 2.0;
// Through a monitor profile the engine hands over 8-bit Adobe RGB pixels,
// truncated, which the monitor's transform takes on: a level more in dark
// colours.
constexpr double kMonitorTolerance = 3.0;

// Patches of 4 x 4, 40 a row: the picture (160 x 136) is a thumbnail's
// size, so that the thumbnail shows the file's own pixels.
const xpfixtures::CubeSurface& surface()
{
    static const xpfixtures::CubeSurface s(4, 4, 40);
    return s;
}

bool eventually(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + xpfixtures::kWaitBudget;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Counts a record's signals.
struct SignalCount : public LfLink<void> {
    std::shared_ptr<std::atomic<int>> count = std::make_shared<std::atomic<int>>(0);
    bool invoke() override { return ++*count, true; }
    bool isAlive() const override { return true; }
    LfLink<void>* clone() const override { return new SignalCount(*this); }
};

// The independent reference: LittleCMS's own transform of 8-bit sRGB pixels
// into the space of `profile` (sRGB when empty).
std::vector<Rgb> littleCms(const std::vector<Rgb8>& pixels, const std::vector<uint8_t>& profile)
{
    return xpfixtures::LittleCmsFromSrgb(pixels, profile);
}

// A wide-gamut display's profile: the primaries of Display P3 with its own
// curve, the sRGB one. (Behind a plain power curve, 2 levels of 255 near
// black are finer than 16-bit linear light resolves.)
std::vector<uint8_t> displayP3Profile()
{
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
    const cmsFloat64Number srgbCurve[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgbCurve);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = curve ? cmsCreateRGBProfile(&white, &primaries, curves) : nullptr;
    std::vector<uint8_t> bytes;
    cmsUInt32Number size = 0;
    if (profile && cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
        bytes.resize(size);
        if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
            bytes.clear();
    }
    if (profile)
        cmsCloseProfile(profile);
    if (curve)
        cmsFreeToneCurve(curve);
    return bytes;
}

// The patches' centres of a BGRA picture held against the reference; an
// empty text when every patch is within the tolerance, else the worst ones.
std::string compare(const std::vector<Rgb8>& source, const std::vector<Rgb>& reference, const XpPixmapBase& image,
                    double tolerance = kTolerance)
{
    return surface().differences(source, reference, tolerance, [&](int x, int y) {
        const uint8_t* p = image.GetPlane(0)->GetRow(y) + 4 * x;
        return Rgb{double(p[2]), double(p[1]), double(p[0])};
    });
}

// The cube's surface as a small 4:4:4 JPEG at the finest quality.
std::vector<uint8_t> surfaceJpeg(std::vector<xpfixtures::JpegSegment> segments)
{
    xpfixtures::JpegRecipe recipe;
    recipe.width = surface().width();
    recipe.height = surface().height();
    recipe.quality = 100;
    recipe.fullChroma = true;
    recipe.pixel = surface().pixel();
    recipe.segments = std::move(segments);
    return xpfixtures::MakeJpeg(recipe);
}

// The patches' centres as the file's decoding gives them.
std::vector<Rgb8> decodedPatches(const XpString& path)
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

// With the real framework and nobody else on the bus.
class PreviewColourFidelity : public pellora_test::PlFrameworkFixture {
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

    // The developed preview of the file, as the preview pane receives it.
    XpSharedPtr<XpPixmapBase> developed(PreviewReader& reader, const XpString& path)
    {
        EXPECT_TRUE(accessor->addContents(PlDatabaseAccessor::makeKey(path)));
        const XpSharedPtr<Preview> preview = reader.request(PreviewKey(PlDatabaseAccessor::makeKey(path), -1), 0);
        EXPECT_TRUE(preview);
        if (!preview)
            return XpSharedPtr<XpPixmapBase>();
        SignalCount completed;
        preview->addCompletedLink(completed);
        reader.enqueue(preview);
        EXPECT_TRUE(eventually([&] { return *completed.count >= 1; }));
        return preview->getDevelopedImage();
    }

    xpfixtures::XpTempDir resources{"PlResources"};
    xpfixtures::XpTempDir files{"ColourFiles"};
    PlDatabaseAccessor* accessor = nullptr;
};

} // namespace

// Pure and dark blues turned violet in the developed preview, while the
// thumbnails were right. Every colour of the sRGB cube's surface, in a JPEG
// without a profile and in one with an sRGB profile, is held against
// LittleCMS's transform of the same decoded pixels: the developed preview
// on an sRGB screen and through a monitor profile, and the thumbnail.
TEST_F(PreviewColourFidelity, SaturatedColoursSurviveEveryPath)
{
    const std::vector<uint8_t> srgbProfile = xpfixtures::ProfileBytes(xpfixtures::kSrgbSpace, "sRGB IEC61966-2.1");
    const std::vector<uint8_t> monitorProfile = displayP3Profile();
    ASSERT_FALSE(srgbProfile.empty());
    ASSERT_FALSE(monitorProfile.empty());
    const XpString monitorPath = files.WriteBytes("monitor.icc", monitorProfile);
    BfConfiguration* configuration = getBfApplication()->getConfiguration();
    ASSERT_NE(configuration, nullptr);

    struct Source {
        const char* name;
        bool tagged; // carries an sRGB profile
    };
    for (const Source& s : {Source{"plain", false}, Source{"tagged", true}}) {
        SCOPED_TRACE(s.name);
        std::vector<xpfixtures::JpegSegment> segments;
        if (s.tagged)
            segments.push_back({0xE2, xpfixtures::IccChunk(1, 1, srgbProfile)});
        const std::vector<uint8_t> bytes = surfaceJpeg(segments);
        ASSERT_FALSE(bytes.empty());
        const XpString screenPath = files.WriteBytes(std::string(s.name) + ".jpg", bytes);
        const XpString monitorCopy = files.WriteBytes(std::string(s.name) + "-monitor.jpg", bytes);
        const std::vector<Rgb8> source = decodedPatches(screenPath);
        ASSERT_EQ(int(source.size()), surface().count());
        const std::vector<Rgb> inSrgb = littleCms(source, {});
        const std::vector<Rgb> onMonitor = littleCms(source, monitorProfile);
        ASSERT_EQ(inSrgb.size(), source.size());
        ASSERT_EQ(onMonitor.size(), source.size());

        PreviewReader reader;
        configuration->setUseMonitorProfile(false);
        const XpSharedPtr<XpPixmapBase> shown = developed(reader, screenPath);
        ASSERT_TRUE(shown && shown->GetPlane(0));
        ASSERT_EQ(shown->GetWidth(), surface().width());
        EXPECT_EQ(compare(source, inSrgb, *shown), "") << "developed preview";

        configuration->setUseMonitorProfile(true);
        configuration->setMonitorProfilePath(monitorPath);
        const XpSharedPtr<XpPixmapBase> onScreen = developed(reader, monitorCopy);
        configuration->setUseMonitorProfile(false);
        ASSERT_TRUE(onScreen && onScreen->GetPlane(0));
        ASSERT_EQ(onScreen->GetWidth(), surface().width());
        EXPECT_EQ(compare(source, onMonitor, *onScreen, kMonitorTolerance), "") << "developed preview on the monitor";

        browser::BbContents contents(screenPath, XpSharedPtr<browser::BbContents>(), screenPath);
        contents.setFileTypeAt(browser::BbFileIo::getFileTypeByContent(screenPath), 0);
        const XpSharedPtr<XpPixmapBase> thumbnail = browser::BbFileIo().readThumbnailOf(contents, 0);
        ASSERT_TRUE(thumbnail && thumbnail->GetPlane(0));
        ASSERT_EQ(thumbnail->GetWidth(), surface().width());
        EXPECT_EQ(compare(source, inSrgb, *thumbnail), "") << "thumbnail";
    }
}

} // namespace preview_colour_fidelity_test
