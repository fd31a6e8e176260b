#pragma once
// The zoom rules the preview panes share: a requested ratio is clamped to
// 25 % to 400 % (a ratio that is not a finite number, from a damaged
// settings or workspace file, is refused and the ratio stays), and a zoom
// step moves through the fixed ratios 25, 50, 75, 100, 200 and 400 % with
// the active image's fit ratio slotted in between, turning fit on when it
// lands on it.

namespace pellora {

inline constexpr double kPreviewZoomMin = 0.25;
inline constexpr double kPreviewZoomMax = 4.0;

// The ratio a request leaves: clamped, or the current one for a request
// that is not finite.
double previewValidateZoomRatio(double requested, double current);

struct PreviewZoomState {
    bool fit = false;
    double zoom = 1.0;
    friend bool operator==(const PreviewZoomState&, const PreviewZoomState&) = default;
};
// One step (larger: to the next larger ratio) from the state, with the
// active image's fit ratio; the state is unchanged when there is nowhere to
// go.
PreviewZoomState previewZoomStep(const PreviewZoomState& state, double fitRatio, bool larger);

} // namespace pellora
