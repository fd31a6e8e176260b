#pragma once
// BbCoreForPellora: the browser core of pellora. Its own part is the
// workspace accessor: it makes one, opens it, hands it to the application
// and registers it, so that the core's accessor manager owns it.

#include "base/XpResult.h"
#include "browser/BbCore.h"

namespace pellora {

class BbCoreForPellora : public browser::BbCore {
public:
    using BbCore::BbCore;

    // Makes, opens, stores in the PlApplication instance (when there is
    // one) and registers the PlDatabaseAccessor; the registration's code.
    XpResult createDatabaseAccessor() override;
};

} // namespace pellora
