#pragma once
// Printers of the tests' own for the print dialogs' tests of both
// programs: every page a job prints is painted into an image of the
// printable area and kept in the log, with the job's title, its starts and
// ends and its copies; the job's start, its end, or page starts from a
// given page on can be made to fail. A provider lists the printers by name,
// each with its sheet.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QSize>

#include "platform/XpPrintProvider.h"

namespace xptest {

// What the test's printers did.
struct PrintLog {
    std::vector<QImage> pages;
    std::vector<std::string> titles;
    int32_t begins = 0;
    int32_t ends = 0;
    // Jobs made by a test's printer, and the copies the last one asked for.
    int32_t jobs = 0;
    int32_t jobCopies = 0;
    // Page starts fail from this page on (1: the second page); -1 never.
    int32_t failNewPageAt = -1;
    bool failBegin = false;
    bool failEnd = false;
};

// A job whose pages are painted into images of size.
class ImageJob final : public XpPrintJob {
public:
    ImageJob(PrintLog& log, QSize size) : m_log(log), m_size(size) {}
    bool Begin(const std::string& title) override
    {
        ++m_log.begins;
        m_log.titles.push_back(title);
        return !m_log.failBegin && startPage();
    }
    QPainter* Painter() override { return m_painter.isActive() ? &m_painter : nullptr; }
    bool NewPage() override
    {
        endPage();
        if (m_log.failNewPageAt >= 0 && int32_t(m_log.pages.size()) >= m_log.failNewPageAt)
            return false;
        return startPage();
    }
    bool End() override
    {
        ++m_log.ends;
        endPage();
        return !m_log.failEnd;
    }

private:
    bool startPage()
    {
        m_image = QImage(m_size, QImage::Format_RGB32);
        m_image.fill(Qt::white);
        return m_painter.begin(&m_image);
    }
    void endPage()
    {
        if (m_painter.isActive()) {
            m_painter.end();
            m_log.pages.push_back(m_image);
        }
    }

    PrintLog& m_log;
    QSize m_size;
    QImage m_image;
    QPainter m_painter;
};

// A printer's A4 sheet (paper 9) in device pixels, portrait.
struct TestSheet {
    int32_t width = 2100;
    int32_t height = 2970;
    int32_t margin = 100; // on every side; 0: borderless
    uint32_t icm = XP_PRINT_ICM_DRIVER;
    std::string profile{};
    int32_t resolution = 100; // pixels per inch
    // The job's pages at another resolution than the sizes the printer
    // tells (a driver that prints at its own); 0: the same.
    int32_t jobResolution = 0;
    // The media types it offers; the first is the one chosen.
    std::vector<XpPrintMediaInfo> media{{1, "Glossy Photo Paper"}};
};

class TestPrinter final : public XpPrintDevice {
public:
    TestPrinter(TestSheet sheet, PrintLog& log) : m_sheet(std::move(sheet)), m_log(log) {}
    std::string PortName() override { return "usb://fake"; }
    bool ReadDeviceMode(XpPrintDeviceMode& mode) override
    {
        mode = XpPrintDeviceMode{};
        mode.paperSize = 9;
        mode.resolution = m_sheet.resolution;
        if (!m_sheet.media.empty())
            mode.mediaType = m_sheet.media.front().id;
        mode.icmMethod = m_sheet.icm;
        return true;
    }
    bool ListPapers(std::vector<XpPrintPaperInfo>& papers) override
    {
        papers = {{9, "A4"}};
        return true;
    }
    bool ListMediaTypes(std::vector<XpPrintMediaInfo>& media) override
    {
        media = m_sheet.media;
        return true;
    }
    bool GetPageMetrics(const XpPrintDeviceMode& mode, XpPrintPageMetrics& m) override
    {
        const bool landscape = mode.orientation == XP_PRINT_LANDSCAPE;
        m.width = landscape ? m_sheet.height : m_sheet.width;
        m.height = landscape ? m_sheet.width : m_sheet.height;
        m.offsetX = m.offsetY = m_sheet.margin;
        m.printableWidth = m.width - 2 * m_sheet.margin;
        m.printableHeight = m.height - 2 * m_sheet.margin;
        return true;
    }
    std::string ColorProfilePath(const XpPrintDeviceMode&) override { return m_sheet.profile; }
    int32_t ShowProperties(void*, XpPrintDeviceMode&) override { return -1; }
    std::unique_ptr<XpPrintDriverExtension> LocateExtension(const XpPrintDeviceMode*) override { return nullptr; }
    std::unique_ptr<XpPrintJob> CreateJob(const XpPrintDeviceMode& mode) override
    {
        XpPrintPageMetrics m;
        GetPageMetrics(mode, m);
        ++m_log.jobs;
        m_log.jobCopies = mode.copies;
        const int32_t job = m_sheet.jobResolution > 0 ? m_sheet.jobResolution : m_sheet.resolution;
        return std::make_unique<ImageJob>(
            m_log, QSize(m.printableWidth * job / m_sheet.resolution, m.printableHeight * job / m_sheet.resolution));
    }

private:
    TestSheet m_sheet;
    PrintLog& m_log;
};

class TestPrintProvider final : public XpPrintProvider {
public:
    bool ListPrinters(std::vector<std::string>& names) override
    {
        names.clear();
        for (const auto& p : printers)
            names.push_back(p.first);
        return true;
    }
    std::string DefaultPrinterEntry() override
    {
        if (firstIsDefault && !printers.empty())
            return printers[0].first + ",,";
        return defaultEntry;
    }
    std::unique_ptr<XpPrintDevice> OpenPrinter(const std::string& name) override
    {
        for (const auto& p : printers)
            if (p.first == name)
                return std::make_unique<TestPrinter>(p.second, log);
        return nullptr;
    }

    std::vector<std::pair<std::string, TestSheet>> printers;
    // The default printer: the first listed, or the entry as it stands
    // (",,": none).
    bool firstIsDefault = false;
    std::string defaultEntry = ",,";
    PrintLog log;
};

} // namespace xptest
