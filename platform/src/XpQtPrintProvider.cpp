// The print system's printers through Qt's print support, which reaches the
// CUPS queues, with the details of each queue from CUPS itself; and a
// printer whose output is a PDF file, listed after them.
//
// A QPrinter may only be made while an application object exists, so the
// settings that need one (resolution, the printer's unprintable margins, the
// settings dialog) fall back to plain values without it.

#include "platform/XpPrintProvider.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <random>

#include <QApplication>
#include <QPainter>
#include <QCoreApplication>
#include <QLocale>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <utility>

#include "platform/XpMountTable.h"

XpPrintDriverExtension::~XpPrintDriverExtension() = default;
XpPrintDevice::~XpPrintDevice() = default;
XpPrintProvider::~XpPrintProvider() = default;
XpPrintJob::~XpPrintJob() = default;

std::unique_ptr<XpPrintJob> XpPrintDevice::CreateJob(const XpPrintDeviceMode&) { return nullptr; }
std::string XpPrintDevice::OutputFileType() { return {}; }
bool XpPrintJob::NewPage() { return false; }
void XpPrintJob::Abort() { End(); }
int XpPrintJob::FileError() const { return 0; }

bool XpPrintDevice::ListMediaSources(std::vector<XpPrintMediaInfo>& sources)
{
    sources.clear();
    return false;
}

namespace {

constexpr int32_t kPdfResolution = 1200;
constexpr int32_t kFallbackResolution = 300;

QString toQt(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string fromQt(const QString& text)
{
    return text.toUtf8().toStdString();
}

bool haveApplication()
{
    return QCoreApplication::instance() != nullptr;
}

// How a printer numbers its papers: the desktop's paper ids for the
// queues; the PDF printer adds ids of its own for the papers that have none.
class PaperIds {
public:
    virtual ~PaperIds() = default;
    // The page size of a paper id, or fallback when the id names none.
    virtual QPageSize pageOf(uint16_t paperId, const QPageSize& fallback) const
    {
        QPageSize size(QPageSize::id(static_cast<int>(paperId)));
        return size.isValid() ? size : fallback;
    }
    // The id of a page size; 0 when it has none.
    virtual uint16_t idOf(const QPageSize& size) const { return static_cast<uint16_t>(size.windowsId()); }
};

const PaperIds& desktopPaperIds()
{
    static const PaperIds ids;
    return ids;
}

// The papers of a PDF file: the common office and photo papers first, then
// every other size Qt knows. A size without a desktop paper id gets one
// above the drivers' first own id (256).
class PdfPaperIds final : public PaperIds {
public:
    struct Paper {
        uint16_t id;
        QPageSize size;
    };

    PdfPaperIds()
    {
        uint16_t nextOwnId = 257;
        auto add = [&](const QPageSize& size) {
            if (!size.isValid())
                return;
            for (const Paper& known : m_papers)
                if (known.size.isEquivalentTo(size))
                    return;
            const int windowsId = size.windowsId();
            m_papers.push_back({windowsId > 0 && windowsId < 256 ? uint16_t(windowsId) : nextOwnId++, size});
        };
        for (QPageSize::PageSizeId id : {QPageSize::A4, QPageSize::Letter, QPageSize::A3, QPageSize::A5, QPageSize::A6,
                                         QPageSize::Legal, QPageSize::Tabloid, QPageSize::Executive, QPageSize::JisB4,
                                         QPageSize::JisB5, QPageSize::SuperB, QPageSize::Postcard})
            add(QPageSize(id));
        // Photo papers.
        add(QPageSize(QSizeF(4, 6), QPageSize::Inch, QStringLiteral("4 x 6 in (10 x 15 cm)"), QPageSize::ExactMatch));
        add(QPageSize(QSizeF(5, 7), QPageSize::Inch, QStringLiteral("5 x 7 in (13 x 18 cm)"), QPageSize::ExactMatch));
        add(QPageSize(QSizeF(89, 127), QPageSize::Millimeter, QStringLiteral("89 x 127 mm (L)"),
                      QPageSize::ExactMatch));
        add(QPageSize(QPageSize::Imperial8x10));
        for (int id = 0; id <= int(QPageSize::LastPageSize); ++id)
            if (id != int(QPageSize::Custom))
                add(QPageSize(QPageSize::PageSizeId(id)));
    }

    const std::vector<Paper>& papers() const { return m_papers; }

    QPageSize pageOf(uint16_t paperId, const QPageSize& fallback) const override
    {
        for (const Paper& paper : m_papers)
            if (paper.id == paperId)
                return paper.size;
        return fallback;
    }
    uint16_t idOf(const QPageSize& size) const override
    {
        for (const Paper& paper : m_papers)
            if (paper.size.isEquivalentTo(size))
                return paper.id;
        return 0;
    }

private:
    std::vector<Paper> m_papers;
};

const PdfPaperIds& pdfPaperIds()
{
    static const PdfPaperIds ids;
    return ids;
}

// The first bytes of a UTF-8 name, at most `bytes`, never cutting a
// character in two.
std::string utf8Prefix(const std::string& name, size_t bytes)
{
    if (name.size() <= bytes)
        return name;
    size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return name.substr(0, end);
}

// Makes a hidden file of its own beside the target, exclusively (a name
// someone planted is skipped, never written through), with the permissions
// any new file of the process gets. Its name begins with as much of the
// target's as the folder's longest name leaves room for, so that a target
// of any name the folder takes has one. Empty when none can be made, with
// errno telling why.
std::string makeTemporaryBeside(const std::string& target)
{
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::random_device entropy;
    for (int attempt = 0; attempt < 64; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".%08x%04x", unsigned(entropy()), unsigned(entropy() & 0xFFFF));
        const size_t room = xpLongestFileName(folder) - std::min(xpLongestFileName(folder), std::strlen(suffix) + 1);
        const std::string path = folder + "." + utf8Prefix(name, room) + suffix;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST)
            return {};
    }
    return {};
}

