#pragma once
// ColorRenderingBuilder: the camera's colour rendering, as the first of the
// two colour look-up tables (the beginning table), and the tables derived on
// the way.
//
// The colour 3D-LUT set owns one builder and drives it in each rebuild of
// the beginning table: it hands over the camera record, the KLV settings
// and the processor, the rendering mode (the user's hue-turn flag), the
// gamma and tone tables (from which the builder fills their inverses), and
// with the rendering mode on the luma weights, the exposure gain, the
// camera matrix with the white-balance gains (from which it fills the
// balance matrix) and the highlight weights; last the model class, the
// white-balance mode and the rendering matrix, which it fills. build then
// fills the 33 x 33 x 33 nodes of the beginning table.
//
// With the rendering mode on, each node's colour is taken back to linear
// camera terms through the inverse tone and gamma tables and the balance
// matrix, pushed through the exposure gain, and its colour differences are
// reduced near the sensor's clipping levels (a factor from the camera's
// highlight parameters) and by the highlight weight of its lightness. With
// the mode off the nodes carry the identity, up to the truncation of a
// round trip through red and blue differences from green. Cameras whose
// model class is above 256 get the camera's rendering matrix on top.
//
// Colours at the nodes are (Y, R - Y, B - Y) in Q14; linear colours inside
// the builder are Q14 (green, red, blue). Matrices are 1024 = 1.0, the
// exposure gain 64 = 1.0, the highlight weights 1024 = 1.0.
//
// Values read from the file that would divide by zero are treated as
// neutral: a highlight exponent t8 of 0 or less leaves the highlight shape
// straight, a green luma weight of 0 or less takes the standard weight, and
// a highlight interval of zero length on the red or green axis takes its
// corner values as they are.
//
// The tables the setters are given are the set's and stay owned by it;
// every pointer must stay valid until build returns. The builder runs only
// inside the set's rebuild, under the RAW file's lock.

#include <cstdint>
#include <memory>

#include "records/ColorConstants.h"

namespace vize_moriva {

class DevelopmentProcessor;
class KlvSettings;
class Lut3D;
struct CameraProcessingValues;

class ColorRenderingBuilder {
public:
    static constexpr int32_t kShapeLength = 8192;
    static constexpr int32_t kInverseToneLength = 16384;
    // The raw level whose rendering defines the channel maxima.
    static constexpr int32_t kRawWhite = 16368;
    // The standard green luma weight (Q13), in place of a file's unusable one.
    static constexpr int32_t kStandardGreenWeight = kLumaWeightGreenQ13;

    // Rendering mode 1, no tables, model class and white-balance mode 0.
    // Raises std::bad_alloc when the highlight shape cannot be allocated.
    ColorRenderingBuilder();
    virtual ~ColorRenderingBuilder();

    ColorRenderingBuilder(const ColorRenderingBuilder&) = delete;
    ColorRenderingBuilder& operator=(const ColorRenderingBuilder&) = delete;

    // Each setter answers 0.
    int setCameraRecord(const CameraProcessingValues* record);
    // The KLV settings (KLV gain, switch) and the processor, through which
    // the colour balance's as-shot red and blue multipliers are read. Either
    // may be null: then KLV counts as off and the multipliers as 1.0.
    int setSources(const KlvSettings* klv, const DevelopmentProcessor* processor);
    int setRenderingMode(int32_t mode);
    // gamma and tone: 65536 entries read at value + 32768. inverseGamma
    // (65536 entries) and inverseTone (16384 entries, read at Y) are filled.
    int setGammaTable(const int16_t* gamma, int16_t* inverseGamma);
    int setToneTable(const int16_t* tone, int16_t* inverseTone);
    // Red, green and blue weights, Q13 (8192 = 1.0).
    int setLumaWeights(const int16_t* weights);
    // The node colours' exposure gain: below 64 it counts as 64.
    int setExposureGain(int16_t gain);
    // The first nine values of cameraMatrix (rows over red, green, blue),
    // scaled by the white-balance gains (1024 = 1.0), the exposure gain
    // (64 = 1.0, taken as it is) and the KLV gain, inverted into
    // balanceMatrix (nine values, row-major). A scaled matrix whose
    // determinant comes out 0 gives the identity.
    int setCameraMatrix(const int16_t* cameraMatrix, uint16_t exposureGain, const int16_t* balanceGains,
                        int16_t* balanceMatrix);
    // 16384 weights read at Y, 1024 = 1.0.
    int setHighlightWeights(const int16_t* weights);
    // Fills renderingMatrix (nine values) from the record's colour-rendering
    // sets for the white-balance mode.
    int setRenderingParameters(int32_t modelClass, int32_t whiteBalanceMode, int16_t* renderingMatrix);

    // Fills every node of lut, whose axis tables must be built, and its
    // plane cells. 0; 2 when the record, the tables the mode needs or the
    // lut's nodes are missing (lut unchanged).
    int build(Lut3D& lut);

    int32_t renderingMode() const { return m_renderingMode; }
    int16_t exposureGain() const { return m_exposureGain; }
    int16_t inverseGreenWeight() const { return m_inverseGreenWeight; }
    // The channel maxima of the last build.
    int32_t maxRed() const { return m_max[0]; }
    int32_t maxGreen() const { return m_max[1]; }
    int32_t maxBlue() const { return m_max[2]; }

    // The parts of a node's rendering, for the set's checks and tests; they
    // read what the setters and the last build's preparation left.
    // Linear (green, red, blue) of the colour (y, u, v).
    void linearColor(int32_t y, int32_t u, int32_t v, int32_t (&gbr)[3]) const;
    // The colour-difference factor (0..128, 128 = unchanged) of an exposed
    // linear colour.
    int32_t highlightFactor(int32_t red, int32_t green, int32_t blue) const;
    // The mode-on node colour of the grid colour (y, u, v).
    void renderNode(int32_t y, int32_t u, int32_t v, int16_t (&out)[3]) const;
    // Runs the start of build: the highlight shape (first time only) and the
    // channel maxima.
    void prepare();

private:
    struct Thresholds;
    Thresholds thresholds() const;
    int32_t cornerValue(const Thresholds& t, int32_t r, int32_t g, int32_t b) const;
    void applyRenderingMatrix(int32_t y, int32_t u, int32_t v, int16_t (&out)[3]) const;
    // With KLV on, the maxima are taken through the KLV stage's processing.
    void klvProcessMaxima();

    const CameraProcessingValues* m_record = nullptr;
    const KlvSettings* m_klv = nullptr;
    const DevelopmentProcessor* m_processor = nullptr;
    int32_t m_renderingMode = 1;
    int16_t m_exposureGain = 64;
    const int16_t* m_lumaWeights = nullptr;
    const int16_t* m_balanceMatrix = nullptr;
    const int16_t* m_inverseGamma = nullptr;
    const int16_t* m_inverseTone = nullptr;
    const int16_t* m_highlightWeights = nullptr;
    const int16_t* m_gamma = nullptr;
    const int16_t* m_tone = nullptr;
    int16_t m_inverseGreenWeight = 0;
    int32_t m_modelClass = 0;
    int32_t m_whiteBalanceMode = 0;
    int16_t* m_renderingMatrix = nullptr;
    double m_renderingMatrixD[9] = {};
    std::unique_ptr<int32_t[]> m_shape;
    bool m_shapeBuilt = false;
    int32_t m_max[3] = {}; // red, green, blue
};

} // namespace vize_moriva
