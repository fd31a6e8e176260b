// Developed pictures against the scene they were taken of: the fixture
// writer's synthetic scene, written by the neutral test camera into each
// container, developed at its as-shot settings, and compared with a plain
// rendering of the same scene (its linear light averaged to the level's
// size and encoded as sRGB, with no engine code).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/UserAdjuster.h"
#include "engine/core/EngineResult.h"
#include "engine/core/ParallelDeveloper.h"
#include "engine/core/RawImageFile.h"
#include "engine/core/RawTileDocument.h"
#include "GeneratedRawFile.h"
#include "fixtures/XpTempDir.h"
#include "fixtures/raw/RawFileWriter.h"

namespace scene_fidelity_test {

using namespace vize_moriva;

namespace {

constexpr uint32_t kWidth = 1800;
constexpr uint32_t kHeight = 1200;

using Container = vize_moriva::testing::RawContainer;
constexpr const auto& kContainers = vize_moriva::testing::kRawContainers;

// An 8-bit RGB picture, three samples a pixel.
struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb;

    const uint8_t* at(uint32_t x, uint32_t y) const { return &rgb[(size_t(y) * width + x) * 3]; }
};

Picture toPicture(const xpfixtures::RgbImage& image)
{
    Picture p;
    p.width = image.width;
    p.height = image.height;
    p.rgb.assign(image.rgb.begin(), image.rgb.end());
    return p;
}

// Mean of each channel over a box of the picture: (x0, y0) to (x1, y1)
// exclusive.
std::array<double, 3> mean(const Picture& p, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1)
{
    std::array<double, 3> sum{};
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x)
            for (int c = 0; c < 3; ++c)
                sum[size_t(c)] += p.at(x, y)[c];
    const double n = double(x1 - x0) * (y1 - y0);
    for (double& s : sum)
        s /= n;
    return sum;
}

// The middle of chart patch `index` (row by row, six a row; 18 to 23 the
// grey patches from white to black), a third of the patch each way.
std::array<double, 3> patch(const Picture& p, int index)
{
    const uint32_t col = uint32_t(index % 6), row = uint32_t(index / 6);
    const uint32_t chartBottom = p.height * 3 / 5;
    const uint32_t cx = (2 * col + 1) * p.width / 12, cy = (2 * row + 1) * chartBottom / 8;
    const uint32_t rx = std::max<uint32_t>(1, p.width / 36), ry = std::max<uint32_t>(1, chartBottom / 24);
    return mean(p, cx - rx, cy - ry, cx + rx + 1, cy + ry + 1);
}

// The linear light of an 8-bit sRGB value, 0 .. 1.
double linear(double v) { return v <= 10.31 ? v / 255 / 12.92 : std::pow((v / 255 + 0.055) / 1.055, 2.4); }

struct Comparison {
    std::array<double, 3> meanError{};  // per channel, of 255
    double clippedDeveloped = 0;        // share of samples at 0 or 255
    double clippedReference = 0;
};

Comparison compare(const Picture& developed, const Picture& reference)
{
    Comparison c;
    size_t clipped[2] = {};
    for (size_t i = 0; i < developed.rgb.size(); ++i) {
        c.meanError[i % 3] += std::abs(int(developed.rgb[i]) - int(reference.rgb[i]));
        clipped[0] += developed.rgb[i] == 0 || developed.rgb[i] == 255;
        clipped[1] += reference.rgb[i] == 0 || reference.rgb[i] == 255;
    }
    const double pixels = double(developed.rgb.size() / 3);
    for (double& e : c.meanError)
        e /= pixels;
    c.clippedDeveloped = double(clipped[0]) / double(developed.rgb.size());
    c.clippedReference = double(clipped[1]) / double(developed.rgb.size());
    return c;
}

class SceneFidelity : public ::testing::Test {
protected:
    bool open(const Container& container, RawImageFile& file, uint32_t width = kWidth, uint32_t height = kHeight)
    {
        return vize_moriva::testing::openGeneratedFile(temp, container.format, container.model, container.fileName,
                                                       width, height, file);
    }

