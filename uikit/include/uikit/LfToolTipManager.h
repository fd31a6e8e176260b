#pragma once
// LfToolTipManager: the tooltips of one window tree, kept by the root's
// peer. Records are keyed by the control's widget and hold the control
// weakly. hitTest finds the deepest registered visible widget under a
// screen point; getText answers its text cut to 79 characters (the limit
// of the desktop's tooltip buffer, kept so texts read the same everywhere).
// The root's widget shows the text on Qt's tooltip event (showToolTip).
//
// User-interface thread only.

#include <unordered_map>

#include <QPointer>
#include <QWidget>

#include "base/XpSharedPtr.h"
#include "base/XpString.h"

class LfBaseUIControl;
class LfControl;
class QHelpEvent;

class LfToolTipManager {
public:
    static constexpr int32_t MAX_TEXT = 79;

    explicit LfToolTipManager(LfBaseUIControl* rootPeer)
        : m_rootPeer(rootPeer)
    {
    }

    // Nothing unless the control has a widget; replaces an earlier record
    // of that widget.
    void add(LfControl& control, const XpString& text);
    void remove(LfControl& control);
    // Forgets the records whose control or widget is gone.
    void purge();
    // The deepest registered widget under the screen point, or null.
    QWidget* hitTest(const QPoint& screenPoint) const;
    // The text of the widget's record, at most 79 characters; false without
    // a record.
    bool getText(const QWidget* widget, XpString& text) const;
    // Shows the tooltip for a tooltip event of the root's widget; false
    // when no registered widget is under the point (the tip is hidden).
    bool showToolTip(const QHelpEvent& event) const;

    std::size_t recordCount() const { return m_records.size(); }

private:
    struct Record {
        QPointer<QWidget> widget;
        XpWeakPtr<LfControl> control;
        XpString text;
    };

    LfBaseUIControl* m_rootPeer;
    std::unordered_map<const QWidget*, Record> m_records;
};
