#pragma once
// How the windows of one document show it.

#include <atomic>
#include <cstdint>

class BfViewSettings {
public:
    BfViewSettings() = default;
    virtual ~BfViewSettings() = default;
    BfViewSettings(const BfViewSettings&) = delete;
    BfViewSettings& operator=(const BfViewSettings&) = delete;

    // 0 the normal view, 1 while the grey point of a custom white balance is
    // being picked. The command processor returns to 0 after every command
    // it runs; the views read the mode on their own threads.
    int32_t viewMode() const { return m_viewMode.load(std::memory_order_acquire); }
    void setViewMode(int32_t mode) { m_viewMode.store(mode, std::memory_order_release); }

private:
    std::atomic<int32_t> m_viewMode{0};
};
