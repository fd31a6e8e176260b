/*
 * Carries one conversion from queue to result and lets another thread cancel it. run hands the
 * document and both tiles to the converter while m_running is set; cancel marks the task and stops
 * the converter if that flag is up. Failures are kept apart from the base class's output, and
 * getResult prefers them.
 */
#include "framework/BfConvertTask.h"

#include <utility>

BfConvertTask::BfConvertTask(XpSharedPtr<BfDocument> document, XpSharedPtr<BfConverter> converter,
                             XpSharedPtr<BfTile> source, XpSharedPtr<BfTile> destination)
    : m_document(std::move(document)), m_converter(std::move(converter)), m_source(std::move(source)),
      m_destination(std::move(destination)), m_destinationGeneration(m_destination ? m_destination->generation() : 0)
{
}

BfConvertTask::~BfConvertTask() = default;

XpResult BfConvertTask::cancel()
{
    BfTransactionObject::cancel();
    // Sequentially consistent with run: either run sees the cancel before it
    // enters the converter, or this sees it running and stops the converter.
    if (m_running.load() && m_converter)
        return m_converter->cancel();
    return XP_OK;
}

XpResult BfConvertTask::getResult() const
{
    const XpResult failure = m_failure.load(std::memory_order_acquire);
    if (failure != XP_OK)
        return failure;
    // Until the task is finished the output is not consulted, so XP_OK can also mean that there is
    // no result yet.
    return isFinished() ? static_cast<XpResult>(getOutput()) : XP_OK;
}

XpResult BfConvertTask::run()
{
    if (isCancelled() || isFinished())
        return XP_OK;
    if (!m_converter) {
        recordResult(XP_E_FAIL);
        return XP_E_FAIL;
    }
    m_running.store(true);
    // Asked again because a cancel arriving between the first test and the store found m_running
    // false and left the converter alone.
    if (isCancelled()) {
        m_running.store(false);
        return XP_OK;
    }
    const XpResult result = m_converter->convert(m_document, m_source, m_destination);
    m_running.store(false);
    recordResult(result);
    return result;
}

void BfConvertTask::recordResult(XpResult result)
{
    if (result != XP_OK)
        m_failure.store(result, std::memory_order_release);
}
