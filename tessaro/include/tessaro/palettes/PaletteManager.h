#pragma once
// PaletteManager: decides which palettes are on the screen.
//
// It owns the one development view every development palette edits, and
// keeps a record per palette: whether it is meant to be shown (for a palette
// inside a container: expanded), where it stood, and the document kinds it
// applies to (bit k of the mask: kind k; 1 RAW, 2 JPEG, 3 TIFF, 0 no
// document). Palettes show while an image window is active, the palettes
// are switched on and they apply to the current document; RAW palettes give
// way while version 0 (the settings the file was shot with) is applied,
// except those that apply to every kind and the version stack; the tone
// curve never applies then.
//
// Containers (DlgPaletteParent) stack development palettes and are shown
// and hidden through them: every show or hide of a child posts the
// container's layout twice (hide first, then lay out again), and the layout
// collapses children that are not meant to be shown to their caption strip
// and shows the container again when it applies (and was shown, or the
// child that changed is to be seen: a container held back at the first
// start with every child collapsed stays hidden until one is shown). A
// container the program hides (the picture needs none of its palettes, the
// file browser comes forward) keeps its flag, and shows again with a
// picture that needs it, its palettes collapsed or not.
//
// A shown palette whose frame lies off every monitor's work area is put
// back onto the primary monitor's. Positions and visibility reach the
// profile only through savePositions ("PaletteWindow_%04x" of the control
// id: "Visible", "Position_X", "Position_Y", and "Placed" 1 where the place
// is the user's: one read so from the profile, or one the user dragged the
// palette to). A place of the program's is stored with "Placed" 0 and the
// size of the work area it was given on ("WorkArea_Width",
// "WorkArea_Height"; "Collapsed" 1 for a palette of a container collapsed
// to fit): on a work area of that size the palettes stand as they stood,
// on any other they are placed among the others anew. A run on a smaller
// work area keeps the arrangement stored for a larger one, as what that
// screen forced is no arrangement worth keeping. The master palette always
// starts hidden.
//
// What the user chose and what the program does to fit a screen are kept
// apart. `visible` is the user's: shown or hidden from the menus, the
// master palette, a caption button or a close box. A palette the program
// holds back (hidden where the screen has no room for it; collapsed to its
// caption, for a palette in a container) keeps it: it counts as not shown
// (isPaletteVisible) until the program releases it or the user shows it,
// and nothing of it reaches the profile.
//
// Threads: notify and update (the view's window side) arrive through the
// adapter on the user-interface thread; everything else runs there too.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <QMetaObject>
#include <QPoint>
#include <QPointer>
#include <QSize>

#include "tessaro/palettes/PaletteBars.h"
#include "ui/UIAdapterForWin.h"
#include "ui/UiMonitors.h"

class BfViewDevelopment;
class DlgDevelopment;
class UiProfile;
class QScrollBar;
class QWheelEvent;
class QWidget;

// Marks the palettes the applicability rules name: the version stack and
// the tone curve.
class VersionStackPaletteMark {
public:
    virtual ~VersionStackPaletteMark() = default;
};
class ToneCurvePaletteMark {
public:
    virtual ~ToneCurvePaletteMark() = default;
};

class PaletteManager : public UIAdapterForWin<PaletteManager>, public PaletteManagerLink {
public:
    static constexpr uint32_t kAllKinds = 0xFFFFFFFFu;
    // The height of a collapsed palette in a container: its caption strip.
    static constexpr int32_t kCaptionStrip = 24;

    struct PaletteRecord {
        bool pending = true;
        bool visible = false;
        int32_t x = 0;
        int32_t y = 0;
        uint32_t kindMask = 0;
        // The place in x and y is the user's (from the profile, or the
        // user dragged the palette there).
        bool stored = false;
        // Held back by the program to fit the screen (see above).
        bool heldBack = false;
        // The place in x and y is the one the program laid the palette out
        // at in the last run, on a work area of the size it has now; and,
        // for a palette of a container, whether it was collapsed to fit
        // there. Both only bring back that arrangement on the same screen.
        bool laidOut = false;
        bool collapsed = false;
        // The size of the work area the program's place in x and y was
        // given on (empty: none of the program's is stored).
        QSize laidOutArea;
    };
    // What the rules read of the documents: the current document's kind (0
    // without one), whether the development view has a document, and its
    // applied version.
    struct DocumentState {
        int32_t kind = 0;
        bool viewHasDocument = false;
        int32_t appliedVersion = 0;
    };

    PaletteManager();
    ~PaletteManager() override;

    BfViewDevelopment* developmentView() const { return m_view; }
    // The window that receives the re-apply message; most operations do
    // nothing without it.
    void setMainFrame(QWidget* frame) { m_mainFrame = frame; }
    QWidget* mainFrame() const { return m_mainFrame; }
    void setChangeListener(DlgDevelopment* master) { m_changeListener = master; }
    DlgDevelopment* changeListener() const { return m_changeListener; }

    // Where the rules read documents and monitors (the framework's current
    // document and the desktop's screens unless replaced).
    void setDocumentSource(std::function<DocumentState()> source) { m_documents = std::move(source); }
    void setMonitorSource(std::function<std::vector<UiMonitor>()> source) { m_monitors = std::move(source); }

    // A second registration of a palette keeps the first record.
    void registerPalette(UiPaletteBar* palette, bool shown, const QPoint* position, uint32_t kindMask);
    const PaletteRecord* record(const UiPaletteBar* palette) const;

