/*
 * Turns one tile of colour-mosaic samples into red, green, blue and detail planes, and separately
 * sharpens a luma plane from a detail plane. A run needs work planes from setup and a source from
 * attach; prepare checks both and gathers the tile's values. The path for Bayer patterns and the
 * one for four colours both complete a green-like plane first, treat the other colours as
 * differences from it, and hand their planes to finish for storing. The work planes are shared by
 * all steps and overwritten by each tile, so runs on one stage must not overlap.
 */
#include "engine/stages/DemosaicStage.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <tuple>

#include "base/XpThread.h"
#include "engine/core/CameraProcessingRecord.h"
#include "engine/stages/DemosaicKernels.h"
#include "records/FloatToInt.h"
#include "records/UserAdjuster.h"

namespace vize_moriva {

namespace {

constexpr int32_t kMargin = 8;
constexpr int32_t kMaxTile = 256;

using K = DemosaicKernels;

// Keeps the low 16 bits, so 40000 becomes -25536 instead of stopping at 32767. The wide parameter
// lets callers pass 32-bit results without a cast.
int16_t wrap(int64_t v)
{
    return static_cast<int16_t>(v);
}

// Every sample of the tile area (rows and columns -8 .. size + 7) of the
// planes given, one row at a time: visit(x, row0, row1, ...).
template <class Visit, class... Planes>
void forTileArea(int32_t w, int32_t h, Visit visit, Planes&... planes)
{
    // The margins are visited as well as the tile: a height of 64 gives 80 rows, -8 to 71. Later
    // filters can then read neighbours that had the same treatment.
    for (int32_t y = -kMargin; y <= h + 7; ++y) {
        // Each row pointer stands at column 0, so the negative x below reaches into the left
        // margin.
        auto rows = std::make_tuple(planes.row(y)...);
        for (int32_t x = -kMargin; x <= w + 7; ++x)
            std::apply([&](auto*... r) { visit(r[x]...); }, rows);
    }
}

} // namespace

// One tile's size, place and the source's answers, taken once per run.
struct DemosaicStage::Tile {
    int32_t w = 0;
    int32_t h = 0;
    int32_t left = 0;
    int32_t top = 0;
    // Both pointers are borrowed from the source and must stay valid until the run ends. A run
    // goes on only when prepare found both non-null.
    const CameraProcessingValues* camera = nullptr;
    const UserAdjuster* adjuster = nullptr;
    // Held by value, so the balance factors stay the same throughout the run.
    DemosaicColorBalance balance;
};

DemosaicStage::DemosaicStage() = default;
DemosaicStage::~DemosaicStage() = default;

// Returns 0 on success, 2 for a size outside 1 to 256, 3 when the plane array cannot be allocated,
// or else the failing plane's own code. The pipeline pointer is stored even when the call fails.
int DemosaicStage::setup(RenderPipeline* pipeline, int32_t size)
{
    m_pipeline = pipeline;
    if (size < 1 || size > kMaxTile)
        return 2;
    std::unique_ptr<PlaneBuffer[]> planes(new (std::nothrow) PlaneBuffer[kRoleCount]);
    if (!planes)
        return 3;
    for (int32_t i = 0; i < kRoleCount; ++i) {
        // Zeroed, so that the first tile's margins do not depend on what
        // the memory held.
        const int result = planes[i].allocateZeroed(size, size, kMargin);
        if (result != 0)
            return result;
    }
    // Members change only after every plane has its memory. A failed second setup therefore leaves
    // the earlier planes and size in use, and the partly filled array is released on return.
    m_planes = std::move(planes);
    m_size = size;
    return 0;
}

// Keeps the bare pointer without taking ownership, so the source must outlive its use here. With
// null, run and sharpen return without writing anything.
void DemosaicStage::attach(const DemosaicSource* source)
{
    m_source = source;
}

// Gives null before a successful setup and for a role out of range. The contents are whatever the
// latest run left, and another setup makes the pointer invalid.
const PlaneBuffer* DemosaicStage::workPlane(Role role) const
{
    if (!m_planes || role < 0 || role >= kRoleCount)
        return nullptr;
    return &m_planes[role];
}

bool DemosaicStage::prepare(const uint8_t& stopFlag, int32_t left, int32_t top, int32_t right, int32_t bottom,
                            const PlaneBuffer& input, PlaneBuffer& out0, PlaneBuffer& out1, PlaneBuffer& out2,
                            PlaneBuffer& out3, Tile& tile) const
{
    // The stop flag is read here and not again, so a tile that has started runs to its end. The
    // test for planes must also come before m_planes[0] is used below.
    if (stopFlag || !m_planes || !m_source)
        return false;
    // Both corners are inclusive: left 0 and right 255 give a width of 256. The 64-bit sum keeps
    // extreme corners from overflowing, and a reversed rectangle ends up below 1 and is refused.
    const int64_t w = int64_t{right} - left + 1;
    const int64_t h = int64_t{bottom} - top + 1;
    if (w < 1 || h < 1 || w > m_size || h > m_size)
        return false;
    tile.w = static_cast<int32_t>(w);
    tile.h = static_cast<int32_t>(h);
    tile.left = left;
    tile.top = top;
    // The work planes share one layout; a stage set up smaller than 256
    // may not have rows long enough for the vector blocks of every width.
    if (!K::acceptsTile(tile.w, tile.h, input) || !K::acceptsTile(tile.w, tile.h, m_planes[0]))
        return false;
    // The outputs are checked at the tile's place in the image, while the input is checked by size
    // alone because it is addressed from the tile's own origin. Any failure returns before an
    // output is touched.
    for (const PlaneBuffer* out : {&out0, &out1, &out2, &out3}) {
        if (!K::holdsRectangle(*out, left, top, right, bottom))
            return false;
    }
    tile.camera = m_source->cameraRecord();
    tile.adjuster = m_source->userAdjuster();
    tile.balance = m_source->colorBalance();
    return tile.camera && tile.adjuster;
}

void DemosaicStage::run(RenderSettings settings, const uint8_t& stopFlag, int32_t left, int32_t top, int32_t right,
                        int32_t bottom, const PlaneBuffer& input, PlaneBuffer& out0, PlaneBuffer& out1,
                        PlaneBuffer& out2, PlaneBuffer& out3)
{
    // Without a source the Bayer path is taken, where prepare returns false and nothing is
    // written.
    if (m_source && m_source->colorBalance().patternB != 0)
        runFourColor(settings, stopFlag, left, top, right, bottom, input, out0, out1, out2, out3);
    else
        runBayer(settings, stopFlag, left, top, right, bottom, input, out0, out1, out2, out3);
}

DemosaicStage::ColourSites DemosaicStage::colourSites(const int32_t (&cfaPattern)[4])
{
    ColourSites sites;
    bool red = false, blue = false;
    // Counting down lets the highest index win when a colour occurs twice: {0, 2, 0, 1} gives red
    // 2 and blue 1. The usual {0, 1, 1, 2} gives red 0 and blue 3.
    for (int32_t k = 3; k >= 0; --k) {
        if (!red && cfaPattern[k] == 0) {
            sites.red = k;
            red = true;
        }
        if (!blue && cfaPattern[k] == 2) {
            sites.blue = k;
            blue = true;
        }
    }
    return sites;
}

int32_t DemosaicStage::chromaKept(int32_t edge, uint16_t strength)
{
    // The product fits 32 bits (16 x 16 bits). Past full suppression the
    // share stays 0: taken as a 16-bit value it would turn positive again
    // for strong edges and multiply the colour fringes it is meant to
    // remove.
    const int32_t taken = (edge * int32_t{strength}) >> 10;
    // The result is a share of 256. Edge 512 with strength 256 takes 131072 >> 10 = 128 and keeps
    // 128, which is half. The upper limit stops a negative edge from amplifying colour.
    return std::clamp(256 - taken, 0, 256);
}

// Expects colour differences, not full colours, in the red and blue planes, and needs kEdge from
// completeGreen. Strength 0 skips the pass, which would have kept 256 of 256 for edges in any
// case.
void DemosaicStage::suppressChroma(const Tile& tile, uint16_t strength) const
{
    if (strength == 0)
        return;
    forTileArea(
        tile.w, tile.h,
        [&](int16_t edge, int16_t& red, int16_t& blue) {
            const int32_t kept = chromaKept(edge, strength);
            // With 128 kept, -100 becomes -50. The shift rounds downwards, so -1 stays -1 at that
            // share and reaches 0 only when nothing is kept.
            red = wrap((red * kept) >> 8);
            blue = wrap((blue * kept) >> 8);
        },
        plane(kEdge), plane(kRed), plane(kBlue));
}

// Later steps depend on the planes filled here: the direction weights on both curvatures, chroma
// suppression and detail damping on kEdge, and boostEdges on kGreenAverage. The row and column
// greens must come first, as the average and curvatures are computed from them. Scratch plane A is
// overwritten.
void DemosaicStage::completeGreen(const RenderSettings& s, const Tile& tile, const PlaneBuffer& samples) const
{
    // Green along each direction and in both, and how strongly each
    // direction curves.
    const int32_t w = tile.w, h = tile.h;
    PlaneBuffer &greenRows = plane(kGreenRows), &greenColumns = plane(kGreenColumns);
    PlaneBuffer &curvatureColumns = plane(kCurvatureColumns), &curvatureRows = plane(kCurvatureRows);
    K::halfBinomialRows(s, w, h, samples, greenRows);
    K::halfBinomialColumns(s, w, h, samples, greenColumns);
    K::binomialColumns(s, w, h, greenRows, plane(kGreenAverage));
    K::curvatureColumns2(s, w, h, greenRows, curvatureColumns);
    K::curvatureRows2(s, w, h, greenColumns, curvatureRows);
    K::edgeEnergy(s, w, h, curvatureColumns, curvatureRows, plane(kEdge), plane(kScratchA));
}

void DemosaicStage::smoothColourDifferences(const RenderSettings& s, const Tile& tile) const
{
    // Extra blur passes, one per whole 256 of the camera's setting.
    const CameraProcessingValues& c = *tile.camera;
    // The division drops the remainder: a setting of 600 gives two passes, and 255 gives none.
    // Each pass blurs the plane in place through scratch plane B, so nothing may be kept there
    // across this call.
    for (int32_t pass = 0; pass < c.redSmoothing / 256; ++pass)
        K::blur3x3(s, tile.w, tile.h, plane(kRed), plane(kRed), plane(kScratchB));
    for (int32_t pass = 0; pass < c.blueSmoothing / 256; ++pass)
        K::blur3x3(s, tile.w, tile.h, plane(kBlue), plane(kBlue), plane(kScratchB));
}

// Leaves its result in kBoost for the caller to add where it wants. Scratch planes A, B, E and F
// are used up, so intermediate results must be copied out of them beforehand.
void DemosaicStage::boostEdges(const RenderSettings& s, const Tile& tile) const
{
    const CameraProcessingValues& c = *tile.camera;
    K::edgeBoost(s, tile.w, tile.h, static_cast<int16_t>(c.edgeBoostGain), c.edgeBoostThreshold,
                 static_cast<int16_t>(c.crossBoostGain), c.crossBoostThreshold, plane(kGreenAverage), plane(kBoost),
                 plane(kScratchF), plane(kScratchE), plane(kScratchA), plane(kScratchB));
}

void DemosaicStage::finish(const RenderSettings& settings, const Tile& tile, PlaneBuffer& out0, PlaneBuffer& out1,
                           PlaneBuffer& out2, PlaneBuffer& out3) const
{
    // Interpolation and green add-back can leave colours below zero, which are cut to 0 here.
    // Detail is left out of this clamp and passed on with its sign.
    forTileArea(
        tile.w, tile.h,
        [](int16_t& red, int16_t& green, int16_t& blue) {
            red = std::max<int16_t>(red, 0);
            green = std::max<int16_t>(green, 0);
            blue = std::max<int16_t>(blue, 0);
        },
        plane(kRed), plane(kGreen), plane(kBlue));
    K::storeTile(settings, tile.w, tile.h, tile.left, tile.top, plane(kRed), plane(kGreen), plane(kBlue),
                 plane(kDetail), out0, out1, out2, out3);
}

void DemosaicStage::runBayer(RenderSettings s, const uint8_t& stopFlag, int32_t left, int32_t top, int32_t right,
                             int32_t bottom, const PlaneBuffer& input, PlaneBuffer& out0, PlaneBuffer& out1,
                             PlaneBuffer& out2, PlaneBuffer& out3)
{
    Tile tile;
    if (!prepare(stopFlag, left, top, right, bottom, input, out0, out1, out2, out3, tile))
        return;
    const CameraProcessingValues& c = *tile.camera;
    const int32_t w = tile.w, h = tile.h;
    PlaneBuffer &mosaic = plane(kMosaic), &redSamples = plane(kRedSamples), &greenSamples = plane(kGreenSamples);
    PlaneBuffer &blueSamples = plane(kBlueSamples), &weight = plane(kWeight), &red = plane(kRed);
    PlaneBuffer &green = plane(kGreen), &blue = plane(kBlue), &detail = plane(kDetail), &boost = plane(kBoost);
    PlaneBuffer &a = plane(kScratchA), &b = plane(kScratchB);

    // The sites tell colorDifference where red and blue were measured, so they must come from the
    // same pattern that splitByColor uses.
    const ColourSites sites = colourSites(c.cfaPattern);

    K::copyPlane(s, w, h, input, mosaic);
    K::subtractBlackAndBalance(s, w, h, mosaic, c.siteGain, c.blackLevel, c.levelScale);
    K::splitByColor(s, w, h, mosaic, redSamples, greenSamples, blueSamples, c.cfaPattern);
    completeGreen(s, tile, greenSamples);

    // Green from the direction that varies least.
    K::directionWeight(s, w, h, plane(kCurvatureColumns), plane(kCurvatureRows), weight, c.directionContrast,
                       std::max<int32_t>(c.directionBias, 1), kDirectionOne);
    if (c.smoothDirectionWeights != 0) {
        // Two blurs, out to scratch and back, so the smoothed weights end in the plane that the
        // blending reads.
        K::blur3x3(s, w, h, weight, a, b);
        K::blur3x3(s, w, h, a, weight, b);
    }
    const PlaneBuffer &greenRows = plane(kGreenRows), &greenColumns = plane(kGreenColumns);
    if (c.blendWithAverage == 0)
        K::blendDirections(s, w, h, kDirectionOne, weight, greenRows, greenColumns, green);
    else
        K::blendDirectionsWithAverage(s, w, h, kDirectionOne, weight, greenRows, greenColumns, plane(kGreenAverage),
                                      green);

    // Red and blue as differences from green, interpolated and smoothed,
    // then green added back.
    K::colorDifference(s, w, h, sites.red, c.redGreenFactor, redSamples, green, red);
    K::colorDifference(s, w, h, sites.blue, c.blueGreenFactor, blueSamples, green, blue);
    // Suppression comes before interpolation, so the filled-in sites are built from differences
    // already reduced at edges.
    suppressChroma(tile, c.chromaSuppression);
    K::interpolateQuarter(s, w, h, red, red, b);
    K::interpolateQuarter(s, w, h, blue, blue, b);
    smoothColourDifferences(s, tile);
    K::addScaledGreen(s, w, h, c.redGreenFactor, green, red);
    K::addScaledGreen(s, w, h, c.blueGreenFactor, green, blue);

    // Detail of green, damped at strong edges, clamped against impulses,
    // shaped.
    K::detailPlane(s, w, h, green, detail, a, b, plane(kScratchC), plane(kScratchD));
    K::attenuateDetail(s, w, h, c.detailEdgeSlope, c.detailEdgeThreshold, plane(kEdge), detail);
    // The clamped detail goes to scratch first and is then copied back, so neighbours are read
    // from the unclamped plane. A mode of 0 or less skips this.
    if (c.impulseMode > 0) {
        K::clampToNeighbours(s, w, h, detail, a, c.impulseMode);
        K::copyPlane(s, w, h, a, detail);
    }
    K::shapeDetail(s, w, h, detail);

    // One positive gain is enough. The same boost goes to all three colours, which leaves their
    // differences alone, and it comes after the detail was taken from green, so detail does not
    // contain it.
    if (c.crossBoostGain > 0 || c.edgeBoostGain > 0) {
        boost.clear();
        boostEdges(s, tile);
        K::addPlanes(s, w, h, boost, red, red);
        K::addPlanes(s, w, h, boost, green, green);
        K::addPlanes(s, w, h, boost, blue, blue);
    }
    finish(s, tile, out0, out1, out2, out3);
}

void DemosaicStage::runFourColor(RenderSettings s, const uint8_t& stopFlag, int32_t left, int32_t top, int32_t right,
                                 int32_t bottom, const PlaneBuffer& input, PlaneBuffer& out0, PlaneBuffer& out1,
                                 PlaneBuffer& out2, PlaneBuffer& out3)
{
    Tile tile;
    if (!prepare(stopFlag, left, top, right, bottom, input, out0, out1, out2, out3, tile))
        return;
    const CameraProcessingValues& c = *tile.camera;
    const int32_t w = tile.w, h = tile.h;
    PlaneBuffer &mosaic = plane(kMosaic), &redSamples = plane(kRedSamples), &greenSamples = plane(kGreenSamples);
    PlaneBuffer &blueSamples = plane(kBlueSamples), &fourthSamples = plane(kFourthSamples);
    PlaneBuffer &greenAverage = plane(kGreenAverage), &red = plane(kRed), &green = plane(kGreen);
    PlaneBuffer &blue = plane(kBlue), &fourth = plane(kFourthDifference), &detail = plane(kDetail);
    PlaneBuffer &a = plane(kScratchA), &b = plane(kScratchB);

    // The loop below writes one site in four of each difference plane. Without clearing, the other
    // sites would still hold the previous tile's colours when interpolation starts.
    for (PlaneBuffer* p : {&fourth, &red, &green, &blue, &detail})
        p->clear();
    K::copyPlane(s, w, h, input, mosaic);
    // No site gains are applied here; white balance has to wait until the four colours have been
    // mixed into three.
    K::subtractBlackAndScale(s, w, h, mosaic, c.blackLevel, c.levelScale);
    K::splitBySite(s, w, h, mosaic, fourthSamples, redSamples, blueSamples, greenSamples);

    // The fourth colour and green together form a checkerboard, completed
    // like the green of a Bayer mosaic, without a direction decision.
    K::addPlanes(s, w, h, fourthSamples, greenSamples, greenAverage);
    completeGreen(s, tile, greenAverage);

    // Each colour minus the average on its own sites (fourth colour on
    // site 0, red 1, blue 2, green 3), interpolated, the average added
    // back.
    struct SiteDifference {
        const PlaneBuffer& samples;
        PlaneBuffer& difference;
        int32_t firstRow;
        int32_t firstColumn;
    };
    // The starting offsets encode the site: -8 is even and -7 odd, so red, starting at row -8 and
    // column -7, covers even rows and odd columns. Steps of 2 keep that parity through the tile.
    const SiteDifference differences[4] = {{fourthSamples, fourth, -8, -8},
                                           {redSamples, red, -8, -7},
                                           {blueSamples, blue, -7, -8},
                                           {greenSamples, green, -7, -7}};
    for (const SiteDifference& site : differences) {
        for (int32_t y = site.firstRow; y < h + 8; y += 2) {
            const int16_t* samples = site.samples.row(y);
            const int16_t* average = greenAverage.row(y);
            int16_t* out = site.difference.row(y);
            for (int32_t x = site.firstColumn; x < w + 8; x += 2)
                out[x] = wrap(int32_t{samples[x]} - average[x]);
        }
    }
    for (PlaneBuffer* p : {&fourth, &red, &green, &blue})
        K::interpolateQuarter(s, w, h, *p, *p, a);
    for (PlaneBuffer* p : {&red, &blue, &fourth, &green})
        K::addPlanes(s, w, h, *p, greenAverage, *p);
    // Red, green and blue are both inputs and outputs, so the unmixed colours are gone afterwards.
    K::mixFourColors(s, w, h, red, green, blue, fourth, red, green, blue, c.fourColorMatrix, c.fourthColorWeights);

    // White balance after the mixing. A product beyond the 16-bit range
    // saturates: a bright highlight stays bright instead of turning over
    // into a dark or negative value.
    const double balanceRed = tile.balance.whiteBalanceRed;
    const double balanceBlue = tile.balance.whiteBalanceBlue;
    forTileArea(
        w, h,
        [&](int16_t& r, int16_t& bl) {
            bl = truncToInt16(bl * balanceBlue);
            r = truncToInt16(r * balanceRed);
        },
        red, blue);

    // Luma and colour differences for suppression and smoothing, then back
    // to red, green and blue.
    forTileArea(
        w, h,
        [](int16_t& r, int16_t& g, int16_t& bl) {
            // The weights add up to 255, not 256: a grey of 1000 gives luma 996 and differences of
            // 4. Luma is parked in the green plane, so the two calls below change colour without
            // touching brightness.
            const int32_t y = (76 * r + 150 * g + 29 * bl) / 256;
            r = wrap(r - y);
            g = wrap(y);
            bl = wrap(bl - y);
        },
        red, green, blue);
    suppressChroma(tile, c.chromaSuppression);
    smoothColourDifferences(s, tile);
    forTileArea(
        w, h,
        [](int16_t& r, int16_t& g, int16_t& bl) {
            const int32_t y = g;
            const int32_t fullRed = wrap(r + y);
            const int32_t fullBlue = wrap(bl + y);
            // Solves the luma formula for green. Since 436 - 130 - 50 is 256, equal red, blue and
            // luma give that same value back. Red and blue are wrapped first so that green is
            // derived from the values actually stored.
            g = wrap((436 * y - 130 * fullRed - 50 * fullBlue) / 256);
            r = static_cast<int16_t>(fullRed);
            bl = static_cast<int16_t>(fullBlue);
        },
        red, green, blue);

    // The edge boost goes into the detail plane here, not into the colours.
    boostEdges(s, tile);
    K::detailPlane(s, w, h, greenAverage, detail, a, b, plane(kScratchC), plane(kScratchD));
    // Boost is added before damping and shaping, so both act on it too, unlike in the Bayer path.
    K::addPlanes(s, w, h, detail, plane(kBoost), detail);
    K::attenuateDetail(s, w, h, c.detailEdgeSlope, c.detailEdgeThreshold, plane(kEdge), detail);
    K::shapeDetail(s, w, h, detail);
    finish(s, tile, out0, out1, out2, out3);
}

DemosaicStage::Sharpening DemosaicStage::sharpeningFor(const UserAdjuster& adjuster, uint16_t defaultGain,
                                                       uint16_t defaultThreshold)
{
    // Lives until the function returns, so all the floating-point steps below run under it.
    XpFpuRoundingGuard nearest;
    // Overshoot and undershoot beyond the sliders' ends would turn the
    // sharpening over (below -100) or past what the kernels' 16-bit lanes
    // hold (far above 100).
    const auto slider = [](int32_t v) { return std::clamp(v, -100, 100); };
    // Maps the slider to a weight with 64 as neutral: -100 gives 0, 0 gives 64 and 100 gives 128.
    const auto weight = [&](int32_t v) { return truncToInt32((slider(v) + 100) * 0.64); };

    Sharpening result;
    result.overshootWeight = weight(adjuster.userOvershoot);
    result.undershootWeight = weight(adjuster.userUndershoot);

    const int32_t t = adjuster.userThreshold;
    const double tDefault = defaultThreshold;
    // Two straight lines meet at the camera default. With a default of 200, -50 gives 100 and 50
    // gives 220 + 200 = 420. The ends are 0 and 640 whatever the default is.
    if (t <= -100)
        result.threshold = 0;
    else if (t == 0)
        result.threshold = defaultThreshold;
    else if (t >= 100)
        result.threshold = 640;
    else if (t < 0)
        result.threshold = truncToInt32((t + 100) * 0.01 * tDefault);
    else
        result.threshold = truncToInt32(t * 0.01 * (640 - tDefault)) + defaultThreshold;

    const int32_t a = adjuster.userApComGain;
    const double gDefault = defaultGain;
    if (a <= -100) {
        result.gain = 0;
    } else if (a == 0) {
        result.gain = defaultGain;
    } else if (a >= 100) {
        result.gain = 512;
    } else if (a < 0) {
        result.gain = truncToInt32((a + 100) * 0.01 * gDefault);
    } else {
        // Squaring makes the first steps above 0 gentle. With a default of 128, a slider of 50
        // adds 0.25 * 384 = 96 and gives 224, where a straight line would give 320.
        const double share = a * 0.01;
        result.gain = truncToInt32(share * share * (512 - gDefault)) + defaultGain;
    }

    const int32_t exposure = adjuster.userExposure;
    // Negative exposure weakens sharpening, by about half for each 600 units; zero and positive
    // values leave the gain alone.
    if (exposure < 0)
        result.gain = truncToInt32(std::pow(2.0, exposure * 0.0016666666666666668) * result.gain);

    // A camera default beyond 16 bits would reach the vector form's lanes
    // with its sign turned.
    result.gain = std::clamp(result.gain, 0, 32767);
    result.threshold = std::clamp(result.threshold, 0, 32767);
    return result;
}

// Works on the caller's planes and uses none of the work planes, so it needs attach but not setup.
// The stop flag is ignored. If the source, camera record or adjuster is absent, the luma plane
// stays as it was.
void DemosaicStage::sharpen(RenderSettings settings, const uint8_t&, int32_t left, int32_t top, int32_t right,
                            int32_t bottom, const PlaneBuffer& detailPlane, PlaneBuffer& lumaPlane) const
{
    if (!m_source)
        return;
    const CameraProcessingValues* camera = m_source->cameraRecord();
    const UserAdjuster* adjuster = m_source->userAdjuster();
    if (!camera || !adjuster)
        return;
    const Sharpening sharpening = sharpeningFor(*adjuster, camera->defaultApComGain, camera->defaultApComThreshold);
    K::applySharpening(settings, 0, 0, left, top, right, bottom, sharpening.overshootWeight,
                       sharpening.undershootWeight, sharpening.gain, sharpening.threshold, detailPlane, lumaPlane);
}

} // namespace vize_moriva
