#pragma once
// The printers of the machine, as the printer classes of the suite see them:
// a provider lists the printers and names the desktop's default one, and
// opens a printer as a device that reports its document settings (the
// "device mode"), its papers and media types, and the page geometry for a
// set of settings.
//
// xpCreateSystemPrintProvider answers the printers of the print system: the
// CUPS queues, reached through Qt's print support for papers, page geometry
// and printing, and through CUPS itself for the device URI, media types and
// sources and colour profiles; and beside them, always, a printer whose
// output is a PDF file, so that a machine without a queue can still print.
// Tests hand the printer manager a provider of their own.
//
// Texts are UTF-8. Providers and devices are used from one thread (the
// user-interface thread).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Orientation of a device mode.
inline constexpr int16_t XP_PRINT_PORTRAIT = 1;
inline constexpr int16_t XP_PRINT_LANDSCAPE = 2;

// Who applies colour management to a print job.
inline constexpr uint32_t XP_PRINT_ICM_NONE = 1;
inline constexpr uint32_t XP_PRINT_ICM_SYSTEM = 2; // the system, with the profile the printer is assigned
inline constexpr uint32_t XP_PRINT_ICM_DRIVER = 3; // the driver or print filters
inline constexpr uint32_t XP_PRINT_ICM_DEVICE = 4; // the printer itself

// The document settings of one printer: what a print job starts with. The
// printer classes change it in place; nothing is written back to the print
// system's defaults.
struct XpPrintDeviceMode {
    // Paper id in the desktop's numbering (1 Letter, 5 Legal, 8 A3, 9 A4,
    // 11 A5, ...; a driver may add ids of its own). 0 when unknown.
    uint16_t paperSize = 0;
    int16_t orientation = XP_PRINT_PORTRAIT;
    int16_t copies = 1;
    int32_t resolution = 300; // device pixels per inch
    uint32_t mediaType = 0;   // an id of the device's media-type list; 0 when none
    uint32_t mediaSource = 0; // an id of the device's media-source list (trays); 0 when none
    uint32_t icmMethod = XP_PRINT_ICM_NONE;
    // The driver's own settings; a driver extension reads and changes them.
    std::vector<uint8_t> driverData;
    // A printer that writes a file (XpPrintDevice::OutputFileType not
    // empty): the file its next job writes, chosen by the user for each
    // print. A file printer's job without one does not begin.
    std::string outputFile;
};

struct XpPrintPaperInfo {
    uint16_t number = 0; // the driver's paper number
    std::string name;
};

struct XpPrintMediaInfo {
    uint32_t id = 0;
    std::string name;
};

// Page geometry in device pixels, for the orientation of the device mode.
struct XpPrintPageMetrics {
    int32_t width = 0;  // the whole sheet
    int32_t height = 0;
    int32_t offsetX = 0; // the printable area within the sheet
    int32_t offsetY = 0;
    int32_t printableWidth = 0;
    int32_t printableHeight = 0;
};

// The extension that a photo printer's driver may offer: paper sizes of the
// printer's own, borderless printing and EXIF printing. Answers are 16-bit
// values as the driver gives them; the printer classes interpret them.
class XpPrintDriverExtension {
public:
    virtual ~XpPrintDriverExtension();

    // The printer type: 256 to 511 and 512 to 767 select ranges of paper ids.
    virtual uint16_t PrinterType() = 0;
    virtual uint16_t PaperTypeGet(const XpPrintDeviceMode& mode) = 0;
    // 2 when borderless printing is possible for the paper type and size.
    virtual uint16_t BorderlessTest(uint16_t paperType, uint16_t paperSize, const XpPrintDeviceMode& mode) = 0;
    virtual uint16_t BorderlessPaperTypeCount() = 0;
    virtual uint16_t BorderlessPaperSizeCount() = 0;
    // 4 when borderless printing is on.
    virtual uint16_t BorderlessGet(const XpPrintDeviceMode& mode) = 0;
    virtual void BorderlessSet(bool on, XpPrintDeviceMode& mode) = 0;
    // 6 when EXIF printing is supported.
    virtual uint16_t ExifPrintCapability() = 0;
    // 8 when EXIF printing is on.
    virtual uint16_t ExifPrintGet(const XpPrintDeviceMode& mode) = 0;
    virtual void ExifPrintSet(bool on, XpPrintDeviceMode& mode) = 0;
    // The driver's paper number for a system paper id.
    virtual uint16_t PaperSizeIdGet(uint16_t paperId) = 0;
    // The driver's paper number of the current paper.
    virtual uint16_t PaperSizeGet(const XpPrintDeviceMode& mode) = 0;
    virtual void PaperSizeSet(uint16_t number, XpPrintDeviceMode& mode) = 0;

protected:
    XpPrintDriverExtension() = default;
    XpPrintDriverExtension(const XpPrintDriverExtension&) = delete;
    XpPrintDriverExtension& operator=(const XpPrintDriverExtension&) = delete;
};

