#include "engine/ColorConversionTables.h"

#include <atomic>
#include <mutex>

namespace {

std::once_flag g_tablesOnce;
std::atomic<bool> g_tablesReady{false};

// The tables themselves arrive with the engine's colour conversions; until
// then there is nothing to fill, and the start-up sequence already calls
// this at the place where they must be built.
void buildTables()
{
    g_tablesReady.store(true, std::memory_order_release);
}

} // namespace

void initColorConversionTables()
{
    std::call_once(g_tablesOnce, buildTables);
}

bool colorConversionTablesReady()
{
    return g_tablesReady.load(std::memory_order_acquire);
}
