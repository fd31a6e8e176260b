/*
 * Shows a document in an MDI child window with two panes and a status bar. Both panes view the
 * same document: the right one is the main pane, while the left one shows image index 1 and is
 * folded to no width unless the view is in compare mode. Framework notifications arrive in notify
 * and end in the status bar, while pane layout and progress can also be posted as tasks.
 * Activating a window makes its document the current one and tells a host object that an image
 * window is active. A separate event filter turns two quick clicks on the empty client area into a
 * call to open a file.
 */
#include "tessaro/document/ChildFrame.h"

#include <algorithm>
#include <chrono>

#include <QApplication>
#include <QEvent>
#include <QMdiArea>
#include <QMouseEvent>
#include <QStyleHints>
#include <QVBoxLayout>

#include "base/XpGeometry.h"
#include "framework/BfApplication.h"
#include "framework/BfConvertManager.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentController.h"
#include "framework/BfNotification.h"
#include "framework/BfPriorityThreadGroup.h"
#include "framework/BfViewFrame.h"
#include "framework/BfViewImage.h"
#include "framework/convert/BfPixelInformation.h"
#include "tessaro/document/QuintaraDoc.h"
#include "tessaro/document/QuintaraView.h"
#include "tessaro/document/ViewImageStatusBar.h"
#include "ui/UiCommandIds.h"
#include "ui/UiMdiFrame.h"

namespace {

// The host used when the MDI frame does not implement ImageWindowHost itself. It is a plain
// pointer that is not owned here, so whoever sets it must reset it before the host goes away.
ImageWindowHost* g_host = nullptr;

// How far a new image window stands right of the one before.
constexpr int32_t kCascadeStep = 24;

} // namespace

void setImageWindowHost(ImageWindowHost* host) { g_host = host; }

// The frame's own interface comes before the registered host. A null frame falls through to
// g_host, and the result may be null, so callers test it.
ImageWindowHost* imageWindowHostOf(UiMdiFrame* frame)
{
    if (auto* host = dynamic_cast<ImageWindowHost*>(frame))
        return host;
    return g_host;
}

// --- FixedSplitterWnd ------------------------------------------------------------

FixedSplitterWnd::FixedSplitterWnd(QWidget* parent) : QSplitter(Qt::Horizontal, parent)
{
    setHandleWidth(1);
    // A collapsible pane may shrink to no width at all, past its minimum size, which layoutColumns
    // needs for folding the left one.
    setChildrenCollapsible(true);
    setOpaqueResize(true);
    // What the narrow columns leave free shows the panes' grey.
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor::fromRgb(QuintaraView::kBackground));
    setPalette(colours);
}

QSplitterHandle* FixedSplitterWnd::createHandle()
{
    QSplitterHandle* handle = QSplitter::createHandle();
    // Not draggable, and the cursor stays that of the window.
    handle->setEnabled(false);
    handle->unsetCursor();
    return handle;
}

void FixedSplitterWnd::layoutColumns()
{
    // The panes are added one after the other, and until both are there widget(1) would be null.
    if (count() < 2)
        return;
    const int32_t w = width();
    if (m_comparing && m_comparing()) {
        // The left pane is held at its width; the right one takes the rest.
        // A limit on both would make their sum the splitter's own largest
        // width, which its parent's layout then gives it: the splitter
        // would shrink, lay out narrower columns, and shrink again until
        // both panes were gone.
        const int32_t column = std::max(0, w / 2 - 4);
        widget(0)->setMaximumWidth(column);
        widget(1)->setMaximumWidth(QWIDGETSIZE_MAX);
        // The 1 pixel handle comes out of the right pane's share. At a width of 1001 the left
        // column is 1001 / 2 - 4 = 496 and the right one gets 1001 - 1 - 496 = 504.
        setSizes({column, std::max(0, w - handleWidth() - column)});
    } else {
        // The maximum of 0 keeps the pane folded when the splitter later shares out the space by
        // itself.
        widget(0)->setMaximumWidth(0);
        widget(1)->setMaximumWidth(QWIDGETSIZE_MAX);
        setSizes({0, w});
    }
}

// The columns are set for the new width before the base class lays them out. A resize to no width
// or no height leaves them as they are.
void FixedSplitterWnd::resizeEvent(QResizeEvent* event)
{
    if (width() > 0 && height() > 0)
        layoutColumns();
    QSplitter::resizeEvent(event);
}

// --- CChildFrame -------------------------------------------------------------------

