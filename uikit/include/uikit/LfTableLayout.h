#pragma once
// LfTableLayout: the toolkit's grid layout.
//
// Its content is a tree of cells: a cell is empty, holds one layout item,
// holds four fixed size hints, or is a grid of cells in rows and columns.
// Each column and each row may carry a division saying how its length is
// found (flexible by weight, fixed, a fraction of the available length, or
// the content's length); a column or row without one is flexible with
// weight 0. Each grid cell carries policies saying who receives the space
// left over (grow) and who gives up space when the content does not fit
// (shrink): 0 nobody, 1 the flexible divisions, 2 all divisions.
//
// The tree is never changed in place: it is rebuilt as a whole with an
// editor between beginEdit and endEdit, under the table's recursive lock,
// which every layout pass takes too; a pass on another thread therefore
// waits for a running edit and never sees a half-built tree.
//
//     Editor* e = table.beginEdit();
//     e->enterTable(); e->setItem(a); e->columnDivision()->setFixed(50); e->leaveTable();
//     e->enterTable(); e->setItem(b); e->leaveTable();
//     e->newRow();
//     e->enterTable(); e->setItem(c); e->leaveTable();
//     table.endEdit(e);
//
// An edit must be balanced: leaveTable at the root is refused (false, the
// editor unchanged), and endEdit with tables still open discards the new
// tree (the table keeps an empty root) and answers XP_E_FAIL.
//
// A pass measures the tree bottom-up, distributes widths and heights
// top-down (shares in double precision, truncated toward zero, the last
// division taking the remainder, never a length below 0), places the items,
// and then takes the skip count's children without placing them.

#include <cstdint>
#include <vector>

#include "base/XpResult.h"
#include "base/XpSharedPtr.h"
#include "base/XpSyncObject.h"
#include "uikit/LfLayout.h"

class LfTableLayout;

// The sizing rule of one column or one row. The first that applies wins:
// flexible, fixed, proportional; with none of them the content's length.
struct LfTableLayoutDivision {
    float weight = 0.0f;
    bool fixed = false;
    int32_t fixedSize = 0;
    bool proportional = false;
    float fraction = 0.0f;
    bool content = false;
    bool flexible = true;

    void setFlexible(float w)
    {
        flexible = true;
        weight = w;
    }
    void setFixed(int32_t size)
    {
        flexible = false;
        fixed = true;
        fixedSize = size;
    }
    void setProportional(float f)
    {
        flexible = false;
        fixed = false;
        proportional = true;
        fraction = f;
    }
    void setContent()
    {
        flexible = false;
        fixed = false;
        proportional = false;
        content = true;
    }
};

// Distribution policies of one grid cell, for its columns and its rows.
struct LfTableLayoutCell {
    static constexpr int32_t NOBODY = 0;
    static constexpr int32_t FLEXIBLE = 1;
    static constexpr int32_t ALL = 2;

    int32_t growPolicy = FLEXIBLE;
    int32_t shrinkPolicy = FLEXIBLE;
};

namespace _LfTableLayoutInternal {

struct Cell {
    static constexpr int32_t GRID = 0;
    static constexpr int32_t ITEM = 1;
    static constexpr int32_t FIXED = 2;

    struct Slot {
        XpSharedPtr<Cell> cell;
        LfSizeHints hints;
    };

    int32_t kind = FIXED;
    XpSharedPtr<ILfLayoutable> item;
    LfSizeHints fixedHints;
    XpSharedPtr<LfTableLayoutCell> properties = xpMakeShared<LfTableLayoutCell>();
    int32_t columns = 0;
    int32_t rows = 0;
    std::vector<Slot> gridSlots;  // row-major
    std::vector<XpSharedPtr<LfTableLayoutDivision>> columnDivisions;
    std::vector<XpSharedPtr<LfTableLayoutDivision>> rowDivisions;
    std::vector<XpSharedPtr<Cell>> children;  // in the order they were added
    std::vector<LfSizeHints> columnHints;     // after placing, current.x is the column's width
    std::vector<LfSizeHints> rowHints;        // after placing, current.y is the row's height
    LfSizeHints hints;                        // of the last measuring
    XpRect rect;                              // where it was last placed

