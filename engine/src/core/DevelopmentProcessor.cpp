/*
 * Keeps the camera record, the user's settings and the tables derived from them in step. setup
 * creates them all, setCameraRecord and setAdjuster take new inputs, and rebuild then makes the
 * tables from what was stored. These four hold m_tablesLock exclusively while they change the
 * members; the first three also raise m_generation, which marks that the inputs changed.
 * applyAdjuster and grayPointGains take no lock themselves and rely on their caller, as rebuild
 * does, to hold it.
 */
#include "engine/core/DevelopmentProcessor.h"

#include <algorithm>

#include "base/XpThread.h"
#include "engine/core/CameraParameterSet.h"
#include "engine/core/EngineResult.h"
#include "engine/core/PlaneBuffer.h"
#include "engine/tables/ColorBalanceSettings.h"
#include "engine/tables/ColorLut3DSet.h"
#include "engine/tables/KlvSettings.h"
#include "engine/tables/NoiseReductionTables.h"

namespace vize_moriva {

DevelopmentProcessor::DevelopmentProcessor() = default;

DevelopmentProcessor::~DevelopmentProcessor() = default;

int DevelopmentProcessor::setup(PlaneBuffer* rawPlane, RawTileDocument* document)
{
    std::unique_ptr<CameraProcessingRecord> record;
    std::unique_ptr<UserAdjuster> adjuster;
    std::unique_ptr<NoiseReductionTables> noiseReduction;
    std::unique_ptr<ColorBalanceSettings> colorBalance;
    std::unique_ptr<KlvSettings> klv;
    std::unique_ptr<ColorLut3DSet> lutSet;
    // Everything is made aside; a failure leaves the processor as it was.
    const int result = guardEngineCall([&] {
        record = std::make_unique<CameraProcessingRecord>("");
        adjuster = std::make_unique<UserAdjuster>();
        noiseReduction = std::make_unique<NoiseReductionTables>();
        colorBalance = std::make_unique<ColorBalanceSettings>();
        klv = std::make_unique<KlvSettings>();
        lutSet = std::make_unique<ColorLut3DSet>();
        // Each step runs only if the one before succeeded, so the first failing code is the one
        // returned.
        int code = noiseReduction->attach(this);
        if (code == kEngineOk)
            code = colorBalance->attach(this);
        if (code == kEngineOk)
            code = klv->attach(this);
        if (code == kEngineOk)
            code = lutSet->build(this);
        return code;
    });
    if (result != kEngineOk)
        return result;

    // Locked only for the handover; the slow construction above does not hold up readers.
    std::unique_lock lock(m_tablesLock);
    // The document and the plane are kept as plain pointers and must outlive their use here.
    m_document = document;
    m_rawPlane = rawPlane;
    m_colorMode = 0;
    m_colorModeParameter = -1;
    m_modelCode = -1;
    m_cameraRecord = std::move(record);
    m_adjuster = std::move(adjuster);
    m_noiseReductionTables = std::move(noiseReduction);
    m_colorBalance = std::move(colorBalance);
    m_klvSettings = std::move(klv);
    m_colorLutSet = std::move(lutSet);
    m_noiseReductionStale = true;
    // Raised after the members are stored, with release order, so a thread that reads the new
    // number with acquire order also sees them.
    m_generation.fetch_add(1, std::memory_order_release);
    return kEngineOk;
}

bool DevelopmentProcessor::adjusterEquals(const DevelopmentProcessor& other) const
{
    // Two processors without an adjuster count as equal, one with and one without do not. No lock
    // is taken, so neither adjuster may change meanwhile.
    if (!m_adjuster || !other.m_adjuster)
        return !m_adjuster && !other.m_adjuster;
    return m_adjuster->equals(*other.m_adjuster);
}

void DevelopmentProcessor::setAdjuster(const UserAdjuster& adjuster)
{
    std::unique_lock lock(m_tablesLock);
    if (!m_adjuster)
        return;
    m_adjuster->assign(&adjuster);
    // Compared before setFromAdjuster below hands the new values to the tables; afterwards the
    // difference would be gone. The flag is only ever set here, so it survives several changes
    // until the next rebuild.
    const NoiseReductionTables& nr = *m_noiseReductionTables;
    if (nr.enabled() != (m_adjuster->userEnableNR != 0) || nr.nrAmount() != m_adjuster->userNRAmout ||
        nr.nrChroma() != m_adjuster->userNRChroma || nr.nrEdge() != m_adjuster->userNREdge)
        m_noiseReductionStale = true;
    m_noiseReductionTables->setFromAdjuster(*m_adjuster);
    m_colorBalance->setFromAdjuster(*m_adjuster);
    m_klvSettings->setFromAdjuster(*m_adjuster);
    m_colorLutSet->update(*m_adjuster);
    m_generation.fetch_add(1, std::memory_order_release);
}

void DevelopmentProcessor::rebuild()
{
    std::unique_lock lock(m_tablesLock);
    if (!m_cameraRecord)
        return;
    // The noise-reduction tables follow the three sliders and the record
    // alone; a model of class 1 may change its record's values on every
    // rebuild, so its tables are always made again.
    if (m_noiseReductionStale || m_modelClass == 1) {
        m_noiseReductionTables->build();
        m_noiseReductionStale = false;
        // A mere count that orders no other data, hence relaxed.
        m_noiseReductionBuilds.fetch_add(1, std::memory_order_relaxed);
    }
    m_colorBalance->rebuild();
    m_klvSettings->rebuild();
    m_colorLutSet->rebuild();
    if (m_modelClass == 1) {
        // For this class the settings also go into the camera's parameter set, and recompute must
        // follow to turn them into registers.
        applyAdjuster();
        if (m_cameraRecord->parameterSet)
            m_cameraRecord->parameterSet->recompute();
    }
}

int DevelopmentProcessor::applyAdjuster()
{
    CameraParameterSet* set = m_cameraRecord ? m_cameraRecord->parameterSet : nullptr;
    // No parameter set or no settings is not an error; there is simply nothing to pass on.
    if (!set || !m_adjuster)
        return kEngineOk;
    const UserAdjuster& a = *m_adjuster;
    set->whiteBalanceMode = a.userWhiteBalanceMode;
    // Effect 1 is the effect the camera recorded.
    set->effectMode = a.userEffectMode == 1 ? m_cameraRecord->effectMode : a.userEffectMode;
    // The set's units: a slider's full travel is 1.0. Computed and rounded
    // to nearest, so that whole steps land on whole values (9000 K is 1.0,
    // not the float below it); the constants are the nearest doubles.
    {
        XpFpuRoundingGuard nearest;
        // The scales are one over the full travel: 500 K of adjustment gives 1.0, an exposure of
        // 300 gives 0.5, and a temperature of 4500 K gives -0.5.
        const auto normalised = [](double value, double scale) { return static_cast<float>(value * scale); };
        set->colorTemperature = normalised(double(a.userColorTemp) - 6000, 0.0003333333333333333);
        set->temperatureAdjust = normalised(a.userTempAdjust, 0.002);
        set->colorRendering = normalised(a.userColorRendering, 0.01);
        set->saturation = normalised(a.userSaturation, 0.01);
        set->contrast = normalised(a.userContrast, 0.01);
        set->exposure = normalised(a.userExposure, 0.0016666666666666668);
        set->hue = normalised(a.userHue, 0.01);
        set->apComGain = normalised(a.userApComGain, 0.01);
        set->overshoot = normalised(a.userOvershoot, 0.01);
        set->undershoot = normalised(a.userUndershoot, 0.01);
        set->threshold = normalised(a.userThreshold, 0.01);
    }
    // The raw plane is measured only in this mode; in the others the set keeps its earlier
    // grey-point gains, which its mode 3 alone reads.
    if (a.userWhiteBalanceMode == UserAdjuster::kWhiteBalanceGrayPoint)
        grayPointGains(a.userGrayPointX0, a.userGrayPointY0, a.userGrayPointX1, a.userGrayPointY1,
                       set->grayPointRedGain, set->grayPointBlueGain);
    return kEngineOk;
}

void DevelopmentProcessor::setCameraRecord(const CameraProcessingRecord& record, const UserAdjuster* adjuster)
{
    std::unique_lock lock(m_tablesLock);
    if (!m_cameraRecord)
        return;
    m_asShot = record.asShot;
    m_colorMode = record.colorMode;
    m_colorModeParameter = record.colorModeParameter;
    m_modelCode = record.modelCode;
    m_modelClass = record.modelClass;
    m_adjuster->assign(adjuster);
    // The copy takes the record's link to its camera parameter set (not
    // owned) and keeps the processor's empty name.
    m_cameraRecord->copy(record);
    // The noise-reduction tables depend on the record, so the next rebuild must make them again
    // even if the sliders stand still.
    m_noiseReductionStale = true;
    m_klvSettings->setCameraRecord();
    m_generation.fetch_add(1, std::memory_order_release);
}

void DevelopmentProcessor::grayPointGains(int32_t x0, int32_t y0, int32_t x1, int32_t y1, float& red,
                                          float& blue) const
{
    // Set first, so that the early return below leaves neutral gains.
    red = 1.0f;
    blue = 1.0f;
    const CameraProcessingRecord* record = m_cameraRecord.get();
    const PlaneBuffer* plane = m_rawPlane;
    if (!record || !plane || !plane->origin())
        return;

    // The camera's own multipliers, which a dark or bright area falls back
    // to.
    float fallbackRed = 1.0f;
    float fallbackBlue = 1.0f;
    // Gains come either per site of the colour-filter cell or as red, green and blue with 1024 =
    // 1.0.
    if (record->gainsPerSite()) {
        record->redAndBlueOfSites(record->siteGain, fallbackRed, fallbackBlue);
    } else {
        fallbackRed = static_cast<float>(record->rgbGain[0]) / 1024.0f;
        fallbackBlue = static_cast<float>(record->rgbGain[2]) / 1024.0f;
    }

    // The rectangle, ordered, widened to cover the whole colour-filter cell
    // and limited to the plane (64 bits: corners may come from anywhere).
    int64_t left = std::min(x0, x1), right = std::max(x0, x1);
    int64_t top = std::min(y0, y1), bottom = std::max(y0, y1);
    // A single click at x = 100 becomes columns 99 to 102, so both column parities are covered.
    if (right - left <= 2) {
        left -= 1;
        right += 2;
    }
    if (bottom - top <= 2) {
        top -= 1;
        bottom += 2;
    }
    // A rectangle wholly outside the plane ends up with its edges crossed; the loops then measure
    // nothing and the counts stay 0.
    left = std::max<int64_t>(left, 0);
    top = std::max<int64_t>(top, 0);
    right = std::min<int64_t>(right, plane->width() - 1);
    bottom = std::min<int64_t>(bottom, plane->height() - 1);

    float sum[4] = {};
    float count[4] = {};
    for (int64_t y = top; y <= bottom; ++y) {
        const int16_t* row = plane->row(static_cast<int32_t>(y));
        for (int64_t x = left; x <= right; ++x) {
            // The site within the 2 x 2 cell, row by row: y = 3, x = 4 gives 2. Since x and y are
            // not negative after the limiting, the remainders are 0 or 1.
            const int32_t phase = static_cast<int32_t>(2 * (y % 2) + x % 2);
            sum[phase] += static_cast<float>(row[x] - int32_t{record->blackLevel[phase]});
            count[phase] += 1.0f;
        }
    }
    float fR = fallbackRed;
    float fB = fallbackBlue;
    const auto limited = [](float v, float lo, float hi) { return std::min(std::max(v, lo), hi); };
    // Also guards the divisions below: a strip one pixel wide at the plane's edge can miss whole
    // sites.
    if (count[0] == 0.0f || count[1] == 0.0f || count[2] == 0.0f || count[3] == 0.0f) {
        // Nothing (or not every site) measured: the camera's multipliers.
        red = limited(fR, 0.2f, 5.0f);
        blue = limited(fB, 0.2f, 5.0f);
        return;
    }
    float mean[4];
    for (int32_t k = 0; k < 4; ++k)
        mean[k] = sum[k] / count[k];

    float m[12];
    for (int32_t k = 0; k < 9; ++k)
        m[k] = static_cast<float>(record->fourColorMatrix[k]) / 1024.0f;
    for (int32_t k = 0; k < 3; ++k)
        m[9 + k] = static_cast<float>(record->fourthColorWeights[k]) / 1024.0f;

    const int32_t* c = record->cfaPattern;
    // A pattern matching none of the cases keeps these ones. Brightness is then 1 and trust about
    // 0.003, so the result is practically the camera's multipliers.
    float greenRef = 1.0f, redRef = 1.0f, blueRef = 1.0f;
    // In the pattern 0 marks red, 1 green and 2 blue; the two green sites are averaged.
    if (c[0] == 1 && c[1] == 0 && c[2] == 2 && c[3] == 1) {
        greenRef = (mean[3] + mean[0]) * 0.5f;
        redRef = mean[1];
        blueRef = mean[2];
    } else if (c[0] == 0 && c[1] == 1 && c[2] == 1 && c[3] == 2) {
        greenRef = (mean[1] + mean[2]) * 0.5f;
        redRef = mean[0];
        blueRef = mean[3];
    } else if (c[0] == 11 && c[1] == 0 && c[2] == 2 && c[3] == 1) {
        // With a fourth colour at site 0, each reference is a matrix row applied to the red,
        // green, blue and fourth-colour means, in that order.
        redRef = m[0] * mean[1] + m[1] * mean[3] + m[2] * mean[2] + m[9] * mean[0];
        greenRef = m[3] * mean[1] + m[4] * mean[3] + m[5] * mean[2] + m[10] * mean[0];
        blueRef = m[6] * mean[1] + m[7] * mean[3] + m[8] * mean[2] + m[11] * mean[0];
    }

    // The gain that lifts red to the level of green: green 800 and red 400 give 2. A zero
    // reference counts as the largest gain, and a negative ratio ends at 0.1.
    const float measuredRed = limited(redRef == 0.0f ? 32.0f : greenRef / redRef, 0.1f, 32.0f);
    const float measuredBlue = limited(blueRef == 0.0f ? 32.0f : greenRef / blueRef, 0.1f, 32.0f);
    const float brightness = 0.1f * blueRef + 0.6f * greenRef + 0.3f * redRef;

    // How far the measurement is trusted: less in the dark, where noise
    // dominates, and near clipping.
    float trust = 1.0f;
    // Trust rises from 0 at black to 1 at 300, so 150 gives 0.5. Above 7000 it falls again and
    // reaches 0 near 15871.
    if (brightness < 300.0f)
        trust = brightness * 0.0033333334f;
    else if (brightness > 7000.0f)
        trust = 1.0f - (brightness - 7000.0f) * 0.00011272686f;
    // Black subtraction can make the brightness negative, and very bright areas go past the end of
    // the slope; both end at 0.
    trust = limited(trust, 0.0f, 1.0f);

    // With trust 0.5, a camera gain of 2.0 and a measured 1.5 give 1.75.
    red = limited((1.0f - trust) * fR + trust * measuredRed, 0.2f, 5.0f);
    blue = limited((1.0f - trust) * fB + trust * measuredBlue, 0.2f, 5.0f);
}

} // namespace vize_moriva