    // Develops a level anew and answers it as the screen shows it: the
    // developed working RGB through the engine's conversion to sRGB.
    static Picture develop(RawImageFile& file, const UserAdjuster& settings, int32_t level, bool vector,
                           int32_t threads = 2)
    {
        vize_moriva::testing::developLevelAnew(file, settings, level, vector, threads);
        Picture p;
        int32_t w = 0, h = 0;
        EXPECT_EQ(copyLevelToSrgb8(*file.tileDocument(), level, p.rgb, w, h), kEngineOk);
        p.width = uint32_t(w);
        p.height = uint32_t(h);
        return p;
    }

    xpfixtures::XpTempDir temp;
};

// The limits of the comparison, of 255. The neutral camera leaves the
// colours where they are, so what remains is the engine's own rendering:
// demosaicing softens the lines of rising frequency and the patches' edges
// by a pixel or two, and the finest lines, at the sensor's own limit of a
// line every second site, alias into false colour as in any camera without
// a low-pass filter (together 3 to 5 of 255 over the whole picture), the tables' fixed point and the working space's round
// trip to sRGB move flat colours by 1 or 2, and the smaller levels are
// resampled with a kernel reaching two of their pixels, which widens every
// edge. A tone that wraps, a clipped range, a colour cast or a saturation
// error moves whole areas by tens and far exceeds the limit.
constexpr double kMeanErrorLimit = 12;
constexpr int kNeutralLimit = 3;
constexpr double kExtraClippingLimit = 0.02;

// Mean, per channel, of how far each developed sample lies outside the
// range the reference takes within `radius` pixels of it: an edge that is
// softer than the reference's costs nothing, a wrong tone or colour its
// full difference.
std::array<double, 3> errorOutsideNeighbourhood(const Picture& developed, const Picture& reference, int radius)
{
    std::array<double, 3> e{};
    const int w = int(reference.width), h = int(reference.height);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
            for (int dy = -radius; dy <= radius; ++dy)
                for (int dx = -radius; dx <= radius; ++dx) {
                    const int nx = std::clamp(x + dx, 0, w - 1), ny = std::clamp(y + dy, 0, h - 1);
                    const uint8_t* n = reference.at(uint32_t(nx), uint32_t(ny));
                    for (int k = 0; k < 3; ++k) {
                        lo[k] = std::min(lo[k], int(n[k]));
                        hi[k] = std::max(hi[k], int(n[k]));
                    }
                }
            const uint8_t* d = developed.at(uint32_t(x), uint32_t(y));
            for (int k = 0; k < 3; ++k)
                e[size_t(k)] += std::max({0, lo[k] - int(d[k]), int(d[k]) - hi[k]});
        }
    for (double& v : e)
        v /= double(w) * h;
    return e;
}

// The grey ramp under the chart, from black at its left to white at the
// middle of the picture: `steps` means of short stretches along its middle.
std::vector<double> greyWedge(const Picture& p, int steps)
{
    const uint32_t chartBottom = p.height * 3 / 5;
    const uint32_t rest = p.height - chartBottom;
    const uint32_t y0 = chartBottom + rest / 8, y1 = std::max(y0 + 1, chartBottom + rest * 3 / 8);
    const uint32_t half = p.width / 2;
    std::vector<double> wedge;
    for (int s = 0; s < steps; ++s) {
        const uint32_t x0 = half * uint32_t(2 * s + 1) / uint32_t(2 * steps + 2);
        const auto m = mean(p, x0, y0, x0 + std::max<uint32_t>(1, half / 64), y1);
        wedge.push_back((m[0] + m[1] + m[2]) / 3);
    }
    return wedge;
}

// The scene rendered the plain way at a level's size, made once for every
// container and form that is held against it.
const Picture& sceneReference(uint32_t width, uint32_t height)
{
    static std::map<std::pair<uint32_t, uint32_t>, Picture> rendered;
    auto [at, made] = rendered.try_emplace({width, height});
    if (made)
        at->second = toPicture(xpfixtures::RenderSceneReference(kWidth, kHeight, width, height));
    return at->second;
}

