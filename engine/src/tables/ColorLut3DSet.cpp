/*
 * Keeps a camera's colour tables and 3D tables in step with the user's settings, recomputing just
 * what a change affects. build creates and allocates everything, update compares the new settings
 * with the cached ones and sets marks, and rebuild works through the marks in order of dependency.
 * Exposure, balance, gamma and tone feed the beginning table, which together with the hue and
 * saturation plane feeds the main table. Each update should be followed by rebuild before the next
 * one, because update clears most marks and replaces the cached settings.
 */
#include "engine/tables/ColorLut3DSet.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "base/XpThread.h"
#include "engine/core/EngineResult.h"
#include "engine/tables/ColorAdjustmentBuilder.h"
#include "engine/tables/ColorBalanceSettings.h"
#include "engine/tables/ColorRenderingBuilder.h"
#include "engine/tables/ContrastCurves.h"
#include "engine/tables/HueSaturationBuilders.h"
#include "engine/tables/HueSaturationTable.h"
#include "engine/tables/KlvSettings.h"
#include "engine/tables/Lut3D.h"
#include "engine/tables/ToneTableBuilder.h"
#include "engine/tables/WhiteBalanceGainCalculator.h"
#include "engine/tables/YcComp3DLut.h"
#include "records/FloatToInt.h"

