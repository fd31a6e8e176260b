#pragma once
// pellora's print dialogs on the suite's shared print dialog: the
// single-image dialog with the browser's control ids (printPelloraTemplate),
// and DlgIndexPrintPreview, which prints workspace items as index sheets.
//
// DlgIndexPrintPreview keeps the shared dialog's printer, paper, orientation,
// copies and colour-management controls, without the fit and fill buttons,
// and draws the first sheet of the items on its page: each tile's thumbnail
// fitted into its cell's square, with the file name and the shooting date
// under it. Print renders every item through a print-preview view of its
// own and prints as many sheets as the items need, as one job, with a
// progress window moving per item.
//
// A paper too small for one cell is told once per printer or paper (not at
// every resize) and disables Print. A failed job start or page start is
// reported and the dialog stays open; the pages before a failed page start
// are printed. An item whose document cannot be opened, or whose
// conversion does not finish within the render timeout, prints as a cell
// with its captions only. A document that was already open (in a preview,
// say) is used as it is and left open, with its applied version back.
//
// The registry subkey "IndexPrint" remembers the printer, the print type
// and colour management, and the dialog's position.
//
// User-interface thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QImage>

#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "framework/BfDocumentController.h"
#include "pellora/print/IndexSheet.h"
#include "ui/DlgPrintPreview.h"

class BfDocument;
class XpPrintProvider;

namespace browser {
class BbDatabaseAccessor;
class BbUIObjectContents;
} // namespace browser

namespace pellora {

// The browser's template for the print dialogs: its control ids, the
// settings key, and copies typed as 0 taken as 1.
DlgPrintPreview::Template printPelloraTemplate(const char16_t* settingsKey = u"Print");

class DlgIndexPrintPreview : public DlgPrintPreview {
public:
    using Tiles = std::vector<XpSharedPtr<browser::BbUIObjectContents>>;
    // One tile rendered for print in the colour space (1 sRGB, 2 Adobe RGB):
    // its developed pixels; null when it could not be rendered.
    using Renderer = std::function<QImage(const browser::BbUIObjectContents& tile, int32_t colorSpace)>;

    static constexpr int32_t kDefaultRenderTimeoutMs = 300000;

    explicit DlgIndexPrintPreview(QWidget* parent = nullptr, std::shared_ptr<XpPrintProvider> provider = {});
    ~DlgIndexPrintPreview() override;

    // The tiles to print, in order; borrowed, the caller keeps them for the
    // dialog's lifetime.
    void setItems(const Tiles* tiles) { m_tiles = tiles; }
    // Reads the tiles' thumbnails for the preview; without one the
    // thumbnails the records hold are shown.
    void setAccessor(browser::BbDatabaseAccessor* accessor) { m_accessor = accessor; }
    // The job's name in the print queue (the workspace file's name).
    void setJobTitle(const XpString& title) { m_jobTitle = title; }
    // By default renderTile.
    void setRenderer(Renderer renderer) { m_renderer = std::move(renderer); }
    void setRenderTimeout(int32_t milliseconds) { m_renderTimeoutMs = milliseconds; }

    // The cells in printer pixels (relative to the printable area) and on
    // screen, as last computed.
    const std::vector<IndexSheetCell>& printLayout() const { return m_printLayout; }
    const std::vector<IndexSheetCell>& screenLayout() const { return m_screenLayout; }
    // The pages the last print job printed.
    int32_t pagesPrinted() const { return m_pagesPrinted; }

    // Renders the tile's document (the one already open, else opened for
    // this and closed again) with the tile's version through a temporary
    // print-preview view, waiting for its print pixmap at most the
    // timeout (while the application's events are dispatched); null when
    // the document cannot be opened or the conversion does not end in time
    // (it is then withdrawn). An open document that its owner closes
    // during the wait is given up at once for one opened here.
    // The wait also ends when cancelled answers true. A file opened here is
    // opened with the options (their prompt mark: whoever answers its
    // prompts).
    static QImage renderTile(const browser::BbUIObjectContents& tile, int32_t colorSpace, int32_t timeoutMs,
                             const std::function<bool()>& cancelled = {},
                             const BfDocumentOpenOptions& options = BfDocumentOpenOptions());

protected:
    void paintSheet(QPainter& painter, const XpRect& printable) override;
    void chooseOrientation() override;
    void onPaperChanged() override;
    void onPrint() override;
    // While a job runs (the items are rendered with the application's
    // events dispatched) Esc and the close box cancel the job, which ends
    // after the pages already started; the dialog stays open.
    void onCancel() override;
    void onClose() override;

private:
    int32_t resolution();
    QImage thumbnailOf(const browser::BbUIObjectContents& tile) const;
    // The entry of item i for print: captions and the rendered image,
    // converted to the printer profile when colours are managed.
    IndexSheetEntry printEntry(int32_t item, bool managed);
    int32_t itemCount() const;

    const Tiles* m_tiles = nullptr;
    browser::BbDatabaseAccessor* m_accessor = nullptr;
    XpString m_jobTitle;
    Renderer m_renderer;
    int32_t m_renderTimeoutMs = kDefaultRenderTimeoutMs;
    std::vector<IndexSheetCell> m_printLayout;
    std::vector<IndexSheetCell> m_screenLayout;
    int32_t m_screenCaptionHeight = 1;
    // The printer and paper the missing-cell warning was given for.
    QString m_warnedFor;
    int32_t m_pagesPrinted = 0;
    // While a job runs: how its files are opened (nobody is asked about
    // them) and the names of those that gave no picture, told once at the end.
    BfDocumentOpenOptions m_openOptions;
    std::vector<XpString> m_notRendered;
    bool m_printing = false;
    bool m_cancelRequested = false;
};

// The main window's print commands. Each opens its dialog modally only
// when a printer is installed, and otherwise only warns through the prompt
// ("Warnings/Print/Unprepared"); the dialog's result, or 0 when none was
// shown. The provider is the print system's when null.
int32_t openSinglePrint(QWidget* parent, const XpSharedPtr<BfDocument>& document, int32_t version,
                         const DlgPrintPreview::PromptHandler& prompt,
                         std::shared_ptr<XpPrintProvider> provider = {});
int32_t openIndexPrint(QWidget* parent, const DlgIndexPrintPreview::Tiles& tiles, const XpString& jobTitle,
                         browser::BbDatabaseAccessor* accessor, const DlgPrintPreview::PromptHandler& prompt,
                         std::shared_ptr<XpPrintProvider> provider = {});

} // namespace pellora