CChildFrame::CChildFrame(UiMdiFrame* frame)
    : UiMdiChild(frame), m_frameView(bfCreateView<BfViewFrame>())
{
    // Closing the widget must not delete it by itself.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* client = new QWidget;
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_splitter = new FixedSplitterWnd(client);
    m_left = new QuintaraView(m_splitter);
    m_right = new QuintaraView(m_splitter);
    m_left->imageView().setImageIndex(1);
    m_splitter->addWidget(m_left);
    m_splitter->addWidget(m_right);
    // The splitter keeps no copy of the mode but asks the left view at each layout, so
    // layoutColumns must run again after the mode changes.
    m_splitter->setComparing([this] { return m_left->imageView().isCompareMode(); });
    m_statusBar = new ViewImageStatusBar(client);
    m_statusBar->setObjectName(QStringLiteral("statusBar"));
    layout->addWidget(m_splitter, 1);
    layout->addWidget(m_statusBar);
    // The keys go to the picture: the comparison pane on the left, folded
    // away outside comparison, only when clicked.
    client->setFocusProxy(m_right);
    QWidget::setTabOrder(m_right, m_left);
    setClient(client);
    connectPlug(*m_frameView);
    // The left edge has to be set first, because placeInClient reads it back from the geometry and
    // works out the size from the room to its right.
    move(cascadeLeft(), 0);
    placeInClient();
    m_splitter->layoutColumns();
}

CChildFrame::~CChildFrame()
{
    // The adapter is closed before the view goes. The view is let go through detach, not deleted,
    // and the pointer is cleared after it.
    closeAdapter();
    m_frameView->detach();
    m_frameView = nullptr;
}

CChildFrame* CChildFrame::create(UiMdiFrame* frame, UiDocument& document)
{
    auto* child = new CChildFrame(frame);
    child->addViews(document);
    return child;
}

// Both panes show the same document, and the right one becomes the active view, from which
// activeDocument follows.
void CChildFrame::addViews(UiDocument& document)
{
    addView(m_right, &document);
    addView(m_left, &document);
    setActiveView(m_right);
}

QuintaraDoc* CChildFrame::quintaraDocument() const { return dynamic_cast<QuintaraDoc*>(activeDocument()); }

// Gives xpFitSize the proportion 4 to 3 and the room right of the left edge: for an edge at 24 in
// a client area of 1024 by 600 that is 1000 by 600. The window starts at the top.
QRect CChildFrame::placement(int32_t left, const QSize& client)
{
    int32_t w = 0;
    int32_t h = 0;
    xpFitSize(4, 3, client.width() - left, client.height(), w, h);
    return QRect(left, 0, w, h);
}

void CChildFrame::placeInClient()
{
    if (UiMdiFrame* frame = mdiFrame())
        setGeometry(placement(geometry().left(), frame->mdiArea()->viewport()->size()));
}

int32_t CChildFrame::cascadeLeft() const
{
    UiMdiFrame* frame = mdiFrame();
    if (!frame)
        return 0;
    // Right of the image windows already open, as long as half the client
    // area stays for the new one.
    int32_t others = 0;
    for (UiMdiChild* child : frame->childFrames())
        if (child != this && dynamic_cast<CChildFrame*>(child))
            ++others;
    // The offset wraps at half the client width. With a width of 1000, three other image windows
    // give 72, and 21 give 504 % 500 = 4. The lower bound of 1 avoids a division by zero while the
    // area has no width.
    const int32_t half = std::max(1, frame->mdiArea()->viewport()->width() / 2);
    return (others * kCascadeStep) % half;
}

void CChildFrame::postPaneLayout()
{
    // The columns come first, since the scroll bars are decided from the widths they leave.
    taskTarget().post(uiMsgChildFramePaneLayout, [this] {
        m_splitter->layoutColumns();
        // The panes decide their scroll bars again at their new widths (a
        // folded pane had none to decide with).
        for (QuintaraView* view : {m_left, m_right})
            view->setScrollSizes(view->totalSize());
    });
}

void CChildFrame::postProgress(int32_t percent)
{
    taskTarget().post(uiMsgChildFrameProgress, [this, percent] { m_statusBar->setProgress(percent); });
}

// Makes this window's document the current one for the frame view and the controller, then brings
// the status bar up to date.
void CChildFrame::onActivate()
{
    if (QuintaraDoc* doc = quintaraDocument(); doc && doc->document()) {
        const XpSharedPtr<BfDocument>& document = doc->document();
        m_frameView->setDocument(document);
        if (BfDocumentController* controller = bfDocumentController())
            controller->setCurrentDocument(document);
        if (ImageWindowHost* host = imageWindowHostOf(mdiFrame()))
            host->setImageWindowActive(true);
        XpString colorSpace;
        double zoom = 1.0;
        {
            // The lock covers just the copying of two values. The status bar is updated after its
            // release, so painting does not hold up a writer.
            BfDocumentReadLock read(*document);
            const BfImageInformation& information = document->imageInformation();
            colorSpace = information.colorSpaceName(information.colorSpace());
            zoom = document->viewSettings().zoom();
        }
        m_statusBar->setColorSpaceText(colorSpace);
        m_statusBar->setZoom(zoom);
    }
    // Done even when the window has no document yet.
    if (BfApplication* application = bfApplication())
        if (BfPriorityThreadGroupManager* groups = application->getThreadGroupManager())
            groups->activateGroupsOf(BfConvertManager::groupKey());
}

