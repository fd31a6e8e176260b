#pragma once
// The MDI child that holds the converter's file browser among the image
// documents: it routes the browser's commands (with their enable states and
// marks) to the form and the view, and opens the selected files as
// converter documents, at most five documents at a time.
//
// Lives on the user-interface thread.

#include <functional>
#include <memory>
#include <vector>

#include <QRect>

#include "base/XpString.h"
#include "tessaro/document/DocumentPlaceQueue.h"
#include "ui/UiMdiChild.h"
#include "ui/UiMdiFrame.h"

class UiMdiFrame;

namespace tessaro_browser {

class BbCore;
class BbCoreSettings;
class BrowserWnd;

// The browser's command ids.
enum BrowserCommand : uint32_t {
    kBrowserClose = 57602,
    kBrowserCopyParameters = 57634,
    kBrowserPasteParameters = 57637,
    kBrowserSelectAll = 32860,
    kBrowserDelete = 32864,
    kBrowserCopyTo = 33000,
    kBrowserMoveTo = 33001,
    kBrowserRotateRight = 32776,
    kBrowserRotateLeft = 32777,
    kBrowserRefresh = 32869,
    kBrowserThumbnails = 32871,
    kBrowserInformation = 32873,
    kBrowserDetails = 32875,
    kBrowserSmallTiles = 32877,
    kBrowserMediumTiles = 32879,
    kBrowserLargeTiles = 32881,
    kBrowserSortByName = 32883,
    kBrowserSortByDateTaken = 32885,
    kBrowserOpenSelected = 33003,
    kBrowserSortByAperture = 33004,
    kBrowserSortByShutter = 33005,
    kBrowserSortByIso = 33006,
    kBrowserSortByBias = 33007,
    kBrowserSortByModel = 33008,
};

// The most converter documents open at once, and the warning's code.
inline constexpr int32_t kBrowserDocumentLimit = 5;
inline constexpr int32_t kBrowserCantOpenFilesCode = 10002;
// The warning's text: no more than kBrowserDocumentLimit files open, and
// the names of the files left unopened, one a line, so that the user knows
// which to open once a window is closed.
XpString browserDocumentLimitText(const std::vector<XpString>& left = {});

class BrowserFrame : public UiMdiChild {
public:
    BrowserFrame(UiMdiFrame* frame, BbCore* core = nullptr, BbCoreSettings* settings = nullptr);
    ~BrowserFrame() override;

    BrowserWnd* form() const { return m_form; }
    // True while a copy, move or delete runs.
    bool isBusy() const { return m_busy; }
    // The form's current folder.
    XpString currentFolderPath() const;
    // The selected files' paths, in selection order.
    std::vector<XpString> selectedFilePaths() const;

    // How many documents are open and whether one of a path is (paths
    // compared case-sensitively); the defaults ask the application.
    void setDocumentQueries(std::function<int32_t()> count, std::function<bool(const XpString&)> isOpen);
    // Whether the clipboard holds development parameters (default: the
    // suite's clipboard).
    void setPasteQuery(std::function<bool()> query) { m_canPaste = std::move(query); }
    // Where the warning goes (default: posted on the application's bus).
    void setWarningSink(std::function<void(int32_t code, const XpString& text)> sink) { m_warn = std::move(sink); }

    // Opens the selected files one after the other, in selection order,
    // keeping within the document limit (DocumentPlaceQueue): the documents
    // open and being read are counted before each file, a file whose
    // opening was refused (the memory guard, the reader) takes no place and
    // the next opens in its stead; once the documents that opened fill
    // every place, the user is told, and the rest are not opened.
    void openSelected();
    // Files of the selection still waiting for a place.
    size_t waitingCount() const { return m_places->waitingCount(); }

    // Writes the normal rectangle (in the MDI area's coordinates) and the
    // show state; the main frame calls it when it closes.
    void savePlacement();
    // The stored normal rectangle, or half the MDI area's width and two
    // thirds of its height centred in it; the frame starts hidden, and a
    // stored maximised or minimised state is taken on when it is first shown.
    void restorePlacement();
    // Showing the frame applies the stored state still pending.
    void setVisible(bool visible) override;
    // Told when the browser becomes the active child (default: nothing):
    // the main frame then has no active image window.
    void setActivationHandler(std::function<void()> handler) { m_activated = std::move(handler); }

protected:
    void onActivate() override;
    // The form shows its sunken edge exactly while the frame is maximised.
    void changeEvent(QEvent* event) override;
    bool onCloseFrame() override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void mapCommands();
    void followNormal();
    // The browser's keys; none acts while the focus is in an edit or combo
    // box (or a child of one).
    void addShortcuts();
    template <class F>
    void busyWhile(F&& work);

    BrowserWnd* m_form;
    BbCoreSettings* m_settings;
    std::function<void()> m_activated;
    bool m_busy = false;
    Qt::WindowStates m_pendingState = Qt::WindowNoState;
    // The rectangle the frame has when neither maximised nor minimised.
    QRect m_normal;
    void makePlaceQueue();

    std::unique_ptr<DocumentPlaceQueue> m_places;
    // The files handed on that opened or are being read: the count when
    // the program gives none.
    int32_t m_handedOn = 0;
    std::function<int32_t()> m_documentCount;
    std::function<bool(const XpString&)> m_isOpen;
    std::function<bool()> m_canPaste;
    std::function<void(int32_t, const XpString&)> m_warn;
};

} // namespace tessaro_browser
