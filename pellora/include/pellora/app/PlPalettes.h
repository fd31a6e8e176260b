#pragma once
// pellora's three modeless palettes: the histogram of the previewed picture
// (DlgHistogram), the information rows of the previewed file
// (DlgInformation) and a set of development settings with its tone curves
// (DlgParametersView, also the batch dialog's view of a chosen settings
// file).
//
// Each is a tool window over the main window (or the batch dialog) whose
// place is kept in the profile, in its own section ("DialogHistogram",
// "DialogInformation", "DialogParameter": "NormalPosition_Left" and
// "_Top", the information palette also "_Right" and "_Bottom"), written
// when the palette goes and taken back when it is made, but only where the
// palette still meets a screen: a place on a screen that is gone gives the
// palette's first place (the histogram: the primary screen's top right
// corner; the information palette: 350 x 600 at the screen's corner; the
// settings: the middle of the screen). Without a profile nothing is kept.
// Without a place of the user's, the palettes over the main window are
// placed together beside or inside it, clear of its bars, its thumbnails
// and the middle of its previews; the development settings, where they find
// no such room, show folded to their name row until the user unfolds them.
// The program's places (and folds) are never kept as the user's.
// A palette that appears leaves the keyboard with the window that had it.
//
// Closing one with its close box or Esc hides it and turns its setting off
// ("PaletteHistogramInfo", "PaletteImageInfo", "PaletteDevelopmentInfo")
// through the setting's change request; Enter does nothing.
//
// User-interface thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QDialog>
#include <QMargins>
#include <QImage>
#include <QPointer>
#include <QRect>

#include "base/XpString.h"
#include "framework/BfDevelopmentParameters.h"
#include "framework/BfHistogramImage.h"
#include "framework/BfInformationRows.h"
#include "pellora/common/LfConfiguration.h"

class BfViewHistogram;
class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class UiProfile;
class UiReportList;

namespace pellora {

// Where a palette without a stored place first opens beside its main window
// (window: the window's frame, clientTop: the top of its client area below
// the menus and toolbars): at first when given, else right of the window
// where the screen has room (below a palette already there when the top is
// taken), else left of it, else inside the window at its left or right edge
// below the menus and below the window's bars it would cover there (bars:
// its toolbars, on the screen): the first of these that covers neither the
// menus, nor a bar, nor a taken place (on a screen too small for that, the
// first clear of the menus and bars, else of the menus). A height above the
// screen's is cut down to shortestHeight at most (0: the height is kept and
// the palette moved up). Nor does a first place cover what the window
// keeps clear (clear: the thumbnails and the middle of each preview, on the
// screen): where none of the places above is clear of it, the palette goes
// to the first place inside the window, from its right edge and its top on,
// that is (cut down to shortestHeight where that helps). Where no place
// inside is clear of it either, the palette goes where it covers least of
// the middles of the previews, then least of the previews themselves
// (preview: the panes, on the screen), and still covers neither the menus,
// nor a bar, nor a taken place. A palette that folds to a lower height
// (foldedHeight, 0: it does not) and finds no clear place at its size is
// placed folded, as above: the answer is then that height.
QRect plPlaceBeside(const QRect& window, int32_t clientTop, const QSize& size, const QRect& screen,
                    int32_t shortestHeight, const std::vector<QRect>& taken = {},
                    const std::optional<QPoint>& first = std::nullopt, const std::vector<QRect>& bars = {},
                    const std::vector<QRect>& clear = {}, const std::vector<QRect>& preview = {},
                    int32_t foldedHeight = 0);

class PlPaletteDialog : public QDialog {
public:
    using Flag = LfConfiguration::BoolValue;

    // section names the profile's section of the palette's place; flag (may
    // be null) is turned off when the user closes the palette.
    PlPaletteDialog(QWidget* parent, const char16_t* section, UiProfile* profile, Flag* flag);
    ~PlPaletteDialog() override;