QPageLayout::Orientation orientationOf(const XpPrintDeviceMode& mode)
{
    return mode.orientation == XP_PRINT_LANDSCAPE ? QPageLayout::Landscape : QPageLayout::Portrait;
}

bool metricsOf(const QPageLayout& layout, int32_t resolution, XpPrintPageMetrics& metrics)
{
    if (!layout.isValid() || resolution <= 0)
        return false;
    const QRect full = layout.fullRectPixels(resolution);
    const QRect paint = layout.paintRectPixels(resolution);
    metrics.width = full.width();
    metrics.height = full.height();
    metrics.offsetX = paint.x();
    metrics.offsetY = paint.y();
    metrics.printableWidth = paint.width();
    metrics.printableHeight = paint.height();
    return true;
}

void applyMode(QPrinter& printer, const XpPrintDeviceMode& mode, const QPageSize& fallback, const PaperIds& ids)
{
    printer.setPageSize(ids.pageOf(mode.paperSize, fallback));
    printer.setPageOrientation(orientationOf(mode));
    printer.setCopyCount(std::max<int>(1, mode.copies));
}

void readMode(const QPrinter& printer, XpPrintDeviceMode& mode, const PaperIds& ids)
{
    const QPageLayout layout = printer.pageLayout();
    // A size the printer has no id for keeps the paper it had.
    if (const uint16_t paper = ids.idOf(layout.pageSize()))
        mode.paperSize = paper;
    mode.orientation = layout.orientation() == QPageLayout::Landscape ? XP_PRINT_LANDSCAPE : XP_PRINT_PORTRAIT;
    mode.copies = static_cast<int16_t>(std::clamp(printer.copyCount(), 1, 0x7FFF));
}

// Runs the page setup dialog over a printer set up from the mode.
int32_t runPageSetup(QPrinter& printer, void* parent, XpPrintDeviceMode& mode, const QPageSize& fallback,
                     const PaperIds& ids)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return -1;
    applyMode(printer, mode, fallback, ids);
    QPageSetupDialog dialog(&printer, static_cast<QWidget*>(parent));
    if (dialog.exec() != QDialog::Accepted)
        return 2;
    readMode(printer, mode, ids);
    return 1;
}

