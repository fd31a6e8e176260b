/*
 * Wraps another command that may still change, under an id by which the processor folds successive
 * steps together and the history later commits or discards them. Execute, undo and redo are passed
 * to the wrapped command and fail without one.
 */
#include "framework/BfCommandUnfinished.h"

#include <utility>

#include "framework/BfNotificationCode.h"

namespace {

XpSharedPtr<BfDocument> documentOf(const XpSharedPtr<BfCommand>& command)
{
    return command ? command->getDocument() : XpSharedPtr<BfDocument>();
}

} // namespace

// The base class is initialised first, so documentOf reads the command before it is moved into
// m_command.
BfCommandUnfinished::BfCommandUnfinished(XpSharedPtr<BfCommand> command)
    : BfCommand(documentOf(command)), m_command(std::move(command))
{
}

BfCommandUnfinished::~BfCommandUnfinished() = default;

int32_t BfCommandUnfinished::getId() const
{
    return bfCommandUnfinished;
}

XpResult BfCommandUnfinished::redo()
{
    return m_command ? m_command->redo() : XP_E_FAIL;
}

XpResult BfCommandUnfinished::undo()
{
    return m_command ? m_command->undo() : XP_E_FAIL;
}

XpResult BfCommandUnfinished::execute()
{
    return m_command ? m_command->execute() : XP_E_FAIL;
}

XpResult BfCommandUnfinished::merge(XpSharedPtr<BfCommand> next)
{
    if (!m_command || !next || next->getId() != bfCommandUnfinished)
        return XP_E_FAIL;
    const auto* wrapper = dynamic_cast<const BfCommandUnfinished*>(next.get());
    if (!wrapper || !wrapper->m_command)
        return XP_E_FAIL;
    // Both wrappers are taken off first, because the wrapped command's merge has to see the inner
    // command and its id.
    return m_command->merge(wrapper->m_command);
}
