/*
 * Represents one printer reached through a print provider. Open fetches the device, its names, its
 * device mode and its paper and media lists, and the getters answer from these members afterwards.
 * Setters edit the device mode, which ShowProperties and CreateJob later hand to the device, so
 * settings must be made before the job is created. The photo, borderless and EXIF methods give
 * neutral answers here; XpPrinterVize supplies its own.
 */
#include "imaging/XpPrinter.h"

#include <algorithm>
#include <new>
#include <utility>

namespace {

std::vector<XpMediaTypeEntry> entriesOf(const std::vector<XpPrintMediaInfo>& media)
{
    std::vector<XpMediaTypeEntry> entries;
    entries.reserve(media.size());
    for (const XpPrintMediaInfo& entry : media)
        entries.push_back({entry.id, XpString::FromUtf8(entry.name)});
    return entries;
}

XpString nameOf(const std::vector<XpMediaTypeEntry>& entries, uint32_t id)
{
    auto it = std::find_if(entries.begin(), entries.end(), [id](const XpMediaTypeEntry& m) { return m.id == id; });
    return it != entries.end() ? it->name : XpString();
}

} // namespace

// The name is kept twice: Open empties m_deviceName when no device is found, while GetName goes on
// returning m_name.
XpPrinter::XpPrinter(const XpString& name, std::shared_ptr<XpPrintProvider> provider)
    : m_name(name), m_deviceName(name), m_provider(std::move(provider))
{
}

XpPrinter::~XpPrinter() = default;

