#pragma once
// A development processor for stage tests: a default record and adjustment
// the test edits, with the noise-reduction tables, colour balance and KLV
// settings attached to it and rebuilt on request.

#include <memory>

#include "../tables/StandInProcessor.h"
#include "engine/tables/KlvSettings.h"
#include "engine/tables/NoiseReductionTables.h"

namespace vize_moriva {

class StageProcessor : public StandInProcessor {
public:
    StageProcessor()
    {
        m_noiseReductionTables = std::make_unique<NoiseReductionTables>();
        m_noiseReductionTables->attach(this);
        m_klvSettings = std::make_unique<KlvSettings>();
        m_klvSettings->attach(this);
        installColorBalance();
    }

    // Takes the adjustment and the record into every table object.
    void rebuildTables()
    {
        m_noiseReductionTables->setFromAdjuster(*m_adjuster);
        m_noiseReductionTables->build();
        installColorBalance();
        m_klvSettings->setCameraRecord();
    }

    NoiseReductionTables& nr() { return *m_noiseReductionTables; }
    KlvSettings& klv() { return *m_klvSettings; }
};

} // namespace vize_moriva
