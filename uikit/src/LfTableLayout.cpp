/*
 * Lays out nested tables as a tree of cells, where a cell is a grid, an item or a fixed size. An
 * Editor builds the tree: it keeps a stack of open cells, notes rows and children in a flat list,
 * and commit turns that list into a grid. At layout time measure collects size hints from the
 * leaves up, then place splits rectangles from the root down. Editing and layout share m_lock.
 */
#include "uikit/LfTableLayout.h"

#include <algorithm>

namespace _LfTableLayoutInternal {

namespace {

int32_t& along(XpSize& size, bool horizontal)
{
    return horizontal ? size.x : size.y;
}

int32_t along(const XpSize& size, bool horizontal)
{
    return horizontal ? size.x : size.y;
}

bool isFlexible(const XpSharedPtr<LfTableLayoutDivision>& division)
{
    // A column or row that was never given a division has a null pointer here and behaves as
    // flexible with weight 0.
    return !division || division->flexible;
}

double weightOf(const XpSharedPtr<LfTableLayoutDivision>& division)
{
    return division ? static_cast<double>(division->weight) : 0.0;
}

// Hands `d` out over the divisions `chosen` selects (or takes it away,
// with `sign` −1), by weight when the weights add up to more than 0, else
// in equal parts; the last one chosen gets what is left.
template <class Chosen>
void share(std::vector<int32_t>& lengths, const std::vector<XpSharedPtr<LfTableLayoutDivision>>& divisions,
           int32_t d, int32_t sign, Chosen chosen)
{
    int32_t count = 0;
    double weightSum = 0.0;
    for (size_t i = 0; i < divisions.size(); ++i) {
        if (chosen(divisions[i])) {
            ++count;
            weightSum += weightOf(divisions[i]);
        }
    }
    int32_t done = 0;
    int32_t k = 0;
    for (size_t i = 0; i < divisions.size(); ++i) {
        if (!chosen(divisions[i]))
            continue;
        ++k;
        int32_t part;
        // The remainder goes here so that truncation loses nothing: 10 over three equal divisions
        // gives 3, 3 and 4.
        if (k == count)
            part = d - done;
        else if (weightSum > 0.0)
            part = static_cast<int32_t>(weightOf(divisions[i]) / weightSum * static_cast<double>(d));
        else
            part = d / count;
        const int32_t old = lengths[i];
        lengths[i] = sign > 0 ? old + part : std::max(0, old - part);
        // When shrinking, done counts only what was really removed, because a length stops at 0.
        // Taking 10 in equal parts from lengths 2 and 20 removes 2 from the first, so the last
        // gives up 8 and ends at 12.
        done += sign > 0 ? part : old - lengths[i];
    }
}

} // namespace

void Cell::resize(int32_t columnCount, int32_t rowCount)
{
    columns = columnCount;
    rows = rowCount;
    // Divisions, slots and children are emptied here, so a caller has to fill them in after the
    // call; kind, item and hints keep their values.
    columnDivisions.assign(static_cast<size_t>(columnCount), XpSharedPtr<LfTableLayoutDivision>());
    rowDivisions.assign(static_cast<size_t>(rowCount), XpSharedPtr<LfTableLayoutDivision>());
    gridSlots.assign(static_cast<size_t>(columnCount) * static_cast<size_t>(rowCount), Slot());
    children.clear();
}

const LfSizeHints& Cell::measure(LfLayoutContext& context)
{
    if (kind != GRID) {
        columnHints.clear();
        rowHints.clear();
        if (kind == FIXED)
            hints = fixedHints;
        else
            hints = item ? item->sizeHints(&context) : LfSizeHints();
        return hints;
    }
    columnHints.assign(static_cast<size_t>(columns), LfSizeHints());
    rowHints.assign(static_cast<size_t>(rows), LfSizeHints());
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < columns; ++c) {
            Slot& slot = gridSlots[static_cast<size_t>(r) * static_cast<size_t>(columns) + static_cast<size_t>(c)];
            // A slot without a cell, as at the end of a row shorter than the widest, counts with
            // default hints.
            slot.hints = slot.cell ? slot.cell->measure(context) : LfSizeHints();
            columnHints[static_cast<size_t>(c)] =
                LfSizeHints::combineParallel(columnHints[static_cast<size_t>(c)], slot.hints);
            rowHints[static_cast<size_t>(r)] = LfSizeHints::combineParallel(rowHints[static_cast<size_t>(r)], slot.hints);
        }
    }
    LfSizeHints width;
    for (const LfSizeHints& column : columnHints)
        width = LfSizeHints::combineSerial(width, column);
    LfSizeHints height;
    for (const LfSizeHints& row : rowHints)
        height = LfSizeHints::combineSerial(height, row);
    // Each of the two sums is meant for one axis only, so x comes from the columns and y from the
    // rows.
    hints.current = XpSize(width.current.x, height.current.y);
    hints.preferred = XpSize(width.preferred.x, height.preferred.y);
    hints.minimum = XpSize(width.minimum.x, height.minimum.y);
    hints.content = XpSize(width.content.x, height.content.y);
    return hints;
}

