#pragma once
// UiCmdTarget: an object that handles commands (a view, a document, a frame,
// the application, a palette).
//
// Each target keeps its own table of handlers, filled once when the object is
// made: a command handler per command id or per range of ids, and an update
// handler that sets the state of the menu items, toolbar buttons and controls
// carrying those ids (UiCmdUI). The first entry that covers an id answers
// for it; a range handler is told which id of its range was chosen.
//
// The command router (UiCommandRouter) offers a command to a chain of
// targets; a target only answers for itself. Targets live on the
// user-interface thread.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class UiCmdUI;

class UiCmdTarget {
public:
    using CommandHandler = std::function<void(uint32_t id)>;
    using UpdateHandler = std::function<void(UiCmdUI& item)>;

    UiCmdTarget() = default;
    virtual ~UiCmdTarget() = default;
    UiCmdTarget(const UiCmdTarget&) = delete;
    UiCmdTarget& operator=(const UiCmdTarget&) = delete;

    // Handlers of one id or of the ids first to last (both included).
    void mapCommand(uint32_t id, std::function<void()> handler);
    void mapCommandRange(uint32_t first, uint32_t last, CommandHandler handler);
    void mapUpdate(uint32_t id, UpdateHandler handler);
    void mapUpdateRange(uint32_t first, uint32_t last, UpdateHandler handler);

    bool hasCommandHandler(uint32_t id) const;
    bool hasUpdateHandler(uint32_t id) const;
    // The ids with a command handler, as (first, last) ranges in the order
    // they were mapped.
    std::vector<std::pair<uint32_t, uint32_t>> commandRanges() const;

    // Runs this target's handler of the id (the item's id); false when it
    // has none.
    virtual bool runCommand(uint32_t id);
    virtual bool runUpdate(UiCmdUI& item);

private:
    template <class H>
    struct Entry {
        uint32_t first;
        uint32_t last;
        H handler;
    };

    std::vector<Entry<CommandHandler>> m_commands;
    std::vector<Entry<UpdateHandler>> m_updates;
};
