#pragma once
// DlgPrintPreview: prints the developed image of one document on one page.
// Both programs show it, each with the control ids of its own dialog
// template and its own settings key (DlgPrintPreview::Template); the
// browser's index-sheet dialog builds on it, drawing its own page.
// The user picks a printer, the orientation, the copies, whether the image
// is fitted into the printable area (0) or fills it (1), and whether the
// program manages the colours, with which printer profile; the left part of
// the resizable dialog shows the page with its printable area and the image
// as it will be placed.
//
// The print-preview view (BfViewPrintPreview) converts the document into a
// preview and a print pixmap; Print waits for that conversion with a
// progress dialog. Colour management is the program's own: with it, the
// print pixmap (Adobe RGB) is converted to the chosen printer profile
// (perceptual) before it is drawn; without it, the sRGB pixmap is drawn as
// it is. The source profile is "Vize_AdobeRGB_1998.icc" beside the program,
// else Adobe RGB (1998) made from its published primaries.
//
// The printers come from the printer manager over a print provider (the
// print system's with its PDF printer under the string table's name, or a
// test's own); the page is printed as a job of the printer's device. A
// printer that writes a file (the PDF printer) first asks for the file's
// name in a save dialog that starts in the folder of the last such print;
// cancelled, nothing is printed and nothing said, and the dialog stays
// open. A print that fails is reported and the dialog stays open; it
// closes after a job that ended well.
//
// The registry subkey of the template ("Print") remembers
// "Printer", "PrintType" and "ColorManagement" after a print, and the
// dialog's "NormalPosition_Left/Top/Right/Bottom" at every close (the
// size comes back at the next opening; the dialog opens centred over the
// window it is opened from, wherever that stands now); the
// subkey "Print" keeps the folder of the last file printed to
// ("OutputFolder") for every dialog of the program.
//
// One dialog object belongs to the main window and is shown again for each
// print command. Lives on the user-interface thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QImage>
#include <QRect>

#include "base/XpGeometry.h"
#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "ui/UIAdapterForWin.h"
#include "ui/UiDialog.h"

class BfDocument;
class BfPixmap;
class BfViewPrintPreview;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPainter;
class QPushButton;
class QRadioButton;
class QSizeGrip;
class QSpinBox;
class XpCmsProfile;
class XpCmsTransform;
class XpPixmapBase;
class XpPrintProvider;
class XpPrinter;
class XpPrintJob;
class XpPrinterManager;

// The ids of one program's print dialog template (by default the
// converter's), the registry subkey its settings live under, and how a
// typed number of copies of 0 is taken.
struct DlgPrintPreviewTemplate {
    uint32_t colorManagement = 1202;
    uint32_t print = 1124;
    uint32_t properties = 1125;
    uint32_t printers = 1310;
    uint32_t profiles = 1311;
    uint32_t copies = 1420;
    uint32_t fit = 1709;
    uint32_t fill = 1710;
    uint32_t landscape = 1711;
    uint32_t portrait = 1714;
    uint32_t sizeGrip = 1800;
    uint32_t controlColumn = 2107;
    uint32_t media = 2120;
    uint32_t paper = 2119;
    const char16_t* settingsKey = u"Print";
    // True: 0 copies (typed, or an emptied field) counts as 1 and Print
    // stays enabled; false: Print is disabled while the field holds 0.
    bool zeroCopiesBecomeOne = false;
    // False: no fit and fill buttons (the page is drawn by a subclass).
    bool printType = true;
};

