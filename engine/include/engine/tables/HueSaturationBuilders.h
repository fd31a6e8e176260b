#pragma once
// The two builders of the hue-and-saturation plane (HueSaturationTable)
// that the colour-adjustment builder reads.
//
// OlderCameraHueSatBuilder serves cameras of model class below 256. It
// moves every cell of the plane in two steps:
// - mixChroma: the colour's red and blue differences from green are mixed
//   with each other and scaled by the camera's coefficient block K, chosen
//   by the white-balance mode from six blocks P0..P5 and two weight sets;
// - pullTowardRegion: the chroma plane is cut into four quadrants around a
//   reference point, and a colour is pulled toward its quadrant's centre
//   by a weight that falls with its distance (the camera's three radial
//   gains, the region's strength and radius scale). A non-zero regionsOff
//   switches the pull off.
// Chroma values in the camera's parameters are Cb and Cr with 64 = one
// 8-bit step; the plane's cells hold R - Y and B - Y in Q14.
//
// NewerCameraHueSatBuilder serves model class 256 and above; the plane
// stays as it is.
//
// The colour 3D-LUT set owns one of each, passes the camera record's blocks
// before every fill and runs them under the RAW file's lock.

#include <cstdint>

namespace vize_moriva {

class HueSaturationTable;

class OlderCameraHueSatBuilder {
public:
    struct Regions {
        int16_t regionsOff = 0;
        int16_t referenceCb = 0;
        int16_t referenceCr = 0;
        int16_t radialGain[3] = {}; // g0, g1, g2; 1024 = 1.0
        int16_t strength[4] = {};   // 1024 = 1.0
        int16_t radiusScale[4] = {}; // 1024 = 1.0
        int16_t centre[4][2] = {};  // Cb, Cr
    };

    OlderCameraHueSatBuilder() = default;
    virtual ~OlderCameraHueSatBuilder() = default;

    int setSizes(int32_t rows, int32_t cols);
    // Six blocks of eight coefficients, two sets of four weights (1024 =
    // 1.0; w13 for white-balance mode 13, w1 for mode 1) and the record's
    // as-shot flag. The arrays are copied.
    int setParameterBlocks(const int16_t (&blocks)[6][8], const int16_t (&w13)[4], const int16_t (&w1)[4],
                           uint8_t asShot);
    // The record's 22 region values: regionsOff, the reference point (Cb,
    // Cr), g0, g1, g2, four strengths, four radius scales, four centres.
    int setRegionParameters(const int16_t (&values)[22]);
    int setWhiteBalanceMode(int32_t mode);

    // Resets the table to the identity and moves every cell. flag is the
    // user's hue-turn flag: 0 limits the mixed chroma to the 8-bit range.
    // 0; 2 when the table is smaller than the builder's sizes.
    int build(HueSaturationTable& table, int32_t flag);

    // The steps, for checks. computeCoefficients fills the block K used by
    // mixChroma from the white-balance mode.
    void computeCoefficients();
    const int16_t* coefficients() const { return m_k; }
    void mixChroma(int32_t u, int32_t v, int32_t flag, int32_t& uOut, int32_t& vOut) const;
    void pullTowardRegion(int32_t u, int32_t v, int32_t& uOut, int32_t& vOut) const;

private:
    int32_t m_rows = 129;
    int32_t m_cols = 129;
    int32_t m_whiteBalanceMode = 0;
    int16_t m_blocks[6][8] = {};
    int16_t m_w13[4] = {};
    int16_t m_w1[4] = {};
    uint8_t m_asShot = 0;
    Regions m_regions;
    int16_t m_k[8] = {};
};

class NewerCameraHueSatBuilder {
public:
    NewerCameraHueSatBuilder() = default;
    virtual ~NewerCameraHueSatBuilder() = default;

    int setSizes(int32_t rows, int32_t cols);
    // Leaves the table as it is: these cameras carry no plane of their own.
    // 0.
    int build(HueSaturationTable& table);

    int32_t rows() const { return m_rows; }
    int32_t cols() const { return m_cols; }

private:
    int32_t m_rows = 129;
    int32_t m_cols = 129;
};

} // namespace vize_moriva
