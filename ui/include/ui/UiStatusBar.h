#pragma once
// UiStatusBar: the status bar at the foot of a frame.
//
// The bar holds panes side by side: the first is the message pane, which
// takes the room the others leave; the others are indicator panes of a
// fixed width, so that their edges stay where they are whatever text they
// show (a longer text is cut at the pane's edge, never moves the panes).
// An indicator pane's width is given in pixels, or measured from a sample
// text in the bar's font (the longest text it will show).
//
// Each indicator pane carries a command id: the update pass (the router's
// idle pass, while the bar is visible) offers it to the command chain, and
// an update handler sets its text (UiCmdUI::setText), as for a menu item.
// A bar without such panes (only the message pane, whose text is set) takes
// no part in the update pass, so it never keeps the idle pass running.
//
// Texts from other threads: postPaneText may be called on any thread; the
// text reaches the pane on the user-interface thread's next turn of the
// event loop. Several texts posted for one pane before that turn end in the
// last one (the others are never shown). Calls after the bar went are
// dropped.
//
// Lives on the user-interface thread (except postPaneText).

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <QStatusBar>

#include "base/XpString.h"
#include "ui/UiCmdTarget.h"
#include "ui/UiTaskBridge.h"

class QLabel;

struct UiStatusPane {
    uint32_t id = 0;
    // Pixels; 0: measured from the sample text.
    int32_t width = 0;
    XpString sample;
};

class UiStatusBar : public QStatusBar, public UiCmdTarget {
public:
    explicit UiStatusBar(QWidget* parent = nullptr);
    ~UiStatusBar() override;

    // Replaces the indicator panes (pane 0, the message pane, always exists).
    void setIndicators(const std::vector<UiStatusPane>& panes);
    // Panes, the message pane included.
    int32_t paneCount() const { return static_cast<int32_t>(m_panes.size()); }
    // The pane's label; null for an index out of range.
    QLabel* pane(int32_t index) const;
    // The index of the pane with the command id; -1 when none.
    int32_t commandToIndex(uint32_t id) const;

    void setPaneText(int32_t index, const XpString& text);
    XpString paneText(int32_t index) const;

    // Any thread: see above. False when the bar is gone or no bridge serves.
    bool postPaneText(int32_t index, const XpString& text) const;
    const UiTaskTarget& taskTarget() const { return m_target; }

private:
    struct Pending {
        std::mutex lock;
        std::map<int32_t, XpString> texts;  // guarded by lock
        bool posted = false;                 // guarded by lock
    };

    std::vector<QLabel*> m_panes;
    bool m_attached = false;  // to the router's update pass
    UiTaskTarget m_target;
    std::shared_ptr<Pending> m_pending = std::make_shared<Pending>();
};
