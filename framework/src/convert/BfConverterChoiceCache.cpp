// The 72 members of the display and print caches.
#include "BfConverterChoice.h"

XpSharedPtr<BfConverter> bfChooseCacheConverter(const BfConverterRequest& request)
{
    return bf_converter_choice::chooseWorking<BfPixmapCache, XpPixelBGRA<uint8_t>>(request);
}
