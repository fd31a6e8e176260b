#include "engine/tables/ColorLut3DSet.h"

#include "engine/core/EngineResult.h"

namespace vize_moriva {

int ColorLut3DSet::build(DevelopmentProcessor* processor)
{
    m_processor = processor;
    return kEngineOk;
}

int ColorLut3DSet::update(const UserAdjuster&)
{
    return kEngineOk;
}

int ColorLut3DSet::rebuild()
{
    return kEngineOk;
}

} // namespace vize_moriva