// Checks a developed level against the reference of the same size.
void expectFaithful(const Picture& developed, int32_t level)
{
    ASSERT_GT(developed.width, 0u);
    const Picture& reference = sceneReference(developed.width, developed.height);
    const Comparison c = compare(developed, reference);
    const std::array<double, 3> error =
        level == 0 ? c.meanError : errorOutsideNeighbourhood(developed, reference, 2);
    for (int k = 0; k < 3; ++k)
        EXPECT_LE(error[size_t(k)], kMeanErrorLimit) << "channel " << k;
    EXPECT_LE(c.clippedDeveloped, c.clippedReference + kExtraClippingLimit);

    double previous = 256;
    for (int i = 18; i < 24; ++i) {
        const auto g = patch(developed, i);
        const auto r = patch(reference, i);
        EXPECT_LE(std::abs(g[0] - g[1]), kNeutralLimit) << "grey patch " << i;
        EXPECT_LE(std::abs(g[2] - g[1]), kNeutralLimit) << "grey patch " << i;
        EXPECT_NEAR(g[1], r[1], kMeanErrorLimit) << "grey patch " << i;
        EXPECT_LT(g[1], previous) << "grey patch " << i;
        previous = g[1];
    }
    const std::vector<double> wedge = greyWedge(developed, 12);
    for (size_t i = 1; i < wedge.size(); ++i)
        EXPECT_GT(wedge[i], wedge[i - 1]) << "grey wedge step " << i;
}

TEST_F(SceneFidelity, EveryContainerDevelopsTheSceneAtEveryLevelInBothForms)
{
    for (const Container& c : kContainers) {
        SCOPED_TRACE(c.name);
        RawImageFile file;
        ASSERT_TRUE(open(c, file));
        const UserAdjuster asShot(*file.adjuster());
        for (int form = 0; form < 2; ++form)
            for (int32_t level = 0; level < 3; ++level) {
                SCOPED_TRACE(::testing::Message() << (form ? "vector" : "scalar") << " form, level " << level);
                expectFaithful(develop(file, asShot, level, form != 0), level);
            }
    }
}

// Each setting on the scene, at full size from the .VZK: the picture moves
// the way the setting says and the greys stay grey where it should.
class SceneSettings : public SceneFidelity {
protected:
    static constexpr uint32_t kSettingsWidth = 900;
    static constexpr uint32_t kSettingsHeight = 600;

    void SetUp() override
    {
        ASSERT_TRUE(open(kContainers[0], file, kSettingsWidth, kSettingsHeight));
        asShot = *file.adjuster();
        plain = develop(file, asShot, 0, false);
    }

    Picture with(void (*change)(UserAdjuster&))
    {
        UserAdjuster a(asShot);
        change(a);
        return develop(file, a, 0, false);
    }

    static double chroma(const std::array<double, 3>& c)
    {
        return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]});
    }

    RawImageFile file;
    UserAdjuster asShot;
    Picture plain;
};

TEST_F(SceneSettings, OneStopMoreExposureDoublesTheLinearMidTones)
{
    const Picture brighter = with([](UserAdjuster& a) { a.userExposure = 300; });
    for (int i : {21, 22}) {
        const double ratio = linear(patch(brighter, i)[1]) / linear(patch(plain, i)[1]);
        EXPECT_GT(ratio, 1.8) << "grey patch " << i;
        EXPECT_LT(ratio, 2.2) << "grey patch " << i;
    }
}

TEST_F(SceneSettings, MoreSaturationRaisesChromaAndKeepsTheGreysGrey)
{
    const Picture vivid = with([](UserAdjuster& a) { a.userSaturation = 40; });
    for (int i : {2, 6, 12, 13, 14, 16})
        EXPECT_GT(chroma(patch(vivid, i)), chroma(patch(plain, i)) + 10) << "patch " << i;
    for (int i = 18; i < 24; ++i)
        EXPECT_LE(chroma(patch(vivid, i)), kNeutralLimit) << "grey patch " << i;
}

TEST_F(SceneSettings, AWarmerColourTemperatureRaisesRedAgainstBlue)
{
    const auto redOverBlue = [](const Picture& p) {
        const auto g = patch(p, 20);
        return g[0] - g[2];
    };
    const Picture cool = with([](UserAdjuster& a) { a.userWhiteBalanceMode = 2, a.userColorTemp = 4000; });
    const Picture warm = with([](UserAdjuster& a) { a.userWhiteBalanceMode = 2, a.userColorTemp = 8000; });
    EXPECT_GT(redOverBlue(warm), redOverBlue(cool) + 10);
}

