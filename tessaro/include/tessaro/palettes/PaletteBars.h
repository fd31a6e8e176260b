#pragma once
// The three layers every palette of the converter derives from.
//
// BaseDialogBar: a floating palette (UiPaletteBar) that fades between
// opacities, has a second creation step, may hold the view whose window
// side it serves, has a live flag, and reports its visibility to the
// palette manager: shows always, hides only when the user made them (the
// manager announces its own with suppressNextHideNotice). A palette inside
// a container reports nothing: its container's layout shows it.
//
// PaletteDialogBar: the slider protocol of the development palettes. While
// the user drags a slider every position it passes is pushed to the view,
// and the release commits the edit, so that one drag is one undo step. Page
// steps snap to the multiples of the page counted from the minimum, and
// push and commit at once.
//
// ChildPaletteBar: a development palette inside a container palette, with a
// caption button bound to its own show/hide command; the button shows
// whether the palette is expanded.
//
// Everything lives on the user-interface thread.

#include <cstdint>

#include <QSlider>
#include <QTimer>

#include "tessaro/controls/ControlNotices.h"
#include "ui/UiPaletteBar.h"

class BfView;
class PixmapButton;
class UiCmdUI;

// What the palettes ask of the palette manager.
class PaletteManagerLink {
public:
    virtual ~PaletteManagerLink() = default;
    virtual bool palettesVisible() const = 0;
    virtual bool imageWindowActive() const = 0;
    virtual bool isPaletteVisible(const UiPaletteBar* palette) const = 0;
    virtual bool isPaletteEnabledFor(const UiPaletteBar* palette, int32_t documentKind) const = 0;
    // The kind of the current document; 0 without one.
    virtual int32_t currentDocumentKind() const = 0;
    // A registered palette was shown or hidden by the user.
    virtual void notePaletteVisible(UiPaletteBar* palette, bool visible) = 0;
    // After the user moved a palette: back onto a monitor when it is shown.
    virtual void keepOnMonitorIfVisible(UiPaletteBar* palette) = 0;
};

// A palette that holds other palettes (a container) and the manager it
// answers to.
class PaletteContainer {
public:
    virtual ~PaletteContainer() = default;
    virtual PaletteManagerLink* paletteManager() const = 0;
};

class BaseDialogBar : public UiPaletteBar {
public:
    // The timer step of a fade, and the shortest interval.
    static constexpr int32_t kFadeStep = 10;
    static constexpr int32_t kMinFadeInterval = 10;

    explicit BaseDialogBar(QWidget* owner, uint32_t controlId = 0);
    ~BaseDialogBar() override;

    // The second creation step (initDialogBar); false when it fails.
    bool create();
    virtual bool initDialogBar();
    // Called by the manager after it has shown the palette.
    virtual void onPaletteShown() {}

    // Starts a fade toward target in duration ms; a fade toward the current
    // target is not restarted. Answers the target.
    int32_t fadeTo(int32_t target, int32_t duration);
    // One step of the running fade (what the fade timer runs).
    void fadeStep();
    // Opaque at once; a running fade goes on.
    void resetOpacity();
    int32_t currentOpacity() const { return m_currentOpacity; }
    int32_t targetOpacity() const { return m_targetOpacity; }
    const QTimer& fadeTimer() const { return m_fadeTimer; }

    void setLive(bool live) { m_live = live; }
    bool isLive() const { return m_live; }

    // The view whose window-side callbacks point at this palette; they are
    // cleared when the palette goes.
    void setAttachedView(BfView* view) { m_attachedView = view; }
    BfView* attachedView() const { return m_attachedView; }

    // The manager told of the palette's visibility (the main window's).
    void setPaletteManager(PaletteManagerLink* manager) { m_manager = manager; }
    PaletteManagerLink* paletteManager() const { return m_manager; }

    // After the user moved the palette's frame: the manager keeps it on a
    // monitor.
    void endDrag();

protected:
    void moveEvent(QMoveEvent* event) override;

private:
    void onVisibility(bool visible);

    int32_t m_currentOpacity = 100;
    int32_t m_targetOpacity = 100;
    QTimer m_fadeTimer;
    bool m_live = true;
    BfView* m_attachedView = nullptr;
    PaletteManagerLink* m_manager = nullptr;
};

class PaletteDialogBar : public BaseDialogBar, public ControlNoticeReceiver {
public:
    // The step buttons (up 1120..1123, down 1116..1119 for the first to the
    // fourth slider) and the reset button.
    static constexpr uint32_t kFirstStepButton = 1116;
    static constexpr uint32_t kLastStepButton = 1123;
    static constexpr uint32_t kResetButton = 1209;

    explicit PaletteDialogBar(QWidget* owner, uint32_t controlId = 0);

    virtual void refreshFromView() {}
    // The next multiple of the page above / below the position, counted from
    // the minimum; then pushed and committed.
    virtual void pageUp(QSlider* slider);
    virtual void pageDown(QSlider* slider);
    // The slider's value goes to the view as an edit in progress / the edit
    // becomes a finished undo step. Empty here.
    virtual void pushValue(QSlider* slider) { (void)slider; }
    virtual void commitValue(QSlider* slider) { (void)slider; }

    void onSliderScroll(DirectSliderCtrl& slider, int32_t code, int32_t position) override;

    static int32_t pageUpPosition(int32_t minimum, int32_t page, int32_t position);
    static int32_t pageDownPosition(int32_t minimum, int32_t page, int32_t position);

private:
    void step(QSlider* slider, int32_t position);
};

class ChildPaletteBar : public PaletteDialogBar {
public:
    // The caption button's bitmaps: the palette collapsed / expanded.
    static constexpr uint32_t kCaptionCollapsed = 330;
    static constexpr uint32_t kCaptionExpanded = 331;

    explicit ChildPaletteBar(QWidget* owner, uint32_t controlId = 0);

    virtual uint32_t showHideCommandId() const = 0;
    bool initDialogBar() override;
    // The update handler of the show/hide command.
    void onUpdateShowHide(UiCmdUI& item);

    PixmapButton* captionButton() const { return m_captionButton; }
    // The bitmap the caption button shows.
    uint32_t captionBitmap() const { return m_captionBitmap; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void setCaption(uint32_t bitmap);

    PixmapButton* m_captionButton = nullptr;
    uint32_t m_captionBitmap = kCaptionCollapsed;
};