    const XpString& section() const { return m_section; }
    // Where the window's toolbars are on the screen, asked when the palette
    // is placed beside it: a first place covers none of them.
    void setBarsQuery(std::function<std::vector<QRect>()> bars) { m_bars = std::move(bars); }
    // What of the window a first place keeps clear of, on the screen.
    void setClearQuery(std::function<std::vector<QRect>()> clear) { m_clear = std::move(clear); }
    // Where the previews are on the screen: where nothing is clear, a first
    // place covers as little of them as it can.
    void setPreviewQuery(std::function<std::vector<QRect>()> preview) { m_preview = std::move(preview); }
    // The work area the palettes are placed in; the primary screen's
    // without a source.
    static void setScreenAreaSource(std::function<QRect()> source);
    // Whether the palette is about to show (its setting on): the palettes
    // first placed together keep room for it. Without a query, its setting.
    void setWillShowQuery(std::function<bool()> willShow) { m_willShow = std::move(willShow); }
    // Hides the palette and turns its setting off, as the close box does.
    void closeByUser();
    // Where the program put the palette (its first place, the same for the
    // same window and screen whatever order the palettes came in) and the
    // user has neither moved nor resized it since.
    bool atProgramPlace() const;

protected:
    // The place kept in the profile; none without a profile or a value.
    std::optional<QPoint> storedPosition() const;
    // Where the palette goes at its size: the stored place when the palette
    // there meets a screen, else firstPlace.
    QPoint placement(const QPoint& firstPlace) const;
    // Writes the place (and the far corner when withSize) into the profile;
    // nothing for a palette never shown, which has no place of the user's.
    void storePlace(bool withSize);
    // The primary screen's work area (the first screen's without one).
    static QRect screenArea();

    // The first show puts the palette beside its parent's window (when it
    // has one), as plPlaceBeside does, clear of the other palettes shown.
    // The palettes of a window without a place of the user's are placed
    // together, one after the other in their order (lowest first), each
    // clear of those before it and of those the user placed: the place of
    // each depends on which palettes show, never on the order they came in.
    void placeBesideParentAtFirstShow(int32_t shortestHeight, const std::optional<QPoint>& first = std::nullopt);
    // The palette's rank among its window's palettes placed together.
    void setPlaceOrder(int32_t order) { m_placeOrder = order; }
    // The height of the palette folded to its top row, 0 for one that does
    // not fold; the program folds it where it has no room at its size.
    virtual int32_t foldedHeight() const { return 0; }
    virtual void setFolded(bool) {}
    // The user changed the palette's size (unfolded it): where it stood
    // the program's place, it is moved up as far as the screen needs and
    // that place is still the program's; the palette itself is now the
    // user's and no longer placed with the others.
    void keepOnScreenAfterUserResize();

    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void reject() override;
    void accept() override {}

    UiProfile* m_profile;

private:
    XpString m_section;
    Flag* m_flag;
    // Places the window's palettes that are still the program's together
    // (this one among them), as plPlaceBeside does, in their order.
    void placeBeside(QWidget& owner);
    bool willShow() const;
    // Where the program put it, whatever its size now.
    bool atPlaceGiven() const;
    // Where its frame stands, or stood when it was hidden.
    QPoint placeNow() const;
    // Puts the palette back where the program placed it once the window
    // system framed it elsewhere (placed again, framed more than placed
    // with).
    void settle();
    // The frame around the palette on the screen (none before it shows).
    QMargins frameMargins() const;
    // Puts the palette's frame at place (folded where that is lower than
    // the palette), the frame taken as given, and keeps where it went.
    void putAt(const QRect& place, const QMargins& frame);

    bool m_placeBesideParent = false;
    int32_t m_placeOrder = 0;
    // The palette's size when it was given its first place: what the
    // program places again (the information palette before it was cut).
    QSize m_firstSize;
    // What the last arrangement was made of, and this palette's place in
    // it: the same again gives the same place without searching.
    std::vector<int32_t> m_arrangedFrom;
    QRect m_arrangedPlace;
    std::function<bool()> m_willShow;
    bool m_everShown = false;
    // The window not shown yet whose showing places the palette again, and
    // where the palette was put.
    QPointer<QWidget> m_placeWhenOwnerShows;
    QPoint m_placedAt;
    // The palette's own top left there (its frame's is m_placedAt) and the
    // frame it was placed with.
    QPoint m_placedInside;
    QMargins m_placedFrame;
    // Put where the program placed it until the window system has framed
    // it there (a few tries).
    bool m_settling = false;
    bool m_settlePosted = false;
    int32_t m_settleTries = 0;
    // Where the palette stood when it was hidden, and whether the window
    // system moved it since.
    std::optional<QPoint> m_hiddenAt;
    bool m_movedHidden = false;
    // The size it was given there; invalid until the program placed it.
    QSize m_placedSize;
    int32_t m_shortestHeight = 0;
    std::optional<QPoint> m_firstPlace;
    std::function<std::vector<QRect>()> m_bars;
    std::function<std::vector<QRect>()> m_clear;
    std::function<std::vector<QRect>()> m_preview;
};

class DlgHistogram : public PlPaletteDialog {
public:
    static constexpr uint32_t kTemplateId = 2002;
    // The front buttons of red, green, blue and luminance.
    static constexpr uint32_t kFrontButtons[4] = {2005, 2006, 2007, 2008};
    static constexpr uint32_t kIdChannelSets = 2009;
    static constexpr uint32_t kIdDrawing = 2010;

