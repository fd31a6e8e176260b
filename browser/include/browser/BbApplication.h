#pragma once
// BbApplication: the browser library's application object, the browser-side
// framework instance (XfApplication) that owns the core.
//
// A program derives from it, makes its core in createCore and calls
// initialize once right after construction; later parts reach the core
// through getInstance()->getCore(). It also owns the filter manager of the
// contents views, registered on the bus right after the application itself. The first one made is the global
// instance until it is destroyed; the core, and with it the database, the
// sender and the worker, lives exactly as long.

#include "base/XpResult.h"
#include <mutex>

#include "browser/BbBadgeManager.h"
#include "browser/BbCore.h"
#include "browser/BbFilterManager.h"
#include "browser/XfApplication.h"

class LfTextManager;

namespace browser {

class BbApplication : public XfApplication {
public:
    BbApplication();
    // Takes the filter manager off the bus, deletes the core (its threads
    // stop first), then the filter manager, the caption texts and the badges;
    // then the instance.
    ~BbApplication() override;

    // Makes the core and has it make its accessor; the accessor's answer.
    // Once: a second call changes nothing and answers 0xC302.
    XpResult initialize();
    // Leaves the bus and stops the core's threads, so that nothing reaches
    // the application any more; a derived application calls it first in its
    // destructor, and this one's destructor does so as well.
    void stopCore();

    static BbApplication* getInstance();
    // The instance's core; null without an instance or before initialize.
    static BbCore* getInstanceCore();
    BbCore* getCore() const { return m_core.get(); }
    BbFilterManagerForContents* getFilterManager() const { return m_filterManager.get(); }
    // The marks of tiles whose picture failed.
    BbBadgeManager& getBadgeManager() { return m_badges; }
    // The text manager of tile captions, made on first use (it needs the
    // program's GUI application).
    LfTextManager& getTextManager();
    // The program's resource module, as the shell stores it; nothing here
    // depends on it.
    void setResourceHandle(uint32_t handle) { m_resourceHandle = handle; }
    uint32_t getResourceHandle() const { return m_resourceHandle; }

protected:
    virtual std::unique_ptr<BbCore> createCore() = 0;

private:
    std::unique_ptr<BbCore> m_core;
    std::unique_ptr<BbFilterManagerForContents> m_filterManager;
    BbBadgeManager m_badges;
    std::once_flag m_textsMade;
    std::unique_ptr<LfTextManager> m_texts;
    uint32_t m_resourceHandle = 0;
};

} // namespace browser
