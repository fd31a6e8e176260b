#pragma once
// Text drawn by a text manager straight into a 24-bit pixmap (an
// off-screen screen), for code that keeps no painter of its own: a painter
// is opened over the pixmap's rows for the one call.

#include <cstdint>

#include "base/XpGeometry.h"
#include "base/XpString.h"

class LfTextManager;
class XpPixmapBase;

// LfTextManager::drawText into the pixmap; nothing unless it is a 24-bit
// pixmap with pixels. The rectangle and height are in units of `ratio`
// pixels of the pixmap (a pixmap of a screen's device pixels at twice the
// scale takes 2). Any thread that owns the pixmap for the call.
void lfDrawTextOnPixmap(LfTextManager& texts, int32_t ownerKey, XpPixmapBase& pixmap, const XpString& text,
                        const XpRect& rect, int32_t height, const XpColor& color, uint32_t flags,
                        double ratio = 1.0);
