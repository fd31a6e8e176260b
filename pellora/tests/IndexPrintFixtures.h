#pragma once
// What the index sheet's tests and its dialog's tests print and with what:
// the items' pictures, and the print jobs of the tests' own printers
// (XpTestPrinters.h), whose pages are kept as images in the log.

#include <cstdint>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QSize>

#include "XpTestPrinters.h"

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

// The tests' printers: their log and their jobs.
using xptest::ImageJob;
using xptest::PrintLog;

} // namespace pellora_test