TEST_F(SceneSettings, AColourTemperatureMovesTheGreysAlongBlueAmberOnly)
{
    // Below the scene's white the greys turn blue, above it amber; green
    // stays between red and blue (a magenta or green cast would put it
    // outside), and at the scene's own white they stay grey.
    struct Case {
        int32_t kelvin;
        int warmth;  // -1 bluer, 0 neutral, 1 warmer
    };
    for (const Case c : {Case{4500, -1}, Case{5500, -1}, Case{UserAdjuster::kDefaultColorTemp, -1},
                         Case{xpfixtures::kSceneWhiteKelvin, 0}, Case{7500, 1}, Case{9000, 1}}) {
        UserAdjuster a(asShot);
        a.userWhiteBalanceMode = 2;
        a.userColorTemp = c.kelvin;
        const Picture p = develop(file, a, 0, false);
        for (int i = 19; i < 23; ++i) {
            SCOPED_TRACE(::testing::Message() << c.kelvin << " K, grey patch " << i);
            const auto g = patch(p, i);
            EXPECT_LE(std::abs(g[1] - (g[0] + g[2]) / 2), 6) << "green off the red-blue mean";
            if (c.warmth == 0) {
                EXPECT_LE(std::abs(g[0] - g[1]), kNeutralLimit);
                EXPECT_LE(std::abs(g[2] - g[1]), kNeutralLimit);
            } else {
                const double red = g[0] * c.warmth, green = g[1] * c.warmth, blue = g[2] * c.warmth;
                EXPECT_GT(red, green);
                EXPECT_GT(green, blue);
            }
        }
    }
}

TEST_F(SceneSettings, MoreContrastSteepensTheMidTones)
{
    const Picture steep = with([](UserAdjuster& a) { a.userContrast = 60; });
    const double before = patch(plain, 19)[1] - patch(plain, 22)[1];
    const double after = patch(steep, 19)[1] - patch(steep, 22)[1];
    EXPECT_GT(after, before + 5);
}

TEST_F(SceneSettings, ALiftedToneCurveLiftsThoseTones)
{
    // The user's tone curves act on the developed picture: a luminance curve
    // lifted at its middle brightens the middle greys most, leaves the ends
    // almost where they were and keeps the greys grey.
    XpPixmapBgra pixmap;
    ASSERT_EQ(pixmap.Allocate(int32_t(plain.width), int32_t(plain.height)), XP_OK);
    for (uint32_t y = 0; y < plain.height; ++y) {
        uint8_t* row = pixmap.GetPlane(0)->GetRow(int32_t(y));
        for (uint32_t x = 0; x < plain.width; ++x) {
            const uint8_t* rgb = plain.at(x, y);
            row[4 * x] = rgb[2], row[4 * x + 1] = rgb[1], row[4 * x + 2] = rgb[0], row[4 * x + 3] = 255;
        }
    }
    const auto curve = [](int32_t id, std::initializer_list<ToneCurvePoint> points) {
        ToneCurveRecord r;
        r.id = id;
        r.curveType = ToneCurveRecord::kPointList;
        for (const ToneCurvePoint& p : points)
            r.points[r.pointCount++] = p;
        return r;
    };
    const ToneCurveRecord curves[4] = {curve(0, {{0, 0}, {256, 352}, {511, 511}}), curve(1, {{0, 0}, {511, 511}}),
                                       curve(2, {{0, 0}, {511, 511}}), curve(3, {{0, 0}, {511, 511}})};
    applyPreviewCurves(pixmap, curves);
    Picture lifted = plain;
    for (uint32_t y = 0; y < plain.height; ++y) {
        const uint8_t* row = pixmap.GetPlane(0)->GetRow(int32_t(y));
        for (uint32_t x = 0; x < plain.width; ++x) {
            uint8_t* rgb = &lifted.rgb[(size_t(y) * plain.width + x) * 3];
            rgb[0] = row[4 * x + 2], rgb[1] = row[4 * x + 1], rgb[2] = row[4 * x];
        }
    }
    const auto lift = [&](int i) { return patch(lifted, i)[1] - patch(plain, i)[1]; };
    for (int i : {20, 21})
        EXPECT_GT(lift(i), 15) << "middle grey patch " << i;
    for (int i : {18, 23}) {
        EXPECT_GE(lift(i), -1) << "end patch " << i;
        EXPECT_LT(lift(i), std::min(lift(20), lift(21))) << "end patch " << i;
    }
    for (int i = 18; i < 24; ++i)
        EXPECT_LE(chroma(patch(lifted, i)), kNeutralLimit) << "grey patch " << i;
}

