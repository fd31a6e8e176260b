#pragma once
// Stand-ins for the table objects' owners: a development processor whose
// record, adjustment, raw plane and colour balance a test installs itself,
// and a colour look-up table set linked to it.

#include <memory>

#include "engine/core/DevelopmentProcessor.h"
#include "engine/tables/ColorBalanceSettings.h"
#include "engine/tables/ColorLut3DSet.h"

namespace vize_moriva {

class StandInProcessor : public DevelopmentProcessor {
public:
    StandInProcessor()
    {
        m_cameraRecord = std::make_unique<CameraProcessingRecord>();
        m_adjuster = std::make_unique<UserAdjuster>();
    }

    CameraProcessingRecord& record() { return *m_cameraRecord; }
    UserAdjuster& adjustment() { return *m_adjuster; }
    void setRawPlane(PlaneBuffer* plane) { m_rawPlane = plane; }
    void dropRecord() { m_cameraRecord.reset(); }
    void setModelClass(int32_t modelClass) { m_modelClass = modelClass; }
    void setColorModeParameter(int32_t parameter) { m_colorModeParameter = parameter; }

    // A colour balance attached to this processor and rebuilt from its
    // record.
    ColorBalanceSettings& installColorBalance()
    {
        m_colorBalance = std::make_unique<ColorBalanceSettings>();
        m_colorBalance->attach(this);
        m_colorBalance->rebuild();
        return *m_colorBalance;
    }
};

class StandInLutSet : public ColorLut3DSet {
public:
    explicit StandInLutSet(DevelopmentProcessor* processor) { m_processor = processor; }
};

} // namespace vize_moriva
