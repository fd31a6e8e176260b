#pragma once
// OldEnginePixelChain: the clocked half of the old development path, wired
// together.
//
// The chain owns the five clocked blocks (RawFrontEnd, LineDelayChain,
// BayerBlockA, BayerBlockB, YcOutputBlock; engine/stages/
// OldEngineClockedBlocks.h and the interpolation blocks) and the thirty
// link values L1 .. L30 through which they talk, all 0 after construction.
// The old-engine stage feeds it one raw sample at a time in raster order
// (feed, then step) and takes one output word per step, after a latency it
// primes away: the luma byte over the colour-difference byte.
//
// Each step runs the front end, the line delays, one interpolation block
// (BayerBlockB when P[152] is non-zero, else BayerBlockA), copies L7 (the
// column parity) to L8 and runs the output block.
//
// The blocks point into the chain, so it can be neither copied nor moved;
// it belongs to one run on one thread. Construction throws error 2 for a
// row length below 1 and std::bad_alloc when the line delays cannot be
// allocated.

#include <cstdint>
#include <memory>

#include "engine/core/CameraParameterSet.h"

namespace vize_moriva {

class RawFrontEnd;
class LineDelayChain;
class BayerBlockA;
class BayerBlockB;
class YcOutputBlock;

class OldEnginePixelChain {
public:
    // rowLength: the samples fed per row, which the line delays span.
    OldEnginePixelChain(int32_t rowLength, const CameraParameterBlock& block, const AsicGam& table);
    ~OldEnginePixelChain();

    OldEnginePixelChain(const OldEnginePixelChain&) = delete;
    OldEnginePixelChain& operator=(const OldEnginePixelChain&) = delete;

    // Presents a sample to the next step: valid becomes 1 and stays so.
    // The parities are the sample's row and column modulo 2 as signed
    // remainders (an odd row above the image gives -1).
    void feed(int32_t sample, int32_t rowParity, int32_t columnParity)
    {
        m_sample = sample;
        m_rowParity = rowParity;
        m_columnParity = columnParity;
        m_valid = 1;
    }

    void step();

    // The output word of the last step: luma byte << 8 | colour-difference
    // byte.
    int32_t word() const { return m_word; }

    // Link value Lk (1 <= k <= 30).
    int32_t link(int32_t k) const { return m_links[k]; }

    int32_t interpolationMode() const { return m_interpolationMode; }

private:
    int32_t m_interpolationMode; // P[152]
    int32_t m_valid = 0, m_rowParity = 0, m_columnParity = 0, m_sample = 0;
    int32_t m_links[31] = {}; // [0] unused
    int32_t m_lumaByte = 0, m_chromaByte = 0, m_word = 0;

    std::unique_ptr<RawFrontEnd> m_frontEnd;
    std::unique_ptr<LineDelayChain> m_delays;
    std::unique_ptr<BayerBlockA> m_blockA;
    std::unique_ptr<BayerBlockB> m_blockB;
    std::unique_ptr<YcOutputBlock> m_output;
};

} // namespace vize_moriva