// Needs measure to have run on the same tree, since columnHints and rowHints feed distribute, and
// needs rect to be set by the parent grid or by layout.
void Cell::place(LfLayoutContext& context)
{
    if (kind == ITEM) {
        if (item) {
            context.take(*item);
            context.placeItem(*item, rect);
        }
        return;
    }
    if (kind != GRID)
        return;
    const std::vector<int32_t> widths = distribute(columnDivisions, columnHints, true, rect.Width(), *properties);
    const std::vector<int32_t> heights = distribute(rowDivisions, rowHints, false, rect.Height(), *properties);
    for (size_t c = 0; c < widths.size(); ++c)
        columnHints[c].current.x = widths[c];
    for (size_t r = 0; r < heights.size(); ++r)
        rowHints[r].current.y = heights[r];
    int32_t y = rect.top;
    for (int32_t r = 0; r < rows; ++r) {
        int32_t x = rect.left;
        const int32_t height = heights[static_cast<size_t>(r)];
        for (int32_t c = 0; c < columns; ++c) {
            const int32_t width = widths[static_cast<size_t>(c)];
            Slot& slot = gridSlots[static_cast<size_t>(r) * static_cast<size_t>(columns) + static_cast<size_t>(c)];
            if (slot.cell)
                slot.cell->rect = XpRect(x, y, x + width, y + height);
            x += width;
        }
        y += height;
    }
    // Children come after the loop because a nested grid divides its own rect, which the loop has
    // just set.
    for (const XpSharedPtr<Cell>& child : children)
        child->place(context);
}

// Each division first gets a base length, then the gap between their sum and available is shared
// out as the policies say. With 100 available, a fixed 30, a fraction of 0.5 and a flexible column
// start at 30, 50 and 0 if clamping changes nothing; FLEXIBLE growth gives the last one the
// missing 20, while ALL in equal parts makes them 36, 56 and 28.
std::vector<int32_t> distribute(const std::vector<XpSharedPtr<LfTableLayoutDivision>>& divisions,
                                const std::vector<LfSizeHints>& hints, bool horizontal, int32_t available,
                                const LfTableLayoutCell& policies)
{
    const size_t n = std::min(divisions.size(), hints.size());
    std::vector<int32_t> lengths(n, 0);
    int64_t sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const XpSharedPtr<LfTableLayoutDivision>& division = divisions[i];
        int32_t length = 0;
        // The order of the tests decides: flexible beats fixed, fixed beats proportional, and a
        // division with none of these takes its content length.
        if (isFlexible(division))
            length = 0;
        else if (division->fixed)
            length = division->fixedSize;
        else if (division->proportional)
            length = static_cast<int32_t>(static_cast<double>(available) * static_cast<double>(division->fraction));
        else
            length = std::max(0, along(hints[i].content, horizontal));
        XpSize size(length, length);
        size = LfSizeHints::clampSize(hints[i], size);
        lengths[i] = along(size, horizontal);
        sum += lengths[i];
    }
    // share walks the divisions and indexes lengths by the same number, so it must get just the
    // first n.
    const std::vector<XpSharedPtr<LfTableLayoutDivision>> used(divisions.begin(),
                                                               divisions.begin() + static_cast<ptrdiff_t>(n));
    auto flexibleOnly = [](const XpSharedPtr<LfTableLayoutDivision>& d) { return isFlexible(d); };
    auto everyone = [](const XpSharedPtr<LfTableLayoutDivision>&) { return true; };
    // Under any other policy value the lengths stay as they are, and the cells run past the
    // rectangle or leave space free.
    if (sum > available) {
        const int32_t d = static_cast<int32_t>(std::min<int64_t>(sum - available, INT32_MAX));
        if (policies.shrinkPolicy == LfTableLayoutCell::FLEXIBLE)
            share(lengths, used, d, -1, flexibleOnly);
        else if (policies.shrinkPolicy == LfTableLayoutCell::ALL)
            share(lengths, used, d, -1, everyone);
    } else if (sum < available) {
        const int32_t d = static_cast<int32_t>(available - sum);
        if (policies.growPolicy == LfTableLayoutCell::FLEXIBLE)
            share(lengths, used, d, 1, flexibleOnly);
        else if (policies.growPolicy == LfTableLayoutCell::ALL)
            share(lengths, used, d, 1, everyone);
    }
    return lengths;
}

