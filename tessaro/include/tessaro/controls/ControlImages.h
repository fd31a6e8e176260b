#pragma once
// The program's bitmap files and how the controls make their images of
// them.
//
// Each bitmap of the program is a file "<id>.bmp" (a 24-bit or a 32-bit
// bitmap with alpha) in the bitmap folder, by default the folder "bitmaps"
// beside the program file; the build writes them there. Tests point the
// folder elsewhere.
//
// A control's image is a 24-bit pixmap: a block of a 32-bit bitmap blended
// over the button-face colour (transparent pixels show the face, opaque
// ones replace it, optionally all at a reduced opacity), or the rows of a
// 24-bit bitmap copied as they are.
//
// Used on the user-interface thread.

#include <cstdint>
#include <memory>

#include <QColor>
#include <QIcon>
#include <QImage>

#include "base/XpString.h"
#include "imaging/XpPixmap.h"

void tessaroSetBitmapFolder(const XpString& folder);
XpString tessaroBitmapFolder();

// The bitmap with the id; null when its file is missing or not a bitmap.
std::unique_ptr<XpPixmapBase> tessaroLoadBitmap(uint32_t id);

// Makes image the width x height block of the bitmap whose top row is `top`
// (cut to the bitmap), composed over face with the opacity (255: as the
// bitmap's alpha says). False when there is nothing to take (the image
// untouched) or no memory (the image empty).
bool tessaroComposeImage(const XpPixmapBase& bitmap, int32_t top, int32_t width, int32_t height, const QColor& face,
                         int32_t opacity, XpPixmapBgrBitmap& image);

// The image as a QImage over the same rows (null when it has no pixels);
// the pixmap must outlive it.
QImage tessaroImageOf(const XpPixmapBgrBitmap& image);

// The icon the desktop shows for a program file (its desktop entry's
// "Icon", a file path or a theme name); null when no entry names it.
QIcon tessaroProgramIcon(const XpString& programPath);