namespace vize_moriva {

namespace {

constexpr int32_t kLutNodes = Lut3D::kNodesPerAxis;
constexpr int32_t kHuePlaneCells = 129;
constexpr double kAxisExponent = 1.5;
// Type codes of the tables in their stream form.
constexpr uint8_t kTypeRendering = 115;
constexpr uint8_t kTypeWorking = 119;

// A 512-entry curve from 81 points: four entries per point, straight
// between points (16-bit arithmetic), the identity 64 j from entry 320 on.
void widenContrastCurve(const int16_t (&points)[kContrastPointCount], int16_t* curve)
{
    // The last point serves as an end point only, so 81 points fill entries 0 to 319. Neighbouring
    // points 10 and 12 give 160, 168, 176 and 184, and the next group starts at 192.
    for (int32_t i = 0; i + 1 < kContrastPointCount; ++i)
        for (int32_t k = 0; k < 4; ++k)
            curve[4 * i + k] = static_cast<int16_t>(16 * points[i] + 4 * k * (points[i + 1] - points[i]));
    // Entry 320 is 20480, so the curve runs on without a step when the last point is 1280. The
    // final entry, 64 * 511 = 32704, still fits in 16 bits.
    for (int32_t j = 4 * (kContrastPointCount - 1); j < ColorLut3DSet::kContrastCurveLength; ++j)
        curve[j] = static_cast<int16_t>(64 * j);
}

// Wraps instead of clamping: 40000 becomes -25536.
int16_t low16(int32_t v)
{
    return static_cast<int16_t>(static_cast<uint16_t>(v));
}

// Lets the allocations in build stand in a plain sequence: the first failure skips the rest.
void raiseIfFailed(int code)
{
    if (code != kEngineOk)
        throw error(code);
}

} // namespace

ColorLut3DSet::ColorLut3DSet() = default;

// Defined here, where the builder and table types are complete, as std::unique_ptr needs that to
// delete them.
ColorLut3DSet::~ColorLut3DSet() = default;

// Also leaves m_mainLut null, which rebuild takes as the sign that there is nothing to fill.
// m_ycCompLut is not owned by this set and is not touched.
void ColorLut3DSet::release()
{
    m_abstractCreativeLut.reset();
    m_creativeLut.reset();
    m_beginningLut.reset();
    m_hueSatTable.reset();
    m_mainLut.reset();
    m_renderingBuilder.reset();
    m_olderHueSatBuilder.reset();
    m_newerHueSatBuilder.reset();
    m_adjustmentBuilder.reset();
    m_toneBuilder.reset();
    m_toneScratch.reset();
    m_gammaTable.reset();
    m_toneTable.reset();
    m_highlightWeights.reset();
    m_inverseGammaTable.reset();
    m_inverseToneTable.reset();
}

// The points are constants that depend on neither camera nor settings, so one call per build is
// enough.
void ColorLut3DSet::buildContrastCurves()
{
    widenContrastCurve(kLowContrastPoints, m_lowContrastCurve);
    widenContrastCurve(kHighContrastPoints, m_highContrastCurve);
}

// The processor is borrowed and must outlive its use by rebuild. The tables are allocated here but
// hold no colours until update and rebuild have run.
int ColorLut3DSet::build(DevelopmentProcessor* processor)
{
    m_processor = processor;
    buildContrastCurves();
    const int result = guardEngineCall([&] {
        m_renderingBuilder = std::make_unique<ColorRenderingBuilder>();
        m_olderHueSatBuilder = std::make_unique<OlderCameraHueSatBuilder>();
        m_newerHueSatBuilder = std::make_unique<NewerCameraHueSatBuilder>();
        m_adjustmentBuilder = std::make_unique<ColorAdjustmentBuilder>();
        m_toneBuilder = std::make_unique<ToneTableBuilder>();
        m_abstractCreativeLut = std::make_unique<Lut3D>("abstract creative 3D-LUT", kTypeRendering, kTypeRendering);
        m_beginningLut = std::make_unique<Lut3D>("beggining 3D-LUT", kTypeRendering, kTypeRendering);
        m_creativeLut = std::make_unique<Lut3D>("creative 3D-LUT", kTypeRendering, kTypeRendering);
        m_hueSatTable = std::make_unique<HueSaturationTable>();
        // The main table is the one whose output type differs from its input type, since its nodes
        // are converted to the working colour space.
        m_mainLut = std::make_unique<Lut3D>("main 3D-LUT", kTypeRendering, kTypeWorking);

        raiseIfFailed(m_abstractCreativeLut->allocate(kLutNodes, kLutNodes, kLutNodes));
        raiseIfFailed(m_beginningLut->allocate(kLutNodes, kLutNodes, kLutNodes));
        raiseIfFailed(m_creativeLut->allocate(kLutNodes, kLutNodes, kLutNodes));
        raiseIfFailed(m_hueSatTable->allocate(kHuePlaneCells, kHuePlaneCells));
        raiseIfFailed(m_mainLut->allocate(kLutNodes, kLutNodes, kLutNodes));
        raiseIfFailed(m_toneBuilder->allocate());

        m_toneScratch = std::make_unique<int16_t[]>(ToneTableBuilder::kScratchLength);
        m_gammaTable = std::make_unique<int16_t[]>(kTableLength);
        m_toneTable = std::make_unique<int16_t[]>(kTableLength);
        m_highlightWeights = std::make_unique<int16_t[]>(kInverseToneLength);
        m_inverseGammaTable = std::make_unique<int16_t[]>(kTableLength);
        m_inverseToneTable = std::make_unique<int16_t[]>(kInverseToneLength);
        return kEngineOk;
    });
    if (result != kEngineOk) {
        // A failure part way would leave some tables present and others missing, so all of them
        // are dropped together.
        release();
        return result;
    }
    m_cached = Cached{};
    m_builds = Builds{};
    // update does not clear these four marks, so setting them here makes the first rebuild that
    // finds a record produce their data, whatever the settings are.
    m_marks.cameraMatrix = m_marks.lumaWeight = m_marks.ycComp = m_marks.hueSat = 1;
    return kEngineOk;
}

// Computes no table; it only records what rebuild has to do. A setting that feeds the beginning
// table marks the main table too, because the main table is made from the beginning one.
int ColorLut3DSet::update(const UserAdjuster& a)
{
    Marks& m = m_marks;
    // rebuild leaves these seven marks set, so they are cleared here. The other four are cleared
    // by rebuild itself and survive an update whose rebuild found no record.
    m.exposure = m.balance = m.gamma = m.tone = m.contrast = m.beginningLut = m.mainLut = 0;
    const Cached& c = m_cached;

    // Another colour mode can bring another camera record, so nothing derived from the old one is
    // kept.
    if (a.userSelectColorMode != c.colorMode) {
        for (int32_t* mark : {&m.exposure, &m.balance, &m.cameraMatrix, &m.lumaWeight, &m.ycComp, &m.hueSat,
                              &m.gamma, &m.tone, &m.contrast, &m.beginningLut, &m.mainLut})
            *mark = 1;
    }
    if (a.userExposure != c.exposure)
        m.exposure = m.beginningLut = m.mainLut = 1;
    const bool balanceChanged = a.userWhiteBalanceMode != c.whiteBalanceMode || a.userColorTemp != c.colorTemp ||
                                a.userTempAdjust != c.tempAdjust || a.userColorRendering != c.colorRendering;
    const bool grayPointMoved = a.userGrayPointX0 != c.grayPointX0 || a.userGrayPointY0 != c.grayPointY0 ||
                                a.userGrayPointX1 != c.grayPointX1 || a.userGrayPointY1 != c.grayPointY1;
    // Moving the gray point matters in mode 3 alone; in other modes the new position is just
    // cached. Switching to mode 3 later sets the marks through balanceChanged.
    if (balanceChanged || (a.userWhiteBalanceMode == 3 && grayPointMoved))
        m.balance = m.beginningLut = m.mainLut = 1;
    if (a.userContrast != c.contrast)
        m.contrast = m.beginningLut = m.mainLut = 1;
    // Saturation and hue enter in the last step, so the costly beginning table can stay.
    if (a.userSaturation != c.saturation || a.userHue != c.hue)
        m.mainLut = 1;
    // This flag selects other gamma and tone builders and gives the beginning table extra inputs,
    // so a change reaches nearly every stage.
    if (a.userFlagHueTurnBlock != c.hueTurnBlock)
        m.cameraMatrix = m.gamma = m.tone = m.hueSat = m.beginningLut = m.mainLut = 1;
    if (a.userEnableKLV != c.enableKlv || a.userKLVShadow != c.klvShadow || a.userKLVHilite != c.klvHilite)
        m.beginningLut = m.mainLut = 1;

    // The values are matched to the fields by position, so this list must follow the order in
    // which Cached declares them.
    m_cached = Cached{a.userSelectColorMode, a.userExposure,     a.userWhiteBalanceMode, a.userColorTemp,
                      a.userTempAdjust,      a.userColorRendering, a.userGrayPointX0,     a.userGrayPointY0,
                      a.userGrayPointX1,     a.userGrayPointY1,  a.userSaturation,       a.userContrast,
                      a.userHue,             a.userEffectMode,   a.userFlagHueTurnBlock, a.userEnableKLV,
                      a.userKLVShadow,       a.userKLVHilite};
    return kEngineOk;
}

void ColorLut3DSet::buildExposureGain()
{
    // The factor is 1/300, so 300 exposure units make one stop. With 64 as neutral gain, exposure
    // 0 gives 64, 300 gives 128 and -300 gives 32.
    const double exponent = m_cached.exposure * 0.0033333333333333335;
    double power;
    {
        // The power as the library gives it rounding to nearest: whole
        // stops must give whole gains (128, not 127.99...).
        XpFpuRoundingGuard nearest;
        power = std::pow(2.0, exponent);
    }
    const double gain = power * 64;
    // The fraction is dropped before the limit applies. Ten stops, exposure 3000, would give 65536
    // and is held at 65535, where the cast would otherwise wrap it to 0.
    m_exposureGain = static_cast<uint16_t>(std::clamp(truncToInt32(gain), 0, 65535));
}

// Green stays at 1.0 as the reference for red and blue. Without balance settings, the as-shot and
// gray point gains passed in are all neutral.
void ColorLut3DSet::buildBalanceGains()
{
    const ColorBalanceSettings* balance = m_processor->colorBalance();
    WhiteBalanceGainCalculator calculator;
    calculator.setAsShotGains(this, balance ? balance->whiteBalanceRed() : 1.0f, 1.0f,
                              balance ? balance->whiteBalanceBlue() : 1.0f);
    calculator.setWhiteBalanceMode(m_cached.whiteBalanceMode);
    calculator.setColorTemp(m_cached.colorTemp);
    calculator.setTempAdjust(m_cached.tempAdjust);
    calculator.setColorRendering(m_cached.colorRendering);
    calculator.setGreyPointGains(balance ? balance->grayPointRed() : 1.0f, 1.0f,
                                 balance ? balance->grayPointBlue() : 1.0f);
    // Comes last because it works from the values set above; the calculator is local, so nothing
    // carries over from an earlier call.
    calculator.compute(m_balanceGains);
}

// Contrast is folded into the tone table, which is why both the tone and the contrast mark lead
// here. The record's curve has to be set before either variant is built.
void ColorLut3DSet::buildToneTable(const CameraProcessingRecord& record)
{
    m_toneBuilder->setToneCurve(record.toneCurve);
    if (m_cached.hueTurnBlock != 0)
        m_toneBuilder->buildToneTableHueTurn(m_toneTable.get(), m_toneScratch.get(), m_lowContrastCurve,
                                             m_highContrastCurve, m_cached.contrast);
    else
        m_toneBuilder->buildToneTable(m_toneTable.get(), m_toneScratch.get(), m_lowContrastCurve,
                                      m_highContrastCurve, m_cached.contrast);
}

void ColorLut3DSet::buildHighlightWeights(const CameraProcessingRecord& record)
{
    // Full weight up to the lower limit, none from the upper one on,
    // straight between. Limits that meet or cross leave no span between
    // them, so the division is never reached there.
    const int32_t lo = record.fixedRegs[14];
    // With limits 1000 and 2024 the slope is -1, so a table value of 1512 gets 1024 - 512 = 512.
    const int32_t hi = record.fixedRegs[15];
    for (int32_t i = 0; i < kInverseToneLength; ++i) {
        const int32_t t = m_inverseToneTable[i];
        int16_t w;
        if (t <= lo)
            w = 1024;
        else if (t >= hi)
            w = 0;
        else
            w = truncToInt16(-1024.0 / (hi - lo) * (t - lo) + 1024);
        m_highlightWeights[i] = w;
    }
}

// The builder object lives on between calls, so its inputs are handed over anew each time before
// the final build.
void ColorLut3DSet::buildBeginningLut(const CameraProcessingRecord& record)
{
    ColorRenderingBuilder& b = *m_renderingBuilder;
    const int32_t mode = m_cached.hueTurnBlock;
    b.setCameraRecord(&record);
    b.setSources(m_processor->klvSettings(), m_processor);
    b.setRenderingMode(mode);
    b.setGammaTable(m_gammaTable.get(), m_inverseGammaTable.get());
    b.setToneTable(m_toneTable.get(), m_inverseToneTable.get());
    if (mode != 0) {
        // The weights are computed from m_inverseToneTable, so this stays after setToneTable,
        // which is handed that array.
        buildHighlightWeights(record);
        b.setLumaWeights(m_lumaWeights);
        b.setExposureGain(static_cast<int16_t>(m_exposureGain));
        b.setCameraMatrix(m_cameraMatrix, m_exposureGain, m_balanceGains, m_balanceMatrix);
        b.setHighlightWeights(m_highlightWeights.get());
    }
    b.setRenderingParameters(m_processor->modelClass(), m_cached.whiteBalanceMode, m_renderingMatrix);
    m_beginningLut->buildAxisTables(kAxisExponent);
    b.build(*m_beginningLut);
}

// Class 256 takes the newer builder here, yet its plane is still read:
// ColorAdjustmentBuilder::build skips the plane only above 256.
void ColorLut3DSet::buildHueSaturationPlane(const CameraProcessingRecord& record)
{
    if (m_processor->modelClass() >= 256) {
        m_newerHueSatBuilder->setSizes(kHuePlaneCells, kHuePlaneCells);
        m_newerHueSatBuilder->build(*m_hueSatTable);
        return;
    }
    OlderCameraHueSatBuilder& b = *m_olderHueSatBuilder;
    b.setSizes(kHuePlaneCells, kHuePlaneCells);
    b.setParameterBlocks(record.hueSatBlocks, record.hueSatWeights[0], record.hueSatWeights[1], record.asShot);
    b.setRegionParameters(record.hueRegionParameters);
    b.setWhiteBalanceMode(m_cached.whiteBalanceMode);
    const UserAdjuster* adjuster = m_processor->adjuster();
    // The live adjuster's flag goes first; the cached one stands in when the processor has no
    // adjuster.
    b.build(*m_hueSatTable, adjuster ? adjuster->userFlagHueTurnBlock : m_cached.hueTurnBlock);
}

// Needs a current beginning table and hue plane, as each main node starts from the beginning node
// at the same position. The builder turns saturation into a gain with 1024 as neutral, so 50 gives
// 1536.
void ColorLut3DSet::buildMainLut()
{
    ColorAdjustmentBuilder& b = *m_adjustmentBuilder;
    b.setSizes(kLutNodes, kLutNodes, kLutNodes);
    b.setSaturation(low16(m_cached.saturation));
    b.setHue(low16(m_cached.hue));
    b.setHueTurnBlock(m_cached.hueTurnBlock);
    b.setModelClass(m_processor->modelClass());
    b.setColorModeParameter(m_processor->colorModeParameter());
    m_mainLut->buildAxisTables(kAxisExponent);
    b.build(*m_mainLut, *m_beginningLut, *m_hueSatTable, m_ycCompLut);
}

// The order of the steps is the order of dependency and must be kept. Without a processor, record
// or main table it reports success and leaves the marks as they are.
int ColorLut3DSet::rebuild()
{
    const CameraProcessingRecord* record = m_processor ? m_processor->cameraRecord() : nullptr;
    if (!record || !m_mainLut)
        return kEngineOk;
    Marks& m = m_marks;
    const bool hueTurn = m_cached.hueTurnBlock != 0;

    if (m.exposure == 1)
        buildExposureGain();
    if (m.balance == 1)
        buildBalanceGains();
    if (m.cameraMatrix == 1) {
        // Nine matrix entries and then three weights for the fourth colour fill the twelve places
        // of m_cameraMatrix.
        std::copy_n(record->fourColorMatrix, 9, m_cameraMatrix);
        std::copy_n(record->fourthColorWeights, 3, m_cameraMatrix + 9);
        m.cameraMatrix = 0;
    }
    if (m.gamma == 1) {
        m_toneBuilder->setGammaCurve(record->gammaCurve);
        if (hueTurn)
            m_toneBuilder->buildGammaTableHueTurn(m_gammaTable.get());
        else
            m_toneBuilder->buildGammaTable(m_gammaTable.get());
        ++m_builds.gamma;
    }
    if (m.lumaWeight == 1) {
        // Multiplied in 32 bits and then cut to 16: weights from -256 to 255 keep their value,
        // with 255 giving 32640.
        for (int32_t c = 0; c < 3; ++c)
            m_lumaWeights[c] = low16(int32_t{record->lumaWeights[c]} * 128);
        m.lumaWeight = 0;
    }
    if (m.tone == 1) {
        buildToneTable(*record);
        ++m_builds.tone;
    }
    if (m.ycComp == 1) {
        const int32_t parameter = m_processor->colorModeParameter();
        // Parameters 0 and -1 share the first table; any other value takes the second.
        const int32_t variant = parameter == 0 || parameter == -1 ? 0 : 1;
        // The two tables exist from start-up; should one be missing and
        // beyond building, the previous choice stands.
        guardEngineCall([&] {
            m_ycCompLut = &ycCompInstance(variant);
            return kEngineOk;
        });
        m.ycComp = 0;
    }
    // After a colour mode change both this mark and the tone mark are set, so the tone counter
    // rises by two in one rebuild.
    if (m.contrast == 1) {
        buildToneTable(*record);
        ++m_builds.tone;
    }
    // Stands after gamma, tone and contrast because it reads their tables; placed earlier, it
    // would use those of the previous settings.
    if (m.beginningLut == 1) {
        buildBeginningLut(*record);
        ++m_builds.beginningLut;
    }
    if (m.hueSat == 1) {
        buildHueSaturationPlane(*record);
        m.hueSat = 0;
        ++m_builds.hueSat;
    }
    // Runs last, since it combines the beginning table, the hue plane and the compression table
    // chosen above.
    if (m.mainLut == 1) {
        buildMainLut();
        ++m_builds.mainLut;
    }
    return kEngineOk;
}

} // namespace vize_moriva
