#pragma once
// BfConverterAspectMask: darkens, in place, the pixels of a display tile
// that lie outside the image's aspect frame (the part the chosen aspect
// ratio cuts away): every byte of such a pixel, alpha included, is halved.
//
// It works on the source tile's 32-bit BGRA pixmap; the destination tile is
// not used. It keeps no state that convert changes, so several tiles may be
// masked at once, each touching only its own rectangle.

#include <cstdint>

#include "framework/BfConverter.h"

class BfConverterAspectMask : public BfConverter {
public:
    BfConverterAspectMask();
    ~BfConverterAspectMask() override;

    // Keeps the image index; parameters are not read. 0.
    XpResult prepare(XpSharedPtr<BfDocument> document, int32_t imageIndex, const void* parameters) override;
    // 0; 0x8402 when the source pixmap is gone or the document missing.
    XpResult convert(XpSharedPtr<BfDocument> document, XpSharedPtr<BfTile> source,
                     XpSharedPtr<BfTile> destination) override;

private:
    int32_t m_imageIndex = 0;
};
