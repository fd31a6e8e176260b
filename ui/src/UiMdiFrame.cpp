/*
 * Keeps a main window's child windows, held in a QMdiArea, in step with the program's idea of the
 * active child. Activation changes end in followActivation, which compares the area's current
 * window with m_active and runs the hooks of the children left and entered. m_used holds the
 * children with the latest used first, and removeChild picks a closed child's successor from it.
 * Captions are worked out for all children together, since two files of one name need their
 * folders to be told apart.
 */
#include "ui/UiMdiFrame.h"

#include <algorithm>

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>
#include <QStyleOptionTitleBar>

#include "ui/UiApp.h"
#include "ui/UiDocument.h"
#include "ui/UiMdiChild.h"
#include "ui/UiString.h"

UiMdiFrame::UiMdiFrame(QWidget* parent) : QMainWindow(parent), m_area(new QMdiArea(this))
{
    setCentralWidget(m_area);
    // The signal's window is not used: followActivation asks the area itself, so a late or
    // repeated signal does no harm.
    QObject::connect(m_area, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow*) { followActivation(); });
}

UiMdiFrame::~UiMdiFrame()
{
    if (UiApp* app = UiApp::instance(); app && app->mainFrame() == this)
        app->setMainFrame(nullptr);
    // The children go while the frame is whole, without activation steps.
    QObject::disconnect(m_area, nullptr, this, nullptr);
    m_active = nullptr;
    for (UiMdiChild* child : childFrames()) {
        // Without a frame the child's destructor returns at once instead of calling removeChild on
        // a frame that is being destroyed.
        child->m_frame = nullptr;
        delete child;
    }
}

std::vector<UiMdiChild*> UiMdiFrame::childFrames() const
{
    std::vector<UiMdiChild*> children;
    for (QMdiSubWindow* window : m_area->subWindowList(QMdiArea::CreationOrder)) {
        if (UiMdiChild* child = childOf(window))
            children.push_back(child);
    }
    return children;
}

// Gives one caption per entry, in the same order. With /x/one/a.txt and /y/one/a.txt, one folder
// ("one") does not tell them apart, so the first becomes a.txt, a dash and x/one.
std::vector<QString> UiMdiFrame::distinctTitles(const std::vector<std::pair<QString, QString>>& titlesAndPaths)
{
    // The folders of each path, the nearest first.
    std::vector<QStringList> folders;
    for (const auto& [title, path] : titlesAndPaths) {
        QStringList steps = path.split(u'/', Qt::SkipEmptyParts);
        if (!steps.isEmpty())
            steps.removeLast();
        std::reverse(steps.begin(), steps.end());
        folders.push_back(steps);
    }
    // The count nearest folders of entry i, turned back into path order.
    const auto nearest = [&](size_t i, qsizetype count) {
        QStringList shown = folders[i].mid(0, count);
        std::reverse(shown.begin(), shown.end());
        return shown.join(u'/');
    };
    std::vector<QString> captions;
    for (size_t i = 0; i < titlesAndPaths.size(); ++i) {
        const auto& [title, path] = titlesAndPaths[i];
        // The other files of the same title (another window of the same
        // file is no other).
        std::vector<size_t> namesakes;
        for (size_t j = 0; j < titlesAndPaths.size(); ++j)
            if (j != i && titlesAndPaths[j].first == title && titlesAndPaths[j].second != path)
                namesakes.push_back(j);
        if (namesakes.empty() || folders[i].isEmpty()) {
            captions.push_back(title);
            continue;
        }
        qsizetype count = 1;
        // Ends at the full depth even if a namesake still matches: /one/a.txt has only "one" to
        // show, while /x/one/a.txt goes on to "x/one", so the two still differ.
        for (; count < folders[i].size(); ++count) {
            const QString mine = nearest(i, count);
            if (std::none_of(namesakes.begin(), namesakes.end(), [&](size_t j) { return nearest(j, count) == mine; }))
                break;
        }
        captions.push_back(title + QStringLiteral(" \u2014 ") + nearest(i, count));
    }
    return captions;
}

