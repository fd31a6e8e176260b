#pragma once
// ColorStage: turns the demosaiced camera RGB of one tile into the engine's
// developed form (R - Y, Y, B - Y) and, at the end of the pipeline, into
// developed RGB.
//
// run applies, in this order: white balance, exposure and the KLV gain with
// the camera colour matrix; the gamma table; the split into luma (camera
// weights) and colour differences (fixed weights 2449, 4809, 934 of 8192);
// the suppression of colour in very dark and very bright pixels (skipped
// when the hue-turn flag is set, except for model code 0); the tone table
// on luma; the main 3D-LUT; and the special effect (sepia, monochrome,
// posterisation, negative). It reads red, green, blue planes and writes
// Cr, Y, Cb planes (the same planes may serve both). toRgb turns the three
// planes back into red, green, blue, each 0..16383.
//
// Everything the stage reads besides the planes comes in a ColorStageTables
// record: the colour look-up table set's gains, matrix and tables, the KLV
// gain, the colour balance's identity-matrix flag and the camera record's
// chroma limits and effect. attach names either such a record (not owned)
// or the development processor, from which run takes one per tile; either
// stays unchanged while tiles run (a tile holds the processor's
// readTables()). A table that is missing (null, or a LUT that is not
// ready) leaves its sub-step out.
//
// Vector forms: with RenderSettings::kVectorKernels set, the balance and
// matrix step, the luma split and toRgb work eight pixels at a time with
// saturating 16-bit lanes; with the hue-turn flag 0 they give the scalar
// results exactly, with it set the balance step folds the gains into the
// matrix and may differ in the lowest bits. Without the flag the same three
// steps and the main 3D-LUT run in their exact vector forms
// (engine/core/KernelForms.h), which keep the scalar results for every
// flag: a step whose gains, matrix or weights could overflow the 32-bit
// lanes runs in the scalar form instead. Only the rectangle is written.
//
// Rectangles are inclusive, in level coordinates. Each sub-step writes
// nothing when the cancel byte is set at its start. run and toRgb answer 0,
// 2 when the rectangle does not lie inside every plane, 6 without tables.

#include <cstdint>

#include "engine/core/KernelForms.h"
#include "engine/core/PlaneBuffer.h"
#include "engine/core/RenderSettings.h"
#include "records/ColorConstants.h"
#include "records/ColorConversion.h"

namespace vize_moriva {

class DevelopmentProcessor;
class Lut3D;
class RenderPipeline;

struct ColorStageTables {
    // From the colour look-up table set.
    int16_t cameraMatrix[9] = {1024, 0, 0, 0, 1024, 0, 0, 0, 1024}; // row-major, 1024 = 1.0
    int32_t exposureGain = 64;                                      // 64 = 1.0
    int32_t balanceGains[3] = {1024, 1024, 1024};                   // red, green, blue, 1024 = 1.0
    int16_t lumaWeights[3] = {kLumaWeightRedQ13, kLumaWeightGreenQ13, kLumaWeightBlueQ13}; // 8192 = 1.0
    // 65536 entries each, read at sample + 32768.
    const int16_t* gammaTable = nullptr;
    const int16_t* toneTable = nullptr;
    const int16_t* inverseGammaTable = nullptr;
    const Lut3D* mainLut = nullptr;
    int32_t effectMode = 0;   // 1: the camera's effect
    int32_t hueTurn = 0;      // the colour rendering's hue-turn flag
    // From the KLV settings (256 = 1.0, 256 with KLV off), the colour
    // balance (the four-colour layout takes no matrix) and the processor.
    int32_t klvGain = 256;
    bool identityMatrix = false;
    int32_t modelCode = 0;
    // From the camera record: modeRegisters 1..3 and the recorded effect.
    int32_t chromaHigh = 0;
    int32_t chromaSlope = 0;
    int32_t chromaLowRatio = 0;
    int32_t cameraEffectMode = 0;

    // Takes everything from the processor: the colour look-up table set's
    // gains, matrix, tables and cached effect and hue-turn flag (the
    // adjustment's before the set has seen one), the KLV gain, the colour
    // balance's identity flag, the model code and the record's values.
    // Without a set the gains, matrix and tables keep their neutral
    // defaults.
    void takeFromProcessor(const DevelopmentProcessor& processor);
};

class ColorStage {
public:
    // Effect codes.
    static constexpr int32_t kEffectCamera = 1;
    static constexpr int32_t kEffectSepia = 3;
    static constexpr int32_t kEffectMonochrome = 4;
    static constexpr int32_t kEffectPosterise = 5;
    static constexpr int32_t kEffectNegative = 6;

