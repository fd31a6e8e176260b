#pragma once
// What the index sheet's tests and its dialog's tests print and with what:
// the items' pictures, and a print job of the tests' own in which every
// page is painted into an image of the printable area and kept in the log,
// with the job's title and its starts and ends; the job's start, or page
// starts from a given page on, can be made to fail.

#include <cstdint>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QSize>

#include "platform/XpPrintProvider.h"

namespace pellora_test {

// The item i's own colour.
inline QColor itemColor(int32_t i)
{
    return QColor(QColor::fromHsv((i * 37) % 360, 200, 200).rgb());
}

// A picture of one colour.
inline QImage solid(int32_t w, int32_t h, QColor c)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(c);
    return image;
}

struct PrintLog {
    std::vector<QImage> pages;
    std::vector<std::string> titles;
    int32_t begins = 0;
    int32_t ends = 0;
    // Jobs made by a test's printer.
    int32_t jobs = 0;
    // Page starts fail from this page on (1: the second page); -1 never.
    int32_t failNewPageAt = -1;
    bool failBegin = false;
};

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
        return true;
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

} // namespace pellora_test
