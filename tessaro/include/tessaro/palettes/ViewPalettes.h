#pragma once
// The palettes that show the current document rather than edit it.
//
// DlgHistogram, DlgInformation and DlgNavigator each own a view that follows
// the current document on its own (BfViewHistogram, BfViewInformation,
// BfViewNavigator). The views ask for a repaint from the bus's dispatcher
// threads; UIAdapterForWin moves those requests to the user-interface
// thread, where a palette that is not live ignores them. The palettes paint
// only the pixmaps and rectangles the views hand out as copies, and keep no
// pointer into a view's drawing.
//
// DlgDisplayControl is a development palette inside a container: it keeps
// the check marks of the four display options up to date; the document
// window carries the commands out.
//
// Everything here lives on the user-interface thread.

#include <cstdint>

#include <QRect>

#include "base/XpGeometry.h"
#include "tessaro/palettes/DevelopmentPalettes.h"
#include "tessaro/palettes/PaletteBars.h"
#include "ui/UIAdapterForWin.h"
#include "ui/UiCursorSet.h"

class BfPixmap;
class BfView;
class BfViewDevelopment;
class BfViewHistogram;
class BfViewInformation;
class BfViewNavigator;
class QComboBox;
class QPushButton;
class QTreeWidget;
class UiProfile;

// The 32-bit pixels of a view's pixmap as an image over the same memory;
// null when there is nothing to draw. The pixmap must stay while the image
// is in use.
QImage paletteImageOf(const BfPixmap* pixmap);

// A view palette's own view: its callbacks reach the palette through its
// adapter / the palette closes its adapter and hands the view back.
void attachPaletteView(BaseDialogBar& palette, UiWindowAdapter& adapter, BfView& view);
void detachPaletteView(BaseDialogBar& palette, UiWindowAdapter& adapter, BfView* view);

class DlgHistogram : public BaseDialogBar, public UIAdapterForWin<DlgHistogram> {
public:
    static constexpr uint32_t kPaletteId = 0xE807;
    // The front buttons of the channels red, green, blue and luminance.
    static constexpr uint32_t kFrontButtons[4] = {1127, 1113, 1103, 1138};
    static constexpr uint32_t kChannelCombo = 1304;

    // The control id names the palette's stored place.
    explicit DlgHistogram(QWidget* owner, uint32_t controlId = kPaletteId);
    ~DlgHistogram() override;

    bool initDialogBar() override;
    bool notify(XpSharedPtr<BfNotification> notification) override;
    int32_t redraw() override;

    BfViewHistogram& view() const { return *m_view; }
    QComboBox* channelCombo() const { return m_combo; }
    QPushButton* frontButton(int32_t channel) const { return m_buttons[channel]; }
    QRect histogramRect() const { return m_histogramRect; }

    // The combo's choice (its item data, a set of channel bits) applied.
    void onChannelChoice();
    void onFrontButton(int32_t channel);
    // Each front button's state from the combo's choice.
    void updateButtons();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BfViewHistogram* m_view = nullptr;
    QComboBox* m_combo = nullptr;
    QPushButton* m_buttons[4] = {};
    QRect m_histogramRect;
};

class DlgInformation : public BaseDialogBar, public UIAdapterForWin<DlgInformation> {
public:
    static constexpr uint32_t kPaletteId = 0xE809;
    static constexpr uint32_t kList = 1501;
    // The layout mode bit of a vertical length.
    static constexpr uint32_t kLengthY = 0x20;
    // The background of the odd rows.
    static constexpr QRgb kOddRowColor = 0xFFE6E6F0;

    // The floating size is kept in profile (null: not kept).
    DlgInformation(QWidget* owner, UiProfile* profile, uint32_t controlId = kPaletteId);
    ~DlgInformation() override;

    bool initDialogBar() override;
    bool notify(XpSharedPtr<BfNotification> notification) override;
    int32_t redraw() override;

    // The floating size for a length the user dragged to, in the direction
    // the mode names; lengths of 100 or less keep the previous one. Empty
    // while no size is known.
    QSize calcDynamicLayout(int32_t length, uint32_t mode);
    int32_t rememberedWidth() const { return m_rememberedWidth; }
    int32_t rememberedHeight() const { return m_rememberedHeight; }

    BfViewInformation& view() const { return *m_view; }
    QTreeWidget* list() const { return m_list; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutList();
    void saveSize();

    BfViewInformation* m_view = nullptr;
    QTreeWidget* m_list = nullptr;
    UiProfile* m_profile = nullptr;
    int32_t m_rememberedWidth = 0;
    int32_t m_rememberedHeight = 0;
    bool m_resizing = false;
};

class DlgNavigator : public BaseDialogBar, public UIAdapterForWin<DlgNavigator> {
public:
    static constexpr uint32_t kPaletteId = 0xE808;
    // The margin of the drawn image inside the client area.
    static constexpr int32_t kMargin = 8;

    // The cursors over the outline and while dragging are image files in
    // cursorFolder ("NavigatorHand.png", "NavigatorGrab.png").
    explicit DlgNavigator(QWidget* owner, const XpString& cursorFolder = XpString(), uint32_t controlId = kPaletteId);
    ~DlgNavigator() override;

    bool initDialogBar() override;
    bool notify(XpSharedPtr<BfNotification> notification) override;
    int32_t redraw() override;

    // The image (w x h pixels) fitted into the area and centred there.
    static XpRect drawnRect(const XpRect& image, const XpRect& area);
    // A rectangle of the image mapped into the drawn rectangle; empty for an
    // empty image.
    static XpRect toPalette(const XpRect& rect, const XpRect& image, const XpRect& drawn);
    // A palette rectangle mapped back into the image, shifted inside it with
    // its size kept; empty when nothing is drawn.
    static XpRect toImage(const XpRect& rect, const XpRect& image, const XpRect& drawn);

    // The view's visible rectangle in palette coordinates.
    XpRect outlineRect() const;
    XpRect areaRect() const { return m_area; }
    bool isDragging() const { return m_dragging; }
    int32_t cursorIndex() const { return m_cursorIndex; }
    BfViewNavigator& view() const { return *m_view; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    XpRect drawn() const;
    void setCursorIndex(int32_t index);

    BfViewNavigator* m_view = nullptr;
    XpString m_cursorFolder;
    UiCursorSet m_cursors;
    XpRect m_area;
    bool m_dragging = false;
    XpPoint m_dragOffset;
    XpPoint m_dragSize;
    XpPoint m_lastPoint;
    int32_t m_cursorIndex = 0;
};

// The display options as check boxes under the palette's caption; each
// runs its command for the active document, whose state checks it.
class DlgDisplayControl : public DevelopmentPaletteBar {
public:
    static constexpr uint32_t kShowHideCommand = 32921;
    // The display options and the bits that check them.
    static constexpr uint32_t kCommands[4] = {32816, 32815, 32817, 32896};

    DlgDisplayControl(QWidget* owner, BfViewDevelopment* view, uint32_t controlId = 0);

    uint32_t showHideCommandId() const override { return kShowHideCommand; }
    bool initDialogBar() override;
    void refreshFromView() override {}
    void pushValue(QSlider*) override {}
    void commitValue(QSlider* slider) override;

    // The update handler of one of the four commands.
    void onUpdateOption(UiCmdUI& item);

private:
    BfViewDevelopment* m_view;
};
