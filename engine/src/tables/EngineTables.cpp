/*
 * Runs the three table initialisers in turn and passes on the status of the last one.
 */
#include "engine/tables/EngineTables.h"

#include "engine/tables/KlvCurveTools.h"
#include "engine/tables/YcComp3DLut.h"
#include "records/ColorConversion.h"

namespace vize_moriva {

int initEngineTables()
{
    initColorConversionTables();
    initKlvCodeTables();
    return initYcCompInstances();
}

} // namespace vize_moriva
