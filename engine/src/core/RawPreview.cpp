#include "engine/core/RawImageFile.h"

namespace vize_moriva {

std::unique_ptr<XpPixmapBgra> RawImageFile::renderPreview(const UserAdjuster* /*settings*/,
                                                          const ToneCurveRecord* /*curves*/, int32_t* error,
                                                          bool /*reduced*/)
{
    if (error)
        *error = 0;
    return nullptr;
}

} // namespace vize_moriva