Editor::Editor(const XpSharedPtr<Cell>& root)
{
    OpenCell open;
    open.info = xpMakeShared<CellInfo>();
    open.info->cell = root;
    m_open.push_back(open);
}

void Editor::enterTable()
{
    OpenCell& parent = current();
    parent.kind = Cell::GRID;
    parent.item.reset();
    OpenCell open;
    // The parent's entry and the open cell share one CellInfo, so a division asked for while the
    // child is open is seen when the parent is committed.
    open.info = xpMakeShared<CellInfo>();
    open.info->cell = xpMakeShared<Cell>();
    parent.entries.push_back(open.info);
    m_open.push_back(open);
}

bool Editor::leaveTable()
{
    // The root cannot be left this way; endEdit commits it.
    if (m_open.size() <= 1)
        return false;
    commit(current());
    m_open.pop_back();
    return true;
}

void Editor::newRow()
{
    OpenCell& open = current();
    open.kind = Cell::GRID;
    open.item.reset();
    // An empty pointer marks the start of a row. Cells entered before the first mark form row 0 as
    // well, so a, b, mark, c and mark, a, b, mark, c both give two rows.
    open.entries.push_back(XpSharedPtr<CellInfo>());
}

void Editor::setItem(const XpSharedPtr<ILfLayoutable>& item)
{
    // Entries already noted stay in the list, but commit reads them only if the cell is a grid
    // when it closes.
    current().kind = Cell::ITEM;
    current().item = item;
}

void Editor::setSizes(const XpSize& currentSize, const XpSize& preferred, const XpSize& minimum, const XpSize& content)
{
    OpenCell& open = current();
    open.kind = Cell::FIXED;
    open.item.reset();
    open.fixedHints.current = currentSize;
    open.fixedHints.preferred = preferred;
    open.fixedHints.minimum = minimum;
    open.fixedHints.content = content;
}

void Editor::resetCell()
{
    OpenCell& open = current();
    open.kind = Cell::FIXED;
    open.item.reset();
    open.fixedHints = LfSizeHints();
}

XpSharedPtr<LfTableLayoutCell> Editor::cell()
{
    return current().info->cell->properties;
}

// Creates the division on first use. It describes the parent grid's column in which the open cell
// stands, and counts only if no earlier row gave one for that column.
XpSharedPtr<LfTableLayoutDivision> Editor::columnDivision()
{
    CellInfo& info = *current().info;
    if (!info.columnDivision)
        info.columnDivision = xpMakeShared<LfTableLayoutDivision>();
    return info.columnDivision;
}

XpSharedPtr<LfTableLayoutDivision> Editor::rowDivision()
{
    CellInfo& info = *current().info;
    if (!info.rowDivision)
        info.rowDivision = xpMakeShared<LfTableLayoutDivision>();
    return info.rowDivision;
}

XpSharedPtr<LfTableLayoutDivision> Editor::findColumnDivision() const
{
    return current().info->columnDivision;
}

XpSharedPtr<LfTableLayoutDivision> Editor::findRowDivision() const
{
    return current().info->rowDivision;
}

