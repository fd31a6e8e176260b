#include <gtest/gtest.h>

#include "engine/core/PlaneBuffer.h"
#include "tables/StandInProcessor.h"

using namespace vize_moriva;

namespace {

// A processor over a 12 x 12 raw plane of green, red / blue, green cells,
// whose camera multipliers are red 1.5 and blue 2.0 (kept per site).
class GrayPointTest : public ::testing::Test {
protected:
    GrayPointTest()
    {
        CameraProcessingRecord& r = processor.record();
        r.modelCode = 1;
        const int32_t codes[4] = {1, 0, 2, 1};
        const int16_t gains[4] = {1024, 1536, 2048, 1024};
        for (int32_t k = 0; k < 4; ++k) {
            r.cfaPattern[k] = codes[k];
            r.siteGain[k] = gains[k];
            r.blackLevel[k] = 64;
        }
        EXPECT_EQ(plane.allocate(12, 12, 0), 0);
        processor.setRawPlane(&plane);
    }

    // Levels above the black level of 64.
    void fill(int32_t green, int32_t red, int32_t blue)
    {
        for (int32_t y = 0; y < plane.height(); ++y)
            for (int32_t x = 0; x < plane.width(); ++x)
                *plane.pixel(x, y) = static_cast<int16_t>(64 + ((x + y) % 2 == 0 ? green : (y % 2 == 0 ? red : blue)));
    }

    std::pair<float, float> gains(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
    {
        float red = 0, blue = 0;
        processor.grayPointGains(x0, y0, x1, y1, red, blue);
        return {red, blue};
    }

    StandInProcessor processor;
    PlaneBuffer plane;
};

} // namespace

TEST_F(GrayPointTest, MeasuresTheCellsAndBlendsWithTheCameraWhereTheAreaIsDarkOrBright)
{
    fill(2000, 1000, 4000);
    // Corners in any order; one sample is widened to all four sites.
    EXPECT_EQ(gains(5, 5, 5, 5), std::make_pair(2.0f, 0.5f));
    EXPECT_EQ(gains(9, 9, 2, 2), std::make_pair(2.0f, 0.5f));

    // Brightness 95: trusted 95 / 300, the rest from the camera.
    fill(100, 50, 200);
    const float w = 95.0f * 0.0033333334f;
    const auto dark = gains(0, 0, 11, 11);
    EXPECT_NEAR(dark.first, (1 - w) * 1.5f + w * 2.0f, 1e-5);
    EXPECT_NEAR(dark.second, (1 - w) * 2.0f + w * 0.5f, 1e-5);

    // Near clipping the camera's multipliers alone.
    fill(16000, 16000, 16000);
    EXPECT_EQ(gains(0, 0, 11, 11), std::make_pair(1.5f, 2.0f));

    // A red mean of 0 measures 32, limited to 5 once trusted fully.
    fill(2000, 0, 2000);
    EXPECT_EQ(gains(0, 0, 11, 11).first, 5.0f);
}

TEST_F(GrayPointTest, UnknownLayoutsEmptyAreasAndMissingDataFallBack)
{
    fill(2000, 1000, 4000);
    // All sites green: nothing to measure, gains 1 (brightness 1 is dark,
    // so mostly the camera's).
    for (int32_t& code : processor.record().cfaPattern)
        code = 1;
    const auto unknown = gains(0, 0, 11, 11);
    EXPECT_NEAR(unknown.first, 1.0f * 0.0033333334f + (1 - 0.0033333334f) * 1.0f, 1e-5);

    processor.record().cfaPattern[1] = 0;
    processor.record().cfaPattern[2] = 2;
    // Wholly outside the plane: the camera's multipliers (red from site 1,
    // blue from site 2).
    EXPECT_EQ(gains(100, 100, 120, 120), std::make_pair(1.5f, 2.0f));
    EXPECT_EQ(gains(-50, -50, -40, -40), std::make_pair(1.5f, 2.0f));

    // Red, green and blue multipliers for model 0.
    processor.record().modelCode = 0;
    processor.record().rgbGain[0] = 2048;
    processor.record().rgbGain[2] = 1024;
    EXPECT_EQ(gains(100, 100, 120, 120), std::make_pair(2.0f, 1.0f));

    processor.setRawPlane(nullptr);
    EXPECT_EQ(gains(0, 0, 11, 11), std::make_pair(1.0f, 1.0f));
}