class QPainter;

// One print job on a printer: the document is started, its page
// painted and the job handed to the print system. The painter covers the
// printable area of the page (its origin at the area's top-left corner) in
// device pixels of the device mode's resolution, for the mode's paper and
// orientation; the print system makes the mode's copies.
class XpPrintJob {
public:
    virtual ~XpPrintJob();

    // Starts the document (named title in the print system's queue) and its
    // page; false when the job cannot start: nothing is printed, End need
    // not be called.
    virtual bool Begin(const std::string& title) = 0;
    // Between a successful Begin and End; null otherwise.
    virtual QPainter* Painter() = 0;
    // Ends the current page and starts the next one of the same document;
    // false when the page cannot start (the job is then ended with End).
    // By default a job has one page only.
    virtual bool NewPage();
    // Ends the page and the document; false when the job ended in error
    // (nothing, or not all of it, reaches the printer or the file).
    virtual bool End() = 0;
    // The user cancelled the job after a successful Begin: the pages ended
    // so far reach the printer (the default: End), but a file printer
    // leaves no file.
    virtual void Abort();
    // After a Begin or End that failed: the system's error number (errno)
    // when the job's file could not be made or written; 0 when the print
    // system itself refused (the default), or nothing failed.
    virtual int FileError() const;

protected:
    XpPrintJob() = default;
    XpPrintJob(const XpPrintJob&) = delete;
    XpPrintJob& operator=(const XpPrintJob&) = delete;
};

// One opened printer.
class XpPrintDevice {
public:
    virtual ~XpPrintDevice();

    // Where the output goes (a device or a file); empty when unknown.
    virtual std::string PortName() = 0;
    // Empty for a printer that puts its pages on paper; for one that writes
    // them into a file of the user's choice (XpPrintDeviceMode::outputFile),
    // the file type's extension ("pdf").
    virtual std::string OutputFileType();
    // The printer's current document settings; false when it has none.
    virtual bool ReadDeviceMode(XpPrintDeviceMode& mode) = 0;
    // Paper sizes and media types the printer offers; false when it does not
    // answer (the list is then left empty).
    virtual bool ListPapers(std::vector<XpPrintPaperInfo>& papers) = 0;
    virtual bool ListMediaTypes(std::vector<XpPrintMediaInfo>& media) = 0;
    // The trays and feeds the printer takes paper from; false when it does
    // not tell.
    virtual bool ListMediaSources(std::vector<XpPrintMediaInfo>& sources);
    // The page for these settings; false when the printer cannot tell.
    virtual bool GetPageMetrics(const XpPrintDeviceMode& mode, XpPrintPageMetrics& metrics) = 0;
    // The ICC profile file assigned to the printer for these settings; empty
    // when none.
    virtual std::string ColorProfilePath(const XpPrintDeviceMode& mode) = 0;
    // The printer's settings dialog over the device mode (parent: the
    // owner window of the windowing layer, may be null): 1 accepted (the
    // mode changed), 2 cancelled, -1 when no dialog can be shown.
    virtual int32_t ShowProperties(void* parent, XpPrintDeviceMode& mode) = 0;
    // Locates and loads the driver's photo-printer extension for the current
    // settings (null during the first open); null when the driver offers
    // none, or it cannot be loaded whole.
    virtual std::unique_ptr<XpPrintDriverExtension> LocateExtension(const XpPrintDeviceMode* mode) = 0;
    // A job of one page with these settings; null when the printer cannot
    // print (the default).
    virtual std::unique_ptr<XpPrintJob> CreateJob(const XpPrintDeviceMode& mode);

protected:
    XpPrintDevice() = default;
    XpPrintDevice(const XpPrintDevice&) = delete;
    XpPrintDevice& operator=(const XpPrintDevice&) = delete;
};

class XpPrintProvider {
public:
    virtual ~XpPrintProvider();

