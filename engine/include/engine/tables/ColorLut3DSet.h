#pragma once
// ColorLut3DSet: every colour table the colour stage reads for one
// development processor.
//
// The set holds the exposure and white-balance gains, the camera matrix,
// the gamma and tone tables and the colour look-up tables that carry the
// colour rendering and the user's colour adjustments. It remembers the
// processor that owns it and reads the camera record, the colour balance
// and the KLV settings through it; the white-balance gain calculator
// follows the same link.
//
// The processor drives it in three steps: build once in its setup, update
// with every new adjustment (which only notes what changed) and rebuild
// after the other table objects. This form holds the link to the processor
// and the three steps without tables: update and rebuild change nothing
// yet.
//
// The set has no lock of its own: update and rebuild run while the
// processor's tables are held exclusively; the stages only read.

#include "engine/core/DevelopmentProcessor.h"

namespace vize_moriva {

class ColorLut3DSet {
public:
    ColorLut3DSet() = default;
    virtual ~ColorLut3DSet() = default;

    ColorLut3DSet(const ColorLut3DSet&) = delete;
    ColorLut3DSet& operator=(const ColorLut3DSet&) = delete;

    // Remembers the processor (not owned) and prepares the tables. 0, or an
    // engine code (3 out of memory), after which the set holds nothing.
    int build(DevelopmentProcessor* processor);
    // Notes which tables the adjustment invalidates. 0.
    int update(const UserAdjuster& adjuster);
    // Recomputes the tables noted by the last update. 0.
    int rebuild();

    // The owning processor (not owned); null before the set is built.
    DevelopmentProcessor* processor() const { return m_processor; }

protected:
    DevelopmentProcessor* m_processor = nullptr;
};

} // namespace vize_moriva
