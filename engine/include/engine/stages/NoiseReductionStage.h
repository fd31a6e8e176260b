#pragma once
// NoiseReductionStage: removes sensor noise from one tile of the RAW mosaic
// before demosaicing.
//
// It works on the colour filter array itself, every site filtered only with
// sites of its own colour, in two passes:
//  - filterChannels, a sigma filter per colour: each site is split into a
//    smooth part and a detail part; the smooth part is averaged over the
//    same-colour neighbours (every fourth sample on a 5 x 5 grid) whose
//    values lie within a noise-dependent range of a reference value, and the
//    detail part is scaled, limited and added back;
//  - filterChroma: red and blue sites become the green interpolated there
//    plus a colour difference, and the difference is replaced by the mean
//    difference of similar neighbours, in a companded value domain.
//
// process reads the level's raw plane (level coordinates, margin of at
// least 22 around the tile) and writes the pipeline's work plane,
// addressed relative to the tile, including its 8-sample margin; values
// written lie in 0..32767. When the noise-reduction tables are disabled the
// raw tile is copied through unchanged. The colour-filter layout comes from
// the camera record: (0, 1, 1, 2) is red-green / green-blue, every other
// layout is taken as green-red / blue-green.
//
// Tables: the camera record, the noise-reduction tables and the colour
// balance are read through the development processor given to attach; a
// tile holds the processor's readTables() while it runs. The stage writes
// nothing but its own planes and the work plane: the sigma tables are
// built with the noise-reduction tables and only read here.
//
// Life: setup allocates the six scratch planes once; attach names the
// processor; process runs once per tile from one thread at a time. Several
// stages on several threads may share one processor. No allocation per
// tile. process answers 0; 2 when the stage is not set up or the tile or
// the planes do not fit (nothing written); 6 without a processor, record,
// tables or colour balance. A set cancel byte at the start of either pass
// makes that pass write nothing.
//
// With the settings' vector flag, or without it while the exact vector
// forms run (engine/core/KernelForms.h), the split into smooth and detail
// parts, the sigma filter's neighbour sums and the neighbour tests of both
// passes run eight sites at a time (SSE2), or sixteen where the processor
// has AVX2 (vectorIsa()); in AVX2 the per-site steps run eight at a time
// too (the sigma filter's references, thresholds and results, the chroma
// pass's compander, green interpolation and way back). Their results are
// the scalar form's, bit for bit; a record whose values the 32-bit lanes
// cannot hold leaves the step to the scalar loop.

#include <cstdint>
#include <memory>

#include "engine/core/PlaneBuffer.h"
#include "engine/core/RenderSettings.h"
#include "records/ColorConversion.h"

namespace vize_moriva {

class DevelopmentProcessor;
class RenderPipeline;

class NoiseReductionStage {
public:
    // Margins the raw plane and the work plane must have around a tile.
    static constexpr int32_t kRawReach = 22;
    static constexpr int32_t kWorkMargin = 8;

    NoiseReductionStage();
    virtual ~NoiseReductionStage();

    NoiseReductionStage(const NoiseReductionStage&) = delete;
    NoiseReductionStage& operator=(const NoiseReductionStage&) = delete;

    // Remembers the pipeline (not owned, not read) and makes the scratch
    // planes for tiles of up to tileSize x tileSize; the pipeline passes
    // 256. 0; 2 for a size below 1; 3 when memory runs out, after which the
    // stage keeps the planes it had.
    virtual int setup(RenderPipeline* pipeline, int32_t tileSize);
    // Remembers the processor whose record and tables the tiles read (not
    // owned; null detaches) and fills the reciprocal table.
    virtual void attach(const DevelopmentProcessor* processor);

    // Filters the tile (level coordinates, inclusive) of raw into work.
    virtual int process(const RenderSettings& settings, const char* cancel, const InclusiveRect& tile,
                        const PlaneBuffer& raw, PlaneBuffer& work);

    // reciprocal(n) = round(1024 / n) for n = 1..25, and 1024 for n = 0.
    int32_t reciprocal(int32_t n) const { return m_reciprocal[n]; }
    int32_t tileSize() const { return m_tileSize; }

    // The scratch planes, for tests: detail and smooth parts (margin 22)
    // and the result of filterChannels (margin 12), tile-relative.
    const PlaneBuffer* detailPlane() const { return m_planeH.get(); }
    const PlaneBuffer* smoothPlane() const { return m_planeL.get(); }
    const PlaneBuffer* channelResult() const { return m_planeOut.get(); }

    // Layout flag of a colour-filter cell: 1 for (0, 1, 1, 2), else 0.
    static int32_t layoutFlag(const int32_t (&cfaPattern)[4]);
    // The compander of filterChroma and its inverse.
    static int32_t compand(int64_t d);
    static int32_t expand(int32_t f);

private:
    struct Inputs;
    // The vector kernels of one instruction set; null runs the scalar form.
    struct VectorKernels;
    static const VectorKernels* vectorKernels(bool vector);
    void filterChannels(const Inputs& in, const char* cancel, int32_t w, int32_t h, const PlaneBuffer& raw,
                        int32_t x0, int32_t y0, const VectorKernels* kernels);
    // The count and sum of the taps of the 5 x 5 grid (every fourth sample)
    // around each of `count` sites from `centre` on that lie within the
    // site's threshold of its reference; the centre always counts.
    static void countSimilarTaps(const int16_t* centre, int32_t stride, int32_t count, const int32_t* reference,
                                 const int32_t* threshold, int32_t* taken, int32_t* total,
                                 const VectorKernels* kernels);
    // false when the record's level scale or the white balance would divide
    // by zero; the caller then copies instead.
    bool filterChroma(const Inputs& in, const char* cancel, int32_t w, int32_t h, PlaneBuffer& work,
                      const VectorKernels* kernels);

    RenderPipeline* m_pipeline = nullptr;
    const DevelopmentProcessor* m_processor = nullptr;
    std::unique_ptr<PlaneBuffer> m_planeH;
    std::unique_ptr<PlaneBuffer> m_planeL;
    std::unique_ptr<PlaneBuffer> m_planeOut;
    std::unique_ptr<PlaneBuffer> m_work0;
    std::unique_ptr<PlaneBuffer> m_work1;
    std::unique_ptr<PlaneBuffer> m_work2;
    int32_t m_tileSize = 0;
    int32_t m_reciprocal[26] = {};
    // One row of the sigma filter: references, thresholds, taps taken and
    // their sum per site.
    std::unique_ptr<int32_t[]> m_rowReference;
    std::unique_ptr<int32_t[]> m_rowThreshold;
    std::unique_ptr<int32_t[]> m_rowTaken;
    std::unique_ptr<int32_t[]> m_rowTotal;
};

} // namespace vize_moriva
