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
// This header holds the link to the processor; the tables, their dirty
// marks and build, update and rebuild are added as further members. Until
// then the link is set by a derived class.

#include "engine/core/DevelopmentProcessor.h"

namespace vize_moriva {

class ColorLut3DSet {
public:
    ColorLut3DSet() = default;
    virtual ~ColorLut3DSet() = default;

    ColorLut3DSet(const ColorLut3DSet&) = delete;
    ColorLut3DSet& operator=(const ColorLut3DSet&) = delete;

    // The owning processor (not owned); null before the set is built.
    DevelopmentProcessor* processor() const { return m_processor; }

protected:
    DevelopmentProcessor* m_processor = nullptr;
};

} // namespace vize_moriva
