#include "engine/core/DevelopmentProcessor.h"

#include <algorithm>

#include "engine/core/PlaneBuffer.h"
#include "engine/tables/ColorBalanceSettings.h"
#include "engine/tables/ColorLut3DSet.h"
#include "engine/tables/KlvSettings.h"
#include "engine/tables/NoiseReductionTables.h"

namespace vize_moriva {

DevelopmentProcessor::DevelopmentProcessor() = default;

DevelopmentProcessor::~DevelopmentProcessor() = default;

void DevelopmentProcessor::grayPointGains(int32_t x0, int32_t y0, int32_t x1, int32_t y1, float& red,
                                          float& blue) const
{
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
    if (right - left <= 2) {
        left -= 1;
        right += 2;
    }
    if (bottom - top <= 2) {
        top -= 1;
        bottom += 2;
    }
    left = std::max<int64_t>(left, 0);
    top = std::max<int64_t>(top, 0);
    right = std::min<int64_t>(right, plane->width() - 1);
    bottom = std::min<int64_t>(bottom, plane->height() - 1);

    float sum[4] = {};
    float count[4] = {};
    for (int64_t y = top; y <= bottom; ++y) {
        const int16_t* row = plane->row(static_cast<int32_t>(y));
        for (int64_t x = left; x <= right; ++x) {
            const int32_t phase = static_cast<int32_t>(2 * (y % 2) + x % 2);
            sum[phase] += static_cast<float>(row[x] - int32_t{record->blackLevel[phase]});
            count[phase] += 1.0f;
        }
    }
    float fR = fallbackRed;
    float fB = fallbackBlue;
    const auto limited = [](float v, float lo, float hi) { return std::min(std::max(v, lo), hi); };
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
    float greenRef = 1.0f, redRef = 1.0f, blueRef = 1.0f;
    if (c[0] == 1 && c[1] == 0 && c[2] == 2 && c[3] == 1) {
        greenRef = (mean[3] + mean[0]) * 0.5f;
        redRef = mean[1];
        blueRef = mean[2];
    } else if (c[0] == 0 && c[1] == 1 && c[2] == 1 && c[3] == 2) {
        greenRef = (mean[1] + mean[2]) * 0.5f;
        redRef = mean[0];
        blueRef = mean[3];
    } else if (c[0] == 11 && c[1] == 0 && c[2] == 2 && c[3] == 1) {
        redRef = m[0] * mean[1] + m[1] * mean[3] + m[2] * mean[2] + m[9] * mean[0];
        greenRef = m[3] * mean[1] + m[4] * mean[3] + m[5] * mean[2] + m[10] * mean[0];
        blueRef = m[6] * mean[1] + m[7] * mean[3] + m[8] * mean[2] + m[11] * mean[0];
    }

    const float measuredRed = limited(redRef == 0.0f ? 32.0f : greenRef / redRef, 0.1f, 32.0f);
    const float measuredBlue = limited(blueRef == 0.0f ? 32.0f : greenRef / blueRef, 0.1f, 32.0f);
    const float brightness = 0.1f * blueRef + 0.6f * greenRef + 0.3f * redRef;

    // How far the measurement is trusted: less in the dark, where noise
    // dominates, and near clipping.
    float trust = 1.0f;
    if (brightness < 300.0f)
        trust = brightness * 0.0033333334f;
    else if (brightness > 7000.0f)
        trust = 1.0f - (brightness - 7000.0f) * 0.00011272686f;
    trust = limited(trust, 0.0f, 1.0f);

    red = limited((1.0f - trust) * fR + trust * measuredRed, 0.2f, 5.0f);
    blue = limited((1.0f - trust) * fB + trust * measuredBlue, 0.2f, 5.0f);
}

} // namespace vize_moriva
