#include "engine/core/RawImageFile.h"

namespace vize_moriva {

RawImageFile::RawImageFile() = default;

RawImageFile::~RawImageFile()
{
    close();
}

int32_t RawImageFile::close()
{
    return 0;
}

} // namespace vize_moriva
