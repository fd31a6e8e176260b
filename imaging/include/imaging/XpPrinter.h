#pragma once
// Printers for the printing code of both programs.
//
// XpPrinterManager lists the printers of a print provider (the print system,
// or a test's own), names the default printer and hands out one opened
// XpPrinter per printer name. An XpPrinter holds the opened device and its
// document settings (the device mode), lists its paper sizes and media
// types, and reports page size, printable area, orientation, copies and its
// colour-management settings.
//
// XpPrinterVize serves photo printers whose driver offers the photo-printer
// extension: paper sizes of the printer's own, borderless and EXIF printing.
// The manager tries that form first and falls back to the plain printer
// when the driver offers no extension.
//
// Printers are handed out as shared pointers: a printer stays usable by its
// holders after the manager enumerates again or is destroyed (it is then
// simply no longer the manager's).
//
// Nothing here is locked; the manager and its printers are used from the
// user-interface thread.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "base/XpGeometry.h"
#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "platform/XpPrintProvider.h"

struct XpPaperEntry {
    uint16_t id = 0;
    XpString name;
};

struct XpMediaTypeEntry {
    uint32_t id = 0;
    XpString name;
};

// Orientation values of GetOrientation and SetOrientation.
inline constexpr int32_t XP_ORIENTATION_PORTRAIT = 1;
inline constexpr int32_t XP_ORIENTATION_LANDSCAPE = 2;

class XpPrinter {
public:
    // A closed printer of the provider; Open opens it.
    XpPrinter(const XpString& name, std::shared_ptr<XpPrintProvider> provider);
    // Closes the device and drops the settings and lists.
    virtual ~XpPrinter();

    XpPrinter(const XpPrinter&) = delete;
    XpPrinter& operator=(const XpPrinter&) = delete;

    // Opens the device, sets up the extension (InitExtension), then reads
    // the port, the device mode and the paper and media lists. False when
    // the device cannot be opened (the device name is then emptied, so that
    // later opens fail as well) or InitExtension fails. True at once when
    // the printer is open already.
    virtual bool Open();
    virtual bool IsOpen() const;
    virtual XpString GetName() const;
    // Empty when the device names no port.
    virtual XpString GetPortName() const;
    // Empty for a printer that prints on paper; for one that writes a file
    // (the PDF printer), the file type's extension ("pdf"): each print
    // first names its file (SetOutputFile).
    XpString GetOutputFileType() const { return m_outputFileType; }
    // The file the next job of a file printer writes; nothing without
    // device mode.
    void SetOutputFile(const XpString& path);
    // Appends every paper entry.
    virtual void GetPaperList(std::vector<XpPaperEntry>& papers) const;
    virtual bool IsPhotoPrinter() const;
    // Plain printer: nothing.
    virtual void SetPaper(uint16_t id);
    // The device mode's paper; 0 without one.
    virtual uint16_t GetPaper() const;
    // The name of the paper entry whose id is GetPaper; empty when none or
    // without device mode.
    virtual XpString GetPaperName() const;
    // Sheet width and height in device pixels; (0, 0) without device mode.
    virtual void GetPhysicalSize(XpPoint& size) const;
    // The printable area within the sheet in device pixels; empty without
    // device mode.
    virtual void GetPrintableArea(XpRect& area) const;
    // Appends every media entry.
    virtual void GetMediaTypeList(std::vector<XpMediaTypeEntry>& media) const;
    // The name of the media entry of the device mode's media type; empty
    // when none.
    virtual XpString GetMediaTypeName() const;
    // Appends every media source (tray or feed) the printer offers; the
    // entries' ids are those of the device mode's media source.
    void GetMediaSourceList(std::vector<XpMediaTypeEntry>& sources) const;
    // The name of the device mode's media source; empty when none.
    XpString GetMediaSourceName() const;
    // 1 portrait, 2 landscape; 1 without device mode.
    virtual int32_t GetOrientation() const;
    // 1 portrait, any other value landscape.
    virtual void SetOrientation(int32_t orientation);
    // 0 without device mode.
    virtual int32_t GetCopies() const;
    // Counts outside 1 to 32767 are clamped into it.
    virtual void SetCopies(int32_t copies);
    // The ICC profile file assigned to the printer for its current settings;
    // empty without device mode or when none is assigned.
    virtual XpString GetICMProfile() const;
    // The system applies colour management with the printer's profile.
    virtual bool IsICMBySystem() const;
    // Photo-printer operations: false and nothing on a plain printer.
    virtual bool SupportsExifPrint();
    virtual bool GetExifPrint();
    virtual void SetExifPrint(bool on);
    virtual bool CanExifPrint(const XpString& imagePath);
    virtual bool SupportsBorderless();
    virtual bool CanBorderless();
    virtual bool GetBorderless();
    virtual void SetBorderless(bool on);
    // Plain printer: true.
    virtual bool InitExtension();
    // Plain printer: the number unchanged.
    virtual uint16_t MapPaperId(uint16_t number);

