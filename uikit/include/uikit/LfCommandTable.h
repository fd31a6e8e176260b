#pragma once
// LfCommandTable: the command notifications of a window's child widgets
// (a combo box's choice, a check box's click), routed to links by command
// id and notification code. Ids are handed out per parent window from 102
// upward: a new id is one more than the largest in the table, so an id
// comes back only when it was the largest.
//
// Every operation holds the table's re-entrant lock, dispatch included
// while its link runs, so a link may remove its own binding.

#include <cstdint>
#include <unordered_map>

#include "base/XpSyncObject.h"
#include "uikit/LfLink.h"

class LfCommandTable {
public:
    static constexpr int32_t FIRST_ID = 102;

    LfCommandTable() = default;
    LfCommandTable(const LfCommandTable&) = delete;
    LfCommandTable& operator=(const LfCommandTable&) = delete;

    int32_t allocateId();
    void removeId(int32_t id);
    // Binds a copy of the link; a code already bound keeps its link.
    void addLink(int32_t id, int32_t code, const LfLink<void>& link);
    // Removes the code, and the id with its last code.
    void removeLink(int32_t id, int32_t code);
    // Invokes the link of (id, code): true when it delivered; false when
    // there is none, or when it is dead (it is then removed).
    bool dispatch(int32_t id, int32_t code);

    bool hasId(int32_t id) const;
    bool hasLink(int32_t id, int32_t code) const;

private:
    mutable XpCriticalSection m_lock;
    std::unordered_map<int32_t, std::unordered_map<int32_t, XpSharedPtr<LfLink<void>>>> m_ids;
};
