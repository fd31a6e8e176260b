// The engine's own previews: how they are fitted for display, the curves
// of a version, and a preview developed while a render of the same file
// changes the settings.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/core/EngineResult.h"
#include "engine/core/RawImageFile.h"
#include "engine/core/RawTileDocument.h"
#include "engine/core/Renderer.h"
#include "fixtures/XpTempDir.h"
#include "fixtures/raw/RawFileWriter.h"

namespace raw_preview_test {

using namespace vize_moriva;

namespace {

bool samePixels(const XpPixmapBgra& a, const XpPixmapBgra& b)
{
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight())
        return false;
    for (int32_t y = 0; y < a.GetHeight(); ++y)
        if (std::memcmp(a.GetPlane(0)->GetRow(y), b.GetPlane(0)->GetRow(y), size_t(a.GetWidth()) * 4) != 0)
            return false;
    return true;
}

ToneCurveRecord curveRecord(int32_t id, std::initializer_list<ToneCurvePoint> points)
{
    ToneCurveRecord r;
    r.id = id;
    r.curveType = ToneCurveRecord::kPointList;
    for (const ToneCurvePoint& p : points)
        r.points[r.pointCount++] = p;
    return r;
}

class RawPreviewTest : public ::testing::Test {
protected:
    XpString writeQm2(const std::string& name)
    {
        xpfixtures::RawFileOptions o;
        o.format = xpfixtures::RawFormat::Qm2;
        o.modelCode = 1;
        const xpfixtures::RawFile raw = xpfixtures::WriteRawFile(o);
        EXPECT_TRUE(raw.error.empty()) << raw.error;
        return temp.WriteBytes(name, raw.bytes);
    }

    xpfixtures::XpTempDir temp;
};

} // namespace

TEST_F(RawPreviewTest, PreviewsAreFittedToTheDisplay)
{
    struct Case {
        int32_t w, h, displayW, displayH;
        bool reduced;
        int32_t width, height;
        XpRect crop;
    };
    const Case cases[] = {
        // A fifth of 4000 x 2664 fits 1616 x 1074 first, then 640 x 425.
        {800, 532, 1616, 1080, true, 640, 425, XpRect()},
        {640, 480, 1616, 1080, true, 640, 480, XpRect()},
        // A wide display is filled across and cut to its height.
        {3000, 2000, 1920, 1080, false, 1920, 1280, XpRect(0, 100, 1920, 1180)},
        // Otherwise the display size, whatever the image's shape.
        {1600, 1200, 1616, 1080, false, 1616, 1080, XpRect()},
        {1616, 1080, 1616, 1080, false, 1616, 1080, XpRect()},
    };
    for (const Case& c : cases) {
        const PreviewFit fit = previewFit(c.w, c.h, c.displayW, c.displayH, c.reduced);
        EXPECT_EQ(fit.width, c.width) << c.w << "x" << c.h;
        EXPECT_EQ(fit.height, c.height) << c.w << "x" << c.h;
        EXPECT_EQ(fit.crop, c.crop) << c.w << "x" << c.h;
    }
}

TEST_F(RawPreviewTest, CurvesChangeTheChannelsAndLeaveAlpha)
{
    XpPixmapBgra pixmap;
    ASSERT_EQ(pixmap.Allocate(3, 1), XP_OK);
    uint8_t* p = pixmap.GetPlane(0)->GetRow(0);
    const uint8_t pixels[12] = {10, 20, 30, 7, 200, 100, 0, 8, 255, 255, 255, 9};
    std::memcpy(p, pixels, sizeof pixels);

    ToneCurveRecord identity[4] = {curveRecord(0, {{0, 0}, {511, 511}}), curveRecord(1, {{0, 0}, {511, 511}}),
                                   curveRecord(2, {{0, 0}, {511, 511}}), curveRecord(3, {{0, 0}, {511, 511}})};
    applyPreviewCurves(pixmap, identity);
    EXPECT_EQ(std::memcmp(p, pixels, sizeof pixels), 0);

    ToneCurveRecord inverted[4] = {identity[0], curveRecord(1, {{0, 511}, {511, 0}}), identity[2], identity[3]};
    applyPreviewCurves(pixmap, inverted);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(p[4 * i + 2], 255 - pixels[4 * i + 2], 1) << i;  // red
        EXPECT_EQ(p[4 * i + 1], pixels[4 * i + 1]);
        EXPECT_EQ(p[4 * i], pixels[4 * i]);
        EXPECT_EQ(p[4 * i + 3], pixels[4 * i + 3]);
    }

    // A luminance curve goes through luma and colour differences: a black
    // luminance makes every pixel dark.
    ToneCurveRecord dark[4] = {curveRecord(0, {{0, 0}, {511, 0}}), identity[1], identity[2], identity[3]};
    std::memcpy(p, pixels, sizeof pixels);
    applyPreviewCurves(pixmap, dark);
    EXPECT_LT(p[8] + p[9] + p[10], 30);
    EXPECT_EQ(p[11], 9);
}