void CChildFrame::initialUpdateFrame(UiDocument* document, bool makeVisible)
{
    if (makeVisible) {
        activateFrame();
        // Delivers the waiting layout requests of all widgets now, so that the panes have their
        // real sizes when the base class makes the first update.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    UiMdiChild::initialUpdateFrame(document, makeVisible);
}

// Other kinds of child windows do not count. Without a frame the window is taken as the last one.
bool CChildFrame::isLastImageWindow() const
{
    UiMdiFrame* frame = mdiFrame();
    if (!frame)
        return true;
    for (UiMdiChild* child : frame->childFrames())
        if (child != this && dynamic_cast<const CChildFrame*>(child))
            return false;
    return true;
}

void CChildFrame::destroyFrame()
{
    // The frame and the answer are fetched first because the base call takes this window apart.
    // After it, only these local values are used.
    UiMdiFrame* frame = mdiFrame();
    const bool last = isLastImageWindow();
    UiMdiChild::destroyFrame();
    if (last)
        if (ImageWindowHost* host = imageWindowHostOf(frame))
            host->setImageWindowActive(false);
}

// Each path returns false, so the notification is not used up here and goes on to other receivers.
bool CChildFrame::notify(XpSharedPtr<BfNotification> notification)
{
    if (!notification)
        return false;
    // Progress is handled before the type test below, which lets through nothing but internal
    // notifications.
    if (notification->getType() == bfNotificationTypeProgress) {
        if (const auto* progress = dynamic_cast<const BfNotificationProgress*>(notification.get()))
            m_statusBar->setProgress(progress->getPercent());
        return false;
    }
    if (notification->getType() != bfNotificationTypeInternal)
        return false;
    const XpSharedPtr<BfDocument> document = notification->getDocument();
    switch (notification->getCode()) {
    // After each of these three the picture's colour space may be another one, so its name is read
    // again under the lock.
    case bfNotificationDocumentRead:
    case bfNotificationRedraw:
    case bfNotificationDevelopmentChanged:
        if (document) {
            BfDocumentReadLock read(*document);
            const BfImageInformation& information = document->imageInformation();
            m_statusBar->setColorSpaceText(information.colorSpaceName(information.colorSpace()));
        }
        break;
    case bfNotificationZoomChanged:
        if (document) {
            BfDocumentReadLock read(*document);
            m_statusBar->setZoom(document->viewSettings().zoom());
        }
        break;
    case bfNotificationPixelInformation:
        // Data of another type gives null here, and the status bar keeps what it shows.
        if (const auto* pixel = dynamic_cast<const BfPixelInformation*>(notification->getData().get()))
            m_statusBar->setPixelInformation(*pixel);
        break;
    default:
        break;
    }
    return false;
}

// --- MdiClientClickFilter -------------------------------------------------------

MdiClientClickFilter::MdiClientClickFilter(QWidget* clientArea, std::function<void()> openFile, QObject* parent)
    : QObject(parent), m_clientArea(clientArea), m_openFile(std::move(openFile))
{
    // The steady clock does not jump when the system time is changed. It is kept as a function so
    // that another time source can take its place.
    m_clock = [] {
        return int64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count());
    };
    if (m_clientArea)
        m_clientArea->installEventFilter(this);
}

// Tells whether this click completes a pair. With an interval of 400, clicks at 1000 and 1300 open
// a file, while a second click at exactly 1400 comes too late and starts a new pair.
bool MdiClientClickFilter::press()
{
    const int64_t now = m_clock();
    // A negative m_interval means the double-click time of the platform.
    const int32_t interval = m_interval >= 0 ? m_interval : QGuiApplication::styleHints()->mouseDoubleClickInterval();
    if (m_haveClick && now < m_lastClick + interval) {
        // The pair is used up before the callback runs. A callback with an event loop of its own
        // thus finds no click pending, and a third quick click starts anew.
        m_haveClick = false;
        m_lastClick = 0;
        if (m_openFile)
            m_openFile();
        return true;
    }
    m_haveClick = true;
    m_lastClick = now;
    return false;
}

bool MdiClientClickFilter::eventFilter(QObject* watched, QEvent* event)
{
    // The second press of a quick pair arrives as a double click.
    if (watched == m_clientArea &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        press();
    return false;
}
