#include "engine/stages/TileStages.h"

namespace vize_moriva {

TileStageSet makeTileStages()
{
    // Each stage class of the engine is made here, one line each, as it
    // joins the engine.
    return TileStageSet{};
}

} // namespace vize_moriva