    DlgHistogram(QWidget* parent, UiProfile* profile, Flag* flag);
    ~DlgHistogram() override;

    // The histogram of the picture (the previewed image) drawn; a null
    // picture leaves the drawing as it was.
    void setSourcePixmap(const QImage& picture);
    // Nothing counted: the drawing shows no picture's histogram.
    void clearHistogram();

    BfViewHistogram& view() const { return *m_view; }
    QComboBox* channelSets() const { return m_sets; }
    QPushButton* frontButton(int32_t channel) const { return m_buttons[channel]; }
    QRect drawingRect() const { return m_drawing; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void onChannelSet();
    void onFrontButton(int32_t channel);
    void updateButtons();

    BfViewHistogram* m_view;
    QComboBox* m_sets;
    QPushButton* m_buttons[4] = {};
    QRect m_drawing;
};

class DlgInformation : public PlPaletteDialog {
public:
    static constexpr uint32_t kTemplateId = 2000;
    static constexpr uint32_t kIdList = 2001;
    static constexpr int32_t kFirstWidth = 350;
    static constexpr int32_t kFirstHeight = 600;
    static constexpr int32_t kLabelColumnWidth = 150;
    static constexpr int32_t kValueColumnWidth = 200;
    // The layout mode bit of a vertical length.
    static constexpr uint32_t kLengthY = 0x20;

    DlgInformation(QWidget* parent, UiProfile* profile, Flag* flag);
    ~DlgInformation() override;

    void setRows(const std::vector<BfInformationRow>& rows);
    void clearRows();
    // A length above 100 becomes the remembered height (mode with kLengthY)
    // or width; answers the remembered size.
    QSize sizeForLength(int32_t length, uint32_t mode);

    UiReportList* list() const { return m_list; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    UiReportList* m_list;
    int32_t m_rememberedWidth = 0;
    int32_t m_rememberedHeight = 0;
};

class DlgParametersView : public PlPaletteDialog {
public:
    static constexpr uint32_t kTemplateId = 167;
    static constexpr uint32_t kIdName = 1422;
    static constexpr uint32_t kIdList = 1502;
    static constexpr uint32_t kIdSketch = 2010;
    static constexpr int32_t kRowCount = 15;
    static constexpr int32_t kSketchSize = 128;

    DlgParametersView(QWidget* parent, UiProfile* profile, Flag* flag);
    ~DlgParametersView() override;

    // The set shown (copied); the list follows once the events of this turn
    // have run, however many changes came in it.
    void setParameters(const XpDevelopmentParameters& parameters);
    // A default set.
    void clearParameters();
    // The text of 1422.
    void setName(const XpString& name);
    void postRefresh();

    const BfDevelopmentParameters& parameters() const { return m_parameters; }
    QRect sketchRect() const { return m_sketch; }
    UiReportList* list() const { return m_list; }
    QLineEdit* nameBox() const { return m_name; }
    // How often the list was filled.
    int32_t refreshCount() const { return m_refreshes; }
    // Folded, the palette shows its name row alone; the button at the end
    // of that row folds and unfolds it.
    bool isFolded() const { return m_folded; }
    QToolButton* foldButton() const { return m_fold; }
    int32_t foldedHeight() const override;
    void setFolded(bool folded) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    QLineEdit* m_name;
    QToolButton* m_fold;
    bool m_folded = false;
    QSize m_unfoldedSize;
    int32_t m_foldedHeight = 0;
    UiReportList* m_list;
    BfDevelopmentParameters m_parameters;
    BfHistogramImage m_surface;
    QRect m_sketch;
    bool m_refreshPosted = false;
    int32_t m_refreshes = 0;
};

} // namespace pellora
