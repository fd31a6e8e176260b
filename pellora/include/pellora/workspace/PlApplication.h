#pragma once
// PlApplication: the application object of pellora's browser side, made
// once at start-up (createPlApplication) and destroyed at exit
// (destroyPlApplication), on the user-interface thread.
//
// It is the browser library's application (the Xf framework instance with
// the browser core) whose core, BbCoreForPellora, makes the workspace
// accessor; it keeps a pointer to that accessor so that the thumbnail
// browser, the workspace manager and the workspace file reach it without
// the core. The core's accessor manager owns the accessor.
//
// The Xf instance looks its texts up in pellora's two string tables, the
// same as the development side: "Strings_PL.xml", then "Strings.xml".

#include <memory>

#include "base/XpString.h"
#include "browser/BbApplication.h"

namespace pellora {

class PlDatabaseAccessor;

class PlApplication : public browser::BbApplication {
public:
    PlApplication();
    ~PlApplication() override;

    // The instance between createPlApplication and destroyPlApplication.
    static PlApplication* getInstance();

    PlDatabaseAccessor* getDatabaseAccessor() const { return m_accessor; }
    void setDatabaseAccessor(PlDatabaseAccessor* accessor) { m_accessor = accessor; }

protected:
    std::unique_ptr<browser::BbCore> createCore() override;

private:
    PlDatabaseAccessor* m_accessor = nullptr;   // owned by the core
};

// Makes the instance, loads the two string tables into it (from the folder,
// or beside the program when it is empty; a table that cannot be read is
// left out) and has its core make the open workspace accessor. Answers the
// instance; nothing happens when there is one already.
PlApplication* createPlApplication(const XpString& resourceFolder = XpString());
// Deletes the instance (its core and threads first); nothing without one.
void destroyPlApplication();

} // namespace pellora
