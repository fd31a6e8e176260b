#pragma once
// ColorAdjustmentBuilder: the user's colour adjustments, as the main colour
// look-up table that the colour stage applies to every pixel.
//
// For each node the builder takes the colour the beginning table (the
// camera's colour rendering) holds at the same node and passes it through
// the hue-and-saturation plane (cameras of model class 256 or less), the
// user's hue rotation and saturation gain, and, with the hue-turn flag on,
// the gamut compression of a YcComp table; then it converts the colour into
// the working space (the power decoding and wide matrix when the colour-mode
// parameter is 1, sRGB otherwise).
//
// Hue turns colours by a whole number of 1/1024 turns: a positive hue h by
// 2h/1024 in the negative direction, a negative one by |h|/1024 in the
// positive direction. Saturation -100..100 scales colour differences by
// 0..2, clamped to the 16-bit range.
//
// Colours are (Y, R - Y, B - Y) in Q14. The colour 3D-LUT set owns one
// builder, sets its values before every fill and runs it under the RAW
// file's lock; builds of different files may run at once.

#include <cstdint>

namespace vize_moriva {

class HueSaturationTable;
class Lut3D;
class YcComp3DLut;

class ColorAdjustmentBuilder {
public:
    ColorAdjustmentBuilder() = default;
    virtual ~ColorAdjustmentBuilder() = default;

    // Each setter stores its value and answers 0. saturation and hue are
    // taken from their low 16 bits.
    int setSizes(int32_t nY, int32_t nU, int32_t nV);
    int setSaturation(int32_t saturation);
    int setHue(int32_t hue);
    int setHueTurnBlock(int32_t flag);
    int setModelClass(int32_t modelClass);
    int setColorModeParameter(int32_t parameter);

    // Fills every node of mainLut (its axis tables built) from the nodes of
    // beginningLut, then both its cell arrays. ycComp may be null only while
    // the hue-turn flag is 0. 0; 2 when a table is missing or the two
    // tables' grids differ (mainLut unchanged).
    int build(Lut3D& mainLut, const Lut3D& beginningLut, const HueSaturationTable& huePlane,
              const YcComp3DLut* ycComp) const;

    // 1024 + saturation 1024 / 100 (integer, toward zero).
    int32_t saturationGain() const;
    // One colour's rotation by the hue value, in place.
    static void rotateHue(int32_t hue, int32_t& u, int32_t& v);

    // The nodes of the latest tables built are kept process-wide with the
    // inputs they came from (a few tables' worth of memory), and a build
    // from the same inputs takes them instead of computing every node
    // again. Empties that store. For tests.
    static void clearSharedNodes();

    int32_t saturation() const { return m_saturation; }
    int32_t hue() const { return m_hue; }

private:
    int32_t m_sizes[3] = {33, 33, 33};
    int32_t m_hueTurnBlock = 0;
    int32_t m_colorModeParameter = 0;
    int32_t m_saturation = 0;
    int32_t m_hue = 0;
    int32_t m_modelClass = 0;
};

} // namespace vize_moriva
