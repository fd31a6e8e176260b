#pragma once
// The current pointer-tool mode of the image windows. The document
// controller sets it from the windows' tool commands and then posts
// notification 20026; the image windows read it to choose how mouse input
// is interpreted. The values belong to those windows; this record only keeps
// the number, safe to read and set from any thread.

#include <atomic>
#include <cstdint>

class BfOperationSettings {
public:
    BfOperationSettings() = default;
    virtual ~BfOperationSettings() = default;
    BfOperationSettings(const BfOperationSettings&) = delete;
    BfOperationSettings& operator=(const BfOperationSettings&) = delete;

    int32_t getOperationMode() const { return m_operationMode.load(std::memory_order_acquire); }
    void setOperationMode(int32_t mode) { m_operationMode.store(mode, std::memory_order_release); }

private:
    std::atomic<int32_t> m_operationMode{0};
};
