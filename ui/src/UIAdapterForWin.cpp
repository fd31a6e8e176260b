#include "ui/UIAdapterForWin.h"

#include <atomic>
#include <map>
#include <mutex>
#include <utility>

#include "framework/BfNotification.h"
#include "ui/UiCommandIds.h"

namespace {

struct Entry {
    UiWindowAdapter* adapter;
    UiTaskTarget target;
};

// The open adapters by their numbers. A number is never given twice, so a
// late callback can never reach another window that took the place of a
// closed one.
std::mutex g_adaptersLock;
std::map<uintptr_t, Entry> g_adapters;
std::atomic<uintptr_t> g_nextSerial{1};

bool lookUp(void* context, Entry* entry)
{
    std::lock_guard<std::mutex> guard(g_adaptersLock);
    const auto found = g_adapters.find(reinterpret_cast<uintptr_t>(context));
    if (found == g_adapters.end())
        return false;
    *entry = found->second;
    return true;
}

} // namespace

UiWindowAdapter::UiWindowAdapter() : m_serial(g_nextSerial.fetch_add(1))
{
    std::lock_guard<std::mutex> guard(g_adaptersLock);
    g_adapters.emplace(m_serial, Entry{this, m_target});
}

UiWindowAdapter::~UiWindowAdapter()
{
    closeAdapter();
}

void UiWindowAdapter::closeAdapter()
{
    {
        std::lock_guard<std::mutex> guard(g_adaptersLock);
        g_adapters.erase(m_serial);
    }
    m_target.close();
}

void* UiWindowAdapter::plugContext() const
{
    return reinterpret_cast<void*>(m_serial);
}

void UiWindowAdapter::connectPlug(BfUIPlug& plug)
{
    plug.setHandlers(&UiWindowAdapter::notifyCallback, &UiWindowAdapter::redrawCallback, plugContext());
}

void UiWindowAdapter::disconnectPlug(BfUIPlug& plug)
{
    plug.setHandlers(nullptr, nullptr, nullptr);
}

bool UiWindowAdapter::notifyCallback(XpSharedPtr<BfNotification> notification, void* context)
{
    Entry entry{};
    if (!lookUp(context, &entry))
        return false;
    bool taken = false;
    entry.target.send(uiMsgWindowCallback, [adapter = entry.adapter, &taken, notification = std::move(notification)] {
        taken = adapter->notify(notification);
    });
    return taken;
}

int32_t UiWindowAdapter::redrawCallback(void* context)
{
    Entry entry{};
    if (!lookUp(context, &entry))
        return 0;
    int32_t answer = 0;
    entry.target.send(uiMsgWindowCallback, [adapter = entry.adapter, &answer] { answer = adapter->redraw(); });
    return answer;
}
