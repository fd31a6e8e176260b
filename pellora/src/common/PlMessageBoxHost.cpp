#include "pellora/common/PlMessageBoxHost.h"

#include <atomic>

namespace pellora {

namespace {
std::atomic<PlMessageBoxHost*> g_host{nullptr};
}

PlMessageBoxHost* setPlMessageBoxHost(PlMessageBoxHost* host)
{
    return g_host.exchange(host, std::memory_order_acq_rel);
}

PlMessageBoxHost* getPlMessageBoxHost()
{
    return g_host.load(std::memory_order_acquire);
}

int32_t showPlMessageBox(int32_t type, const XpString& text)
{
    PlMessageBoxHost* host = getPlMessageBoxHost();
    return host ? host->show(type, text) : 0;
}

void tellPlMessage(int32_t type, const XpString& text)
{
    if (PlMessageBoxHost* host = getPlMessageBoxHost())
        host->tell(type, text);
}

} // namespace pellora
