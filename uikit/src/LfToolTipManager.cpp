/*
 * Answers tooltip events from a table keyed by window widget: showToolTip asks hitTest for the
 * deepest registered widget under the pointer, takes its text from getText and hands it to
 * QToolTip. Controls are entered with add once they have a window; the records do not keep them
 * alive, and purge clears those whose widget or control has gone.
 */
#include "uikit/LfToolTipManager.h"

#include <QHelpEvent>
#include <QToolTip>

#include "ui/UiString.h"
#include "uikit/LfControl.h"

void LfToolTipManager::add(LfControl& control, const XpString& text)
{
    QWidget* widget = control.window();
    if (!widget)
        return;
    // A second add for the same widget replaces its record.
    m_records[widget] = Record{widget, control.sharedThis<LfControl>(), text};
}

void LfToolTipManager::remove(LfControl& control)
{
    // Needs the window still there: it is the key to the record.
    if (QWidget* widget = control.window())
        m_records.erase(widget);
}

void LfToolTipManager::purge()
{
    std::erase_if(m_records, [](const auto& entry) { return !entry.second.widget || entry.second.control.expired(); });
}

QWidget* LfToolTipManager::hitTest(const QPoint& screenPoint) const
{
    QWidget* root = m_rootPeer ? m_rootPeer->window.data() : nullptr;
    if (!root)
        return nullptr;
    // The deepest visible widget under the point, then up to the root: the
    // first registered one on the way is the deepest registered.
    QWidget* widget = root->childAt(root->mapFromGlobal(screenPoint));
    if (!widget && root->rect().contains(root->mapFromGlobal(screenPoint)))
        widget = root;
    // Stops after the root, so widgets above it are never looked up.
    for (; widget; widget = widget == root ? nullptr : widget->parentWidget()) {
        auto found = m_records.find(widget);
        if (found != m_records.end() && found->second.widget)
            return widget;
    }
    return nullptr;
}

bool LfToolTipManager::getText(const QWidget* widget, XpString& text) const
{
    auto found = m_records.find(widget);
    if (found == m_records.end())
        return false;
    const XpString& whole = found->second.text;
    text = whole.GetLength() > MAX_TEXT ? XpString(whole.GetString(), MAX_TEXT) : whole;
    return true;
}

bool LfToolTipManager::showToolTip(const QHelpEvent& event) const
{
    XpString text;
    QWidget* hit = hitTest(event.globalPos());
    if (!hit || !getText(hit, text) || text.IsEmpty()) {
        QToolTip::hideText();
        return false;
    }
    QToolTip::showText(event.globalPos(), uiToQString(text), hit);
    return true;
}