class DlgPrintPreview : public UiDialog, public UIAdapterForWin<DlgPrintPreview> {
public:
    // The converter's control ids (its template's); Template holds a
    // program's own.
    static constexpr uint32_t kIdColorManagement = 1202;
    static constexpr uint32_t kIdPrint = 1124;
    static constexpr uint32_t kIdProperties = 1125;
    static constexpr uint32_t kIdPrinters = 1310;
    static constexpr uint32_t kIdProfiles = 1311;
    static constexpr uint32_t kIdCopies = 1420;
    static constexpr uint32_t kIdFit = 1709;
    static constexpr uint32_t kIdFill = 1710;
    static constexpr uint32_t kIdLandscape = 1711;
    static constexpr uint32_t kIdPortrait = 1714;
    static constexpr uint32_t kIdSizeGrip = 1800;
    static constexpr uint32_t kIdSpin = 2000;
    static constexpr uint32_t kIdControlColumn = 2107;
    static constexpr uint32_t kIdMedia = 2120;
    static constexpr uint32_t kIdPaper = 2119;

    static constexpr int32_t kMaxCopies = 9999;

    using Template = DlgPrintPreviewTemplate;

    // Asks the user; the answer is the bit of the button chosen. Code is the
    // operation's (10004 printing).
    using PromptHandler = std::function<uint32_t(int32_t code, const XpString& text, uint32_t style)>;

    // The print system's printers with the PDF printer, named from the
    // string table.
    static std::shared_ptr<XpPrintProvider> systemPrintProvider();

    // The printers of the provider (systemPrintProvider when null).
    explicit DlgPrintPreview(QWidget* parent = nullptr, std::shared_ptr<XpPrintProvider> provider = {},
                             const Template& ids = Template());
    ~DlgPrintPreview() override;

    int32_t printerCount();
    void setDocument(const XpSharedPtr<BfDocument>& document);
    // The stored version to print (-1: the document's current settings).
    void setVersion(int32_t version);
    const Template& ids() const { return m_ids; }
    // Reads the printers again at its first idle moment; 1 after a print,
    // 2 when closed without one.
    int32_t DoModal();

    // By default the application's message path (UiApp::showMessage).
    void setPromptHandler(PromptHandler handler) { m_prompt = std::move(handler); }

    BfViewPrintPreview& view() const { return *m_view; }
    XpPrinterManager& printerManager() const { return *m_printers; }
    int32_t copies() const { return m_copies; }
    int32_t printType() const { return m_printType; }
    XpString printerName() const { return m_printerName; }
    // The path of the profile chosen in the list; empty when none.
    XpString selectedProfilePath() const;
    const std::vector<XpString>& profilePaths() const { return m_profilePaths; }

    // Preview geometry in client coordinates (exclusive right and bottom):
    // the area left of the control column, the page and its printable part.
    XpRect previewArea() const;
    XpRect pageRect() const;
    XpRect printableRect() const;
    // Where an image of the size is drawn into the target for the print
    // type: filled (covering, centred) or fitted.
    XpRect placeImage(const XpRect& target, int32_t width, int32_t height) const;

    // The Adobe RGB (1998) profile the print pixmap is converted from: the
    // file "Vize_AdobeRGB_1998.icc" beside the program, else one made from
    // the space's published white point, primaries and gamma.
    static std::unique_ptr<XpCmsProfile> adobeRgbProfile();

protected:
    // The page's contents over the white sheet, on screen (the printable
    // rectangle on screen) or into a print job.
    virtual void paintSheet(QPainter& painter, const XpRect& printable);
    // The orientation chosen before the printer's paper is read: by the
    // image's shape.
    virtual void chooseOrientation();
    // The paper, orientation or dialog size changed.
    virtual void onPaperChanged() {}
    virtual void onPrint();
    XpSharedPtr<XpPrinter> printer();
    // The printer's paper size and printable area in device pixels.
    XpPoint paperSize() const { return m_paperSize; }
    XpRect printableArea() const { return m_printableArea; }
    bool colorManaged() const;
    void applyCopies();
    void setPrintEnabled(bool enabled);
    // The column of controls at the right.
    QWidget* controlColumn() const;
    // A job ended well: the choices are remembered at closing.
    void markPrinted() { m_pagePrinted = true; }
    // For a printer that writes a file: asks for the file's name (the
    // suggestion's name part with the file type's extension, in the last
    // folder printed to) and gives it to the printer. False when the user
    // cancelled; true at once for a printer that prints on paper.
    bool chooseOutputFile(XpPrinter& printer, const XpString& suggestedName);
    // What to tell when a job could not start (atEnd false) or did not end
    // well: for a printer that writes a file and failed at the file, the
    // file, its folder and why; otherwise the print system's failure.
    XpString printFailureText(const XpPrintJob* job, bool atEnd) const;
    uint32_t ask(int32_t code, const XpString& text, uint32_t style);
    // The pixels converted from Adobe RGB to the chosen printer profile
    // (sRGB when none is chosen); false when no transform can be made.
    bool convertForPrinter(const XpPixmapBase& pixels, XpPixmapBase& converted) const;
    // The same for an image of 32-bit pixels, in place.
    bool convertImageForPrinter(QImage& image) const;

