#include "pellora/workspace/PlApplication.h"

#include <atomic>
#include <vector>

#include "base/XpFileOperation.h"
#include "base/XpSystem.h"
#include "pellora/workspace/BbCoreForPellora.h"
#include "pellora/common/PlFramework.h"

namespace pellora {

namespace {

std::atomic<PlApplication*> g_instance{nullptr};

// A table in the folder, or beside the program.
XpString tablePath(const XpString& folder, const XpString& name)
{
    return folder.IsEmpty() ? xpGetProgramRelativePath(name) : XpFileOperation::JoinPath(folder, name);
}

} // namespace

PlApplication::PlApplication() = default;

PlApplication::~PlApplication()
{
    // The bus and the workers let go of it while this object is still
    // whole: a notification or a command running on them may reach it.
    stopCore();
    PlApplication* self = this;
    g_instance.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

PlApplication* PlApplication::getInstance()
{
    return g_instance.load(std::memory_order_acquire);
}

std::unique_ptr<browser::BbCore> PlApplication::createCore()
{
    return std::make_unique<BbCoreForPellora>();
}

PlApplication* createPlApplication(const XpString& resourceFolder)
{
    if (PlApplication* existing = PlApplication::getInstance())
        return existing;
    auto* application = new PlApplication();
    g_instance.store(application, std::memory_order_release);
    application->loadStrings({tablePath(resourceFolder, kOwnStringTable), tablePath(resourceFolder, kSharedStringTable)});
    application->initialize();
    return application;
}

void destroyPlApplication()
{
    delete g_instance.exchange(nullptr, std::memory_order_acq_rel);
}

} // namespace pellora
