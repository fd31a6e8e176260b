#pragma once
// ToneTableBuilder: the gamma and tone tables of the colour look-up tables,
// from the camera's two 512-entry curves.
//
// The gamma table comes from the camera record's first curve, the tone
// table from its second, bent by the user's contrast. Both tables have
// 65536 signed 16-bit entries indexed by a signed 16-bit input at
// input + 32768 and hold 16 times the camera's curve values. Each has two
// methods: the hue-turn one (the default of the settings) fits an
// sRGB-shaped highlight roll-off to the gamma curve and passes the tone
// curve through a fixed shoulder; the plain one interpolates the camera's
// curves straight.
//
// One builder belongs to each colour look-up table set, which allocates it
// once, points it at the record's curves before each build and hands it
// the tables to write. The work vectors keep their last contents between
// builds; each build overwrites what it reads, and no build allocates.
// Builds run under the RAW file's lock.

#include <cstdint>
#include <memory>

namespace vize_moriva {

class ToneTableBuilder {
public:
    static constexpr int32_t kCurveLength = 512;
    static constexpr int32_t kTableLength = 65536;
    static constexpr int32_t kTableZero = 32768;     // the entry of input 0
    static constexpr int32_t kScratchLength = 2050;  // the tone build's working curve
    static constexpr int32_t kFittedLength = 16385;  // the fitted gamma curve
    static constexpr int32_t kShapedLength = 2049;   // the tone curve through the shoulder

    // No work vectors.
    ToneTableBuilder();
    ~ToneTableBuilder();

    ToneTableBuilder(const ToneTableBuilder&) = delete;
    ToneTableBuilder& operator=(const ToneTableBuilder&) = delete;

    // Creates the work vectors, zero-filled. 0, or 3 when memory runs out
    // (the builder then keeps none).
    int allocate();

    // The camera's first and second curves (kCurveLength values, not owned),
    // read by the next gamma and tone builds.
    void setGammaCurve(const int16_t* curve) { m_gammaCurve = curve; }
    void setToneCurve(const int16_t* curve) { m_toneCurve = curve; }

    // Write the kTableLength entries of table from the gamma curve. 0; 2
    // when no curve is set, 3 when the hue-turn method has no work vectors.
    int buildGammaTable(int16_t* table) const;
    int buildGammaTableHueTurn(int16_t* table);

    // Write the kTableLength entries of table from the tone curve, with
    // scratch (kScratchLength values) as working curve and contrast
    // (-100..100) bending the curve towards lowCurve or highCurve (512
    // values each, 64 i being neutral at entry i). 0; 2 when no curve
    // is set, 3 when the hue-turn method has no work vectors.
    int buildToneTable(int16_t* table, int16_t* scratch, const int16_t* lowCurve, const int16_t* highCurve,
                       int32_t contrast) const;
    int buildToneTableHueTurn(int16_t* table, int16_t* scratch, const int16_t* lowCurve, const int16_t* highCurve,
                              int32_t contrast);

    // The curve value y of entry i (0..511) under contrast: y scaled by the
    // ratio of the contrast curve to neutral (64 i), rounded, never below
    // 0; entry 0 keeps y.
    static int32_t contrastAdjusted(int32_t y, int32_t i, const int16_t* lowCurve, const int16_t* highCurve,
                                    int32_t contrast);

    // The last fitted gamma curve (kFittedLength values, read unsigned);
    // null before allocate.
    const uint16_t* fittedGamma() const;

private:
    struct Work;

    void fitHighlights();

    const int16_t* m_gammaCurve = nullptr;
    const int16_t* m_toneCurve = nullptr;
    std::unique_ptr<Work> m_work;
};

} // namespace vize_moriva
