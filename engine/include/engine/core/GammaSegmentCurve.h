#pragma once
// GammaSegmentCurve: the camera's tone curve as 128 straight segments over
// raw levels 0..16384, used to move the old path's tone thresholds with the
// exposure gain (CameraParameterSet::applyToneThresholds).
//
// The breakpoints are fixed: steps of 2 up to 64, then the step doubles
// every 16 breakpoints up to 1024, and every 8 above, ending at 16384. The
// output levels come from the upper half of one 256-value data set of the
// camera's AsicGam table, a quarter of each value.
//
// A plain value: build one where it is needed.

#include <cstdint>

namespace vize_moriva {

class GammaSegmentCurve {
public:
    static constexpr int32_t kSegmentCount = 128;

    // Breakpoints set, every output level 0.
    GammaSegmentCurve();

    // Output levels from a 256-value data set: level k = dataSet[128 + k] /
    // 4 for k = 0..127, and the last (dataSet[127] + dataSet[255]) / 4 in
    // integers.
    void load(const uint16_t* dataSet);

    // The output level at raw level x, rounded half up; below the first
    // breakpoint the first segment goes on, above the last the last one.
    int32_t forward(double x) const;
    // The raw level at output level y, with y's sign; 0 for 0. A level the
    // curve starts at or above gives 0; one it never reaches gives a value
    // above every breakpoint.
    double inverse(double y) const;

    int32_t breakpoint(int32_t k) const { return m_x[k]; }
    double level(int32_t k) const { return m_y[k]; }

private:
    int32_t m_x[kSegmentCount + 1];
    double m_y[kSegmentCount + 1];
};

} // namespace vize_moriva
