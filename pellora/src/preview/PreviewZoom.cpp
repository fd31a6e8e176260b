/*
 * Steps a preview zoom up or down through a fixed ladder of ratios into which the fit ratio is
 * slotted. Landing on the fit ratio turns fit mode on, and stepping away from it turns fit mode
 * off. The new zoom is clamped to the allowed range, and a step that cannot be taken hands the
 * state back as it was.
 */
#include "pellora/preview/PreviewZoom.h"

#include <cmath>
#include <vector>

namespace pellora {

double previewValidateZoomRatio(double requested, double current)
{
    if (!std::isfinite(requested))
        return current;
    if (requested > kPreviewZoomMax)
        return kPreviewZoomMax;
    if (requested < kPreviewZoomMin)
        return kPreviewZoomMin;
    return requested;
}

PreviewZoomState previewZoomStep(const PreviewZoomState& state, double fitRatio, bool larger)
{
    if (!std::isfinite(fitRatio) || fitRatio <= 0.0)
        return state;
    const double f = fitRatio;
    PreviewZoomState next = state;
    double current = state.zoom;
    if (state.fit) {
        if ((f < kPreviewZoomMin && !larger) || (f > kPreviewZoomMax && larger))
            return state;
        next.fit = false;
        current = f;
    }
    // The fixed steps with the fit ratio slotted in, ascending.
    static constexpr double kSteps[] = {0.25, 0.5, 0.75, 1.0, 2.0, 4.0};
    // With a fit ratio of 0.6 the ladder runs 0.25, 0.5, 0.6, 0.75 and on, so a larger step from
    // 0.5 lands on 0.6. A fit ratio equal to a step is not added twice.
    std::vector<double> steps;
    bool placed = false;
    for (double step : kSteps) {
        if (!placed && f < step) {
            steps.push_back(f);
            placed = true;
        } else if (!placed && f == step) {
            placed = true;
        }
        steps.push_back(step);
    }
    if (!placed)
        steps.push_back(f);

    double chosen = steps.front();
    if (larger) {
        chosen = steps.back();
        for (double step : steps) {
            if (step > current) {
                chosen = step;
                break;
            }
        }
    } else if (steps.front() < current) {
        for (double step : steps) {
            if (!(step < current))
                break;
            chosen = step;
        }
    }
    if (chosen == f)
        next.fit = true;
    next.zoom = previewValidateZoomRatio(chosen, state.zoom);
    return next;
}

} // namespace pellora