    // The local printers and connections; false when the print system
    // cannot be asked.
    virtual bool ListPrinters(std::vector<std::string>& names) = 0;
    // The desktop's default-printer entry: "name,driver,port", any part
    // possibly empty; ",," when there is no default.
    virtual std::string DefaultPrinterEntry() = 0;
    // Null when the printer cannot be opened.
    virtual std::unique_ptr<XpPrintDevice> OpenPrinter(const std::string& name) = 0;

protected:
    XpPrintProvider() = default;
    XpPrintProvider(const XpPrintProvider&) = delete;
    XpPrintProvider& operator=(const XpPrintProvider&) = delete;
};

// A choice of a print queue's option: the print system's keyword and the
// text it shows for it.
struct XpPrintChoice {
    std::string keyword;
    std::string text;
};

// A colour profile that a print queue names for a colour model, media type
// and resolution (each empty when the profile serves any).
struct XpPrintColorProfile {
    std::string colorModel;
    std::string mediaType;
    std::string resolution; // "720dpi" or "1440x720dpi"
    std::string path;
};

// What the print system tells of a queue beyond Qt's print support: where
// the output goes, the media types and sources it offers, and the colour
// profiles its options name.
struct XpPrintQueueDetails {
    // Media types and sources are numbered in the order of their choices,
    // from this id on (ids below it are the desktop's standard media).
    static constexpr uint32_t kFirstChoiceId = 256;

    std::string deviceUri;
    std::vector<XpPrintChoice> mediaTypes;
    std::string defaultMediaType; // a keyword; empty when none
    std::vector<XpPrintChoice> mediaSources;
    std::string defaultMediaSource;
    std::string colorModel; // the default colour model
    std::vector<XpPrintColorProfile> colorProfiles;

    static void ListChoices(const std::vector<XpPrintChoice>& choices, std::vector<XpPrintMediaInfo>& media);
    // The id of the keyword among the choices; 0 when absent.
    static uint32_t IdOf(const std::vector<XpPrintChoice>& choices, const std::string& keyword);
    // The profile for the media type (an id of ListChoices over mediaTypes)
    // and resolution, under the default colour model: the one whose named
    // qualifiers all match, the colour model weighing most, then the media
    // type, then the resolution; empty when none matches.
    std::string ColorProfileFor(uint32_t mediaTypeId, int32_t resolution) const;
};

// Where the details of queues come from: the CUPS server, or a test's own.
class XpPrintQueueDirectory {
public:
    virtual ~XpPrintQueueDirectory();
    // False when the print system does not know the queue.
    virtual bool ReadQueue(const std::string& name, XpPrintQueueDetails& details) = 0;

protected:
    XpPrintQueueDirectory() = default;
    XpPrintQueueDirectory(const XpPrintQueueDirectory&) = delete;
    XpPrintQueueDirectory& operator=(const XpPrintQueueDirectory&) = delete;
};

// The CUPS server's details: the queue's device URI; the choices of its
// "MediaType" and "InputSlot" options and its "cupsICCProfile" entries from
// its PPD, or the media-type and media-source values it supports where it
// has no PPD.
std::shared_ptr<XpPrintQueueDirectory> xpCreateCupsQueueDirectory();

// Reads the media choices, colour model and colour profiles of a PPD file
// into details (the device URI is left alone); relative profile names are
// found in the "profiles" folder of CUPS's data folder ($CUPS_DATADIR, else
// /usr/share/cups). False when the file is no PPD.
bool xpReadPpdDetails(const std::string& ppdPath, XpPrintQueueDetails& details);

// Whether a CUPS server answers (a test asks before it uses one).
bool xpCupsServerAnswers();

// The name under which the system provider lists its PDF printer unless it
// is given another (the programs give the one of their string tables).
inline constexpr const char* XP_PDF_PRINTER_NAME = "PDF File";

// The printers of the print system, with the details of each queue from the
// directory (without one, CUPS's), and after them, always, a printer named
// pdfPrinterName (XP_PDF_PRINTER_NAME when empty) whose output is a PDF file:
// every common paper size, the chosen orientation, no unprintable margins,
// 1200 pixels per inch, its file named in the device mode before each job
// and written under a temporary name that is renamed once the job has
// ended well. A queue of the PDF printer's own name is not listed: the name
// stands for the PDF printer.
std::shared_ptr<XpPrintProvider> xpCreateSystemPrintProvider(const std::string& pdfPrinterName = {},
                                                             std::shared_ptr<XpPrintQueueDirectory> directory = {});
