/*
 * Draws text straight into the bytes of a 24-bit pixmap by wrapping plane 0 in a QImage, so
 * nothing has to be copied back; other depths and empty planes are left as they are.
 */
#include "uikit/LfPixmapText.h"

#include <QImage>
#include <QPainter>

#include "imaging/XpPixmap.h"
#include "uikit/LfTextManager.h"

void lfDrawTextOnPixmap(LfTextManager& texts, int32_t ownerKey, XpPixmapBase& pixmap, const XpString& text,
                        const XpRect& rect, int32_t height, const XpColor& color, uint32_t flags, double ratio)
{
    const XpPlaneBase* plane = pixmap.GetPlane(0);
    if (!plane || plane->GetBitsPerPixel() != 24 || !plane->GetData() || plane->GetWidth() <= 0 ||
        plane->GetHeight() <= 0)
        return;
    QImage image(plane->GetData(), plane->GetWidth(), plane->GetHeight(), plane->GetStride(),
                 QImage::Format_BGR888);
    // A ratio of 0 or less keeps the image's default of 1.
    if (ratio > 0)
        image.setDevicePixelRatio(ratio);
    QPainter painter(&image);
    texts.drawText(ownerKey, painter, text, rect, height, color, flags);
}