    // The device mode, still the printer's; null until read. The printing
    // code starts its print jobs from it.
    XpPrintDeviceMode* GetDevMode() { return m_devMode.get(); }
    const XpPrintDeviceMode* GetDevMode() const { return m_devMode.get(); }
    // The printer's settings dialog over the device mode: 1 accepted, 2
    // cancelled; -1 when the printer is not open or no dialog can be shown.
    int32_t ShowProperties(void* parent);
    // A one-page job with the device mode's settings (paper, orientation,
    // copies, resolution); null when the printer is not open or cannot
    // print.
    std::unique_ptr<XpPrintJob> CreateJob();

protected:
    XpPrintDevice* Device() const { return m_device.get(); }

private:
    XpString m_name;
    XpString m_deviceName;
    XpString m_portName;
    XpString m_outputFileType;
    bool m_open = false;
    std::shared_ptr<XpPrintProvider> m_provider;
    std::unique_ptr<XpPrintDevice> m_device;
    std::unique_ptr<XpPrintDeviceMode> m_devMode;
    std::vector<XpPaperEntry> m_papers;
    std::vector<XpMediaTypeEntry> m_media;
    std::vector<XpMediaTypeEntry> m_sources;
};

// The paper ids of the system for photo printers: 125 to 128 on printers of
// type 256 to 511, 300 and 301 on printers of type 512 to 767.
inline constexpr uint16_t XP_PAPER_PHOTO_FIRST = 125;
inline constexpr uint16_t XP_PAPER_PHOTO_LAST = 128;
inline constexpr uint16_t XP_PAPER_PHOTO_WIDE_FIRST = 300;
inline constexpr uint16_t XP_PAPER_PHOTO_WIDE_LAST = 301;

class XpPrinterVize;

// The photo-printer extension of one printer: the driver's extension as the
// printer's device located it, the printer type it reports, and the map from
// the driver's paper numbers to the system's paper ids.
class XpPrinterExtension {
public:
    explicit XpPrinterExtension(XpPrinterVize& owner) : m_owner(owner) {}

    // Releases any extension loaded before, then locates and loads the
    // driver's; false when it offers none. On success reads the printer
    // type.
    bool Init();
    // Drops the extension and empties the paper-id map.
    void Release();

    XpPrintDriverExtension* Driver() const { return m_driver.get(); }
    uint16_t GetPrinterType() const { return m_printerType; }
    // The system id of a driver paper number: through the map, filled on
    // first use from the ids of the printer's type; other numbers unchanged.
    uint16_t MapPaperId(uint16_t number);
    // The driver number of a system paper id: asked from the driver for the
    // ids of the printer's type; other ids unchanged.
    uint16_t DriverPaperNumber(uint16_t id);

private:
    XpPrinterVize& m_owner;
    std::unique_ptr<XpPrintDriverExtension> m_driver;
    uint16_t m_printerType = 0;
    std::map<uint16_t, uint16_t> m_paperIds; // driver number -> system id
};

class XpPrinterVize : public XpPrinter {
public:
    XpPrinterVize(const XpString& name, std::shared_ptr<XpPrintProvider> provider);
    // Releases the extension.
    ~XpPrinterVize() override;

    bool IsPhotoPrinter() const override { return true; }
    // The paper through the extension; without device mode or extension,
    // nothing.
    void SetPaper(uint16_t id) override;
    // The extension's current paper mapped to a system id; 0 without device
    // mode or extension.
    uint16_t GetPaper() const override;
    bool SupportsExifPrint() override;
    bool GetExifPrint() override;
    void SetExifPrint(bool on) override;
    // The file is a JPEG file with EXIF version 2.00 or later.
    bool CanExifPrint(const XpString& imagePath) override;
    bool SupportsBorderless() override;
    bool CanBorderless() override;
    bool GetBorderless() override;
    void SetBorderless(bool on) override;
    // Locates and loads the driver's extension; false when it offers none.
    bool InitExtension() override;
    uint16_t MapPaperId(uint16_t number) override;

private:
    friend class XpPrinterExtension;

    mutable XpPrinterExtension m_extension;
};

// The version of the EXIF data of a JPEG file as a number ("0220" gives
// 220); -1 when the file is no JPEG file, has no EXIF data or no version.
int32_t xpReadJpegExifVersion(const XpString& path);

class XpPrinterManager {
public:
    // The printers of the print system.
    XpPrinterManager();
    // The printers of the given provider.
    explicit XpPrinterManager(std::shared_ptr<XpPrintProvider> provider);
    virtual ~XpPrinterManager();

    XpPrinterManager(const XpPrinterManager&) = delete;
    XpPrinterManager& operator=(const XpPrinterManager&) = delete;

    // Enumerates on first use, then appends every name in code-unit order.
    void GetPrinterNames(std::vector<XpString>& names);
    int32_t GetPrinterCount();
    // The name in the desktop's default-printer entry (the text before its
    // first comma); when that is empty (an entry without comma counts as
    // empty), the first printer name. Enumerates on first use.
    XpString GetDefaultPrinterName();
    // The opened printer of that name, created on first request: the photo
    // form when its driver offers the extension, else the plain form; null
    // when neither opens (not remembered: the next request tries again). A
    // name that the provider does not list (names compare with case) gives
    // the default printer, or null when that is not available either.
    XpSharedPtr<XpPrinter> FindPrinter(const XpString& name);
    XpString GetCurrentPrinterName() const { return m_currentName; }
    void SetCurrentPrinterName(const XpString& name) { m_currentName = name; }
    XpSharedPtr<XpPrinter> GetCurrentPrinter() { return FindPrinter(m_currentName); }

    // Forgets every printer and lists the provider's printers anew.
    void EnumeratePrinters();
    // Forgets every printer (holders keep theirs) and empties the list.
    void ClearPrinters();
    // The next request enumerates again.
    void ResetEnumeration() { m_enumerated = false; }

private:
    void EnsureEnumerated();

    std::shared_ptr<XpPrintProvider> m_provider;
    bool m_enumerated = false;
    std::map<XpString, XpSharedPtr<XpPrinter>> m_printers;
    XpString m_currentName;
};
