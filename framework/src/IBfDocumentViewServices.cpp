/*
 * Holds one process-wide pointer to the view services; the release store pairs with the acquire
 * load, so a reader sees the object fully built.
 */
#include "framework/IBfDocumentViewServices.h"

#include <atomic>

namespace {

std::atomic<IBfDocumentViewServices*> g_services{nullptr};

} // namespace

void bfSetDocumentViewServices(IBfDocumentViewServices* services)
{
    g_services.store(services, std::memory_order_release);
}

IBfDocumentViewServices* bfDocumentViewServices()
{
    return g_services.load(std::memory_order_acquire);
}

XpResult IBfDocumentViewServices::switchAppliedVersion(const XpSharedPtr<BfDocument>&, int32_t) { return XP_E_FAIL; }