// A job through a QPrinter: a queue of the print system, or a PDF file.
// The file is written under a name of its own beside the target and renamed
// over it once the job has ended well; a job that fails or is cancelled
// leaves nothing behind.
class QtPrintJob final : public XpPrintJob {
public:
    // A queue's job.
    QtPrintJob(const QPrinterInfo& info, const XpPrintDeviceMode& mode) : m_printer(info, QPrinter::HighResolution)
    {
        setUp(mode, info.defaultPageSize(), desktopPaperIds(), false);
    }
    // A PDF file's job, into the mode's output file.
    explicit QtPrintJob(const XpPrintDeviceMode& mode)
        : m_printer(QPrinter::HighResolution), m_pdfPath(mode.outputFile), m_toFile(true)
    {
        m_printer.setOutputFormat(QPrinter::PdfFormat);
        setUp(mode, QPageSize(QPageSize::A4), pdfPaperIds(), true);
    }
    ~QtPrintJob() override
    {
        if (m_painter.isActive())
            m_painter.end();
        dropTemporary();
    }

    bool Begin(const std::string& title) override
    {
        if (m_begun)
            return false;
        m_begun = true;
        if (m_toFile) {
            if (m_pdfPath.empty())
                return false;
            m_temporary = makeTemporaryBeside(m_pdfPath);
            if (m_temporary.empty()) {
                m_fileError = errno != 0 ? errno : EIO;
                return false;
            }
            m_printer.setOutputFileName(toQt(m_temporary));
        }
        m_printer.setDocName(toQt(title));
        if (!m_painter.begin(&m_printer)) {
            if (m_toFile)
                m_fileError = writableError(m_temporary);
            dropTemporary();
            return false;
        }
        return true;
    }

    QPainter* Painter() override { return m_painter.isActive() ? &m_painter : nullptr; }

    bool NewPage() override { return m_painter.isActive() && m_printer.newPage(); }

    bool End() override
    {
        if (!m_painter.isActive())
            return false;
        const bool ended = m_painter.end() && m_printer.printerState() != QPrinter::Error;
        if (!m_toFile)
            return ended;
        if (!ended) {
            m_fileError = writableError(m_temporary);
            dropTemporary();
            return false;
        }
        if (std::rename(m_temporary.c_str(), m_pdfPath.c_str()) != 0) {
            m_fileError = errno;
            dropTemporary();
            return false;
        }
        m_temporary.clear();
        return true;
    }

    void Abort() override
    {
        if (!m_toFile) {
            End();
            return;
        }
        if (m_painter.isActive())
            m_painter.end();
        dropTemporary();
    }

    int FileError() const override { return m_fileError; }

private:
    // Why the file would not take the pages: its folder's free space, as
    // far as the system tells, else an error of the disk.
    static int writableError(const std::string& path)
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            return errno;
        const char probe = 0;
        const int error = ::write(fd, &probe, 1) == 1 ? EIO : errno;
        ::close(fd);
        return error;
    }

    void setUp(const XpPrintDeviceMode& mode, const QPageSize& fallback, const PaperIds& ids, bool toTheEdges)
    {
        if (mode.resolution > 0)
            m_printer.setResolution(mode.resolution);
        applyMode(m_printer, mode, fallback, ids);
        QPageLayout layout = m_printer.pageLayout();
        layout.setMargins(toTheEdges ? QMarginsF() : layout.minimumMargins());
        m_printer.setPageLayout(layout);
        m_printer.setFullPage(false);
    }

    void dropTemporary()
    {
        if (!m_temporary.empty())
            ::unlink(m_temporary.c_str());
        m_temporary.clear();
    }

    QPrinter m_printer;
    QPainter m_painter;
    std::string m_pdfPath;
    std::string m_temporary;
    bool m_toFile = false;
    bool m_begun = false;
    int m_fileError = 0;
};

