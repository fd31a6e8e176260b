/*
 * Creates and opens the database accessor, makes it known to the application and hands it to the
 * core; if the core refuses it, the application's pointer to it is cleared before the delete, so
 * that none is left dangling.
 */
#include "pellora/workspace/BbCoreForPellora.h"

#include "pellora/workspace/PlApplication.h"
#include "pellora/workspace/PlDatabaseAccessor.h"

namespace pellora {

XpResult BbCoreForPellora::createDatabaseAccessor()
{
    auto* accessor = new PlDatabaseAccessor(*this);
    accessor->open();
    if (PlApplication* application = PlApplication::getInstance())
        application->setDatabaseAccessor(accessor);
    const XpResult result = setDatabaseAccessor(accessor);
    if (result != XP_OK) {
        // The core has an accessor already: this one is not kept.
        if (PlApplication* application = PlApplication::getInstance();
            application && application->getDatabaseAccessor() == accessor)
            application->setDatabaseAccessor(nullptr);
        delete accessor;
    }
    return result;
}

} // namespace pellora