    ColorStage() = default;
    virtual ~ColorStage() = default;

    // Remembers the pipeline. 0.
    virtual int setup(RenderPipeline* pipeline, int32_t tileSize);
    // Remembers the tables (not owned; null detaches).
    virtual void attach(const ColorStageTables* tables);
    // Remembers the processor (not owned; null detaches), whose tables run
    // takes afresh for every tile.
    virtual void attach(const DevelopmentProcessor* processor);

    virtual int run(const RenderSettings& settings, const char* cancel, const InclusiveRect& rect,
                    const PlaneBuffer& inR, const PlaneBuffer& inG, const PlaneBuffer& inB, PlaneBuffer& outCr,
                    PlaneBuffer& outY, PlaneBuffer& outCb);
    virtual int toRgb(const RenderSettings& settings, const char* cancel, const InclusiveRect& rect,
                      PlaneBuffer& planeCr, PlaneBuffer& planeY, PlaneBuffer& planeCb);

    // The sub-steps of run, on planes that hold the rectangle, in the form
    // given (vector: the flag's form, else the scalar one).
    static void applyBalanceAndMatrix(const ColorStageTables& t, KernelForm form, const InclusiveRect& rect,
                                      const PlaneBuffer& inR, const PlaneBuffer& inG, const PlaneBuffer& inB,
                                      PlaneBuffer& outR, PlaneBuffer& outG, PlaneBuffer& outB);
    static void applyBalanceAndMatrix(const ColorStageTables& t, bool vector, const InclusiveRect& rect,
                                      const PlaneBuffer& inR, const PlaneBuffer& inG, const PlaneBuffer& inB,
                                      PlaneBuffer& outR, PlaneBuffer& outG, PlaneBuffer& outB)
    {
        applyBalanceAndMatrix(t, formOf(vector), rect, inR, inG, inB, outR, outG, outB);
    }
    static void applyGamma(const ColorStageTables& t, const InclusiveRect& rect, PlaneBuffer& a, PlaneBuffer& b,
                           PlaneBuffer& c);
    static void splitLumaChroma(const ColorStageTables& t, KernelForm form, const InclusiveRect& rect,
                                PlaneBuffer& planeCr, PlaneBuffer& planeY, PlaneBuffer& planeCb);
    static void splitLumaChroma(const ColorStageTables& t, bool vector, const InclusiveRect& rect,
                                PlaneBuffer& planeCr, PlaneBuffer& planeY, PlaneBuffer& planeCb)
    {
        splitLumaChroma(t, formOf(vector), rect, planeCr, planeY, planeCb);
    }
    // false when a chroma limit, the KLV gain or the exposure gain would
    // divide by zero; the pixels then keep their colour.
    static bool suppressChroma(const ColorStageTables& t, const InclusiveRect& rect, PlaneBuffer& planeCr,
                               PlaneBuffer& planeY, PlaneBuffer& planeCb);
    static void applyLumaTone(const ColorStageTables& t, const InclusiveRect& rect, PlaneBuffer& planeY);
    static void applyEffect(const ColorStageTables& t, const InclusiveRect& rect, PlaneBuffer& planeCr,
                            PlaneBuffer& planeY, PlaneBuffer& planeCb);
    static void convertToRgb(KernelForm form, const InclusiveRect& rect, PlaneBuffer& planeCr, PlaneBuffer& planeY,
                             PlaneBuffer& planeCb);
    static void convertToRgb(bool vector, const InclusiveRect& rect, PlaneBuffer& planeCr, PlaneBuffer& planeY,
                             PlaneBuffer& planeCb)
    {
        convertToRgb(formOf(vector), rect, planeCr, planeY, planeCb);
    }

    // True when this build carries the vector forms.
    static bool vectorFormsBuilt();

private:
    static KernelForm formOf(bool vector) { return vector ? KernelForm::Vector : KernelForm::Scalar; }

    RenderPipeline* m_pipeline = nullptr;
    const ColorStageTables* m_tables = nullptr;
    const DevelopmentProcessor* m_processor = nullptr;
    ColorStageTables m_processorTables;
};

} // namespace vize_moriva
