/*
 * Turns numbered bitmap files into opaque 24-bit images for the controls to paint. A bitmap is
 * loaded from the bitmap folder, a band of it is composed over a face colour, and the result is
 * wrapped as a QImage for painting. Two helpers stand apart: one finds the ancestor that hears a
 * control's notices, the other an icon for a program.
 */
#include "tessaro/controls/ControlImages.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <QWidget>

#include "base/XpFileOperation.h"
#include "base/XpSystem.h"
#include "platform/XpDesktopEntries.h"
#include "imaging/XpBitmap.h"
#include "tessaro/controls/ControlNotices.h"

namespace {

XpString& BitmapFolder()
{
    static XpString folder;
    return folder;
}

bool IsBgra(const XpPixmapBase& p)
{
    const XpPlaneBase* plane = p.GetPlane(0);
    return plane && plane->GetBitsPerPixel() == 32 && plane->GetChannelMask() == XpPixelBGRA<uint8_t>::kChannelMask;
}

bool IsBgr(const XpPixmapBase& p)
{
    const XpPlaneBase* plane = p.GetPlane(0);
    return plane && plane->GetBitsPerPixel() == 24 && plane->GetChannelMask() == XpPixelBGR<uint8_t>::kChannelMask;
}

} // namespace

void tessaroSetBitmapFolder(const XpString& folder) { BitmapFolder() = folder; }

XpString tessaroBitmapFolder()
{
    // An empty folder counts as not set, and the default under the program's folder is used.
    if (!BitmapFolder().IsEmpty())
        return BitmapFolder();
    return XpFileOperation::JoinPath(xpGetSpecialFolderPath(XP_FOLDER_PROGRAM, false), u"bitmaps");
}

std::unique_ptr<XpPixmapBase> tessaroLoadBitmap(uint32_t id)
{
    return std::unique_ptr<XpPixmapBase>(xpLoadBitmapResource(tessaroBitmapFolder(), XpString::FromUtf8(std::to_string(id) + ".bmp")));
}

// The band starts at row top and is cut to the bitmap: with 80 rows, top 60 and height 30 give 20
// rows. A bitmap refused by the checks leaves image as it was; a failed allocation does not, since
// the old pixels are released first.
bool tessaroComposeImage(const XpPixmapBase& bitmap, int32_t top, int32_t width, int32_t height, const QColor& face,
                         int32_t opacity, XpPixmapBgrBitmap& image)
{
    const XpPlaneBase* plane = bitmap.GetPlane(0);
    if (!plane || width <= 0 || height <= 0 || top < 0 || top >= plane->GetHeight())
        return false;
    width = std::min(width, plane->GetWidth());
    height = std::min(height, plane->GetHeight() - top);
    if (!IsBgra(bitmap) && !IsBgr(bitmap))
        return false;
    image.Release();
    if (image.Allocate(width, height) != XP_OK)
        return false;
    if (IsBgra(bitmap)) {
        fillPixmapBGR24(image, uint8_t(face.red()), uint8_t(face.green()), uint8_t(face.blue()));
        if (opacity >= 255)
            blendBGRAOntoBGR24(image, 0, 0, width, height, bitmap, 0, top);
        else
            blendBGRAOntoBGR24WithOpacity(image, 0, 0, width, height, bitmap, 0, top, opacity);
    } else {
        // These pixels carry no alpha, so face and opacity play no part. Rows are copied singly
        // because the two strides may differ.
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(image.GetPixelRow(y), plane->GetRow(top + y), size_t(width) * 3);
    }
    return true;
}

QImage tessaroImageOf(const XpPixmapBgrBitmap& image)
{
    if (!image.GetData() || image.GetWidth() <= 0 || image.GetHeight() <= 0)
        return QImage();
    // The QImage borrows the pixels: image must outlive it and keep its buffer meanwhile.
    return QImage(image.GetData(), image.GetWidth(), image.GetHeight(), image.GetStride(), QImage::Format_BGR888);
}

ControlNoticeReceiver* controlNoticeReceiverOf(const QWidget& control)
{
    for (QWidget* w = control.parentWidget(); w; w = w->parentWidget())
        if (auto* receiver = dynamic_cast<ControlNoticeReceiver*>(w))
            return receiver;
    return nullptr;
}

QIcon tessaroProgramIcon(const XpString& programPath)
{
    const std::string icon = xpDesktopIconOfProgram(programPath.ToUtf8());
    if (icon.empty())
        return QIcon();
    const QString name = QString::fromStdString(icon);
    // An absolute path names an icon file; another name is looked up in the icon theme.
    return name.startsWith('/') ? QIcon(name) : QIcon::fromTheme(name);
}
