/*
 * Maps command ids to handlers, in one list for running commands and another for updating the
 * items that show them. Entries cover a range of ids with both ends included, and a lookup takes
 * the first that fits, so what was mapped earlier wins over a later overlapping entry.
 */
#include "ui/UiCmdTarget.h"

#include <algorithm>
#include <utility>

#include "ui/UiCmdUI.h"

namespace {

template <class Entries>
auto findEntry(const Entries& entries, uint32_t id)
{
    return std::find_if(entries.begin(), entries.end(),
                        [id](const auto& entry) { return id >= entry.first && id <= entry.last; });
}

} // namespace

void UiCmdTarget::mapCommand(uint32_t id, std::function<void()> handler)
{
    if (handler)
        m_commands.push_back({id, id, [handler = std::move(handler)](uint32_t) { handler(); }});
}

// An empty handler or a reversed range is dropped silently.
void UiCmdTarget::mapCommandRange(uint32_t first, uint32_t last, CommandHandler handler)
{
    if (handler && first <= last)
        m_commands.push_back({first, last, std::move(handler)});
}

void UiCmdTarget::mapUpdate(uint32_t id, UpdateHandler handler)
{
    mapUpdateRange(id, id, std::move(handler));
}

void UiCmdTarget::mapUpdateRange(uint32_t first, uint32_t last, UpdateHandler handler)
{
    if (handler && first <= last)
        m_updates.push_back({first, last, std::move(handler)});
}

bool UiCmdTarget::hasCommandHandler(uint32_t id) const
{
    return findEntry(m_commands, id) != m_commands.end();
}

bool UiCmdTarget::hasUpdateHandler(uint32_t id) const
{
    return findEntry(m_updates, id) != m_updates.end();
}

// True means that a handler ran, not that its work succeeded.
bool UiCmdTarget::runCommand(uint32_t id)
{
    const auto found = findEntry(m_commands, id);
    if (found == m_commands.end())
        return false;
    // A copy: the handler may map further handlers, or close the target.
    const CommandHandler handler = found->handler;
    handler(id);
    return true;
}

bool UiCmdTarget::runUpdate(UiCmdUI& item)
{
    const auto found = findEntry(m_updates, item.id());
    if (found == m_updates.end())
        return false;
    // Copied as in runCommand: mapping another update could move the entries while this one runs.
    const UpdateHandler handler = found->handler;
    handler(item);
    return true;
}

// Lists the ranges in the order they were mapped; they may overlap or repeat.
std::vector<std::pair<uint32_t, uint32_t>> UiCmdTarget::commandRanges() const
{
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    ranges.reserve(m_commands.size());
    for (const Entry<CommandHandler>& entry : m_commands)
        ranges.emplace_back(entry.first, entry.last);
    return ranges;
}
