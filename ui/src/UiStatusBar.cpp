/*
 * A status bar with a stretching message label as pane 0 and fixed-width indicator panes after it.
 * Panes with a command id attach the bar to the application's command router, which has their
 * texts updated. postPaneText lets other threads set texts: these wait in m_pending under its
 * lock, and one queued call at a time hands them to setPaneText on the user-interface thread.
 */
#include "ui/UiStatusBar.h"

#include <algorithm>

#include <QLabel>
#include <QStyle>

#include "ui/UiApp.h"
#include "ui/UiCmdUI.h"
#include "ui/UiCommandIds.h"
#include "ui/UiCommandRouter.h"
#include "ui/UiString.h"

namespace {

// Room left and right of a pane's text inside its sunken frame.
constexpr int32_t kPaneMargin = 6;

} // namespace

UiStatusBar::UiStatusBar(QWidget* parent) : QStatusBar(parent)
{
    setSizeGripEnabled(false);
    auto* message = new QLabel(this);
    // Overrides the text's own minimum, so a long message can't force the window wider.
    message->setMinimumWidth(1);
    addWidget(message, 1);
    m_panes.push_back(message);
}

UiStatusBar::~UiStatusBar()
{
    // Closed first, so that no posted text runs on a bar being taken apart.
    m_target.close();
    if (UiApp* app = UiApp::instance())
        app->commandRouter().detach(this);
}

void UiStatusBar::setIndicators(const std::vector<UiStatusPane>& panes)
{
    for (std::size_t i = 1; i < m_panes.size(); ++i) {
        // removeWidget only takes the label out of the bar, so it still has to be deleted. Pane 0,
        // the message, stays.
        removeWidget(m_panes[i]);
        delete m_panes[i];
    }
    m_panes.resize(1);
    for (const UiStatusPane& pane : panes) {
        auto* label = new QLabel(this);
        label->setFrameShape(QFrame::StyledPanel);
        label->setFrameShadow(QFrame::Sunken);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(false);
        if (pane.id != 0)
            uiSetId(label, pane.id);
        // Without a given width, the sample text decides: a sample 40 wide in a frame of 1 makes
        // 40 + 12 + 2 = 54.
        const int32_t width = pane.width > 0
                                  ? pane.width
                                  : label->fontMetrics().horizontalAdvance(uiToQString(pane.sample)) + 2 * kPaneMargin +
                                        2 * label->frameWidth();
        // The text never widens the pane: it is cut at the pane's edge.
        label->setFixedWidth(width);
        label->setMinimumSize(width, 0);
        label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        label->setIndent(kPaneMargin);
        addPermanentWidget(label);
        m_panes.push_back(label);
    }
    // Only panes with a command have texts for the update pass to fetch: a
    // bar without them keeps the router's idle tick asleep.
    const bool commands = std::any_of(panes.begin(), panes.end(), [](const UiStatusPane& pane) { return pane.id != 0; });
    if (UiApp* app = UiApp::instance()) {
        // m_attached keeps a second call with command panes from attaching the bar twice.
        if (commands && !m_attached)
            app->commandRouter().attachPalette(this, this);
        else if (!commands && m_attached)
            app->commandRouter().detach(this);
        m_attached = commands;
    }
}

QLabel* UiStatusBar::pane(int32_t index) const
{
    return index >= 0 && index < paneCount() ? m_panes[static_cast<std::size_t>(index)] : nullptr;
}

int32_t UiStatusBar::commandToIndex(uint32_t id) const
{
    // Starts after the message pane, which is given no id.
    for (int32_t i = 1; i < paneCount(); ++i) {
        if (uiId(m_panes[static_cast<std::size_t>(i)]) == id)
            return i;
    }
    return -1;
}

void UiStatusBar::setPaneText(int32_t index, const XpString& text)
{
    if (QLabel* label = pane(index))
        label->setText(uiToQString(text));
}

XpString UiStatusBar::paneText(int32_t index) const
{
    const QLabel* label = pane(index);
    return label ? uiFromQString(label->text()) : XpString();
}

bool UiStatusBar::postPaneText(int32_t index, const XpString& text) const
{
    {
        std::lock_guard<std::mutex> guard(m_pending->lock);
        // Only the latest text for a pane is kept. While a call is queued, it will take this text
        // along, so no second one is posted.
        m_pending->texts[index] = text;
        if (m_pending->posted)
            return !m_target.isClosed();
        m_pending->posted = true;
    }
    // The target is closed when the bar goes (on the user-interface thread,
    // where the call runs), so the call never runs after that.
    auto* bar = const_cast<UiStatusBar*>(this);
    const bool queued = m_target.post(uiMsgStatusText, [bar, pending = m_pending] {
        std::map<int32_t, XpString> texts;
        {
            std::lock_guard<std::mutex> guard(pending->lock);
            // The texts are taken out under the lock but shown after it is released, so posting
            // threads don't wait for the labels. With posted cleared in the same step, a text
            // arriving later queues a new call.
            texts.swap(pending->texts);
            pending->posted = false;
        }
        for (const auto& [paneIndex, paneText] : texts)
            bar->setPaneText(paneIndex, paneText);
    });
    if (!queued) {
        std::lock_guard<std::mutex> guard(m_pending->lock);
        // Without this, later texts would wait for a call that was never queued. The texts stay in
        // the map for the next successful post.
        m_pending->posted = false;
    }
    return queued;
}