TEST_F(SceneSettings, NoiseReductionLowersTheNoiseOfAFlatPatch)
{
    // The scene with noise: every sample moved by up to 3 % of white.
    xpfixtures::RawMosaic mosaic = xpfixtures::MakeSceneMosaic(kSettingsWidth, kSettingsHeight, xpfixtures::kCfaGrbg);
    uint32_t state = 12345;
    for (uint16_t& v : mosaic.samples) {
        state = state * 1664525u + 1013904223u;
        const int32_t noise = int32_t(state >> 22) - 512;  // -512 .. 511
        v = uint16_t(std::clamp<int32_t>(v + noise, 0, xpfixtures::kRawWhite));
    }
    xpfixtures::RawFileOptions o;
    o.keepDecoded = false;
    const xpfixtures::RawFile raw = xpfixtures::WriteRawFile(o, mosaic);
    ASSERT_TRUE(raw.error.empty()) << raw.error;
    RawImageFile noisy;
    ASSERT_EQ(noisy.open(temp.WriteBytes("noisy.VZK", raw.bytes), false), kEngineOk);
    const UserAdjuster off(*noisy.adjuster());
    UserAdjuster on(off);
    on.userEnableNR = 1;
    on.userNRAmout = 80;
    on.userNRChroma = 80;
    const auto deviation = [](const Picture& p, int index) {
        const uint32_t col = uint32_t(index % 6), row = uint32_t(index / 6);
        const uint32_t chartBottom = p.height * 3 / 5;
        const uint32_t cx = (2 * col + 1) * p.width / 12, cy = (2 * row + 1) * chartBottom / 8;
        double sum = 0, squares = 0, n = 0;
        for (uint32_t y = cy - 10; y <= cy + 10; ++y)
            for (uint32_t x = cx - 30; x <= cx + 30; ++x) {
                const double v = p.at(x, y)[1];
                sum += v, squares += v * v, n += 1;
            }
        return std::sqrt(squares / n - (sum / n) * (sum / n));
    };
    const Picture rough = develop(noisy, off, 0, false);
    const Picture smooth = develop(noisy, on, 0, false);
    for (int i : {20, 21, 0}) {
        EXPECT_GT(deviation(rough, i), 1.0) << "the noise shows, patch " << i;
        EXPECT_LT(deviation(smooth, i), deviation(rough, i) * 0.8) << "patch " << i;
    }
}


