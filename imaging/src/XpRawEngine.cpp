/*
 * Keeps one engine pointer for the whole program in an atomic; setting it returns the previous
 * one.
 */
#include "imaging/XpRawEngine.h"

#include <atomic>

namespace {

std::atomic<XpRawEngine*> g_rawEngine{nullptr};

} // namespace

XpRawEngine* xpSetRawEngine(XpRawEngine* engine)
{
    return g_rawEngine.exchange(engine, std::memory_order_acq_rel);
}

XpRawEngine* xpGetRawEngine()
{
    return g_rawEngine.load(std::memory_order_acquire);
}