// A queue of the print system: papers and pages from Qt's print support,
// the rest from the print system's details of the queue.
class QueueDevice final : public XpPrintDevice {
public:
    QueueDevice(QPrinterInfo info, XpPrintQueueDetails details) : m_info(std::move(info)), m_details(std::move(details))
    {
    }

    std::string PortName() override { return m_details.deviceUri; }

    bool ReadDeviceMode(XpPrintDeviceMode& mode) override
    {
        mode = XpPrintDeviceMode{};
        mode.paperSize = static_cast<uint16_t>(m_info.defaultPageSize().windowsId());
        mode.mediaType = XpPrintQueueDetails::IdOf(m_details.mediaTypes, m_details.defaultMediaType);
        mode.mediaSource = XpPrintQueueDetails::IdOf(m_details.mediaSources, m_details.defaultMediaSource);
        mode.icmMethod = XP_PRINT_ICM_DRIVER; // the print filters manage colour
        if (haveApplication()) {
            QPrinter printer(m_info, QPrinter::HighResolution);
            mode.resolution = printer.resolution();
        } else {
            const QList<int> resolutions = m_info.supportedResolutions();
            mode.resolution = resolutions.isEmpty() ? kFallbackResolution
                                                    : *std::max_element(resolutions.begin(), resolutions.end());
        }
        return true;
    }

    bool ListPapers(std::vector<XpPrintPaperInfo>& papers) override
    {
        papers.clear();
        for (const QPageSize& size : m_info.supportedPageSizes())
            papers.push_back({static_cast<uint16_t>(size.windowsId()), fromQt(size.name())});
        return !papers.empty();
    }

    bool ListMediaTypes(std::vector<XpPrintMediaInfo>& media) override
    {
        XpPrintQueueDetails::ListChoices(m_details.mediaTypes, media);
        return !media.empty();
    }

    bool ListMediaSources(std::vector<XpPrintMediaInfo>& sources) override
    {
        XpPrintQueueDetails::ListChoices(m_details.mediaSources, sources);
        return !sources.empty();
    }

    bool GetPageMetrics(const XpPrintDeviceMode& mode, XpPrintPageMetrics& metrics) override
    {
        const QPageSize size = desktopPaperIds().pageOf(mode.paperSize, m_info.defaultPageSize());
        if (!haveApplication()) {
            const QPageLayout layout(size, orientationOf(mode), QMarginsF());
            return metricsOf(layout, mode.resolution, metrics);
        }
        // At the resolution the job prints at, so that the sizes are those
        // of its pages.
        QPrinter printer(m_info, QPrinter::HighResolution);
        if (mode.resolution > 0)
            printer.setResolution(mode.resolution);
        applyMode(printer, mode, m_info.defaultPageSize(), desktopPaperIds());
        QPageLayout layout = printer.pageLayout();
        layout.setMargins(layout.minimumMargins());
        return metricsOf(layout, printer.resolution(), metrics);
    }

    std::string ColorProfilePath(const XpPrintDeviceMode& mode) override
    {
        return m_details.ColorProfileFor(mode.mediaType, mode.resolution);
    }

    int32_t ShowProperties(void* parent, XpPrintDeviceMode& mode) override
    {
        if (!haveApplication())
            return -1;
        QPrinter printer(m_info, QPrinter::HighResolution);
        return runPageSetup(printer, parent, mode, m_info.defaultPageSize(), desktopPaperIds());
    }

    std::unique_ptr<XpPrintDriverExtension> LocateExtension(const XpPrintDeviceMode*) override
    {
        return nullptr; // no driver of this print system offers one
    }

    std::unique_ptr<XpPrintJob> CreateJob(const XpPrintDeviceMode& mode) override
    {
        if (!haveApplication())
            return nullptr;
        return std::make_unique<QtPrintJob>(m_info, mode);
    }

private:
    QPrinterInfo m_info;
    XpPrintQueueDetails m_details;
};

// Output to a PDF file: every common paper, no unprintable margins; the
// file is the device mode's, chosen for each job.
class PdfDevice final : public XpPrintDevice {
public:
    std::string PortName() override { return {}; }
    std::string OutputFileType() override { return "pdf"; }

