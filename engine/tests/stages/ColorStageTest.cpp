/*
 * Checks the colour stage both step by step, through its static functions, and as a whole through
 * run and toRgb. Pixels travel in three planes: the balance step works on the three colour
 * channels, the split turns them into a red difference, a luma and a blue difference in planes a,
 * b and c, and convertToRgb turns those back. Expected values are worked out by hand for single
 * pixels, while the vector forms are compared with the scalar form on seeded random planes,
 * margins included. Tables come either from a ColorStageTables filled in by the test or from a
 * StageProcessor.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "StageProcessor.h"
#include "engine/core/EngineResult.h"
#include "engine/core/KernelForms.h"
#include "engine/stages/ColorStage.h"

namespace color_stage_test {

using namespace vize_moriva;

namespace {

// Sets the one switch that run and toRgb are tested with; the static steps take their form as an
// argument instead.
RenderSettings settingsFor(bool vector)
{
    RenderSettings s;
    s[RenderSettings::kVectorKernels] = vector ? 1 : 0;
    return s;
}

struct Planes {
    PlaneBuffer a{"a"}, b{"b"}, c{"c"};

    explicit Planes(int32_t w = 40, int32_t h = 6)
    {
        // A margin of 8 samples surrounds each plane, and clearing makes every pixel that a test
        // does not set read 0.
        for (PlaneBuffer* p : {&a, &b, &c}) {
            EXPECT_EQ(p->allocate(w, h, 8), 0);
            p->clear();
        }
    }
    void set(int32_t x, int32_t y, int32_t va, int32_t vb, int32_t vc)
    {
        *a.pixel(x, y) = static_cast<int16_t>(va);
        *b.pixel(x, y) = static_cast<int16_t>(vb);
        *c.pixel(x, y) = static_cast<int16_t>(vc);
    }
    void randomise(uint32_t seed, int32_t lo, int32_t hi)
    {
        // Fills the whole allocation, margins too, so that a write outside the rectangle shows up
        // when two sets are compared. The same seed and range give the same samples, which is how
        // two sets start out equal.
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> dist(lo, hi);
        for (PlaneBuffer* p : {&a, &b, &c}) {
            int16_t* s = const_cast<int16_t*>(p->allocation());
            for (int32_t i = 0; i < p->sampleCount(); ++i)
                s[i] = static_cast<int16_t>(dist(rng));
        }
    }
    std::vector<int16_t> all() const
    {
        // The three allocations follow one another as a, b, c, so a sample of plane k lies at k *
        // sampleCount() plus its offset in the allocation.
        std::vector<int16_t> v;
        for (const PlaneBuffer* p : {&a, &b, &c})
            v.insert(v.end(), p->allocation(), p->allocation() + p->sampleCount());
        return v;
    }
};

// Tables that change nothing: gamma, inverse gamma and tone the identity.
struct IdentityTables {
    // The tables in t point into this vector, so the object must outlive each copy made of t and
    // must not be copied itself.
    std::vector<int16_t> identity;
    ColorStageTables t;
    IdentityTables() : identity(65536)
    {
        // Entry i holds i - 32768: entry 0 is -32768, entry 32768 is 0 and entry 65535 is 32767,
        // so a signed value v finds itself at index v + 32768.
        for (int32_t i = 0; i < 65536; ++i)
            identity[i] = static_cast<int16_t>(i - 32768);
        t.gammaTable = t.toneTable = t.inverseGammaTable = identity.data();
    }
};

// Both ends are included, so this covers the whole 40 x 6 plane without its margins.
const InclusiveRect kRect{0, 0, 39, 5};

TEST(ColorStageTest, NeutralGreyWithUnitGainsAndIdentityMatrixPassesTheBalanceStep)
{
    ColorStageTables t; // gains 1.0, exposure 1.0, KLV 1.0
    t.identityMatrix = true;
    t.cameraMatrix[1] = 500; // ignored under the identity flag
    // Grey in must come out as the same grey in either form, since unit gains and an identity
    // matrix leave each channel alone.
    for (bool vector : {false, true}) {
        Planes in, out;
        for (int32_t x = 0; x < 40; ++x)
            in.set(x, 0, 200 * x, 200 * x, 200 * x);
        ColorStage::applyBalanceAndMatrix(t, vector, kRect, in.a, in.b, in.c, out.a, out.b, out.c);
        for (int32_t x = 0; x < 40; ++x) {
            const int32_t v = std::min(200 * x, 7928); // the input clip of hue-turn 0
            EXPECT_EQ(*out.a.pixel(x, 0), v) << x;
            EXPECT_EQ(*out.b.pixel(x, 0), v) << x;
            EXPECT_EQ(*out.c.pixel(x, 0), v) << x;
        }
    }
}

TEST(ColorStageTest, HueTurnLiftsTheBalanceClipsAndLimitsSuppressionToModelZero)
{
    ColorStageTables t;
    Planes in, out;
    // Values beyond both clips: without the hue turn 12000 comes down to 7928 and -6000 up to
    // -3840, with it all three channels pass unchanged.
    in.set(0, 0, 12000, -6000, 9000);
    t.hueTurn = 0;
    ColorStage::applyBalanceAndMatrix(t, false, kRect, in.a, in.b, in.c, out.a, out.b, out.c);
    EXPECT_EQ(*out.a.pixel(0, 0), 7928);
    EXPECT_EQ(*out.b.pixel(0, 0), -3840);
    t.hueTurn = 1;
    ColorStage::applyBalanceAndMatrix(t, false, kRect, in.a, in.b, in.c, out.a, out.b, out.c);
    EXPECT_EQ(*out.a.pixel(0, 0), 12000);
    EXPECT_EQ(*out.b.pixel(0, 0), -6000);
    EXPECT_EQ(*out.c.pixel(0, 0), 9000);

    // Suppression scales colour by at most 255/256: visible on any colour.
    IdentityTables id;
    id.t.chromaHigh = 12000;
    id.t.chromaSlope = 100;
    id.t.chromaLowRatio = 2000;
    ColorStage stage;
    // The stage holds on to the address, so the changes the lambda below makes to id.t take effect
    // at the next run without attaching again.
    stage.attach(&id.t);
    auto redAfterRun = [&](int32_t hueTurn, int32_t model) {
        id.t.hueTurn = hueTurn;
        id.t.modelCode = model;
        Planes p;
        p.set(0, 0, 6000, 3000, 3000);
        EXPECT_EQ(stage.run(settingsFor(false), nullptr, kRect, p.a, p.b, p.c, p.a, p.b, p.c), 0);
        return *p.a.pixel(0, 0);
    };
    // Red less luma, with weights that add up to 8192: the luma is 31923000 >> 13 = 3896, which
    // leaves 2104. Suppression at 255/256 then gives 2095, so the two outcomes can be told apart.
    const int32_t plain = 6000 - ((2449 * 6000 + 4809 * 3000 + 934 * 3000) >> 13);
    EXPECT_EQ(redAfterRun(1, 5), plain);
    // The hue turn switches suppression off for model 5 but not for model 0; without the hue turn
    // model 5 is suppressed as well.
    EXPECT_EQ(redAfterRun(1, 0), (255 * plain) >> 8);
    EXPECT_EQ(redAfterRun(0, 5), (255 * plain) >> 8);
}

TEST(ColorStageTest, EqualChannelsGiveNoColourDifferences)
{
    ColorStageTables t;
    // These weights add up to 256 * 128 = 32768, and the shift by 13 then makes the luma four
    // times the grey value. From x = 26 on, where v = 8400 would give 33600, it saturates at
    // 32767.
    t.lumaWeights[0] = 54 << 7;
    t.lumaWeights[1] = 183 << 7;
    t.lumaWeights[2] = 19 << 7;
    for (bool vector : {false, true}) {
        Planes p;
        for (int32_t x = 0; x < 40; ++x)
            p.set(x, 1, 400 * x - 2000, 400 * x - 2000, 400 * x - 2000);
        ColorStage::splitLumaChroma(t, vector, kRect, p.a, p.b, p.c);
        for (int32_t x = 0; x < 40; ++x) {
            const int32_t v = 400 * x - 2000;
            // Planes a and c now hold the colour differences, which vanish when the three channels
            // are equal; plane b holds the luma.
            EXPECT_EQ(*p.a.pixel(x, 1), 0) << x;
            EXPECT_EQ(*p.c.pixel(x, 1), 0) << x;
            EXPECT_EQ(*p.b.pixel(x, 1), std::min((256 * 128 * v) >> 13, 32767)) << x; // saturated
        }
    }
}

TEST(ColorStageTest, ToRgbOfGreyIsItsLumaAndStaysInRange)
{
    for (bool vector : {false, true}) {
        Planes p;
        // The first and last lumas lie outside 0 to 16383 and have to be clamped; the others must
        // pass as they are because both colour differences are 0.
        const int32_t lumas[5] = {-5000, 0, 8000, 16383, 20000};
        for (int32_t x = 0; x < 5; ++x)
            p.set(x, 0, 0, lumas[x], 0);
        ColorStage::convertToRgb(vector, InclusiveRect{0, 0, 4, 0}, p.a, p.b, p.c);
        for (int32_t x = 0; x < 5; ++x) {
            const int32_t v = std::clamp(lumas[x], 0, 16383);
            EXPECT_EQ(*p.a.pixel(x, 0), v);
            EXPECT_EQ(*p.b.pixel(x, 0), v);
            EXPECT_EQ(*p.c.pixel(x, 0), v);
        }

        Planes any;
        // Random differences and lumas over the full 16-bit range drive the conversion far out of
        // gamut, where just the limits of the result can be stated.
        any.randomise(17, -32768, 32767);
        ColorStage::convertToRgb(vector, kRect, any.a, any.b, any.c);
        for (const PlaneBuffer* plane : {&any.a, &any.b, &any.c})
            for (int32_t y = 0; y <= kRect.y1; ++y)
                for (int32_t x = 0; x <= kRect.x1; ++x) {
                    ASSERT_GE(*plane->pixel(x, y), 0);
                    ASSERT_LE(*plane->pixel(x, y), 16383);
                }
    }
}

TEST(ColorStageTest, Effects)
{
    ColorStageTables t;
    const InclusiveRect row{0, 0, 3, 0};
    // The arguments follow the planes a, b, c. The effect number stays in t after the call, and
    // each call starts from fresh planes.
    auto after = [&](int32_t effect, int32_t cr, int32_t y, int32_t cb) {
        t.effectMode = effect;
        Planes p;
        p.set(0, 0, cr, y, cb);
        ColorStage::applyEffect(t, row, p.a, p.b, p.c);
        return std::vector<int32_t>{*p.a.pixel(0, 0), *p.b.pixel(0, 0), *p.c.pixel(0, 0)};
    };
    // Effect 6 negates both colour differences and mirrors the luma in 16383.
    EXPECT_EQ(after(6, 300, 0, -200), (std::vector<int32_t>{-300, 16383, 200}));
    EXPECT_EQ(after(6, 300, 16383, -200), (std::vector<int32_t>{-300, 0, 200}));
    // Effect 5 brings the luma down to a multiple of 2048: 9000 lies between 4 * 2048 = 8192 and 5
    // * 2048 = 10240 and becomes 8192.
    for (int32_t y : {0, 2047, 2048, 9000, 16383})
        EXPECT_EQ(after(5, 10, y, 20)[1] % 2048, 0) << y;
    EXPECT_EQ(after(5, 10, 9000, 20), (std::vector<int32_t>{10, 8192, 20}));
    EXPECT_EQ(after(4, 300, 5000, -200), (std::vector<int32_t>{0, 5000, 0}));
    // Effect 3 gives a colourless pixel a fixed tint and keeps its luma. The tint is weaker in the
    // dark: at 1000 both differences are about 0.74 of those at 5000.
    EXPECT_EQ(after(3, 0, 5000, 0), (std::vector<int32_t>{832, 5000, -1152}));
    EXPECT_EQ(after(3, 0, 1000, 0), (std::vector<int32_t>{619, 1000, -857}));
    EXPECT_EQ(after(0, 1, 2, 3), (std::vector<int32_t>{1, 2, 3}));
    // Effect 1 looks up the camera's own mode, so the result has to be that of effect 4 above.
    t.cameraEffectMode = 4; // effect 1: the camera's own
    EXPECT_EQ(after(1, 300, 5000, -200), (std::vector<int32_t>{0, 5000, 0}));
}

TEST(ColorStageTest, VectorFormsMatchTheScalarOnesWithoutHueTurnAndWriteOnlyTheRectangle)
{
    if (!ColorStage::vectorFormsBuilt())
        GTEST_SKIP() << "no vector forms in this build";
    ColorStageTables t;
    const int16_t matrix[9] = {1400, -300, -76, -200, 1300, -76, 40, -500, 1484};
    std::copy(matrix, matrix + 9, t.cameraMatrix);
    t.balanceGains[0] = 1900;
    t.balanceGains[2] = 1500;
    t.exposureGain = 90;
    t.klvGain = 300;
    t.lumaWeights[0] = 2000;
    t.lumaWeights[1] = 5000;
    t.lumaWeights[2] = 1192;
    const InclusiveRect odd{3, 1, 33, 4}; // 31 wide: a short group at the end of every row

    // Runs one step on equal planes in the scalar form and then under each instruction set. Whole
    // allocations are compared, so the vector form may neither differ inside the rectangle nor
    // touch a sample outside it.
    auto both = [&](auto step, int32_t lo, int32_t hi, uint32_t seed) {
        Planes scalar;
        scalar.randomise(seed, lo, hi);
        step(false, scalar);
        for (VectorIsa isa : {VectorIsa::Sse2, VectorIsa::Avx2}) {
            // The override holds until the end of this pass of the loop, so it must be in place
            // before the step runs. The message names the set really in force, which may differ
            // from the one asked for.
            const VectorIsaOverride forced(isa);
            Planes vector;
            vector.randomise(seed, lo, hi);
            step(true, vector);
            EXPECT_EQ(scalar.all(), vector.all()) << vectorIsaName(vectorIsa());
        }
    };
    both([&](bool v, Planes& p) { ColorStage::applyBalanceAndMatrix(t, v, odd, p.a, p.b, p.c, p.a, p.b, p.c); },
         -16384, 32767, 1);
    both([&](bool v, Planes& p) { ColorStage::splitLumaChroma(t, v, odd, p.a, p.b, p.c); }, -16384, 16383, 2);
    both([&](bool v, Planes& p) { ColorStage::convertToRgb(v, odd, p.a, p.b, p.c); }, -32768, 32767, 3);

    // With the hue-turn flag the gains are folded into the matrix: close,
    // not equal, and again only inside the rectangle.
    t.hueTurn = 1;
    Planes scalar, vector;
    scalar.randomise(4, 0, 9000);
    vector.randomise(4, 0, 9000);
    // Taken before the step, which works in place, so that the samples outside the rectangle can
    // be compared afterwards.
    const auto before = vector.all();
    ColorStage::applyBalanceAndMatrix(t, false, odd, scalar.a, scalar.b, scalar.c, scalar.a, scalar.b, scalar.c);
    ColorStage::applyBalanceAndMatrix(t, true, odd, vector.a, vector.b, vector.c, vector.a, vector.b, vector.c);
    const auto s = scalar.all(), v = vector.all();
    // The allowed gap grows with the value: 64 at 0 and 64 + 200 = 264 at 8000. Outside the
    // rectangle both sets still hold the same seeded samples.
    for (size_t i = 0; i < s.size(); ++i)
        ASSERT_NEAR(s[i], v[i], 64 + std::abs(s[i]) / 40) << i;
    for (const PlaneBuffer* plane : {&vector.a, &vector.b, &vector.c}) {
        // Where this plane's samples start in the joined vector that all() returns.
        const size_t base = static_cast<size_t>(plane == &vector.a ? 0 : (plane == &vector.b ? 1 : 2)) *
                            static_cast<size_t>(plane->sampleCount());
        // Runs over the margins of 8 samples as well as the 40 x 6 pixels.
        for (int32_t y = -8; y < 6 + 8; ++y)
            for (int32_t x = -8; x < 40 + 8; ++x) {
                if (y >= odd.y0 && y <= odd.y1 && x >= odd.x0 && x <= odd.x1)
                    continue;
                const size_t at = base + static_cast<size_t>(plane->pixel(x, y) - plane->allocation());
                ASSERT_EQ(v[at], before[at]) << x << "," << y;
            }
    }
}

// The exact vector forms (the scalar results eight or sixteen pixels at a
// time) give the scalar form's bytes in each instruction set for either
// hue-turn flag, over the whole 16-bit
// range, with gains at the edge of 16 bits and with gains, matrices and
// weights too large for 32-bit lanes (which take the scalar form).
TEST(ColorStageTest, ExactVectorFormsGiveTheScalarBytesForEveryInput)
{
    if (!exactVectorFormsBuilt())
        GTEST_SKIP() << "no vector forms in this build";
    struct Case {
        const char* name;
        int16_t matrix[9];
        int32_t redGain, exposureGain, klvGain;
        int16_t luma[3];
    };
    // The rows "near 2^16" have magnitudes that add up to 65535, as in 30000 + 20000 + 15535. With
    // a sample of -32768 the sum can reach 32768 * 65535 = 2147450880, just below 2^31. The last
    // case goes past that with a row of 65635, and its luma weights add up to 65536, which reaches
    // 2^31 exactly.
    const Case cases[] = {
        {"camera", {1400, -300, -76, -200, 1300, -76, 40, -500, 1484}, 1900, 90, 300, {2000, 5000, 1192}},
        {"gain at the 16-bit edge", {1024, 0, 0, 0, 1024, 0, 0, 0, 1024}, 32767, 64, 256, {2449, 4809, 934}},
        {"gain beyond 16 bits", {1024, 0, 0, 0, 1024, 0, 0, 0, 1024}, 32768, 64, 256, {2449, 4809, 934}},
        {"matrix rows near 2^16", {30000, -20000, 15535, -32768, 32767, 0, 1, 2, 3}, 1024, 64, 256, {2449, 4809, 934}},
        {"matrix rows beyond", {32767, -32768, 100, 0, 0, 0, 0, 0, 0}, 1024, 64, 256, {32767, 32767, 2}},
    };
    const InclusiveRect odd{3, 1, 33, 4};
    for (const Case& c : cases)
        for (int32_t hueTurn : {0, 1}) {
            SCOPED_TRACE(::testing::Message() << c.name << ", hue turn " << hueTurn);
            ColorStageTables t;
            std::copy(c.matrix, c.matrix + 9, t.cameraMatrix);
            t.balanceGains[0] = c.redGain;
            t.exposureGain = c.exposureGain;
            t.klvGain = c.klvGain;
            std::copy(c.luma, c.luma + 3, t.lumaWeights);
            t.hueTurn = hueTurn;
            // Unlike the test above, this one uses the full sample range for each step and asks
            // for equality with the hue turn too.
            auto both = [&](auto step, uint32_t seed) {
                Planes scalar;
                scalar.randomise(seed, -32768, 32767);
                step(KernelForm::Scalar, scalar);
                for (VectorIsa isa : {VectorIsa::Sse2, VectorIsa::Avx2}) {
                    if (!vectorIsaSupported(isa))
                        continue; // the processor lacks it
                    const VectorIsaOverride forced(isa);
                    Planes exact;
                    exact.randomise(seed, -32768, 32767);
                    step(KernelForm::ExactVector, exact);
                    EXPECT_EQ(scalar.all(), exact.all()) << vectorIsaName(isa);
                }
            };
            both([&](KernelForm f, Planes& p) {
                ColorStage::applyBalanceAndMatrix(t, f, odd, p.a, p.b, p.c, p.a, p.b, p.c);
            }, 5);
            both([&](KernelForm f, Planes& p) { ColorStage::splitLumaChroma(t, f, odd, p.a, p.b, p.c); }, 6);
            both([&](KernelForm f, Planes& p) { ColorStage::convertToRgb(f, odd, p.a, p.b, p.c); }, 7);
        }
}

TEST(ColorStageTest, ChromaSuppressionIsLeftOutWhereItWouldDivideByZero)
{
    IdentityTables id;
    id.t.chromaSlope = 100;
    id.t.chromaLowRatio = 2000;
    // One pass for each setting that may not be 0: chromaHigh, klvGain, exposureGain. The step
    // must then return false and leave the colour as it was.
    for (int32_t which = 0; which < 3; ++which) {
        ColorStageTables t = id.t;
        t.chromaHigh = which == 0 ? 0 : 12000;
        t.klvGain = which == 1 ? 0 : 256;
        t.exposureGain = which == 2 ? 0 : 64;
        Planes p;
        p.set(0, 0, 600, 16000, -300);
        EXPECT_FALSE(ColorStage::suppressChroma(t, kRect, p.a, p.b, p.c)) << which;
        EXPECT_EQ(*p.a.pixel(0, 0), 600);
    }
    // Bright pixels lose their colour.
    ColorStageTables t = id.t;
    // The luma of 16000 lies above this limit, so both differences have to move towards 0, the
    // negative one upwards.
    t.chromaHigh = 12000;
    Planes p;
    p.set(0, 0, 600, 16000, -300);
    EXPECT_TRUE(ColorStage::suppressChroma(t, kRect, p.a, p.b, p.c));
    EXPECT_LT(*p.a.pixel(0, 0), 600);
    EXPECT_GT(*p.c.pixel(0, 0), -300);
}

TEST(ColorStageTest, RunRefusesRectanglesOutsideThePlanesAndNeedsTables)
{
    IdentityTables id;
    ColorStage stage;
    Planes p;
    // Nothing is attached yet, so run has no tables to work with and must say so even though the
    // rectangle fits.
    EXPECT_EQ(stage.run(settingsFor(false), nullptr, kRect, p.a, p.b, p.c, p.a, p.b, p.c), kEngineCannotOpen);
    stage.attach(&id.t);
    // The right edge is inclusive, so 40 is one column too many for a plane 40 wide. The margin
    // does not count as room, which is also why row -1 is refused below.
    EXPECT_EQ(stage.run(settingsFor(false), nullptr, InclusiveRect{0, 0, 40, 5}, p.a, p.b, p.c, p.a, p.b, p.c),
              kEngineNotAvailable);
    EXPECT_EQ(stage.toRgb(settingsFor(false), nullptr, InclusiveRect{0, -1, 3, 5}, p.a, p.b, p.c),
              kEngineNotAvailable);
    p.randomise(8, 0, 9000);
    const auto before = p.all();
    // A cancel flag that is already set makes both calls return 0 without touching a sample, so 0
    // does not tell a caller that the work was done.
    const char cancel = 1;
    EXPECT_EQ(stage.run(settingsFor(false), &cancel, kRect, p.a, p.b, p.c, p.a, p.b, p.c), 0);
    EXPECT_EQ(stage.toRgb(settingsFor(true), &cancel, kRect, p.a, p.b, p.c), 0);
    EXPECT_EQ(p.all(), before);
}

TEST(ColorStageTest, TablesTakeWhatTheProcessorHolds)
{
    StageProcessor processor;
    CameraProcessingRecord& rec = processor.record();
    rec.modeRegisters[1] = 9000;
    rec.modeRegisters[2] = 120;
    rec.modeRegisters[3] = 1500;
    rec.effectMode = 4;
    const int32_t fourColour[4] = {11, 0, 2, 1};
    std::copy(fourColour, fourColour + 4, rec.cfaPattern);
    processor.adjustment().userEffectMode = 1;
    processor.adjustment().userFlagHueTurnBlock = 0;
    // The record and the adjustment are filled in before the tables are rebuilt, and the stage's
    // tables are taken after that.
    processor.rebuildTables();
    ColorStageTables t;
    t.takeFromProcessor(processor);
    EXPECT_EQ(t.chromaHigh, 9000);
    EXPECT_EQ(t.chromaSlope, 120);
    EXPECT_EQ(t.chromaLowRatio, 1500);
    EXPECT_EQ(t.cameraEffectMode, 4);
    EXPECT_EQ(t.effectMode, 1);
    EXPECT_EQ(t.hueTurn, 0);
    EXPECT_TRUE(t.identityMatrix);
    EXPECT_EQ(t.klvGain, 256); // KLV off
    EXPECT_EQ(t.modelCode, processor.modelCode());

    // Attached to the processor, run takes these afresh: here the camera's
    // monochrome effect.
    ColorStage stage;
    // Attached this way, the stage needs no takeFromProcessor call by the test. Effect 1 leads to
    // the camera's mode 4, which clears both differences and keeps the luma in plane b.
    stage.attach(&processor);
    Planes p;
    p.set(0, 0, 6000, 3000, 3000);
    EXPECT_EQ(stage.run(settingsFor(false), nullptr, kRect, p.a, p.b, p.c, p.a, p.b, p.c), 0);
    EXPECT_EQ(*p.a.pixel(0, 0), 0);
    EXPECT_EQ(*p.c.pixel(0, 0), 0);
    EXPECT_GT(*p.b.pixel(0, 0), 0);
}

} // namespace

} // namespace color_stage_test