TEST_F(RawPreviewTest, DevelopsTheWholeImageOfASmallFile)
{
    RawImageFile file;
    ASSERT_EQ(file.open(writeQm2("a.qm2"), false), kEngineOk);
    ASSERT_LT(file.tileDocument()->tileCount(1), RawImageFile::kPreviewWorkers);

    int32_t error = -1;
    std::unique_ptr<XpPixmapBgra> reduced = file.renderPreview(nullptr, nullptr, &error, true);
    ASSERT_NE(reduced, nullptr);
    EXPECT_EQ(error, 0);
    const PreviewFit fit = previewFit(file.previewWidth(), file.previewHeight(), 1616, 1080, true);
    EXPECT_EQ(reduced->GetWidth(), fit.width);
    EXPECT_EQ(reduced->GetHeight(), fit.height);

    const ToneCurveRecord identity[4] = {curveRecord(0, {{0, 0}, {511, 511}}), curveRecord(1, {{0, 0}, {511, 511}}),
                                         curveRecord(2, {{0, 0}, {511, 511}}), curveRecord(3, {{0, 0}, {511, 511}})};
    std::unique_ptr<XpPixmapBgra> curved = file.renderPreview(nullptr, identity, &error, true);
    ASSERT_NE(curved, nullptr);
    EXPECT_TRUE(samePixels(*reduced, *curved));

    std::unique_ptr<XpPixmapBgra> full = file.renderPreview(nullptr, nullptr, &error, false);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->GetWidth(), 1616);  // 512 x 384 stretched to the display
    EXPECT_EQ(full->GetHeight(), 1080);

    RawImageFile closed;
    EXPECT_EQ(closed.renderPreview(nullptr, nullptr, &error, true), nullptr);
}

// A render and then a preview of one file with other settings: the preview
// takes its settings in and rebuilds every table it uses, so no tile keeps
// the render's tables and the preview equals one of a fresh file. (A render
// and a preview of one file never run at once: they share its planes.)
TEST_F(RawPreviewTest, APreviewAfterARenderLeavesNoTileOfMixedSettings)
{
    const XpString path = writeQm2("b.qm2");
    RawImageFile file;
    ASSERT_EQ(file.open(path, false), kEngineOk);
    UserAdjuster brighter(*file.adjuster());
    brighter.userExposure += 100;
    UserAdjuster darker(*file.adjuster());
    darker.userExposure -= 100;

    RenderRequest request;
    request.adjuster = &brighter;
    request.file = &file;
    request.level = 1;
    request.right = file.previewWidth() - 1;
    request.bottom = file.previewHeight() - 1;
    vize_moriva_utility::Renderer renderer;
    renderer.render(request);

    int32_t error = 0;
    std::unique_ptr<XpPixmapBgra> after = file.renderPreview(&darker, nullptr, &error, true);
    RawImageFile fresh;
    ASSERT_EQ(fresh.open(path, false), kEngineOk);
    std::unique_ptr<XpPixmapBgra> expected = fresh.renderPreview(&darker, nullptr, &error, true);
    ASSERT_NE(after, nullptr);
    ASSERT_NE(expected, nullptr);
    EXPECT_TRUE(samePixels(*after, *expected));
}

} // namespace raw_preview_test
