#include "framework/convert/BfConvertTaskComposite.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "framework/BfTile.h"

BfConvertTaskComposite::BfConvertTaskComposite(XpSharedPtr<BfDocument> document)
    : BfConvertTask(std::move(document), XpSharedPtr<BfConverter>(), XpSharedPtr<BfTile>(), XpSharedPtr<BfTile>())
{
}

BfConvertTaskComposite::~BfConvertTaskComposite() = default;

void BfConvertTaskComposite::addSubTask(XpSharedPtr<BfConvertTask> task)
{
    m_subTasks.push_back(std::move(task));
}

XpSharedPtr<BfConvertTask> BfConvertTaskComposite::subTaskAt(int32_t i) const
{
    if (i < 0 || i >= subTaskCount())
        return XpSharedPtr<BfConvertTask>();
    return m_subTasks[static_cast<size_t>(i)];
}

XpResult BfConvertTaskComposite::cancel()
{
    BfTransactionObject::cancel();
    for (const XpSharedPtr<BfConvertTask>& task : m_subTasks) {
        const XpResult result = task->cancel();
        if (result != XP_OK)
            return result;
    }
    return XP_OK;
}

XpResult BfConvertTaskComposite::run()
{
    if (isFinished())
        return XP_OK;
    // The tiles the steps write, held from before the first step until they
    // are marked done: a stand-in copy of a lower level leaves a tile alone
    // while it is developed, and a task of earlier settings still writing
    // a tile ends before the task of the new ones writes it. The tiles are
    // taken in chain order, as every task of the same tile takes them.
    std::vector<BfTile*> written;
    for (const XpSharedPtr<BfConvertTask>& task : m_subTasks) {
        BfTile* tile = task->destinationTile().get();
        if (tile && std::find(written.begin(), written.end(), tile) == written.end())
            written.push_back(tile);
    }
    std::vector<std::unique_lock<std::mutex>> held;
    held.reserve(written.size());
    for (BfTile* tile : written)
        held.emplace_back(tile->writeLock());
    // A tile cleared since this task was made is for a task of the new
    // settings to develop.
    for (const XpSharedPtr<BfConvertTask>& task : m_subTasks) {
        if (const XpSharedPtr<BfTile> tile = task->destinationTile())
            if (tile->generation() != task->destinationGeneration())
                return XP_OK;
    }
    for (const XpSharedPtr<BfConvertTask>& task : m_subTasks) {
        const XpResult result = task->run();
        if (result == BF_CONVERT_PLACEHOLDER)
            return XP_OK;
        if (result != XP_OK) {
            recordResult(result);
            return result;
        }
    }
    if (isCancelled() || m_subTasks.empty())
        return XP_OK;
    for (const XpSharedPtr<BfConvertTask>& task : m_subTasks) {
        if (const XpSharedPtr<BfTile> tile = task->destinationTile())
            tile->setDoneIf(task->destinationGeneration());
    }
    return XP_OK;
}

void insertByPriority(BfTaskQueue& queue, const XpSharedPtr<BfTransactionObject>& task)
{
    const int32_t priority = task->getPriority();
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if ((*it)->getPriority() < priority) {
            queue.insert(it, task);
            return;
        }
    }
    queue.push_back(task);
}

void resortByPriority(BfTaskQueue& queue)
{
    // The same as inserting every task into an empty queue in turn, without
    // walking the queue for each.
    std::stable_sort(queue.begin(), queue.end(),
                     [](const XpSharedPtr<BfTransactionObject>& a, const XpSharedPtr<BfTransactionObject>& b) {
                         return a->getPriority() > b->getPriority();
                     });
}
