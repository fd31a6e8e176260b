/*
 * Owns the browser's core, its contents filter manager and its text manager, and publishes the
 * first application made through an atomic pointer. Construction puts the filter manager on the
 * bus, and initialize then makes the core and its database accessor. The destructor calls stopCore
 * first, so the bus and the core's threads are quiet before the parts are freed.
 */
#include "browser/BbApplication.h"

#include <atomic>

#include "browser/BbDatabaseAccessor.h"
#include "framework/BfNotificationManager.h"
#include "uikit/LfTextManager.h"

namespace browser {

namespace {
std::atomic<BbApplication*> g_instance{nullptr};
}

BbApplication::BbApplication() : m_filterManager(std::make_unique<BbFilterManagerForContents>())
{
    getNotificationManager()->addObserver(m_filterManager.get());
    BbApplication* none = nullptr;
    // The exchange succeeds only while no instance is published, so a second application leaves
    // the first in place.
    g_instance.compare_exchange_strong(none, this, std::memory_order_acq_rel);
}

void BbApplication::stopCore()
{
    // The application leaves its bus before any part of it goes: a
    // dispatcher must not reach it while it is being taken apart.
    getNotificationManager()->removeObserverAndWait(this);
    getNotificationManager()->removeObserverAndWait(m_filterManager.get());
    if (m_core)
        m_core->stopThreads();
}

BbApplication::~BbApplication()
{
    stopCore();
    m_core.reset();
    m_filterManager.reset();
    m_texts.reset();
    BbApplication* self = this;
    g_instance.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

XpResult BbApplication::initialize()
{
    if (m_core)
        return BB_E_SECOND_ACCESSOR;
    m_core = createCore();
    // The core stays set when its accessor fails, so a further call answers BB_E_SECOND_ACCESSOR.
    return m_core ? m_core->createDatabaseAccessor() : BB_E_NOT_SUPPORTED;
}

LfTextManager& BbApplication::getTextManager()
{
    std::call_once(m_textsMade, [this] { m_texts = std::make_unique<LfTextManager>(); });
    return *m_texts;
}

BbApplication* BbApplication::getInstance()
{
    return g_instance.load(std::memory_order_acquire);
}

BbCore* BbApplication::getInstanceCore()
{
    BbApplication* application = getInstance();
    return application ? application->getCore() : nullptr;
}

} // namespace browser
