/*
 * Passes rows through the luma and chroma line filters, leaving finished luma in the aperture
 * filter and colour in the chroma filter's ring. Rows must come in order, one call each from
 * firstRow on, because the ring indexes move by one per call and have to stay aligned. Each filter
 * runs after those whose output it reads.
 */
#include "engine/stages/OldEngineRowChain.h"

#include "engine/core/EngineResult.h"

namespace vize_moriva {

OldEngineRowChain::OldEngineRowChain(const CameraParameterBlock& block)
    : m_chroma(block), m_aperture(block), m_regionSums(block), m_luma(block), m_columnFilter(block),
      m_rowCurvature(block), m_rowSmoother(block), m_levelGain(block), m_columnCurvature(block),
      m_curvatureSmoother(block), m_noise(block), m_rowMode(block.P[550])
{
}

void OldEngineRowChain::processRow(const OldEngineLine<uint16_t>& highBytes, const OldEngineLine<uint16_t>& lowBytes,
                                   int32_t firstRow, int32_t firstColumn, int32_t lastColumn, int32_t row)
{
    // Refused before either input ring moves, so that a refused row leaves
    // the chain as it was.
    if (!oldEngineLineRangeFits(firstColumn, lastColumn))
        throw error(kEngineNotAvailable);
    m_rowFirst = firstColumn;
    m_rowLast = lastColumn;
    const int32_t first = m_rowFirst, last = m_rowLast;

    m_chroma.process(lowBytes, first, last);
    m_luma.process(highBytes, first, last);
    // The fifth row, firstRow + 4, is the first to give output, and its windows centre on the row
    // two before it.
    if (row <= firstRow + 3)
        return; // still filling the five-line windows

    m_regionSums.process(m_chroma, first, last);
    m_columnFilter.process(m_luma, first, last);
    m_rowCurvature.process(m_columnFilter.output(), first, last);
    m_rowSmoother.process(m_columnFilter.output(), first, last);
    m_levelGain.process(m_rowSmoother.output(), first, last);
    m_columnCurvature.process(m_luma, first, last);
    m_noise.process(m_regionSums.output(), m_luma, first, last);
    // In mode 1 the smoother's output is not updated, so the aperture filter has to take the
    // unsmoothed curvature.
    if (m_rowMode != 1)
        m_curvatureSmoother.process(m_columnCurvature.output(), first, last);
    m_aperture.process(m_regionSums.output(), m_rowCurvature.output(), m_levelGain.output(),
                       m_rowMode == 1 ? m_columnCurvature.output() : m_curvatureSmoother.output(), m_noise.output(),
                       first, last);
}

} // namespace vize_moriva
