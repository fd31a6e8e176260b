/*
 * Adds a photo driver extension to the plain printer. XpPrinterExtension holds the driver located
 * through the open device and translates between the driver's paper numbers and the system's paper
 * ids. XpPrinterVize loads it from InitExtension, during Open, and passes its paper, borderless
 * and EXIF calls to the driver together with the current device mode. When no extension is found
 * Open fails, and the printer manager turns to the plain XpPrinter.
 */
#include <cstdlib>
#include <new>
#include <span>

#include "imaging/XpImageIoJpeg.h"
#include "imaging/XpPrinter.h"
#include "imaging/XpTiffTagManager.h"

namespace {

constexpr uint16_t kExifVersionTag = 0x9000;

constexpr uint16_t kPhotoPaperIds[] = {125, 126, 127, 128};
constexpr uint16_t kWidePhotoPaperIds[] = {300, 301};

// The system's paper ids for photo printers of a type: one range test,
// used both ways between paper ids and driver numbers.
std::span<const uint16_t> photoPaperIds(uint16_t printerType)
{
    // The spans point at arrays of static lifetime, so callers may keep them. Other types get an
    // empty span, and their paper numbers then pass through unchanged.
    if (printerType >= 256 && printerType <= 511)
        return kPhotoPaperIds;
    if (printerType >= 512 && printerType <= 767)
        return kWidePhotoPaperIds;
    return {};
}

// The leading decimal number of a text, as the C library reads one: spaces
// and a sign first, then digits up to the first other character; 0 when
// there are none.
int32_t leadingNumber(const XpString& text)
{
    int32_t i = 0;
    const int32_t n = text.GetLength();
    while (i < n && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r')))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    // The loop stops as soon as the value exceeds INT32_MAX, so 64 bits cannot overflow however
    // long the text is. 99999999999 ends as 2147483647, and with a minus sign as -2147483647.
    int64_t value = 0;
    for (; i < n && text[i] >= u'0' && text[i] <= u'9' && value <= INT32_MAX; ++i)
        value = value * 10 + (text[i] - u'0');
    if (value > INT32_MAX)
        value = INT32_MAX;
    return static_cast<int32_t>(negative ? -value : value);
}

} // namespace

// Returns -1 when the tags or the version entry are missing or memory runs out; an entry without
// leading digits gives 0.
int32_t xpReadJpegExifVersion(const XpString& path)
{
    try {
        XpImageIoJpeg reader;
        const XpSharedPtr<XpTiffTagManager> tags = reader.ReadTagManager(path);
        const XpTiffTagDataBase* version = tags ? tags->FindTag(kExifVersionTag, true) : nullptr;
        if (!version)
            return -1;
        return leadingNumber(version->GetElementText(0));
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

// --- XpPrinterExtension -------------------------------------------------------

bool XpPrinterExtension::Init()
{
    // Starts clean, so a failed Init leaves no driver, type 0 and no cached paper ids from an
    // earlier one.
    Release();
    XpPrintDevice* device = m_owner.Device();
    if (!device)
        return false;
    m_driver = device->LocateExtension(m_owner.GetDevMode());
    if (!m_driver)
        return false;
    m_printerType = m_driver->PrinterType();
    return true;
}

void XpPrinterExtension::Release()
{
    m_driver.reset();
    m_printerType = 0;
    m_paperIds.clear();
}

uint16_t XpPrinterExtension::MapPaperId(uint16_t number)
{
    if (!m_driver)
        return number;
    // Filled at first use by asking the driver for its number of each photo paper. If a printer of
    // type 300 reports 90 for id 126, then 90 maps to 126, and DriverPaperNumber turns 126 back
    // into 90.
    if (m_paperIds.empty()) {
        for (uint16_t id : photoPaperIds(m_printerType))
            m_paperIds.emplace(m_driver->PaperSizeIdGet(id), id);
    }
    auto it = m_paperIds.find(number);
    return it != m_paperIds.end() ? it->second : number;
}

// The inverse of MapPaperId. Ids that are not photo papers of this printer type are returned as
// they are.
uint16_t XpPrinterExtension::DriverPaperNumber(uint16_t id)
{
    if (!m_driver)
        return id;
    for (uint16_t photoId : photoPaperIds(m_printerType)) {
        if (photoId == id)
            return m_driver->PaperSizeIdGet(id);
    }
    return id;
}

// --- XpPrinterVize ------------------------------------------------------------

XpPrinterVize::XpPrinterVize(const XpString& name, std::shared_ptr<XpPrintProvider> provider)
    : XpPrinter(name, std::move(provider)), m_extension(*this)
{
}

// Drops the driver while the base class still holds the device it was located through.
XpPrinterVize::~XpPrinterVize()
{
    m_extension.Release();
}

void XpPrinterVize::SetPaper(uint16_t id)
{
    XpPrintDeviceMode* mode = GetDevMode();
    XpPrintDriverExtension* driver = m_extension.Driver();
    if (mode && driver)
        driver->PaperSizeSet(m_extension.DriverPaperNumber(id), *mode);
}

// Asks the driver instead of reading paperSize from the mode, then maps the answer, so the id
// matches the entries of the paper list.
uint16_t XpPrinterVize::GetPaper() const
{
    const XpPrintDeviceMode* mode = GetDevMode();
    XpPrintDriverExtension* driver = m_extension.Driver();
    if (!mode || !driver)
        return 0;
    return m_extension.MapPaperId(driver->PaperSizeGet(*mode));
}

// The driver answers with a code; values other than the one compared here count as no. The other
// driver queries below work the same way.
bool XpPrinterVize::SupportsExifPrint()
{
    XpPrintDriverExtension* driver = m_extension.Driver();
    return driver && driver->ExifPrintCapability() == 6;
}

bool XpPrinterVize::GetExifPrint()
{
    const XpPrintDeviceMode* mode = GetDevMode();
    XpPrintDriverExtension* driver = m_extension.Driver();
    return mode && driver && driver->ExifPrintGet(*mode) == 8;
}

void XpPrinterVize::SetExifPrint(bool on)
{
    XpPrintDeviceMode* mode = GetDevMode();
    XpPrintDriverExtension* driver = m_extension.Driver();
    if (mode && driver)
        driver->ExifPrintSet(on, *mode);
}

// A failed read gives -1, and -1 / 100 is 0, so the answer is false. Version 199 gives 1, also
// false; 220 gives 2 and is accepted.
bool XpPrinterVize::CanExifPrint(const XpString& imagePath)
{
    // EXIF 2.00 or later: the version number divided by 100 is above 1.
    return xpReadJpegExifVersion(imagePath) / 100 > 1;
}

bool XpPrinterVize::SupportsBorderless()
{
    XpPrintDriverExtension* driver = m_extension.Driver();
    return driver && driver->BorderlessPaperSizeCount() > 0 && driver->BorderlessPaperTypeCount() > 0;
}

// Tests the paper type and size now set in the mode, so the answer can change after SetPaper.
bool XpPrinterVize::CanBorderless()
{
    const XpPrintDeviceMode* mode = GetDevMode();
    XpPrintDriverExtension* driver = m_extension.Driver();
    if (!mode || !driver)
        return false;
    const uint16_t paperType = driver->PaperTypeGet(*mode);
    const uint16_t paperSize = driver->PaperSizeGet(*mode);
    return driver->BorderlessTest(paperType, paperSize, *mode) == 2;
}

bool XpPrinterVize::GetBorderless()
{
    const XpPrintDeviceMode* mode = GetDevMode();
    XpPrintDriverExtension* driver = m_extension.Driver();
    return mode && driver && driver->BorderlessGet(*mode) == 4;
}

void XpPrinterVize::SetBorderless(bool on)
{
    XpPrintDeviceMode* mode = GetDevMode();
    XpPrintDriverExtension* driver = m_extension.Driver();
    if (mode && driver)
        driver->BorderlessSet(on, *mode);
}

bool XpPrinterVize::InitExtension()
{
    return m_extension.Init();
}

uint16_t XpPrinterVize::MapPaperId(uint16_t number)
{
    return m_extension.MapPaperId(number);
}
