/*
 * Owns the shared services of the browser: the notification sender, the command scheduler, the one
 * database accessor and the pixmap keeper. The accessor is handed in later and is owned by the
 * manager, while the core keeps a plain pointer to it for quick use. Teardown follows a fixed
 * order, with the threads stopped before anything they use is released.
 */
#include "browser/BbCore.h"

#include "base/XpSystem.h"
#include "browser/BbCommand.h"
#include "browser/BbContentsNotification.h"
#include "browser/BbDatabaseAccessor.h"
#include "browser/BbPixmapKeeper.h"
#include "browser/XfApplication.h"

namespace browser {

BbDatabaseAccessorManager::~BbDatabaseAccessorManager() = default;

XpResult BbDatabaseAccessorManager::registerAccessor(BbDatabaseAccessor* accessor)
{
    // A null accessor gets the same code as a second one. Ownership passes only with XP_OK; after
    // a refusal the accessor still belongs to the caller.
    if (!accessor || m_accessor)
        return BB_E_SECOND_ACCESSOR;
    m_accessor.reset(accessor);
    return XP_OK;
}

namespace {

BfPriorityThreadGroupManager* xfThreadGroups()
{
    // Without an application the scheduler is given a null thread group manager.
    XfApplication* application = getXfApplication();
    return application ? application->getThreadGroupManager() : nullptr;
}

} // namespace

BbCore::BbCore(BfPriorityThreadGroupManager* threadGroups, uint64_t physicalMemory)
    : m_sender(std::make_unique<BbContentsNotificationSender>()),
      m_scheduler(std::make_unique<BbCommandScheduler>(threadGroups)),
      m_manager(std::make_unique<BbDatabaseAccessorManager>()),
      m_keeper(new BbPixmapKeeper(physicalMemory))
{
}

BbCore::BbCore() : BbCore(xfThreadGroups(), xpGetPhysicalMemory())
{
}

BbCore::~BbCore()
{
    stopThreads();
    m_keeper.reset();
    // This pointer refers to the object the manager owns, so it is cleared before the manager
    // goes. The accessor in turn holds plain pointers to the scheduler and the sender, which
    // therefore go after it.
    m_currentAccessor = nullptr;
    m_manager.reset();
    m_scheduler.reset();
    m_sender.reset();
}

void BbCore::stopThreads()
{
    m_sender->stop();
    m_scheduler->stop();
}

XpResult BbCore::setDatabaseAccessor(BbDatabaseAccessor* accessor)
{
    const XpResult result = m_manager->registerAccessor(accessor);
    if (result == XP_OK)
        m_currentAccessor = accessor;
    return result;
}

BbCommandQueue* BbCore::getCommandQueue() const
{
    return &m_scheduler->queue();
}

void BbCore::addObserver(BbContentsObserver* observer)
{
    if (observer)
        m_sender->addObserver(observer);
}

void BbCore::removeObserver(BbContentsObserver* observer)
{
    if (observer)
        m_sender->removeObserver(observer);
}

} // namespace browser
