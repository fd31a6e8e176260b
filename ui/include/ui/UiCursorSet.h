#pragma once
// Mouse cursors drawn in image files.
//
// A window's own cursors are image files beside the program (PNG, or any
// format Qt reads), each with the hot spot the window names. A file that is
// missing or unreadable gives the stand-in shape instead, so that a window
// always has a cursor to show.
//
// Used on the user-interface thread.

#include <cstdint>
#include <vector>

#include <QCursor>
#include <QPoint>

#include "base/XpString.h"

QCursor uiLoadCursor(const XpString& path, const QPoint& hotSpot, Qt::CursorShape standIn);

// A window's numbered cursors, loaded once from one folder.
class UiCursorSet {
public:
    struct Entry {
        XpString fileName;  // in the folder; empty: the stand-in alone
        QPoint hotSpot;
        Qt::CursorShape standIn = Qt::ArrowCursor;
    };

    UiCursorSet() = default;
    UiCursorSet(const XpString& folder, const std::vector<Entry>& entries);

    int32_t count() const { return static_cast<int32_t>(m_cursors.size()); }
    // The arrow outside 0 to count() - 1.
    QCursor at(int32_t index) const;

private:
    std::vector<QCursor> m_cursors;
};
