/*
 * Moves raw samples through a clocked chain of front end, line delays, one of two Bayer blocks and
 * an output block that forms the word. The blocks do not call each other but exchange values
 * through m_links, whose addresses they get at construction. The caller steps first and feeds the
 * next sample afterwards.
 */
#include "engine/stages/OldEnginePixelChain.h"

#include "engine/stages/BayerBlockA.h"
#include "engine/stages/BayerBlockB.h"
#include "engine/stages/OldEngineClockedBlocks.h"

namespace vize_moriva {

OldEnginePixelChain::OldEnginePixelChain(int32_t rowLength, const CameraParameterBlock& block,
                                         const AsicGam& table)
    : m_interpolationMode(block.P[152])
{
    // The blocks work through pointers into this object, so it must stay at one address while they
    // live.
    int32_t* L = m_links;
    m_frontEnd = std::make_unique<RawFrontEnd>(block, table, &m_columnParity, &m_rowParity, &m_valid, &m_sample,
                                               &L[1], &L[2], &L[3], &L[4]);
    m_delays = std::make_unique<LineDelayChain>(rowLength, block, &L[1], &L[2], &L[3], &L[4], &L[7], &L[9], &L[5],
                                                &L[10], &L[11], &L[12], &L[13], &L[14], &L[15], &L[16], &L[17],
                                                &L[18], &L[19]);
    m_blockA = std::make_unique<BayerBlockA>(block, &L[7], &L[9], &L[5], &L[11], &L[12], &L[13], &L[14], &L[15],
                                             &L[16], &L[17], &L[6], &L[23], &L[20], &L[21], &L[22]);
    m_blockB = std::make_unique<BayerBlockB>(block, &L[10], &L[11], &L[12], &L[13], &L[14], &L[15], &L[16],
                                             &L[17], &L[18], &L[19], &L[9], &L[7], &L[24], &L[27], &L[25], &L[26],
                                             &L[28], &L[29], &L[30]);
    m_output = std::make_unique<YcOutputBlock>(block, table, &L[8], &L[6], &L[20], &L[21], &L[22], &L[23], &L[24],
                                               &L[25], &L[26], &L[27], &L[28], &L[29], &L[30], &m_lumaByte,
                                               &m_chromaByte, &m_word);
}

OldEnginePixelChain::~OldEnginePixelChain() = default;

void OldEnginePixelChain::step()
{
    m_frontEnd->step();
    m_delays->step();
    // Both blocks are built, but the mode read at construction decides which one steps.
    if (m_interpolationMode != 0)
        m_blockB->step();
    else
        m_blockA->step();
    // The output block takes link 8, so the copy has to be made before it steps.
    m_links[8] = m_links[7];
    m_output->step();
}

} // namespace vize_moriva
