#pragma once
// The image window of one open document: CChildFrame, a document window in
// the main window's client area, holding the image's status bar and two
// image panes side by side in a FixedSplitterWnd (the left pane shows the
// comparison image and is folded away while the document does not compare,
// the right pane the image being developed).
//
// A new image window takes the largest 4 : 3 size that fits the client
// area right of its left edge, at the top. Activating it makes its
// document the current one (which binds the palettes to it), tells the main
// window that an image window is active, raises the image windows' workers
// above the file browser's, and shows the document's colour space and zoom
// in the status bar. Closing the last image window tells the main window
// that none is active any more.
//
// The main window is reached through ImageWindowHost: the main window
// implements it (an image window finds it by its frame), or installs one
// for the whole program (setImageWindowHost).
//
// MdiClientClickFilter opens the file dialog on a double click into the
// client area's empty background: two presses within the desktop's
// double-click interval; a third quick press starts a new count.
//
// Lives on the user-interface thread.

#include <cstdint>
#include <functional>

#include <QObject>
#include <QSplitter>

#include "base/XpSharedPtr.h"
#include "tessaro/document/ImageWindowHost.h"
#include "ui/UIAdapterForWin.h"
#include "ui/UiMdiChild.h"
#include "ui/UiMdiFrame.h"

class BfViewFrame;
class QuintaraDoc;
class QuintaraView;
class UiDocument;
class UiMdiFrame;
class ViewImageStatusBar;

// The host of every image window whose frame is not a host itself; null
// uninstalls it.
void setImageWindowHost(ImageWindowHost* host);
// The frame when it is a host, else the installed one (may be null).
ImageWindowHost* imageWindowHostOf(UiMdiFrame* frame);

// A splitter of fixed panes: one-pixel handles that cannot be dragged and
// do not change the cursor. Its two columns are laid out by the comparison
// state: comparing, the left pane is (width / 2) - 4 wide and the right one
// takes the rest; otherwise the left pane is folded to nothing and the right
// one takes the whole width.
class FixedSplitterWnd : public QSplitter {
public:
    explicit FixedSplitterWnd(QWidget* parent = nullptr);

    // Where the comparison state comes from (the left pane's view).
    void setComparing(std::function<bool()> comparing) { m_comparing = std::move(comparing); }
    void layoutColumns();

protected:
    QSplitterHandle* createHandle() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::function<bool()> m_comparing;
};

class CChildFrame : public UiMdiChild, public UIAdapterForWin<CChildFrame> {
public:
    static constexpr int32_t kStatusBarId = 59393;

    // Joins the frame's client area, placed by placeInClient; the panes
    // are empty until addViews.
    explicit CChildFrame(UiMdiFrame* frame);
    ~CChildFrame() override;

    // The document template's frame: a new window with both panes added to
    // the document.
    static CChildFrame* create(UiMdiFrame* frame, UiDocument& document);
    // Adds the panes to the frame and the document, the right one (slot 0)
    // first, so that it is the active view.
    void addViews(UiDocument& document);

    // The largest 4 : 3 size that fits the client area right of left, at
    // the top.
    static QRect placement(int32_t left, const QSize& client);
    // Takes that place, keeping the window's left edge.
    void placeInClient();

    ViewImageStatusBar* statusBar() const { return m_statusBar; }
    FixedSplitterWnd* splitter() const { return m_splitter; }
    // The comparison pane (slot 1) and the current image's pane (slot 0).
    QuintaraView* leftView() const { return m_left; }
    QuintaraView* rightView() const { return m_right; }
    QuintaraDoc* quintaraDocument() const;

    // The posted calls of the panes and the conversion: lay the panes out
    // again; show the progress (100 hides it).
    void postPaneLayout();
    void postProgress(int32_t percent);

    // UIAdapterForWin: what the frame's view lets through.
    bool notify(XpSharedPtr<BfNotification> notification) override;

    // Shown and laid out first, so that the panes fit the image to their
    // real size.
    void initialUpdateFrame(UiDocument* document, bool makeVisible) override;
    void destroyFrame() override;

protected:
    void onActivate() override;

private:
    bool isLastImageWindow() const;
    // The left edge of a new window.
    int32_t cascadeLeft() const;

    ViewImageStatusBar* m_statusBar;
    FixedSplitterWnd* m_splitter;
    QuintaraView* m_left;
    QuintaraView* m_right;
    BfViewFrame* m_frameView;
};

// The double click into the client area's background.
class MdiClientClickFilter : public QObject {
public:
    // Milliseconds of a monotonic clock.
    using Clock = std::function<int64_t()>;

    // Watches presses on the widget (the client area's viewport) and runs
    // openFile on a double click.
    MdiClientClickFilter(QWidget* clientArea, std::function<void()> openFile, QObject* parent = nullptr);

    // Tests set the clock and the interval; by default a steady clock and
    // the desktop's double-click interval.
    void setClock(Clock clock) { m_clock = std::move(clock); }
    void setInterval(int32_t milliseconds) { m_interval = milliseconds; }

    // One press at the clock's time; true when it completed a double click.
    bool press();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_clientArea;
    std::function<void()> m_openFile;
    Clock m_clock;
    int32_t m_interval = -1;
    int64_t m_lastClick = 0;
    bool m_haveClick = false;
};
