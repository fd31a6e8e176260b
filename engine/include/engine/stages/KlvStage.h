#pragma once
// KlvStage: the dynamic-range adjustment (KLV) of the demosaiced red, green
// and blue of one tile.
//
// A local tone mapping in the logarithmic code domain of KlvCurveTools.h:
// each pixel's luma code goes through the KLV tone curve, and so does a
// smooth target for its place in the picture, interpolated from the
// camera's 8 x 6 block targets (whose values sit at the block centres); the
// difference of the two curve outputs is amplified to keep local contrast,
// the colour is carried along at a controlled saturation, and the result
// is mixed with the input, with separate weights for raised and lowered
// values. Everything the stage reads besides the planes is in KlvSettings.
//
// Rectangles are inclusive, in the planes' own (level) coordinates; the
// whole level's size (the red plane's) places the blocks. run and apply
// rewrite every pixel of the rectangle in place. run does nothing unless
// the adjustment switches KLV on; apply maps whatever the switch says (the
// colour rendering builder uses it on tiny planes to learn what KLV does to
// the raw maxima).
//
// Threads: map only reads the settings and writes its own rectangle, so
// stages on several threads may develop different tiles of one level at
// once; a tile holds the processor's readTables() while it runs. The
// operations answer 0, or 2 when the rectangle does not lie inside the
// three planes (nothing written); run answers 6 without a processor,
// adjustment or KLV settings.

#include <cstdint>

#include "engine/core/PlaneBuffer.h"
#include "engine/core/RenderSettings.h"
#include "engine/tables/KlvCurveTools.h"
#include "records/ColorConversion.h"

namespace vize_moriva {

class DevelopmentProcessor;
class KlvSettings;
class RenderPipeline;

class KlvStage {
public:
    // Codes of black, 18 % grey (2949 / 16384) and white.
    static constexpr int32_t kDarkCode = 0;
    static constexpr int32_t kGreyCode = 47210;
    static constexpr int32_t kWhiteCode = 57343;

    // The parameters of the per-pixel steps, as KlvSettings holds them.
    struct Curve {
        const uint16_t* curve0 = nullptr; // n x positions, ascending
        const uint16_t* curve1 = nullptr; // the curve's value at each
        int32_t length = 0;
    };

    // Builds the code tables if that has not happened yet.
    KlvStage();
    virtual ~KlvStage();

    // Remembers the pipeline (may be null). 0.
    virtual int setup(RenderPipeline* pipeline, int32_t tileSize);
    // Remembers the processor (not owned; null detaches) whose adjustment
    // and KLV settings the tiles read.
    virtual void attach(const DevelopmentProcessor* processor);

    // map with the processor's KLV settings, whatever the switch says; the
    // cancel byte is not read.
    virtual int apply(const char* cancel, const InclusiveRect& rect, PlaneBuffer& red, PlaneBuffer& green,
                      PlaneBuffer& blue);
    // Nothing (0) when the cancel byte is set or the adjustment leaves KLV
    // off; otherwise map with the processor's KLV settings.
    virtual int run(const RenderSettings& settings, const char* cancel, const InclusiveRect& rect,
                    PlaneBuffer& red, PlaneBuffer& green, PlaneBuffer& blue);
    // The adjustment itself.
    virtual int map(const KlvSettings& klv, const InclusiveRect& rect, PlaneBuffer& red, PlaneBuffer& green,
                    PlaneBuffer& blue);

    // The per-pixel steps.
    //
    // The target code at (x, y) from the columns x rows table (row-major),
    // blocks of blockWidth x blockHeight shifted by offsetX, offsetY; a
    // quadratic Bezier per row and then across rows through the smoothed
    // neighbours, neighbour indices limited to the table. blockWidth and
    // blockHeight must be at least 1.
    static int32_t blockTarget(int32_t x, int32_t y, const uint16_t* table, int32_t columns, int32_t rows,
                               int32_t blockWidth, int32_t blockHeight, int32_t offsetX, int32_t offsetY);
    // The curve's value at code, interpolated between its entries; the
    // code itself when the curve's last x is 0. Codes beyond the last x
    // take the curve's last value.
    static int32_t curveLookup(int32_t code, const Curve& curve);
    // The tone code t moved away from the target's code u by the local
    // contrast gain (lumaGain / curveSlope - 1, in 1/4096), fading towards
    // black and white; limited to 0..kKlvMaxCode.
    static int32_t localContrast(int32_t t, int32_t u, int32_t curveSlope, int32_t lumaGain);
    // The three colour codes moved from the old luma code m to the new one
    // v, their distance from it scaled by chromaGain (4096 = 1.0) fading
    // to 1.0 towards black and white; unchanged when m is 0.
    static void carryColour(const int32_t (&codes)[3], int32_t m, int32_t v, int32_t chromaGain,
                            int32_t (&out)[3]);

private:
    RenderPipeline* m_pipeline = nullptr;
    const DevelopmentProcessor* m_processor = nullptr;
};

} // namespace vize_moriva