// Safe to repeat once it has succeeded. After the provider gave no device the empty m_deviceName
// makes later calls fail without asking it again; after running out of memory a later call starts
// over.
bool XpPrinter::Open()
{
    if (m_open)
        return true;
    try {
        if (m_provider && !m_deviceName.IsEmpty())
            m_device = m_provider->OpenPrinter(m_deviceName.ToUtf8());
        if (!m_device) {
            m_deviceName.Empty();
            return false;
        }
        // The device stays open when the extension fails, until the printer
        // is destroyed.
        if (!InitExtension())
            return false;

        m_portName = XpString::FromUtf8(m_device->PortName());
        m_outputFileType = XpString::FromUtf8(m_device->OutputFileType());

        auto mode = std::make_unique<XpPrintDeviceMode>();
        // A printer whose mode cannot be read still opens; the getters then return their defaults
        // and the setters do nothing.
        if (m_device->ReadDeviceMode(*mode))
            m_devMode = std::move(mode);

        // An earlier call that ran out of memory may have left entries, which would otherwise be
        // listed twice.
        m_papers.clear();
        std::vector<XpPrintPaperInfo> papers;
        if (m_device->ListPapers(papers)) {
            m_papers.reserve(papers.size());
            // MapPaperId may depend on the driver extension, so InitExtension has to run before
            // this loop.
            for (const XpPrintPaperInfo& paper : papers)
                m_papers.push_back({MapPaperId(paper.number), XpString::FromUtf8(paper.name)});
        }

        std::vector<XpPrintMediaInfo> media;
        m_media = m_device->ListMediaTypes(media) ? entriesOf(media) : std::vector<XpMediaTypeEntry>();
        m_sources = m_device->ListMediaSources(media) ? entriesOf(media) : std::vector<XpMediaTypeEntry>();
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_open = true;
    return true;
}

bool XpPrinter::IsOpen() const
{
    return m_open;
}

XpString XpPrinter::GetName() const
{
    return m_name;
}

XpString XpPrinter::GetPortName() const
{
    return m_portName;
}

// Appends to the caller's list without clearing it, as the media type and media source lists do.
void XpPrinter::GetPaperList(std::vector<XpPaperEntry>& papers) const
{
    papers.insert(papers.end(), m_papers.begin(), m_papers.end());
}

bool XpPrinter::IsPhotoPrinter() const
{
    return false;
}

void XpPrinter::SetPaper(uint16_t)
{
}

uint16_t XpPrinter::GetPaper() const
{
    return m_devMode ? m_devMode->paperSize : 0;
}

XpString XpPrinter::GetPaperName() const
{
    if (!m_devMode)
        return XpString();
    // The ids in m_papers went through MapPaperId, so they are compared with GetPaper() and not
    // with the raw paperSize of the mode, which may be a driver number.
    const uint16_t id = GetPaper();
    auto it = std::find_if(m_papers.begin(), m_papers.end(), [id](const XpPaperEntry& p) { return p.id == id; });
    return it != m_papers.end() ? it->name : XpString();
}

// Leaves size untouched when there is no mode or the device gives no metrics, so the caller should
// set it beforehand. GetPrintableArea does the same with its rectangle.
void XpPrinter::GetPhysicalSize(XpPoint& size) const
{
    XpPrintPageMetrics metrics;
    if (m_devMode && m_device && m_device->GetPageMetrics(*m_devMode, metrics))
        size = XpPoint(metrics.width, metrics.height);
}

void XpPrinter::GetPrintableArea(XpRect& area) const
{
    XpPrintPageMetrics metrics;
    if (m_devMode && m_device && m_device->GetPageMetrics(*m_devMode, metrics))
        area = XpRect(XpPoint(metrics.offsetX, metrics.offsetY),
                      XpPoint(metrics.printableWidth, metrics.printableHeight));
}

void XpPrinter::GetMediaTypeList(std::vector<XpMediaTypeEntry>& media) const
{
    media.insert(media.end(), m_media.begin(), m_media.end());
}

XpString XpPrinter::GetMediaTypeName() const
{
    return m_devMode ? nameOf(m_media, m_devMode->mediaType) : XpString();
}

void XpPrinter::GetMediaSourceList(std::vector<XpMediaTypeEntry>& sources) const
{
    sources.insert(sources.end(), m_sources.begin(), m_sources.end());
}

XpString XpPrinter::GetMediaSourceName() const
{
    return m_devMode ? nameOf(m_sources, m_devMode->mediaSource) : XpString();
}

int32_t XpPrinter::GetOrientation() const
{
    // Without a mode the answer is portrait; a mode value other than portrait counts as landscape.
    if (!m_devMode || m_devMode->orientation == XP_PRINT_PORTRAIT)
        return XP_ORIENTATION_PORTRAIT;
    return XP_ORIENTATION_LANDSCAPE;
}

void XpPrinter::SetOrientation(int32_t orientation)
{
    if (m_devMode)
        m_devMode->orientation = orientation == XP_ORIENTATION_PORTRAIT ? XP_PRINT_PORTRAIT : XP_PRINT_LANDSCAPE;
}

int32_t XpPrinter::GetCopies() const
{
    return m_devMode ? m_devMode->copies : 0;
}

void XpPrinter::SetCopies(int32_t copies)
{
    // The mode stores 16 bits: 0 becomes 1 and 40000 becomes 32767, where a bare cast would turn
    // 40000 into -25536.
    if (m_devMode)
        m_devMode->copies = static_cast<int16_t>(std::clamp<int32_t>(copies, 1, INT16_MAX));
}

XpString XpPrinter::GetICMProfile() const
{
    if (!m_devMode || !m_device)
        return XpString();
    try {
        return XpString::FromUtf8(m_device->ColorProfilePath(*m_devMode));
    } catch (const std::bad_alloc&) {
        return XpString();
    }
}

bool XpPrinter::IsICMBySystem() const
{
    return m_devMode && m_devMode->icmMethod == XP_PRINT_ICM_SYSTEM;
}

bool XpPrinter::SupportsExifPrint()
{
    return false;
}

bool XpPrinter::GetExifPrint()
{
    return false;
}

void XpPrinter::SetExifPrint(bool)
{
}

bool XpPrinter::CanExifPrint(const XpString&)
{
    return false;
}

bool XpPrinter::SupportsBorderless()
{
    return false;
}

bool XpPrinter::CanBorderless()
{
    return false;
}

bool XpPrinter::GetBorderless()
{
    return false;
}

void XpPrinter::SetBorderless(bool)
{
}

// The plain printer has no extension to load, so this step of Open succeeds. Returning false here
// makes Open fail.
bool XpPrinter::InitExtension()
{
    return true;
}

uint16_t XpPrinter::MapPaperId(uint16_t number)
{
    return number;
}

void XpPrinter::SetOutputFile(const XpString& path)
{
    if (m_devMode)
        m_devMode->outputFile = path.ToUtf8();
}

int32_t XpPrinter::ShowProperties(void* parent)
{
    if (!m_open || !m_device || !m_devMode)
        return -1;
    return m_device->ShowProperties(parent, *m_devMode);
}

std::unique_ptr<XpPrintJob> XpPrinter::CreateJob()
{
    if (!m_open || !m_device || !m_devMode)
        return nullptr;
    return m_device->CreateJob(*m_devMode);
}