    // --- PaletteManagerLink
    bool palettesVisible() const override { return m_palettesShown; }
    bool imageWindowActive() const override { return m_imageWindowActive; }
    bool isPaletteVisible(const UiPaletteBar* palette) const override;
    bool isPaletteEnabledFor(const UiPaletteBar* palette, int32_t documentKind) const override;
    int32_t currentDocumentKind() const override;
    void notePaletteVisible(UiPaletteBar* palette, bool visible) override;
    void keepOnMonitorIfVisible(UiPaletteBar* palette) override;

    void setPaletteVisible(UiPaletteBar* palette, bool show);
    // The program's own: a palette without room on the screen is hidden (a
    // palette of a container collapsed), as if never shown, its user's
    // state untouched; released, it shows again as the user left it.
    void holdBack(UiPaletteBar* palette);
    void release(UiPaletteBar* palette);
    bool isHeldBack(const UiPaletteBar* palette) const;
    // Heard whenever a palette is shown (first shown, for one, or again
    // with a document); on the user-interface thread.
    void setShowListener(std::function<void(UiPaletteBar* palette)> listener) { m_showListener = std::move(listener); }
    void togglePalette(UiPaletteBar* palette);
    void setPalettesVisible(bool shown);
    void setImageWindowActive(bool active);
    void reapplyAll();

    void keepOnMonitor(UiPaletteBar* palette);
    void keepAllOnMonitors();
    void redrawPalettes();
    // While the main window closes its documents the palettes draw nothing.
    void setClosingFlag(bool closing);

    void loadPositions(const UiProfile& profile);
    void savePositions(UiProfile& profile);

    // The view's window side, on the user-interface thread: the current
    // document changed or was read (the radio groups' state is read again,
    // the re-apply posted); the parameters changed (the development
    // palettes refresh; 1 when the master palette is live).
    bool notify(XpSharedPtr<BfNotification> notification) override;
    int32_t redraw() override { return update(); }
    int32_t update();

private:
    void showPalette(UiPaletteBar* palette, PaletteRecord& record, bool show);
    void postLayout(UiPaletteBar* palette, int32_t flag);
    bool isRegistered(const QWidget* widget) const;
    // Meant to be shown: by the user, and not held back.
    static bool shown(const PaletteRecord& record) { return record.visible && !record.heldBack; }
    DocumentState documents() const;

    std::map<UiPaletteBar*, PaletteRecord> m_palettes;
    QPointer<QWidget> m_mainFrame;
    bool m_palettesShown = true;
    bool m_imageWindowActive = false;
    DlgDevelopment* m_changeListener = nullptr;
    BfViewDevelopment* m_view = nullptr;
    std::function<DocumentState()> m_documents;
    std::function<std::vector<UiMonitor>()> m_monitors;
    std::function<void(UiPaletteBar*)> m_showListener;
    std::vector<QMetaObject::Connection> m_connections;
};

// A container palette: stacks development palettes top to bottom, each
// expanded (its full size) or collapsed to its caption strip, and lays them
// out when told (a posted call).
//
// Its window is exactly as large as the stack it shows, never smaller than
// all its captions (nor than the stack). Where the room it is given at its place (the
// height limit, the main window's to tell) cannot hold the whole stack, the
// window takes that room and the stack scrolls inside it (a scroll bar at
// its right edge, the wheel); a palette just opened is scrolled into sight.
// The container never moves for its size: where it stands is the user's or
// the program's layout's.
class DlgPaletteParent : public PaletteDialogBar, public PaletteContainer {
public:
    DlgPaletteParent(QWidget* owner, uint32_t controlId, PaletteManager* manager);

    // The height the container's window may take at its place (its frame's
    // margins left out); none: no limit.
    using HeightLimit = std::function<std::optional<int32_t>(const DlgPaletteParent& container)>;
    void setHeightLimit(HeightLimit limit) { m_heightLimit = std::move(limit); }
    // The window's size for a stack of that size within a height limit.
    QSize windowSizeFor(const QSize& stack, std::optional<int32_t> limit) const;
    std::optional<int32_t> heightLimit() const;
    // The scroll bar's width: the right margin of the palettes it lies on.
    static constexpr int32_t kScrollBarWidth = 8;
    // How far the stack is scrolled (0: its top in sight).
    int32_t scrollOffset() const { return m_offset; }

    PaletteManagerLink* paletteManager() const override { return m_manager; }
    // Takes the palette into the stack with its present size as full size.
    void addChildPalette(UiPaletteBar* palette);
    const std::vector<UiPaletteBar*>& children() const { return m_children; }
    // flag non-zero: hidden for a coming change (unless the container
    // itself sent it); 0: laid out again, and shown when it applies and was
    // shown before the change or the palette that changed is to be seen.
    int32_t layout(int32_t flag, UiPaletteBar* sender);
    QSize defaultSize() const { return m_defaultSize; }
    // The size the layout gives the stack for the current document: each
    // palette expanded as the user left it, but those named collapsed to
    // their caption strips.
    QSize stackSize(const std::function<bool(UiPaletteBar*)>& collapsed) const;

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    // The least height worth showing of a stack: every caption, but never
    // more than the stack itself.
    int32_t leastHeight(int32_t stackHeight) const;
    // Places the palettes for the scroll offset (clamped to the stack).
    void placeChildren();
    void scrollTo(int32_t offset);

    HeightLimit m_heightLimit;
    QScrollBar* m_scrollBar = nullptr;
    int32_t m_offset = 0;
    int32_t m_stackHeight = 0;
    std::vector<UiPaletteBar*> m_children;
    std::vector<QSize> m_fullSizes;
    PaletteManager* m_manager;
    QSize m_defaultSize;
    // Whether the container was meant to be shown when a palette's change
    // hid it for the layout that follows.
    bool m_shownBeforeLayout = false;
};