    bool notify(XpSharedPtr<BfNotification> notification) override;
    int32_t redraw() override;

    void onInitDialog() override;
    void onFirstIdle() override;
    void onDestroy() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::unique_ptr<XpCmsTransform> printerTransform() const;
    void readPaper();
    void readMedia();
    void readOrientation();
    void readCopies();
    // Paper, media, orientation and copies of the printer, shown.
    void readPrinter();
    void applyColorManagement();
    void fillProfiles();
    void readControls();
    void updateControls();
    void onPrinterChanged();
    void onOrientation(int32_t orientation);
    void onCopiesText();
    void onProperties();
    // The page: false (and told to the user) when the job failed.
    bool printPage(XpPrinter& printer);
    // Draws the pixmap into the target (managed: converted to the printer
    // profile); the rectangle covered. On the screen the picture is scaled
    // to the device pixels it covers (kept until the picture or its size
    // changes), as sharp as the page it stands for.
    XpRect drawImage(QPainter& painter, const XpRect& target, const XpSharedPtr<BfPixmap>& pixmap, bool managed);
    // What the screen shows of the page: the print pixmap where it is ready
    // in the screen's colours (the page's own pixels), else the preview.
    XpSharedPtr<BfPixmap> screenPixmap() const;
    void loadPlacement();
    void savePlacement();

    Template m_ids;
    BfViewPrintPreview* m_view;
    std::unique_ptr<XpPrinterManager> m_printers;
    PromptHandler m_prompt;

    QComboBox* m_printerBox = nullptr;
    QComboBox* m_profileBox = nullptr;
    QFrame* m_column = nullptr;
    QLabel* m_paperText = nullptr;
    QLabel* m_mediaText = nullptr;
    QSpinBox* m_copiesBox = nullptr;
    QRadioButton* m_portrait = nullptr;
    QRadioButton* m_landscape = nullptr;
    QRadioButton* m_fit = nullptr;
    QRadioButton* m_fill = nullptr;
    QCheckBox* m_colorManagement = nullptr;
    QPushButton* m_printButton = nullptr;
    QSizeGrip* m_grip = nullptr;

    std::vector<XpString> m_profilePaths;
    XpString m_printerName;
    XpString m_profileName;
    int32_t m_copies = 1;
    int32_t m_orientation = 1; // 1 portrait, 2 landscape
    int32_t m_printType = 0;
    XpPoint m_paperSize;
    XpRect m_printableArea;
    int32_t m_colorSpace = 1;
    bool m_listsFilled = false;
    // The file the job of a printer that writes one goes to; empty for
    // paper.
    XpString m_outputFile;
    bool m_printed = false;     // Print was pressed: copies go to the printer
    bool m_pagePrinted = false; // a job ended well
    bool m_updating = false;
    bool m_printEnabled = true;
    // The picture as last scaled for the screen, and what it was scaled
    // from and to.
    QImage m_shown;
    const void* m_shownFrom = nullptr;
    QSize m_shownSourceSize;
    QSize m_shownSize;
};