void UiMdiFrame::refreshChildTitles()
{
    std::vector<UiMdiChild*> children;
    std::vector<std::pair<QString, QString>> titlesAndPaths;
    for (UiMdiChild* child : childFrames()) {
        if (child->m_destroying)
            continue;
        // A child without a document keeps its title. Both vectors grow together, so captions[i]
        // belongs to children[i].
        if (UiDocument* document = child->activeDocument()) {
            children.push_back(child);
            titlesAndPaths.emplace_back(uiToQString(document->title()), uiToQString(document->pathName()));
        }
    }
    const std::vector<QString> captions = distinctTitles(titlesAndPaths);
    for (size_t i = 0; i < children.size(); ++i)
        children[i]->setWindowTitle(captions[i]);
}

void UiMdiFrame::setActiveChild(UiMdiChild* child)
{
    if (child && child->m_frame == this)
        child->activateFrame();
}

UiFrame* UiMdiFrame::activeChildFrame() const
{
    return m_active.data();
}

void UiMdiFrame::cascadeChildren()
{
    std::vector<QMdiSubWindow*> windows;
    for (QMdiSubWindow* window : m_area->subWindowList(QMdiArea::StackingOrder))
        if (window->isVisible() && !window->isMinimized())
            windows.push_back(window);
    if (windows.empty())
        return;
    QStyleOptionTitleBar caption;
    caption.initFrom(windows.front());
    // At least 1, since the step is a divisor below.
    const int step =
        std::max(1, windows.front()->style()->pixelMetric(QStyle::PM_TitleBarHeight, &caption, windows.front()));
    const QSize client = m_area->viewport()->size();
    // The shifts take up at most a third of the height. With a height of 600 and a step of 30 the
    // limit is 600 / 90 = 6: five windows use 4 steps and are 480 high, while with twelve the
    // eighth starts again at offset 0.
    const int steps = std::min(int(windows.size()) - 1, client.height() / (3 * step));
    const QSize size(std::max(1, client.width() - steps * step), std::max(1, client.height() - steps * step));
    for (size_t i = 0; i < windows.size(); ++i) {
        QMdiSubWindow* window = windows[i];
        if (window->isMaximized())
            window->showNormal();
        const int offset = int(i % size_t(steps + 1)) * step;
        window->setGeometry(QRect(QPoint(offset, offset), size));
        // The list runs from the bottom window to the top one, so raising each in turn keeps their
        // stacking order.
        window->raise();
    }
}

void UiMdiFrame::setClientBackground(const QColor& color)
{
    m_area->setBackground(QBrush(color));
}

QColor UiMdiFrame::clientBackground() const
{
    return m_area->background().color();
}

bool UiMdiFrame::onClose()
{
    UiApp* app = UiApp::instance();
    if (!app)
        return true;
    // Saving comes first for all documents: a refusal keeps the window open with none of them
    // closed here.
    if (!app->saveAllModified())
        return false;
    app->closeAllDocuments();
    return true;
}

void UiMdiFrame::closeEvent(QCloseEvent* event)
{
    if (onClose())
        event->accept();
    else
        event->ignore();
}

void UiMdiFrame::followActivation()
{
    // A hook may activate another child and so come back here. The inner call only leaves a mark,
    // and the outer loop makes another pass once the present hooks are done.
    if (m_following) {
        m_followAgain = true;
        return;
    }
    m_following = true;
    do {
        m_followAgain = false;
        // The current window, not the active one: it stays while another
        // top-level window has the focus.
        const QPointer<UiMdiChild> now = childOf(m_area->currentSubWindow());
        // In a do-while, continue goes to the condition, so this ends the loop unless another pass
        // was asked for.
        if (now == m_active)
            continue;
        // Guarded pointers, because a hook may delete either child. During onDeactivate the old
        // child still counts as the active one; during onActivate the new one already does.
        const QPointer<UiMdiChild> previous = m_active;
        if (previous && !previous->m_deleted)
            previous->onDeactivate();
        m_active = now;
        // During a removal the area's passing choice is no use by the user; removeChild notes the
        // child that ends up active.
        if (now && !m_removing)
            noteUsed(now);
        if (now)
            now->onActivate();
        onActiveChildChanged(now);
    } while (m_followAgain);
    m_following = false;
}