void Editor::commit(const OpenCell& open)
{
    Cell& cell = *open.info->cell;
    if (open.kind != Cell::GRID) {
        cell.resize(0, 0);
        cell.kind = open.kind;
        cell.item = open.kind == Cell::ITEM ? open.item : XpSharedPtr<ILfLayoutable>();
        if (open.kind == Cell::FIXED)
            cell.fixedHints = open.fixedHints;
        return;
    }
    // First walk: the grid's size and the first division given per column and row.
    std::vector<XpSharedPtr<LfTableLayoutDivision>> columnDivisions;
    std::vector<XpSharedPtr<LfTableLayoutDivision>> rowDivisions;
    int32_t position = 0;
    int32_t rowCount = 0;
    int32_t columns = 0;
    for (const XpSharedPtr<CellInfo>& entry : open.entries) {
        if (!entry) {
            columns = std::max(columns, position);
            position = 0;
            ++rowCount;
            rowDivisions.resize(static_cast<size_t>(rowCount));
            continue;
        }
        if (rowCount == 0) {
            rowCount = 1;
            rowDivisions.resize(1);
        }
        if (columnDivisions.size() <= static_cast<size_t>(position))
            columnDivisions.resize(static_cast<size_t>(position) + 1);
        // The first division met in a column wins and later ones are ignored; the same goes for
        // rows below.
        if (entry->columnDivision && !columnDivisions[static_cast<size_t>(position)])
            columnDivisions[static_cast<size_t>(position)] = entry->columnDivision;
        if (entry->rowDivision && !rowDivisions[static_cast<size_t>(rowCount - 1)])
            rowDivisions[static_cast<size_t>(rowCount - 1)] = entry->rowDivision;
        ++position;
    }
    columns = std::max(columns, position);
    cell.kind = Cell::GRID;
    cell.item.reset();
    // resize empties the division lists, so they are assigned only afterwards.
    cell.resize(columns, rowCount);
    columnDivisions.resize(static_cast<size_t>(columns));
    rowDivisions.resize(static_cast<size_t>(rowCount));
    cell.columnDivisions = columnDivisions;
    cell.rowDivisions = rowDivisions;
    // Second walk: the cells into their gridSlots.
    int32_t r = -1;
    position = 0;
    for (const XpSharedPtr<CellInfo>& entry : open.entries) {
        if (!entry) {
            ++r;
            position = 0;
            continue;
        }
        // r starts at -1 so that a leading mark opens row 0; without one, the first cell lifts it
        // to 0.
        r = std::max(r, 0);
        cell.gridSlots[static_cast<size_t>(r) * static_cast<size_t>(columns) + static_cast<size_t>(position)].cell =
            entry->cell;
        cell.children.push_back(entry->cell);
        ++position;
    }
}

} // namespace _LfTableLayoutInternal

LfTableLayout::Editor* LfTableLayout::beginEdit()
{
    // The lock stays held until endEdit, which also deletes the editor returned here, so an edit
    // needs its matching endEdit on that editor.
    m_lock.Lock();
    m_root = xpMakeShared<_LfTableLayoutInternal::Cell>();
    return new Editor(m_root);
}

XpResult LfTableLayout::endEdit(Editor* editor)
{
    if (!editor)
        return XP_E_FAIL;
    // Only the root may still be open. Otherwise its content is not committed and the call fails,
    // but the editor is deleted and the lock released all the same.
    const bool balanced = editor->m_open.size() == 1;
    if (balanced && !editor->m_committed) {
        editor->m_committed = true;
        Editor::commit(editor->current());
    }
    delete editor;
    m_lock.Unlock();
    return balanced ? XP_OK : XP_E_FAIL;
}

void LfTableLayout::layout(LfLayoutContext& context)
{
    XpSingleLock lock(&m_lock);
    LfSizeHints hints;
    if (m_root) {
        m_root->measure(context);
        m_root->rect = context.rect();
        m_root->place(context);
        hints = m_root->hints;
    }
    // A negative count walks past all items still left in the context, stopping early on a null
    // item; otherwise just that many are skipped.
    if (m_skipCount < 0) {
        while (context.remainingCount() > 0) {
            if (!context.nextItem())
                break;
        }
    } else {
        for (int32_t i = 0; i < m_skipCount; ++i)
            context.nextItem();
    }
    context.setHints(hints);
}