    bool ReadDeviceMode(XpPrintDeviceMode& mode) override
    {
        mode = XpPrintDeviceMode{};
        // The paper of the user's country: Letter where inches are used.
        const bool letter = QLocale::system().measurementSystem() == QLocale::ImperialUSSystem;
        mode.paperSize = pdfPaperIds().idOf(QPageSize(letter ? QPageSize::Letter : QPageSize::A4));
        mode.resolution = kPdfResolution;
        // Nothing between the program and the file manages colours.
        mode.icmMethod = XP_PRINT_ICM_NONE;
        return true;
    }

    bool ListPapers(std::vector<XpPrintPaperInfo>& papers) override
    {
        papers.clear();
        for (const PdfPaperIds::Paper& paper : pdfPaperIds().papers())
            papers.push_back({paper.id, fromQt(paper.size.name())});
        return true;
    }

    bool ListMediaTypes(std::vector<XpPrintMediaInfo>& media) override
    {
        media.clear();
        return false;
    }

    bool GetPageMetrics(const XpPrintDeviceMode& mode, XpPrintPageMetrics& metrics) override
    {
        const QPageLayout layout(pdfPaperIds().pageOf(mode.paperSize, QPageSize(QPageSize::A4)), orientationOf(mode),
                                 QMarginsF());
        return metricsOf(layout, mode.resolution, metrics);
    }

    std::string ColorProfilePath(const XpPrintDeviceMode&) override { return {}; }

    // Qt's page setup serves the print system's printers only: the caller
    // offers the papers itself.
    int32_t ShowProperties(void*, XpPrintDeviceMode&) override { return -1; }

    std::unique_ptr<XpPrintDriverExtension> LocateExtension(const XpPrintDeviceMode*) override { return nullptr; }

    std::unique_ptr<XpPrintJob> CreateJob(const XpPrintDeviceMode& mode) override
    {
        if (!haveApplication())
            return nullptr;
        return std::make_unique<QtPrintJob>(mode);
    }
};

class SystemPrintProvider final : public XpPrintProvider {
public:
    SystemPrintProvider(std::string pdfName, std::shared_ptr<XpPrintQueueDirectory> directory)
        : m_pdfName(std::move(pdfName)), m_directory(std::move(directory))
    {
    }

    bool ListPrinters(std::vector<std::string>& names) override
    {
        names.clear();
        for (const QString& name : QPrinterInfo::availablePrinterNames()) {
            std::string queue = fromQt(name);
            if (queue != m_pdfName)
                names.push_back(std::move(queue));
        }
        names.push_back(m_pdfName);
        return true;
    }

    std::string DefaultPrinterEntry() override
    {
        const QString name = QPrinterInfo::defaultPrinterName();
        return name.isEmpty() ? std::string(",,") : fromQt(name) + ",,";
    }

    std::unique_ptr<XpPrintDevice> OpenPrinter(const std::string& name) override
    {
        if (name == m_pdfName)
            return std::make_unique<PdfDevice>();
        if (name.empty())
            return nullptr;
        QPrinterInfo info = QPrinterInfo::printerInfo(toQt(name));
        if (info.isNull())
            return nullptr;
        XpPrintQueueDetails details;
        m_directory->ReadQueue(name, details); // a queue CUPS cannot describe keeps Qt's view only
        return std::make_unique<QueueDevice>(std::move(info), std::move(details));
    }

private:
    std::string m_pdfName;
    std::shared_ptr<XpPrintQueueDirectory> m_directory;
};

} // namespace

std::shared_ptr<XpPrintProvider> xpCreateSystemPrintProvider(const std::string& pdfPrinterName,
                                                             std::shared_ptr<XpPrintQueueDirectory> directory)
{
    return std::make_shared<SystemPrintProvider>(pdfPrinterName.empty() ? std::string(XP_PDF_PRINTER_NAME)
                                                                        : pdfPrinterName,
                                                 directory ? std::move(directory) : xpCreateCupsQueueDirectory());
}