// Moves the child to the front and drops pointers to deleted ones, so each child stands here once:
// A, B, C becomes C, A, B when C is used.
void UiMdiFrame::noteUsed(UiMdiChild* child)
{
    m_used.erase(std::remove_if(m_used.begin(), m_used.end(),
                                [child](const QPointer<UiMdiChild>& each) { return !each || each == child; }),
                 m_used.end());
    m_used.insert(m_used.begin(), child);
}

std::vector<UiMdiChild*> UiMdiFrame::childrenByUse() const
{
    std::vector<UiMdiChild*> children;
    for (const QPointer<UiMdiChild>& each : m_used)
        if (UiMdiChild* child = each.data(); child && child->m_frame == this && !child->m_destroying &&
                                             !child->isHidden())
            children.push_back(child);
    // Those never used yet follow, the last added first.
    const std::vector<UiMdiChild*> added = childFrames();
    for (auto it = added.rbegin(); it != added.rend(); ++it)
        if (!(*it)->isHidden() && std::find(children.begin(), children.end(), *it) == children.end())
            children.push_back(*it);
    return children;
}

UiMdiChild* UiMdiFrame::nextAfter(const UiMdiChild* closed) const
{
    const std::vector<UiMdiChild*> used = childrenByUse();
    // Two passes over the same order: first only children with a document, then any child, so a
    // window without one is chosen only when no document window is left.
    for (const bool documents : {true, false})
        for (UiMdiChild* child : used)
            if (child != closed && (!documents || child->activeDocument()))
                return child;
    return nullptr;
}

void UiMdiFrame::activateNextAfter(const UiMdiChild* closed)
{
    UiMdiChild* next = nextAfter(closed);
    // The client area may have activated another already (the one the
    // keyboard focus went to).
    if (next && m_area->currentSubWindow() != next)
        m_area->setActiveSubWindow(next);
}

// Callers set m_destroying first: childOf then passes over the child, so it can neither become
// active again nor count among the titles.
void UiMdiFrame::removeChild(UiMdiChild* child)
{
    const bool wasActive = m_active == child;
    // Chosen before the client area makes its own choice, which is not the
    // user's order.
    UiMdiChild* next = wasActive ? nextAfter(child) : nullptr;
    m_removing = true;
    m_area->removeSubWindow(child);
    if (wasActive && next && m_area->currentSubWindow() != next)
        m_area->setActiveSubWindow(next);
    // Called directly too, so that m_active is brought up to date even if the area sent no signal.
    followActivation();
    m_removing = false;
    if (m_active)
        noteUsed(m_active);
    refreshChildTitles();
}

bool UiMdiFrame::activateNextChild(bool forward)
{
    std::vector<UiMdiChild*> shown;
    for (UiMdiChild* child : childFrames())
        if (!child->isHidden())
            shown.push_back(child);
    // A single shown child that is not active yet can still be activated.
    if (shown.size() < 2 && (shown.empty() || shown.front() == m_active))
        return false;
    const auto at = std::find(shown.begin(), shown.end(), m_active.data());
    const int count = int(shown.size());
    int target = 0;
    if (at == shown.end())
        target = forward ? 0 : count - 1;
    else
        target = (int(at - shown.begin()) + (forward ? 1 : -1) + count) % count;
    setActiveChild(shown[size_t(target)]);
    return true;
}

UiMdiChild* UiMdiFrame::childOf(QMdiSubWindow* window) const
{
    // The cast gives null for a null window as well, so callers may pass currentSubWindow()
    // unchecked.
    auto* child = dynamic_cast<UiMdiChild*>(window);
    return child && child->m_frame == this && !child->m_destroying ? child : nullptr;
}