    void resize(int32_t columnCount, int32_t rowCount);
    // Measures the subtree (its own hints, and a grid's column and row hints).
    const LfSizeHints& measure(LfLayoutContext& context);
    // Places the subtree in rect.
    void place(LfLayoutContext& context);
};

// Lengths of n divisions sharing `available`. `hints[i]` are the division's
// combined hints (their x components for columns, y for rows: `horizontal`).
std::vector<int32_t> distribute(const std::vector<XpSharedPtr<LfTableLayoutDivision>>& divisions,
                                const std::vector<LfSizeHints>& hints, bool horizontal, int32_t available,
                                const LfTableLayoutCell& policies);

class Editor {
public:
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    // The current cell becomes a grid; a new empty cell is appended to it
    // and becomes current.
    void enterTable();
    // Commits the current cell and returns to its grid. False (nothing
    // done) at the root.
    bool leaveTable();
    // The current cell becomes a grid; the cells entered next start a row.
    void newRow();
    void setItem(const XpSharedPtr<ILfLayoutable>& item);
    void setSizes(const XpSize& current, const XpSize& preferred, const XpSize& minimum, const XpSize& content);
    void resetCell();
    // The policies of the current cell, shared with it.
    XpSharedPtr<LfTableLayoutCell> cell();
    // The current cell's column (row) division, made on first use; the
    // first division given in a column (row), in entry order, wins.
    XpSharedPtr<LfTableLayoutDivision> columnDivision();
    XpSharedPtr<LfTableLayoutDivision> rowDivision();
    XpSharedPtr<LfTableLayoutDivision> findColumnDivision() const;
    XpSharedPtr<LfTableLayoutDivision> findRowDivision() const;
    // How many tables are open above the root.
    int32_t depth() const { return static_cast<int32_t>(m_open.size()) - 1; }

private:
    friend class ::LfTableLayout;

    struct CellInfo {
        XpSharedPtr<LfTableLayoutDivision> columnDivision;
        XpSharedPtr<LfTableLayoutDivision> rowDivision;
        XpSharedPtr<Cell> cell;
    };
    struct OpenCell {
        XpSharedPtr<CellInfo> info;
        std::vector<XpSharedPtr<CellInfo>> entries;  // empty: a new row starts
        int32_t kind = Cell::FIXED;
        XpSharedPtr<ILfLayoutable> item;
        LfSizeHints fixedHints;
    };

    explicit Editor(const XpSharedPtr<Cell>& root);
    static void commit(const OpenCell& open);
    OpenCell& current() { return m_open.back(); }
    const OpenCell& current() const { return m_open.back(); }

    std::vector<OpenCell> m_open;  // from the root to the current cell
    bool m_committed = false;
};

} // namespace _LfTableLayoutInternal

class LfTableLayout : public LfLayout {
public:
    using Editor = _LfTableLayoutInternal::Editor;

    LfTableLayout() = default;
    ~LfTableLayout() override = default;

    // Negative: every child not yet taken; positive: that many.
    void setSkipCount(int32_t count) { m_skipCount = count < 0 ? -1 : count; }
    int32_t skipCount() const { return m_skipCount; }

    // Locks the table and starts a new tree (the root an empty cell until
    // endEdit). The editor is the caller's until endEdit.
    Editor* beginEdit();
    // Commits the tree, frees the editor and unlocks. With tables still
    // open the new tree is discarded (empty root) and the answer is XP_E_FAIL.
    XpResult endEdit(Editor* editor);

    void layout(LfLayoutContext& context) override;

    // The root cell (for inspection; empty before the first edit).
    XpSharedPtr<_LfTableLayoutInternal::Cell> root() const { return m_root; }

private:
    int32_t m_skipCount = 0;
    XpSharedPtr<_LfTableLayoutInternal::Cell> m_root;
    XpCriticalSection m_lock;
};