// White balance on every container: the same settings move the scene's
// greys the same way whatever the file. Each camera records its sensor's
// multipliers under the scene's white as its as-shot white balance, so the
// greys stay grey automatically, at the scene's own white and from a grey
// point, and a preset (whose light every camera measures alike) moves them
// as on the .VZK. A colour temperature moves them by the camera's own
// references, which models 0 to 2 have fixed and steeper than model 256's
// table that the .VZK camera carries: its direction is held against the
// .VZK's, its size against the references, the as-shot light of each
// patch times their ratio between that temperature and the scene's white,
// encoded as sRGB (no engine code).
TEST_F(SceneFidelity, WhiteBalanceKeepsGreysNeutralOnEveryFormat)
{
    constexpr uint32_t kW = 600, kH = 400;
    constexpr int kFirstGrey = 19, kGreys = 4;  // the grey patches from light to dark grey
    constexpr double kReferenceLimit = 4;       // of 255: fixed point and the curves' segments
    using Greys = std::array<std::array<double, 3>, kGreys>;
    using xpfixtures::RawFormat;

    struct Row {
        Container container;
        xpfixtures::CfaPattern cfa;
    };
    const Row rows[] = {
        {kContainers[0], xpfixtures::kCfaGrbg},
        {kContainers[1], xpfixtures::kCfaGrbg},
        {kContainers[2], xpfixtures::kCfaGrbg},
        // The as-shot multipliers after the mixing of a four-colour sensor,
        // and on the red and blue sites of a red-first layout.
        {{"QM2 model 0", RawFormat::Qm2, 0, "model0.QM2"}, xpfixtures::kCfaGrbg},
        {{"QM2 model 256, red first", RawFormat::Qm2, 256, "redfirst.QM2"}, xpfixtures::kCfaRggb},
    };
    enum class Expect { Neutral, AsTheReferences, AsTheVzk };
    struct Case {
        const char* name;
        int32_t mode;
        int32_t kelvin;
        Expect expect;
    };
    const Case cases[] = {
        {"automatic", 1, 0, Expect::Neutral},
        {"4500 K", 2, 4500, Expect::AsTheReferences},
        {"the scene's white", 2, xpfixtures::kSceneWhiteKelvin, Expect::Neutral},
        {"8500 K", 2, 8500, Expect::AsTheReferences},
        {"daylight preset", 4, 0, Expect::AsTheVzk},
        {"tungsten preset", 7, 0, Expect::AsTheVzk},
        {"grey point", UserAdjuster::kWhiteBalanceGrayPoint, 0, Expect::Neutral},
    };
    const auto greys = [](const Picture& p) {
        Greys g;
        for (int i = 0; i < kGreys; ++i)
            g[size_t(i)] = patch(p, kFirstGrey + i);
        return g;
    };

    std::vector<Greys> vzk;  // by case
    for (const Row& row : rows) {
        SCOPED_TRACE(row.container.name);
        xpfixtures::RawFileOptions o;
        o.format = row.container.format;
        o.modelCode = row.container.model;
        o.cfa = row.cfa;
        o.width = kW;
        o.height = kH;
        o.keepDecoded = false;
        RawImageFile file;
        ASSERT_TRUE(vize_moriva::testing::openGeneratedFile(temp, o, row.container.fileName, file));
        const UserAdjuster asShot(*file.adjuster());
        const Greys shot = greys(develop(file, asShot, 0, false));
        const std::array<double, 3> sceneWhite =
            xpfixtures::ModelWhiteBalanceAt(row.container.model, xpfixtures::kSceneWhiteKelvin);
        for (size_t k = 0; k < std::size(cases); ++k) {
            const Case& c = cases[k];
            SCOPED_TRACE(c.name);
            UserAdjuster a(asShot);
            a.userWhiteBalanceMode = c.mode;
            if (c.kelvin != 0)
                a.userColorTemp = c.kelvin;
            if (c.mode == UserAdjuster::kWhiteBalanceGrayPoint) {
                // The middle of the middle grey patch, on the full-size raw
                // plane.
                const int32_t x = int32_t(5 * kW / 12), y = int32_t(7 * (kH * 3 / 5) / 8);
                a.userGrayPointX0 = x - 10, a.userGrayPointY0 = y - 6;
                a.userGrayPointX1 = x + 10, a.userGrayPointY1 = y + 6;
            }
            const Greys g = greys(develop(file, a, 0, false));
            if (vzk.size() < std::size(cases))
                vzk.push_back(g);  // the first row is the .VZK
            const std::array<double, 3> atKelvin =
                c.kelvin != 0 ? xpfixtures::ModelWhiteBalanceAt(row.container.model, c.kelvin) : sceneWhite;
            for (size_t i = 0; i < kGreys; ++i) {
                SCOPED_TRACE(::testing::Message() << "grey patch " << kFirstGrey + int(i));
                const std::array<double, 3>& d = g[i];
                const std::array<double, 3>& v = vzk[k][i];
                switch (c.expect) {
                case Expect::Neutral:
                    EXPECT_LE(std::abs(d[0] - d[1]), kNeutralLimit) << "red off grey";
                    EXPECT_LE(std::abs(d[2] - d[1]), kNeutralLimit) << "blue off grey";
                    EXPECT_LE(std::abs(d[1] - v[1]), kNeutralLimit) << "lighter or darker than on the .VZK";
                    break;
                case Expect::AsTheReferences:
                    for (size_t ch = 0; ch < 3; ++ch) {
                        const double light = linear(shot[i][ch]) * atKelvin[ch] / sceneWhite[ch];
                        EXPECT_NEAR(d[ch], xpfixtures::SrgbEncode(light) * 255, kReferenceLimit) << "channel " << ch;
                    }
                    [[fallthrough]];
                case Expect::AsTheVzk:
                    // Bluer or warmer as on the .VZK, and by a visible step.
                    EXPECT_GT((d[0] - d[2]) * (v[0] - v[2] > 0 ? 1 : -1), 5) << "red against blue";
                    if (c.expect == Expect::AsTheVzk)
                        for (size_t ch = 0; ch < 3; ++ch)
                            EXPECT_NEAR(d[ch], v[ch], kNeutralLimit) << "channel " << ch;
                    break;
                }
            }
        }
    }
}

