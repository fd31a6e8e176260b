#pragma once
// OldEngineRowChain: the line half of the old development path, wired
// together.
//
// The chain owns one of each of the eleven line filters
// (engine/stages/OldEngineLineFilters.h) and runs them on every row of
// words the pixel chain emits: the row of luma bytes and the row of
// colour-difference bytes, indexed by the level's column plus 8. The first
// four rows of a run only fill the two input rings (ChromaRegionFilter,
// LumaLineBuffer); from the fifth on every filter runs, and the filters
// that read the luma ring rely on that count for their own ring positions.
// The results the stage reads are the colour-difference ring
// (chromaRegions().colourLine) and the sharpened luma line
// (aperture().output()).
//
// With P[550] (rowMode) 1 the chain leaves CurvatureRowSmoother out and
// the aperture takes the unsmoothed column curvature instead.
//
// The filters' lines make the chain about 200 KB: allocate it on the heap.
// It belongs to one run on one thread.

#include <cstdint>

#include "engine/core/CameraParameterSet.h"
#include "engine/stages/OldEngineLineFilters.h"

namespace vize_moriva {

class OldEngineRowChain {
public:
    explicit OldEngineRowChain(const CameraParameterBlock& block);

    OldEngineRowChain(const OldEngineRowChain&) = delete;
    OldEngineRowChain& operator=(const OldEngineRowChain&) = delete;

    // Runs the row `row` of a run whose first row is firstRow, over the line
    // positions firstColumn .. lastColumn. Throws error 2, before changing
    // anything, when that range does not leave the filters their reach
    // inside the lines (oldEngineLineRangeFits).
    void processRow(const OldEngineLine<uint16_t>& highBytes, const OldEngineLine<uint16_t>& lowBytes,
                    int32_t firstRow, int32_t firstColumn, int32_t lastColumn, int32_t row);

    const ChromaRegionFilter& chromaRegions() const { return m_chroma; }
    const ApertureFilter& aperture() const { return m_aperture; }
    const LevelGainCurve& levelGain() const { return m_levelGain; }
    const CurvatureRowSmoother& curvatureSmoother() const { return m_curvatureSmoother; }
    int32_t rowMode() const { return m_rowMode; }

private:
    ChromaRegionFilter m_chroma;
    ApertureFilter m_aperture;
    RegionFlagSum m_regionSums;
    LumaLineBuffer m_luma;
    LumaColumnFilter m_columnFilter;
    LumaRowCurvature m_rowCurvature;
    LumaRowSmoother m_rowSmoother;
    LevelGainCurve m_levelGain;
    LumaColumnCurvature m_columnCurvature;
    CurvatureRowSmoother m_curvatureSmoother;
    AdaptiveNoiseFilter m_noise;
    int32_t m_rowMode;  // P[550]
    int32_t m_rowFirst = 0;
    int32_t m_rowLast = 0;
};

} // namespace vize_moriva
