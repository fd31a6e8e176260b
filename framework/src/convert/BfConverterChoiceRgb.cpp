// The 18 members of the 8-bit and the 18 of the 16-bit RGB pixmaps.
#include "BfConverterChoice.h"

#include "framework/BfPixmapRGB_16.h"
#include "framework/BfPixmapRGB_8.h"

XpSharedPtr<BfConverter> bfChooseRgb8Converter(const BfConverterRequest& request)
{
    return bf_converter_choice::chooseWorking<BfPixmapRGB_8, XpPixelRGB<uint8_t>>(request);
}

XpSharedPtr<BfConverter> bfChooseRgb16Converter(const BfConverterRequest& request)
{
    return bf_converter_choice::chooseWorking<BfPixmapRGB_16, XpPixelRGB<uint16_t>>(request);
}