// Every white-balance preset on every container. Each camera holds a triple
// of multipliers for each preset's light, and a preset moves the greys by
// that triple against the camera's as-shot one: the as-shot light of each
// patch times their ratio, encoded as sRGB (no engine code). Where every
// camera holds the same light (daylight, shade, tungsten, the daylight
// fluorescent lamp, flash) the greys move as on the .VZK; cloudy and the
// other three fluorescent lamps are each camera's own (a .VZK carries its
// table, models 0 to 2 take cloudy on from their two daylight triples and
// the lamps from their maker's table), so there each container follows its
// camera. A triple changed in the file moves the greys with it; the
// underwater preset, which takes the camera's own reference, keeps them
// grey.
TEST_F(SceneFidelity, EveryPresetMovesGreysAsOnTheVzk)
{
    // Only the middles of the grey patches are read (17 x 11 pixels each
    // here, far from any edge the demosaicing softens): a small scene
    // serves, developed some forty times.
    constexpr uint32_t kW = 300, kH = 200;
    constexpr int kFirstGrey = 19, kGreys = 4;
    constexpr double kReferenceLimit = 4;
    using Greys = std::array<std::array<double, 3>, kGreys>;
    enum class Expect { AsTheVzk, TheCamerasOwn, Neutral };
    struct Preset {
        const char* name;
        int32_t mode;
        Expect expect;
    };
    const Preset presets[] = {
        {"daylight", 4, Expect::AsTheVzk},
        {"shade", 5, Expect::AsTheVzk},
        {"cloudy", 6, Expect::TheCamerasOwn},
        {"tungsten", 7, Expect::AsTheVzk},
        {"fluorescent, warm white", 8, Expect::TheCamerasOwn},
        {"fluorescent, cool white", 9, Expect::TheCamerasOwn},
        {"fluorescent, day white", 10, Expect::TheCamerasOwn},
        {"fluorescent, daylight", 11, Expect::AsTheVzk},
        {"flash", 12, Expect::AsTheVzk},
        {"underwater", 13, Expect::Neutral},
    };
    const auto greys = [](const Picture& p) {
        Greys g;
        for (int i = 0; i < kGreys; ++i)
            g[size_t(i)] = patch(p, kFirstGrey + i);
        return g;
    };
    // The greys of a preset against the camera's triple for it.
    const auto expectFollows = [&](const Greys& g, const Greys& shot, const std::array<double, 3>& triple,
                                   const std::array<double, 3>& white) {
        for (size_t i = 0; i < kGreys; ++i)
            for (size_t ch = 0; ch < 3; ++ch) {
                const double light = linear(shot[i][ch]) * triple[ch] / white[ch];
                EXPECT_NEAR(g[i][ch], xpfixtures::SrgbEncode(light) * 255, kReferenceLimit)
                    << "grey patch " << kFirstGrey + int(i) << ", channel " << ch;
            }
    };
    const auto options = [&](const Container& c) {
        xpfixtures::RawFileOptions o;
        o.format = c.format;
        o.modelCode = c.model;
        o.width = kW;
        o.height = kH;
        o.keepDecoded = false;
        return o;
    };

    std::vector<Greys> vzk;  // by preset
    for (const Container& c : kContainers) {
        SCOPED_TRACE(c.name);
        RawImageFile file;
        ASSERT_TRUE(vize_moriva::testing::openGeneratedFile(temp, options(c), c.fileName, file));
        const UserAdjuster asShot(*file.adjuster());
        const Greys shot = greys(develop(file, asShot, 0, false));
        const std::array<double, 3> white = xpfixtures::ModelWhiteBalanceAt(c.model, xpfixtures::kSceneWhiteKelvin);
        for (size_t k = 0; k < std::size(presets); ++k) {
            const Preset& preset = presets[k];
            SCOPED_TRACE(preset.name);
            UserAdjuster a(asShot);
            a.userWhiteBalanceMode = preset.mode;
            const Greys g = greys(develop(file, a, 0, false));
            if (vzk.size() < std::size(presets))
                vzk.push_back(g);  // the first container is the .VZK
            if (preset.expect == Expect::Neutral) {
                for (size_t i = 0; i < kGreys; ++i) {
                    EXPECT_LE(std::abs(g[i][0] - g[i][1]), kNeutralLimit) << "red off grey";
                    EXPECT_LE(std::abs(g[i][2] - g[i][1]), kNeutralLimit) << "blue off grey";
                }
            } else {
                expectFollows(g, shot, xpfixtures::CameraPresetTriple(c.model, preset.mode), white);
            }
            if (preset.expect != Expect::TheCamerasOwn)
                for (size_t i = 0; i < kGreys; ++i)
                    for (size_t ch = 0; ch < 3; ++ch)
                        EXPECT_NEAR(g[i][ch], vzk[k][i][ch], kNeutralLimit)
                            << "grey patch " << kFirstGrey + int(i) << ", channel " << ch << ", against the .VZK";
        }
    }

    // The cameras' own data, changed in their files: a .VZK's cloudy
    // triple (the fifth of its presets), and the .QM2's daylight triple
    // (0x7481), which its cloudy one is taken on from.
    // Opens a file written with the options and holds each preset's greys
    // against the triple given for it.
    const auto expectPresetsFollow = [&](const Container& c, const xpfixtures::RawFileOptions& o,
                                         const char* name,
                                         const std::vector<std::pair<int32_t, std::array<double, 3>>>& triples) {
        SCOPED_TRACE(name);
        const std::array<double, 3> white = xpfixtures::ModelWhiteBalanceAt(c.model, xpfixtures::kSceneWhiteKelvin);
        RawImageFile file;
        ASSERT_TRUE(vize_moriva::testing::openGeneratedFile(temp, o, name, file));
        const UserAdjuster asShot(*file.adjuster());
        const Greys shot = greys(develop(file, asShot, 0, false));
        for (const auto& [mode, triple] : triples) {
            UserAdjuster a(asShot);
            a.userWhiteBalanceMode = mode;
            expectFollows(greys(develop(file, a, 0, false)), shot, triple, white);
        }
    };
    {
        const Container& c = kContainers[0];
        xpfixtures::RawFileOptions o = options(c);
        const std::array<double, 3> white = xpfixtures::ModelWhiteBalanceAt(c.model, xpfixtures::kSceneWhiteKelvin);
        const std::array<double, 3> warmer = {560, 256, 330};
        for (size_t ch = 0; ch < 3; ++ch)
            o.vzkCamera.presetGains[4][ch] = int32_t(std::lround(warmer[ch] * 1024 / white[ch]));
        expectPresetsFollow(c, o, "warmer.VZK", {{6, warmer}});
    }
    {
        const Container& c = kContainers[1];
        xpfixtures::RawFileOptions o = options(c);
        const std::array<double, 3> t0 = xpfixtures::CameraPresetTriple(c.model, 4);
        const std::array<double, 3> t1 = {t0[0] + 60, 256, t0[2] - 60};
        o.qm2CameraTags[0x7481] = xpfixtures::TagValue{3, {int32_t(t1[0]), int32_t(t1[1]), int32_t(t1[2])}};
        const std::array<double, 3> cloudy = {std::trunc(t0[0] + (t1[0] - t0[0]) * 1.5), 256,
                                              std::trunc(t0[2] + (t1[2] - t0[2]) * 1.5)};
        expectPresetsFollow(c, o, "warmer.QM2", {{5, t1}, {6, cloudy}});
    }
}

} // namespace

} // namespace scene_fidelity_test
